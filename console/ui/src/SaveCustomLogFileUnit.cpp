#include "ui/SaveCustomLogFileUnit.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/ConfigUnit.h"
#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/ChoiceDialogUnit.h"
#include "ui/ProgressUnit.h"
#include "ui/UiUtilsUnit.h"

namespace ui {

TSaveCustomLogFileForm::TSaveCustomLogFileForm(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("SaveCustomLogFileForm"));
    setWindowTitle(QStringLiteral("Save Custom Log File"));
    auto* header = new TDialogHeader(QStringLiteral("Custom Log File Selection"),
                                     QStringLiteral("Please choose the details to include in the log file."), this);
    FSelection = new TPacketListSelection(QStringLiteral("Save"), this);
    ApplyDialogPanelLook(FSelection);

    auto* buttonPanel = new QWidget(this);
    buttonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ApplyDialogPanelLook(buttonPanel);
    auto* buttons = TUiUtils::OkCancelHelpButtons(this, [] { inhouse::ShowHelpContext(kHelpContext); }, QStringLiteral("Save"), buttonPanel);
    auto* buttonLayout = new QVBoxLayout(buttonPanel);
    buttonLayout->setContentsMargins(12, 8, 12, 8);
    buttonLayout->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(FSelection, 1);
    layout->addWidget(buttonPanel);
    setMinimumWidth(420);
}

void TSaveCustomLogFileForm::SetOptions(const console::TBuildPacketListOptions& options) {
    FSelection->SetChoice(console::TPacketListChoice(options, FSelectedLogEntriesEnabled));
}

console::TBuildPacketListOptions TSaveCustomLogFileForm::Options() const { return FSelection->Choice().Options(); }

void TSaveCustomLogFileForm::accept() {
    if (!FSelection->Choice().HasDetail()) {
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("You need to select at least one detail type."));
        return;
    }
    QDialog::accept();
}

bool SaveCustomLogFile(QWidget* parent, console::TProject& project, console::TConfigFile& config,
                       const TSaveCustomLogFileRunner& runner) {
    console::TBuildPacketListOptions options;
    config.LoadBuildPacketListOptions(TSaveCustomLogFileForm::kSection, options);
    {
        TSaveCustomLogFileForm form(parent);
        form.SetSelectedLogEntriesEnabled(console::HasFocusedLogEntry(project.ActiveView()));
        form.SetOptions(options);
        if ((runner ? runner(form) : form.exec()) != QDialog::Accepted)
            return false;
        options = form.Options();
    }
    config.SaveBuildPacketListOptions(TSaveCustomLogFileForm::kSection, options);

    inhouse::TFileDialogRequest request;
    request.Parent = parent;
    request.Caption = QStringLiteral("Save Log File");
    request.Filter = QStringLiteral("Varlo Logs (*.vlg);;All Files (*)");
    request.DefaultSuffix = QStringLiteral("vlg");
    const QString fileName = inhouse::Dialogs().GetSaveFileName(request);
    if (fileName.isEmpty())
        return false;
    try {
        TProgressWindow progress(parent);
        return console::TLogFiles(project, progress).SaveCustomLogFile(fileName, options);
    } catch (const std::exception& e) {
        inhouse::Dialogs().ShowErrorBox(QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace ui
