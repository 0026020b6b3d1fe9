/*
 * Tests the two watch lists. TLatestWatches keeps one row per watch name, holding the last value,
 * and tells a listener of inserts, changes, sorts and resets. TSelectedWatches fills, for one log
 * entry, the last value of each name received before that entry. The LatestWatches fixture
 * attaches the list to a store with a settable clock and a recorder, then checks both the rows and
 * the order of listener calls. The SelectedWatches tests feed a project entries and watches in one
 * sequence and compare each fill with a plain scan.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "ReceptionTestSupport.h"
#include "ToolBoxTestSupport.h"
#include "console/WatchListsUnit.h"

namespace {

using namespace console;
using reception_test::MakeEntry;
using reception_test::MakeWatch;

// What the model of a list is told, in order.
class TRecorder final : public TLatestWatches::IListener {
public:
    // Only inserts, changes, sorts and resets are logged, so an expected list compares those calls
    // in the order they came.
    void BeforeInsert(int first, int last) override {
        Calls << QStringLiteral("insert %1-%2").arg(first).arg(last);
    }
    void AfterInsert() override {}
    void BeforeSort() override {}
    void AfterSort() override { Calls << "sort"; }
    void RowsChanged(int first, int last) override {
        Calls << QStringLiteral("changed %1-%2").arg(first).arg(last);
    }
    void BeforeReset() override {}
    void AfterReset() override { Calls << "reset"; }
    QStringList Calls;
};

class LatestWatches : public ::testing::Test {
protected:
    // The clock returns FNow, so a test moves time by changing it. The calls are cleared after
    // Attach so that each test sees only what its own watches cause.
    LatestWatches() {
        FLatest.SetClock([this] { return FNow; });
        FLatest.SetListener(&FRecorder);
        FLatest.Attach(FStore);
        FRecorder.Calls.clear();
    }
    // The fixture owns each watch and the store gets a raw pointer to it. FWatches is declared
    // before FStore, so it is destroyed after the store.
    TWatch& Receive(const QString& name, const QString& value) {
        FWatches.push_back(MakeWatch(name, value));
        FStore.Add(FWatches.back().get());
        return *FWatches.back();
    }
    QStringList Shown() const {
        QStringList rows;
        for (int i = 0; i < FLatest.Count(); ++i)
            rows << FLatest.Row(i).Watch->Name() + "=" + FLatest.Row(i).Watch->Value();
        return rows;
    }

    std::vector<std::unique_ptr<TWatch>> FWatches;
    TWatchManager FStore;
    TLatestWatches FLatest;
    TRecorder FRecorder;
    int64_t FNow = 1000;
};

// A row shows the name as last received ("BETA ") and is sorted by name ignoring case, so Alpha
// comes before BETA.
TEST_F(LatestWatches, OneRowPerNameSortedWithTheValueReceivedLast) {
    Receive("beta", "1");
    Receive("Alpha", "1");
    Receive("gamma", "1");
    Receive("BETA ", "2"); // same series: case and blanks don't count
    EXPECT_EQ(Shown(), QStringList({"Alpha=1", "BETA =2", "gamma=1"}));
}

// During the batch the listener hears nothing. At EndUpdate, b and d, already at rows 0-1, are
// reported changed once, and the two new names are appended at 2-3. One sort then puts a and c in
// place, after which every row's Index equals its position.
TEST_F(LatestWatches, ABatchTellsItsChangesAndNewRowsOnceAtTheEnd) {
    Receive("b", "1");
    Receive("d", "1");
    FRecorder.Calls.clear();
    FLatest.BeginUpdate();
    for (int i = 0; i < 100; ++i) {
        Receive("b", QString::number(i));
        Receive("d", QString::number(i));
    }
    Receive("a", "new");
    Receive("c", "new");
    EXPECT_TRUE(FRecorder.Calls.isEmpty());
    EXPECT_EQ(FLatest.Count(), 2); // the new rows wait for the end of the batch
    FLatest.EndUpdate();
    EXPECT_EQ(FRecorder.Calls, QStringList({"changed 0-1", "insert 2-3", "sort"}));
    EXPECT_EQ(Shown(), QStringList({"a=new", "b=99", "c=new", "d=99"}));
    for (int i = 0; i < FLatest.Count(); ++i)
        EXPECT_EQ(FLatest.Row(i).Index, i);
}

// Trace: a is marked at 1000 and b at 1600. At 1999, a is 999 ms old and still marked. At 2000 it
// reaches a full second, its mark goes with one change call for row 0, and b at 400 ms stays
// marked. At 2600, b is a second old too, so no marks remain.
TEST_F(LatestWatches, ChangeMarksLastASecond) {
    Receive("a", "1");
    Receive("b", "1");
    FNow += 600;
    Receive("b", "2");
    FRecorder.Calls.clear();
    FNow += 399; // a is 999 ms old
    FLatest.ExpireMarks();
    EXPECT_TRUE(FLatest.Row(0).Changed);
    FNow += 1; // a: a second; b: 400 ms
    FLatest.ExpireMarks();
    EXPECT_FALSE(FLatest.Row(0).Changed);
    EXPECT_TRUE(FLatest.Row(1).Changed);
    EXPECT_EQ(FRecorder.Calls, QStringList({"changed 0-0"}));
    FNow += 600;
    FLatest.ExpireMarks();
    EXPECT_EQ(FLatest.ChangedCount(), 0);
}

// The series of a shown watch has a non-null slot for this list. Clear gives one reset and no
// rows, and the same name received again shows as a new row.
TEST_F(LatestWatches, StoreClearEmptiesTheListAndFreesTheSeriesSlots) {
    TWatch& watch = Receive("a", "1");
    TWatchSeries* series = watch.Series();
    EXPECT_NE(series->Data(sdWatchesToolbox), nullptr);
    FRecorder.Calls.clear();
    FStore.Clear();
    EXPECT_EQ(FLatest.Count(), 0);
    EXPECT_EQ(FLatest.ChangedCount(), 0);
    EXPECT_EQ(FRecorder.Calls, QStringList({"reset"}));
    Receive("a", "again");
    EXPECT_EQ(Shown(), QStringList({"a=again"}));
}

// x and X fall into one series, so the second list shows a single row with the later value. Attach
// fills it from the watches already in the store.
TEST_F(LatestWatches, AttachShowsWhatTheStoreHolds) {
    Receive("x", "1");
    Receive("X", "2");
    FLatest.Detach(); // the series keep one list's rows
    TLatestWatches other;
    other.Attach(FStore);
    ASSERT_EQ(other.Count(), 1);
    EXPECT_EQ(other.Row(0).Watch->Value(), "2");
}

// A project receiving entries and watches in one order, as the console stores them.
class SelectedWatches : public ::testing::Test {
protected:
    // A reference is taken before the move, because the project owns the entry afterwards.
    TLogEntry& Entry(const QString& title) {
        auto entry = MakeEntry(title);
        TLogEntry& stored = *entry;
        FProject.NewPacket(std::move(entry));
        return stored;
    }
    void Watch(const QString& name, const QString& value) { FProject.NewPacket(MakeWatch(name, value)); }
    QStringList ShownFor(const TLogEntry* entry) {
        FSelected.Fill(FProject.Watches(), entry);
        QStringList rows;
        for (int i = 0; i < FSelected.Count(); ++i)
            rows << FSelected.Watch(i)->Name() + "=" + FSelected.Watch(i)->Value();
        return rows;
    }
    TProject FProject{nullptr};
    TSelectedWatches FSelected;
};

// A watch counts for an entry only if it was received before the entry. "between" sees Counter=1
// and state=idle. "after" sees " counter"=2 in place of Counter, with state not yet busy. Rows
// sort by name ignoring case, and a null entry gives an empty list.
TEST_F(SelectedWatches, EachNameShowsItsValueWhenTheEntryArrived) {
    TLogEntry& before = Entry("before any watch");
    Watch("Counter", "1");
    Watch("state", "idle");
    TLogEntry& between = Entry("between");
    Watch(" counter", "2"); // the same name: the later one shows
    Watch("Zeta", "z");
    TLogEntry& after = Entry("after");
    Watch("state", "busy");
    EXPECT_EQ(ShownFor(&before), QStringList());
    EXPECT_EQ(ShownFor(&between), QStringList({"Counter=1", "state=idle"}));
    EXPECT_EQ(ShownFor(&after), QStringList({" counter=2", "state=idle", "Zeta=z"}));
    EXPECT_EQ(ShownFor(nullptr), QStringList());
}

// The store's order walked as a scan would, with the latest watch of each name kept.
std::map<QString, const TWatch*> ScanUpTo(TWatchManager& store, int32_t index) {
    std::map<QString, const TWatch*> latest;
    for (int32_t i = 0; i < store.Count() && store.Watches(i)->Index() <= index; ++i)
        latest[store.Watches(i)->Name().trimmed().toLower()] = store.Watches(i);
    return latest;
}

TEST_F(SelectedWatches, BinarySearchAgreesWithAScanOverTheStore) {
    // The fixed seed makes the 600 steps the same on every run. About a third are entries and the
    // rest are watches spread over 17 names, so names repeat often between entries. For each
    // entry, the fill must hold the scan's names and, for each name, the very same watch object.
    std::mt19937 random(7);
    std::vector<TLogEntry*> entries;
    for (int i = 0; i < 600; ++i) {
        if (random() % 3 == 0)
            entries.push_back(&Entry(QString::number(i)));
        else
            Watch(QStringLiteral("name%1").arg(random() % 17), QString::number(i));
    }
    for (TLogEntry* entry : entries) {
        const auto expected = ScanUpTo(FProject.Watches(), entry->Index());
        FSelected.Fill(FProject.Watches(), entry);
        ASSERT_EQ(static_cast<size_t>(FSelected.Count()), expected.size());
        for (int i = 0; i < FSelected.Count(); ++i)
            ASSERT_EQ(expected.at(FSelected.Watch(i)->Name().trimmed().toLower()), FSelected.Watch(i));
    }
}

TEST(WatchNames, SortFoldsOnlyAsciiLetters) {
    // Letters compare as lower case, so names that differ only in case are not less either way,
    // and a prefix sorts first. Copying no watches gives empty text.
    EXPECT_TRUE(WatchNameLess("apple", "Banana"));
    EXPECT_FALSE(WatchNameLess("Banana", "apple"));
    EXPECT_FALSE(WatchNameLess("ABC", "abc"));
    EXPECT_TRUE(WatchNameLess("ab", "abc"));
    EXPECT_TRUE(WatchNameLess("_x", "Zebra")); // letters fold to lower case, after the underscore
    EXPECT_EQ(WatchesCopyText({}), "");
}

// A real library session sends Iteration 0 to 2, each followed by a "step" message, then State.
// The latest list shows Iteration=2 and State=running, while the selection for the first step sees
// only Iteration=0.
TEST(WatchesFromLibrary, TheTourOfWatchesShowsTheLastValueOfEachName) {
    toolbox_test::TLibraryProject log;
    log.Load([](varlo::TVlSession& s) {
        for (int i = 0; i < 3; ++i) {
            s.WatchInteger("Iteration", i);
            s.LogMessage("step");
        }
        s.WatchString("State", "running");
    });
    TLatestWatches latest;
    latest.Attach(log.Project().Watches());
    ASSERT_EQ(latest.Count(), 2);
    EXPECT_EQ(latest.Row(0).Watch->Name(), "Iteration");
    EXPECT_EQ(latest.Row(0).Watch->Value(), "2");
    EXPECT_EQ(latest.Row(1).Watch->Value(), "running");
    TSelectedWatches selected;
    selected.Fill(log.Project().Watches(), log.Rows().Entry(0)); // the first "step"
    ASSERT_EQ(selected.Count(), 1);
    EXPECT_EQ(selected.Watch(0)->Value(), "0");
}

} // namespace
