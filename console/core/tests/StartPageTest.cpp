/*
 * Tests the start page's pure logic: the recent-log rows, the quick-search state machine, which
 * help-card links show, the web-address check, and the panel layout. TQuickSearch is driven by
 * TextEdited and Request calls in sequence. Each Request answers with nothing, a fresh find or a
 * find-next, depending on whether the text changed since the last search. ResetSearch turns the
 * next request back into a fresh find. The layout tests pin where the side-by-side and stacked
 * arrangements switch, and the rectangles each one gives.
 */
#include "console/StartPageUnit.h"

#include <gtest/gtest.h>

namespace {

using namespace console;

// Nine paths go in and only the first six come out, each captioned with its file name alone.
TEST(StartPage, RecentRowsAreTheFirstSixNamesWithoutTheirFolders) {
    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine << QStringLiteral("/logs/day %1/run%1.vlg").arg(i);
    const std::vector<TRecentLogRow> rows = RecentLogRows(nine);
    ASSERT_EQ(rows.size(), 6u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Caption, QStringLiteral("run%1.vlg").arg(i + 1));
        EXPECT_EQ(rows[i].FileName, nine[static_cast<qsizetype>(i)]);
    }
    // A path with no folder keeps its whole name as the caption.
    EXPECT_EQ(RecentLogRows({"/a/b.vlg", "c.vlg"}),
              (std::vector<TRecentLogRow>{{"b.vlg", "/a/b.vlg"}, {"c.vlg", "c.vlg"}}));
    EXPECT_TRUE(RecentLogRows({}).empty());
}

TEST(StartPage, QuickSearchStartsOnceThenContinuesUntilTheTextChanges) {
    struct TStep {
        const char* Edit; // nullptr: no edit before the Enter
        const char* Text;
        TQuickSearch::TRequest Expected;
    } steps[] = {
        {nullptr, "", TQuickSearch::qrNothing},
        {nullptr, "   ", TQuickSearch::qrNothing},
        {"order", "order", TQuickSearch::qrFind},
        {nullptr, "order", TQuickSearch::qrFindNext},
        {"order", "order", TQuickSearch::qrFindNext}, // the same text set again is no change
        {"orders", "orders", TQuickSearch::qrFind},
        {nullptr, "orders", TQuickSearch::qrFindNext},
        {"", "", TQuickSearch::qrNothing},
        {"orders", "orders", TQuickSearch::qrFind},
    };
    TQuickSearch search;
    int n = 0;
    for (const TStep& step : steps) {
        if (step.Edit)
            search.TextEdited(QString::fromLatin1(step.Edit));
        EXPECT_EQ(search.Request(QString::fromLatin1(step.Text)), step.Expected) << "step " << n;
        ++n;
    }
    // LastSearch keeps the last text that was actually searched.
    EXPECT_EQ(search.LastSearch(), "orders");
}

TEST(StartPage, ASearchThatFoundNothingStartsFromTheTopAgain) {
    TQuickSearch search;
    EXPECT_EQ(search.Request("missing"), TQuickSearch::qrFind);
    // After a reset, NewSearch is true and LastSearch is empty. The same text therefore searches
    // from the top again, not onward.
    search.ResetSearch(); // what the window does when nothing was found
    EXPECT_TRUE(search.NewSearch());
    EXPECT_TRUE(search.LastSearch().isEmpty());
    EXPECT_EQ(search.Request("missing"), TQuickSearch::qrFind);
    // FindRec builds a plain search: forward from the start, case-insensitive, with no whole-word
    // or regular-expression matching.
    const TFindRec rec = TQuickSearch::FindRec("Order");
    EXPECT_EQ(rec.Title, "Order");
    EXPECT_EQ(rec.Origin, foStart);
    EXPECT_TRUE(rec.DirectionForward);
    EXPECT_FALSE(rec.CaseSensitive || rec.WholeWordOnly || rec.RegularExpression);
}

// The folder test reports examplesThere for the examples folder and sourcesThere for any other
// folder. The captions show which links pass HelpLinkShown under those answers.
QStringList ShownCaptions(THelpCard card, bool examplesThere, bool sourcesThere) {
    QStringList shown;
    for (const THelpLink& link : HelpCardLinks(card, "/docs/examples/", "/docs/source/pellan/"))
        if (HelpLinkShown(link, [&](const QString& folder) {
                return folder == "/docs/examples/" ? examplesThere : sourcesThere;
            }))
            shown << link.Caption;
    return shown;
}

TEST(StartPage, CardsShowOnlyLinksWhoseTargetIsThere) {
    EXPECT_EQ(ShownCaptions(hcDotNet, true, true),
              QStringList({"Client Library on nuget", "Client Library Documentation", "Tutorial", "Examples",
                           "Examples on GitHub", "Varlo.Sink"}));
    // The logging adapters ship nothing: their buttons never show.
    EXPECT_EQ(ShownCaptions(hcPython, true, true),
              QStringList({"Client Library on PyPI", "Examples", "Examples on GitHub"}));
    // With the examples folder missing, the Java card drops its "Examples" link and keeps the
    // rest.
    EXPECT_EQ(ShownCaptions(hcJava, false, true),
              QStringList({"Client Library on Maven", "Client Library Documentation", "Tutorial",
                           "Examples on GitHub"}));
    EXPECT_EQ(ShownCaptions(hcPellan, false, false),
              QStringList({"Client Library Documentation", "Tutorial", "Examples on GitHub"}));
    // With its sources present, the Pellan card leads with a "Client Library" link that is absent
    // when they are missing.
    EXPECT_EQ(ShownCaptions(hcPellan, true, true).first(), "Client Library");
    // The tutorials open their own topics.
    EXPECT_EQ(HelpCardLinks(hcPellan, {}, {})[2].HelpTopic, 27);
    EXPECT_EQ(HelpCardLinks(hcJava, {}, {})[2].HelpTopic, 26);
    EXPECT_EQ(HelpCardLinks(hcDotNet, {}, {})[2].HelpTopic, 24);
    // Without a folder test a folder counts as missing.
    EXPECT_FALSE(HelpLinkShown({"Examples", hkFolder, "/docs/examples/", 0}, {}));
}

// The scheme is matched without regard to case. A scheme with no host, any other scheme, a bare
// path and empty text are all rejected.
TEST(StartPage, OnlyHttpAndHttpsAddressesWithAHostAreWebPages) {
    const struct {
        const char* Address;
        bool Web;
    } cases[] = {
        {"https://pypi.org/project/varlo/", true},
        {"http://maltrey.example/", true},
        {"HTTPS://maltrey.example/x", true},
        {"https://", false},
        {"ftp://maltrey.example/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:support@maltrey.example", false},
        {"/home/user/examples", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWebPageAddress(QString::fromLatin1(c.Address)), c.Web) << c.Address;
}

// The cases pin the boundary. 320 by 319 is side by side. Being 319 wide, square or taller than
// wide stacks the panels.
TEST(StartPage, PanelsStandSideBySideOnlyInAWideEnoughArea) {
    const struct {
        int Width, Height;
        bool SideBySide;
    } cases[] = {
        {900, 300, true},  {320, 319, true},  {319, 200, false},
        {400, 400, false}, {300, 900, false}, {0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArrangeStartPagePanels(c.Width, c.Height, 150, 120, 0).SideBySide, c.SideBySide)
            << c.Width << "x" << c.Height;
}

TEST(StartPage, SideBySideThirdsMeetAndStackedPanelsFollowEachOther) {
    // 901 pixels split into thirds: the first panel is 300 wide, the next ones start one pixel
    // past the previous right edge, and the last ends at 900. The last argument, 420, becomes the
    // side-by-side panel height.
    const TStartPagePanels wide = ArrangeStartPagePanels(901, 300, 150, 120, 420);
    EXPECT_EQ(wide.RecentFiles, QRect(0, 0, 300, 420));
    EXPECT_EQ(wide.QuickSearch.left(), wide.RecentFiles.right() + 1);
    EXPECT_EQ(wide.GettingStarted.left(), wide.QuickSearch.right() + 1);
    EXPECT_EQ(wide.GettingStarted.right(), 900);
    EXPECT_EQ(wide.ContentHeight, 420); // taller than the area: the scroll box scrolls
    // The content height is the larger of the panel height and the area height: 420 against 300
    // gives 420, and 420 against 600 gives 600.
    EXPECT_EQ(ArrangeStartPagePanels(900, 600, 150, 120, 420).ContentHeight, 600);

    // Stacked panels take the given heights 150 and 120 one under the other, so Getting Started
    // starts at 270.
    const TStartPagePanels tall = ArrangeStartPagePanels(280, 700, 150, 120, 420);
    EXPECT_EQ(tall.RecentFiles, QRect(0, 0, 280, 150));
    EXPECT_EQ(tall.QuickSearch, QRect(0, 150, 280, 120));
    EXPECT_EQ(tall.GettingStarted, QRect(0, 270, 280, kStackedGettingStartedHeight));
    EXPECT_EQ(tall.ContentHeight, 270 + kStackedGettingStartedHeight);
}

} // namespace
