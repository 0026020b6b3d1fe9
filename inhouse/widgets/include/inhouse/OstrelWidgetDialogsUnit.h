// The dialogs service of a program with windows: questions and messages in the in-house
// message box (OstrelMessageBoxUnit.h), files and folders in Qt's file dialogs.
//
// A program installs one at start-up and keeps it alive while it runs:
//     inhouse::TOstrelWidgetDialogs dialogs;   // installs itself with SetDialogs
// File dialogs start in the request's folder with its file name preselected; a save dialog
// adds the default suffix to a name without one and asks in the in-house box before it
// overwrites a file; No shows the dialog again.
#pragma once

#include "inhouse/OstrelDialogsUnit.h"

#include <functional>

class QFileDialog;

namespace inhouse {

// How a file dialog is run: exec() unless a test installs a runner that drives the dialog.
using TFileDialogRunner = std::function<int(QFileDialog& dialog)>;
void SetFileDialogRunner(TFileDialogRunner runner);

class TOstrelWidgetDialogs : public IOstrelDialogs {
public:
    TOstrelWidgetDialogs();
    ~TOstrelWidgetDialogs() override;
    TOstrelWidgetDialogs(const TOstrelWidgetDialogs&) = delete;
    TOstrelWidgetDialogs& operator=(const TOstrelWidgetDialogs&) = delete;

    TModalResult ShowMessageBox(TMsgDlgType type, const QString& message, int helpContext) override;
    void ShowMessageBoxWithSuffix(TMsgDlgType type, const QString& message, const QString& suffix,
                                  int helpContext) override;
    TModalResult AskYesNo(TMsgDlgType type, const QString& message, int helpContext) override;
    TModalResult AskYesNoCancel(TMsgDlgType type, const QString& message, int helpContext) override;
    bool AskYesNoRemembered(TMsgDlgType type, const QString& message, int helpContext,
                            bool& askAgain) override;
    TModalResult ShowErrorReportBox(const QString& product, const QString& message, int helpContext) override;
    QString GetOpenFileName(const TFileDialogRequest& request) override;
    QStringList GetOpenFileNames(const TFileDialogRequest& request) override;
    QString GetSaveFileName(const TFileDialogRequest& request) override;
    QString GetExistingDirectory(const TFileDialogRequest& request) override;
};

} // namespace inhouse
