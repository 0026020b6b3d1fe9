/*
 * Checks that TSharedQuestions asks each question once through scripted dialogs and records "do
 * not ask again" in the config file. Each Answer queues one modal result with one tick of the
 * check box. Each question that is asked uses up one pair and adds a record to FDialogs.Calls,
 * whose size shows whether a dialog opened. Confirmations keep only a flag under "Dialogs". The
 * reset question also stores its answer under "DialogDefaults".
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "console/ConfigUnit.h"
#include "console/SharedQuestionsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"

using namespace console;
using inhouse::mrNo;
using inhouse::mrYes;

namespace {

// The config file lives in a temporary directory, so every test starts empty. FQuestions holds
// FConfig, which is declared before it.
class SharedQuestionsTest : public ::testing::Test {
protected:
    QTemporaryDir FDir;
    TConfigFile FConfig{FDir.filePath("Config.ini"), FDir.path()};
    inhouse::TScriptedDialogs FDialogs;
    TSharedQuestions FQuestions{FConfig};

    void Answer(inhouse::TModalResult result, bool tick) {
        FDialogs.Answers.push_back(result);
        FDialogs.DoNotAskAgainTicks.push_back(tick);
    }
};

} // namespace

// A ticked No returns false and sets the flag off. After that the question is skipped and comes
// out true, not the remembered No, with still one call. ClearWatches has its own flag, so it is
// asked, and with no answer queued it comes out false.
TEST_F(SharedQuestionsTest, ConfirmationNoWithDoNotAskAgainIsFalseOnceThenTrueWithoutAsking) {
    Answer(mrNo, true);
    EXPECT_FALSE(FQuestions.ConfirmClearLogEntries());
    EXPECT_FALSE(FConfig.GetBooleanOption("Dialogs", "ClearLogEntries", true));
    EXPECT_TRUE(FQuestions.ConfirmClearLogEntries());
    EXPECT_TRUE(FQuestions.ConfirmClearLogEntries());
    EXPECT_EQ(FDialogs.Calls.size(), 1u);
    // Another question is still asked.
    EXPECT_FALSE(FQuestions.ConfirmClearWatches());
    EXPECT_EQ(FDialogs.Calls.size(), 2u);
}

TEST_F(SharedQuestionsTest, UntickedQuestionsAreAskedEveryTime) {
    Answer(mrYes, false);
    Answer(mrNo, false);
    EXPECT_TRUE(FQuestions.ConfirmReset());
    EXPECT_FALSE(FQuestions.ConfirmReset());
    EXPECT_EQ(FDialogs.Calls.size(), 2u);
    // Without the tick the flag stays on; false as the default makes sure true is actually stored.
    EXPECT_TRUE(FConfig.GetBooleanOption("Dialogs", "ResetConsole", false));
}

// AskForReset stores the ticked answer and returns it on later calls without asking. The loop
// turns the Dialogs flag back on so the second pass is asked again.
TEST_F(SharedQuestionsTest, ResetQuestionRemembersTheAnswerGivenWithDoNotAskAgain) {
    for (const auto& [answer, expected] : {std::pair{mrNo, false}, std::pair{mrYes, true}}) {
        FConfig.SetBooleanOption("Dialogs", "OpenResetDialog", true);
        Answer(answer, true);
        EXPECT_EQ(FQuestions.AskForReset(), expected);
        const size_t asked = FDialogs.Calls.size();
        EXPECT_EQ(FQuestions.AskForReset(), expected);
        EXPECT_EQ(FQuestions.AskForReset(), expected);
        EXPECT_EQ(FDialogs.Calls.size(), asked);
        // The default given is the opposite of the answer, so only a stored value can pass.
        EXPECT_EQ(FConfig.GetBooleanOption("DialogDefaults", "OpenResetDialog", !expected), expected);
    }
}

// The table holds each question's member function, its expected text and its config name. A ticked
// Yes must open an "askRemembered" confirmation with that text and switch that name's flag off.
TEST_F(SharedQuestionsTest, EachQuestionHasItsTextAndName) {
    struct TCase {
        bool (TSharedQuestions::*Ask)();
        const char* Text;
        const char* Name;
    };
    const TCase cases[] = {
        {&TSharedQuestions::AskForReset, "Reset the Console before loading the log file?", "OpenResetDialog"},
        {&TSharedQuestions::AskForResetOnVirtualFileOpen, "Reset the Console before loading a virtual file?",
         "OpenResetOnVirtualFileOpenDialog"},
        {&TSharedQuestions::ConfirmClearAutoViews, "Really clear all AutoViews?", "ClearAutoViews"},
        {&TSharedQuestions::ConfirmClearCurrentView, "Really clear the current view?", "ClearCurrentView"},
        {&TSharedQuestions::ConfirmClearLogEntries, "Really clear all Log Entries?", "ClearLogEntries"},
        {&TSharedQuestions::ConfirmClearProcessFlow, "Really clear all Process Flow entries?",
         "ClearProcessFlow"},
        {&TSharedQuestions::ConfirmClearWatches, "Really clear all Watches?", "ClearWatches"},
        {&TSharedQuestions::ConfirmReset,
         "Really reset the Console? This clears the entire log and deletes all volatile views.",
         "ResetConsole"},
    };
    for (const TCase& c : cases) {
        Answer(mrYes, true);
        EXPECT_TRUE((FQuestions.*c.Ask)()) << c.Name;
        ASSERT_FALSE(FDialogs.Calls.empty());
        EXPECT_EQ(FDialogs.Calls.back().Kind, "askRemembered");
        EXPECT_EQ(FDialogs.Calls.back().Type, inhouse::mtConfirmation);
        EXPECT_EQ(FDialogs.Calls.back().Message, c.Text);
        EXPECT_FALSE(FConfig.GetBooleanOption("Dialogs", c.Name, true)) << c.Name;
    }
}
