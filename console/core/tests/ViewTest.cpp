/*
 * Tests TView, which arranges log entries into an indented tree of rows. Enter entries open a
 * level, leave and reset entries close levels, and collapsing an enter hides its subtree from the
 * visible lines. Entries are parsed from short strings, stored in a TPacketManager and added one
 * at a time. The tests then compare row titles by depth or the texts of visible lines. They also
 * cover reload under new rules, bookmarks, find, navigation, method jumps, time columns, batch
 * updates, copying, stream round trips, and randomized and large-tree checks of TViewRows.
 */
#include "console/ViewUnit.h"

#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "inhouse/OstrelDialogsUnit.h"

namespace {

using namespace console;
using namespace views_test;

// Entries written as "E A" (enter A), "L A" (leave A), "M x" (message), "R" (reset call
// stack), "S" (separator), optionally followed by "@thread".
std::unique_ptr<TLogEntry> Parse(const std::string& text) {
    // A leading letter other than E, L, R or S gives a message.
    TLogEntryType type = ltMessage;
    switch (text[0]) {
    case 'E':
        type = ltEnterMethod;
        break;
    case 'L':
        type = ltLeaveMethod;
        break;
    case 'R':
        type = ltResetCallstack;
        break;
    case 'S':
        type = ltSeparator;
        break;
    default:
        break;
    }
    // Text of two characters or fewer is kept whole as the title, so a bare R is titled R.
    std::string title = text.size() > 2 ? text.substr(2) : text;
    // Entries without @ all share thread 20.
    uint32_t thread = 20;
    // The digits after @ give the thread and are cut from the title, so A@1 is title A on thread
    // 1.
    if (auto at = title.find('@'); at != std::string::npos) {
        thread = static_cast<uint32_t>(std::stoul(title.substr(at + 1)));
        title = title.substr(0, at);
    }
    return MakeEntry(type, QString::fromStdString(title), thread);
}

// Every row as its title indented by its depth.
std::vector<std::string> Tree(const TView& view) {
    // One space per depth level, so a depth-2 row C reads as two spaces then C.
    std::vector<std::string> rows;
    for (TRowIndex r = 0; r < view.Rows().Count(); ++r)
        rows.push_back(std::string(view.Rows().Depth(r), ' ') +
                       view.Rows().Entry(r)->Title().ToString().toStdString());
    return rows;
}

// Lists visible lines only, unlike Tree, and the title cell of a collapsed enter shows its child
// count.
std::vector<std::string> Lines(const TView& view) {
    std::vector<std::string> lines;
    for (TLineIndex l = 0; l < view.Rows().LineCount(); ++l)
        lines.push_back(view.CellText(l, vcTitle).toStdString());
    return lines;
}

class ViewFixture : public ::testing::Test {
protected:
    // Store keeps each entry in FPackets and returns the reference the view is given.
    TView& Feed(std::initializer_list<std::string> entries) {
        for (const std::string& e : entries) {
            TLogEntry& entry = Store(FPackets, Parse(e));
            FView.AddLogEntry(entry);
        }
        return FView;
    }
    // FPackets is declared before FView, so it is built before the view that takes its address and
    // destroyed after it.
    TPacketManager FPackets;
    TView FView{&FPackets};
};

struct TNestCase {
    const char* Name;
    std::vector<std::string> Entries;
    std::vector<std::string> Expected;
};

class Nesting : public ViewFixture, public ::testing::WithParamInterface<TNestCase> {};

TEST_P(Nesting, BuildsTheTree) {
    for (const std::string& e : GetParam().Entries)
        FView.AddLogEntry(Store(FPackets, Parse(e)));
    EXPECT_EQ(Tree(FView), GetParam().Expected);
    // Everything is expanded: every row is in sight, in tree order.
    EXPECT_EQ(FView.Rows().LineCount(), FView.Rows().Count());
}

// Enter and leave rows sit at the same depth, with children one level deeper. A leave closes the
// innermost open level whatever its name or thread, so in the interleaved case A's leave sits at
// depth 1 inside B. An unmatched leave stays at the top.
const TNestCase kNestCases[] = {
    {"EnterMessageLeave", {"E A", "M x", "L A"}, {"A", " x", "A"}},
    {"ResetClosesAll", {"E A", "E B", "R reset", "M x"}, {"A", " B", "reset", "x"}},
    {"UnbalancedLeaveStaysOnTop", {"L A", "M x", "E B", "M y"}, {"A", "x", "B", " y"}},
    {"DoubleLeaveReturnsToTop", {"E A", "L A", "L A", "M x"}, {"A", "A", "A", "x"}},
    {"InterleavedThreadsNestIntoEachOther",
     {"E A@1", "E B@2", "M a@1", "L A@1", "M b@2", "L B@2"},
     {"A", " B", "  a", " A", " b", "B"}},
    {"DeepThenFlat", {"E A", "E B", "E C", "L C", "L B", "L A", "S sep"}, {"A", " B", "  C", "  C", " B", "A", "sep"}},
};

INSTANTIATE_TEST_SUITE_P(Table, Nesting, ::testing::ValuesIn(kNestCases),
                         [](const ::testing::TestParamInfo<TNestCase>& item) { return std::string(item.param.Name); });

TEST_F(ViewFixture, ViewRejectingMethodsIsFlat) {
    // Method entries rejected by the rules add neither rows nor levels, so the messages stay at
    // the top.
    FView.Rules().SetHideMethodLogEntries(true);
    Feed({"E A", "M x", "L A", "M y"});
    EXPECT_EQ(Tree(FView), (std::vector<std::string>{"x", "y"}));
}

TEST_F(ViewFixture, CollapsedEnterShowsItsChildCount) {
    Feed({"E A", "M x", "E B", "M y", "L B", "L A", "M z"});
    // A collapsed enter's line shows its direct child count: x, B and B's leave make 3, while y
    // belongs to B.
    FView.SetExpanded(0, false);
    EXPECT_EQ(Lines(FView), (std::vector<std::string>{"A (3)", "A", "z"}));
    FView.SetExpanded(0, true);
    EXPECT_EQ(Lines(FView), (std::vector<std::string>{"A", "x", "B", "y", "B", "A", "z"}));
}

TEST_F(ViewFixture, CollapsedInnerStaysCollapsedWhenOuterReopens) {
    Feed({"E A", "E B", "M y", "L B", "L A"});
    // Reopening A keeps B's own collapsed state, so B's line shows (1) for y and y stays hidden.
    FView.SetExpanded(1, false);
    FView.SetExpanded(0, false);
    FView.SetExpanded(0, true);
    EXPECT_EQ(Lines(FView), (std::vector<std::string>{"A", "B (1)", "B", "A"}));
}

TEST_F(ViewFixture, RowsAddedUnderACollapsedOpenMethodStayHidden) {
    Feed({"E A", "M x"});
    // Entries added under the collapsed, still-open A get no lines. After y, E B and z, A's
    // children are x, y and B, giving 3. L B makes 4, and L A and top return to the top level.
    FView.SetExpanded(0, false);
    Feed({"M y", "E B", "M z"});
    EXPECT_EQ(Lines(FView), (std::vector<std::string>{"A (3)"}));
    Feed({"L B", "L A", "M top"});
    EXPECT_EQ(Lines(FView), (std::vector<std::string>{"A (4)", "A", "top"}));
    FView.SetExpanded(0, true);
    // Expanding again gives a line to every row, including those added while collapsed.
    EXPECT_EQ(FView.Rows().LineCount(), FView.Rows().Count());
}

TEST_F(ViewFixture, ReloadKeepsSelectionFocusTopAndBookmarks) {
    // Titles m0 to m99 become rows 0 to 99 in order.
    for (int i = 0; i < 100; ++i)
        FView.AddLogEntry(Store(FPackets, MakeEntry(ltMessage, QString("m%1").arg(i))));
    FView.SetPageLines(10);
    FView.SetTopLine(40);
    FView.SelectOnly(45);
    FView.SetRowSelected(47, true);
    // Bookmark 2 goes on the active row, which stays m45.
    FView.SetRowSelected(3, true); // filtered away below
    FView.ToggleBookmark(2);
    FView.Rules().SetFilterTitle(true);
    FView.Rules().SetTitle("4");
    // Only titles containing 4 remain, so selection, active row, top line and bookmarks must be
    // carried from old rows to new ones.
    FView.ReloadAll();
    // Rows left: m4, m14, m24, m34, m40..m49, m54, ...
    const TRowIndex active = FView.ActiveRow();
    ASSERT_NE(active, kNoRow);
    EXPECT_EQ(FView.Rows().Entry(active)->Title(), "m45");
    // m45 and m47 stay selected, while m3 fails the filter and drops out.
    EXPECT_EQ(FView.Rows().SelectedCount(), 2);
    EXPECT_EQ(FView.Rows().Entry(FView.Rows().LineRow(FView.TopLine()))->Title(), "m40");
    EXPECT_EQ(FView.Rows().Bookmark(2), active);
    // Every stored entry, kept or filtered out, must end with MarkedForSelection cleared.
    for (int32_t i = 0; i < FPackets.Count(); ++i)
        EXPECT_FALSE(static_cast<TLogEntry*>(FPackets.Packets(i))->MarkedForSelection());
}

TEST_F(ViewFixture, BookmarksMoveAndClear) {
    Feed({"M a", "M b"});
    // Bookmarks need an active row, so toggling with none changes nothing.
    FView.ToggleBookmark(3); // no active row: nothing
    EXPECT_EQ(FView.Rows().Bookmark(3), kNoRow);
    FView.SelectOnly(0);
    FView.ToggleBookmark(5);
    // A row holds one bookmark: setting 3 on row 0 removes 5 from it, and toggling 3 again clears
    // it.
    FView.ToggleBookmark(3);
    EXPECT_EQ(FView.Rows().Bookmark(3), 0);
    EXPECT_EQ(FView.Rows().Bookmark(5), kNoRow);
    FView.ToggleBookmark(3);
    EXPECT_EQ(FView.Rows().Bookmark(3), kNoRow);
    FView.ToggleBookmark(10);
    FView.ToggleBookmark(7);
    FView.SelectOnly(1);
    // GotoBookmark makes the bookmarked row 0 active again after row 1 was selected.
    FView.GotoBookmark(7);
    EXPECT_EQ(FView.ActiveRow(), 0);
    // Clearing the entries drops every bookmark.
    FView.ClearLogEntries();
    EXPECT_EQ(FView.Rows().Bookmark(7), kNoRow);
}

TEST_F(ViewFixture, FindWalksHiddenRowsAndReportsMisses) {
    // The scripted dialogs record messages instead of showing them, so the not-found report can be
    // checked.
    inhouse::TScriptedDialogs dialogs;
    Feed({"E Outer", "M needle here", "L Outer", "M last"});
    FView.SetExpanded(0, false);
    TFindRec rec;
    rec.Title = "NEEDLE";
    rec.Origin = foStart;
    // Find searches every row, including those hidden under the collapsed Outer, and matches
    // NEEDLE ignoring case.
    EXPECT_TRUE(FView.Find(rec));
    EXPECT_EQ(FView.ActiveRow(), 1);
    // A found row is brought into sight, so its LineOf is no longer negative.
    EXPECT_GE(FView.Rows().LineOf(1), 0); // brought into sight
    // Neither the rows after the match nor Outer before it hold the text, so both directions miss.
    EXPECT_FALSE(FView.FindNext(rec));
    EXPECT_FALSE(FView.FindPrev(rec)); // before the needle: nothing
    rec.Origin = foEnd; // forwards from the end tests the last row only
    EXPECT_FALSE(FView.Find(rec));
    rec.Title = "last";
    EXPECT_TRUE(FView.Find(rec));
    EXPECT_EQ(FView.ActiveRow(), 3);
    rec.RegularExpression = true;
    rec.Title = "(";
    // An invalid pattern throws out of Find instead of returning false.
    EXPECT_ANY_THROW(FView.Find(rec));
    ASSERT_FALSE(dialogs.Calls.empty());
    // The first recorded dialog is the miss report for the first failed search.
    EXPECT_EQ(dialogs.Calls.front().Message, "Search string 'NEEDLE' not found.");
}

TEST_F(ViewFixture, NavigateByType) {
    Feed({"M a", "S sep", "M b", "S sep2"});
    // Navigation moves among rows of one type: the first separator is row 1 and the next is row 3.
    // A further next stays on 3 because none follows. The last message is row 2 and the previous
    // one row 0.
    FView.Navigate(naFirst, ltSeparator);
    EXPECT_EQ(FView.ActiveRow(), 1);
    FView.Navigate(naNext, ltSeparator);
    EXPECT_EQ(FView.ActiveRow(), 3);
    FView.Navigate(naNext, ltSeparator);
    EXPECT_EQ(FView.ActiveRow(), 3);
    FView.Navigate(naLast, ltMessage);
    EXPECT_EQ(FView.ActiveRow(), 2);
    FView.Navigate(naPrevious, ltMessage);
    EXPECT_EQ(FView.ActiveRow(), 0);
}

TEST_F(ViewFixture, MethodJumps) {
    Feed({"E A", "M x", "E B", "M y", "L B", "L A"});
    FView.SelectOnly(3); // y
    // From y at row 3, the method start is B's enter at row 2. The matching node then alternates
    // between B's enter and leave, rows 2 and 4.
    EXPECT_TRUE(FView.JumpToMethodStart());
    EXPECT_EQ(FView.ActiveRow(), 2);
    EXPECT_TRUE(FView.JumpToMatchingNode());
    EXPECT_EQ(FView.ActiveRow(), 4);
    EXPECT_TRUE(FView.JumpToMatchingNode());
    EXPECT_EQ(FView.ActiveRow(), 2);
    FView.SelectOnly(1);
    // From x at row 1, the method end is A's leave at row 5.
    EXPECT_TRUE(FView.JumpToMethodEnd());
    EXPECT_EQ(FView.ActiveRow(), 5);
    FView.SelectOnly(3);
    EXPECT_TRUE(FView.JumpToParent(FView.Rows().Entry(0)));
    EXPECT_EQ(FView.ActiveRow(), 0);
    // A null entry cannot be found, so the jump fails.
    EXPECT_FALSE(FView.JumpToLogEntry(nullptr));
}

TEST_F(ViewFixture, TimeColumnFormats) {
    // The first formatter renders absolute times and the second differences, marked with + so the
    // two can be told apart.
    FView.SetTimeFormatters([](double t) { return QString::number(t); }, [](double d) { return "+" + QString::number(d); });
    for (double t : {1.0, 3.0, 4.0, 8.0}) {
        // The enter at time 3 is never left, so the entries at 4 and 8 both become its children.
        auto entry = MakeEntry(t == 3.0 ? ltEnterMethod : ltMessage, "e");
        entry->SetTime(t);
        FView.AddLogEntry(Store(FPackets, std::move(entry)));
    }
    // 1, enter(3) with child 4, then 8 as the enter's second child.
    FView.SetTimeFormat(tfDifference);
    EXPECT_EQ(FView.CellText(0, vcTime), "1");
    EXPECT_EQ(FView.CellText(3, vcTime), "+4");
    FView.SetExpanded(1, false);
    // Collapsing the enter leaves lines for times 1 and 3 only.
    EXPECT_EQ(FView.Rows().LineCount(), 2);
    FView.SetTimeFormat(tfOffset);
    // Offset mode shows time 3 as 2 past the first entry at 1.
    EXPECT_EQ(FView.CellText(1, vcTime), "+2");
}

TEST_F(ViewFixture, AutoScrollOnceAtTheEndOfABatch) {
    FView.SetAutoScroll(true);
    FView.SetPageLines(10);
    int counts = 0;
    FView.SetOnLogEntryCount([&](TView&) { ++counts; });
    // Between BeginUpdate and EndUpdate, the count callback and auto scroll wait for the batch to
    // end.
    FView.BeginUpdate();
    for (int i = 0; i < 50; ++i)
        FView.AddLogEntry(Store(FPackets, MakeEntry(ltMessage, "m")));
    EXPECT_EQ(FView.TopLine(), 0);
    EXPECT_EQ(counts, 0);
    FView.EndUpdate();
    EXPECT_EQ(counts, 1);
    EXPECT_EQ(FView.TopLine(), 40);
}

TEST_F(ViewFixture, CopiesSelectedTitles) {
    Feed({"M a", "M b", "M c"});
    EXPECT_TRUE(FView.SelectedTitlesText().isEmpty());
    FView.SelectOnly(2);
    FView.SetRowSelected(0, true);
    // Titles come in row order, each ended by CR LF, whatever order they were selected in.
    EXPECT_EQ(FView.SelectedTitlesText(), "a\r\nc\r\n");
}

TEST_F(ViewFixture, StreamRecordRoundTrip) {
    FView.SetTitle(QString::fromUtf8("Fehler ü"));
    FView.Rules().SetFilterSession(true);
    FView.Rules().SetSession("A");
    // Add returns the new marker, so its colour is set in the same expression.
    FView.Markers().Add("m").SetColor(5);
    const QByteArray bytes = Saved([&](TViewStreamWriter& w) { FView.SaveToStream(w); });
    TView loaded;
    TViewStreamReader reader(bytes);
    loaded.LoadFromStream(reader, 2);
    EXPECT_EQ(reader.Left(), 0);
    EXPECT_EQ(loaded.Title(), QString::fromUtf8("Fehler ü"));
    EXPECT_EQ(loaded.Rules().Session(), "A");
    ASSERT_EQ(loaded.Markers().Count(), 1);
    // The loaded view's guid differs from the saved view's.
    EXPECT_NE(loaded.Guid(), FView.Guid());
}

// Child counts, subtrees and siblings agree with the parents of every row, whatever order
// methods open, close and reset in.
TEST(ViewRows, ChildCountsAgreeWithTheParentsOfEveryRow) {
    TPacketManager packets;
    TView view(&packets);
    const char* kinds[] = {"E A", "M x", "L A", "M y", "E B", "R reset", "L B", "M z"};
    uint32_t seed = 7;
    for (int i = 0; i < 3000; ++i) {
        // A linear congruential generator with a fixed seed picks the kinds from its higher bits,
        // so the 3000-entry sequence is the same on every run.
        seed = seed * 1103515245u + 12345u;
        view.AddLogEntry(Store(packets, Parse(kinds[(seed >> 16) % 8])));
    }
    const TViewRows& rows = view.Rows();
    // Counts direct children by tallying the rows that name each row as parent.
    std::vector<uint32_t> children(static_cast<size_t>(rows.Count()), 0);
    for (TRowIndex r = 0; r < rows.Count(); ++r)
        if (rows.Parent(r) != kNoRow)
            ++children[static_cast<size_t>(rows.Parent(r))];
    for (TRowIndex r = 0; r < rows.Count(); ++r) {
        ASSERT_EQ(rows.ChildCount(r), children[static_cast<size_t>(r)]) << r;
        TRowIndex last = kNoRow;
        uint32_t direct = 0;
        // Rows from r+1 up to SubtreeEnd(r) must all be deeper than r, and r's direct children
        // among them must be chained in order by NextSibling.
        for (TRowIndex c = r + 1; c < rows.SubtreeEnd(r); ++c) {
            ASSERT_GT(rows.Depth(c), rows.Depth(r)) << r;
            if (rows.Parent(c) == r) {
                if (last != kNoRow) {
                    ASSERT_EQ(rows.NextSibling(last), c) << r;
                }
                last = c;
                ++direct;
            }
        }
        ASSERT_EQ(direct, children[static_cast<size_t>(r)]) << r;
    }
}

TEST(ViewRows, LinesFollowExpandAndCollapseAcrossALargeTree) {
    TPacketManager packets;
    TView view(&packets);
    // Nested blocks: enter, 3 messages, enter, 2 messages, leave, leave.
    for (int block = 0; block < 200; ++block)
        for (const char* e : {"E A", "M 1", "M 2", "M 3", "E B", "M 4", "M 5", "L B", "L A"})
            view.AddLogEntry(Store(packets, Parse(e)));
    const TViewRows& rows = view.Rows();
    for (TRowIndex r = 0; r < rows.Count(); r += 9)
        view.SetExpanded(r + 4, false);
    for (TRowIndex r = 0; r < rows.Count(); r += 18)
        view.SetExpanded(r, false);
    // Each line is visible exactly when its ancestors are expanded, in tree order.
    std::vector<TRowIndex> expected;
    // Walking up through Parent builds the expected lines independently of the line index the rows
    // keep.
    for (TRowIndex r = 0; r < rows.Count(); ++r) {
        bool visible = true;
        for (TRowIndex p = rows.Parent(r); p != kNoRow; p = rows.Parent(p))
            visible = visible && rows.Expanded(p);
        if (visible)
            expected.push_back(r);
    }
    std::vector<TRowIndex> actual;
    for (TLineIndex l = 0; l < rows.LineCount(); ++l)
        actual.push_back(rows.LineRow(l));
    EXPECT_EQ(actual, expected);
    // Row storage must average at most 48 bytes per row.
    EXPECT_LE(rows.MemoryUsed() / static_cast<size_t>(rows.Count()), 48u);
}

} // namespace
