/*
 * Tests TViewSearch, which walks a TViewRows list from a start row in either direction, in bounded
 * steps. The fixture builds rows over entries it owns, each title stored as Latin-1 bytes or as
 * UTF-16. It checks that case, whole-word, regular-expression and direction options select the
 * same rows in both storage forms. Further tests cover invalid patterns, sliced stepping and the
 * choice of start row.
 */
#include "console/ViewSearchUnit.h"

#include <gtest/gtest.h>

#include "ViewTestSupport.h"

namespace {

using namespace console;

class ViewSearch : public ::testing::Test {
protected:
    // Titles as received entries keep them (Latin-1 ones as bytes), or all as UTF-16.
    void Fill(std::initializer_list<const char*> titles, bool utf16 = false) {
        // Rows are cleared before the entries they point at are freed, since FRows holds raw
        // pointers into FEntries.
        FRows.Clear();
        FEntries.clear();
        for (const char* title : titles) {
            views_test::TEntryFields fields;
            fields.Title = QString::fromUtf8(title);
            FEntries.push_back(views_test::MakeEntry(fields, utf16));
            // Every title used here fits Latin-1, so it is stored as bytes unless UTF-16 is
            // forced.
            EXPECT_EQ(FEntries.back()->Title().IsLatin1(), !utf16);
            FRows.Append(FEntries.back().get());
        }
    }
    TRowIndex Run(const TFindRec& rec, TRowIndex start) {
        TViewSearch search(FRows, rec, start);
        // Runs the whole search, mapping any end other than ssFound to kNoRow.
        return search.RunToEnd() == TViewSearch::ssFound ? search.FoundRow() : kNoRow;
    }
    static TFindRec Rec(const char* title) {
        TFindRec rec;
        rec.Title = QString::fromUtf8(title);
        return rec;
    }

    // Owns the entries, which must outlive FRows' use of them.
    std::vector<std::unique_ptr<TLogEntry>> FEntries;
    TViewRows FRows;
};

TEST_F(ViewSearch, TheOptionsDecideWhichTitleMatches) {
    struct TCase {
        const char* Title;
        bool Case, Word, Regex, Forward;
        TRowIndex Start, Expected;
    } cases[] = {
        {"orders", false, false, false, true, 0, 1}, // letters lowered on both sides
        {"orders", true, false, false, true, 0, kNoRow},
        {"order", false, true, false, true, 0, 0}, // "reorder" is no whole word
        {"order", false, true, false, true, 1, 3},
        {"^order \\d+", false, false, true, true, 0, 3},
        {"ORDER", true, false, true, true, 0, 1},          // compiled case sensitive
        {"order", false, false, false, false, 4, 3},       // backwards from the last row
        {"STRASSE", false, false, false, true, 0, kNoRow}, // only ASCII letters are lowered
        {"straße", false, false, false, true, 0, 4},
        {"STRAßE", true, false, false, true, 0, kNoRow},
        {"Straße", true, false, false, true, 0, 4},
        {"\\bstra\\S+e\\b", false, false, true, true, 0, 4},
        {"straße €", false, false, false, true, 0, kNoRow}, // no Latin-1 title holds it
    };
    // Whichever way an entry keeps its title, the same rows match.
    for (const bool utf16 : {false, true}) {
        // Rows are 0 Saving order, 1 ORDERS loaded, 2 reorder queue, 3 order 42 saved and 4 Straße
        // offen. The start row is tested first, so whole-word order from 0 hits row 0. From 1 it
        // skips ORDERS and reorder to reach row 3.
        Fill({"Saving order", "ORDERS loaded", "reorder queue", "order 42 saved", "Straße offen"}, utf16);
        for (const TCase& c : cases) {
            TFindRec rec = Rec(c.Title);
            rec.CaseSensitive = c.Case;
            rec.WholeWordOnly = c.Word;
            rec.RegularExpression = c.Regex;
            rec.DirectionForward = c.Forward;
            EXPECT_EQ(Run(rec, c.Start), c.Expected) << c.Title << (utf16 ? " as UTF-16" : " as Latin-1");
        }
    }
}

TEST_F(ViewSearch, AnInvalidPatternFindsNothingAndKeepsItsError) {
    Fill({"(open", "closed"});
    TFindRec rec = Rec("(open");
    rec.RegularExpression = true;
    TViewSearch search(FRows, rec, 0);
    // The pattern is compiled when the search is built, so the state is invalid before any step
    // and further steps keep it.
    EXPECT_EQ(search.State(), TViewSearch::ssInvalidPattern);
    EXPECT_EQ(search.Step(100), TViewSearch::ssInvalidPattern);
    EXPECT_EQ(search.FoundRow(), kNoRow);
    EXPECT_FALSE(search.ErrorText().isEmpty());
}

TEST_F(ViewSearch, SlicesTestNoMoreRowsThanAskedAndResumeWhereTheyStopped) {
    Fill({"a", "b", "c", "d", "e", "hit", "f"});
    TViewSearch search(FRows, Rec("hit"), 0);
    EXPECT_EQ(search.Total(), 7);
    // Step(n) tests at most n rows and resumes after them. The first two steps cover a to e, and
    // the third finds hit at row 5 after 6 rows in all.
    EXPECT_EQ(search.Step(2), TViewSearch::ssRunning);
    EXPECT_EQ(search.Tested(), 2);
    EXPECT_EQ(search.Step(3), TViewSearch::ssRunning);
    EXPECT_EQ(search.Step(3), TViewSearch::ssFound);
    EXPECT_EQ(search.FoundRow(), 5);
    EXPECT_EQ(search.Tested(), 6);
}

TEST_F(ViewSearch, StartRowsFollowOriginAndDirection) {
    Fill({"a", "b", "c", "d"});
    TFindRec rec = Rec("x");
    rec.Origin = foEnd;
    // With origin at the end, a fresh find starts at the last row whatever row is active.
    EXPECT_EQ(TViewSearch::StartRow(FRows, rec, false, 1), 3);
    // From the end forwards only the last row is tested.
    TViewSearch fromEnd(FRows, rec, 3);
    EXPECT_EQ(fromEnd.RunToEnd(), TViewSearch::ssNotFound);
    EXPECT_EQ(fromEnd.Tested(), 1);
    rec.Origin = foStart;
    EXPECT_EQ(TViewSearch::StartRow(FRows, rec, false, 2), 0);
    // Find next starts one row past the active row in the search direction: 3 forward and 1
    // backward. With no active row it falls back to the origin.
    EXPECT_EQ(TViewSearch::StartRow(FRows, rec, true, 2), 3); // find next: after the active row
    rec.DirectionForward = false;
    EXPECT_EQ(TViewSearch::StartRow(FRows, rec, true, 2), 1);
    EXPECT_EQ(TViewSearch::StartRow(FRows, rec, true, kNoRow), 0);
}

} // namespace
