/*
 * Tests the control side of a session: clear commands, custom commands, checkpoints, conditional
 * and assert entries, exception reports and system error entries. Each test calls the session and
 * then checks the records the recorder fixture collected in Sent, or the titles from Titles(). The
 * stack trace provider is static state on TVlSessionCore and some tests swap in a lambda or
 * nullptr, so the fixture restores the default provider when each test ends.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "SessionRecorder.h"
#include "varlo/VlStreams.h"

using namespace varlo;

namespace {

class SessionControlTest : public varlo::test::SessionRecorder {
protected:
    // Restoring BacktraceStackTrace here stops a lambda or nullptr set by one test from carrying
    // into the next, so TheDefaultProviderGivesTheBacktrace passes in any order.
    ~SessionControlTest() override {
        TVlSessionCore::SetStackTraceProvider(&TVlSessionCore::BacktraceStackTrace);
    }
    // With no provider, an exception goes out as a one-line title at viTitle instead of a viData
    // text payload.
    static void NoStack() { TVlSessionCore::SetStackTraceProvider(nullptr); }
};

TEST_F(SessionControlTest, ClearCommandsIgnoreTheLevelsButNotTheSwitches) {
    // The session and the core both sit at lvFatal, yet every clear command below is still sent at
    // lvControl, so levels never gate them.
    Session->SetLevel(lvFatal);
    Core.SetLevel(lvFatal);
    Session->ClearLog();
    Session->ClearWatches();
    Session->ClearAutoViews();
    Session->ClearAll();
    Session->ClearProcessFlow();
    std::vector<int> types;
    for (const auto& r : Sent) {
        EXPECT_EQ(r.Kind, ptControlCommand);
        EXPECT_EQ(r.Level, lvControl);
        types.push_back(r.Type);
    }
    EXPECT_EQ(types, (std::vector<int>{ccClearLog, ccClearWatches, ccClearAutoViews, ccClearAll,
                                       ccClearProcessFlow}));
    // Sent is emptied so the check at the end sees only the next two ClearAll calls: one on an
    // inactive session and one with the core disabled, and each of them is held back.
    Sent.clear();
    Session->SetActive(false);
    Session->ClearAll();
    Session->SetActive(true);
    Core.SetEnabled(false);
    Session->ClearAll();
    EXPECT_TRUE(Sent.empty());
}

TEST_F(SessionControlTest, ACustomCommandIsGatedByItsLevelAndSendsTheWholeStream) {
    Session->SetLevel(lvMessage);
    TVlMemoryStream data;
    const uint8_t bytes[] = {1, 2, 3};
    data.Write(bytes, 3);
    // lvDebug is below the session's lvMessage, so nothing is sent; the overload without a level
    // is sent regardless.
    Session->SendCustomControlCommand(lvDebug, ccClearAll, &data);
    EXPECT_TRUE(Sent.empty());
    Session->SendCustomControlCommand(ccClearWatches, &data); // positioned at its end
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Type, ccClearWatches);
    EXPECT_EQ(Sent[0].Level, lvControl);
    // The data is the whole stream from its start even though its position was 3, and the position
    // is put back to 3 afterwards.
    EXPECT_EQ(Sent[0].Data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(data.Position(), 3);
}

TEST_F(SessionControlTest, CheckpointsCountAndRestart) {
    Session->AddCheckpoint();
    Session->AddCheckpoint(lvError);
    Session->AddCheckpoint();
    Session->ResetCheckpoint();
    Session->AddCheckpoint();
    // Named counters are separate from the unnamed one and match names without regard to case:
    // "LOAD" continues Load at #2 but keeps its own spelling, an empty detail adds nothing, and a
    // detail is appended in parentheses.
    Session->AddCheckpoint("Load");
    Session->AddCheckpoint("LOAD", "");
    Session->AddCheckpoint(lvWarning, "Load", "after init");
    // A reset by name also ignores case, so "load" restarts Load at #1.
    Session->ResetCheckpoint("load");
    Session->AddCheckpoint("Load");
    EXPECT_EQ(Titles(),
              (std::vector<std::string>{"Checkpoint #1", "Checkpoint #2", "Checkpoint #3", "Checkpoint #1",
                                        "Load #1", "LOAD #2", "Load #3 (after init)", "Load #1"}));
    for (const auto& r : Sent)
        EXPECT_EQ(r.Type, ltCheckpoint);
    EXPECT_EQ(Sent[1].Level, lvError);
    EXPECT_EQ(Sent[6].Level, lvWarning);
}

TEST_F(SessionControlTest, ConditionsAssertionsAndAssignedTests) {
    Session->LogConditional(false, "no");
    // A false condition sends nothing and never formats, so the %d given a string yields neither
    // an entry nor an internal error.
    Session->LogConditional(false, "never formatted %d", "bad"); // no internal error either
    Session->LogConditional(lvWarning, true, "yes %d", 1);
    Session->LogAssert(true, "holds");
    // A failed assertion goes out at lvError as ltAssert; a passing one sends nothing.
    Session->LogAssert(false, "broken %s", "here");
    int value = 0;
    Session->LogAssigned("Ref", &value);
    Session->LogAssigned(lvWarning, "Ref", nullptr);
    ASSERT_EQ(Titles(),
              (std::vector<std::string>{"yes 1", "broken here", "Ref: Assigned", "Ref: Not assigned"}));
    EXPECT_EQ(Sent[0].Type, ltConditional);
    EXPECT_EQ(Sent[0].Level, lvWarning);
    EXPECT_EQ(Sent[1].Type, ltAssert);
    EXPECT_EQ(Sent[1].Level, lvError);
    EXPECT_EQ(Sent[3].Type, ltMessage);
    EXPECT_EQ(Sent[3].Level, lvWarning);
}

TEST_F(SessionControlTest, AGivenExceptionIsOneLineWithItsClassAndTheTitle) {
    NoStack();
    const std::runtime_error error("first\r\nsecond");
    // A title of only whitespace adds no prefix, and the CR LF in what() becomes one space,
    // keeping the title on one line.
    Session->LogException(error, "  \t");
    Session->LogException(std::make_exception_ptr(std::logic_error("bad")), "Loading");
    // An empty exception_ptr sends an ltInternalError entry instead of a report.
    Session->LogException(std::exception_ptr{}, "none");
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Exception std::runtime_error: first second",
                                                  "Loading: Exception std::logic_error: bad",
                                                  "LogException: AException argument is not assigned"}));
    EXPECT_EQ(Sent[0].Type, ltError);
    EXPECT_EQ(Sent[0].Viewer, viTitle);
    EXPECT_EQ(Sent[2].Type, ltInternalError);
}

TEST_F(SessionControlTest, AStackTraceTravelsAsATextPayloadAtLvErrorEitherWay) {
    Session->SetLevel(lvError);
    TVlSessionCore::SetStackTraceProvider(
        [](const std::exception& e) { return std::string("at ") + e.what(); });
    // With a provider, the payload is the mark, the one-line description, a blank line and then
    // the trace; both entries pass the session's lvError gate.
    Session->LogException(std::runtime_error("x"));
    NoStack();
    Session->LogException(std::runtime_error("y"));
    ASSERT_EQ(Sent.size(), 2u);
    EXPECT_EQ(Sent[0].Level, lvError);
    EXPECT_EQ(Sent[0].Viewer, viData);
    const std::string payload(Sent[0].Data.begin(), Sent[0].Data.end());
    EXPECT_EQ(payload, "\xEF\xBB\xBF"
                       "Exception std::runtime_error: x\r\n\r\nat x");
    EXPECT_EQ(Sent[1].Level, lvError);
    EXPECT_EQ(Sent[1].Viewer, viTitle);
}

TEST_F(SessionControlTest, TheDefaultProviderGivesTheBacktrace) {
    // The provider here is the default one restored by the fixture, and its trace names the test
    // binary varlo_tests.
    Session->LogException(std::runtime_error("traced"));
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Viewer, viData);
    const std::string payload(Sent[0].Data.begin(), Sent[0].Data.end());
    EXPECT_NE(payload.find("varlo_tests"), std::string::npos) << payload;
}

TEST_F(SessionControlTest, TheHandledExceptionIsDescribedWithModuleAndAddress) {
    NoStack();
    // Called outside any catch block, the overload with no exception argument has no current
    // exception and sends an internal error.
    Session->LogException("outside");
    try {
        throw std::runtime_error("boom\r\nagain");
    } catch (...) {
        Session->LogException("Handler");
    }
    try {
        throw 42;
    } catch (...) {
        // This provider is never called because an int does not derive from std::exception.
        TVlSessionCore::SetStackTraceProvider([](const std::exception&) { return std::string("never"); });
        Session->LogException();
    }
    ASSERT_EQ(Sent.size(), 3u);
    EXPECT_EQ(Sent[0].Title, "LogException: There is no exception handled currently");
    EXPECT_EQ(Sent[0].Type, ltInternalError);
    const std::string& title = Sent[1].Title;
    EXPECT_EQ(title.rfind("Handler: Exception std::runtime_error in module varlo_tests at ", 0), 0u) << title;
    EXPECT_NE(title.find(". boom again."), std::string::npos) << title;
    EXPECT_EQ(title.find('\r'), std::string::npos);
    // Not derived from std::exception: no stack is asked for.
    EXPECT_EQ(Sent[2].Title.rfind("Exception int in module varlo_tests at ", 0), 0u) << Sent[2].Title;
    EXPECT_EQ(Sent[2].Viewer, viTitle);
}

TEST_F(SessionControlTest, TheExceptionHandlerBracketsTheReport) {
    NoStack();
    // Each report is bracketed by enter and leave entries, both log and process flow, all at
    // lvError. The empty exception_ptr puts an internal error inside the second bracket.
    Session->ExceptionHandler(nullptr, std::make_exception_ptr(std::runtime_error("late")));
    Session->ExceptionHandler(nullptr, {});
    ASSERT_EQ(Sent.size(), 10u);
    const int types[] = {ltEnterMethod, pfEnterMethod, ltError,         ltLeaveMethod, pfLeaveMethod,
                         ltEnterMethod, pfEnterMethod, ltInternalError, ltLeaveMethod, pfLeaveMethod};
    for (size_t i = 0; i < Sent.size(); ++i) {
        EXPECT_EQ(Sent[i].Type, types[i]) << i;
        EXPECT_EQ(Sent[i].Level, lvError);
    }
    EXPECT_EQ(Sent[3].Title, "ExceptionHandler");
}

TEST_F(SessionControlTest, SystemErrorCodesAsErrorEntries) {
    // With its last argument true, code 0 sends nothing; with false it is still reported as an
    // error entry.
    Session->LogWin32Error("ok", 0, true);
    EXPECT_TRUE(Sent.empty());
    Session->LogWin32Error("ok", 0, false);
    errno = ENOENT;
    Session->LogLastError("open");
    Session->LogWin32Error("neg", -1, true);
    ASSERT_EQ(Sent.size(), 3u);
    EXPECT_EQ(Sent[0].Title, "ok: Success (Error Code: 0, $00000000)");
    EXPECT_EQ(Sent[0].Type, ltError);
    EXPECT_EQ(Sent[1].Title, "open: No such file or directory (Error Code: 2, $00000002)");
    // The code is shown in decimal and as eight hex digits after $, so -1 appears as FFFFFFFF.
    EXPECT_EQ(Sent[2].Title.substr(Sent[2].Title.find('(')), "(Error Code: -1, $FFFFFFFF)");
}

} // namespace
