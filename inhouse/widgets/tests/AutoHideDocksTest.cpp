/*
 * Checks the auto-hide behaviour that TOstrelAutoHideDocks adds to a QMainWindow's docks.
 * Unpinning a dock moves its content into a panel, and that panel slides over the central views
 * from a tab on a strip along the dock's edge. Pinning, hiding or showing the dock puts it back
 * where it was. Each test builds a fresh window in which docks are placed in the window before
 * they are registered with the auto-hide object, and the window must be shown and active before
 * clicks and focus changes mean anything. The state tests check that SaveState and RestoreState
 * round-trip both the unpinned docks and the window layout.
 */
#include "WidgetTestApp.h"
#include "inhouse/OstrelAutoHideUnit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

using namespace inhouse;

namespace {

// A window with views in the middle, two docks on the left (tabbed) and one on the right.
class AutoHideDocks : public ::testing::Test {
protected:
    // The test application must exist before any widget is made, so it is called ahead of Make.
    AutoHideDocks() {
        WidgetTestApp();
        Make();
    }

    // Builds a fresh window and auto-hide object; the state tests call it again after resetting
    // FDocks, and reassigning FWindow then destroys the old window with its docks.
    void Make() {
        FWindow = std::make_unique<QMainWindow>();
        FWindow->resize(900, 600);
        FViews = new QPlainTextEdit;
        FViews->setObjectName("Views");
        FWindow->setCentralWidget(FViews);
        // The auto-hide object is built on the window after its central widget is set and before
        // any dock exists, since AddDock hands each new dock to it.
        FDocks = std::make_unique<TOstrelAutoHideDocks>(*FWindow);
        FDocks->SetSlideDuration(60); // slides run, but briefly
        FLeft = AddDock("Left", Qt::LeftDockWidgetArea);
        FTabbed = AddDock("Tabbed", Qt::LeftDockWidgetArea);
        // Tabifying puts Tabbed and Left in one tab group on the left, and raise makes Left the
        // front tab.
        FWindow->tabifyDockWidget(FLeft, FTabbed);
        FLeft->raise();
        FRight = AddDock("Right", Qt::RightDockWidgetArea);
    }

    // Names the dock and its line edit after name, so Content(name) can find the edit later. The
    // dock is placed in the window first and only then registered with FDocks.
    QDockWidget* AddDock(const QString& name, Qt::DockWidgetArea area) {
        auto* dock = new QDockWidget(name, FWindow.get());
        dock->setObjectName(name + "Dock");
        auto* content = new QLineEdit(dock);
        content->setObjectName(name + "Content");
        dock->setWidget(content);
        FWindow->addDockWidget(area, dock);
        FDocks->AddDock(dock);
        return dock;
    }

    // Only exposure is asserted; the wait for activation is not, so a window that never becomes
    // active lets the test go on instead of failing here.
    void Show() {
        FWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
        FWindow->activateWindow();
        (void)QTest::qWaitFor([&] { return FWindow->isActiveWindow(); }, 2000);
    }

    // Searches the whole window tree, so it still finds the line edit after it has been reparented
    // into an auto-hide panel.
    QLineEdit* Content(const char* name) { return FWindow->findChild<QLineEdit*>(QString(name) + "Content"); }

    // True once the dock's panel is visible and has reached its full rectangle, so the slide out
    // has finished; false if the dock has no panel or the slide does not end within 5 seconds.
    bool WaitOut(QDockWidget* dock) {
        TOstrelAutoHidePanel* panel = FDocks->Panel(dock);
        return panel &&
               QTest::qWaitFor([&] { return panel->isVisible() && panel->geometry() == panel->FullRect(); },
                               5000);
    }

    // True once the panel is hidden, which marks the end of a slide back in; false for a dock
    // without a panel or after 5 seconds.
    bool WaitIn(QDockWidget* dock) {
        TOstrelAutoHidePanel* panel = FDocks->Panel(dock);
        return panel && QTest::qWaitFor([&] { return !panel->isVisible(); }, 5000);
    }

    // Members are destroyed in reverse order, so FDocks goes before the window it was built on;
    // the views and docks belong to the window through Qt parenting.
    std::unique_ptr<QMainWindow> FWindow;
    std::unique_ptr<TOstrelAutoHideDocks> FDocks;
    QPlainTextEdit* FViews = nullptr;
    QDockWidget* FLeft = nullptr;
    QDockWidget* FTabbed = nullptr;
    QDockWidget* FRight = nullptr;
};

// The width is read before unpinning because the unpinned extent must keep it. After the click the
// dock is hidden but still counts as shown, its content sits two parents below the panel, and only
// the right strip is visible.
TEST_F(AutoHideDocks, ThePinButtonUnpinsTheDockOntoItsEdgesStrip) {
    Show();
    const int width = FRight->width();
    TOstrelDockTitleBar* title = FDocks->TitleBar(FRight);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(FRight->titleBarWidget(), title);
    QTest::mouseClick(title->PinButton(), Qt::LeftButton);

    EXPECT_TRUE(FDocks->IsAutoHidden(FRight));
    EXPECT_TRUE(FRight->isHidden());
    EXPECT_TRUE(FDocks->IsShown(FRight));
    EXPECT_TRUE(FRight->toggleViewAction()->isChecked()); // still counts as shown
    EXPECT_EQ(FRight->widget(), nullptr);
    EXPECT_EQ(Content("Right")->parentWidget()->parentWidget(), FDocks->Panel(FRight));
    EXPECT_EQ(FDocks->AutoHideEdge(FRight), Qt::RightDockWidgetArea);
    EXPECT_EQ(FDocks->AutoHideExtent(FRight), width);
    QToolBar* strip = FDocks->Strip(Qt::RightDockWidgetArea);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(FWindow->toolBarArea(strip), Qt::RightToolBarArea);
    ASSERT_NE(FDocks->Tab(FRight), nullptr);
    EXPECT_TRUE(FDocks->Tab(FRight)->isVisible());
    EXPECT_EQ(FDocks->Tab(FRight)->text(), "Right");
    EXPECT_FALSE(FDocks->Strip(Qt::LeftDockWidgetArea)->isVisible());
    EXPECT_EQ(FDocks->SlidOutDock(), nullptr);
}

// The extent 300 becomes the panel width. A click on the tab slides the panel out over the views
// and focuses its content; moving focus to the views slides it back while the dock stays unpinned.
TEST_F(AutoHideDocks, AClickOnTheTabSlidesThePanelOverTheViewsAndFocusElsewhereSlidesItBack) {
    Show();
    FDocks->SetAutoHidden(FRight, true, 300);
    QTest::mouseClick(FDocks->Tab(FRight), Qt::LeftButton);
    ASSERT_TRUE(WaitOut(FRight));
    TOstrelAutoHidePanel* panel = FDocks->Panel(FRight);
    EXPECT_EQ(FDocks->SlidOutDock(), FRight);
    EXPECT_TRUE(FDocks->Tab(FRight)->isChecked());
    // Over the views, against the right edge of the room the docks and views share.
    EXPECT_EQ(panel->width(), 300);
    EXPECT_TRUE(panel->geometry().intersects(FViews->geometry()));
    EXPECT_EQ(panel->geometry().right(), FViews->geometry().right());
    EXPECT_EQ(panel->geometry().top(), FViews->geometry().top()); // tabs behind others lie off the window
    EXPECT_EQ(panel->height(), FViews->height());
    EXPECT_TRUE(Content("Right")->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Content("Right")->hasFocus(); }, 2000));

    // Focus leaving the panel's content is what sends the panel back.
    FViews->setFocus();
    ASSERT_TRUE(WaitIn(FRight));
    EXPECT_EQ(FDocks->SlidOutDock(), nullptr);
    EXPECT_FALSE(FDocks->Tab(FRight)->isChecked());
    EXPECT_TRUE(FDocks->IsAutoHidden(FRight));

    // A second click on the tab, Escape and a click elsewhere also send it back.
    QTest::mouseClick(FDocks->Tab(FRight), Qt::LeftButton);
    ASSERT_TRUE(WaitOut(FRight));
    QTest::mouseClick(FDocks->Tab(FRight), Qt::LeftButton);
    ASSERT_TRUE(WaitIn(FRight));
    FDocks->SlideOut(FRight);
    ASSERT_TRUE(WaitOut(FRight));
    // Escape pressed inside the panel's content sends it back.
    QTest::keyClick(Content("Right"), Qt::Key_Escape);
    ASSERT_TRUE(WaitIn(FRight));
    FDocks->SlideOut(FRight, false);
    ASSERT_TRUE(WaitOut(FRight));
    // The views' top-left corner is outside the panel, which lies against the right edge.
    QTest::mouseClick(FViews->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(WaitIn(FRight));
}

// The hover delay is cut to 50 ms. Resting the mouse on the tab slides the panel out without
// taking focus. Moving to the far right of the views, away from the left panel, slides it back.
TEST_F(AutoHideDocks, RestingTheMouseOnTheTabSlidesOutUntilTheMouseLeaves) {
    Show();
    FDocks->SetAutoHidden(FLeft, true);
    FDocks->SetHoverDelay(50);
    QTest::mouseMove(FDocks->Tab(FLeft));
    ASSERT_TRUE(WaitOut(FLeft));
    EXPECT_FALSE(Content("Left")->hasFocus()); // hovering takes no focus
    QTest::mouseMove(FViews->viewport(), QPoint(FViews->viewport()->width() - 5, 5));
    ASSERT_TRUE(WaitIn(FLeft));
}

// Triggering an unpinned dock's toggle action pins it and hides it: the dock gets its content back
// and the left strip empties. Triggering again shows it in its old left tab group beside Left.
TEST_F(AutoHideDocks, HidingAnUnpinnedDockPinsItSoThatItComesBackDocked) {
    Show();
    FDocks->SetAutoHidden(FTabbed, true);
    QAction* toggle = FTabbed->toggleViewAction();
    ASSERT_TRUE(toggle->isChecked());
    toggle->trigger(); // the View menu
    EXPECT_FALSE(FDocks->IsAutoHidden(FTabbed));
    EXPECT_FALSE(FDocks->IsShown(FTabbed));
    EXPECT_TRUE(FTabbed->isHidden());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(FTabbed->widget(), Content("Tabbed"));
    EXPECT_FALSE(FDocks->Strip(Qt::LeftDockWidgetArea)->isVisible());
    toggle->trigger();
    EXPECT_TRUE(FTabbed->isVisible());
    EXPECT_EQ(FWindow->dockWidgetArea(FTabbed), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(FWindow->tabifiedDockWidgets(FTabbed).contains(FLeft));

    // The same from the panel's close button.
    FDocks->SetAutoHidden(FTabbed, true);
    // The panel must be fully out before its close button can be clicked.
    FDocks->SlideOut(FTabbed);
    ASSERT_TRUE(WaitOut(FTabbed));
    QTest::mouseClick(FDocks->Panel(FTabbed)->TitleBar()->CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(FDocks->IsAutoHidden(FTabbed));
    EXPECT_TRUE(FTabbed->isHidden());
    EXPECT_FALSE(toggle->isChecked());
}

// The panel's pin button returns the dock to its tab group with its content and shows the pin on
// the dock's own title bar again. Showing an unpinned dock directly from code also pins it and
// empties its strip.
TEST_F(AutoHideDocks, PinningPutsTheDockBackInItsPlaceAndShowingItDoesToo) {
    Show();
    FDocks->SetAutoHidden(FTabbed, true);
    FDocks->SlideOut(FTabbed);
    ASSERT_TRUE(WaitOut(FTabbed));
    QTest::mouseClick(FDocks->Panel(FTabbed)->TitleBar()->PinButton(), Qt::LeftButton);
    EXPECT_FALSE(FDocks->IsAutoHidden(FTabbed));
    EXPECT_TRUE(FTabbed->isVisible());
    EXPECT_EQ(FTabbed->widget(), Content("Tabbed"));
    EXPECT_TRUE(FWindow->tabifiedDockWidgets(FTabbed).contains(FLeft));
    EXPECT_TRUE(FDocks->TitleBar(FTabbed)->PinButton()->isVisible());

    FDocks->SetAutoHidden(FRight, true);
    FRight->show(); // the program shows it
    EXPECT_FALSE(FDocks->IsAutoHidden(FRight));
    EXPECT_EQ(FRight->widget(), Content("Right"));
    EXPECT_FALSE(FDocks->Strip(Qt::RightDockWidgetArea)->isVisible());
}

// Moving Tabbed to the bottom gives the saved layout something a fresh window does not have. The
// restore must therefore bring back both that layout and Right, unpinned with extent 250.
TEST_F(AutoHideDocks, TheStateKeepsWhichDocksAreUnpinnedAndTheWindowsLayout) {
    Show();
    FWindow->addDockWidget(Qt::BottomDockWidgetArea, FTabbed);
    FDocks->SetAutoHidden(FRight, true, 250);
    const QByteArray state = FDocks->SaveState(3);
    const QRect tabbed = FTabbed->geometry();

    // FDocks is reset first because it was built on the old window; Make then replaces FWindow.
    FDocks.reset();
    Make();
    Show();
    // The second argument is a version; restoring with another one, as with 4 below, fails.
    ASSERT_TRUE(FDocks->RestoreState(state, 3));
    EXPECT_TRUE(FDocks->IsAutoHidden(FRight));
    EXPECT_EQ(FDocks->AutoHideEdge(FRight), Qt::RightDockWidgetArea);
    EXPECT_EQ(FDocks->AutoHideExtent(FRight), 250);
    EXPECT_TRUE(FRight->toggleViewAction()->isChecked());
    EXPECT_EQ(FWindow->dockWidgetArea(FTabbed), Qt::BottomDockWidgetArea);
    // The geometry settles only after the restore's layout pass, so it is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FTabbed->geometry() == tabbed; }, 2000));
    FDocks->SlideOut(FRight);
    ASSERT_TRUE(WaitOut(FRight));
    EXPECT_EQ(FDocks->Panel(FRight)->width(), 250);

    // Restoring a state pins what it does not list; another version or a damaged state
    // changes nothing.
    const QByteArray bare = FWindow->saveState(3);
    EXPECT_FALSE(FDocks->RestoreState(state, 4));
    EXPECT_TRUE(FDocks->IsAutoHidden(FRight));
    // Cutting the last 3 bytes gives a damaged state; like the wrong version, it fails and leaves
    // Right unpinned.
    EXPECT_FALSE(FDocks->RestoreState(state.left(state.size() - 3), 3));
    EXPECT_TRUE(FDocks->IsAutoHidden(FRight));
    // The bare state comes from the window alone and lists no unpinned docks, so restoring it pins
    // Right. Right was hidden when that state was taken, so it stays hidden.
    ASSERT_TRUE(FDocks->RestoreState(bare, 3));
    EXPECT_FALSE(FDocks->IsAutoHidden(FRight));
    EXPECT_TRUE(FRight->isHidden()); // as the bare state has it
    EXPECT_EQ(FRight->widget(), Content("Right"));
}

// Saving what a restore gave gives the same state again: a window whose layout is saved
// and restored at every session keeps its docks where they are.
TEST_F(AutoHideDocks, RestoringAStateAndSavingItAgainChangesNothing) {
    // Collects the views' rectangle and each dock's, with an empty rectangle for a hidden dock, so
    // unpinned docks compare equal whatever geometry they last had.
    const auto geometries = [this] {
        std::vector<QRect> rects{FViews->geometry()};
        for (QDockWidget* dock : {FLeft, FTabbed, FRight})
            rects.push_back(dock->isVisible() ? dock->geometry() : QRect());
        return rects;
    };
    struct TCase {
        const char* Name;
        Qt::DockWidgetArea Unpinned;
    };
    // One case per edge that the unpinned Tabbed dock is moved to; Right always sits at the
    // bottom.
    const TCase cases[] = {{"bottom", Qt::BottomDockWidgetArea},
                           {"top", Qt::TopDockWidgetArea},
                           {"right", Qt::RightDockWidgetArea},
                           {"left", Qt::LeftDockWidgetArea}};
    for (const TCase& c : cases) {
        FDocks.reset();
        Make();
        Show();
        // One dock unpinned on the edge of the case, the others docked beside the views.
        FWindow->addDockWidget(c.Unpinned, FTabbed);
        FWindow->addDockWidget(Qt::BottomDockWidgetArea, FRight);
        // When Tabbed is also at the bottom, a horizontal split puts the two side by side instead
        // of stacking them.
        if (c.Unpinned == Qt::BottomDockWidgetArea)
            FWindow->splitDockWidget(FTabbed, FRight, Qt::Horizontal);
        // Right's height is set to 140 so each case starts from a known layout.
        FWindow->resizeDocks({FRight}, {140}, Qt::Vertical);
        // Lets the layout settle before Tabbed is unpinned with extent 180 and the state is saved.
        QCoreApplication::processEvents();
        FDocks->SetAutoHidden(FTabbed, true, 180);
        QTest::qWait(50);
        QByteArray state = FDocks->SaveState(1);
        std::vector<QRect> placed = geometries();
        // In each of three rounds the geometry must match the previous round and the saved bytes
        // must be identical, so repeated sessions never drift. After each restore, Tabbed must
        // still be unpinned and no panel slid out.
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(FDocks->RestoreState(state, 1)) << c.Name;
            QTest::qWait(50);
            EXPECT_EQ(geometries(), placed) << c.Name << " round " << round;
            const QByteArray again = FDocks->SaveState(1);
            EXPECT_EQ(again, state) << c.Name << " round " << round;
            state = again;
            placed = geometries();
            EXPECT_TRUE(FDocks->IsAutoHidden(FTabbed)) << c.Name;
            EXPECT_EQ(FDocks->SlidOutDock(), nullptr) << c.Name;
        }
    }
}

// A floating dock hides the pin button and ignores SetAutoHidden; docking it again brings the pin
// back. With only the closable feature, the close button shows and the float button does not.
TEST_F(AutoHideDocks, AFloatingDockHasNoPinAndStaysAsItIs) {
    Show();
    FRight->setFloating(true);
    EXPECT_FALSE(FDocks->TitleBar(FRight)->PinButton()->isVisible());
    FDocks->SetAutoHidden(FRight, true);
    EXPECT_FALSE(FDocks->IsAutoHidden(FRight));
    FRight->setFloating(false);
    EXPECT_TRUE(FDocks->TitleBar(FRight)->PinButton()->isVisible());
    // Only the buttons its features allow.
    FRight->setFeatures(QDockWidget::DockWidgetClosable);
    EXPECT_FALSE(FDocks->TitleBar(FRight)->FloatButton()->isVisible());
    EXPECT_TRUE(FDocks->TitleBar(FRight)->CloseButton()->isVisible());
}

// With the area at x 20, y 30, 600 by 400, a left panel starts at x 20, a right one at 20 + 600 −
// 200 = 420 and a bottom one at 30 + 400 − 150 = 280. An extent below kMinAutoHideExtent is raised
// to it. One too large is cut to 80 % of the side: 480 of 600 wide, or 320 of 400 high, which puts
// a bottom panel at 430 − 320 = 110.
TEST(AutoHidePanelRect, LiesAlongItsEdgeWithinBounds) {
    const QRect area(20, 30, 600, 400);
    const struct {
        Qt::DockWidgetArea Edge;
        int Extent;
        QRect Expected;
    } cases[] = {
        {Qt::LeftDockWidgetArea, 200, {20, 30, 200, 400}},
        {Qt::RightDockWidgetArea, 200, {420, 30, 200, 400}},
        {Qt::TopDockWidgetArea, 150, {20, 30, 600, 150}},
        {Qt::BottomDockWidgetArea, 150, {20, 280, 600, 150}},
        {Qt::LeftDockWidgetArea, 10, {20, 30, kMinAutoHideExtent, 400}}, // too narrow
        {Qt::LeftDockWidgetArea, 5000, {20, 30, 480, 400}},              // 80 % at most
        {Qt::BottomDockWidgetArea, 5000, {20, 110, 600, 320}},
    };
    for (const auto& c : cases) {
        // Names the edge in any failure from the loop body.
        SCOPED_TRACE(c.Edge);
        EXPECT_EQ(AutoHidePanelRect(c.Edge, area, c.Extent), c.Expected);
    }
}

} // namespace
