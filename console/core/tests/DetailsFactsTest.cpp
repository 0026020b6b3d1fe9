/*
 * Tests for TDetailsFacts, which Show fills from one row of a TViewRows, plus optional first and
 * last selected rows, with twelve name/value facts: title, origin, method, ids, type, timestamp
 * and three time spans. The DetailsFacts fixture loads a library log of nested methods and prints
 * timestamps with nine decimals, so they compare exactly. DetailsTimes builds entries by hand with
 * chosen times to reach days, negative spans, selections and collapsed rows. Further tests cover
 * copying as text, clearing, cutting titles, and facts that stay readable after their entry is
 * freed.
 */
#include <gtest/gtest.h>

#include "ToolBoxTestSupport.h"
#include "ViewTestSupport.h"
#include "console/DateTimeFormatUnit.h"
#include "console/DetailsFactsUnit.h"

namespace {

using namespace console;
using toolbox_test::TLibraryProject;

// These are the indices of the facts, in the order TDetailsFacts lists them; kSpan + 1 gives the
// count of 12 that the first test expects.
enum {
    kTitle,
    kApplication,
    kSession,
    kHostname,
    kMethod,
    kProcessId,
    kThreadId,
    kType,
    kTimestamp,
    kDifference,
    kOffset,
    kSpan
};

class DetailsFacts : public ::testing::Test {
protected:
    DetailsFacts() {
        FLog.Load(toolbox_test::LogNestedMethods);
        // The timestamp formatter prints the raw day count with nine decimals, so the timestamp
        // fact can be matched against QString::number of the entry's time.
        FFacts.SetFormatters([](varlo::TVlDateTime t) { return QString::number(t, 'f', 9); }, nullptr);
    }
    void Show(const QString& title) {
        const TRowIndex row = FLog.RowOf(title);
        ASSERT_NE(row, kNoRow) << title.toStdString();
        // Passing kNoRow for both selection ends means there is no selection, so the span fact
        // reads FormatTimeDiff(0).
        FFacts.Show(FLog.Rows(), row, kNoRow, kNoRow);
    }
    TLibraryProject FLog;
    TDetailsFacts FFacts;
};

TEST_F(DetailsFacts, NestedEntryShowsItsOriginItsMethodAndItsTimes) {
    Show("deep");
    const TViewRows& rows = FLog.Rows();
    const TRowIndex deep = FLog.RowOf("deep");
    const TLogEntry& entry = *rows.Entry(deep);
    ASSERT_EQ(FFacts.Count(), 12);
    EXPECT_EQ(FFacts.Value(kTitle), "deep");
    EXPECT_EQ(FFacts.Value(kApplication), "app");
    EXPECT_EQ(FFacts.Value(kSession), "Main");
    EXPECT_EQ(FFacts.Value(kHostname), entry.Hostname());
    EXPECT_FALSE(entry.Hostname().isEmpty());
    EXPECT_EQ(FFacts.Value(kMethod), "Inner");
    EXPECT_EQ(FFacts.Value(kProcessId), QString::number(entry.ProcessId()));
    EXPECT_EQ(FFacts.Value(kThreadId), QString::number(entry.ThreadId()));
    EXPECT_EQ(FFacts.Value(kType), TLogEntry::TypeToString(ltMessage));
    EXPECT_EQ(FFacts.Value(kTimestamp), QString::number(entry.Time(), 'f', 9));
    // The difference is to the row directly above, deep - 1; the offset is to row 0, the first row
    // of the log.
    EXPECT_EQ(FFacts.Value(kDifference), FormatTimeDiff(entry.Time() - FLog.TimeOf(deep - 1)));
    EXPECT_EQ(FFacts.Value(kOffset), FormatTimeDiff(entry.Time() - FLog.TimeOf(0)));
    EXPECT_EQ(FFacts.Value(kSpan), FormatTimeDiff(0));
    EXPECT_EQ(TDetailsFacts::Name(kMethod), "Method");
    EXPECT_EQ(TDetailsFacts::Name(kSpan), "Time Span");
}

TEST_F(DetailsFacts, MethodIsTheEnclosingEnterEntryOrNone) {
    const std::pair<const char*, const char*> cases[] = {
        {"top", "<none>"},   {"Outer", "<none>"}, {"in outer", "Outer"},
        {"Middle", "Outer"}, {"deep", "Inner"},   {"after", "<none>"},
    };
    for (const auto& [title, method] : cases) {
        Show(title);
        EXPECT_EQ(FFacts.Value(kMethod), method) << title;
    }
}

TEST_F(DetailsFacts, FirstRowHasNoDifferenceAndNoOffset) {
    Show("top");
    EXPECT_EQ(FFacts.Value(kDifference), FormatTimeDiff(0));
    EXPECT_EQ(FFacts.Value(kOffset), FormatTimeDiff(0));
}

TEST_F(DetailsFacts, CopyGivesNameEqualsValueLines) {
    Show("deep");
    // CopyText writes one "Name = Value" line for each index asked for, in the order asked, and
    // ends each line with CR LF.
    EXPECT_EQ(FFacts.CopyText({kTitle, kMethod}), "Title = deep\r\nMethod = Inner\r\n");
    FFacts.Clear();
    EXPECT_EQ(FFacts.Count(), 0);
    EXPECT_EQ(FFacts.Value(kTitle), "");
    EXPECT_EQ(FFacts.CopyText({kTitle}), "");
}

// Hand-made entries with chosen times: the spans the library's clock can't produce.
class DetailsTimes : public ::testing::Test {
protected:
    // FEntries owns each entry while FRows only gets its pointer; the row index that Append
    // returns is what Show takes.
    TRowIndex Add(const QString& title, double time, TLogEntryType type = ltMessage) {
        auto entry = views_test::MakeEntry(type, title);
        entry->SetTime(time);
        FEntries.push_back(std::move(entry));
        return FRows.Append(FEntries.back().get());
    }
    TViewRows FRows;
    std::vector<std::unique_ptr<TLogEntry>> FEntries;
    TDetailsFacts FFacts;
};

TEST_F(DetailsTimes, DaysAndNegativeSpansShowTheirDaysAndSign) {
    Add("start", 45000.0);
    const TRowIndex later = Add("a day and a half later", 45001.5);
    const TRowIndex earlier = Add("clock went back", 44999.0);
    FFacts.Show(FRows, later, kNoRow, kNoRow);
    // 45001.5 - 45000 = 1.5 days, which prints as one whole day plus 12 hours.
    EXPECT_EQ(FFacts.Value(kDifference), "1 day, 12:00:00 hours");
    FFacts.Show(FRows, earlier, kNoRow, kNoRow);
    // The row above is the one at 45001.5, so 44999 - 45001.5 = -2.5, and the offset to the first
    // row is 44999 - 45000 = -1 day.
    EXPECT_EQ(FFacts.Value(kDifference), FormatTimeDiff(-2.5));
    EXPECT_TRUE(FFacts.Value(kDifference).startsWith("-2 days")) << FFacts.Value(kDifference).toStdString();
    EXPECT_TRUE(FFacts.Value(kOffset).startsWith("-1 day")) << FFacts.Value(kOffset).toStdString();
}

TEST_F(DetailsTimes, SpanIsBetweenFirstAndLastSelectedWhicheverWayTheyWereChosen) {
    const double ms = 1.0 / 86400000;
    const TRowIndex a = Add("a", 45000.0);
    Add("b", 45000.0 + 5 * ms);
    const TRowIndex c = Add("c", 45000.0 + 7 * ms);
    const TRowIndex d = Add("d", 45000.0 + 20 * ms);
    // Selected from the bottom up; the focused row is the first one picked.
    for (TRowIndex row : {d, c, a})
        FRows.SetSelected(row, true);
    // First and last selected follow row order, a and d, not the order they were picked, so the
    // span is 20 - 0 = 20 ms; with d dropped it is a to c, 7 ms.
    FFacts.Show(FRows, d, FRows.FirstSelected(), FRows.LastSelected());
    EXPECT_EQ(FFacts.Value(kSpan), "20 ms");
    FRows.SetSelected(d, false);
    FFacts.Show(FRows, c, FRows.FirstSelected(), FRows.LastSelected());
    EXPECT_EQ(FFacts.Value(kSpan), "7 ms");
    FRows.ClearSelection();
    FRows.SetSelected(c, true);
    FFacts.Show(FRows, c, FRows.FirstSelected(), FRows.LastSelected());
    EXPECT_EQ(FFacts.Value(kSpan), FormatTimeDiff(0));
}

TEST_F(DetailsTimes, DifferenceIsToTheRowAboveInSightNotToAHiddenChild) {
    const double ms = 1.0 / 86400000;
    const TRowIndex enter = Add("Method", 45000.0, ltEnterMethod);
    Add("hidden child", 45000.0 + 30 * ms);
    const TRowIndex leave = Add("Method", 45000.0 + 50 * ms, ltLeaveMethod);
    // Collapsing the enter row hides the child, so the leave row's nearest row in sight is the
    // enter row: 50 ms, not the 20 ms from the child.
    FRows.SetExpanded(enter, false);
    FFacts.Show(FRows, leave, kNoRow, kNoRow);
    EXPECT_EQ(FFacts.Value(kDifference), "50 ms");
}

TEST_F(DetailsTimes, LongTitlesAreCutAndLineBreaksBecomeBlanks) {
    const TRowIndex row = Add(QString(400, QLatin1Char('x')), 45000.0);
    FFacts.Show(FRows, row, kNoRow, kNoRow);
    // 400 characters are cut to the first 300 followed by "...".
    EXPECT_EQ(FFacts.Value(kTitle), QString(300, QLatin1Char('x')) + "...");
    const TRowIndex multi = Add("first\r\nsecond", 45000.0);
    FFacts.Show(FRows, multi, kNoRow, kNoRow);
    // The CR LF pair becomes a single blank.
    EXPECT_EQ(FFacts.Value(kTitle), "first second");
}

TEST_F(DetailsTimes, FactsOutliveTheirEntry) {
    const TRowIndex row = Add("gone soon", 45000.0);
    FFacts.Show(FRows, row, kNoRow, kNoRow);
    FRows.Clear();
    // The facts keep their own text, so the values below must come from that text, not from the
    // entry.
    FEntries.clear(); // under ASan, any read of the freed entry fails the test
    EXPECT_EQ(FFacts.Value(kTitle), "gone soon");
    EXPECT_EQ(FFacts.Value(kMethod), "<none>");
}

} // namespace
