// The watches graph toolbox in the main window: entries added, edited and deleted through
// its dialog, the graph showing their series, the settings and the project file.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "LibrarySessionLog.h"
#include "MainWindowFixture.h"
#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/LogFileUnit.h"
#include "console/ProjectFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/TcpListenerUnit.h"
#include "inhouse/OstrelAutoHideUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/MainUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "ui/WatchesGraphEditUnit.h"
#include "ui/WatchesGraphToolboxUnit.h"

namespace {

using namespace console;

// Counter gets three values (1, 5, 3), Load gets one and State one string, so the graph entries
// below have known counts, ranges and averages.
void LogWatches(varlo::TVlSession& s) {
    s.WatchInteger("Counter", 1);
    s.WatchDouble("Load", 250);
    s.WatchInteger("Counter", 5);
    s.WatchString("State", "busy");
    s.WatchInteger("Counter", 3);
}

// Runs against a main window that receives on a free port. The constructor loads the servers and
// routes the toolbox's dialogs to Answer, so no dialog waits for input.
class WatchesGraphToolbox : public ui_test::TMainWindowFixture {
protected:
    WatchesGraphToolbox() : TMainWindowFixture(ui_test::ReceiveOnAFreePort) {
        FForm->LoadServers();
        Graph().SetDialogRunner([this](QDialog& dialog) { return Answer(dialog); });
    }

    ui::TWatchesGraphToolbox& Graph() { return FForm->ToolBoxDocks().WatchesGraph(); }

    // Answers the entry dialog with the next scripted name and colour (-1: as offered);
    // an empty queue cancels. The offered names and colour are kept.
    int Answer(QDialog& dialog) {
        // The reference cast throws std::bad_cast if the runner is ever handed another kind of
        // dialog, which fails the test.
        auto& form = dynamic_cast<ui::TWatchesGraphEditForm&>(dialog);
        Captions << form.windowTitle();
        QStringList offered;
        for (int i = 0; i < form.WatchComboBox()->count(); ++i)
            offered << form.WatchComboBox()->itemText(i);
        Offered.push_back(offered);
        OfferedColors.push_back(form.ColorIndex());
        if (Names.empty())
            return QDialog::Rejected;
        // Setting the edit text, instead of picking an item, lets a test enter names that are not
        // offered or that differ in spacing or case.
        form.WatchComboBox()->setEditText(Names.front().first);
        if (Names.front().second >= 0)
            form.SetColorIndex(Names.front().second);
        Names.pop_front();
        // accept runs the form's own checks. When it refuses a name the dialog stays open and the
        // runner still returns, which the name test relies on.
        form.accept();
        return form.result();
    }
    // Makes the given row current and the only selected one, which enables the edit and delete
    // commands.
    void Select(int row) {
        QTreeView* tree = Graph().Tree();
        tree->selectionModel()->setCurrentIndex(tree->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect);
    }

    std::deque<std::pair<QString, int>> Names;
    QStringList Captions;
    std::vector<QStringList> Offered;
    std::vector<int> OfferedColors;
};

// The toolbox starts auto-hidden on the bottom edge, with its content held by the auto-hide panel.
// Unhiding puts it back into the dock in the bottom area.
TEST_F(WatchesGraphToolbox, WaitsAutoHiddenAtTheBottomEdge) {
    auto* dock = FForm->findChild<QDockWidget*>(ui::TToolBoxDocks::kWatchesGraphDock);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), "Watches Graph");
    inhouse::TOstrelAutoHideDocks& autoHide = FForm->AutoHideDocks();
    EXPECT_EQ(autoHide.AutoHideEdge(dock), Qt::BottomDockWidgetArea);
    ASSERT_NE(autoHide.Panel(dock), nullptr);
    EXPECT_EQ(autoHide.Panel(dock)->Content(), &Graph());
    autoHide.SetAutoHidden(dock, false);
    EXPECT_EQ(dock->widget(), &Graph());
    EXPECT_EQ(FForm->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
}

TEST_F(WatchesGraphToolbox, AddedEntryGraphsTheLibrarysWatchesWithScaleAndStatistics) {
    Load(LogWatches);
    // ' counter ' is trimmed and keeps its case as the series name, yet it still matches the
    // Counter watch, so the series gets all three values.
    Names = {{QStringLiteral(" counter "), -1}, {QStringLiteral("Load"), -1}};
    Graph().Add();
    Graph().Add();
    EXPECT_EQ(Captions, QStringList({"Add Graph Entry", "Add Graph Entry"}));
    EXPECT_EQ(Offered[0], QStringList({"Counter", "Load", "State"}));
    // A name already graphed is not offered again, and each new entry is offered the next colour
    // index.
    EXPECT_EQ(Offered[1], QStringList({"Load", "State"}));
    EXPECT_EQ(OfferedColors, (std::vector<int>{0, 1}));

    inhouse::TOstrelGraph& graph = *Graph().Graph();
    ASSERT_EQ(graph.Count(), 2);
    EXPECT_EQ(graph.Series(0)->Name(), "counter");
    EXPECT_EQ(graph.Series(0)->Color(), WatchesGraphColor(0).SeriesColor);
    EXPECT_EQ(graph.Series(0)->Count(), 3);
    EXPECT_EQ(graph.Series(0)->Scale(), 10);  // 5 scales to 50
    EXPECT_EQ(graph.Series(1)->Scale(), 0.1); // 250 scales to 25
    Graph().Tree()->selectAll();
    Graph().CopyToClipboard();
    // Each entry copies as two CRLF-ended lines: the name with its scale, then min..max with the
    // average. For counter, (1 + 5 + 3) / 3 = 3.
    EXPECT_EQ(QApplication::clipboard()->text(),
              "counter x10\r\n1..5 (Avg: 3)\r\nLoad x0.1\r\n250..250 (Avg: 250)\r\n");

    // More watches extend the same series.
    Load([](varlo::TVlSession& s) { s.WatchInteger("Counter", 20); });
    // A later Counter watch adds a point to the existing series instead of creating a new one, and
    // raises the entry's maximum to 20.
    EXPECT_EQ(graph.Count(), 2);
    EXPECT_EQ(graph.Series(0)->Count(), 4);
    EXPECT_EQ(Graph().Entries().Entry(0).Max(), 20);
}

TEST_F(WatchesGraphToolbox, TheGraphPaintsTheSeriesInItsColour) {
    Load(LogWatches);
    Names = {{QStringLiteral("Counter"), 8}};
    Graph().Add();
    Graph().resize(600, 500);
    Graph().show();
    QApplication::processEvents();
    inhouse::TOstrelGraph& graph = *Graph().Graph();
    // Paints into an image of the widget's size and counts pixels of colour 8's series colour,
    // looking only at rows above PlotHeight.
    QImage image(graph.size(), QImage::Format_ARGB32);
    graph.Paint(image);
    const QRgb red = inhouse::ToQColor(WatchesGraphColor(8).SeriesColor).rgb();
    int hits = 0;
    for (int y = 0; y < graph.PlotHeight(); ++y)
        for (int x = 0; x < image.width(); ++x)
            hits += image.pixel(x, y) == red;
    EXPECT_GT(hits, 9); // at least the squares of the points
}

// A blank name and a name that differs from a graphed one only in case are each refused with a
// message, so the two Add calls leave one entry.
TEST_F(WatchesGraphToolbox, TheDialogRefusesEmptyAndTakenNames) {
    Load(LogWatches);
    Names = {{QStringLiteral("Counter"), -1}};
    Graph().Add();
    Names = {{QStringLiteral("  "), -1}, {QStringLiteral("COUNTER"), -1}};
    Graph().Add(); // refused twice: each answer leaves the dialog open, the runner returns
    Graph().Add();
    EXPECT_EQ(Graph().Entries().Count(), 1);
    ASSERT_GE(FDialogs.Calls.size(), 2u);
    EXPECT_EQ(FDialogs.Calls[0].Message, "You need to enter a non-empty Watch name.");
    EXPECT_EQ(FDialogs.Calls[1].Message, "The specified Watch name already exists.");
}

// Editing offers every watch, the entry's own name included, and starts from the entry's colour 0.
// Renaming it to Load with colour 4 rebuilds the series from Load's single value.
TEST_F(WatchesGraphToolbox, EditOffersItsOwnNameAndRenames) {
    Load(LogWatches);
    Names = {{QStringLiteral("Counter"), -1}, {QStringLiteral("Load"), 4}};
    Graph().Add();
    Select(0);
    EXPECT_TRUE(Graph().EditAction()->isEnabled());
    Graph().Edit();
    EXPECT_EQ(Captions.last(), "Edit Graph Entry");
    EXPECT_EQ(Offered.back(), QStringList({"Counter", "Load", "State"}));
    EXPECT_EQ(OfferedColors.back(), 0);
    const TWatchesGraphEntry& entry = Graph().Entries().Entry(0);
    EXPECT_EQ(entry.Name(), "Load");
    EXPECT_EQ(entry.ColorIndex(), 4);
    EXPECT_EQ(Graph().Graph()->Series(0)->Name(), "Load");
    EXPECT_EQ(Graph().Graph()->Series(0)->Count(), 1);
}

// With no scripted answer the confirmation is declined and all three entries stay. After Yes, the
// Load row is removed, and State moves into row 1 and becomes current and selected.
TEST_F(WatchesGraphToolbox, DeleteAsksThenSelectsTheNextRow) {
    Load(LogWatches);
    Names = {{QStringLiteral("Counter"), -1}, {QStringLiteral("Load"), -1}, {QStringLiteral("State"), -1}};
    Graph().Add();
    Graph().Add();
    Graph().Add();
    Select(1);
    Graph().Delete(); // No
    EXPECT_EQ(Graph().Entries().Count(), 3);
    FDialogs.Answers = {inhouse::mrYes};
    Graph().Delete();
    ASSERT_EQ(Graph().Entries().Count(), 2);
    EXPECT_EQ(FDialogs.Calls.back().Message, "Really delete the selected Watches Graph entries?");
    EXPECT_EQ(Graph().Graph()->Count(), 2);
    EXPECT_EQ(Graph().Graph()->Series(1)->Name(), "State");
    EXPECT_EQ(Graph().Tree()->currentIndex().row(), 1); // State, which followed
    EXPECT_TRUE(Graph().Tree()->selectionModel()->isRowSelected(1, {}));
}

// The main menus reach the same commands: the entries from the Edit menu, the auto scroll
// from View > Auto Scroll.
TEST_F(WatchesGraphToolbox, TheMainMenusAddEditAndDeleteEntriesAndSwitchTheAutoScroll) {
    // Finds a menu action by its exact caption, ampersand included. A missing caption is recorded
    // as a failure and yields null.
    const auto item = [this](const char* menu, const char* caption) -> QAction* {
        for (QAction* action : FForm->findChild<QMenu*>(QString::fromLatin1(menu))->actions())
            if (action->text() == QLatin1String(caption))
                return action;
        ADD_FAILURE() << caption;
        return nullptr;
    };
    Load(LogWatches);
    QAction* add = item("EditMenu", "&Add Graph Entry...");
    QAction* edit = item("EditMenu", "Edit Grap&h Entry...");
    QAction* remove = item("EditMenu", "Delete Graph E&ntry");
    ASSERT_TRUE(add && edit && remove);
    // Edit and delete stay disabled until a row is current.
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    Names = {{QStringLiteral("Counter"), 3}};
    add->trigger();
    ASSERT_EQ(Graph().Entries().Count(), 1);
    EXPECT_EQ(Graph().Entries().Entry(0).Name(), "Counter");
    EXPECT_EQ(Graph().Entries().Entry(0).ColorIndex(), 3);

    Select(0);
    ASSERT_TRUE(edit->isEnabled());
    Names = {{QStringLiteral("Load"), -1}};
    edit->trigger();
    EXPECT_EQ(Captions.last(), "Edit Graph Entry");
    EXPECT_EQ(Graph().Entries().Entry(0).Name(), "Load");
    EXPECT_EQ(Graph().Graph()->Series(0)->Count(), 1);

    ASSERT_TRUE(remove->isEnabled());
    FDialogs.Answers = {inhouse::mrYes};
    remove->trigger();
    EXPECT_EQ(Graph().Entries().Count(), 0);
    // Deleting the last entry disables editing again.
    EXPECT_FALSE(edit->isEnabled());

    QAction* autoScroll = item("AutoScrollMenu", "Auto Scroll &Watches Graph");
    ASSERT_NE(autoScroll, nullptr);
    // The menu item flips the toolbox's auto scroll and shows it as its check state, whatever the
    // starting value.
    const bool before = Graph().GraphAutoScroll();
    autoScroll->trigger();
    EXPECT_EQ(Graph().GraphAutoScroll(), !before);
    EXPECT_EQ(autoScroll->isChecked(), !before);
}

// A stored resolution of 7 is beyond the known values and reads as seconds, while combo index 2
// selects hours. Done writes the combo index and the auto scroll flag, and a fresh toolbox
// initialized from the same config restores both.
TEST_F(WatchesGraphToolbox, SettingsRoundTripAndAResolutionPastDaysReadsAsSeconds) {
    FConfig->SetIntegerOption("WatchesGraph", "Resolution", 7);
    Graph().Init(*FConfig);
    EXPECT_EQ(Graph().GraphResolution(), inhouse::grSeconds);
    Graph().ResolutionComboBox()->setCurrentIndex(2);
    EXPECT_EQ(Graph().Graph()->Resolution(), inhouse::grHours);
    Graph().SetGraphAutoScroll(true);
    EXPECT_TRUE(Graph().AutoScrollAction()->isChecked());
    Graph().Done(*FConfig);
    EXPECT_EQ(FConfig->GetIntegerOption("WatchesGraph", "Resolution", 0), 2);
    EXPECT_TRUE(FConfig->GetBooleanOption("WatchesGraph", "AutoScroll", false));

    ui::TWatchesGraphToolbox fresh;
    fresh.Init(*FConfig);
    EXPECT_EQ(fresh.GraphResolution(), inhouse::grHours);
    EXPECT_EQ(fresh.ResolutionComboBox()->currentIndex(), 2);
    EXPECT_TRUE(fresh.GraphAutoScroll());
}

// The project keeps each entry's name and colour index. Loading it back rebuilds the series from
// the watches already received, three values for Counter.
TEST_F(WatchesGraphToolbox, TheWindowsProjectFileKeepsTheEntries) {
    Load(LogWatches);
    Names = {{QStringLiteral("Counter"), 6}, {QStringLiteral("Load"), 2}};
    Graph().Add();
    Graph().Add();
    FForm->ProjectManager().SaveProject(QStringLiteral("graphs"));
    Graph().Tree()->selectAll();
    FDialogs.Answers = {inhouse::mrYes};
    Graph().Delete();
    ASSERT_EQ(Graph().Entries().Count(), 0);

    FForm->ProjectManager().LoadProject(QStringLiteral("graphs"));
    ASSERT_EQ(Graph().Entries().Count(), 2);
    EXPECT_EQ(Graph().Entries().Entry(0).Name(), "Counter");
    EXPECT_EQ(Graph().Entries().Entry(0).ColorIndex(), 6);
    EXPECT_EQ(Graph().Entries().Entry(1).Color(), WatchesGraphColor(2).SeriesColor);
    EXPECT_EQ(Graph().Graph()->Series(0)->Count(), 3); // filled from the watches present
}

// Runs only when VARLO_SCREENSHOT_DIR is set. It logs the example program and waits up to 30
// seconds for its Requests and State watches before graphing three of its watches.
TEST_F(WatchesGraphToolbox, ScreenshotsOfTheExamplesWatches) {
    const QString dir = QString::fromLocal8Bit(qgetenv("VARLO_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    ASSERT_NO_FATAL_FAILURE(LogTheExampleProgram());
    TWatchManager& store = FForm->Project().Watches();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.Series("Requests") && store.Series("State"); }, 30000));
    Names = {{QStringLiteral("Iteration"), -1},
             {QStringLiteral("Progress"), -1},
             {QStringLiteral("Requests"), -1}};
    for (int i = 0; i < 3; ++i)
        Graph().Add();
    ASSERT_EQ(Graph().Entries().Count(), 3);
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    FForm->resize(1600, 1000); // after the first show, which places the window from the settings
    QApplication::processEvents();
    // The dock is sized to 380 pixels high and 900 wide before each style is grabbed.
    FForm->resizeDocks({FForm->findChild<QDockWidget*>(ui::TToolBoxDocks::kWatchesGraphDock)}, {380},
                       Qt::Vertical);
    FForm->resizeDocks({FForm->findChild<QDockWidget*>(ui::TToolBoxDocks::kWatchesGraphDock)}, {900},
                       Qt::Horizontal);
    Select(1);
    Graph().Tree()->setFocus();
    for (const char* style : {"Light", "Dark"}) {
        FConfig->SetStyleName(style);
        FAppearance->LoadStyle();
        FAppearance->PropagateChanges();
        QTest::qWait(300);
        FForm->grab().save(dir + "/watches-graph-" + style + ".png");
        Graph().grab().save(dir + "/watches-graph-toolbox-" + style + ".png");
    }
}

} // namespace
