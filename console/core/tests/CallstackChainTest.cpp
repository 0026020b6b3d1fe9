/*
 * Checks that TCallstackChain lists the enter rows of the methods around one row of a loaded log,
 * innermost first. The fixture loads a log of nested methods once. TitlesFor refills the chain for
 * the row with a given title and collects the item titles, so each call replaces the list of the
 * call before.
 */
#include <gtest/gtest.h>

#include "ToolBoxTestSupport.h"
#include "console/CallstackChainUnit.h"

namespace {

using namespace console;

class CallstackChain : public ::testing::Test {
protected:
    CallstackChain() { FLog.Load(toolbox_test::LogNestedMethods); }
    // Fill takes the view's rows and one row index; the chain keeps the enclosing enter rows, and
    // Item(i).Title reads them in chain order.
    QStringList TitlesFor(const QString& title) {
        FChain.Fill(FLog.Rows(), FLog.RowOf(title));
        QStringList titles;
        for (int i = 0; i < FChain.Count(); ++i)
            titles << FChain.Item(i).Title;
        return titles;
    }
    toolbox_test::TLibraryProject FLog;
    TCallstackChain FChain;
};

TEST_F(CallstackChain, ListsTheEnclosingMethodsInnermostFirst) {
    const std::pair<const char*, QStringList> cases[] = {
        {"top", {}},
        {"after", {}},
        {"in outer", {"Outer"}},
        {"deep", {"Inner", "Middle", "Outer"}},
        // An enter row lists the methods around it, not itself.
        {"Middle", {"Outer"}},
    };
    // Rows outside any method, before it or after it, give an empty list, while a row three levels
    // down gives all three enclosing methods.
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(TitlesFor(title), expected) << title;
}

TEST_F(CallstackChain, ItemsReferToTheEnterEntriesOfTheView) {
    TitlesFor("deep");
    ASSERT_EQ(FChain.Count(), 3);
    // Items point at the view's own enter entries rather than at copies, so an item's Entry is the
    // same pointer the rows hand out for that title.
    EXPECT_EQ(FChain.Item(0).Entry, FLog.Rows().Entry(FLog.RowOf("Inner")));
    EXPECT_EQ(FChain.Item(0).Entry->LogEntryType(), ltEnterMethod);
    EXPECT_EQ(FChain.Item(2).Entry, FLog.Rows().Entry(FLog.RowOf("Outer")));
}

TEST_F(CallstackChain, CopyGivesTheChosenTitlesEachWithCrLf) {
    TitlesFor("deep");
    // Only the chosen indices are copied, each line closed by CR LF, here items 0 and 2 of the
    // chain; an empty choice gives an empty string.
    EXPECT_EQ(FChain.CopyText({0, 2}), "Inner\r\nOuter\r\n");
    EXPECT_EQ(FChain.CopyText({}), "");
}

TEST_F(CallstackChain, NoRowOrAnotherRowEmptiesOrReplacesTheList) {
    TitlesFor("deep");
    // kNoRow empties the chain, and the next Fill replaces the old items instead of adding to
    // them.
    FChain.Fill(FLog.Rows(), kNoRow);
    EXPECT_EQ(FChain.Count(), 0);
    EXPECT_EQ(TitlesFor("in outer"), QStringList({"Outer"}));
}

} // namespace
