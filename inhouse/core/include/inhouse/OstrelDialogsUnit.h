// Every question, message box and file dialog of the programs goes through IOstrelDialogs, so
// tests script the answers instead of clicking a modal dialog.
//
// Contract: Dialogs() returns the service installed with SetDialogs; until one is installed it
// returns a service that answers every question with its default (OK, No, Cancel, empty file
// name; Cancel for the three-button question) without showing anything, so headless code never blocks. The widget implementation
// (the in-house message box and Qt's file dialogs) lives in inhouse_widgets. No widget header
// is needed here: the parent is only forward-declared.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace inhouse {

// The platform's dialog types, by ordinal.
enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Modal results, with the platform's numbers.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

struct TFileDialogRequest {
    QWidget* Parent = nullptr;
    QString Caption;
    QString Folder;        // where the dialog starts
    QString FileName;      // preselected name
    QString Filter;        // Qt filter text, e.g. "Log files (*.vlg);;All files (*)"
    QString DefaultSuffix; // added by save dialogs when the name has none
    bool ConfirmOverwrite = true; // save dialogs ask before an existing file is chosen
};

class IOstrelDialogs {
public:
    virtual ~IOstrelDialogs() = default;

    virtual TModalResult ShowMessageBox(TMsgDlgType type, const QString& message, int helpContext) = 0;
    virtual void ShowMessageBoxWithSuffix(TMsgDlgType type, const QString& message, const QString& suffix,
                                          int helpContext) = 0;
    virtual TModalResult AskYesNo(TMsgDlgType type, const QString& message, int helpContext) = 0;
    // "Yes" (default), "No" and "Cancel" (also on Escape).
    virtual TModalResult AskYesNoCancel(TMsgDlgType type, const QString& message, int helpContext) = 0;
    // True when Yes was chosen; askAgain becomes false when "Do not ask again" was ticked.
    virtual bool AskYesNoRemembered(TMsgDlgType type, const QString& message, int helpContext,
                                    bool& askAgain) = 0;
    virtual TModalResult ShowErrorReportBox(const QString& product, const QString& message, int helpContext) = 0;

    // Empty results mean the user cancelled.
    virtual QString GetOpenFileName(const TFileDialogRequest& request) = 0;
    virtual QStringList GetOpenFileNames(const TFileDialogRequest& request) = 0;
    virtual QString GetSaveFileName(const TFileDialogRequest& request) = 0;
    virtual QString GetExistingDirectory(const TFileDialogRequest& request) = 0;

    // Conveniences with the Part's names.
    TModalResult ShowErrorBox(const QString& message, int helpContext = 0) {
        return ShowMessageBox(mtError, message, helpContext);
    }
    void ShowErrorBoxWithSuffix(const QString& message, const QString& suffix, int helpContext = 0) {
        ShowMessageBoxWithSuffix(mtError, message, suffix, helpContext);
    }
};

// The process's service; never null.
IOstrelDialogs& Dialogs();
// Installs a service (not owned); nullptr restores the silent default.
void SetDialogs(IOstrelDialogs* dialogs);

// The help of the program: the Help buttons of dialogs open the topic of their help
// context through the handler the program installs (none: nothing opens). Main thread.
void SetHelpHandler(std::function<void(int helpContext)> handler);
void ShowHelpContext(int helpContext);

// A service for tests: records every call and answers from queues (the default answer when a
// queue is empty: OK for message boxes, No for questions, Cancel for the three-button question
// and the error report, an empty name for file dialogs).
class TScriptedDialogs : public IOstrelDialogs {
public:
    struct TCall {
        QString Kind; // "message", "suffix", "askYesNo", "askYesNoCancel", "askRemembered", "errorReport", "open", "openMany", "save", "folder"
        int Type = -1; // TMsgDlgType, -1 for file dialogs
        QString Message;
        QString Suffix;
        QString Caption;
    };

    std::deque<TModalResult> Answers;      // message boxes, questions and the error report
    std::deque<bool> DoNotAskAgainTicks;   // AskYesNoRemembered: whether the box gets ticked
    std::deque<QStringList> FileAnswers;   // file dialogs, one list per call (first item for single results)
    std::vector<TCall> Calls;

    TScriptedDialogs() { SetDialogs(this); }
    ~TScriptedDialogs() override { SetDialogs(nullptr); }
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

    TModalResult ShowMessageBox(TMsgDlgType type, const QString& message, int helpContext) override;
    void ShowMessageBoxWithSuffix(TMsgDlgType type, const QString& message, const QString& suffix,
                                  int helpContext) override;
    TModalResult AskYesNo(TMsgDlgType type, const QString& message, int helpContext) override;
    TModalResult AskYesNoCancel(TMsgDlgType type, const QString& message, int helpContext) override;
    bool AskYesNoRemembered(TMsgDlgType type, const QString& message, int helpContext, bool& askAgain) override;
    TModalResult ShowErrorReportBox(const QString& product, const QString& message, int helpContext) override;
    QString GetOpenFileName(const TFileDialogRequest& request) override;
    QStringList GetOpenFileNames(const TFileDialogRequest& request) override;
    QString GetSaveFileName(const TFileDialogRequest& request) override;
    QString GetExistingDirectory(const TFileDialogRequest& request) override;

private:
    TModalResult Next(TModalResult fallback);
    QStringList NextFiles();
};

} // namespace inhouse
