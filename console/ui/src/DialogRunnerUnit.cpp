#include "ui/DialogRunnerUnit.h"

#include <QDialog>

namespace ui {

int RunDialog(const TDialogRunner& runner, QDialog& dialog) {
    return runner ? runner(dialog) : dialog.exec();
}

} // namespace ui
