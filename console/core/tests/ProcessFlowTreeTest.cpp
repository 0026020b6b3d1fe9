/*
 * Tests TProcessFlowTree, the row model over a TProcessFlowManager: processes are top-level rows,
 * their threads sit beneath them, and method entries add no row. The fixture feeds flow entries
 * into FStore and keeps them alive in FEntries; once SetProcessFlowManager attaches the tree, the
 * tree follows the store as entries arrive. Hooks record each insert as parent title and row, and
 * count change notifications. Times are day numbers printed with three decimals.
 */
#include <gtest/gtest.h>

#include "ReceptionTestSupport.h"
#include "ToolBoxTestSupport.h"
#include "console/DateTimeFormatUnit.h"
#include "console/ProcessFlowTreeUnit.h"

namespace {

using namespace console;
using reception_test::MakeFlow;
using TNode = TProcessFlowTree::TNode;

// One second as a fraction of a day. The three-decimal formatter therefore shows 45000.0 plus a
// few seconds as 45000.000.
constexpr double kSecond = 1.0 / 86400;

class ProcessFlowTree : public ::testing::Test {
protected:
    ProcessFlowTree() {
        FTree.SetFormatters([](varlo::TVlDateTime t) { return QString::number(t, 'f', 3); }, nullptr);
        FTree.SetOnBeforeInsert([this](TNode* parent, int row) {
            FInserts.push_back((parent ? parent->Element->Title() : QStringLiteral("<top>")) + "/" +
                               QString::number(row));
        });
        FTree.SetOnChange([this] { ++FChanges; });
    }
    void Feed(TProcessFlowType type, const QString& title, double time, uint32_t process = 1,
              uint32_t thread = 1) {
        FEntries.push_back(MakeFlow(type, title, time, process, thread));
        FStore.Add(FEntries.back().get());
    }
    QString Row(const TNode& node) const {
        QStringList cells;
        for (int c = 0; c < TProcessFlowTree::kColumnCount; ++c)
            cells << FTree.Text(node, c);
        return cells.join(" | ");
    }

    std::vector<std::unique_ptr<TProcessFlowEntry>> FEntries;
    TProcessFlowManager FStore;
    TProcessFlowTree FTree;
    QStringList FInserts;
    int FChanges = 0;
};

TEST_F(ProcessFlowTree, GrowsWithProcessesAndTheirThreadsButShowsNoMethods) {
    FTree.SetProcessFlowManager(&FStore);
    Feed(pfEnterProcess, "Server", 45000.0, 7);
    Feed(pfEnterThread, "Worker 1", 45000.0 + kSecond, 7, 71);
    Feed(pfEnterMethod, "Run", 45000.0 + 2 * kSecond, 7, 71);
    Feed(pfEnterThread, "Worker 2", 45000.0 + 3 * kSecond, 7, 72);
    Feed(pfEnterProcess, "Client", 45000.0 + 4 * kSecond, 8);
    // The process takes top row 0, its two threads rows 0 and 1 beneath it, and the second process
    // top row 1. The method entry inserts nothing.
    EXPECT_EQ(FInserts, QStringList({"<top>/0", "Server/0", "Server/1", "<top>/1"}));
    ASSERT_EQ(FTree.ProcessCount(), 2);
    const TNode& server = *FTree.Process(0);
    ASSERT_EQ(server.Children.size(), 2u);
    // The columns are title, host, id (the thread's own id on a thread row), start time and
    // duration.
    EXPECT_EQ(Row(server), "Server | host | 7 | 45000.000 | Running");
    EXPECT_EQ(Row(*server.Children[1]), "Worker 2 | host | 72 | 45000.000 | Running");
    EXPECT_EQ(TProcessFlowTree::NodeOf(*FStore.Processes()[0]->Threads()[1]), server.Children[1]);
    EXPECT_EQ(FTree.LastVisible(), FTree.Process(1));
    // One change for each of the five entries fed, the method entry included.
    EXPECT_EQ(FChanges, 5);
}

TEST_F(ProcessFlowTree, FirstThreadOpensItsProcessAndLaterThreadsLeaveItAsItIs) {
    FTree.SetProcessFlowManager(&FStore);
    Feed(pfEnterProcess, "Server", 45000.0);
    EXPECT_FALSE(FTree.Process(0)->Expanded);
    Feed(pfEnterThread, "Worker 1", 45000.0, 1, 11);
    // The first thread expands its process. Later threads leave the user's collapsed state alone.
    EXPECT_TRUE(FTree.Process(0)->Expanded);
    FTree.Process(0)->Expanded = false; // the user collapsed it
    Feed(pfEnterThread, "Worker 2", 45000.0, 1, 12);
    EXPECT_FALSE(FTree.Process(0)->Expanded);
}

TEST_F(ProcessFlowTree, DurationIsRunningUntilTheLeaveEntryThenTheSpan) {
    FTree.SetProcessFlowManager(&FStore);
    Feed(pfEnterProcess, "Server", 45000.0);
    Feed(pfEnterThread, "Worker", 45000.0 + kSecond, 1, 11);
    const TNode& process = *FTree.Process(0);
    const TNode& thread = *process.Children[0];
    EXPECT_EQ(FTree.Text(thread, 4), "Running");
    Feed(pfLeaveThread, "Worker", 45000.0 + 4 * kSecond, 1, 11);
    // A thread shows "Running" until its leave entry, then the span from enter to leave, here 3
    // seconds.
    EXPECT_EQ(FTree.Text(thread, 4), FormatTimeDiff(3 * kSecond));
    // Its last thread closed: the process closes with it.
    EXPECT_EQ(FTree.Text(process, 4), FormatTimeDiff(4 * kSecond));
    EXPECT_EQ(FTree.Text(process, 3), "45000.000");
}

// A thread whose process was never entered is placed under an "[Unknown]" process row.
TEST_F(ProcessFlowTree, ThreadOfAnUnknownProcessGetsAnUnknownProcessRow) {
    FTree.SetProcessFlowManager(&FStore);
    Feed(pfEnterThread, "Lonely", 45000.0, 3, 31);
    ASSERT_EQ(FTree.ProcessCount(), 1);
    EXPECT_EQ(FTree.Text(*FTree.Process(0), 0), "[Unknown]");
    ASSERT_EQ(FTree.Process(0)->Children.size(), 1u);
    EXPECT_EQ(FTree.Text(*FTree.Process(0)->Children[0], 0), "Lonely");
}

TEST_F(ProcessFlowTree, AutoScrollAsksOnceAfterAnUpdateThatAddedRows) {
    FTree.SetProcessFlowManager(&FStore);
    FTree.SetAutoScroll(true);
    FTree.BeginUpdate();
    Feed(pfEnterProcess, "Server", 45000.0);
    Feed(pfEnterThread, "Worker", 45000.0, 1, 11);
    // EndUpdate returns true only when auto-scroll is on and the update added rows. The last
    // visible row is then the new thread inside its expanded process.
    EXPECT_TRUE(FTree.EndUpdate());
    EXPECT_EQ(FTree.LastVisible(), FTree.Process(0)->Children[0]);
    FTree.BeginUpdate();
    Feed(pfEnterMethod, "Run", 45000.0, 1, 11); // no row
    EXPECT_FALSE(FTree.EndUpdate());
    FTree.SetAutoScroll(false);
    FTree.BeginUpdate();
    Feed(pfEnterThread, "Worker 2", 45000.0, 1, 12);
    // Auto-scroll is off, so a new row still gives false.
    EXPECT_FALSE(FTree.EndUpdate());
}

TEST_F(ProcessFlowTree, ActiveProcessAndThreadAndCopy) {
    FTree.SetProcessFlowManager(&FStore);
    Feed(pfEnterProcess, "Server", 45000.0);
    Feed(pfEnterThread, "Worker", 45000.0, 1, 11);
    const TNode* process = FTree.Process(0);
    const TNode* thread = process->Children[0];
    // ActiveProcess finds the store process from either its own node or a thread node.
    // ActiveThread gives null for a process node, and a null node gives null.
    EXPECT_EQ(TProcessFlowTree::ActiveProcess(thread), FStore.Processes()[0]);
    EXPECT_EQ(TProcessFlowTree::ActiveProcess(process), FStore.Processes()[0]);
    EXPECT_EQ(TProcessFlowTree::ActiveThread(thread), FStore.Processes()[0]->Threads()[0]);
    EXPECT_EQ(TProcessFlowTree::ActiveThread(process), nullptr);
    EXPECT_EQ(TProcessFlowTree::ActiveProcess(nullptr), nullptr);
    // CopyText joins the row's column texts with tabs.
    EXPECT_EQ(FTree.CopyText(*thread), "Worker\thost\t11\t45000.000\tRunning");
}

TEST_F(ProcessFlowTree, ShowsWhatTheStoreHeldAndEmptiesWhenTheStoreClears) {
    Feed(pfEnterProcess, "Server", 45000.0);
    Feed(pfEnterThread, "Worker", 45000.0, 1, 11);
    // Attaching after entries were stored builds rows for them. Clearing the store empties the
    // tree, and the tree keeps following new entries.
    FTree.SetProcessFlowManager(&FStore);
    ASSERT_EQ(FTree.ProcessCount(), 1);
    EXPECT_EQ(FTree.Process(0)->Children.size(), 1u);
    FStore.Clear();
    EXPECT_EQ(FTree.ProcessCount(), 0);
    Feed(pfEnterProcess, "Again", 45000.0);
    EXPECT_EQ(FTree.ProcessCount(), 1);
}

TEST_F(ProcessFlowTree, DetachedTreeForgetsTheStoreAndItsElements) {
    FTree.SetProcessFlowManager(&FStore);
    Feed(pfEnterProcess, "Server", 45000.0);
    // Detach empties the tree, resets the process element's Data to null and stops following the
    // store.
    FTree.Detach();
    EXPECT_EQ(FTree.ProcessCount(), 0);
    EXPECT_EQ(FStore.Processes()[0]->Data(), nullptr);
    Feed(pfEnterProcess, "Other", 45000.0, 2);
    EXPECT_EQ(FTree.ProcessCount(), 0);
}

// Entries logged through a library session build the same rows. The thread's leave entry replaces
// "Running" with a duration.
TEST(ProcessFlowTreeFromLibrary, ProcessAndThreadEntriesOfASessionMakeRows) {
    toolbox_test::TLibraryProject log;
    log.Load([](varlo::TVlSession& s) {
        s.EnterProcess("Service");
        s.EnterThread("Worker 1");
        s.EnterMethod("Run");
        s.LeaveMethod("Run");
        s.LeaveThread("Worker 1");
    });
    TProcessFlowTree tree;
    tree.SetProcessFlowManager(&log.Project().ProcessFlowManager());
    ASSERT_EQ(tree.ProcessCount(), 1);
    EXPECT_EQ(tree.Text(*tree.Process(0), 0), "Service");
    ASSERT_EQ(tree.Process(0)->Children.size(), 1u);
    const TNode& thread = *tree.Process(0)->Children[0];
    EXPECT_EQ(tree.Text(thread, 0), "Worker 1");
    EXPECT_NE(tree.Text(thread, 4), "Running");
}

} // namespace

namespace {

// A peer's process whose time no date can show is still listed, its time empty.
TEST(ProcessFlowTreeTimes, AProcessAtATimeNoDateCanShowIsListedWithoutATime) {
    // 1e20 days lies beyond any date. The default formatter leaves the time column empty, but the
    // process row is still listed.
    const auto entry = reception_test::MakeFlow(console::pfEnterProcess, "Server", 1e20, 7, 1);
    console::TProcessFlowManager store;
    console::TProcessFlowTree tree; // the default time format
    tree.SetProcessFlowManager(&store);
    store.Add(entry.get());
    ASSERT_EQ(tree.ProcessCount(), 1);
    EXPECT_EQ(tree.Text(*tree.Process(0), 0), "Server");
    EXPECT_EQ(tree.Text(*tree.Process(0), 3), "");
}

} // namespace
