/*
 * Tests the session's process-flow calls (method enter and leave, thread and process flow, and
 * scoped method trackers) against the recorder fixture, which lists every packet in send order. A
 * method call normally yields two records: a log entry followed by a matching process-flow packet,
 * so indexes step by two. A missing instance or a bad format turns into exactly one internal-error
 * entry instead. The tracker tests check that a tracked call leaves once, either on destruction or
 * when overwritten, and that the leave is gated and stamped at that moment.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "SessionRecorder.h"

using namespace varlo;
using varlo::test::TRecorded;

namespace flowtest {
struct TForm {
    // The virtual destructor makes TForm polymorphic, so a title can name the object's dynamic
    // type even through a TForm pointer, as the first test expects.
    virtual ~TForm() = default;
};
struct TMainForm : TForm {};
} // namespace flowtest

namespace {

class SessionFlowTest : public varlo::test::SessionRecorder {};

TEST_F(SessionFlowTest, EnterMethodWithAnInstanceSendsTheEntryThenTheFlowWithTheDynamicClassName) {
    // Calls without a level use the core's default level, so both records of the call should carry
    // lvWarning.
    Core.SetDefaultLevel(lvWarning);
    flowtest::TMainForm form;
    const flowtest::TForm* asBase = &form;
    Session->EnterMethod(asBase, "FormCreate");
    ASSERT_EQ(Sent.size(), 2u);
    EXPECT_EQ(Sent[0].Kind, ptLogEntry);
    EXPECT_EQ(Sent[0].Type, ltEnterMethod);
    EXPECT_EQ(Sent[0].Viewer, viTitle);
    EXPECT_EQ(Sent[1].Kind, ptProcessFlow);
    EXPECT_EQ(Sent[1].Type, pfEnterMethod);
    for (const TRecorded& r : Sent) {
        EXPECT_EQ(r.Title, "flowtest::TMainForm.FormCreate");
        EXPECT_EQ(r.Level, lvWarning);
    }
}

TEST_F(SessionFlowTest, LeaveMethodFormsComposeTheirTitles) {
    flowtest::TMainForm form;
    // Each of the four calls sends an entry and then a flow packet, giving eight records, and the
    // even indexes are the entries.
    Session->LeaveMethod("Plain %d");
    Session->LeaveMethod(lvError, "Run %d of %s", 3, "x");
    Session->LeaveMethod(&form, "Load %s", "file");
    Session->LeaveMethod(lvFatal, &form, "Save");
    ASSERT_EQ(Sent.size(), 8u);
    EXPECT_EQ(Sent[0].Title, "Plain %d"); // no arguments: never read as a format
    EXPECT_EQ(Sent[2].Title, "Run 3 of x");
    EXPECT_EQ(Sent[2].Level, lvError);
    EXPECT_EQ(Sent[4].Title, "flowtest::TMainForm.Load file");
    EXPECT_EQ(Sent[6].Title, "flowtest::TMainForm.Save");
    EXPECT_EQ(Sent[6].Level, lvFatal);
    EXPECT_EQ(Sent[7].Type, pfLeaveMethod);
}

TEST_F(SessionFlowTest, AMissingInstanceIsOneInternalErrorAndNothingElse) {
    const flowtest::TMainForm* none = nullptr;
    Session->EnterMethod(none, "FormCreate");
    Session->LeaveMethod(lvError, none, "Load %d", 1);
    auto tracker = Session->TrackMethod(none, "Run");
    // With a null instance TrackMethod hands back an empty tracker, which sends no leave when it
    // goes.
    EXPECT_FALSE(tracker);
    ASSERT_EQ(Sent.size(), 3u);
    for (const TRecorded& r : Sent)
        EXPECT_EQ(r.Type, ltInternalError);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"EnterMethod: AInstance argument is not assigned",
                                                  "LeaveMethod: AInstance argument is not assigned",
                                                  "TrackMethod: AInstance argument is not assigned"}));
}

TEST_F(SessionFlowTest, AFormatErrorIsReportedUnderTheMethodsName) {
    // "%d" given a string, "%d" given a double, and two specifiers with one argument all fail to
    // format, and each error title starts with the public method's name.
    Session->EnterMethod("Run %d", "not a number");
    Session->EnterThread("Worker %d", 1.5);
    auto tracker = Session->TrackMethod(lvError, "Run %d %d", 1);
    EXPECT_FALSE(tracker);
    ASSERT_EQ(Sent.size(), 3u);
    const char* prefixes[] = {"EnterMethod: ", "EnterThread: ", "TrackMethod: "};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Sent[i].Type, ltInternalError);
        EXPECT_EQ(Sent[i].Title.rfind(prefixes[i], 0), 0u) << Sent[i].Title;
    }
}

TEST_F(SessionFlowTest, ProcessAndThreadFlowSendOnlyProcessFlowEntries) {
    // Without a name, EnterProcess uses the core's application name, App here, and also enters
    // "Main Thread". LeaveProcess leaves that thread before the process, as the expected list
    // shows.
    Session->EnterProcess();
    Session->EnterThread("Worker %d", 2);
    Session->LeaveThread(lvError, "Worker");
    Session->LeaveProcess();
    Session->EnterProcess(lvWarning, "Named");
    Session->LeaveProcess("Named");
    Session->SendCustomProcessFlow("Custom", pfLeaveMethod);
    std::vector<std::pair<int, std::string>> flow;
    for (const TRecorded& r : Sent) {
        EXPECT_EQ(r.Kind, ptProcessFlow);
        flow.emplace_back(r.Type, r.Title);
    }
    const std::vector<std::pair<int, std::string>> expected = {
        {pfEnterProcess, "App"},   {pfEnterThread, "Main Thread"}, {pfEnterThread, "Worker 2"},
        {pfLeaveThread, "Worker"}, {pfLeaveThread, "Main Thread"}, {pfLeaveProcess, "App"},
        {pfEnterProcess, "Named"}, {pfEnterThread, "Main Thread"}, {pfLeaveThread, "Main Thread"},
        {pfLeaveProcess, "Named"}, {pfLeaveMethod, "Custom"}};
    EXPECT_EQ(flow, expected);
    // Index 3 is the explicit LeaveThread and index 6 the named EnterProcess, so explicit levels
    // are checked on the flow packets themselves.
    EXPECT_EQ(Sent[3].Level, lvError);
    EXPECT_EQ(Sent[6].Level, lvWarning);
}

TEST_F(SessionFlowTest, TrackMethodLeavesWhenTheTrackerGoes) {
    flowtest::TMainForm form;
    {
        auto tracker = Session->TrackMethod(lvWarning, &form, "Step %d", 7);
        ASSERT_TRUE(tracker);
        EXPECT_EQ(Sent.size(), 2u);
    }
    ASSERT_EQ(Sent.size(), 4u);
    EXPECT_EQ(Sent[2].Type, ltLeaveMethod);
    EXPECT_EQ(Sent[3].Type, pfLeaveMethod);
    for (const TRecorded& r : Sent) {
        EXPECT_EQ(r.Title, "flowtest::TMainForm.Step 7");
        EXPECT_EQ(r.Level, lvWarning);
    }
}

TEST_F(SessionFlowTest, AMovedTrackerLeavesOnceAndAssigningOverOneLeavesIt) {
    auto first = Session->TrackMethod("A");
    auto moved = std::move(first);
    // Trace: A enters (A, A) and B enters (B, B). Moving B over the tracker holding A then leaves
    // A (A, A), and assigning an empty tracker afterwards leaves B.
    first = Session->TrackMethod("B"); // a moved-from tracker takes a new one silently
    moved = std::move(first);          // A leaves here
    EXPECT_EQ(Titles(), (std::vector<std::string>{"A", "A", "B", "B", "A", "A"}));
    Sent.clear();
    moved = {};
    EXPECT_EQ(Titles(), (std::vector<std::string>{"B", "B"}));
    EXPECT_EQ(Sent[0].Type, ltLeaveMethod);
}

TEST_F(SessionFlowTest, TheGateDecidesTheEnterAndTheLeaveSeparately) {
    Core.SetEnabled(false);
    {
        auto tracker = Session->TrackMethod("Closed");
        EXPECT_FALSE(tracker);
        Core.SetEnabled(true);
    }
    EXPECT_TRUE(Sent.empty());
    {
        auto tracker = Session->TrackMethod(lvDebug, "Open");
        // The leave is gated again at lvDebug against the raised session level, so only the
        // enter's entry and flow are recorded.
        Session->SetLevel(lvMessage);
    }
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Open", "Open"}));
    EXPECT_EQ(Sent[0].Type, ltEnterMethod);
}

TEST_F(SessionFlowTest, TheLeaveCarriesTheThreadThatReleasesTheTracker) {
    auto tracker = Session->TrackMethod("Moved");
    // The tracker is moved into a local on another thread and destroyed there, so both leave
    // records carry that thread's id, unlike the enter.
    std::thread([&] { auto local = std::move(tracker); }).join();
    ASSERT_EQ(Sent.size(), 4u);
    EXPECT_NE(Sent[2].ThreadId, Sent[0].ThreadId);
    EXPECT_EQ(Sent[3].ThreadId, Sent[2].ThreadId);
}

} // namespace
