// Questions, message boxes and file dialogs on Qt's standard widgets, for the program
// until the in-house message box serves IOstrelDialogs.
#pragma once

#include "inhouse/OstrelDialogsUnit.h"

namespace builderui {

// Each member overrides IOstrelDialogs, so code that holds only the interface reaches these
// standard widgets without naming this class; being final, no subclass can replace any of these
// answers.
class TStandardDialogs final : public inhouse::IOstrelDialogs {
public:
    inhouse::TModalResult ShowMessageBox(inhouse::TMsgDlgType type, const QString& message, int helpContext) override;
    void ShowMessageBoxWithSuffix(inhouse::TMsgDlgType type, const QString& message, const QString& suffix,
                                  int helpContext) override;
    inhouse::TModalResult AskYesNo(inhouse::TMsgDlgType type, const QString& message, int helpContext) override;
    inhouse::TModalResult AskYesNoCancel(inhouse::TMsgDlgType type, const QString& message, int helpContext) override;
    // askAgain is taken by reference, so besides its boolean answer the call can change the
    // caller's own flag, which outlives the question.
    bool AskYesNoRemembered(inhouse::TMsgDlgType type, const QString& message, int helpContext,
                            bool& askAgain) override;
    inhouse::TModalResult ShowErrorReportBox(const QString& product, const QString& message, int helpContext) override;
    // All four file dialogs take the same request type, so a caller describes any of them the same
    // way; only the result differs: one name, a list of names, or a directory.
    QString GetOpenFileName(const inhouse::TFileDialogRequest& request) override;
    QStringList GetOpenFileNames(const inhouse::TFileDialogRequest& request) override;
    QString GetSaveFileName(const inhouse::TFileDialogRequest& request) override;
    QString GetExistingDirectory(const inhouse::TFileDialogRequest& request) override;
};

} // namespace builderui
