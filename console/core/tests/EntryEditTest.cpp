/*
 * Checks the entry-edit helpers: which comment texts EditTextError refuses, how MakeComment builds
 * a comment from a selected entry, which entry kinds CanEditEntry accepts, and how ViewPickerRows
 * flattens a category tree into indented rows. The tests share no state, and each builds its own
 * entries, views and categories.
 */
#include "console/EntryEditUnit.h"

#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "console/ViewUnit.h"

namespace {

using namespace console;

TEST(EntryEdit, BlankCommentsAreRefusedUnlessEmptyIsAllowed) {
    // An empty return means the text is accepted. Text of blanks and a tab alone is refused unless
    // the second argument allows empty text, and text with content passes either way.
    EXPECT_FALSE(EditTextError(QStringLiteral(" \t "), false).isEmpty());
    EXPECT_TRUE(EditTextError(QStringLiteral(" \t "), true).isEmpty());
    EXPECT_TRUE(EditTextError(QStringLiteral(" x "), false).isEmpty());
}

TEST(EntryEdit, ACommentTakesTheSelectedEntrysOriginAndPlace) {
    views_test::TEntryFields fields;
    fields.Color = 0x00112233u;
    auto selected = views_test::MakeEntry(fields);
    selected->SetIndex(41);
    selected->SetTime(45000.25);
    selected->SetViewerId(7);
    // now chooses the comment's time: the given time when true, the selected entry's time when
    // false. Every other field must come out the same in both passes.
    for (bool now : {true, false}) {
        auto comment = MakeComment(*selected, QStringLiteral("  checked by hand \n"), now, 46000.5);
        EXPECT_EQ(comment->LogEntryType(), ltComment);
        // The title is trimmed of its surrounding blanks and the trailing line break.
        EXPECT_EQ(comment->Title(), QStringLiteral("checked by hand"));
        EXPECT_EQ(comment->Session(), fields.Session);
        EXPECT_EQ(comment->AppName(), fields.App);
        EXPECT_EQ(comment->Hostname(), fields.Host);
        EXPECT_EQ(comment->ProcessId(), fields.ProcessId);
        EXPECT_EQ(comment->ThreadId(), fields.ThreadId);
        EXPECT_EQ(comment->Color(), fields.Color);
        EXPECT_EQ(comment->Index(), 41);
        // The viewer id is not taken from the selected entry, which had 7.
        EXPECT_EQ(comment->ViewerId(), 0u);
        EXPECT_DOUBLE_EQ(comment->Time(), now ? 46000.5 : 45000.25);
    }
}

TEST(EntryEdit, SeparatorsAndCallStackResetsTakeNoTitle) {
    EXPECT_FALSE(CanEditEntry(nullptr));
    EXPECT_FALSE(CanEditEntry(views_test::MakeEntry(ltSeparator, "").get()));
    EXPECT_FALSE(CanEditEntry(views_test::MakeEntry(ltResetCallstack, "").get()));
    EXPECT_TRUE(CanEditEntry(views_test::MakeEntry(ltEnterMethod, "Run").get()));
}

TEST(EntryEdit, PickerRowsFollowTheCategoryTree) {
    TViewCategory root;
    root.SetName(QStringLiteral("Views"));
    TView all;
    all.SetTitle(QStringLiteral("All"));
    TView errors;
    errors.SetTitle(QStringLiteral("Errors"));
    TViewCategory& sub = root.Add(QStringLiteral("Server"));
    root.AddView(&all);
    sub.AddView(&errors);
    // Each row is rendered as one dot per depth level, then its text, then a star if the row
    // stands for a view rather than a category.
    QStringList shown;
    for (const TViewPickerRow& row : ViewPickerRows(root))
        shown << QString(row.Depth, QLatin1Char('.')) + row.Text() + (row.View ? "*" : "");
    // The Server row and its Errors view come before root's own All view, and Errors sits one
    // level deeper than Server.
    EXPECT_EQ(shown, (QStringList{"Views", ".Server", "..Errors*", ".All*"}));
    root.DeleteView(&all);
    sub.DeleteView(&errors);
}

} // namespace
