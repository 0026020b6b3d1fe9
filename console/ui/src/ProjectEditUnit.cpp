/*
 * Asks for a project name in a combo box and checks it with console::ProjectNameError on OK. While
 * an error text comes back, the dialog shows it, refocuses the box and stays open. By default the
 * box is editable so a new name can be typed, and SetDropDownList(true) makes it a pick-only list.
 * ProjectName returns the current text, whether typed or picked.
 */
#include "ui/ProjectEditUnit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "console/MainFormRulesUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ProjectEdit");

namespace ui {

TProjectEditForm::TProjectEditForm(QWidget* owner) : QDialog(owner) {
    VL_METHOD();
    setObjectName(QStringLiteral("ProjectEditForm"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Project:"), this);
    label->setTextFormat(Qt::PlainText);
    FProjectComboBox = new QComboBox(this);
    FProjectComboBox->setObjectName(QStringLiteral("ProjectComboBox"));
    FProjectComboBox->setMinimumWidth(260);
    label->setBuddy(FProjectComboBox);
    row->addWidget(label);
    row->addWidget(FProjectComboBox, 1);
    layout->addLayout(row);

    // FHelpContext is read when Help is pressed, so a value set after construction is still used.
    layout->addWidget(TUiUtils::OkCancelHelpButtons(this, [this] { inhouse::ShowHelpContext(FHelpContext); }));
    SetDropDownList(false);
    FProjectComboBox->setFocus();
}

void TProjectEditForm::SetDropDownList(bool dropDownList) {
    VL_METHOD();
    FProjectComboBox->setEditable(!dropDownList);
    // Only the editable mode is configured. Switching to a drop-down list leaves the completer and
    // insert policy as they were.
    if (!dropDownList) {
        // Names typed here are project names, never completed into another one.
        FProjectComboBox->setCompleter(nullptr);
        FProjectComboBox->setInsertPolicy(QComboBox::NoInsert);
    }
}

QString TProjectEditForm::ProjectName() const {
    VL_METHOD();
    return FProjectComboBox->currentText();
}

void TProjectEditForm::accept() {
    VL_METHOD();
    const QString error = console::ProjectNameError(ProjectName());
    if (!error.isEmpty()) {
        inhouse::Dialogs().ShowErrorBox(error);
        FProjectComboBox->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace ui
