// How a window runs a modal dialog: exec() unless a test answers it. Windows that open
// dialogs take a TDialogRunner (empty in the program) and run every dialog through RunDialog.
#pragma once

#include <functional>

class QDialog;

namespace ui {

using TDialogRunner = std::function<int(QDialog& dialog)>;

// The runner's answer, or the dialog's own exec() when there is no runner.
int RunDialog(const TDialogRunner& runner, QDialog& dialog);

} // namespace ui
