// The console's yes/no questions whose answer the user can make permanent with "Do not ask
// again". Which are asked, and the remembered answers, live in the settings:
// [Dialogs] NAME (default on: ask) and [DialogDefaults] NAME (the remembered answer, default
// off). The questions go through inhouse::Dialogs().
//
// Confirmations that are no longer asked answer true; the two reset questions answer with
// the answer remembered when the user ticked "Do not ask again". Main thread.
#pragma once

#include <QString>

namespace console {

class TConfigFile;

// Section and key names of the options dialog.
inline const QString kDialogsSection = QStringLiteral("Dialogs");
inline const QString kDialogDefaultsSection = QStringLiteral("DialogDefaults");

class TSharedQuestions {
public:
    explicit TSharedQuestions(TConfigFile& config) : FConfig(config) {}

    // True for Yes. remember: the answer is kept as the one given when not asked.
    bool AskMessage(const QString& text, const QString& name, bool remember);

    bool AskForReset();
    bool AskForResetOnVirtualFileOpen();
    bool ConfirmClearAutoViews();
    bool ConfirmClearCurrentView();
    bool ConfirmClearLogEntries();
    bool ConfirmClearProcessFlow();
    bool ConfirmClearWatches();
    bool ConfirmReset();

private:
    TConfigFile& FConfig;
};

} // namespace console
