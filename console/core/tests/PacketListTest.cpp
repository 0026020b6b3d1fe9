// Choosing stored packets for an operation (BuildPacketList), the choice dialogs' rules,
// and saving a custom log file with them.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ViewTestSupport.h"
#include "console/LogFileUnit.h"
#include "console/PacketListChoiceUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "console/WatchesUnit.h"

namespace {

using namespace console;
using namespace views_test;

// Progress sink that shows nothing. CancelClicked counts a poll only when CancelAt is above 0, and
// reports cancel from the CancelAt-th poll on. With CancelAt 2, the first poll makes Polls 1 and
// returns false, and the second makes it 2 and returns true. With CancelAt 0 it never cancels.
// Polls is mutable because CancelClicked is const.
class TQuietProgress final : public IProgress {
public:
    int CancelAt = 0;
    mutable int Polls = 0;
    void BeginProgress(const QString&, const QString&, int64_t) override {}
    void UpdateProgress(int64_t, int64_t) override {}
    void UpdateSubMessage(const QString&) override {}
    bool CancelClicked() const override { return CancelAt > 0 && ++Polls >= CancelAt; }
    void ProcessMessages() override {}
    void EndProgress() override {}
};

// The store: e0 (A), w1, e2 (B), f3, e4 (A), e5 (B). "All" shows every entry, "B" only
// session B's.
class PacketList : public ::testing::Test {
protected:
    // The six NewPacket calls sit between BeginUpdate and EndUpdate. The tests rely on the packets
    // getting store indices 0 to 5 in this insertion order. "All" lists only the log entries, so
    // its rows 0 to 3 are e0, e2, e4 and e5.
    PacketList() {
        FAll = &Views().Add("All", vtNormal);
        FOnlyB = &Views().Add("B", vtNormal);
        FOnlyB->Rules().SetFilterSession(true);
        FOnlyB->Rules().SetSession("B");
        Views().SetActiveView(FAll);
        FProject.BeginUpdate();
        Entry("e0", "A");
        auto watch = std::make_unique<TWatch>();
        watch->SetName("w1");
        FProject.NewPacket(std::move(watch));
        Entry("e2", "B");
        auto flow = std::make_unique<TProcessFlowEntry>();
        flow->SetTitle("f3");
        FProject.NewPacket(std::move(flow));
        Entry("e4", "A");
        Entry("e5", "B");
        FProject.EndUpdate();
    }
    // Adds a log entry with only its title and session set; every other field keeps MakeEntry's
    // defaults.
    void Entry(const QString& title, const QString& session) {
        TEntryFields fields;
        fields.Title = title;
        fields.Session = session;
        FProject.NewPacket(MakeEntry(fields));
    }
    TViewManager& Views() { return *FProject.ViewManager(); }
    // The store indices of the list.
    std::vector<int> Built(const TBuildPacketListOptions& options) {
        // Turning the packet pointers into indices lets each case compare against a plain expected
        // vector.
        std::vector<TPacket*> list;
        FProject.BuildPacketList(options, list);
        std::vector<int> indices;
        for (TPacket* packet : list)
            indices.push_back(packet->Index());
        return indices;
    }
    // Scans every stored packet, skipping non-entries through the dynamic_cast. The tests use it
    // to check that BuildPacketList leaves no entry marked once it returns.
    bool AnyMarked() {
        for (int32_t i = 0; i < FProject.Packets().Count(); ++i)
            if (auto* entry = dynamic_cast<TLogEntry*>(FProject.Packets().Packets(i)); entry && entry->MarkedForBuildList())
                return true;
        return false;
    }

    TProject FProject;
    TView* FAll = nullptr;
    TView* FOnlyB = nullptr;
};

TEST_F(PacketList, OptionsChooseKindsAndLogEntriesInStoreOrder) {
    // The rows e4 and e0 of "All" are selected, e4 first.
    FAll->SelectOnly(2);
    // Adds e0 to the selection without dropping e4, so the selection order (e4, e0) differs from
    // store order.
    FAll->SetRowSelected(0, true);
    // Options are {log entries, watches, process flow, details}. The cases prove that order:
    // {false, true, false} yields only w1 (1) and {false, false, true} only f3 (3). The result is
    // in store order whatever the selection order, so the selected e4 and e0 give {0, 4}. With "B"
    // active and ldCurrentView, only B's entries 2 and 5 join the flow 3. The details setting
    // never limits watches or flows.
    struct Case {
        TBuildPacketListOptions Options;
        bool ActiveOnlyB;
        std::vector<int> Expected;
    } cases[] = {
        {{true, true, true, ldAll}, false, {0, 1, 2, 3, 4, 5}},
        {{false, true, false, ldSelected}, false, {1}},
        {{false, false, true, ldCurrentView}, false, {3}},
        {{true, false, false, ldSelected}, false, {0, 4}},
        {{true, true, false, ldSelected}, false, {0, 1, 4}},
        {{true, false, true, ldCurrentView}, true, {2, 3, 5}},
        {{true, false, false, ldSelected}, true, {}}, // nothing selected in "B"
        {{false, false, false, ldAll}, false, {}},
    };
    // The active view changes before each case, and the mark check runs after each one, so a
    // leftover mark would fail the very case that made it.
    for (const Case& c : cases) {
        Views().SetActiveView(c.ActiveOnlyB ? FOnlyB : FAll);
        EXPECT_EQ(Built(c.Options), c.Expected) << c.Options.LogEntries << c.Options.Watches
                                                << c.Options.ProcessFlow << c.Options.LogEntryDetails;
        EXPECT_FALSE(AnyMarked());
    }
}

// With no active view, ldCurrentView yields nothing, while ldAll still gives the four log entries
// 0, 2, 4 and 5.
TEST_F(PacketList, WithoutAnActiveViewOnlyAllLogEntriesAreTaken) {
    Views().SetActiveView(nullptr);
    EXPECT_EQ(Built({true, false, false, ldCurrentView}), std::vector<int>{});
    EXPECT_EQ(Built({true, false, false, ldAll}), (std::vector<int>{0, 2, 4, 5}));
}

TEST_F(PacketList, SelectedLogEntriesNeedAFocusedLogEntry) {
    // A null view and a view with no selection both count as having no focused entry. Selecting
    // row 1 gives one, and clearing the selection takes it away again.
    EXPECT_FALSE(HasFocusedLogEntry(nullptr));
    EXPECT_FALSE(HasFocusedLogEntry(FAll));
    FAll->SelectOnly(1);
    EXPECT_TRUE(HasFocusedLogEntry(FAll));
    FAll->ClearSelection();
    EXPECT_FALSE(HasFocusedLogEntry(FAll));
}

// Each case builds a choice from stored options plus whether an entry is focused. Selected is
// offered only when log entries are checked and an entry is focused, and details are enabled only
// with log entries. A stored ldSelected that cannot be offered shows as ldAll, and ldCurrentView
// survives without focus. Out-of-range stored values 7 and -1 become ldAll. Options() always
// carries the same details value as Details().
TEST(PacketListChoice, SelectedIsOfferedOnlyWithLogEntriesAndAFocusedEntry) {
    struct Case {
        TBuildPacketListOptions Stored;
        bool FocusedEntry;
        bool DetailsEnabled, SelectedEnabled;
        TLogEntryDetails Details;
    } cases[] = {
        {{true, false, false, ldSelected}, true, true, true, ldSelected},
        {{true, false, false, ldSelected}, false, true, false, ldAll},
        {{false, true, false, ldSelected}, true, false, false, ldAll},
        {{true, false, false, ldCurrentView}, false, true, false, ldCurrentView},
        {{true, false, false, 7}, true, true, true, ldAll},
        {{true, false, false, -1}, true, true, true, ldAll},
    };
    for (const Case& c : cases) {
        const TPacketListChoice choice(c.Stored, c.FocusedEntry);
        SCOPED_TRACE(testing::Message() << c.Stored.LogEntries << c.Stored.LogEntryDetails << c.FocusedEntry);
        EXPECT_EQ(choice.DetailsEnabled(), c.DetailsEnabled);
        EXPECT_EQ(choice.SelectedEnabled(), c.SelectedEnabled);
        EXPECT_EQ(choice.Details(), c.Details);
        EXPECT_EQ(choice.Options().LogEntryDetails, c.Details);
    }
}

// Unchecking log entries shows ldAll, but checking them again brings back the stored ldSelected,
// so the fallback never overwrites the remembered choice. In these steps HasDetail is true while
// at least one of the three kinds is checked.
TEST(PacketListChoice, UncheckingLogEntriesFallsBackUntilTheyAreCheckedAgain) {
    TPacketListChoice choice({true, true, false, ldSelected}, true);
    choice.SetLogEntries(false);
    EXPECT_EQ(choice.Options(), (TBuildPacketListOptions{false, true, false, ldAll}));
    choice.SetLogEntries(true);
    EXPECT_EQ(choice.Options(), (TBuildPacketListOptions{true, true, false, ldSelected}));
    EXPECT_TRUE(choice.HasDetail());
    choice.SetLogEntries(false);
    choice.SetWatches(false);
    EXPECT_FALSE(choice.HasDetail());
    choice.SetProcessFlow(true);
    EXPECT_TRUE(choice.HasDetail());
}

// Records every OnLockForAction call in FLocks, so the tests can check that a save locks the
// project once and releases it once.
class SaveCustom : public PacketList {
protected:
    SaveCustom() {
        FProject.SetOnLockForAction([this](bool locked) { FLocks.push_back(locked); });
    }
    QString Path(const QString& name) const { return FDir.filePath(name); }
    // Loads the saved file into a separate project (built from nullptr) and lists its packet types
    // in load order.
    std::vector<TPacketType> LoadedKinds(const QString& file) {
        TProject copy{nullptr};
        TQuietProgress progress;
        TLogFiles(copy, progress).LoadLogFile(file, false);
        std::vector<TPacketType> kinds;
        for (int32_t i = 0; i < copy.Packets().Count(); ++i)
            kinds.push_back(copy.Packets().Packets(i)->PacketType());
        return kinds;
    }
    QTemporaryDir FDir;
    std::vector<bool> FLocks;
    TQuietProgress FProgress;
};

TEST_F(SaveCustom, SavesTheChosenPacketsWhileTheProjectIsHeld) {
    // Row 3 of "All" is e5. With watches and the selected entries, w1 (index 1) and e5 are saved,
    // so the file loads back as a watch followed by a log entry.
    FAll->SelectOnly(3);
    TLogFiles files(FProject, FProgress);
    EXPECT_TRUE(files.SaveCustomLogFile(Path("custom.vlg"), {true, true, false, ldSelected}));
    EXPECT_EQ(FLocks, (std::vector<bool>{true, false}));
    EXPECT_EQ(LoadedKinds(Path("custom.vlg")), (std::vector<TPacketType>{ptWatch, ptLogEntry}));
}

TEST_F(SaveCustom, CancelAndFailureReleaseTheProject) {
    // The second progress poll cancels, so the save returns false, leaves no file behind and still
    // releases the lock.
    FProgress.CancelAt = 2;
    TLogFiles files(FProject, FProgress);
    EXPECT_FALSE(files.SaveCustomLogFile(Path("cancelled.vlg"), {true, true, true, ldAll}));
    EXPECT_FALSE(QFile::exists(Path("cancelled.vlg")));
    EXPECT_EQ(FLocks, (std::vector<bool>{true, false}));
    FLocks.clear();
    // A path in a folder that does not exist throws EConsoleError, and FLocks shows that the lock
    // is released on this exception path as well.
    EXPECT_THROW(files.SaveCustomLogFile(FDir.filePath("missing/folder/x.vlg"), {true, true, true, ldAll}),
                 EConsoleError);
    EXPECT_EQ(FLocks, (std::vector<bool>{true, false}));
}

} // namespace
