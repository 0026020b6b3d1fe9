/*
 * Saves a log file that holds only the details the user chooses. SaveCustomLogFile runs the choice
 * form first, or hands it to a supplied runner, then asks for a file name, then saves through
 * TLogFiles with a progress window. It returns false when either step is cancelled or when saving
 * throws, and in that case it shows the exception text in an error box.
 */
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
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("SaveCustomLogFile");

namespace ui {

// Supplies the form's object name, window title, heading, prompt, confirm-button text and help
// context to the shared choice form.
TSaveCustomLogFileForm::TSaveCustomLogFileForm(QWidget* owner)
    : TChoiceForm({QStringLiteral("SaveCustomLogFileForm"), QStringLiteral("Save Custom Log File"),
                   QStringLiteral("Custom Log File Selection"),
                   QStringLiteral("Please choose the details to include in the log file."), QStringLiteral("Save"),
                   kHelpContext},
                  owner) {
    VL_METHOD();
}

bool SaveCustomLogFile(QWidget* parent, console::TProject& project, console::TConfigFile& config,
                       const TSaveCustomLogFileRunner& runner) {
    VL_METHOD();
    console::TBuildPacketListOptions options;
    {
        TSaveCustomLogFileForm form(parent);
        TDialogRunner run; // the form's own exec() unless a test answers it
        if (runner)
            run = [&runner](QDialog& dialog) { return runner(static_cast<TSaveCustomLogFileForm&>(dialog)); };
        if (!RunPacketChoice(form, project.ActiveView(), config, run, options))
            return false;
    }

    inhouse::TFileDialogRequest request;
    request.Parent = parent;
    request.Caption = QStringLiteral("Save Log File");
    request.Filter = QStringLiteral("Varlo Logs (*.vlg);;All Files (*)");
    // Adds the vlg suffix when the typed name has none.
    request.DefaultSuffix = QStringLiteral("vlg");
    const QString fileName = inhouse::Dialogs().GetSaveFileName(request);
    if (fileName.isEmpty())
        return false;
    try {
        // The progress window lives only for the save, and its destructor closes any open form
        // even when the save throws.
        TProgressWindow progress(parent);
        return console::TLogFiles(project, progress).SaveCustomLogFile(fileName, options);
    } catch (const std::exception& e) {
        inhouse::Dialogs().ShowErrorBox(QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace ui
