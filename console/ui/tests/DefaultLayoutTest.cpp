/*
 * Checks the main window's dock layout on a first start with a 1000 × 700 window: which toolboxes
 * are auto-hidden, tabbed or shown, and how much room the views keep. Places snapshots every
 * dock's area, visibility, auto-hide state, extent, tab partners and in-sight rectangle, plus the
 * central widget as "(views)". Settle repeats that snapshot until it stops changing. SetUp writes
 * the window geometry to Config.ini, and each test calls Start to load it, show the window and
 * settle it. The tests then compare snapshots across Reset Toolboxes, repeated save and restore,
 * the delivered layout and a restart.
 */
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/DockingLayoutUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelAppearanceHooksUnit.h"
#include "inhouse/OstrelAutoHideUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/CategoriesToolBoxUnit.h"
#include "ui/DetailsToolBoxUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "ui/ViewWidgetUnit.h"

namespace {

using namespace console;
using Commands = ui::TMainCommands;

// Every toolbox dock the first test checks; each must be auto-hidden or tabbed with another dock.
const char* const kToolboxDocks[] = {"CategoriesDock",  "CallStackDock",   "DetailsDock",
                                     "WatchesDock",     "ViewerDock",      "StartPageDock",
                                     "ProcessFlowDock", "WatchesGraphDock"};

// Where one dock is: its area, whether it is auto-hidden (and how far its panel reaches),
// the docks tabbed with it and, for a dock in sight, its rectangle.
struct TDockPlace {
    Qt::DockWidgetArea Area;
    bool Visible;
    bool AutoHidden;
    int Extent;
    std::set<QString> TabbedWith;
    // Empty for a dock out of sight, so where a hidden or behind-the-front tab happens to lie
    // never makes two snapshots differ.
    QRect Geometry;
    // Compares every field, so Settle and the tests see a change in any one of them.
    bool operator==(const TDockPlace&) const = default;
};

// Prints a place in failure messages: the area as its enum number, then the tab partners in set
// order.
std::ostream& operator<<(std::ostream& os, const TDockPlace& p) {
    os << "area " << p.Area << (p.Visible ? " visible" : " hidden") << (p.AutoHidden ? " auto-hidden " : " ")
       << p.Extent << " [";
    for (const QString& name : p.TabbedWith)
        os << name.toStdString() << " ";
    return os << "] " << p.Geometry.x() << "," << p.Geometry.y() << " " << p.Geometry.width() << "x"
              << p.Geometry.height();
}

// The console's first start: no layout of the user's, a window of 1000 × 700 pixels.
class DefaultLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // Room for the window as the settings place it (the offscreen screen is 800 × 600).
        if (!QCoreApplication::instance() && qgetenv("QT_QPA_PLATFORM") == "offscreen")
            qputenv("QT_QPA_PLATFORM",
                    "offscreen:configfile=" VARLO_TEST_DATA_DIR "/offscreen-1600x1000.json");
        WidgetTestApp();
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The screen must exceed the 1000 × 700 window. The platform config above only applies
        // when no application exists yet, so a run after other tests in the same process may meet
        // the default screen and skip.
        if (!screen || screen->size().width() < 1100 || screen->size().height() < 800)
            GTEST_SKIP() << "needs a screen larger than 1000 x 700 (run on its own, as CTest does)";
        TConfigFile config(FDir.filePath("Config.ini"), FDir.path());
        config.SetWindowState(0);
        config.SetWindowLeft(50);
        config.SetWindowTop(50);
        config.SetWindowWidth(1000);
        config.SetWindowHeight(700);
        // Saved to the file so that Start's Load reads this geometry.
        config.SaveToFile();
    }

    // Replaces FConfig, and the window is built on *FConfig. A window from an earlier Start must
    // therefore be destroyed before Start is called again, as the restart and screenshot tests do.
    std::unique_ptr<ui::TMainForm> Start() {
        FConfig = std::make_unique<TConfigFile>(FDir.filePath("Config.ini"), FDir.path());
        FConfig->Load();
        FConfig->SetTcpListenOnStartup(false);
        FConfig->SetPipeListenOnStartup(false);
        auto form = std::make_unique<ui::TMainForm>(TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        Settle(*form);
        return form;
    }

    // Until the docks stop moving.
    static void Settle(ui::TMainForm& form) {
        std::map<QString, TDockPlace> last;
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents();
            std::map<QString, TDockPlace> now = Places(form);
            if (i > 2 && now == last)
                return;
            last = std::move(now);
            QTest::qWait(20);
        }
    }

    static QDockWidget* Dock(ui::TMainForm& form, const QString& name) {
        return form.findChild<QDockWidget*>(name);
    }

    static std::map<QString, TDockPlace> Places(ui::TMainForm& form) {
        std::map<QString, TDockPlace> places;
        inhouse::TOstrelAutoHideDocks& autoHide = form.AutoHideDocks();
        for (QDockWidget* dock : form.findChildren<QDockWidget*>()) {
            // Tabs behind the front one lie outside the window, where they were last.
            const bool inSight = dock->isVisible() && form.rect().contains(dock->geometry());
            TDockPlace place{form.dockWidgetArea(dock),
                             dock->isVisible(),
                             autoHide.IsAutoHidden(dock),
                             autoHide.AutoHideExtent(dock),
                             {},
                             inSight ? dock->geometry() : QRect()};
            for (QDockWidget* other : form.tabifiedDockWidgets(dock))
                place.TabbedWith.insert(other->objectName());
            places[dock->objectName()] = place;
        }
        // The central views are recorded like a dock with fixed fields, so only their rectangle
        // can differ between snapshots.
        places[QStringLiteral("(views)")] = {
            Qt::NoDockWidgetArea, true, false, 0, {}, form.centralWidget()->geometry()};
        return places;
    }

    QTemporaryDir FDir;
    TPacketDispatcher FDispatcher;
    std::unique_ptr<TConfigFile> FConfig;
};

TEST_F(DefaultLayout, TheViewsGetMostOfAThousandBySevenHundredWindow) {
    {
        TConfigFile config(FDir.filePath("Config.ini"), FDir.path());
        config.Load();
        // Turns on the session and time columns in the saved settings before the window starts;
        // the block's end closes this config before Start loads the file.
        config.SetColumnSession(true);
        config.SetColumnTime(true);
        config.SaveToFile();
    }
    auto form = Start();
    ASSERT_EQ(form->size(), QSize(1000, 700));
    EXPECT_FALSE(form->DockingLayoutLoaded());
    const QRect views = form->centralWidget()->geometry();
    EXPECT_GE(views.width(), 500);
    // The views must get at least half the width and two thirds of the height of the 1000 × 700
    // window.
    EXPECT_GE(views.height(), 467);

    // Title, session and time side by side in sight, at their stored widths.
    ui::TViewWidget* widget = form->ActiveViewWidget();
    ASSERT_NE(widget, nullptr);
    const int room = widget->viewport()->width();
    const TViewManager& manager = *form->Project().ViewManager();
    // The stored widths of title, session and time add up to 600 pixels, which must fit in the
    // view's viewport; every visible header section must also end inside it.
    const std::pair<int, int> columns[] = {{vcTitle, 400}, {vcSession, 100}, {vcTime, 100}};
    int right = 0;
    for (const auto& [column, width] : columns) {
        EXPECT_EQ(manager.GetColumnWidth(column), width) << column;
        right += width;
    }
    EXPECT_LE(right, room);
    QHeaderView* header = widget->Header();
    for (int section = 0; section < header->count(); ++section) {
        if (!header->isSectionHidden(section)) {
            EXPECT_LE(header->sectionViewportPosition(section) + header->sectionSize(section), room)
                << section;
        }
    }

    // Every other toolbox shares its place with another one or waits on an edge.
    for (const char* name : kToolboxDocks) {
        QDockWidget* dock = Dock(*form, name);
        ASSERT_NE(dock, nullptr) << name;
        EXPECT_TRUE(form->AutoHideDocks().IsAutoHidden(dock) || !form->tabifiedDockWidgets(dock).isEmpty())
            << name;
        EXPECT_TRUE(dock->toggleViewAction()->isChecked()) << name; // all of them count as shown
    }
    EXPECT_TRUE(Dock(*form, "StartPageDock")->isVisible()); // what a first start shows
}

TEST_F(DefaultLayout, ResetToolboxesGivesBackTheFirstStartGeometry) {
    auto form = Start();
    const std::map<QString, TDockPlace> first = Places(*form);
    QAction* reset = form->Commands().Action(Commands::cmResetToolboxes);

    // With nothing changed, nothing moves.
    reset->trigger();
    Settle(*form);
    EXPECT_EQ(Places(*form), first);

    // The toolboxes are unlocked before they are moved about.
    form->SetToolboxesLocked(false);
    inhouse::TOstrelAutoHideDocks& autoHide = form->AutoHideDocks();
    autoHide.SetAutoHidden(Dock(*form, "CategoriesDock"), false);
    autoHide.SetAutoHidden(Dock(*form, "DetailsDock"), true);
    // Six changes of different kinds: auto-hide switched both ways, a dock moved to another area,
    // one floated, one hidden, one resized.
    form->addDockWidget(Qt::BottomDockWidgetArea, Dock(*form, "StartPageDock"));
    Dock(*form, "ViewerDock")->setFloating(true);
    Dock(*form, "CallStackDock")->hide();
    form->resizeDocks({Dock(*form, "WatchesDock")}, {150}, Qt::Horizontal);
    Settle(*form);
    ASSERT_NE(Places(*form), first);
    reset->trigger();
    Settle(*form);
    const std::map<QString, TDockPlace> after = Places(*form);
    // Every dock of the first snapshot must be back in its place; compared by name, so a failure
    // names the dock.
    for (const auto& [name, place] : first) {
        ASSERT_TRUE(after.count(name)) << name.toStdString();
        EXPECT_EQ(after.at(name), place) << name.toStdString();
    }
}

TEST_F(DefaultLayout, ResetToolboxesLeavesEveryAutoHiddenToolboxIn) {
    auto form = Start();
    inhouse::TOstrelAutoHideDocks& autoHide = form->AutoHideDocks();
    // A toolbox counts as out when any auto-hide panel is visible or any dock is slid out.
    const auto anyOut = [&] {
        for (QDockWidget* dock : form->findChildren<QDockWidget*>())
            if (inhouse::TOstrelAutoHidePanel* panel = autoHide.Panel(dock); panel && panel->isVisible())
                return true;
        return autoHide.SlidOutDock() != nullptr;
    };
    QAction* reset = form->Commands().Action(Commands::cmResetToolboxes);
    // Clicked and sent back (the mouse stays on its tab), opened by the mouse resting on its
    // tab, or out.
    const std::function<void(QDockWidget*)> uses[] = {
        [&](QDockWidget* dock) {
            QTest::mouseClick(autoHide.Tab(dock), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return autoHide.Panel(dock)->isVisible(); }, 5000));
            autoHide.SlideIn();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !autoHide.Panel(dock)->isVisible(); }, 5000));
        },
        [&](QDockWidget* dock) {
            QTest::mouseMove(autoHide.Tab(dock));
            ASSERT_TRUE(QTest::qWaitFor([&] { return autoHide.SlidOutDock() == dock; }, 5000));
        },
        [&](QDockWidget* dock) { autoHide.SlideOut(dock); },
    };
    // Each of the three auto-hidden docks is tried with each of the three ways of bringing it out;
    // after each reset, all three must be auto-hidden again.
    for (const char* name : {"CategoriesDock", "ProcessFlowDock", "WatchesGraphDock"})
        for (const auto& use : uses) {
            QDockWidget* dock = Dock(*form, name);
            ASSERT_TRUE(autoHide.IsAutoHidden(dock)) << name;
            use(dock);
            reset->trigger();
            Settle(*form);
            QTest::qWait(800); // longer than the mouse rests on a tab before it opens
            EXPECT_FALSE(anyOut()) << name;
            for (const char* other : {"CategoriesDock", "ProcessFlowDock", "WatchesGraphDock"})
                EXPECT_TRUE(autoHide.IsAutoHidden(Dock(*form, other))) << other;
        }
}

// The layout is saved at every end and restored at every start: it must not creep.
TEST_F(DefaultLayout, RestoringTheSavedLayoutOnTheShownWindowMovesNothing) {
    auto form = Start();
    inhouse::TOstrelAutoHideDocks& autoHide = form->AutoHideDocks();
    ASSERT_TRUE(autoHide.IsAutoHidden(Dock(*form, "WatchesGraphDock")));
    ASSERT_EQ(autoHide.AutoHideEdge(Dock(*form, "WatchesGraphDock")), Qt::BottomDockWidgetArea);
    QByteArray state = autoHide.SaveState(kDockingMetaVersion);
    std::map<QString, TDockPlace> places = Places(*form);
    // Three rounds of restore on the shown window. Each must leave every place unchanged and save
    // the same bytes it restored, so repeated sessions cannot drift.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(autoHide.RestoreState(state, kDockingMetaVersion));
        Settle(*form);
        EXPECT_EQ(Places(*form), places) << "round " << round;
        const QByteArray again = autoHide.SaveState(kDockingMetaVersion);
        EXPECT_EQ(again, state) << "round " << round;
        state = again;
        places = Places(*form);
    }
}

TEST_F(DefaultLayout, TheDeliveredLayoutIsTheOneTheConsoleArranges) {
    QByteArray state;
    // The delivered resource must read as an accepted layout.
    ASSERT_EQ(ReadDockingLayout(QStringLiteral(":/ui/DefaultDocking.dat"), state), dcAccepted);
    auto form = Start();
    // Where each dock is and with whom, without the sizes.
    const auto arrangement = [&form] {
        std::map<QString, TDockPlace> places = Places(*form);
        for (auto& [name, place] : places) {
            place.Geometry = {};
            place.Extent = 0;
        }
        return places;
    };
    const std::map<QString, TDockPlace> delivered = arrangement();
    // Arranging the defaults on the running window must give the same arrangement the first start
    // showed.
    form->ToolBoxDocks().ArrangeDefault();
    Settle(*form);
    EXPECT_EQ(arrangement(), delivered);
}

TEST_F(DefaultLayout, AnUnpinnedToolboxSlidesOutOverTheViewsAndStaysUnpinnedAfterARestart) {
    QDockWidget* details = nullptr;
    {
        auto form = Start();
        inhouse::TOstrelAutoHideDocks& autoHide = form->AutoHideDocks();
        details = Dock(*form, "DetailsDock");
        // Clicking the title bar's pin button makes DetailsDock auto-hidden while its View menu
        // entry stays checked.
        QTest::mouseClick(autoHide.TitleBar(details)->PinButton(), Qt::LeftButton);
        ASSERT_TRUE(autoHide.IsAutoHidden(details));
        EXPECT_TRUE(details->toggleViewAction()->isChecked());

        QDockWidget* categories = Dock(*form, "CategoriesDock");
        ASSERT_TRUE(autoHide.IsAutoHidden(categories));
        QTest::mouseClick(autoHide.Tab(categories), Qt::LeftButton);
        inhouse::TOstrelAutoHidePanel* panel = autoHide.Panel(categories);
        // The panel is waited on until it reaches its full rectangle, which must overlap the
        // views.
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->geometry() == panel->FullRect(); }, 5000));
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(panel->geometry().intersects(form->centralWidget()->geometry()));
        EXPECT_TRUE(form->ToolBoxDocks().Categories().isVisible());
        // Moving focus to the view slides the panel back in; the dock stays auto-hidden.
        form->ActiveViewWidget()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, 5000));
        EXPECT_TRUE(autoHide.IsAutoHidden(categories));
    }
    // The earlier window was destroyed at the block's end, so this start reads the layout that
    // session saved.
    auto form = Start();
    EXPECT_TRUE(form->DockingLayoutLoaded());
    inhouse::TOstrelAutoHideDocks& autoHide = form->AutoHideDocks();
    details = Dock(*form, "DetailsDock");
    EXPECT_TRUE(autoHide.IsAutoHidden(details));
    EXPECT_EQ(autoHide.AutoHideEdge(details), Qt::RightDockWidgetArea);
    EXPECT_TRUE(autoHide.IsAutoHidden(Dock(*form, "CategoriesDock")));
    EXPECT_TRUE(details->toggleViewAction()->isChecked());

    // Hiding it from the View menu docks it first, so that it comes back docked.
    details->toggleViewAction()->trigger();
    EXPECT_FALSE(autoHide.IsAutoHidden(details));
    EXPECT_TRUE(details->isHidden());
    details->toggleViewAction()->trigger();
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(details->widget(), static_cast<QWidget*>(&form->ToolBoxDocks().Details()));
}

// Writes console/ui/resources/DefaultDocking.dat from the console's own arrangement at
// 1000 × 700: VARLO_WRITE_DEFAULT_DOCKING=<that file> --gtest_filter=DefaultLayout.Writes*
TEST_F(DefaultLayout, WritesTheDeliveredLayoutOnRequest) {
    // Writes nothing unless the environment names the target file.
    const QString file = QString::fromLocal8Bit(qgetenv("VARLO_WRITE_DEFAULT_DOCKING"));
    if (file.isEmpty())
        GTEST_SKIP() << "VARLO_WRITE_DEFAULT_DOCKING not set";
    auto form = Start();
    ASSERT_EQ(form->size(), QSize(1000, 700));
    form->ToolBoxDocks().ArrangeDefault();
    Settle(*form);
    WriteDockingLayout(file, form->AutoHideDocks().SaveState(kDockingMetaVersion));
}

// For review: the first start, light and dark, and an auto-hidden toolbox slid out.
TEST_F(DefaultLayout, ScreenshotsOfTheFirstStartOnRequest) {
    const QString dir = QString::fromLocal8Bit(qgetenv("VARLO_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    for (const char* style : {"Light", "Dark"}) {
        {
            TConfigFile config(FDir.filePath("Config.ini"), FDir.path());
            config.Load();
            config.SetFollowSystemStyle(false);
            config.SetStyleName(style);
            config.SaveToFile();
        }
        // Removing the saved layout makes each style's run a first start.
        QFile::remove(FDir.filePath("Docking.dat"));
        TConfigFile styleConfig(FDir.filePath("Config.ini"), FDir.path());
        styleConfig.Load();
        // The appearance objects live only for this pass; the window is reset and the dock and
        // page appearances released before the next style begins.
        ui::TAppearanceManager appearance(styleConfig, [] { return false; });
        ui::TSharedDataModule shared(styleConfig, appearance);
        ui::InstallAppearanceHooks(appearance); // the docks' glyphs follow the style
        appearance.LoadStyle();
        appearance.PropagateChanges();
        auto form = Start();
        QTest::qWait(200);
        form->grab().save(dir + "/first-start-" + style + ".png");
        inhouse::TOstrelAutoHideDocks& autoHide = form->AutoHideDocks();
        QDockWidget* flow = Dock(*form, "ProcessFlowDock");
        QTest::mouseClick(autoHide.Tab(flow), Qt::LeftButton);
        inhouse::TOstrelAutoHidePanel* panel = autoHide.Panel(flow);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->geometry() == panel->FullRect(); }, 5000));
        QTest::qWait(100);
        form->grab().save(dir + "/auto-hidden-slid-out-" + style + ".png");
        form.reset();
        inhouse::DockControlAppearance().Release();
        inhouse::PageControlAppearance().Release();
    }
}

} // namespace
