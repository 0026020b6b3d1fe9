// "Save Custom Log File": the dialog that asks which stored packets go into a plain log
// file, and the command the main window's File menu runs (SaveCustomLogFile).
//
// The command loads the choices of the settings section "SaveCustomOptions", offers
// "Selected Log Entries" only when the active view has a focused log entry, stores the
// choices on "Save", asks for the file with the save dialog "Save Log File", and saves
// through console::TLogFiles with the progress window while the project is held for the
// action. A failed save shows its error; an existing file stays as it was. Main thread.
#pragma once

#include <QDialog>
#include <functional>

#include "console/PacketListChoiceUnit.h"
#include "ui/ChoiceDialogUnit.h"

namespace console {
class TConfigFile;
class TProject;
} // namespace console

namespace ui {

class TSaveCustomLogFileForm final : public TChoiceForm {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 47;
    static inline const QString kSection = QStringLiteral("SaveCustomOptions");

    explicit TSaveCustomLogFileForm(QWidget* owner = nullptr);
};

// How the command runs the dialog: exec() unless a test drives it.
using TSaveCustomLogFileRunner = std::function<int(TSaveCustomLogFileForm& form)>;

// The File menu's "Save Custom Log File..." for the project (its active view decides about
// "Selected Log Entries"). True when a file was saved; false when the dialog or the file
// dialog was cancelled, the save was cancelled, or it failed (the error box said why).
bool SaveCustomLogFile(QWidget* parent, console::TProject& project, console::TConfigFile& config,
                       const TSaveCustomLogFileRunner& runner = {});

} // namespace ui
