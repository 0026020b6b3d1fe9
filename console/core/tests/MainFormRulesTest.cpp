/*
 * Tests the main window's rules as free functions called directly, with no window involved. It
 * covers the capped recent-files list with its case-insensitive move to the top, and a caption
 * that gains one bracketed file name per load until it reaches a limit and then starts over. It
 * also covers which close-view commands a TViewManager's active view allows, and the error text
 * for a project name.
 */
#include "console/MainFormRulesUnit.h"

#include <gtest/gtest.h>

#include "console/UtilsUnit.h"
#include "console/ViewUnit.h"

namespace {

using namespace console;

// Eleven adds push f1 out: after trimming to kMaxRecentFiles the newest, f11, is first and f2 is
// the oldest kept.
TEST(RecentFiles, ElevenFilesKeepTheTenNewestAndARepeatMovesToTheTop) {
    QStringList list;
    for (int i = 1; i <= 11; ++i)
        AddRecentFile(list, QString("/logs/f%1.vlg").arg(i));
    ASSERT_EQ(list.size(), kMaxRecentFiles);
    EXPECT_EQ(list.first(), "/logs/f11.vlg");
    EXPECT_EQ(list.last(), "/logs/f2.vlg");

    // The repeat differs from f5 only in letter case, so it counts as the same file. The old entry
    // is removed rather than doubled, which keeps the count at the cap and leaves f2 last.
    AddRecentFile(list, "/LOGS/F5.vlg");
    ASSERT_EQ(list.size(), kMaxRecentFiles);
    EXPECT_EQ(list.first(), "/LOGS/F5.vlg"); // the name as given this time
    EXPECT_EQ(list.count(QString("/logs/f5.vlg")), 0);
    EXPECT_EQ(list.last(), "/logs/f2.vlg");
}

// Names are stored untrimmed, so a name with blanks at both ends is its own entry and goes to the
// top.
TEST(RecentFiles, KeepsBlanksOfTheName) {
    QStringList list{"/a.vlg"};
    AddRecentFile(list, " b.vlg ");
    EXPECT_EQ(list, (QStringList{" b.vlg ", "/a.vlg"}));
}

// Each load appends " - [name]" to the current caption. Once the caption is long enough, the next
// load starts over from the base caption.
TEST(LoadedCaption, EachFileAddsABracketUntilTheCaptionIsLong) {
    QString caption = kMainFormCaption;
    caption = LoadedFileCaption(caption, "/logs/a.vlg");
    EXPECT_EQ(caption, "Varlo Console - [/logs/a.vlg]");
    caption = LoadedFileCaption(caption, "/logs/b.vlg");
    EXPECT_EQ(caption, "Varlo Console - [/logs/a.vlg] - [/logs/b.vlg]");

    const QString longName = "/very/long/folder/name/that/goes/on/and/on/until/it/is/too/long/log.vlg";
    // Long names are shortened to kCaptionFileNameLength before being bracketed, so the last
    // addition must end with this shortened form.
    const QString shortened = TUtils::ShortenFileName(longName, kCaptionFileNameLength);
    ASSERT_LE(shortened.size(), kCaptionFileNameLength);
    int steps = 0;
    // Growth stops as soon as the caption reaches kMaxGrowingCaption. The step guard fails the
    // test instead of looping forever if a load adds nothing.
    while (caption.size() < kMaxGrowingCaption) {
        caption = LoadedFileCaption(caption, longName);
        ++steps;
        ASSERT_LT(steps, 10);
    }
    EXPECT_TRUE(caption.endsWith(" - [" + shortened + "]"));
    // At or past the limit, the caption restarts as the base text with "[...]" and only the new
    // file.
    EXPECT_EQ(LoadedFileCaption(caption, "/x.vlg"), "Varlo Console [...] - [/x.vlg]");
    // One character short of the limit still grows.
    const QString almost(kMaxGrowingCaption - 1, 'c');
    // The check is made before appending, so a caption below the limit grows even though the
    // result passes it.
    EXPECT_EQ(LoadedFileCaption(almost, "/x.vlg"), almost + " - [/x.vlg]");
}

// The commands depend on the active view's type and on how many normal views remain.
TEST(CloseViewRules, DependOnTheActiveViewAndTheNormalViews) {
    TViewCategory root;
    TViewManager views(nullptr, &root);
    TView& all = views.Add("All", vtNormal);
    views.SetActiveView(&all);
    TCloseViewStates states = CloseViewStates(views);
    EXPECT_FALSE(states.CloseView); // the last normal view stays
    EXPECT_FALSE(states.CloseOtherViews);
    EXPECT_FALSE(states.MakeViewPersistent);

    // An auto view next to the active normal view enables closing the others. "All" itself still
    // can't close, being the only normal view.
    TView& autoView = views.Add("Auto", vtAutoView);
    states = CloseViewStates(views);
    EXPECT_FALSE(states.CloseView);
    EXPECT_TRUE(states.CloseOtherViews);

    // An active auto view can be closed or made persistent. Closing the others stays off here.
    views.SetActiveView(&autoView);
    states = CloseViewStates(views);
    EXPECT_TRUE(states.CloseView);
    EXPECT_FALSE(states.CloseOtherViews);
    EXPECT_TRUE(states.MakeViewPersistent);

    // A second normal view lifts the last-normal-view rule, so "All" becomes closable too.
    TView& second = views.Add("Second", vtNormal);
    views.SetActiveView(&second);
    EXPECT_TRUE(CloseViewStates(views).CloseView);
    EXPECT_TRUE(CanCloseView(all, views));

    // A manager with no views, and so no active one, turns every command off.
    TViewManager empty(nullptr, &root);
    states = CloseViewStates(empty);
    EXPECT_FALSE(states.CloseView || states.CloseOtherViews || states.MakeViewPersistent);
}

TEST(ProjectName, RefusesEmptyNamesAndTheReservedCharacters) {
    struct TCase {
        const char* Name;
        bool Accepted;
    };
    const TCase cases[] = {
        {"Release", true},  {"a:b", true},   {" spaced name ", true}, {"", false},
        {"   ", false},     {"a?b", false},  {"a/b", false},          {"a\\b", false},
        {"a*b", false},     {"a\"b", false}, {"a<b", false},          {"a>b", false},
        {"a|b", false},
    };
    for (const TCase& c : cases) {
        const QString error = ProjectNameError(QString::fromUtf8(c.Name));
        EXPECT_EQ(error.isEmpty(), c.Accepted) << c.Name;
    }
    EXPECT_EQ(ProjectNameError(""), "You need to specify a name for the project.");
    EXPECT_TRUE(ProjectNameError("a?").startsWith("The specified name for the project contains"));
}

} // namespace
