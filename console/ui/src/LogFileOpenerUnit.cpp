/*
 * Opens a list of log files into the main form's project, one after another, using a single
 * progress window and a single loader for the whole list. Each loaded file is passed on to the
 * form through the loader's callback. When a file fails, an error box is shown and the loop
 * carries on with the next file.
 */
#include "ui/LogFileOpenerUnit.h"

#include "console/LogFileUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/ProgressUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("LogFileOpener");

namespace ui {

TLogFileOpener::TLogFileOpener(TMainForm& form, console::ISecretKeyAsker* keyAsker,
                               std::function<bool()> askForReset, std::function<bool()> ignoreClear)
    : FForm(form), FKeyAsker(keyAsker), FAskForReset(std::move(askForReset)), FIgnoreClear(std::move(ignoreClear)) {
    VL_METHOD();
}

void TLogFileOpener::OpenFiles(const QStringList& files) {
    VL_METHOD();
    if (files.isEmpty())
        return;
    TProgressWindow progress(&FForm);
    console::TLogFiles loader(FForm.Project(), progress, FKeyAsker);
    // The reset and ignore-clear prompts are handed to the loader only when the caller supplied
    // them; empty functions leave the loader's own behaviour in place.
    if (FAskForReset)
        loader.SetAskForReset(FAskForReset);
    if (FIgnoreClear)
        loader.SetIgnoreClear(FIgnoreClear);
    loader.SetOnLoadedFile([this](const QString& file) { FForm.ProjectLoadLogFile(file); });
    bool first = true;
    for (const QString& file : files) {
        try {
            // The second argument is true only for the first file of the list. It stays false
            // afterwards, even when that first file failed.
            loader.LoadLogFile(file, first);
        } catch (const console::ELogFileLoadStopped& e) {
            // What was read before the error stays shown: the caption names its file, as
            // after a whole load.
            if (e.PacketsKept() > 0)
                FForm.ShowLoadedFileInCaption(e.FileName());
            inhouse::Dialogs().ShowErrorBox(e.Message());
        } catch (const std::exception& e) {
            inhouse::Dialogs().ShowErrorBox(QString::fromUtf8(e.what()));
        }
        first = false;
    }
}

} // namespace ui
