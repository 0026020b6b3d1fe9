// The value picker's list and the category name history, without their windows.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "console/CategoryHistoryUnit.h"
#include "console/ConfigUnit.h"
#include "console/MultiValueListUnit.h"
#include "console/ViewRulesUnit.h"

namespace {

using namespace console;
using TItems = std::vector<TMultiValueList::TItem>;

// SetText trims the blanks around each value, and the quoted value keeps its comma as one item.
// Values re-quotes it, and every item that SetText parses comes out checked.
TEST(MultiValueList, QuotedValueWithCommaIsOneValueAndComesBackQuoted) {
    TMultiValueList list;
    list.SetText(QStringLiteral("  a, \"b, c\"  "));
    EXPECT_EQ(list.Items(), (TItems{{"a", true}, {"b, c", true}}));
    EXPECT_EQ(list.Values(), "a, \"b, c\"");
}

// AddChoices adds unchecked items and drops empty and repeated texts. SetText matches existing
// items without regard to case, keeps the first spelling ("Alpha") and skips empty pieces.
TEST(MultiValueList, TextsStaySortedAndListedOnceIgnoringCase) {
    TMultiValueList list;
    list.AddChoices({"zeta", "Alpha", "", "zeta"});
    list.SetText("beta, ALPHA,, beta");
    EXPECT_EQ(list.Items(), (TItems{{"Alpha", true}, {"beta", true}, {"zeta", false}}));
    // Add trims its text, finds the existing "zeta" and returns its index, 2, checking it instead
    // of adding it again. Blank text returns -1.
    EXPECT_EQ(list.Add("  zeta "), 2);
    EXPECT_EQ(list.Add("   "), -1);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Values(), "Alpha, beta, zeta");
}

TEST(MultiValueList, NumbersAreListedInNumericOrderByTheirDecimalText) {
    // With true the list sorts by number. "007" is stored as 7, so the later "7" finds it at index
    // 1. 9000000000 still sorts as a number even though it is wider than 32 bits.
    TMultiValueList list(true);
    list.SetText("30, 4, 100");
    EXPECT_EQ(list.Values(), "4, 30, 100");
    EXPECT_EQ(list.Add("007"), 1);
    EXPECT_EQ(list.Add("7"), 1);
    EXPECT_EQ(list.Add("-2"), 0);
    list.Add("9000000000"); // beyond 32 bits
    EXPECT_EQ(list.Values(), "-2, 4, 7, 30, 100, 9000000000");
}

// A preset that is no whole number (a pattern is a valid id filter) is kept, behind the
// numbers, so OK without changes gives the filter back.
TEST(MultiValueList, NumbersOnlyKeepsOtherPresetsBehindTheNumbers) {
    // The twenty-digit text is too large to count as a number, so it stays a preset like "re:^4",
    // kept after the numbers instead of dropped.
    TMultiValueList list(true);
    list.SetText("12, re:^4, 99999999999999999999, 3");
    list.Add("50");
    EXPECT_EQ(list.Items(), (TItems{{"3", true}, {"12", true}, {"50", true}, {"re:^4", true},
                                    {"99999999999999999999", true}}));
    EXPECT_EQ(list.Values(), "3, 12, 50, re:^4, 99999999999999999999");
}

TEST(MultiValueList, OnlyCheckedValuesCountAndEscapingSurvivesTheParser) {
    TMultiValueList list;
    list.AddChoices({"plain"});
    list.Add("say \"hi\", twice");
    list.Add("re:^x");
    // Only checked items are listed, in sorted order. The quoted and doubled-quote output parses
    // back to the original texts.
    EXPECT_EQ(list.Values(), "re:^x, \"say \"\"hi\"\", twice\"");
    EXPECT_EQ(TMultiValueParser::Parse(list.Values()), QStringList({"re:^x", "say \"hi\", twice"}));
    list.CheckAll(true);
    EXPECT_EQ(TMultiValueParser::Parse(list.Values()), QStringList({"plain", "re:^x", "say \"hi\", twice"}));
    list.CheckAll(false);
    EXPECT_EQ(list.Values(), "");
    list.SetChecked(0, true);
    // Index 7 is beyond the three items and changes nothing.
    list.SetChecked(7, true);
    EXPECT_EQ(list.Values(), "plain");
}

TEST(CategoryHistory, EmptyOrBlankNameIsRefused) {
    // Check trims before testing, so blank and empty names get the same message, and an accepted
    // name gives an empty string.
    EXPECT_EQ(TCategoryHistory::Check("  "), "The name of a view category cannot be empty.");
    EXPECT_EQ(TCategoryHistory::Check(""), "The name of a view category cannot be empty.");
    EXPECT_EQ(TCategoryHistory::Check(" Net "), "");
}

TEST(CategoryHistory, AcceptedNameGoesOnTopOnceAndTheListSurvivesASave) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.ini");
    {
        TConfigFile config(file, dir.path());
        config.Load();
        // Before the save the file does not exist, so the first Load starts from defaults.
        config.SaveToFile(); // a file of this version: lists are hex from now on
        config.Load();
        TCategoryHistory history(config);
        for (int i = 0; i < 12; ++i)
            history.Accept(QStringLiteral("c%1").arg(i));
        // " C3 " is trimmed and matches the earlier "c3" without regard to case. The match moves
        // to the top with the new spelling, and the list never grows past kMaximum.
        history.Accept(" C3 ");
        history.Accept(QStringLiteral("Äpfel, Birnen"));
        EXPECT_EQ(history.Items().size(), TCategoryHistory::kMaximum);
        EXPECT_EQ(history.Items().mid(0, 3), QStringList({"Äpfel, Birnen", "C3", "c11"}));
        config.SaveToFile();
    }
    TConfigFile config(file, dir.path());
    config.Load();
    // The item under key "1" (the second one, "C3") is written in hex, as the comment on the first
    // save says.
    EXPECT_EQ(config.Image().ReadString("Categories", "1", {}), "4333");
    TCategoryHistory history(config);
    EXPECT_EQ(history.Items().size(), TCategoryHistory::kMaximum);
    EXPECT_EQ(history.Items().mid(0, 4), QStringList({"Äpfel, Birnen", "C3", "c11", "c10"}));
    // The case-insensitive match left a single C3 entry after the save and reload.
    EXPECT_EQ(history.Items().filter("C3", Qt::CaseInsensitive).size(), 1);
}

} // namespace
