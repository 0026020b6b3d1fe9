/*
 * Routes the program's message boxes, questions, file pickers and help requests through one
 * replaceable IOstrelDialogs object, falling back to a silent one when none is set.
 * TScriptedDialogs is a recording variant: each call appends an entry to Calls and takes its
 * answer from the queued Answers, FileAnswers and DoNotAskAgainTicks, using the silent defaults
 * once a queue runs dry.
 */
#include "inhouse/OstrelDialogsUnit.h"

#include <atomic>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Dialogs");

namespace inhouse {

namespace {

// Answers every question with its default and shows nothing.
class TSilentDialogs final : public IOstrelDialogs {
public:
    TModalResult ShowMessageBox(TMsgDlgType, const QString&, int) override {
        return mrOk;
    }
    void ShowMessageBoxWithSuffix(TMsgDlgType, const QString&, const QString&, int) override {}
    TModalResult AskYesNo(TMsgDlgType, const QString&, int) override {
        return mrNo;
    }
    TModalResult AskYesNoCancel(TMsgDlgType, const QString&, int) override {
        return mrCancel;
    }
    bool AskYesNoRemembered(TMsgDlgType, const QString&, int, bool&) override {
        return false;
    }
    TModalResult ShowErrorReportBox(const QString&, const QString&, int) override {
        return mrCancel;
    }
    QString GetOpenFileName(const TFileDialogRequest&) override {
        return {};
    }
    QStringList GetOpenFileNames(const TFileDialogRequest&) override {
        return {};
    }
    QString GetSaveFileName(const TFileDialogRequest&) override {
        return {};
    }
    QString GetExistingDirectory(const TFileDialogRequest&) override {
        return {};
    }
};

TSilentDialogs gSilent;
// Only the pointer is stored and nothing here deletes it, so whoever sets an object must keep it
// alive until it is replaced or cleared with nullptr.
std::atomic<IOstrelDialogs*> gDialogs{nullptr};
std::function<void(int)> gHelpHandler;

} // namespace

IOstrelDialogs& Dialogs() {
    VL_METHOD();
    // The acquire load pairs with the release store in SetDialogs, so an object fully built before
    // SetDialogs is seen fully built here.
    IOstrelDialogs* d = gDialogs.load(std::memory_order_acquire);
    return d ? *d : gSilent;
}

void SetDialogs(IOstrelDialogs* dialogs) {
    VL_METHOD();
    gDialogs.store(dialogs, std::memory_order_release);
}

void SetHelpHandler(std::function<void(int)> handler) {
    VL_METHOD();
    gHelpHandler = std::move(handler);
}

void ShowHelpContext(int helpContext) {
    VL_METHOD();
    // Without a handler, a help request does nothing.
    if (gHelpHandler)
        gHelpHandler(helpContext);
}

// Pops the next scripted answer in queue order, or returns the caller's default once the script is
// used up.
TModalResult TScriptedDialogs::Next(TModalResult fallback) {
    VL_METHOD();
    if (Answers.empty()) return fallback;
    TModalResult r = Answers.front();
    Answers.pop_front();
    return r;
}

QStringList TScriptedDialogs::NextFiles() {
    VL_METHOD();
    if (FileAnswers.empty()) return {};
    QStringList r = FileAnswers.front();
    FileAnswers.pop_front();
    return r;
}

TModalResult TScriptedDialogs::ShowMessageBox(TMsgDlgType type, const QString& message, int) {
    VL_METHOD();
    Calls.push_back({QStringLiteral("message"), type, message, {}, {}});
    return Next(mrOk);
}

// No answer is drawn here, so a script must not queue one for this call.
void TScriptedDialogs::ShowMessageBoxWithSuffix(TMsgDlgType type, const QString& message, const QString& suffix,
                                                int) {
    VL_METHOD();
    Calls.push_back({QStringLiteral("suffix"), type, message, suffix, {}});
}

TModalResult TScriptedDialogs::AskYesNo(TMsgDlgType type, const QString& message, int) {
    VL_METHOD();
    Calls.push_back({QStringLiteral("askYesNo"), type, message, {}, {}});
    return Next(mrNo);
}

TModalResult TScriptedDialogs::AskYesNoCancel(TMsgDlgType type, const QString& message, int) {
    VL_METHOD();
    Calls.push_back({QStringLiteral("askYesNoCancel"), type, message, {}, {}});
    return Next(mrCancel);
}

bool TScriptedDialogs::AskYesNoRemembered(TMsgDlgType type, const QString& message, int, bool& askAgain) {
    VL_METHOD();
    Calls.push_back({QStringLiteral("askRemembered"), type, message, {}, {}});
    bool ticked = false;
    // The tick queue is consumed separately from Answers; with no tick left the box counts as
    // unticked and askAgain comes back true.
    if (!DoNotAskAgainTicks.empty()) {
        ticked = DoNotAskAgainTicks.front();
        DoNotAskAgainTicks.pop_front();
    }
    askAgain = !ticked;
    // Only a scripted mrYes gives true; the fallback mrNo and every other answer give false.
    return Next(mrNo) == mrYes;
}

TModalResult TScriptedDialogs::ShowErrorReportBox(const QString& product, const QString& message, int) {
    VL_METHOD();
    // The product goes into the last field of the recorded call, where the file dialogs put their
    // caption.
    Calls.push_back({QStringLiteral("errorReport"), mtError, message, {}, product});
    return Next(mrCancel);
}

QString TScriptedDialogs::GetOpenFileName(const TFileDialogRequest& request) {
    VL_METHOD();
    // File dialogs record -1 as their type together with the caption; the single-name dialogs take
    // the first name of the next queued list, or an empty string when that list is empty or
    // missing.
    Calls.push_back({QStringLiteral("open"), -1, {}, {}, request.Caption});
    QStringList r = NextFiles();
    return r.isEmpty() ? QString() : r.first();
}

QStringList TScriptedDialogs::GetOpenFileNames(const TFileDialogRequest& request) {
    VL_METHOD();
    Calls.push_back({QStringLiteral("openMany"), -1, {}, {}, request.Caption});
    return NextFiles();
}

QString TScriptedDialogs::GetSaveFileName(const TFileDialogRequest& request) {
    VL_METHOD();
    Calls.push_back({QStringLiteral("save"), -1, {}, {}, request.Caption});
    QStringList r = NextFiles();
    return r.isEmpty() ? QString() : r.first();
}

QString TScriptedDialogs::GetExistingDirectory(const TFileDialogRequest& request) {
    VL_METHOD();
    Calls.push_back({QStringLiteral("folder"), -1, {}, {}, request.Caption});
    QStringList r = NextFiles();
    return r.isEmpty() ? QString() : r.first();
}

} // namespace inhouse
