/*
 * Tests the rules that create views automatically. Each rule watches one field of incoming entries
 * (the session unless set otherwise), makes one view per distinct value titled from a template,
 * and copies its filter and markers into the view. Rules also survive a stream round trip. The
 * fixture hands each entry to the packet store, then the views, then the rules. The parameterised
 * suite runs each built-in rule over a store filled beforehand.
 */
#include "console/AutoViewRuleUnit.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ViewTestSupport.h"
#include "console/BuiltinAutoViewRulesUnit.h"

namespace {

using namespace console;
using namespace views_test;

class AutoViews : public ::testing::Test {
protected:
    AutoViews() {
        // Stream records name categories by this identifier, which the loading tests match against
        // the root.
        FRoot.SetGuid("ROOTCATEGORY");
        FRules.SetEnabled(true);
    }
    // The project's intake: store, views, rules.
    TLogEntry& Receive(const TEntryFields& fields) {
        TLogEntry& entry = Store(FPackets, MakeEntry(fields));
        FViews.NewLogEntry(entry);
        FRules.NewLogEntry(entry);
        return entry;
    }
    std::vector<QString> Titles() const {
        std::vector<QString> titles;
        for (int i = 0; i < FViews.Count(); ++i)
            titles.push_back(FViews.Views(i).Title());
        return titles;
    }
    TPacketManager FPackets;
    TViewCategory FRoot;
    TViewManager FViews{&FPackets, &FRoot};
    TAutoViewRuleManager FRules{&FViews, &FRoot};
};

TEST_F(AutoViews, OneViewPerSessionTitledFromTheFirstEntry) {
    // Placeholders match in any case, and the title comes from the first entry of a value. The A
    // view keeps process 12 though its second entry has 13, and B shows the default process 10 of
    // TEntryFields.
    TAutoViewRule& rule = FRules.Add("per session");
    rule.SetViewTitles("Log of %SESSION% (%process%)");
    TEntryFields a;
    a.Session = "A";
    a.ProcessId = 12;
    Receive(a);
    a.ProcessId = 13;
    Receive(a);
    TEntryFields b;
    b.Session = "B";
    Receive(b);
    EXPECT_EQ(Titles(), (std::vector<QString>{"Log of A (12)", "Log of B (10)"}));
    EXPECT_EQ(FViews.Views(0).LogEntryCount(), 2);
    EXPECT_EQ(FViews.Views(0).ViewType(), vtAutoView);
    EXPECT_EQ(FViews.Views(0).Category(), &FRoot);
}

TEST_F(AutoViews, ValuesIgnoreCaseAndTheViewShowsBothSpellings) {
    FRules.Add("s").SetViewTitles("%session%");
    TEntryFields main;
    main.Session = "Main";
    Receive(main);
    main.Session = "MAIN";
    Receive(main);
    ASSERT_EQ(FViews.Count(), 1);
    // The view's session rule keeps the spelling of the entry that created it.
    EXPECT_EQ(FViews.Views(0).Rules().Session(), "Main");
    EXPECT_EQ(FViews.Views(0).LogEntryCount(), 2);
}

TEST_F(AutoViews, NamesWithCommasQuotesAndBlanksMatchExactlyThemselves) {
    TAutoViewRule& rule = FRules.Add("apps");
    rule.SetTriggerType(trApplication);
    rule.SetViewTitles("%appname%");
    for (const char* name : {"Acme, Inc.", "say \"hi\"", " padded "}) {
        TEntryFields fields;
        fields.App = name;
        Receive(fields);
    }
    TEntryFields plain;
    plain.App = "Acme";
    Receive(plain);
    // Each name gets its own single-entry view, so plain "Acme" is not matched by "Acme, Inc.";
    // the stored rule value is the name in double quotes.
    ASSERT_EQ(FViews.Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(FViews.Views(i).LogEntryCount(), 1) << FViews.Views(i).Title().toStdString();
    EXPECT_EQ(FViews.Views(0).Rules().Application(), "\"Acme, Inc.\"");
}

// Entries without a session, application or host name get a view of their own that
// shows them, also after a reload, and nothing else.
TEST_F(AutoViews, AnEmptyValueGetsAViewOfTheEntriesWhoseValueIsEmpty) {
    struct Case {
        TTrigger Trigger;
        // A member pointer lets one loop drive the session, application and host cases.
        QString TEntryFields::*Field;
    } cases[] = {{trSession, &TEntryFields::Session},
                 {trApplication, &TEntryFields::App},
                 {trHostname, &TEntryFields::Host}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Trigger));
        FRules.Clear();
        while (FViews.Count() > 0)
            FViews.Delete(0);
        TAutoViewRule& rule = FRules.Add("per value");
        rule.SetTriggerType(c.Trigger);
        rule.SetViewTitles("view");
        // Four entries give three values: the two empty ones share the first view, and a single
        // blank is a separate value.
        for (const char* value : {"", "named", "", " "}) {
            TEntryFields fields;
            fields.*c.Field = QString::fromUtf8(value);
            Receive(fields);
        }
        ASSERT_EQ(FViews.Count(), 3);
        TView& empty = FViews.Views(0);
        EXPECT_EQ(empty.LogEntryCount(), 2);
        // Reloading rebuilds the view from the store through its rules, which must still select
        // exactly the empty-valued entries.
        empty.ReloadAll();
        EXPECT_EQ(empty.LogEntryCount(), 2);
        // The blank is a value of its own.
        FViews.Views(2).ReloadAll();
        EXPECT_EQ(FViews.Views(2).LogEntryCount(), 1);
    }
}

TEST_F(AutoViews, DeletedViewIsMadeAgain) {
    FRules.Add("s").SetViewTitles("%session%");
    Receive({});
    FViews.Delete(0);
    Receive({});
    ASSERT_EQ(FViews.Count(), 1);
    // The recreated view counts both entries, including the one received before the deletion.
    EXPECT_EQ(FViews.Views(0).LogEntryCount(), 2);
}

TEST_F(AutoViews, DisabledManagerMakesNothingNorLater) {
    FRules.Add("s").SetViewTitles("%session%");
    FRules.SetEnabled(false);
    Receive({});
    // Entries received while disabled are not picked up later; only a value seen after re-enabling
    // makes a view.
    FRules.SetEnabled(true);
    EXPECT_EQ(FViews.Count(), 0);
    TEntryFields other;
    other.Session = "Other";
    Receive(other);
    EXPECT_EQ(Titles(), std::vector<QString>{"Other"});
}

TEST_F(AutoViews, RuleFilterDecidesWhichEntriesCount) {
    TAutoViewRule& rule = FRules.Add("errors only");
    rule.SetViewTitles("%session%");
    // With hiding off, the type list is what the rule accepts, so only the error entry triggers a
    // view.
    rule.Rules().SetLogEntryTypeFilterHides(false);
    rule.Rules().LogEntryTypeFilter() = {ltError};
    Receive({});
    EXPECT_EQ(FViews.Count(), 0);
    TEntryFields error;
    error.Type = ltError;
    Receive(error);
    ASSERT_EQ(FViews.Count(), 1);
    EXPECT_EQ(FViews.Views(0).LogEntryCount(), 1); // the view copies the rule set
}

TEST_F(AutoViews, MarkersAreCopiedIntoTheViews) {
    TAutoViewRule& rule = FRules.Add("s");
    rule.SetViewTitles("%session%");
    rule.Markers().Add("all").SetColor(0x0000FF);
    Receive({});
    ASSERT_EQ(FViews.Count(), 1);
    // The marker copied from the rule colours row 0 in the created view.
    EXPECT_EQ(FViews.Views(0).RowColor(0), 0x0000FFu);
}

TEST_F(AutoViews, StreamRoundTripAndAnUnknownCategoryGoesToTheRoot) {
    TViewCategory& sub = FRoot.Add("Sub");
    TAutoViewRule& rule = FRules.Add("threads");
    rule.SetViewTitles("T %thread%");
    rule.SetTriggerType(trThreadId);
    rule.SetCategory(&sub);
    rule.Markers().Add("m");
    TAutoViewRule& rooted = FRules.Add("rooted");
    rooted.SetCategory(&FRoot);
    const QByteArray bytes = Saved([&](TViewStreamWriter& w) { FRules.SaveToStream(w); });
    EXPECT_TRUE(bytes.contains("ROOTCATEGORY"));

    TAutoViewRuleManager same(&FViews, &FRoot);
    TViewStreamReader reader(bytes);
    same.LoadFromStream(reader, 2);
    ASSERT_EQ(same.Count(), 2);
    EXPECT_EQ(same.AutoViewRules(0).Category(), &sub);
    EXPECT_EQ(same.AutoViewRules(0).TriggerType(), trThreadId);
    EXPECT_EQ(same.AutoViewRules(0).Markers().Count(), 1);
    EXPECT_EQ(same.AutoViewRules(1).Category(), &FRoot);

    // Under a root without Sub, the saved category is unknown and the rule falls back to that
    // root.
    TViewCategory otherRoot;
    TAutoViewRuleManager elsewhere(&FViews, &otherRoot);
    TViewStreamReader again(bytes);
    elsewhere.LoadFromStream(again, 2);
    EXPECT_EQ(elsewhere.AutoViewRules(0).Category(), &otherRoot);

    // Every truncation of the stream must throw and leave the manager with no rules.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        TAutoViewRuleManager damaged(&FViews, &FRoot);
        const QByteArray part = bytes.left(cut);
        TViewStreamReader cutReader(part);
        EXPECT_THROW(damaged.LoadFromStream(cutReader, 2), EViewStreamError);
        EXPECT_EQ(damaged.Count(), 0);
    }
}

TEST_F(AutoViews, Version1RuleRecordHasAnsiTextsAndNoMarkers) {
    testing_support::Bytes b;
    b.I32(1);
    b.I32(5).Str("R\xe8gle").I32(9).Str("%session%").I32(12).Str("ROOTCATEGORY");
    b.I32(0x1704); // the trigger is the low byte: thread id
    b.Raw({0, 0, 0, 0, 0}).I32(0).I32(0).I32(0).I32(0).I32(0).Raw({0, 0, 0, 1}).I32(0);
    TViewStreamReader reader(b.Data());
    FRules.LoadFromStream(reader, 1);
    // The whole hand-built record is consumed.
    EXPECT_EQ(reader.Left(), 0);
    ASSERT_EQ(FRules.Count(), 1);
    TAutoViewRule& rule = FRules.AutoViewRules(0);
    // Version-1 texts are read as ANSI, which gives the accented title.
    EXPECT_EQ(rule.Title(), QString::fromUtf8("Règle"));
    EXPECT_EQ(rule.TriggerType(), trThreadId);
    EXPECT_FALSE(rule.HasMarkers());
    EXPECT_EQ(rule.Category(), &FRoot);
}

TEST_F(AutoViews, DeletingTheRulesCategoryPutsItsViewsIntoTheRoot) {
    TViewCategory& sub = FRoot.Add("Sub");
    TViewCategory& inner = sub.Add("Inner");
    FRoot.SetOnDelete([&](TViewCategory& c) { FRules.CategoryDeleted(c); });
    TAutoViewRule& rule = FRules.Add("s");
    rule.SetCategory(&inner);
    // Deleting Sub takes Inner with it; the OnDelete hook moves the rule to the root, and views it
    // makes later land there too.
    FRoot.Delete(0);
    EXPECT_EQ(rule.Category(), &FRoot);
    Receive({});
    EXPECT_EQ(FViews.Views(0).Category(), &FRoot);
}

struct TBuiltinCase {
    const char* Name;
    void (TBuiltinAutoViewRuleManager::*Apply)();
    std::vector<QString> Titles;
};

// Reuses the AutoViews fixture with one TBuiltinCase per run.
class BuiltinRules : public AutoViews, public ::testing::WithParamInterface<TBuiltinCase> {};

TEST_P(BuiltinRules, ApplyMakesOneViewPerValueOverTheStore) {
    TBuiltinAutoViewRuleManager builtin(&FViews, &FRoot, &FPackets);
    // "Main" and "main" share a session view, and thread ids 1, 2 and 3 give three views; each
    // case expects one view per value, in the order the values first appear.
    const TEntryFields fieldsList[] = {
        {ltMessage, "1", "Main", "app", "pc1", 10, 1, 0xFF000005u},
        {ltMessage, "2", "Net", "app", "pc1", 10, 2, 0xFF000005u},
        {ltMessage, "3", "Main", "tool", "pc2", 11, 3, 0xFF000005u},
        {ltMessage, "4", "main", "app", "pc1", 10, 1, 0xFF000005u},
    };
    for (const TEntryFields& fields : fieldsList)
        Store(FPackets, MakeEntry(fields));
    int busy = 0;
    // Busy notices must come in on and off pairs, leaving the counter at zero.
    builtin.SetOnBusy([&](bool on) { busy += on ? 1 : -1; });
    (builtin.*GetParam().Apply)();
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(Titles(), GetParam().Titles);
    int rows = 0;
    for (int i = 0; i < FViews.Count(); ++i)
        rows += FViews.Views(i).LogEntryCount();
    EXPECT_EQ(rows, 4); // every entry in exactly one of the views
    // Applying again makes nothing new; after a reset the values count again.
    (builtin.*GetParam().Apply)();
    EXPECT_EQ(Titles(), GetParam().Titles);
    FViews.DeleteAutoViews();
    builtin.ResetTriggers();
    (builtin.*GetParam().Apply)();
    EXPECT_EQ(Titles(), GetParam().Titles);
}

const TBuiltinCase kBuiltinCases[] = {
    {"Session", &TBuiltinAutoViewRuleManager::ApplySessionRule, {"Session Main", "Session Net"}},
    {"Application", &TBuiltinAutoViewRuleManager::ApplyApplicationRule, {"Application app", "Application tool"}},
    {"Hostname", &TBuiltinAutoViewRuleManager::ApplyHostnameRule, {"Host pc1", "Host pc2"}},
    {"Process", &TBuiltinAutoViewRuleManager::ApplyProcessRule, {"Process 10", "Process 11"}},
    {"Thread", &TBuiltinAutoViewRuleManager::ApplyThreadRule, {"Thread 1", "Thread 2", "Thread 3"}},
};

INSTANTIATE_TEST_SUITE_P(Table, BuiltinRules, ::testing::ValuesIn(kBuiltinCases),
                         [](const ::testing::TestParamInfo<TBuiltinCase>& item) { return std::string(item.param.Name); });

TEST_F(AutoViews, BatchFillEqualsAReloadOfEachView) {
    // The built-in thread rule fills its views in one pass; a reload must find the same.
    TBuiltinAutoViewRuleManager builtin(&FViews, &FRoot, &FPackets);
    for (int i = 0; i < 60; ++i) {
        TEntryFields fields;
        // Every seventh entry enters a method and the one three after it leaves, so rows get
        // nonzero depths to compare; 60 entries over 5 threads give 12 per view.
        fields.Type = i % 7 == 0 ? ltEnterMethod : (i % 7 == 3 ? ltLeaveMethod : ltMessage);
        fields.ThreadId = static_cast<uint32_t>(i % 5);
        Store(FPackets, MakeEntry(fields));
    }
    builtin.ApplyThreadRule();
    ASSERT_EQ(FViews.Count(), 5);
    for (int i = 0; i < FViews.Count(); ++i) {
        TView& view = FViews.Views(i);
        std::vector<std::pair<TLogEntry*, uint32_t>> batch;
        for (TRowIndex r = 0; r < view.Rows().Count(); ++r)
            batch.emplace_back(view.Rows().Entry(r), view.Rows().Depth(r));
        view.ReloadAll();
        std::vector<std::pair<TLogEntry*, uint32_t>> reloaded;
        for (TRowIndex r = 0; r < view.Rows().Count(); ++r)
            reloaded.emplace_back(view.Rows().Entry(r), view.Rows().Depth(r));
        EXPECT_EQ(batch, reloaded);
        EXPECT_EQ(view.Rows().Count(), 12);
    }
}

} // namespace
