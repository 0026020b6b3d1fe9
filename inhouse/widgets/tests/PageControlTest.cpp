/*
 * Tests the page control in two layers. TPageControlRules keeps tab widths, the active page, the
 * first visible tab and the hot buttons, and turns a width and mouse input into tab places, arrow
 * states and actions without any widget. TOstrelPageControl with its TOstrelTabSheet pages owns
 * the sheets, shows the active one and reports changes, activation questions and close requests
 * through callbacks. Rule tests aim at buttons through ButtonRect centres so no position is
 * hard-coded. The colour and dark-mode hooks live in one shared appearance object, so every test
 * that installs them clears them again before it ends.
 */
#include "WidgetTestApp.h"
#include "inhouse/OstrelPageControlUnit.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <memory>
#include <vector>

using namespace inhouse;

namespace {

// Adds one page per width in order and then sets the active index as given, so -1 reaches
// SetActivePage unchanged. useControls decides whether the 76-pixel button area exists.
TPageControlRules RulesWith(std::vector<int> widths, int active, bool useControls = true) {
    TPageControlRules rules;
    rules.SetUseControls(useControls);
    for (int w : widths)
        rules.AddPage(w);
    rules.SetActivePage(active);
    return rules;
}

// Tests click and hover at a button's centre, so they keep working if the button sizes change.
QPoint Centre(TPageControlButton button, int width) {
    return TPageControlRules::ButtonRect(button, width).center();
}

} // namespace

TEST(TPageControlRules, RemovalTable) {
    const struct {
        int Count, Active, Removed;
        bool WasActive;
        // The table checks both results of a removal: whether the active page was removed, and
        // which index is active afterwards.
        int Expected; // NewActive when WasActive, else the active index after removal
    } cases[] = {
        {3, 2, 2, true, 1},   // the active last page: the new last page
        {3, 1, 1, true, 1},   // the active middle page: the page now at its index
        {3, 0, 0, true, 0},   //
        {1, 0, 0, true, -1},  // the only page: none
        {3, 2, 0, false, 1},  // before the active one: same sheet, one lower
        {3, 0, 2, false, 0},  // after it: unchanged
        {3, -1, 1, false, -1} // none active
    };
    for (const auto& c : cases) {
        // Every page is 50 pixels wide because only counts and indices matter here.
        TPageControlRules rules = RulesWith(std::vector<int>(static_cast<size_t>(c.Count), 50), c.Active);
        const TPageControlRules::TRemoval removal = rules.RemovePage(c.Removed);
        EXPECT_EQ(removal.WasActive, c.WasActive) << c.Count << "/" << c.Active << "/" << c.Removed;
        // A removed active page reports the new index in the removal result; otherwise the rules'
        // own index is read. For example, removing page 0 while page 2 is active leaves that sheet
        // at index 1.
        EXPECT_EQ(removal.WasActive ? removal.NewActive : rules.ActivePage(), c.Expected)
            << c.Count << "/" << c.Active << "/" << c.Removed;
        EXPECT_EQ(rules.PageCount(), c.Count - 1);
    }
}

// In 300 pixels tab 0 ends at 154 and needs 154 + 76 = 230, so it fits; tab 1 ends at 306 and
// overflows. The right arrow therefore has tabs left to scroll.
TEST(TPageControlRules, RemovalClampsTheFirstVisibleTab) {
    // Five wide tabs in a narrow control: scroll until the last one is the first visible.
    TPageControlRules rules = RulesWith({150, 150, 150, 150, 150}, 4);
    const int width = 300;
    // Each click that scrolls moves the first visible tab up by one, as MouseDownTable shows, so
    // the loop stops only when tab 4 is first.
    while (rules.MouseDown(Qt::LeftButton, Centre(pcbRight, width), width).Kind ==
           TPageControlAction::Scrolled) {
    }
    ASSERT_EQ(rules.FirstVisibleTab(), 4);
    // With page 4 gone only indices 0 to 3 exist, so the first visible tab has to drop to 3 for
    // Layout to return any place.
    rules.RemovePage(4);
    EXPECT_EQ(rules.FirstVisibleTab(), 3) << "a first visible tab past the end paints nothing";
    EXPECT_FALSE(rules.Layout(width).empty());
    // Removing from the end until no pages are left should reset the first visible tab to 0.
    while (rules.PageCount() > 0)
        rules.RemovePage(rules.PageCount() - 1);
    EXPECT_EQ(rules.FirstVisibleTab(), 0);
    EXPECT_TRUE(rules.Layout(width).empty());
}

TEST(TPageControlRules, TabVisibilityAndMakingTabsVisible) {
    // Tabs at 4..104, 106..206, 208..308; with the button area a tab fits when its end + 76
    // is within the width.
    TPageControlRules rules = RulesWith({100, 100, 100}, 0);
    EXPECT_EQ(TPageControlRules::kButtonAreaWidth, 76);
    // Tab 1 ends at 206, and 206 + 76 = 282, so it fits a width of 282 but not 281. A tab before
    // the first visible one is never visible, whatever the width.
    EXPECT_TRUE(rules.TabVisible(1, 0, 282));
    EXPECT_FALSE(rules.TabVisible(1, 0, 281));
    EXPECT_TRUE(rules.TabVisible(0, 0, 10)) << "the first visible tab always counts as visible";
    EXPECT_FALSE(rules.TabVisible(0, 1, 1000));

    // Starting at tab 0, tab 2 ends at 308 and needs 384. Starting at tab 1, the tabs begin again
    // at 4, so tab 2 ends at 206 and needs exactly 282.
    rules.MakeTabVisible(2, 282);
    EXPECT_EQ(rules.FirstVisibleTab(), 1) << "the smallest first tab from which tab 2 fits";
    rules.MakeTabVisible(0, 282);
    EXPECT_EQ(rules.FirstVisibleTab(), 0);
    // In 50 pixels not even tab 2 alone fits, but it still becomes the first visible tab.
    rules.MakeTabVisible(2, 50);
    EXPECT_EQ(rules.FirstVisibleTab(), 2) << "at worst the tab itself";
}

TEST(TPageControlRules, LayoutAndArrows) {
    TPageControlRules rules = RulesWith({100, 100, 100}, 1);
    // Tabs start at x 4 with 2 pixels between them: tab 1 starts at 4 + 100 + 2 = 106, and tab 2
    // ends at 208 + 100 = 308.
    auto places = rules.Layout(1000);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0].X, 4);
    EXPECT_EQ(places[1].X, 106);
    EXPECT_EQ(places[2].End, 308);
    EXPECT_TRUE(rules.LeftArrowEnabled());
    EXPECT_TRUE(rules.RightArrowEnabled()) << "the active page is not the last";

    rules.SetActivePage(2);
    // Layout runs again after the active page changes, and only then are the arrows read; the
    // right arrow's state is taken from the latest layout.
    rules.Layout(1000);
    EXPECT_FALSE(rules.RightArrowEnabled());
    // At 250 pixels tab 0 ends at 104 and needs 180, so it fits. Tab 1 ends at 206 and needs 282,
    // so it overflows and is the last place returned. Tab 2 is left out and the right arrow comes
    // on.
    places = rules.Layout(250);
    EXPECT_EQ(places.size(), 2u) << "the first tab that overflows is the last painted";
    EXPECT_TRUE(rules.RightArrowEnabled());
}

TEST(TPageControlRules, MouseDownTable) {
    const int width = 1000;
    // The gap point lies between tab 0's end at 104 and tab 1's start at 106. Tab 2 spans 208 to
    // 308. A y of 200 is far below the 20-pixel tab height set in each case.
    const QPoint gap(105, 10), tab0(50, 10), tab2(250, 10), belowTabs(50, 200);
    const struct {
        const char* What;
        int Active;
        bool CanClose;
        Qt::MouseButton Button;
        QPoint Point;
        TPageControlAction::TKind Kind;
        int Index;
    } cases[] = {
        {"close button", 1, true, Qt::LeftButton, Centre(pcbClose, width), TPageControlAction::Close, 1},
        {"close not allowed", 1, false, Qt::LeftButton, Centre(pcbClose, width), TPageControlAction::None,
         -1},
        {"menu button", 1, false, Qt::LeftButton, Centre(pcbMenu, width), TPageControlAction::Menu, -1},
        {"left arrow, first tab visible", 1, true, Qt::LeftButton, Centre(pcbLeft, width),
         TPageControlAction::None, -1},
        {"right arrow", 1, true, Qt::LeftButton, Centre(pcbRight, width), TPageControlAction::Scrolled, -1},
        {"right arrow at the last page", 2, true, Qt::LeftButton, Centre(pcbRight, width),
         TPageControlAction::None, -1},
        {"middle click, inactive tab", 1, false, Qt::MiddleButton, tab0, TPageControlAction::Close, 0},
        {"middle click, active tab, closing refused", 0, false, Qt::MiddleButton, tab0,
         TPageControlAction::None, -1},
        {"middle click, active tab", 0, true, Qt::MiddleButton, tab0, TPageControlAction::Close, 0},
        {"right click activates", 1, true, Qt::RightButton, tab2, TPageControlAction::Activate, 2},
        {"click on the active tab", 2, true, Qt::LeftButton, tab2, TPageControlAction::None, -1},
        {"gap between tabs", 1, true, Qt::LeftButton, gap, TPageControlAction::None, -1},
        {"below the tabs", 1, true, Qt::LeftButton, belowTabs, TPageControlAction::None, -1},
    };
    for (const auto& c : cases) {
        TPageControlRules rules = RulesWith({100, 100, 100}, c.Active);
        rules.SetTabHeight(20);
        rules.SetCanCloseTab(c.CanClose);
        const TPageControlAction action = rules.MouseDown(c.Button, c.Point, width);
        EXPECT_EQ(action.Kind, c.Kind) << c.What;
        EXPECT_EQ(action.Index, c.Index) << c.What;
        // Only a Scrolled result moves the first visible tab, by one; any other action leaves it
        // at 0.
        EXPECT_EQ(rules.FirstVisibleTab(), c.Kind == TPageControlAction::Scrolled ? 1 : 0) << c.What;
    }
}

// Without the button area, a click or a hover at a button's centre gives no action and no change
// of hot state.
TEST(TPageControlRules, ButtonsAreInertWithoutTheButtonArea) {
    TPageControlRules rules = RulesWith({100, 100, 100}, 1, false);
    EXPECT_EQ(rules.MouseDown(Qt::LeftButton, Centre(pcbRight, 400), 400).Kind, TPageControlAction::None);
    EXPECT_EQ(rules.MouseMove(Centre(pcbClose, 400), 400), 0u);
}

// MouseMove and MouseLeave return a mask with bit 1 << button set for each button whose hot state
// flipped. Entering the menu button sets its bit, moving inside it gives 0, moving onto close
// flips both menu and close, and leaving clears close alone.
TEST(TPageControlRules, HotButtonsFlipOnEnterAndLeave) {
    TPageControlRules rules = RulesWith({100}, 0);
    EXPECT_EQ(rules.MouseMove(Centre(pcbMenu, 400), 400), 1u << pcbMenu);
    EXPECT_TRUE(rules.Hot(pcbMenu));
    EXPECT_EQ(rules.MouseMove(Centre(pcbMenu, 400) + QPoint(1, 0), 400), 0u) << "still inside";
    EXPECT_EQ(rules.MouseMove(Centre(pcbClose, 400), 400), (1u << pcbMenu) | (1u << pcbClose));
    EXPECT_EQ(rules.MouseLeave(), 1u << pcbClose);
    EXPECT_FALSE(rules.Hot(pcbClose));
}

TEST(TPageControlRules, TabWidthsAndButtonGeometry) {
    // TabWidth adds 10 to the caption width: 80 gives 90, and 500 is cut to 200 and gives 210. A
    // second argument of 16 adds 18 more, giving 108.
    EXPECT_EQ(TPageControlRules::TabWidth(80, -1), 90);
    EXPECT_EQ(TPageControlRules::TabWidth(80, 16), 108);
    EXPECT_EQ(TPageControlRules::TabWidth(500, -1), 210) << "captions are cut at 200 pixels";
    // Buttons are 16 pixels square at y 5. At width 400 the close button sits at x 380 and the
    // left arrow at 326, both inside the last 76 pixels.
    EXPECT_EQ(TPageControlRules::ButtonRect(pcbClose, 400), QRect(380, 5, 16, 16));
    EXPECT_EQ(TPageControlRules::ButtonRect(pcbLeft, 400), QRect(326, 5, 16, 16));
}

namespace {

// Each test gets a 600 by 300 control whose OnChange callback increments FChanges, so the tests
// can count change notifications. WidgetTestApp runs before the widget is built.
class PageControl : public ::testing::Test {
protected:
    void SetUp() override {
        WidgetTestApp();
        FControl = std::make_unique<TOstrelPageControl>();
        FControl->resize(600, 300);
        FControl->SetOnChange([this] { ++FChanges; });
    }

    // The control becomes the sheet's parent widget, as TheFirstPageAddedIsActivated checks; the
    // fixture keeps only a raw pointer to the sheet.
    TOstrelTabSheet* Add(const QString& caption) {
        auto* sheet = new TOstrelTabSheet;
        sheet->SetTabCaption(caption);
        FControl->AddPage(sheet);
        return sheet;
    }

    std::unique_ptr<TOstrelPageControl> FControl;
    int FChanges = 0;
};

} // namespace

// Only the first page added becomes active and fires OnChange. Later pages stay hidden, and the
// active sheet fills the control below ContentTop.
TEST_F(PageControl, TheFirstPageAddedIsActivated) {
    TOstrelTabSheet* first = Add("First");
    EXPECT_EQ(FControl->ActivePage(), first);
    EXPECT_EQ(FChanges, 1);
    EXPECT_EQ(first->PageControl(), FControl.get());
    EXPECT_EQ(first->parentWidget(), FControl.get());
    TOstrelTabSheet* second = Add("Second");
    EXPECT_EQ(FControl->ActivePageIndex(), 0);
    EXPECT_EQ(FChanges, 1);
    EXPECT_TRUE(first->isVisibleTo(FControl.get()));
    EXPECT_FALSE(second->isVisibleTo(FControl.get()));
    EXPECT_EQ(second->PageIndex(), 1);
    EXPECT_EQ(first->geometry(),
              QRect(0, FControl->Rules().ContentTop(), 600, 300 - FControl->Rules().ContentTop()));
}

TEST_F(PageControl, DeletingSheetsFollowsTheRemovalRules) {
    Add("A");
    TOstrelTabSheet* b = Add("B");
    TOstrelTabSheet* c = Add("C");
    FControl->SetActivePage(c);
    FChanges = 0;
    // Deleting a sheet directly takes it out of the control. Here the deleted sheet is the active
    // last page, so the new last page becomes active and one change fires.
    delete c;
    EXPECT_EQ(FControl->ActivePage(), b) << "the new last page";
    EXPECT_TRUE(b->isVisibleTo(FControl.get()));
    EXPECT_EQ(FChanges, 1);
    // Page 0 lies before the active page, so b stays active but moves from index 1 to 0, and that
    // counts as a change too.
    delete FControl->GetPages(0);
    EXPECT_EQ(FControl->ActivePage(), b);
    EXPECT_EQ(FControl->ActivePageIndex(), 0);
    EXPECT_EQ(FChanges, 2) << "a page before the active one changes its index";
    delete b;
    EXPECT_EQ(FControl->ActivePageIndex(), -1);
    EXPECT_EQ(FControl->PageCount(), 0);
    // Painting must still work with no pages left.
    FControl->grab(); // paints the empty page area
}

// OnCanCloseTab runs when a page becomes active, not when an inactive page is added, so adding B
// leaves the count at 1. Its answer decides whether a click on the close button sends
// OnCloseClick.
TEST_F(PageControl, CanCloseIsAskedAtEveryActivationAndGatesTheCloseButton) {
    bool allow = false;
    int asked = 0;
    std::vector<int> closeRequests;
    FControl->SetOnCanCloseTab([&](bool& canClose) {
        ++asked;
        canClose = allow;
    });
    FControl->SetOnCloseClick([&](int index) { closeRequests.push_back(index); });
    FControl->SetUseControls(true);
    Add("A");
    Add("B");
    EXPECT_EQ(asked, 1);
    const QPoint close = Centre(pcbClose, FControl->width());
    QTest::mouseClick(FControl.get(), Qt::LeftButton, {}, close);
    EXPECT_TRUE(closeRequests.empty());
    allow = true;
    // Activating page 1 asks again, and this time the answer allows closing.
    FControl->SetActivePageIndex(1);
    EXPECT_EQ(asked, 2);
    QTest::mouseClick(FControl.get(), Qt::LeftButton, {}, close);
    EXPECT_EQ(closeRequests, std::vector<int>{1});
    EXPECT_EQ(FControl->PageCount(), 2) << "closing is the owner's decision";
}

TEST_F(PageControl, ClicksOnTabs) {
    std::vector<int> closeRequests;
    FControl->SetOnCloseClick([&](int index) { closeRequests.push_back(index); });
    FControl->SetOnCanCloseTab([](bool& canClose) { canClose = false; });
    Add("Alpha");
    Add("Beta");
    // The point is 5 pixels into the second tab: tabs begin at x 4, and a 2-pixel gap follows tab
    // 0's measured width. y lies halfway down the tab height.
    const int y = 3 + FControl->Rules().TabHeight() / 2;
    const int secondTab = 4 + FControl->Rules().TabWidthOf(0) + 2 + 5;
    QTest::mouseClick(FControl.get(), Qt::MiddleButton, {}, QPoint(secondTab, y));
    EXPECT_EQ(closeRequests, std::vector<int>{1})
        << "closing an inactive tab is not the active tab's question";
    EXPECT_EQ(FControl->ActivePageIndex(), 0);
    QTest::mouseClick(FControl.get(), Qt::RightButton, {}, QPoint(secondTab, y));
    EXPECT_EQ(FControl->ActivePageIndex(), 1);
    // Once tab 1 is active, IndexOfTabAt gives -1 at the same point, just as MouseDown on the
    // active tab gives no action.
    EXPECT_EQ(FControl->IndexOfTabAt(secondTab, y), -1);
}

TEST_F(PageControl, CaptionsAreMeasuredAsPlainTextAndCut) {
    TOstrelTabSheet* sheet = Add("<b>Session</b> &Main");
    QFont bold = FControl->font();
    bold.setBold(true);
    // The expected width measures the raw string, tags and ampersand included, in a bold copy of
    // the control's font. Markup and the ampersand therefore count as ordinary characters.
    EXPECT_EQ(FControl->Rules().TabWidthOf(0),
              TPageControlRules::TabWidth(QFontMetrics(bold).horizontalAdvance("<b>Session</b> &Main"), -1));
    sheet->SetTabCaption(QString(300, u'W'));
    // 300 wide characters pass the 200-pixel cut, so the width is 210 in any font.
    EXPECT_EQ(FControl->Rules().TabWidthOf(0), 210);
    FControl->grab();
}

// Destroying the control deletes its sheets, which the QPointers then see as null, and OnChange
// does not fire along the way.
TEST_F(PageControl, DestroyingTheControlFreesItsPagesQuietly) {
    QPointer<TOstrelTabSheet> a = Add("A");
    QPointer<TOstrelTabSheet> b = Add("B");
    FChanges = 0;
    FControl.reset();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(FChanges, 0);
}

TEST_F(PageControl, ColourHooksReplaceTheDefaults) {
    // PageControlColor returns the given default until a colour hook is set. After that it returns
    // the hook's value for every name, 0 here for anything but the form background.
    EXPECT_EQ(PageControlColor(kPageFontColor, 0x123456u), 0x123456u);
    EXPECT_FALSE(PageControlDarkMode());
    PageControlAppearance().SetColorHook(
        [](const QString& name) { return name == kPageFormBackgroundColor ? 0x0000FFu : 0u; });
    PageControlAppearance().SetDarkModeHook([] { return true; });
    EXPECT_EQ(PageControlColor(kPageFormBackgroundColor, 0x123456u), 0x0000FFu);
    EXPECT_EQ(PageControlColor(kPageFontColor, 0x123456u), 0u) << "an installed hook answers every name";
    EXPECT_TRUE(PageControlDarkMode());
    Add("A");
    const QImage image = FControl->grab().toImage();
    // The pixel check shows the hook's 0x0000FF drawn as 255, 0, 0, so red sits in the lowest
    // byte.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 0, 0)) << "the tab band in the hook's colour";
    PageControlAppearance().SetColorHook(nullptr);
    PageControlAppearance().SetDarkModeHook(nullptr);
    EXPECT_EQ(PageControlColor(kPageFontColor, 0x123456u), 0x123456u);
}

namespace {

// Palette for the dark screenshot; its Base colour, 30, 30, 30, is what the dark tab band is
// expected to show.
QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(60, 60, 64));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Mid, QColor(90, 90, 96));
    return dark;
}

// Draws a control with more tabs than fit, the second one active and the menu button hot;
// saved as a PNG when VARLO_SCREENSHOT_DIR names a folder.
QImage Screenshot(const char* name) {
    TOstrelPageControl control;
    control.resize(640, 160);
    control.SetUseControls(true);
    // The six captions include markup, an ampersand and one too long for a tab, so cutting and
    // plain-text drawing both appear in the image.
    const char* captions[] = {"Main",
                              "Session <b>Network</b>",
                              "Database &Queries",
                              "Watches",
                              "A caption far too long to be shown in full on one tab",
                              "Last"};
    for (const char* caption : captions) {
        auto* sheet = new TOstrelTabSheet;
        sheet->SetTabCaption(caption);
        control.AddPage(sheet);
    }
    control.SetActivePageIndex(1);
    const QPointF menu = TPageControlRules::ButtonRect(pcbMenu, control.width()).center();
    // The move is sent straight to the control, so its own hover handling marks the menu button
    // hot before the grab.
    QMouseEvent move(QEvent::MouseMove, menu, control.mapToGlobal(menu), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&control, &move);
    const QImage image = control.grab().toImage();
    if (const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    return image;
}

} // namespace

TEST_F(PageControl, PaintsTheLightAndTheDarkAppearance) {
    const QImage light = Screenshot("page-control-light");
    // The global palette and the dark-mode hook are changed only around the dark screenshot and
    // restored at once. The light check then uses the saved palette's Base, and later tests see
    // the defaults.
    const QPalette saved = QGuiApplication::palette();
    QGuiApplication::setPalette(DarkPalette());
    PageControlAppearance().SetDarkModeHook([] { return true; });
    const QImage dark = Screenshot("page-control-dark");
    PageControlAppearance().SetDarkModeHook(nullptr);
    QGuiApplication::setPalette(saved);

    EXPECT_EQ(light.pixelColor(1, 1), saved.color(QPalette::Base)) << "the tab band";
    EXPECT_EQ(dark.pixelColor(1, 1), QColor(30, 30, 30));
    // The close button's image differs between the sets.
    const QRect close = TPageControlRules::ButtonRect(pcbClose, 640);
    // Comparing the close button's area checks that the two appearances draw that button
    // differently.
    EXPECT_NE(light.copy(close), dark.copy(close));
}
