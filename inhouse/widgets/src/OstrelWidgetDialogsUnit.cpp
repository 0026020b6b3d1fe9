/*
 * Implements the program's dialog service with Qt widgets. Message and question boxes are
 * forwarded to the inhouse message-box functions, and the four file pickers share one QFileDialog
 * runner configured from a TFileDialogRequest. Constructing an instance registers it as the
 * current service through SetDialogs; destroying it unregisters it only if it is still the one
 * registered. The single-file pickers reduce the runner's list to its first entry, or to an empty
 * string on cancel.
 */
#include "inhouse/OstrelWidgetDialogsUnit.h"

#include "inhouse/OstrelMessageBoxUnit.h"
#include "varlo/VlMethodScope.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

VL_UNIT_SESSION("WidgetDialogs");

namespace inhouse {

namespace {

// Empty when the user cancelled.
QStringList RunFileDialog(const TFileDialogRequest& request, QFileDialog::AcceptMode mode,
                          QFileDialog::FileMode fileMode) {
    // Without a parent in the request, the dialog is parented to the active window, or becomes
    // top-level if there is none.
    QFileDialog dialog(request.Parent ? request.Parent : QApplication::activeWindow(), request.Caption);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(fileMode);
    // Folder pickers show only directories and ignore Filter; file pickers apply Filter only when
    // one is given.
    if (fileMode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    else if (!request.Filter.isEmpty())
        dialog.setNameFilter(request.Filter);
    if (!request.DefaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.DefaultSuffix);
    // Overwrite confirmation stays on unless the request turns it off; it matters only in save
    // mode.
    if (!request.ConfirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.Folder.isEmpty())
        dialog.setDirectory(request.Folder);
    // Selected after the directory is set, so the preselected name refers to the requested folder.
    if (!request.FileName.isEmpty())
        dialog.selectFile(request.FileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString First(const QStringList& list) {
    // Turns a cancelled dialog's empty list into an empty string.
    return list.isEmpty() ? QString() : list.first();
}

} // namespace

TOstrelWidgetDialogs::TOstrelWidgetDialogs() {
    VL_METHOD();
    // The newest instance becomes the registered service and replaces any earlier one.
    SetDialogs(this);
}

TOstrelWidgetDialogs::~TOstrelWidgetDialogs() {
    VL_METHOD();
    // Clears the registration only if it still names this object, so destroying an older instance
    // cannot unregister a newer one.
    if (&Dialogs() == this)
        SetDialogs(nullptr);
}

TModalResult TOstrelWidgetDialogs::ShowMessageBox(TMsgDlgType type, const QString& message, int helpContext) {
    VL_METHOD();
    // The inhouse:: qualification is required: unqualified, the name would find this member and
    // call it recursively.
    return inhouse::ShowMessageBox(type, message, helpContext);
}

void TOstrelWidgetDialogs::ShowMessageBoxWithSuffix(TMsgDlgType type, const QString& message,
                                                    const QString& suffix, int helpContext) {
    VL_METHOD();
    inhouse::ShowMessageBoxWithSuffix(type, message, suffix, helpContext);
}

TModalResult TOstrelWidgetDialogs::AskYesNo(TMsgDlgType type, const QString& message, int helpContext) {
    VL_METHOD();
    return inhouse::AskYesNo(type, message, helpContext);
}

TModalResult TOstrelWidgetDialogs::AskYesNoCancel(TMsgDlgType type, const QString& message, int helpContext) {
    VL_METHOD();
    return inhouse::AskYesNoCancel(type, message, helpContext);
}

bool TOstrelWidgetDialogs::AskYesNoRemembered(TMsgDlgType type, const QString& message, int helpContext,
                                              bool& askAgain) {
    VL_METHOD();
    return inhouse::AskYesNoRemembered(type, message, helpContext, askAgain);
}

TModalResult TOstrelWidgetDialogs::ShowErrorReportBox(const QString& product, const QString& message,
                                                      int helpContext) {
    VL_METHOD();
    return inhouse::ShowErrorReportBox(product, message, helpContext);
}

QString TOstrelWidgetDialogs::GetOpenFileName(const TFileDialogRequest& request) {
    VL_METHOD();
    // ExistingFile mode accepts only a file that exists; the first selected path is returned, or
    // an empty string on cancel.
    return First(RunFileDialog(request, QFileDialog::AcceptOpen, QFileDialog::ExistingFile));
}

QStringList TOstrelWidgetDialogs::GetOpenFileNames(const TFileDialogRequest& request) {
    VL_METHOD();
    // Returns every selected path, or an empty list on cancel.
    return RunFileDialog(request, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
}

QString TOstrelWidgetDialogs::GetSaveFileName(const TFileDialogRequest& request) {
    VL_METHOD();
    // AnyFile allows a new name, and the dialog appends DefaultSuffix when the user types no
    // suffix.
    return First(RunFileDialog(request, QFileDialog::AcceptSave, QFileDialog::AnyFile));
}

QString TOstrelWidgetDialogs::GetExistingDirectory(const TFileDialogRequest& request) {
    VL_METHOD();
    // Directory mode also switches on ShowDirsOnly inside the runner.
    return First(RunFileDialog(request, QFileDialog::AcceptOpen, QFileDialog::Directory));
}

} // namespace inhouse
