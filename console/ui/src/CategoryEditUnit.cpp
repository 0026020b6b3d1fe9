/*
 * A modal dialog asks for a category name in an editable combo box filled from a history kept in
 * the config. accept checks the typed text with TCategoryHistory::Check. On an error it shows the
 * message and keeps the dialog open; otherwise it records the text, refills the list and closes.
 * CategoryName returns the edit text trimmed.
 */
#include "ui/CategoryEditUnit.h"
#include "ui/UiUtilsUnit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "inhouse/OstrelDialogsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CategoryEdit");

namespace ui {

TCategoryEditForm::TCategoryEditForm(console::TConfigFile& config, QWidget* owner)
    : QDialog(owner), FHistory(config) {
    VL_METHOD();
    setObjectName(QStringLiteral("CategoryEditForm"));
    setWindowTitle(QStringLiteral("Category"));
    auto* label = new QLabel(QStringLiteral("Category:"), this);
    label->setTextFormat(Qt::PlainText);
    FComboBox = new QComboBox(this);
    FComboBox->setObjectName(QStringLiteral("CategoryComboBox"));
    FComboBox->setEditable(true);
    // Only OK adds to the history, not Enter in the edit.
    FComboBox->setInsertPolicy(QComboBox::NoInsert);
    FComboBox->setMinimumWidth(260);
    FComboBox->addItems(FHistory.Items());
    // The edit starts empty rather than showing the first history item.
    FComboBox->setEditText(QString());
    label->setBuddy(FComboBox);

    auto* buttons = TUiUtils::OkCancelHelpButtons(this, [] { inhouse::ShowHelpContext(kHelpContext); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(FComboBox);
    layout->addWidget(buttons);
    FComboBox->setFocus();
}

QString TCategoryEditForm::CategoryName() const {
    VL_METHOD();
    return FComboBox->currentText().trimmed();
}

void TCategoryEditForm::SetCategoryName(const QString& name) {
    VL_METHOD();
    FComboBox->setEditText(name);
}

void TCategoryEditForm::accept() {
    VL_METHOD();
    const QString error = console::TCategoryHistory::Check(FComboBox->currentText());
    // The dialog stays open with focus on the combo box, so the user can correct the name.
    if (!error.isEmpty()) {
        inhouse::Dialogs().ShowErrorBox(error);
        FComboBox->setFocus();
        return;
    }
    FHistory.Accept(FComboBox->currentText());
    // The edit text stays as typed while the items follow the history.
    const QString text = FComboBox->currentText();
    {
        // Signals are blocked while the list is refilled. The edit text is set again because
        // clear() empties it.
        const QSignalBlocker blocker(FComboBox);
        FComboBox->clear();
        FComboBox->addItems(FHistory.Items());
        FComboBox->setEditText(text);
    }
    QDialog::accept();
}

} // namespace ui
