/*
 * Tests the view operations TProject offers on top of its store: views made from the focused row,
 * deletion, insertion, the new, edit and clone dialogs, ClearAll, and auto-view rules. The fixture
 * creates one normal view, Main, in the root category as the active view, and feeds entries in
 * full update batches. A fake dialog stands in for the user: it runs a test-supplied edit or
 * cancels, and records each caption it was opened with.
 */
#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "console/AutoViewRuleUnit.h"
#include "console/BuiltinAutoViewRulesUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"

namespace {

using namespace console;
using namespace views_test;

// Answers the view dialog by running the test's edit, or cancels without one.
class TFakeViewDialogs final : public IViewDialogs {
public:
    // Called with the dialog data; returning false means the user cancelled.
    std::function<bool(TViewEditData&)> Edit;
    std::vector<QString> Captions;
    int AutoViewCalls = 0;
    bool EditView(TViewEditData& data) override {
        Captions.push_back(data.Caption);
        // With no Edit set, the dialog cancels and leaves the data untouched.
        return Edit ? Edit(data) : false;
    }
    void EditAutoViews(TAutoViewRuleManager&, TViewCategory&, TInstanceCounter&) override { ++AutoViewCalls; }
};

class ProjectViews : public ::testing::Test {
protected:
    // The tests select rows in Main and rely on it being the active view when they call
    // CreateView, Delete and EditView.
    ProjectViews() {
        FProject.SetViewDialogs(&FDialogs);
        FMain = &Views().Add("Main", vtNormal);
        FProject.RootCategory()->AddView(FMain);
        Views().SetActiveView(FMain);
    }
    TViewManager& Views() { return *FProject.ViewManager(); }
    // Wraps one entry in a full update batch and returns a reference to it. The reference still
    // points at the same object, which the project now holds.
    TLogEntry& Receive(std::unique_ptr<TLogEntry> entry) {
        TLogEntry& stored = *entry;
        FProject.BeginUpdate();
        FProject.NewPacket(std::move(entry));
        FProject.EndUpdate();
        return stored;
    }
    // Titles of Main's rows, in row order.
    std::vector<QString> MainTitles() {
        std::vector<QString> titles;
        for (TRowIndex r = 0; r < FMain->Rows().Count(); ++r)
            titles.push_back(FMain->Rows().Entry(r)->Title());
        return titles;
    }
    TProject FProject;
    TFakeViewDialogs FDialogs;
    TView* FMain = nullptr;
};

TEST_F(ProjectViews, ThreadViewIsMadeOnceThenActivated) {
    TEntryFields fields;
    fields.ProcessId = 7;
    fields.ThreadId = 12;
    Receive(MakeEntry(fields));
    fields.ThreadId = 13;
    Receive(MakeEntry(fields));
    // Focuses the thread-12 entry, so the view made from it shows only that thread's one entry.
    FMain->SelectOnly(0);
    FProject.CreateView(vtThreadView);
    ASSERT_EQ(Views().Count(), 2);
    TView& thread = Views().Views(1);
    EXPECT_EQ(thread.Title(), "Thread 12");
    EXPECT_EQ(thread.ViewType(), vtThreadView);
    EXPECT_TRUE(thread.Rules().FiltersForThread(7, 12));
    EXPECT_EQ(thread.LogEntryCount(), 1);
    EXPECT_EQ(thread.Category(), FProject.RootCategory());
    EXPECT_EQ(FProject.ActiveView(), &thread);
    // A second request for the same thread finds the existing view and activates it instead of
    // adding one.
    Views().SetActiveView(FMain);
    FProject.CreateView(vtThreadView);
    EXPECT_EQ(Views().Count(), 2);
    EXPECT_EQ(FProject.ActiveView(), &thread);
}

TEST_F(ProjectViews, NormalViewFilteringTheSessionIsReusedAsItIs) {
    TView& mine = Views().Add("Mine", vtNormal);
    // A normal view already filtering session A. CreateView for an entry of session A activates it
    // unchanged instead of making a session view.
    mine.Rules().SetFilterSession(true);
    mine.Rules().SetSession("A");
    TEntryFields fields;
    fields.Session = "A";
    Receive(MakeEntry(fields));
    FMain->SelectOnly(0);
    FProject.CreateView(vtSessionView);
    EXPECT_EQ(Views().Count(), 2);
    EXPECT_EQ(mine.Title(), "Mine");
    EXPECT_EQ(mine.ViewType(), vtNormal);
    EXPECT_EQ(FProject.ActiveView(), &mine);
}

TEST_F(ProjectViews, ApplicationViewOfANameWithACommaShowsExactlyThatName) {
    TEntryFields fields;
    fields.App = "Acme, Inc.";
    Receive(MakeEntry(fields));
    fields.App = "Acme";
    Receive(MakeEntry(fields));
    FMain->SelectOnly(0);
    // The view must match the whole name, comma included, as one value, so the "Acme" entry stays
    // out of it.
    FProject.CreateView(vtApplicationView);
    ASSERT_EQ(Views().Count(), 2);
    EXPECT_EQ(Views().Views(1).Title(), "Application Acme, Inc.");
    EXPECT_EQ(Views().Views(1).LogEntryCount(), 1);
    Views().SetActiveView(FMain);
    FProject.CreateView(vtApplicationView); // found again by its one value
    EXPECT_EQ(Views().Count(), 2);
}

TEST_F(ProjectViews, WithoutAFocusedRowCreateViewDoesNothing) {
    Receive(MakeEntry(ltMessage, "x"));
    // Receive selects no row, so there is no focused entry to build a view from.
    FProject.CreateView(vtProcessView);
    EXPECT_EQ(Views().Count(), 1);
}

TEST_F(ProjectViews, DeletingAnEnterRowTakesItsLeaveAndEverythingBetweenFromEveryView) {
    TView& other = Views().Add("Other", vtNormal);
    for (const char* t : {"before", "A", "inner", "A", "after"}) {
        const QString title = t;
        TLogEntryType type = ltMessage;
        // The first A, which arrives when Main holds one row, enters the method; the second leaves
        // it.
        if (title == "A")
            type = MainTitles().size() == 1 ? ltEnterMethod : ltLeaveMethod;
        Receive(MakeEntry(type, title));
    }
    ASSERT_EQ(MainTitles(), (std::vector<QString>{"before", "A", "inner", "A", "after"}));
    other.SelectOnly(4);
    other.ToggleBookmark(1); // on "after": stays
    other.SelectOnly(2);
    other.ToggleBookmark(2); // on "inner": goes
    // Deleting the enter row removes the enter row, the inner row and the leave row from the store
    // and from every view that holds them.
    FMain->SelectOnly(1);
    FProject.Delete();
    EXPECT_EQ(MainTitles(), (std::vector<QString>{"before", "after"}));
    EXPECT_EQ(other.LogEntryCount(), 2);
    EXPECT_EQ(FProject.Packets().Count(), 2);
    // Main's focus moves to the row that followed the deleted range.
    EXPECT_EQ(FMain->Rows().Entry(FMain->ActiveRow())->Title(), "after");
    EXPECT_EQ(other.Rows().Bookmark(2), kNoRow);
    ASSERT_NE(other.Rows().Bookmark(1), kNoRow);
    EXPECT_EQ(other.Rows().Entry(other.Rows().Bookmark(1))->Title(), "after");
    // The other view's focus was on a deleted row: it has none now.
    EXPECT_EQ(other.ActiveRow(), kNoRow);
}

TEST_F(ProjectViews, DeletingTheLastRowFocusesTheOneBefore) {
    Receive(MakeEntry(ltMessage, "a"));
    Receive(MakeEntry(ltMessage, "b"));
    FMain->SelectOnly(1);
    FProject.Delete();
    EXPECT_EQ(MainTitles(), std::vector<QString>{"a"});
    // With no row after the deleted one, focus falls back to the row before it.
    EXPECT_EQ(FMain->ActiveRow(), 0);
    FMain->ClearSelection();
    FProject.Delete(); // nothing selected: nothing happens
    EXPECT_EQ(FProject.Packets().Count(), 1);
}

TEST_F(ProjectViews, InsertedEntryReloadsTheViewsThatAcceptIt) {
    Receive(MakeEntry(ltMessage, "first"));
    Receive(MakeEntry(ltMessage, "third"));
    auto comment = MakeEntry(ltComment, "second");
    // Index 1 puts the comment between the two stored entries. The views are reloaded and every
    // packet is renumbered.
    comment->SetIndex(1);
    FProject.InsertLogEntry(std::move(comment));
    EXPECT_EQ(MainTitles(), (std::vector<QString>{"first", "second", "third"}));
    for (int32_t i = 0; i < FProject.Packets().Count(); ++i)
        EXPECT_EQ(FProject.Packets().Packets(i)->Index(), i);
}

TEST_F(ProjectViews, NewEditAndCloneGoThroughTheDialog) {
    Receive(MakeEntry(ltMessage, "keep"));
    Receive(MakeEntry(ltWarning, "warn"));
    TViewCategory& sub = FProject.RootCategory()->Add("Sub");
    FDialogs.Edit = [&](TViewEditData& data) {
        data.Name = "Warnings";
        // The type filter now shows only the listed types, so only the warning stays in the view.
        data.Rules->SetLogEntryTypeFilterHides(false);
        data.Rules->LogEntryTypeFilter() = {ltWarning};
        data.Markers->Add("w").SetColor(0xFF);
        return true;
    };
    FProject.NewView(&sub);
    ASSERT_EQ(Views().Count(), 2);
    TView& made = Views().Views(1);
    EXPECT_EQ(made.Title(), "Warnings");
    EXPECT_EQ(made.LogEntryCount(), 1);
    // The marker colours the view's one row.
    EXPECT_EQ(made.RowColor(0), 0xFFu);
    EXPECT_EQ(made.Category(), &sub);
    EXPECT_EQ(FProject.ActiveView(), &made);

    FDialogs.Edit = nullptr; // Cancel changes nothing
    // EditView(nullptr) works on the active view, here the new one.
    FProject.EditView(nullptr);
    EXPECT_EQ(made.Title(), "Warnings");
    FDialogs.Edit = [&](TViewEditData& data) {
        EXPECT_EQ(data.Name, "Warnings");
        EXPECT_EQ(data.Markers->Count(), 1);
        data.Name = "All";
        // Clearing the rules lets both entries in, and the category change moves the view to the
        // root.
        data.Rules->Clear();
        data.Markers->Clear();
        data.Category = FProject.RootCategory();
        return true;
    };
    FProject.EditView(nullptr);
    EXPECT_EQ(made.Title(), "All");
    EXPECT_EQ(made.LogEntryCount(), 2);
    EXPECT_EQ(made.Category(), FProject.RootCategory());
    FDialogs.Edit = [](TViewEditData& data) {
        data.Name = "Copy";
        return true;
    };
    // The clone of "All" shows both entries too.
    FProject.CloneView();
    EXPECT_EQ(Views().Count(), 3);
    EXPECT_EQ(Views().Views(2).LogEntryCount(), 2);
    // One caption for each dialog call, the cancelled edit included.
    EXPECT_EQ(FDialogs.Captions, (std::vector<QString>{"New View", "Edit View", "Edit View", "Clone View"}));
    FProject.EditAutoViews();
    EXPECT_EQ(FDialogs.AutoViewCalls, 1);
    // DeleteView(nullptr) removes one view, leaving two.
    FProject.DeleteView(nullptr);
    EXPECT_EQ(Views().Count(), 2);
}

TEST_F(ProjectViews, ClearAllLeavesEmptyNormalViewsAndResetsRules) {
    FProject.AutoViewRules()->SetEnabled(true);
    // A rule titled by session makes a view for the first entry's session.
    FProject.AutoViewRules()->Add("s").SetViewTitles("%session%");
    Receive(MakeEntry(ltMessage, "x"));
    ASSERT_EQ(Views().Count(), 2);
    FProject.ClearAll();
    // ClearAll deletes the auto view and empties Main but keeps it.
    ASSERT_EQ(Views().Count(), 1);
    EXPECT_EQ(FMain->LogEntryCount(), 0);
    Receive(MakeEntry(ltMessage, "y"));
    EXPECT_EQ(Views().Count(), 2); // the value makes a view again
}

TEST_F(ProjectViews, ThreadRuleViewsHoldEveryEntryOfTheirThread) {
    FProject.AutoViewRules()->SetEnabled(true);
    TAutoViewRule& rule = FProject.AutoViewRules()->Add("threads");
    rule.SetTriggerType(trThreadId);
    rule.SetViewTitles("T %thread%");
    TEntryFields fields;
    fields.ThreadId = 1;
    Receive(MakeEntry(fields)); // the thread's first entry: the view holds just it
    ASSERT_EQ(Views().Count(), 2);
    EXPECT_EQ(Views().Views(1).LogEntryCount(), 1);
    // With its view gone, the rule makes a new one on the next thread-1 entry.
    Views().Delete(1);
    Receive(MakeEntry(fields)); // stored before: the new view finds both
    ASSERT_EQ(Views().Count(), 2);
    EXPECT_EQ(Views().Views(1).LogEntryCount(), 2);
    fields.ThreadId = 2;
    Receive(MakeEntry(fields));
    // Thread 2 gets its own view, holding its one entry.
    EXPECT_EQ(Views().Views(2).LogEntryCount(), 1);
}

TEST_F(ProjectViews, BuiltinRuleOverTheStore) {
    TEntryFields fields;
    for (uint32_t t : {1u, 2u, 1u}) {
        fields.ThreadId = t;
        Receive(MakeEntry(fields));
    }
    // Applies the thread rule to entries already stored and makes one view per thread; Thread 1
    // holds two entries.
    FProject.BuiltinAutoViewRules()->ApplyThreadRule();
    ASSERT_EQ(Views().Count(), 3);
    EXPECT_EQ(Views().Views(1).Title(), "Thread 1");
    EXPECT_EQ(Views().Views(1).LogEntryCount(), 2);
}

} // namespace
