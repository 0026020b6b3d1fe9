/*
 * Runs a dialog through the given runner when one is set, otherwise through exec.
 */
#include "ui/DialogRunnerUnit.h"

#include <QDialog>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("DialogRunner");

namespace ui {

int RunDialog(const TDialogRunner& runner, QDialog& dialog) {
    VL_METHOD();
    return runner ? runner(dialog) : dialog.exec();
}

} // namespace ui
