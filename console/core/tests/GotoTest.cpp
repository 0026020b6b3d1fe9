/*
 * Checks how TGotoTree turns a TViewRows list of log entries into a tree and how it answers
 * queries on that tree. The Methods tree nests enter and leave rows, and the Times tree keeps
 * every row. The tests also cover the time and method filters, the focus rule, and the keys that
 * jump between matching, enclosing and sibling rows. The fixture appends timed entries to the
 * rows, and Shape prints each node as depth dots and title so a whole tree compares as one list.
 */
#include "console/GotoUnit.h"

#include <gtest/gtest.h>

#include "ViewTestSupport.h"

namespace {

using namespace console;

// Entry times count days, so one second is this fraction of a day; 0.5 s adds 0.5 / 86400 to the
// base day 45000.
constexpr double kSecond = 1.0 / 86400.0;

class GotoTree : public ::testing::Test {
protected:
    // FEntries owns each entry and FRows keeps only its raw pointer. The heap objects behind the
    // unique_ptrs stay put when the vector grows, so those pointers stay valid while the fixture
    // lives.
    TLogEntry& Add(TLogEntryType type, const char* title, double seconds = 0) {
        FEntries.push_back(views_test::MakeEntry(type, QString::fromUtf8(title)));
        FEntries.back()->SetTime(45000.0 + seconds * kSecond);
        FRows.Append(FEntries.back().get());
        return *FEntries.back();
    }
    // Each node as depth dots and title.
    static QStringList Shape(const TGotoTree& tree) {
        QStringList shape;
        for (const TGotoNode& node : tree.Nodes()) {
            int depth = 0;
            // Depth is the number of Parent links followed up to a negative parent, so B opened
            // inside A prints as ".B".
            for (int32_t p = node.Parent; p >= 0; p = tree.Nodes()[static_cast<size_t>(p)].Parent)
                ++depth;
            shape << QString(depth, QLatin1Char('.')) + node.Entry->Title();
        }
        return shape;
    }

    std::vector<std::unique_ptr<TLogEntry>> FEntries;
    TViewRows FRows;
};

TEST_F(GotoTree, MethodsNestAndResetsReturnToTheTop) {
    Add(ltEnterMethod, "A");
    Add(ltMessage, "m1");
    Add(ltEnterMethod, "B");
    Add(ltResetCallstack, "reset");
    Add(ltMessage, "m2");
    Add(ltEnterMethod, "C");
    Add(ltLeaveMethod, "C");
    const TGotoTree methods = TGotoTree::Methods(FRows);
    // The reset puts C back at the top although B was never left, and C's leave row sits beside
    // its enter row.
    EXPECT_EQ(Shape(methods), (QStringList{"A", ".B", "reset", "C", "C"}));
    EXPECT_EQ(methods.AvailableNodes(), 4); // the reset row is no method row
    const TGotoTree times = TGotoTree::Times(FRows);
    EXPECT_EQ(Shape(times), (QStringList{"A", ".m1", ".B", "reset", "m2", "C", "C"}));
    EXPECT_EQ(times.AvailableNodes(), 7);
}

TEST_F(GotoTree, TheTimeRangeIsStrictAndHidesChildrenOfHiddenParents) {
    Add(ltMessage, "at 0", 0);
    Add(ltMessage, "at 0.5", 0.5);
    Add(ltMessage, "at 1", 1);
    Add(ltEnterMethod, "enter at 10", 10);
    Add(ltMessage, "inside at 11.5", 11.5);
    const TGotoTree tree = TGotoTree::Times(FRows);
    std::vector<bool> visible;
    // Range 0 is one second from the start and the bound is strict: the entries at 0 s and 0.5 s
    // count, the one at 1 s does not.
    EXPECT_EQ(tree.FilterTime(45000.0, SearchRangeDays(0), visible), 2);
    EXPECT_EQ(visible, (std::vector<bool>{true, true, false, false, false}));
    // The entry at 11.5 s lies in range, but its method's enter row does not.
    EXPECT_EQ(tree.FilterTime(45000.0 + 11.7 * kSecond, SearchRangeDays(0), visible), 0);
    EXPECT_EQ(tree.FilterTime(45000.0, SearchRangeDays(1), visible), 5);
    // A negative range index shows nothing.
    EXPECT_EQ(tree.FilterTime(45000.0, SearchRangeDays(-1), visible), 0);
    EXPECT_DOUBLE_EQ(tree.MinDate(), 45000.0);
    EXPECT_EQ(SearchRangeTexts().front(), QStringLiteral("1 Second "));
    EXPECT_DOUBLE_EQ(SearchRangeDays(12), 30.0);
}

TEST_F(GotoTree, TheMethodFilterComparesLoweredAsciiAndSkipsResets) {
    Add(ltEnterMethod, "SaveOrder");
    Add(ltLeaveMethod, "SaveOrder");
    Add(ltResetCallstack, "save reset");
    Add(ltEnterMethod, "Load");
    const TGotoTree tree = TGotoTree::Methods(FRows);
    std::vector<bool> enabled;
    int32_t disabled = 0;
    // The filter is trimmed and lowered, so it matches both SaveOrder rows. Load fails it and is
    // the one disabled row; the reset row is counted in neither result.
    EXPECT_EQ(tree.FilterMethods(QStringLiteral(" \tsAVE  "), enabled, disabled), 2);
    EXPECT_EQ(disabled, 1);
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, false}));
    EXPECT_FALSE(tree.Acceptable(2, enabled));
    EXPECT_EQ(tree.FilterMethods(QString(), enabled, disabled), 3);
    EXPECT_EQ(disabled, 0);
    EXPECT_FALSE(tree.Acceptable(2, enabled)); // a reset row never takes the focus
    EXPECT_TRUE(tree.Acceptable(3, enabled));
    // A row index past the end is not acceptable.
    EXPECT_FALSE(tree.Acceptable(4, enabled));
}

TEST_F(GotoTree, MethodKeysFindTheEnclosingAndTheMatchingRows) {
    Add(ltEnterMethod, "A");    // 0
    Add(ltEnterMethod, "B");    // 1
    Add(ltEnterMethod, "C");    // 2
    Add(ltLeaveMethod, "C");    // 3
    Add(ltLeaveMethod, "B");    // 4
    Add(ltLeaveMethod, "A");    // 5
    Add(ltEnterMethod, "Open"); // 6, never left
    const TGotoTree tree = TGotoTree::Methods(FRows);
    EXPECT_EQ(tree.MatchingMethod(1), 4);
    EXPECT_EQ(tree.MatchingMethod(4), 1);
    EXPECT_EQ(tree.MatchingMethod(0), 5);
    // An enter row with no leave has no match.
    EXPECT_EQ(tree.MatchingMethod(6), -1);
    EXPECT_EQ(tree.EnclosingStart(3), 1); // C's leave sits under B
    EXPECT_EQ(tree.EnclosingEnd(3), 4);
    EXPECT_EQ(tree.EnclosingStart(0), -1);
    // C's enter row is enclosed by B as well, so the end is B's leave at row 4.
    EXPECT_EQ(tree.EnclosingEnd(2), 4);
    EXPECT_EQ(tree.NextSibling(3), -1); // B's subtree ends behind it
    // Row 5 is A's leave, the top-level row just before Open.
    EXPECT_EQ(tree.PreviousSibling(6), 5);
}

} // namespace
