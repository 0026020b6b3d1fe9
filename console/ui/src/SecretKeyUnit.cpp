/*
 * Asks for the key of an encrypted log. TSecretKeyAsker builds a form for each request and fills
 * it from a TSecretKeyEntry. It runs the form, or a supplied runner, and on OK moves the typed key
 * and the clear-text choice back into the entry. The key field is cleared on cancel, after
 * TakeEntry and in the destructor. TakeEntry also wipes the entry before refilling it.
 */
#include "ui/SecretKeyUnit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "inhouse/OstrelDialogsUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("SecretKey");

namespace ui {

TSecretKeyForm::TSecretKeyForm(QWidget* owner) : QDialog(owner) {
    VL_METHOD();
    setObjectName(QStringLiteral("SecretKeyForm"));
    setWindowTitle(QStringLiteral("Enter Secret Key"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("The log is encrypted. Please enter the key: "), this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);

    auto* row = new QHBoxLayout;
    FKeyEdit = new QLineEdit(this);
    FKeyEdit->setObjectName(QStringLiteral("KeyEdit"));
    FKeyEdit->setMinimumWidth(260);
    FClearButton = new QToolButton(this);
    FClearButton->setObjectName(QStringLiteral("ClearKeyButton"));
    // The clear button empties the key and returns focus to the field.
    FClearButton->setText(QStringLiteral("X"));
    FClearButton->setToolTip(QStringLiteral("Clear secret key"));
    row->addWidget(FKeyEdit, 1);
    row->addWidget(FClearButton);
    layout->addLayout(row);

    FClearText = new QCheckBox(QStringLiteral("Show as clear text"), this);
    FClearText->setObjectName(QStringLiteral("ShowClearTextCheck"));
    layout->addWidget(FClearText);

    layout->addWidget(TUiUtils::OkCancelHelpButtons(this, [] { inhouse::ShowHelpContext(kHelpContext); }));

    connect(FClearText, &QCheckBox::toggled, this, &TSecretKeyForm::ShowClearText);
    connect(FClearButton, &QToolButton::clicked, this, [this] {
        FKeyEdit->clear();
        FKeyEdit->setFocus();
    });
    // Starts in password echo, since toggled fires only when the check state changes.
    ShowClearText(false);
    FKeyEdit->setFocus();
}

TSecretKeyForm::~TSecretKeyForm() {
    VL_METHOD();
    FKeyEdit->clear();
}

void TSecretKeyForm::ShowClearText(bool clear) {
    VL_METHOD();
    FKeyEdit->setEchoMode(clear ? QLineEdit::Normal : QLineEdit::Password);
}

void TSecretKeyForm::SetEntry(const console::TSecretKeyEntry& entry) {
    VL_METHOD();
    FKeyEdit->setText(entry.Text);
    FClearText->setChecked(entry.ShowClearText);
    // Called directly because setChecked emits toggled only on a change, and the echo mode must
    // match even when the state stays the same.
    ShowClearText(entry.ShowClearText);
}

void TSecretKeyForm::TakeEntry(console::TSecretKeyEntry& entry) {
    VL_METHOD();
    entry.Wipe();
    entry.Text = FKeyEdit->text();
    entry.ShowClearText = FClearText->isChecked();
    // The field is emptied once the key is copied into the entry.
    FKeyEdit->clear();
}

bool TSecretKeyAsker::AskSecretKey(console::TSecretKeyEntry& entry) {
    VL_METHOD();
    TSecretKeyForm form(FOwner);
    form.SetEntry(entry);
    // A runner returns a dialog result code in place of exec, and anything but Accepted counts as
    // cancel.
    const int result = FRunner ? FRunner(form) : form.exec();
    if (result != QDialog::Accepted) {
        form.KeyEdit()->clear();
        return false;
    }
    form.TakeEntry(entry);
    return true;
}

} // namespace ui
