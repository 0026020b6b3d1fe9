/*
 * Asks the console's yes/no confirmations, each under a name that keys its options in the config.
 * The user can turn a question off. Questions asked with remember also store the last answer and
 * return it while they are turned off.
 */
#include "console/SharedQuestionsUnit.h"

#include "console/ConfigUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("SharedQuestions");

namespace console {

bool TSharedQuestions::AskMessage(const QString& text, const QString& name, bool remember) {
    VL_METHOD();
    // Without remember, a question that is turned off answers yes. With remember, it returns the
    // stored default, which is false until first answered.
    bool answer = remember ? FConfig.GetBooleanOption(kDialogDefaultsSection, name, false) : true;
    if (FConfig.GetBooleanOption(kDialogsSection, name, true)) {
        bool askAgain = true;
        // askAgain starts true and comes back holding the user's choice. It is stored, so clearing
        // the box stops the dialog from showing next time.
        answer = inhouse::Dialogs().AskYesNoRemembered(inhouse::mtConfirmation, text, 0, askAgain);
        FConfig.SetBooleanOption(kDialogsSection, name, askAgain);
        // Only remembering questions store the answer as the default for when the dialog is off.
        // For example, answering no to AskForReset and turning the question off makes later calls
        // return false without asking.
        if (remember)
            FConfig.SetBooleanOption(kDialogDefaultsSection, name, answer);
    }
    return answer;
}

bool TSharedQuestions::AskForReset() {
    VL_METHOD();
    return AskMessage(QStringLiteral("Reset the Console before loading the log file?"),
                      QStringLiteral("OpenResetDialog"), true);
}

bool TSharedQuestions::AskForResetOnVirtualFileOpen() {
    VL_METHOD();
    return AskMessage(QStringLiteral("Reset the Console before loading a virtual file?"),
                      QStringLiteral("OpenResetOnVirtualFileOpenDialog"), true);
}

bool TSharedQuestions::ConfirmClearAutoViews() {
    VL_METHOD();
    return AskMessage(QStringLiteral("Really clear all AutoViews?"), QStringLiteral("ClearAutoViews"), false);
}

bool TSharedQuestions::ConfirmClearCurrentView() {
    VL_METHOD();
    return AskMessage(QStringLiteral("Really clear the current view?"), QStringLiteral("ClearCurrentView"),
                      false);
}

bool TSharedQuestions::ConfirmClearLogEntries() {
    VL_METHOD();
    return AskMessage(QStringLiteral("Really clear all Log Entries?"), QStringLiteral("ClearLogEntries"),
                      false);
}

bool TSharedQuestions::ConfirmClearProcessFlow() {
    VL_METHOD();
    return AskMessage(QStringLiteral("Really clear all Process Flow entries?"),
                      QStringLiteral("ClearProcessFlow"), false);
}

bool TSharedQuestions::ConfirmClearWatches() {
    VL_METHOD();
    return AskMessage(QStringLiteral("Really clear all Watches?"), QStringLiteral("ClearWatches"), false);
}

bool TSharedQuestions::ConfirmReset() {
    VL_METHOD();
    return AskMessage(
        QStringLiteral(
            "Really reset the Console? This clears the entire log and deletes all volatile views."),
        QStringLiteral("ResetConsole"), false);
}

} // namespace console
