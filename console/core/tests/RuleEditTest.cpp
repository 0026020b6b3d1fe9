// The rule editors' logic: checks of OK in their order, suggestions from the active entry,
// what is read back, the id filter, the type and marker lists, and the auto-view rules
// dialog's operations.
#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "console/AutoViewRuleEditUnit.h"
#include "console/MarkerUnit.h"
#include "console/ProjectUnit.h"
#include "console/RuleEditUnit.h"
#include "console/ViewUnit.h"

namespace {

using namespace console;
using namespace views_test;

// The cases are ordered so that each one passes the checks before the one it targets. A name of
// one blank still counts as missing, category -1 is the unset category, and a pattern of two
// blanks counts as missing. A pattern "(" fails nothing when the title filter is off or the
// pattern is not a regular expression.
TEST(RuleEdit, ViewEditorChecksInOrder) {
    struct TCase {
        const char* Name;
        int Category;
        bool FilterTitle;
        const char* Pattern;
        bool Regex;
        QString Message;
        TEditPage Page;
    };
    const TCase cases[] = {
        {" ", -1, true, "", true, "You need to enter a name for the view.", epGeneral},
        {"v", -1, true, "", true, "You need to specify a category for the view.", epGeneral},
        {"v", 0, true, "  ", true, "You need to enter a title pattern for the view.", epTitleMatching},
        {"v", 0, false, "(", true, "", epGeneral},
        {"v", 0, true, "(", false, "", epGeneral}, // a plain pattern may hold anything
        {"v", 2, true, "a.*b", true, "", epGeneral},
    };
    for (const TCase& c : cases) {
        TViewEditState state;
        state.Name = c.Name;
        state.CategoryIndex = c.Category;
        state.Rules.FilterTitle = c.FilterTitle;
        state.Rules.Title = c.Pattern;
        state.Rules.UseRegexTitle = c.Regex;
        const TEditCheck check = state.Check();
        // Streaming the name and pattern into the failure message shows which case failed.
        EXPECT_EQ(check.Message, c.Message) << c.Name << c.Pattern;
        // The page is compared only when a message is expected, so the page of a passing check is
        // never asserted.
        if (!c.Message.isEmpty()) {
            EXPECT_EQ(check.Page, c.Page) << c.Name << c.Pattern;
        }
    }
}

// The category index keeps its default. The expected title-matching page shows that this default
// gets past the category check. The message comes from the regular expression compiler, so only
// Passed, the page and the control are compared, not the text.
TEST(RuleEdit, AnInvalidRegularExpressionGivesTheCompilersText) {
    TViewEditState state;
    state.Name = "v";
    state.Rules.FilterTitle = true;
    state.Rules.UseRegexTitle = true;
    state.Rules.Title = "(unclosed";
    const TEditCheck check = state.Check();
    EXPECT_FALSE(check.Passed());
    EXPECT_EQ(check.Page, epTitleMatching);
    EXPECT_EQ(check.Control, ecPattern);
}

// The marker editor has no category check: once it has a name, an empty pattern with the title
// filter on is the next failure. The auto-view rule editor checks its name, then the view titles,
// then the category, then the pattern.
TEST(RuleEdit, MarkerAndRuleEditorsUseTheirOwnTexts) {
    TMarkerEditState marker;
    EXPECT_EQ(marker.Check().Message, QStringLiteral("You need to enter a name for the marker."));
    marker.Name = "m";
    marker.Rules.FilterTitle = true;
    EXPECT_EQ(marker.Check().Message, QStringLiteral("You need to enter a title pattern for the marker."));

    TAutoViewRuleEditState rule;
    EXPECT_EQ(rule.Check().Message, QStringLiteral("You need to specify a name for the AutoView rule."));
    rule.Name = "r";
    EXPECT_EQ(rule.Check().Message, QStringLiteral("You need to specify a name for the auto-generated views."));
    // A title made of one variable is enough to pass the view-titles check.
    rule.ViewTitles = "%session%";
    rule.CategoryIndex = -1;
    EXPECT_EQ(rule.Check().Message,
              QStringLiteral("You need to specify the view category for the auto-generated views."));
    rule.CategoryIndex = 0;
    rule.Rules.FilterTitle = true;
    EXPECT_EQ(rule.Check().Message, QStringLiteral("You need to enter a title pattern for the AutoView rule."));
}

// Suggest fills only filters that are off. The enabled application filter keeps its text and
// flags. The disabled, inverted session filter gets the entry's session with Invert cleared. The
// session Main, "2" becomes "Main, ""2""": it is wrapped in quotes and its own quotes are doubled.
TEST(RuleEdit, FiltersThatAreOffSuggestTheActiveEntrysValues) {
    TEntryFields fields;
    fields.Session = "Main, \"2\"";
    fields.App = "app";
    fields.ProcessId = 42;
    auto entry = MakeEntry(fields);
    TRuleEditState state;
    state.Filters[ffApplication] = {true, "kept", true};
    state.Filters[ffSession].Invert = true;
    state.Suggest(entry.get());
    EXPECT_EQ(state.Filters[ffSession], (TValueFilter{false, "\"Main, \"\"2\"\"\"", false}));
    EXPECT_EQ(state.Filters[ffApplication], (TValueFilter{true, "kept", true}));
    EXPECT_EQ(state.Filters[ffProcessId].Text, QStringLiteral("42"));
    // The suggestion, switched on, filters for exactly that session.
    state.Filters[ffSession].Enabled = true;
    TViewRules rules;
    state.Store(rules);
    EXPECT_TRUE(rules.Check(*entry));
    fields.Session = "Main";
    EXPECT_FALSE(rules.Check(*MakeEntry(fields)));

    // With no active entry, the disabled process-id filter is emptied, while the enabled
    // application filter keeps "kept".
    state.Suggest(nullptr);
    EXPECT_TRUE(state.Filters[ffProcessId].Text.isEmpty());
    EXPECT_EQ(state.Filters[ffApplication].Text, QStringLiteral("kept"));
}

// Load copies a view's rules and markers into the edit state, and Store writes them to a fresh
// rules object and marker manager. Every field set here must read back unchanged, including the
// type list and the one marker.
TEST(RuleEdit, EveryFieldSurvivesLoadAndStore) {
    TViewRules rules;
    rules.SetFilterThread(true);
    rules.SetThreadId("7, 8");
    rules.SetInvertThreadId(true);
    rules.SetHostname("h");
    rules.SetFilterTitle(true);
    rules.SetTitle("^x");
    rules.SetUseRegexTitle(true);
    rules.SetCaseSensitiveTitle(true);
    rules.SetInvertTitle(true);
    rules.SetLogEntryTypeFilterHides(false);
    // LogEntryTypeFilter returns a reference, so assigning to it replaces the stored type list.
    rules.LogEntryTypeFilter() = {ltError, ltFatal};
    rules.SetHideSeparators(true);
    TMarkerManager markers;
    markers.Add("m1");
    TViewEditState state;
    state.Load("view", rules, &markers);
    TViewRules copy;
    TMarkerManager copiedMarkers;
    state.Store(copy, copiedMarkers);
    EXPECT_TRUE(copy.FilterThread());
    EXPECT_EQ(copy.ThreadId(), QStringLiteral("7, 8"));
    EXPECT_TRUE(copy.InvertThreadId());
    EXPECT_EQ(copy.Hostname(), QStringLiteral("h"));
    EXPECT_TRUE(copy.FilterTitle() && copy.UseRegexTitle() && copy.CaseSensitiveTitle() && copy.InvertTitle());
    EXPECT_EQ(copy.Title(), QStringLiteral("^x"));
    EXPECT_FALSE(copy.LogEntryTypeFilterHides());
    EXPECT_EQ(copy.LogEntryTypeFilter(), (TLogEntryTypeArray{ltError, ltFatal}));
    EXPECT_TRUE(copy.HideSeparators());
    ASSERT_EQ(copiedMarkers.Count(), 1);
    EXPECT_EQ(copiedMarkers.Markers(0).Name(), QStringLiteral("m1"));
}

// Every character other than digits, blanks and commas is dropped: "12a,3" becomes "12,3". The
// removed flag is overwritten on each call, not accumulated, so the second call turns it back to
// false.
TEST(RuleEdit, IdTextsKeepDigitsBlanksAndCommas) {
    bool removed = false;
    EXPECT_EQ(TRuleEditState::FixIdText("12a,3", removed), QStringLiteral("12,3"));
    EXPECT_TRUE(removed);
    EXPECT_EQ(TRuleEditState::FixIdText("1, 2 ,3", removed), QStringLiteral("1, 2 ,3"));
    EXPECT_FALSE(removed);
}

// With no types chosen, all 22 selectable types are offered. Adding every one leaves nothing to
// offer. Deleting index 0 offers ltDebug again and selects index 0. Deleting index 20, the last of
// the 21 left, selects the new last, 19. Deleting the only type returns -1, no selection.
TEST(RuleEdit, TheTypeListOffersOnlyWhatItLacksAndSelectsTheNextAfterDelete) {
    TRuleEditState state;
    EXPECT_EQ(state.OfferedTypes().size(), 22u);
    for (TLogEntryType type : kSelectableLogEntryTypes)
        state.AddType(type);
    EXPECT_TRUE(state.OfferedTypes().empty());
    EXPECT_EQ(state.DeleteType(0), 0);
    EXPECT_EQ(state.OfferedTypes(), (std::vector<TLogEntryType>{ltDebug}));
    EXPECT_EQ(state.DeleteType(20), 19); // the last one: the new last is selected
    state.Types = {ltError};
    EXPECT_EQ(state.DeleteType(0), -1);
}

// MoveMarker returns the marker's index after the move. At either end the index is returned
// unchanged and the order stays as it was. Moving index 0 by +1 swaps a and b.
TEST(RuleEdit, MarkersMoveOnePlaceButNotPastEitherEnd) {
    TMarkerManager markers;
    for (const char* name : {"a", "b", "c"})
        markers.Add(name);
    EXPECT_EQ(MoveMarker(markers, 0, -1), 0);
    EXPECT_EQ(MoveMarker(markers, 2, +1), 2);
    EXPECT_EQ(MoveMarker(markers, 0, +1), 1);
    EXPECT_EQ(markers.Markers(0).Name(), QStringLiteral("b"));
    EXPECT_EQ(markers.Markers(1).Name(), QStringLiteral("a"));
}

// CategoryList includes the root at depth 0 and puts each category's children right after it,
// before its next sibling. So the order is root, a, a1 at depth 2, then b.
TEST(RuleEdit, CategoriesAreListedDepthFirstWithTheirDepth) {
    TViewCategory root;
    TViewCategory& a = root.Add("a");
    a.Add("a1");
    root.Add("b");
    const auto list = CategoryList(&root);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], std::make_pair(&root, 0));
    EXPECT_EQ(list[1].first->Name(), QStringLiteral("a"));
    EXPECT_EQ(list[2].first->Name(), QStringLiteral("a1"));
    EXPECT_EQ(list[2].second, 2);
    EXPECT_EQ(list[3].first->Name(), QStringLiteral("b"));
}

// FList is built from FProject's rule manager and root category, so FProject must be declared, and
// thus constructed, first.
class AutoViewRulesDialog : public ::testing::Test {
protected:
    TProject FProject;
    TAutoViewRuleManager& Rules() { return *FProject.AutoViewRules(); }
    TAutoViewRulesList FList{*FProject.AutoViewRules(), FProject.RootCategory()};
};

// AppendVariable adds the variable at the end with no separator, even when it is already there.
// Add returns the new rule's index. The default category index stands for the first category in
// the list, which is the root.
TEST_F(AutoViewRulesDialog, ANewRuleAtTheFirstCategoryGoesToTheRoot) {
    TAutoViewRuleEditState state;
    state.Name = "per session";
    state.AppendVariable("%session%");
    state.AppendVariable("%session%");
    EXPECT_EQ(state.ViewTitles, QStringLiteral("%session%%session%"));
    EXPECT_EQ(FList.Add(state), 0);
    EXPECT_EQ(Rules().AutoViewRules(0).Category(), FProject.RootCategory());
    EXPECT_EQ(Rules().AutoViewRules(0).Title(), QStringLiteral("per session"));
}

TEST_F(AutoViewRulesDialog, EditingTheTriggerKeepsTheViewsAlreadyMade) {
    TAutoViewRuleEditState state;
    state.Name = "r";
    state.ViewTitles = "%session%";
    // With the title filter off, every entry can trigger the rule.
    state.Rules.FilterTitle = false;
    Rules().SetEnabled(true);
    FList.Add(state);
    TEntryFields fields;
    fields.Session = "S1";
    // An entry of session S1 lets the enabled rule make at least one view.
    FProject.NewPacket(MakeEntry(fields));
    const int views = FProject.ViewManager()->Count();
    ASSERT_GE(views, 1);

    TAutoViewRuleEditState edit;
    // Loading the rule reads back its trigger: session, the one it was added with.
    edit.Load(Rules().AutoViewRules(0), FProject.RootCategory());
    EXPECT_EQ(edit.Trigger, trSession);
    edit.Trigger = trThreadId;
    edit.ViewTitles = "%thread%";
    // Editing the rule's trigger and titles does not remove the views it already made. Only the
    // next entry with a new thread id, 99, adds one more view.
    FList.Edit(0, edit);
    EXPECT_EQ(FProject.ViewManager()->Count(), views);
    fields.ThreadId = 99;
    FProject.NewPacket(MakeEntry(fields));
    EXPECT_EQ(FProject.ViewManager()->Count(), views + 1);
}

TEST_F(AutoViewRulesDialog, DeletingSelectsTheNextOrNothing) {
    TAutoViewRuleEditState state;
    state.ViewTitles = "x";
    for (const char* name : {"a", "b"}) {
        state.Name = name;
        FList.Add(state);
    }
    // Delete returns the index to select next: deleting the second of two selects index 0, and
    // deleting the only rule left returns -1. CanEdit then refuses -1.
    EXPECT_EQ(FList.Delete(1), 0);
    EXPECT_EQ(FList.Delete(0), -1);
    EXPECT_EQ(Rules().Count(), 0);
    EXPECT_FALSE(TAutoViewRulesList::CanEdit(-1));
}

} // namespace
