/*
 * Table-driven and stand-alone tests for TViewRules. Each table case sets up a fresh rule set
 * through its setters and checks Check against an entry from MakeEntry, once with the title kept
 * as Latin-1 bytes and once as UTF-16. The other tests cover several areas: the FiltersFor queries
 * for single-value filters, recompiling the title pattern after a change, and stream save and load
 * for versions 0, 1 and 2. They also check that truncated or oversized streams are refused without
 * partial changes, and cover Assign, Clear and the ASCII-lowering substring helper.
 */
#include "console/ViewRulesUnit.h"

#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"
#include "ViewTestSupport.h"
#include "console/ViewStreamUnit.h"

namespace {

using namespace console;
using namespace views_test;
using testing_support::Bytes;

// One row of the rule table. Name becomes the test name, Setup edits a default TViewRules, Entry
// holds the fields given to MakeEntry, and Expected is what Check must return.
struct TRuleCase {
    const char* Name;
    std::function<void(TViewRules&)> Setup;
    TEntryFields Entry;
    bool Expected;
};

// Builds entry fields from their defaults plus only the edits a case needs, so the table states
// just the fields that differ.
TEntryFields Fields(std::function<void(TEntryFields&)> edit) {
    TEntryFields fields;
    edit(fields);
    return fields;
}

class RuleMatching : public ::testing::TestWithParam<TRuleCase> {};

// Each run starts from a default-constructed TViewRules, so Setup alone decides which filters are
// on.
TEST_P(RuleMatching, Decides) {
    TViewRules rules;
    GetParam().Setup(rules);
    auto entry = MakeEntry(GetParam().Entry);
    EXPECT_EQ(rules.Check(*entry), GetParam().Expected);
    // The same with the title kept as UTF-16 (a Latin-1 one is kept as bytes).
    EXPECT_EQ(rules.Check(*MakeEntry(GetParam().Entry, true)), GetParam().Expected) << "as UTF-16";
}

// Cases passing {} as Entry rely on MakeEntry's defaults. The type cases show the default type is
// ltMessage: a show-only list of ltMessage accepts it, while a hide list holding ltMessage rejects
// it. Comma-separated items are alternatives, and any one hit counts.
const TRuleCase kRuleCases[] = {
    {"EmptyRulesPassEverything", [](TViewRules&) {}, {}, true},
    {"SessionFilterHits",
     [](TViewRules& r) {
         // One of the two items equals the entry's session, which is enough for a hit.
         r.SetFilterSession(true);
         r.SetSession("Other, main");
     },
     {}, true},
    {"SessionFilterMisses",
     [](TViewRules& r) {
         r.SetFilterSession(true);
         r.SetSession("Other");
     },
     {}, false},
    {"InvertedSessionFilterExcludes",
     [](TViewRules& r) {
         // With invert on, a hit excludes the entry. MAIN still hits the default session, so
         // session items ignore case.
         r.SetFilterSession(true);
         r.SetSession("MAIN");
         r.SetInvertSession(true);
     },
     {}, false},
    {"EmptyFilterTextRejects", [](TViewRules& r) { r.SetFilterApplication(true); }, {}, false},
    {"EmptyInvertedFilterAccepts",
     [](TViewRules& r) {
         // An empty item list hits nothing. With the filter on it rejects, and inverted it
         // accepts.
         r.SetFilterApplication(true);
         r.SetInvertApplication(true);
     },
     {}, true},
    {"ApplicationFilter",
     [](TViewRules& r) {
         r.SetFilterApplication(true);
         r.SetApplication("APP");
     },
     {}, true},
    {"HostnameFilterMiss",
     [](TViewRules& r) {
         r.SetFilterHostname(true);
         r.SetHostname("elsewhere");
     },
     {}, false},
    {"ProcessIdAsDecimalText",
     [](TViewRules& r) {
         // Numeric ids are filtered as decimal text items, the same way as the string fields.
         r.SetFilterProcess(true);
         r.SetProcessId("9, 10");
     },
     {}, true},
    {"ThreadIdPattern",
     [](TViewRules& r) {
         // A re: item is a pattern searched in the id's decimal text rather than compared whole.
         r.SetFilterThread(true);
         r.SetThreadId("re:^2\\d$");
     },
     {}, true},
    {"ThreadIdPatternMiss",
     [](TViewRules& r) {
         r.SetFilterThread(true);
         r.SetThreadId("re:^3");
     },
     {}, false},
    {"QuotedItemHoldsComma",
     [](TViewRules& r) {
         // Double quotes keep the comma inside one item. Matching A,B shows the quoted item also
         // ignores case.
         r.SetFilterApplication(true);
         r.SetApplication("\"a,b\"");
     },
     Fields([](TEntryFields& s) { s.App = "A,B"; }), true},
    {"BadPatternDroppedRestStillFilters",
     [](TViewRules& r) {
         // An item whose pattern fails to compile is dropped, and the remaining plain item still
         // decides the result.
         r.SetFilterSession(true);
         r.SetSession("re:[unclosed, Main");
     },
     {}, true},
    {"OnlyBadPatternHasNoHit",
     [](TViewRules& r) {
         // With the bad pattern dropped no items remain, so the enabled filter rejects, as with an
         // empty list.
         r.SetFilterSession(true);
         r.SetSession("re:[unclosed");
     },
     {}, false},
    {"DisabledRulesPassEverything",
     [](TViewRules& r) {
         // Disabling the rules bypasses every filter and hide switch, including the two that would
         // reject this enter entry.
         r.SetFilterSession(true);
         r.SetSession("nobody");
         r.SetHideMethodLogEntries(true);
         r.SetEnabled(false);
     },
     Fields([](TEntryFields& s) { s.Type = ltEnterMethod; }), true},
    {"HideSeparators", [](TViewRules& r) { r.SetHideSeparators(true); },
     Fields([](TEntryFields& s) { s.Type = ltSeparator; }), false},
    {"HideResetCallstack", [](TViewRules& r) { r.SetHideResetCallstack(true); },
     Fields([](TEntryFields& s) { s.Type = ltResetCallstack; }), false},
    {"HideMethodsLeave", [](TViewRules& r) { r.SetHideMethodLogEntries(true); },
     Fields([](TEntryFields& s) { s.Type = ltLeaveMethod; }), false},
    {"TitleSubstringIgnoresAsciiCase",
     [](TViewRules& r) {
         // Without case sensitivity the title is a substring test with ASCII letters lowered on
         // both sides.
         r.SetFilterTitle(true);
         r.SetTitle("error");
     },
     Fields([](TEntryFields& s) { s.Title = "AN ERROR OCCURRED"; }), true},
    {"TitleNonAsciiComparedAsIs",
     [](TViewRules& r) {
         // Letters outside ASCII are not lowered, so ä does not match Ä.
         r.SetFilterTitle(true);
         r.SetTitle(QString::fromUtf8("ä"));
     },
     Fields([](TEntryFields& s) { s.Title = QString::fromUtf8("Ä"); }), false},
    {"TitleCaseSensitive",
     [](TViewRules& r) {
         r.SetFilterTitle(true);
         r.SetCaseSensitiveTitle(true);
         r.SetTitle("error");
     },
     Fields([](TEntryFields& s) { s.Title = "ERROR"; }), false},
    {"TitleInverted",
     [](TViewRules& r) {
         r.SetFilterTitle(true);
         r.SetInvertTitle(true);
         r.SetTitle("noise");
     },
     Fields([](TEntryFields& s) { s.Title = "some noise"; }), false},
    {"EmptyTitlePatternNeverOccurs", [](TViewRules& r) { r.SetFilterTitle(true); }, {}, false},
    {"TitleRegex",
     [](TViewRules& r) {
         // A title pattern also ignores case unless case sensitivity is set, so ^id=\d+$ matches
         // ID=42.
         r.SetFilterTitle(true);
         r.SetUseRegexTitle(true);
         r.SetTitle("^id=\\d+$");
     },
     Fields([](TEntryFields& s) { s.Title = "ID=42"; }), true},
    {"InvalidTitleRegexNeverMatches",
     [](TViewRules& r) {
         // A title pattern that fails to compile never matches, so the filter rejects, while
         // inverted it accepts.
         r.SetFilterTitle(true);
         r.SetUseRegexTitle(true);
         r.SetTitle("(");
     },
     {}, false},
    {"InvalidTitleRegexInvertedAccepts",
     [](TViewRules& r) {
         r.SetFilterTitle(true);
         r.SetUseRegexTitle(true);
         r.SetInvertTitle(true);
         r.SetTitle("(");
     },
     {}, true},
    {"RegexHittingMatchLimitNeverMatches",
     [](TViewRules& r) {
         // Nested quantifiers over 40 a's followed by b make the regex engine backtrack heavily.
         // Hitting its match limit must count as no match.
         r.SetFilterTitle(true);
         r.SetUseRegexTitle(true);
         r.SetTitle("^(a+)+$");
     },
     Fields([](TEntryFields& s) { s.Title = QString(40, 'a') + "b"; }), false},
    {"SeparatorSkipsTitleTest",
     [](TViewRules& r) {
         // Separators are exempt from the title filter, while enter entries are not, as the next
         // case shows.
         r.SetFilterTitle(true);
         r.SetTitle("nothing like it");
     },
     Fields([](TEntryFields& s) { s.Type = ltSeparator; }), true},
    {"EnterSubjectToTitleTest",
     [](TViewRules& r) {
         r.SetFilterTitle(true);
         r.SetTitle("nothing like it");
     },
     Fields([](TEntryFields& s) { s.Type = ltEnterMethod; }), false},
    {"TypeHideList",
     [](TViewRules& r) { r.LogEntryTypeFilter() = {ltWarning, ltMessage}; },
     {}, false},
    {"TypeShowOnlyList",
     [](TViewRules& r) {
         // In show-only mode the list names the types that may pass. An empty list passes none of
         // the types it governs, and enter entries are never subject to it.
         r.SetLogEntryTypeFilterHides(false);
         r.LogEntryTypeFilter() = {ltMessage};
     },
     {}, true},
    {"EmptyShowOnlyRejectsSubjectTypes", [](TViewRules& r) { r.SetLogEntryTypeFilterHides(false); }, {}, false},
    {"ShowOnlyNeverAppliesToEnter",
     [](TViewRules& r) {
         r.SetLogEntryTypeFilterHides(false);
         r.LogEntryTypeFilter() = {ltMessage};
     },
     Fields([](TEntryFields& s) { s.Type = ltEnterMethod; }), true},
    {"CloudSummaryRejectedByShowOnly",
     [](TViewRules& r) {
         // A virtual file summary is subject to the type list: rejected when missing from a
         // show-only list, passed when missing from a hide list.
         r.SetLogEntryTypeFilterHides(false);
         r.LogEntryTypeFilter() = {ltMessage};
     },
     Fields([](TEntryFields& s) { s.Type = ltVirtualFileSummary; }), false},
    {"CloudSummaryAcceptedByHideList", [](TViewRules& r) { r.LogEntryTypeFilter() = {ltMessage}; },
     Fields([](TEntryFields& s) { s.Type = ltVirtualFileSummary; }), true},
    {"MarkerShowOnlyNeverColoursSeparators",
     [](TViewRules& r) {
         // In marker mode the same show-only list does not select separators.
         r.SetMarkerMode(true);
         r.SetLogEntryTypeFilterHides(false);
         r.LogEntryTypeFilter() = {ltMessage};
     },
     Fields([](TEntryFields& s) { s.Type = ltSeparator; }), false},
};

// The name generator turns each case's Name into the test name, so names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, RuleMatching, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<TRuleCase>& item) { return std::string(item.param.Name); });

TEST(ViewRules, PlainAndPatternItemsTogether) {
    TViewRules rules;
    rules.SetFilterSession(true);
    // Plain and pattern items mix in one list. alpha must equal the whole session ignoring case,
    // while re:^be searches from the start. So beta and Bert pass, Bert showing patterns ignore
    // case too, and alphabet fails both.
    rules.SetSession("alpha, re:^be");
    for (const char* accepted : {"ALPHA", "beta", "Bert"}) {
        auto entry = MakeEntry(Fields([&](TEntryFields& s) { s.Session = accepted; }));
        EXPECT_TRUE(rules.Check(*entry)) << accepted;
    }
    auto rejected = MakeEntry(Fields([](TEntryFields& s) { s.Session = "alphabet"; }));
    EXPECT_FALSE(rules.Check(*rejected));
}

TEST(ViewRules, TitlePatternRecompiledAfterChange) {
    TViewRules rules;
    rules.SetFilterTitle(true);
    rules.SetUseRegexTitle(true);
    // An invalid pattern sets TitleRegexInvalid. Each SetTitle is checked with a freshly compiled
    // pattern, so b+ then matches abc. With case sensitivity on, B+ no longer does.
    rules.SetTitle("(");
    auto entry = MakeEntry(ltMessage, "abc");
    EXPECT_FALSE(rules.Check(*entry));
    EXPECT_TRUE(rules.TitleRegexInvalid());
    rules.SetTitle("b+");
    EXPECT_TRUE(rules.Check(*entry));
    rules.SetCaseSensitiveTitle(true);
    rules.SetTitle("B+");
    EXPECT_FALSE(rules.Check(*entry));
}

TEST(ViewRules, FiltersForExactlyOneValue) {
    TViewRules rules;
    rules.SetFilterSession(true);
    // FiltersForSession holds only when the session filter is on with a single item equal to the
    // value, ignoring case. A second item ends it, and other fields' queries stay false.
    rules.SetSession("main");
    EXPECT_TRUE(rules.FiltersForSession("MAIN"));
    EXPECT_FALSE(rules.FiltersForApplication("main"));
    rules.SetSession("main, other");
    EXPECT_FALSE(rules.FiltersForSession("main"));

    TViewRules thread;
    thread.SetFilterProcess(true);
    thread.SetFilterThread(true);
    thread.SetProcessId("7");
    thread.SetThreadId("12");
    // FiltersForThread needs the process and thread filters with one id each and nothing else on.
    // FiltersForProcess fails because the thread filter is also on, and adding a hostname filter
    // ends the thread match too.
    EXPECT_TRUE(thread.FiltersForThread(7, 12));
    EXPECT_FALSE(thread.FiltersForProcess(7)); // two filters are on
    thread.SetFilterHostname(true);
    EXPECT_FALSE(thread.FiltersForThread(7, 12));
}

// Turns on the switches and fills the texts and type list, including a non-ASCII session and a
// quoted item. A field lost in save, load, Assign or Clear then shows up as changed bytes.
void FillEveryField(TViewRules& rules) {
    rules.SetFilterSession(true);
    rules.SetFilterApplication(true);
    rules.SetFilterHostname(true);
    rules.SetFilterProcess(true);
    rules.SetFilterThread(true);
    rules.SetSession(QString::fromUtf8("Säule, re:^x"));
    rules.SetApplication("\"a,b\"");
    rules.SetHostname("h1");
    rules.SetProcessId("1,2");
    rules.SetThreadId("3");
    rules.SetHideSeparators(true);
    rules.SetHideResetCallstack(true);
    rules.SetHideMethodLogEntries(true);
    rules.SetLogEntryTypeFilterHides(false);
    rules.LogEntryTypeFilter() = {ltWarning, ltVirtualFileSummary};
    rules.SetFilterTitle(true);
    rules.SetInvertTitle(true);
    rules.SetCaseSensitiveTitle(true);
    rules.SetUseRegexTitle(true);
    rules.SetTitle("t+");
    rules.SetInvertApplication(true);
    rules.SetInvertSession(true);
    rules.SetInvertHostname(true);
    rules.SetInvertProcessId(true);
    rules.SetInvertThreadId(true);
}

TEST(ViewRules, StreamRoundTripKeepsEveryField) {
    TViewRules rules;
    FillEveryField(rules);
    // Only the source is disabled. The loaded rules are enabled yet re-save to the same bytes, so
    // the enabled state is not part of the stream.
    rules.SetEnabled(false);
    const QByteArray bytes = Saved([&](TViewStreamWriter& w) { rules.SaveToStream(w); });
    TViewRules loaded;
    TViewStreamReader reader(bytes);
    // Loading as version 2 reads back exactly what SaveToStream wrote, and Left() of 0 shows
    // nothing is left over.
    loaded.LoadFromStream(reader, 2);
    EXPECT_EQ(reader.Left(), 0);
    EXPECT_TRUE(loaded.Enabled());
    EXPECT_EQ(Saved([&](TViewStreamWriter& w) { loaded.SaveToStream(w); }), bytes);
    EXPECT_EQ(loaded.Session(), QString::fromUtf8("Säule, re:^x"));
    EXPECT_EQ(loaded.LogEntryTypeFilter(), (TLogEntryTypeArray{ltWarning, ltVirtualFileSummary}));
}

TEST(ViewRules, Version0StreamGivesIdTexts) {
    // Switches (process on, thread on), three ANSI strings, ids as numbers, hide
    // separators, hide methods, type mode, no types.
    Bytes b;
    // The session string has length 4 and is read as ANSI text, giving the café expected below.
    b.Raw({0, 0, 0, 1, 1});
    b.I32(4).Str("caf\xe9").I32(0).I32(0);
    // Version 0 stores the ids as 32-bit numbers, which the load turns into decimal text: 1234 and
    // 0.
    b.I32(1234).I32(0);
    // Version 0 has no reset-callstack byte, so HideResetCallstack stays off.
    b.Raw({1, 0, 1}).I32(0);
    TViewRules rules;
    TViewStreamReader reader(b.Data());
    rules.LoadFromStream(reader, 0);
    EXPECT_EQ(reader.Left(), 0);
    EXPECT_EQ(rules.Session(), QString::fromUtf8("café"));
    EXPECT_EQ(rules.ProcessId(), "1234");
    EXPECT_EQ(rules.ThreadId(), "0");
    EXPECT_TRUE(rules.HideSeparators());
    EXPECT_FALSE(rules.HideResetCallstack());
    EXPECT_FALSE(rules.FilterTitle());
    TEntryFields fields;
    fields.ProcessId = 1234;
    fields.ThreadId = 0;
    // Both id filters are on, so process 1234 with thread 0 passes and thread 1 fails.
    EXPECT_TRUE(rules.Check(*MakeEntry(fields)));
    fields.ThreadId = 1;
    EXPECT_FALSE(rules.Check(*MakeEntry(fields)));
}

TEST(ViewRules, Version1StreamHasStringIdsAndResetSwitch) {
    Bytes b;
    // Same five switches, with only the process filter on, followed by three empty strings.
    b.Raw({0, 0, 0, 1, 0});
    b.I32(0).I32(0).I32(0);
    // From version 1 the ids are strings: process 77 and an empty thread text.
    b.I32(2).Str("77").I32(0);
    // Four switch bytes, the second being the reset-callstack switch, then a count of 1 and one
    // type byte.
    b.Raw({0, 1, 0, 1}).I32(1).Raw({uint8_t(ltWarning)});
    TViewRules rules;
    TViewStreamReader reader(b.Data());
    rules.LoadFromStream(reader, 1);
    EXPECT_EQ(reader.Left(), 0);
    EXPECT_EQ(rules.ProcessId(), "77");
    EXPECT_TRUE(rules.HideResetCallstack());
    EXPECT_EQ(rules.LogEntryTypeFilter(), TLogEntryTypeArray{ltWarning});
}

TEST(ViewRules, EveryTruncationRaisesAndChangesNothing) {
    TViewRules source;
    FillEveryField(source);
    const QByteArray bytes = Saved([&](TViewStreamWriter& w) { source.SaveToStream(w); });
    // Every prefix, from empty up to one byte short, must throw. The preset hostname and the off
    // session filter must survive, so the object may change only after every field has been read.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        TViewRules rules;
        rules.SetFilterHostname(true);
        rules.SetHostname("kept");
        const QByteArray part = bytes.left(cut);
        TViewStreamReader reader(part);
        EXPECT_THROW(rules.LoadFromStream(reader, 2), EViewStreamError) << cut;
        EXPECT_EQ(rules.Hostname(), "kept");
        EXPECT_FALSE(rules.FilterSession());
    }
}

TEST(ViewRules, HugeCountsAreRefusedBeforeAllocating) {
    Bytes b;
    // The first length field claims a count near the largest 32-bit value with no data behind it.
    // The load must throw on the count rather than allocate for it.
    b.Raw({0, 0, 0, 0, 0}).I32(0x7FFFFFF0);
    TViewRules rules;
    TViewStreamReader reader(b.Data());
    EXPECT_THROW(rules.LoadFromStream(reader, 2), EViewStreamError);

    Bytes types;
    // Five switches, five empty strings and four switch bytes lead to a type count of -5, which
    // must be refused too.
    types.Raw({0, 0, 0, 0, 0}).I32(0).I32(0).I32(0).I32(0).I32(0).Raw({0, 0, 0, 0}).I32(-5);
    TViewStreamReader typeReader(types.Data());
    EXPECT_THROW(rules.LoadFromStream(typeReader, 2), EViewStreamError);
}

TEST(ViewRules, AssignCopiesAndClearResets) {
    TViewRules source;
    FillEveryField(source);
    TViewRules copy;
    // Assign copies every saved field, so both objects save the same bytes. Clear returns to what
    // a new TViewRules saves.
    copy.Assign(source);
    EXPECT_EQ(Saved([&](TViewStreamWriter& w) { copy.SaveToStream(w); }),
              Saved([&](TViewStreamWriter& w) { source.SaveToStream(w); }));
    copy.Clear();
    EXPECT_EQ(Saved([&](TViewStreamWriter& w) { copy.SaveToStream(w); }),
              Saved([&](TViewStreamWriter& w) { TViewRules().SaveToStream(w); }));
}

TEST(ViewRules, SubstringSearchHelpers) {
    // The needle is taken as lowercase and the haystack's ASCII letters are lowered. A needle
    // longer than the text, or an empty one, never matches. aab shows the scan retries after a
    // partial match on the first a.
    EXPECT_TRUE(ContainsLowerAscii(u"xxABcd", u"abc"));
    EXPECT_FALSE(ContainsLowerAscii(u"ab", u"abc"));
    EXPECT_FALSE(ContainsLowerAscii(u"abc", u""));
    EXPECT_TRUE(ContainsLowerAscii(u"aab", u"ab"));
}

} // namespace
