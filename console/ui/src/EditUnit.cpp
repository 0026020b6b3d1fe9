/*
 * Builds a one-field text dialog: a prompt label, a plain-text box, an optional "use current time"
 * check box, and OK, Cancel and Help buttons. The dialog filters the text box's key presses so
 * Return or Enter calls accept. accept checks the text with console::EditTextError and closes only
 * when no error message comes back. Text turns line breaks into spaces, so callers always receive
 * one line. FAllowNull and FHelpContext are read only when accept runs or Help is pressed.
 */
#include "ui/EditUnit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "console/EntryEditUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Edit");

namespace ui {

TEditForm::TEditForm(QWidget* owner) : QDialog(owner) {
    VL_METHOD();
    setObjectName(QStringLiteral("EditForm"));
    setWindowTitle(QStringLiteral("Edit Title"));
    FNameLabel = new QLabel(QStringLiteral("Name:"), this);
    FNameLabel->setObjectName(QStringLiteral("NameLabel"));
    FNameLabel->setTextFormat(Qt::PlainText);
    FEditMemo = new QPlainTextEdit(this);
    FEditMemo->setObjectName(QStringLiteral("EditMemo"));
    FEditMemo->setTabChangesFocus(true);
    FEditMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FEditMemo->setMinimumSize(420, 90);
    // The dialog watches the memo's events so that eventFilter can turn Return into accept instead
    // of a line break.
    FEditMemo->installEventFilter(this);
    FNameLabel->setBuddy(FEditMemo);
    FUseCurrentTime = new QCheckBox(QStringLiteral("Use current time"), this);
    FUseCurrentTime->setObjectName(QStringLiteral("UseCurrentTimeCheckbox"));
    FUseCurrentTime->setChecked(true);
    // Starts hidden; SetUseCurrentTimeVisible shows it for the callers that use it.
    FUseCurrentTime->setVisible(false);
    auto* buttons = TUiUtils::OkCancelHelpButtons(this, [this] { inhouse::ShowHelpContext(FHelpContext); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FNameLabel);
    layout->addWidget(FEditMemo, 1);
    layout->addWidget(FUseCurrentTime);
    layout->addWidget(buttons);
    FEditMemo->setFocus();
}

void TEditForm::SetPrompt(const QString& prompt) {
    VL_METHOD();
    FNameLabel->setText(prompt);
}

QString TEditForm::Text() const {
    VL_METHOD();
    QString text = FEditMemo->toPlainText();
    // Pasted text can still carry line breaks, so they become spaces; for example "a\nb" comes
    // back as "a b".
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

void TEditForm::SetText(const QString& text) {
    VL_METHOD();
    FEditMemo->setPlainText(text);
    // Puts the cursor at the end, so typing adds to the existing text instead of replacing it.
    FEditMemo->moveCursor(QTextCursor::End);
}

void TEditForm::SetUseCurrentTimeVisible(bool visible) {
    VL_METHOD();
    FUseCurrentTime->setVisible(visible);
}

bool TEditForm::UseCurrentTime() const {
    VL_METHOD();
    return FUseCurrentTime->isChecked();
}

void TEditForm::SetUseCurrentTime(bool value) {
    VL_METHOD();
    FUseCurrentTime->setChecked(value);
}

void TEditForm::accept() {
    VL_METHOD();
    const QString error = console::EditTextError(Text(), FAllowNull);
    // An empty message means the text passes; otherwise the dialog stays open with the memo
    // focused so the text can be corrected.
    if (!error.isEmpty()) {
        inhouse::Dialogs().ShowErrorBox(error);
        FEditMemo->setFocus();
        return;
    }
    QDialog::accept();
}

bool TEditForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FEditMemo && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // No line breaks: Enter presses the default button.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            accept();
            // Returning true swallows the key so the memo never receives it, even when accept
            // keeps the dialog open.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ui
