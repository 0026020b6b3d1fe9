/*
 * Lets the user pick the type of log entry to add. Callers fill the combo box with AddItem, which
 * stores each TLogEntryType as the item's int data. showEvent selects the first item each time the
 * dialog opens, and accept keeps the dialog open while no item is selected. LogEntryType converts
 * the current item's data back to the enum.
 */
#include "ui/SelectLogEntryTypeUnit.h"
#include "ui/UiUtilsUnit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "inhouse/OstrelDialogsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("SelectLogEntryType");

namespace ui {

TSelectLogEntryTypeForm::TSelectLogEntryTypeForm(QWidget* owner) : QDialog(owner) {
    VL_METHOD();
    setObjectName(QStringLiteral("SelectLogEntryTypeForm"));
    setWindowTitle(QStringLiteral("Add Log Entry"));
    auto* label = new QLabel(QStringLiteral("Log Entry:"), this);
    label->setTextFormat(Qt::PlainText);
    FList = new QComboBox(this);
    FList->setObjectName(QStringLiteral("LogEntryType"));
    FList->setMinimumWidth(240);
    label->setBuddy(FList);

    // FHelpContext is read when Help is pressed, not when the buttons are built.
    auto* buttons = TUiUtils::OkCancelHelpButtons(this, [this] { inhouse::ShowHelpContext(FHelpContext); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(FList);
    layout->addWidget(buttons);
}

void TSelectLogEntryTypeForm::AddItem(const QString& name, const QIcon& icon, console::TLogEntryType type) {
    VL_METHOD();
    FList->addItem(icon, name, static_cast<int>(type));
}

console::TLogEntryType TSelectLogEntryTypeForm::LogEntryType() const {
    VL_METHOD();
    // With no current item the data is an invalid QVariant, and toInt gives 0.
    return static_cast<console::TLogEntryType>(FList->currentData().toInt());
}

void TSelectLogEntryTypeForm::showEvent(QShowEvent* event) {
    if (FList->count() > 0)
        FList->setCurrentIndex(0);
    QDialog::showEvent(event);
}

void TSelectLogEntryTypeForm::accept() {
    VL_METHOD();
    if (FList->currentIndex() < 0) {
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("You need to select a Log Entry type."));
        FList->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace ui
