/*
 * Tests the watch store and the process-flow store, both fed raw entry pointers that the tests
 * keep alive. TWatchManager groups watches into series by name, ignoring case and surrounding
 * blanks, and reports additions and clears through its events. TProcessFlowManager turns enter and
 * leave entries into a tree of processes, threads and nested methods, keyed by process and thread
 * ids. Closing happens on leave entries, and log entries are matched to open processes and threads
 * by ids, host and time.
 */
#include <gtest/gtest.h>

#include "ReceptionTestSupport.h"
#include "console/ProcessFlowStoreUnit.h"
#include "console/WatchStoreUnit.h"

namespace {

using namespace console;
using namespace reception_test;

// Receives the store's events through member handlers. It records the name of each added watch and
// counts clears.
class WatchRecorder {
public:
    void Watch(void*, inhouse::TEventArgs& args) {
        Names.push_back(static_cast<TWatchEventArgs&>(args).Watch->Name());
    }
    void Cleared(void*, inhouse::TEventArgs&) { ++Clears; }
    std::vector<QString> Names;
    int Clears = 0;
};

// "Counter" and "counter " fall into one series, and lookup with "COUNTER" finds it. The series
// keeps the name of its first watch.
TEST(WatchStore, NamesDifferingInCaseAndBlanksShareOneSeriesAndTheLatestWatchWins) {
    std::vector<std::unique_ptr<TWatch>> owned;
    owned.push_back(MakeWatch("Counter", "1"));
    owned.push_back(MakeWatch("counter ", "2"));
    owned.push_back(MakeWatch("Other", "x"));
    TWatchManager store;
    WatchRecorder recorder;
    store.OnWatch().Add(inhouse::TEventHandler::Of<&WatchRecorder::Watch>(&recorder));
    store.OnClear().Add(inhouse::TEventHandler::Of<&WatchRecorder::Cleared>(&recorder));
    for (auto& watch : owned)
        store.Add(watch.get());

    TWatchSeries* series = store.Series("COUNTER");
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->Name(), "Counter");
    EXPECT_EQ(series->Watches().size(), 2u);
    EXPECT_EQ(owned[1]->Series(), series);
    // One watch event fires per added watch, including those joining an existing series.
    EXPECT_EQ(recorder.Names, (std::vector<QString>{"Counter", "counter ", "Other"}));

    std::vector<TWatch*> latest;
    // The list holds one watch per series, the last one added: owned[1] for the counter series and
    // owned[2] for "Other".
    store.BuildLatestWatchesList(latest);
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_NE(std::find(latest.begin(), latest.end(), owned[1].get()), latest.end());
    EXPECT_NE(std::find(latest.begin(), latest.end(), owned[2].get()), latest.end());

    // A clear fires one event, empties the store, and unlinks watches from their former series.
    store.Clear();
    EXPECT_EQ(recorder.Clears, 1);
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(store.Series("Counter"), nullptr);
    EXPECT_EQ(owned[0]->Series(), nullptr);
}

// FEntries is declared before FStore, so the store is destroyed first and the entries it points to
// outlive it.
class ProcessFlowStore : public ::testing::Test {
protected:
    void Add(TProcessFlowType type, const QString& title, double time, uint32_t pid = 1, uint32_t tid = 1) {
        FEntries.push_back(MakeFlow(type, title, time, pid, tid));
        FStore.Add(FEntries.back().get());
    }
    std::vector<std::unique_ptr<TProcessFlowEntry>> FEntries;
    TProcessFlowManager FStore;
};

TEST_F(ProcessFlowStore, LeaveMethodWithoutEnterCreatesUnknownProcessAndThreadOnly) {
    // With no enter, the leave still creates an "[Unknown]" process and thread, but no method.
    // Nothing is closed.
    Add(pfLeaveMethod, "m", 1.0);
    ASSERT_EQ(FStore.Processes().Count(), 1);
    TPfProcess* process = FStore.Processes()[0];
    EXPECT_EQ(process->Title(), "[Unknown]");
    ASSERT_EQ(process->Threads().Count(), 1);
    EXPECT_EQ(process->Threads()[0]->Title(), "[Unknown]");
    EXPECT_EQ(process->Threads()[0]->Methods().Count(), 0);
    EXPECT_FALSE(process->IsClosed());
}

TEST_F(ProcessFlowStore, LeavingTheLastThreadClosesItsMethodsAndTheProcess) {
    int created = 0;
    FStore.SetOnNewElement([&](TPfBase&) { ++created; });
    Add(pfEnterProcess, "app", 1.0);
    Add(pfEnterThread, "main", 2.0);
    Add(pfEnterMethod, "A", 3.0);
    Add(pfEnterMethod, "B", 4.0);
    Add(pfLeaveThread, "main", 5.0);
    // Four elements are created: the process, the thread and methods A and B.
    EXPECT_EQ(created, 4);
    TPfProcess* process = FStore.Processes()[0];
    TPfThread* thread = process->Threads()[0];
    TPfMethod* a = thread->Methods()[0];
    TPfMethod* b = a->Methods()[0];
    EXPECT_EQ(b->Parent(), a);
    // Leaving the last thread closes everything under the process with the thread's leave time of
    // 5.0, nested method B included.
    for (TPfBase* element : std::initializer_list<TPfBase*>{process, thread, a, b}) {
        EXPECT_TRUE(element->IsClosed()) << element->Title().toStdString();
        EXPECT_EQ(element->LeaveTime(), 5.0);
    }
    // Closed: a later method of the same ids makes a new "[Unknown]" process.
    Add(pfEnterMethod, "C", 6.0);
    ASSERT_EQ(FStore.Processes().Count(), 2);
    EXPECT_EQ(FStore.Processes()[1]->Title(), "[Unknown]");
}

// The leave ignores its own title and closes the innermost open method. The thread's last open
// method then falls back to m2.
TEST_F(ProcessFlowStore, ThreeEntersAndOneLeaveCloseOnlyTheInnermost) {
    Add(pfEnterMethod, "1", 1.0);
    Add(pfEnterMethod, "2", 2.0);
    Add(pfEnterMethod, "3", 3.0);
    Add(pfLeaveMethod, "ignored", 4.0);
    TPfThread* thread = FStore.Processes()[0]->Threads()[0];
    TPfMethod* m1 = thread->Methods()[0];
    TPfMethod* m2 = m1->Methods()[0];
    TPfMethod* m3 = m2->Methods()[0];
    EXPECT_FALSE(m1->IsClosed());
    EXPECT_FALSE(m2->IsClosed());
    EXPECT_TRUE(m3->IsClosed());
    EXPECT_EQ(m3->Title(), "3");
    EXPECT_EQ(thread->LastMethod(), m2);
}

TEST_F(ProcessFlowStore, LogEntriesFindTheirProcessAndThreadByIdsHostAndTime) {
    // Process 7 is open from 10 to 20, and its thread 3 starts at 11.
    Add(pfEnterProcess, "app", 10.0, 7);
    Add(pfEnterThread, "worker", 11.0, 7, 3);
    Add(pfLeaveProcess, "app", 20.0, 7);
    struct TCase {
        double Time;
        uint32_t Pid;
        uint32_t Tid;
        QString Host;
        bool Process;
        bool Thread;
    };
    // Host matching ignores case. At 10.5 the process matches but the thread has not started.
    // Times 9 and 21 fall outside the process. Another pid matches nothing, and another tid finds
    // the process but not the thread.
    for (const TCase& c : {TCase{15.0, 7, 3, "HOST", true, true}, TCase{10.5, 7, 3, "host", true, false},
                           TCase{9.0, 7, 3, "host", false, false}, TCase{21.0, 7, 3, "host", false, false},
                           TCase{15.0, 8, 3, "host", false, false}, TCase{15.0, 7, 4, "host", true, false}}) {
        SCOPED_TRACE(c.Time);
        auto entry = MakeEntry("x", "Main", c.Pid, c.Tid, c.Time, c.Host);
        EXPECT_EQ(FStore.GetMatchingProcess(*entry) != nullptr, c.Process);
        EXPECT_EQ(FStore.GetMatchingThread(*entry) != nullptr, c.Thread);
    }
    int cleared = 0;
    FStore.SetOnClear([&] { ++cleared; });
    FStore.Clear();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(FStore.Processes().Count(), 0);
    EXPECT_EQ(FStore.Count(), 0);
}

} // namespace
