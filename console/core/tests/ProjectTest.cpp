/*
 * Tests how TProject handles incoming packets and clears, and tests the packet store beneath it.
 * Recording fakes for the views and for both auto-view rule sets push strings into one shared
 * vector, so a test can check the order in which the project calls them. Other tests count what is
 * left of entries, watches, process flow and instance-counter values after commands and deletions.
 * The last tests drive TPacketManager directly across its first block boundary and check order,
 * indexes, add and delete events and range errors.
 */
#include "console/ProjectUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "ReceptionTestSupport.h"
#include "console/LargeBlockArray.h"
#include "console/LogEntryUnit.h"
#include "console/PacketStoreUnit.h"

namespace {

using namespace console;
using namespace reception_test;

// Records what the project asks of its views.
class TRecordingViews final : public IProjectViews {
public:
    // Holds a reference to the caller's vector, which must outlive the fake.
    explicit TRecordingViews(std::vector<std::string>& calls) : FCalls(calls) {}
    void BeginUpdate() override { FCalls.push_back("begin"); }
    void EndUpdate() override { FCalls.push_back("end"); }
    void NewLogEntry(TLogEntry& entry) override {
        FCalls.push_back("entry " + entry.Title().ToString().toStdString());
    }
    void ClearLogEntries() override { FCalls.push_back("clear entries"); }
    void ClearCurrentView() override { FCalls.push_back("clear current"); }
    void DeleteAutoViews() override { FCalls.push_back("delete auto"); }
    void DeleteProcessAndThreadViews() override { FCalls.push_back("delete flow"); }
    void DeleteVolatileViews() override { FCalls.push_back("delete volatile"); }
    void SelectNoLogEntry() override { FCalls.push_back("select none"); }
    void Clear() override { FCalls.push_back("clear views"); }

private:
    std::vector<std::string>& FCalls;
};

class TRecordingRules final : public IAutoViewRules {
public:
    // The name starts each record, so the shared log tells the two rule sets apart.
    TRecordingRules(std::vector<std::string>& calls, std::string name)
        : FCalls(calls), FName(std::move(name)) {}
    void NewLogEntry(TLogEntry& entry) override {
        FCalls.push_back(FName + " " + entry.Title().ToString().toStdString());
    }
    void ResetTriggers() override { FCalls.push_back(FName + " reset"); }
    void Clear() override { FCalls.push_back(FName + " clear"); }

private:
    std::vector<std::string>& FCalls;
    std::string FName;
};

// Builds a control-command packet of the given type, ready to pass to NewPacket.
std::unique_ptr<TControlCommand> Command(TControlCommandType type) {
    auto command = std::make_unique<TControlCommand>();
    command->SetCommandType(type);
    return command;
}

class Project : public ::testing::Test {
protected:
    // Walks the store in order, failing any packet whose Index differs from its position, and
    // returns the titles of the log entries only.
    std::vector<QString> StoredTitles() {
        std::vector<QString> titles;
        for (int32_t i = 0; i < FProject.Packets().Count(); ++i) {
            TPacket* packet = FProject.Packets().Packets(i);
            EXPECT_EQ(packet->Index(), i);
            if (packet->PacketType() == ptLogEntry)
                titles.push_back(static_cast<TLogEntry*>(packet)->Title());
        }
        return titles;
    }

    // Declared before FProject, so the vector is built before the fakes that refer to it and
    // destroyed after them.
    std::vector<std::string> FCalls;
    // The project owns the three fakes: the views, the auto-view rules logged as "auto" and the
    // built-in rules logged as "builtin".
    TProject FProject{std::make_unique<TRecordingViews>(FCalls),
                      std::make_unique<TRecordingRules>(FCalls, "auto"),
                      std::make_unique<TRecordingRules>(FCalls, "builtin")};
};

TEST_F(Project, LogEntriesGoToStoreThenViewsThenAutoViewRules) {
    FProject.BeginUpdate();
    FProject.NewPacket(MakeEntry("a"));
    FProject.EndUpdate();
    // A log entry reaches the views before the auto-view rules, and the built-in rules get no call
    // for it.
    EXPECT_EQ(FCalls, (std::vector<std::string>{"begin", "entry a", "auto a", "end"}));
    EXPECT_EQ(FProject.Packets().Count(), 1);
}

TEST_F(Project, ClearLogInTheMiddleOfABatchClearsOnlyWhatCameBefore) {
    FProject.NewPacket(MakeEntry("before"));
    FProject.NewPacket(MakeWatch("w", "1"));
    FProject.NewPacket(MakeFlow(pfEnterMethod, "m", 1.0));
    // The clear command comes in the same run of packets, after three others.
    FProject.NewPacket(Command(ccClearLog));
    FProject.NewPacket(MakeEntry("after"));
    EXPECT_EQ(StoredTitles(), std::vector<QString>{"after"});
    // Watches and process flow stay; the command itself is not stored.
    EXPECT_EQ(FProject.Packets().Count(), 3);
    EXPECT_EQ(FProject.Watches().Count(), 1);
    EXPECT_EQ(FProject.ProcessFlowManager().Count(), 1);
    QStringList sessions;
    FProject.InstanceCounter().FillSessions(sessions);
    EXPECT_EQ(sessions, QStringList{"Main"}); // only "after" counted
}

TEST_F(Project, ControlCommandsMapToTheirClearOperations) {
    struct TCase {
        TControlCommandType Command;
        int Entries, Watches, Flow;
    };
    // Each row gives the entries, watches and flow items left after the command; ccClearAutoViews
    // removes none of the three.
    for (TCase c : {TCase{ccClearWatches, 1, 0, 1}, TCase{ccClearProcessFlow, 1, 1, 0},
                    TCase{ccClearAutoViews, 1, 1, 1}, TCase{ccClearAll, 0, 0, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.Command));
        TProject project;
        project.NewPacket(MakeEntry("e"));
        project.NewPacket(MakeWatch("w", "1"));
        project.NewPacket(MakeFlow(pfEnterThread, "t", 1.0));
        int clearAll = 0;
        project.SetOnClearAll([&](TProject&) { ++clearAll; });
        project.NewPacket(Command(c.Command));
        EXPECT_EQ(project.Watches().Count(), c.Watches);
        EXPECT_EQ(project.ProcessFlowManager().Count(), c.Flow);
        EXPECT_EQ(project.ProcessFlowManager().Processes().Count(), c.Flow);
        // The store holds only what is left of the three packets, because the command itself is
        // never stored.
        EXPECT_EQ(project.Packets().Count(), c.Entries + c.Watches + c.Flow);
        // OnClearAll fires only for ccClearAll.
        EXPECT_EQ(clearAll, c.Command == ccClearAll ? 1 : 0);
    }
}

TEST_F(Project, ClearAllRunsTheClearsInOrderAndRestoresTheCursor) {
    std::vector<bool> busy;
    FProject.SetOnBusy([&](bool on) { busy.push_back(on); });
    FProject.ClearAll();
    // ClearAll reaches the views and both rule sets in this order.
    EXPECT_EQ(FCalls, (std::vector<std::string>{"clear entries", "select none", "delete volatile",
                                                "auto reset", "builtin reset", "delete flow"}));
    // Busy is switched on and off four times and ends off, so the cursor is back when ClearAll
    // returns.
    EXPECT_EQ(busy, (std::vector<bool>{true, false, true, false, true, false, true, false}));
}

TEST_F(Project, InstanceCounterListsValuesWhileTheyAreStored) {
    FProject.NewPacket(MakeEntry("1", "A", 10));
    FProject.NewPacket(MakeEntry("2", "b", 9));
    FProject.NewPacket(MakeEntry("3", "A", 100));
    QStringList list;
    FProject.InstanceCounter().FillSessions(list);
    // Each session is listed once. Process ids come out in numeric order, 9 before 10 before 100,
    // and not in string order.
    EXPECT_EQ(list, (QStringList{"A", "b"}));
    FProject.InstanceCounter().FillProcessIds(list);
    EXPECT_EQ(list, (QStringList{"9", "10", "100"}));
    // Deleting both session A entries drops A from the list, and the one entry left is reindexed
    // to 0.
    FProject.Packets().DeleteList({FProject.Packets().Packets(0), FProject.Packets().Packets(2)});
    FProject.InstanceCounter().FillSessions(list);
    EXPECT_EQ(list, QStringList{"b"});
    EXPECT_EQ(FProject.Packets().Packets(0)->Index(), 0);
}

// Entries of more origins than the counter keeps runs for, interleaved, with reads and
// deletions between them: every count matches a recount of the store.
TEST_F(Project, InstanceCountsMatchARecountThroughInterleavedOrigins) {
    TInstanceCounter& counter = FProject.InstanceCounter();
    // Recounts processes, threads and sessions straight from the store. Process ids 103 to 113 and
    // thread 13 never occur, so the counter must report zero for them.
    auto expectRecount = [&] {
        std::map<uint32_t, int32_t> processes, threads;
        std::set<QString> sessions;
        for (int32_t i = 0; i < FProject.Packets().Count(); ++i) {
            // Every packet in this test is a log entry, so the cast holds.
            const auto& entry = static_cast<const TLogEntry&>(*FProject.Packets().Packets(i));
            ++processes[entry.ProcessId()];
            ++threads[entry.ThreadId()];
            sessions.insert(entry.Session());
        }
        for (uint32_t id = 0; id < 14; ++id) {
            EXPECT_EQ(counter.ProcessIdCount(QString::number(100 + id)), processes[100 + id]) << id;
            EXPECT_EQ(counter.ThreadIdCount(QString::number(id)), threads[id]) << id;
        }
        QStringList listed;
        counter.FillSessions(listed);
        QStringList stored(sessions.begin(), sessions.end());
        // The counter is expected to list sessions sorted without regard to case.
        stored.sort(Qt::CaseInsensitive);
        EXPECT_EQ(listed, stored);
    };
    // Entry i gets session S(i mod 11), process 100 + i mod 3 and thread i mod 13, so the three
    // cycles interleave. Recounts run at i = 0, 37, 74 and so on.
    for (uint32_t i = 0; i < 300; ++i) {
        FProject.NewPacket(
            MakeEntry(QString::number(i), QStringLiteral("S%1").arg(i % 11), 100 + i % 3, i % 13));
        if (i % 37 == 0)
            expectRecount();
    }
    expectRecount();
    std::vector<TPacket*> doomed;
    // Every fourth packet, starting at 0, is deleted in one call.
    for (int32_t i = 0; i < FProject.Packets().Count(); i += 4)
        doomed.push_back(FProject.Packets().Packets(i));
    FProject.Packets().DeleteList(doomed);
    expectRecount();
    // Twenty more entries from one origin, then a single delete from the front.
    for (uint32_t i = 0; i < 20; ++i)
        FProject.NewPacket(MakeEntry("late", "S0", 102, 5));
    FProject.Packets().Delete(0);
    expectRecount();
}

// Edits on both sides of the store's first block boundary keep the order, the indexes and
// one event per packet; indexes outside the store throw.
TEST(PacketStore, EditsAcrossItsBlocksKeepOrderIndexesAndEvents) {
    // count puts 40 packets past the end of the first block, so the edits below reach both blocks.
    const int32_t boundary = static_cast<int32_t>(TLargeBlockArray<TPacket*>::kPerBlock);
    const int32_t count = boundary + 40;
    TPacketManager store;
    int added = 0;
    int deleted = 0;
    store.SetOnAdd([&](TPacket&) { ++added; });
    store.SetOnDelete([&](TPacket&) { ++deleted; });
    std::vector<double> expected; // the packets by their time, in store order
    // A negative index appends. Any other index inserts there, renumbers from that position and
    // mirrors the insert in expected.
    const auto add = [&](int32_t index, double time) {
        auto entry = std::make_unique<TLogEntry>();
        entry->SetTime(time);
        if (index < 0) {
            store.Add(std::move(entry));
            expected.push_back(time);
        } else {
            store.Insert(index, std::move(entry));
            store.ReIndex(index);
            expected.insert(expected.begin() + index, time);
        }
    };
    // An ASSERT inside the lambda returns only from the lambda, but gtest still records the
    // failure.
    const auto expectStore = [&] {
        ASSERT_EQ(store.Count(), static_cast<int32_t>(expected.size()));
        for (int32_t i = 0; i < store.Count(); ++i) {
            ASSERT_EQ(store.Packets(i)->Index(), i);
            ASSERT_EQ(static_cast<TLogEntry*>(store.Packets(i))->Time(), expected[static_cast<size_t>(i)])
                << i;
        }
    };
    for (int32_t i = 0; i < count; ++i)
        add(-1, 1.0 + i);
    // Inserts go into the first block, at the boundary itself and at Count(), which Insert accepts
    // as an append.
    add(3, 0.5);
    add(boundary, 0.25);
    add(store.Count(), 0.125);
    expectStore();
    // Deletes the last slot of the first block, then renumbers from there.
    store.Delete(boundary - 1);
    store.ReIndex(boundary - 1);
    expected.erase(expected.begin() + (boundary - 1));
    expectStore();
    std::vector<TPacket*> doomed;
    for (int32_t i = 0; i < store.Count(); i += 7)
        doomed.push_back(store.Packets(i));
    doomed.push_back(doomed.back()); // listed twice, deleted once
    store.DeleteList(doomed);
    // Mirrors the deletion by keeping the positions not divisible by 7. The tail is then cut by
    // the number of distinct packets deleted, one less than the list's size.
    for (size_t i = 0, kept = 0; i < expected.size(); ++i)
        if (i % 7 != 0)
            expected[kept++] = expected[i];
    expected.resize(expected.size() - (doomed.size() - 1));
    expectStore();
    // One event for the single Delete, plus one for each distinct packet in the list.
    EXPECT_EQ(deleted, 1 + static_cast<int>(doomed.size()) - 1);
    // Sort must order the entries by time, as the sorted times in expected show.
    store.Sort();
    std::sort(expected.begin(), expected.end());
    expectStore();
    EXPECT_THROW(store.Packets(store.Count()), std::out_of_range);
    EXPECT_THROW(store.Packets(-1), std::out_of_range);
    EXPECT_THROW(store.Delete(store.Count()), std::out_of_range);
    // Insert accepts Count() but not Count() + 1.
    EXPECT_THROW(store.Insert(store.Count() + 1, std::make_unique<TLogEntry>()), std::out_of_range);
    const int32_t left = store.Count();
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
    // Clear raises a delete event for each packet that was left.
    EXPECT_EQ(deleted, static_cast<int>(doomed.size()) + left);
    // Inserts raise add events too, so the total is count appends plus three inserts.
    EXPECT_EQ(added, count + 3);
    // The store takes packets again after Clear.
    add(-1, 7.0);
    expected.assign({7.0});
    expectStore();
}

TEST(PacketStore, BothDeletionPathsGiveTheSameStoreAndIndexes) {
    // Packets 0, 3, …, 39 are watches while i / 3 < deleted, which gives 11, 12 or all 14 watches.
    // The store left behind must be the same whichever count ClearWatches removes.
    for (int deleted : {11, 12, 30}) {
        SCOPED_TRACE(deleted);
        TPacketManager store;
        int deleteEvents = 0;
        store.SetOnDelete([&](TPacket&) { ++deleteEvents; });
        for (int i = 0; i < 40; ++i) {
            if (i % 3 == 0 && i / 3 < deleted)
                store.Add(MakeWatch(QString::number(i), "v"));
            else
                store.Add(MakeEntry(QString::number(i)));
        }
        int watches = 0;
        for (int32_t i = 0; i < store.Count(); ++i)
            watches += store.Packets(i)->PacketType() == ptWatch;
        ASSERT_EQ(watches, std::min(deleted, 14));
        store.ClearWatches();
        EXPECT_EQ(deleteEvents, watches);
        ASSERT_EQ(store.Count(), 40 - watches);
        int expected = 0;
        for (int32_t i = 0; i < store.Count(); ++i) {
            // Skips the numbers that were watches. With deleted = 11 the survivors run 1, 2, 4, 5,
            // … 29, 31, 32, 33, 34 and on to 39.
            while (expected % 3 == 0 && expected / 3 < deleted)
                ++expected;
            auto* entry = static_cast<TLogEntry*>(store.Packets(i));
            EXPECT_EQ(entry->Title(), QString::number(expected));
            EXPECT_EQ(entry->Index(), i);
            ++expected;
        }
    }
}

} // namespace
