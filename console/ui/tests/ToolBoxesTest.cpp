/*
 * Checks the four toolboxes docked beside the log viewer (Details, Call Stack, Watches and Process
 * Flow) against entries loaded from session logs. LogFixture logs a process, a three-deep method
 * nesting, watches before and after it, and a thread. Most tests select one of those entries and
 * read the toolboxes' tree models through Cell and Column. TestModels attaches a fatal
 * QAbstractItemModelTester to each tree model, so an inconsistent model change fails the test when
 * it happens. The later tests compare rendered pixels across fonts and styles, and one saves
 * screenshots when asked to.
 */
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QHeaderView>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "LibrarySessionLog.h"
#include "MainWindowFixture.h"
#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/TcpListenerUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelAutoHideUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/CallstackToolBoxUnit.h"
#include "ui/DetailsToolBoxUnit.h"
#include "ui/MainUnit.h"
#include "ui/ProcessFlowToolBoxUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "ui/ViewWidgetUnit.h"
#include "ui/WatchesToolBoxUnit.h"

namespace {

using namespace console;

// Reads the display text of one cell; parent selects a child level, such as a process's threads in
// the flow tree.
QString Cell(const QTreeView* tree, int row, int column, const QModelIndex& parent = {}) {
    return tree->model()->index(row, column, parent).data().toString();
}

// Collects one column over all rows under parent, in model order.
QStringList Column(const QTreeView* tree, int column, const QModelIndex& parent = {}) {
    QStringList cells;
    for (int r = 0; r < tree->model()->rowCount(parent); ++r)
        cells << Cell(tree, r, column, parent);
    return cells;
}

std::unique_ptr<TWatch> MakeWatch(const QString& name, const QString& value) {
    auto watch = std::make_unique<TWatch>();
    watch->SetName(name);
    watch->SetValue(value);
    return watch;
}

// A nested method fixture with a process, a thread and watches, as the library logs it.
void LogFixture(varlo::TVlSession& s) {
    // Counter is 1 before the methods and 2 after them, so the watches at "top" and at "after"
    // differ.
    s.EnterProcess("Service");
    s.WatchInteger("Counter", 1);
    s.LogMessage("top");
    s.EnterMethod("Outer");
    s.WatchString("State", "busy");
    s.EnterMethod("Middle");
    s.EnterMethod("Inner");
    s.LogMessage("deep");
    s.LeaveMethod("Inner");
    s.LeaveMethod("Middle");
    s.LeaveMethod("Outer");
    s.WatchInteger("Counter", 2);
    // The thread is entered only after all three methods have been left.
    s.EnterThread("Worker 1");
    s.LogMessage("after");
}

class ToolBoxes : public ui_test::TMainWindowFixture {
protected:
    ToolBoxes() : TMainWindowFixture(ui_test::ReceiveOnAFreePort) { FForm->LoadServers(); }

    ui::TToolBoxDocks& Docks() { return FForm->ToolBoxDocks(); }
    QTreeView* DetailsTree() { return Docks().Details().Tree(); }
    QTreeView* CallstackTree() { return Docks().Callstack().Tree(); }
    QTreeView* FlowTree() { return Docks().ProcessFlow().Tree(); }
    QTreeView* LatestTree() { return Docks().Watches().LatestTree(); }
    QTreeView* SelectedTree() { return Docks().Watches().SelectedTree(); }
    // Tests call this before loading, so the testers see every later change to the models.
    void TestModels() {
        for (QTreeView* tree : {DetailsTree(), CallstackTree(), FlowTree(), LatestTree(), SelectedTree()})
            FTesters.push_back(std::make_unique<QAbstractItemModelTester>(
                tree->model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
    }

    // The testers are kept for the whole test, since a tester checks only while it exists.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> FTesters;
};

TEST_F(ToolBoxes, FourDocksUnderStableNamesBesideTheViewer) {
    for (const QString& name :
         {ui::TToolBoxDocks::kDetailsDock, ui::TToolBoxDocks::kCallStackDock, ui::TToolBoxDocks::kWatchesDock,
          ui::TToolBoxDocks::kProcessFlowDock, QStringLiteral("ViewerDock")}) {
        auto* dock = FForm->findChild<QDockWidget*>(name);
        ASSERT_NE(dock, nullptr) << name.toStdString();
        EXPECT_NE(FForm->dockWidgetArea(dock), Qt::NoDockWidgetArea);
    }
    EXPECT_EQ(FForm->findChild<QDockWidget*>(ui::TToolBoxDocks::kDetailsDock)->widget(), &Docks().Details());
}

TEST_F(ToolBoxes, EachToolboxFollowsTheSelectedEntry) {
    TestModels();
    Load(LogFixture);
    Select("deep");
    // Details shows 12 rows for a message: row 0 holds the title and row 4 the enclosing method.
    EXPECT_EQ(Column(DetailsTree(), 0).size(), 12);
    EXPECT_EQ(Cell(DetailsTree(), 0, 1), "deep");
    EXPECT_EQ(Cell(DetailsTree(), 4, 0), "Method");
    EXPECT_EQ(Cell(DetailsTree(), 4, 1), "Inner");
    // The call stack lists the innermost method first, and only the top row carries an icon.
    EXPECT_EQ(Column(CallstackTree(), 0), QStringList({"Inner", "Middle", "Outer"}));
    EXPECT_FALSE(CallstackTree()->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(CallstackTree()->model()->index(1, 0).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(Column(LatestTree(), 0), QStringList({"Counter", "State"}));
    EXPECT_EQ(Column(LatestTree(), 1), QStringList({"2", "busy"}));
    EXPECT_EQ(Column(FlowTree(), 0), QStringList({"Service"}));
    const QModelIndex service = FlowTree()->model()->index(0, 0);
    EXPECT_EQ(Column(FlowTree(), 0, service), QStringList({"Worker 1"}));
    // The process row is expanded to show its thread, and its column 4 reports the process state.
    EXPECT_TRUE(FlowTree()->isExpanded(service));
    EXPECT_EQ(Cell(FlowTree(), 0, 4), "Running");

    Select("top");
    EXPECT_EQ(Cell(DetailsTree(), 0, 1), "top");
    EXPECT_EQ(Cell(DetailsTree(), 4, 1), "<none>");
    EXPECT_TRUE(Column(CallstackTree(), 0).isEmpty());
}

TEST_F(ToolBoxes, DetailsFollowASelectionThatGrowsAroundTheSameEntry) {
    Load(LogFixture);
    Select("top");
    // Row 11 shows the time span of the selection, which is zero while one entry is selected.
    EXPECT_EQ(Cell(DetailsTree(), 11, 1), FShared->FormatTimeDiff(0));
    const TRowIndex deep = RowOf("deep");
    // Adding "deep" widens the span to the time between the two entries, while the title still
    // comes from the focused entry.
    View().SetRowSelected(deep, true); // the focused entry stays "top"
    const double span = View().Rows().Entry(deep)->Time() - View().Rows().Entry(RowOf("top"))->Time();
    EXPECT_EQ(Cell(DetailsTree(), 0, 1), "top");
    EXPECT_EQ(Cell(DetailsTree(), 11, 1), FShared->FormatTimeDiff(span));
}

TEST_F(ToolBoxes, DoubleClickInTheCallStackMovesTheView) {
    Load(LogFixture);
    Select("deep");
    ui::TCallstackToolBox& stack = Docks().Callstack();
    // Double-clicking the second stack row makes Middle's enter entry active, and the stack then
    // shows only Outer, which encloses it.
    stack.DoubleClicked(CallstackTree()->model()->index(1, 0)); // "Middle"
    ASSERT_NE(View().ActiveLogEntry(), nullptr);
    EXPECT_EQ(View().ActiveLogEntry()->Title(), "Middle");
    EXPECT_EQ(View().ActiveLogEntry()->LogEntryType(), ltEnterMethod);
    EXPECT_EQ(Column(CallstackTree(), 0), QStringList({"Outer"}));
    EXPECT_EQ(Cell(DetailsTree(), 0, 1), "Middle");
}

TEST_F(ToolBoxes, SelectionThatGoesAwayEmptiesEveryToolbox) {
    TestModels();
    FForm->resize(1200, 800);
    FForm->show();
    Load(LogFixture);
    Select("deep");
    // The Selected page is shown so that it is filled, and its emptying can be checked.
    Docks().Watches().SetPageIndex(1);
    ASSERT_EQ(Column(SelectedTree(), 0), QStringList({"Counter", "State"}));
    FForm->Project().ClearAll();
    // Painting must not touch a freed entry (ASan).
    (void)FForm->grab();
    EXPECT_EQ(DetailsTree()->model()->rowCount(), 0);
    EXPECT_EQ(CallstackTree()->model()->rowCount(), 0);
    EXPECT_EQ(SelectedTree()->model()->rowCount(), 0);
    EXPECT_EQ(LatestTree()->model()->rowCount(), 0);
    EXPECT_EQ(FlowTree()->model()->rowCount(), 0);
}

TEST_F(ToolBoxes, ClosingTheViewOfTheSelectionEmptiesTheToolboxes) {
    // A second view is created and made active, so the selected entry lives in a view that is
    // deleted afterwards.
    TView& second = FForm->Project().ViewManager()->Add("Second", vtNormal);
    FForm->Project().RootCategory()->AddView(&second);
    Load(LogFixture);
    FForm->Project().ViewManager()->SetActiveView(&second);
    Select("deep");
    ASSERT_EQ(CallstackTree()->model()->rowCount(), 3);
    FForm->Project().DeleteView(&second);
    (void)FForm->grab();
    // Another view becomes active with no active entry, and the toolboxes must follow it instead
    // of keeping the deleted view's entry.
    EXPECT_NE(FForm->Project().ActiveView(), nullptr);
    EXPECT_EQ(FForm->Project().ActiveView()->ActiveLogEntry(), nullptr);
    EXPECT_EQ(DetailsTree()->model()->rowCount(), 0);
    EXPECT_EQ(CallstackTree()->model()->rowCount(), 0);
}

TEST_F(ToolBoxes, LatestFollowsWatchesLiveAndSelectedOnlyWhenShown) {
    TestModels();
    Load(LogFixture);
    Select("top");
    ui::TWatchesToolBox& watches = Docks().Watches();
    ASSERT_EQ(watches.PageIndex(), 0);
    EXPECT_EQ(SelectedTree()->model()->rowCount(), 0); // not filled while hidden
    TProject& project = FForm->Project();
    // Both watch packets are applied as one batch between BeginUpdate and EndUpdate, and the list
    // is read only after the batch.
    project.BeginUpdate();
    project.NewPacket(MakeWatch("Alpha", "new"));
    project.NewPacket(MakeWatch("counter", "3"));
    project.EndUpdate();
    // "counter" takes over the row of "Counter", so names compare without case; the rows stay in
    // alphabetical order with the new Alpha first.
    EXPECT_EQ(Column(LatestTree(), 0), QStringList({"Alpha", "counter", "State"}));
    EXPECT_EQ(Column(LatestTree(), 1), QStringList({"new", "3", "busy"}));
    // The watch whose value just changed is shown in bold.
    EXPECT_TRUE(LatestTree()->model()->index(1, 0).data(Qt::FontRole).value<QFont>().bold());

    watches.SetPageIndex(1); // fills for the current selection
    EXPECT_EQ(Column(SelectedTree(), 0), QStringList({"Counter"}));
    EXPECT_EQ(Column(SelectedTree(), 1), QStringList({"1"}));
    Select("after");
    // At "after" both watches exist, and Counter shows its second value.
    EXPECT_EQ(Column(SelectedTree(), 1), QStringList({"2", "busy"}));
    watches.SetPageIndex(0);
    Select("top");
    EXPECT_EQ(Column(SelectedTree(), 1), QStringList({"2", "busy"})); // untouched while hidden
}

TEST_F(ToolBoxes, CopyTakesTheSelectedRowsOfTheShownList) {
    Load(LogFixture);
    Select("after");
    ui::TWatchesToolBox& watches = Docks().Watches();
    watches.SetPageIndex(1);
    // Only row 1, State, is selected; the copy writes one "name = value" line per row, each ending
    // in CRLF.
    SelectedTree()->selectionModel()->select(SelectedTree()->model()->index(1, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    watches.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "State = busy\r\n");

    // Rows 4 and then 0 are selected, but the copy lists them in model order.
    DetailsTree()->selectionModel()->select(DetailsTree()->model()->index(4, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    DetailsTree()->selectionModel()->select(DetailsTree()->model()->index(0, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Docks().Details().CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "Title = after\r\nMethod = <none>\r\n");

    // The first thread of the first process is made current, and copying it gives its five columns
    // joined by tabs.
    const QModelIndex thread = FlowTree()->model()->index(0, 0, FlowTree()->model()->index(0, 0));
    FlowTree()->setCurrentIndex(thread);
    Docks().ProcessFlow().CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text().split('\t').size(), 5);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Worker 1\t"));
    EXPECT_NE(Docks().ProcessFlow().GetActiveThread(), nullptr);
    EXPECT_EQ(Docks().ProcessFlow().GetActiveProcess(), FForm->Project().ProcessFlowManager().Processes()[0]);
}

TEST_F(ToolBoxes, ProcessFlowScrollsToItsLastRowOnceAfterABatch) {
    TestModels();
    FForm->resize(1200, 700);
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    // The dock is taken out of auto-hide so the tree has a real viewport to scroll.
    FForm->AutoHideDocks().SetAutoHidden(FForm->findChild<QDockWidget*>(ui::TToolBoxDocks::kProcessFlowDock),
                                         false);
    Docks().ProcessFlow().SetAutoScroll(true);
    std::vector<std::unique_ptr<TProcessFlowEntry>> kept;
    TProject& project = FForm->Project();
    project.BeginUpdate();
    // Thread 0 enters the process and 199 more threads enter it under process id 1, so the process
    // row gets 199 children.
    for (uint32_t t = 0; t < 200; ++t) {
        auto entry = std::make_unique<TProcessFlowEntry>();
        entry->SetProcessFlowType(t == 0 ? pfEnterProcess : pfEnterThread);
        entry->SetTitle(QStringLiteral("Thread %1").arg(t));
        entry->SetProcessId(1);
        entry->SetThreadId(t);
        entry->SetTime(45000.0);
        project.NewPacket(std::move(entry));
    }
    project.EndUpdate();
    const QModelIndex process = FlowTree()->model()->index(0, 0);
    ASSERT_EQ(FlowTree()->model()->rowCount(process), 199);
    const QModelIndex last = FlowTree()->model()->index(198, 0, process);
    // After the batch the last thread row must lie inside the viewport, so auto-scroll has run
    // once the batch ended.
    EXPECT_TRUE(FlowTree()->viewport()->rect().intersects(FlowTree()->visualRect(last)));
    // JumpToEntry makes the matching thread row current and returns true; for a null entry it
    // returns false.
    EXPECT_TRUE(Docks().ProcessFlow().JumpToEntry(project.ProcessFlowManager().Processes()[0]->Threads()[3]));
    EXPECT_EQ(FlowTree()->currentIndex(), FlowTree()->model()->index(3, 0, process));
    EXPECT_FALSE(Docks().ProcessFlow().JumpToEntry(nullptr));
}

TEST_F(ToolBoxes, SettingsKeepWidthsAndThePage) {
    Docks().Watches().SetPageIndex(1);
    Docks().Details().Tree()->setColumnWidth(0, 177);
    Docks().ProcessFlow().Tree()->setColumnWidth(2, 55);
    // Done writes the toolbox settings to the config, and fresh toolboxes read them back through
    // Init.
    Docks().Done(*FConfig);
    EXPECT_EQ(FConfig->GetIntegerOption("Watches", "PageIndex", 0), 1);
    EXPECT_EQ(FConfig->GetIntegerOption("Details", "Column0.Width", 0), 177);
    EXPECT_EQ(FConfig->GetIntegerOption("ProcessFlow", "Column2.Width", 0), 55);
    ui::TWatchesToolBox watches;
    watches.Init(*FConfig);
    EXPECT_EQ(watches.PageIndex(), 1);
    ui::TProcessFlowToolBox flow;
    flow.Init(*FConfig);
    EXPECT_EQ(flow.Tree()->columnWidth(2), 55);
    // Column 0, never set by the test, still comes out at least 135 pixels wide.
    EXPECT_GE(flow.Tree()->columnWidth(0), 135);
}

TEST_F(ToolBoxes, FollowTheExampleTour) {
    const QString file = FDir.filePath("tour.vlg");
    QProcess example;
    // The example program writes its log to the file named in its argument, and it must exit with
    // code 0 within 120 s before the file is read.
    example.start(QStringLiteral(VARLO_EXAMPLE_PROGRAM), {QStringLiteral("file(filename=\"%1\")").arg(file)});
    ASSERT_TRUE(example.waitForFinished(120000));
    ASSERT_EQ(example.exitCode(), 0);
    TNoProgress progress;
    // The file is loaded straight into the project, with no progress display.
    TLogFiles(FForm->Project(), progress).LoadLogFile(file, false);
    Select("Working");
    EXPECT_EQ(Column(CallstackTree(), 0), QStringList({"TWorker.Run"}));
    EXPECT_EQ(Cell(DetailsTree(), 4, 1), "TWorker.Run");
    EXPECT_EQ(Cell(DetailsTree(), 1, 1), "varlo_example");
    ASSERT_EQ(FlowTree()->model()->rowCount(), 1);
    const QModelIndex process = FlowTree()->model()->index(0, 0);
    EXPECT_TRUE(Column(FlowTree(), 0, process).contains("Worker 1"));
    EXPECT_NE(Cell(FlowTree(), 0, 4), "Running"); // the tour leaves its process
    const QStringList names{"Connected", "Custom", "Iteration", "Progress", "Requests", "State"};
    EXPECT_EQ(Column(LatestTree(), 0), names);
    Docks().Watches().SetPageIndex(1);
    EXPECT_TRUE(Column(SelectedTree(), 0).isEmpty()); // the watches came later
    Select("More than two retries");
    EXPECT_EQ(Column(SelectedTree(), 0), names);
    EXPECT_EQ(Cell(SelectedTree(), 2, 1), "2");
    EXPECT_EQ(Cell(SelectedTree(), 5, 1), "running");
}

TEST_F(ToolBoxes, ClippedCellsShowTheirWholeTextAsPlainTextTooltips) {
    Load([](varlo::TVlSession& s) {
        // The title contains markup and is far wider than the column, so its tooltip must appear
        // and show the markup as escaped text.
        s.LogMessage("<b>not bold</b> and a title far too long to fit the narrow column");
    });
    FForm->resize(1200, 800);
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    View().SelectOnly(0);
    QTreeView* tree = DetailsTree();
    tree->setColumnWidth(0, 100);
    // Turning stretch off lets the last column keep its narrow 60-pixel width.
    tree->header()->setStretchLastSection(false);
    tree->setColumnWidth(1, 60);
    const QString tip = ui::CellToolTip(*tree, tree->model()->index(0, 1));
    EXPECT_TRUE(tip.contains("&lt;b&gt;not bold&lt;/b&gt;")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("<b>"));
    EXPECT_EQ(ui::CellToolTip(*tree, tree->model()->index(1, 0)), ""); // "Application" fits
}

// How many pixel rows of the two pictures differ.
int RowsThatDiffer(const QImage& a, const QImage& b) {
    // A row is counted once, at its first differing pixel, and only the area both images share is
    // compared.
    int rows = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++rows;
                break;
            }
    return rows;
}

// The text in the font, drawn with room to spare, at the screen's pixel ratio.
QImage FreeText(const QString& text, const QFont& font, qreal ratio) {
    const QFontMetrics metrics(font);
    // The size is the logical text size times ratio in device pixels, and setDevicePixelRatio then
    // lets painting use logical coordinates.
    QImage image(QSize(metrics.horizontalAdvance(text) + 20, 3 * metrics.height()) * ratio,
                 QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The baseline sits one line height plus the ascent down, which leaves a blank line above and
    // room below for descenders such as the underscore.
    painter.drawText(QPoint(10, metrics.height() + metrics.ascent()), text);
    return image;
}

// Every pixel row of an underscore shows in a Details row, above its grid line, in any font
// the user gives the toolbox: titles with "_" and with " " differ in the row in as many pixel
// rows as they do drawn on their own (the underscore's, and in a proportional font those of
// the text moved after it).
TEST_F(ToolBoxes, DetailsRowsShowTheWholeUnderscoreAboveTheGridLine) {
    Load([](varlo::TVlSession& s) {
        s.LogMessage("varlo_example");
        s.LogMessage("varlo example");
    });
    FForm->resize(1200, 800);
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    struct TFont {
        const char* Family; // nullptr: the toolbox's default font
        int Size;
    };
    const TFont fonts[] = {
        {nullptr, 0},          {"Monospace", 10},      {"DejaVu Sans Mono", 8}, {"DejaVu Sans Mono", 13},
        {"Noto Sans Mono", 9}, {"Nimbus Mono PS", 11}, {"Noto Mono", 16},       {"DejaVu Sans", 7},
        {"DejaVu Serif", 20}};
    const QString area = QStringLiteral("Toolbox_Details");
    for (const TFont& f : fonts) {
        // The Details area's own font is switched on only when a family is given; otherwise the
        // toolbox falls back to its default.
        FConfig->SetFontAreaState(area, f.Family != nullptr);
        if (f.Family) {
            FConfig->SetFixedFontName(QString::fromLatin1(f.Family));
            FConfig->SetFixedFontSize(f.Size);
        }
        Docks().Details().UpdateFont(*FConfig);
        QTreeView* tree = DetailsTree();
        const QString shown =
            QStringLiteral("%1 %2").arg(QFontInfo(tree->font()).family()).arg(tree->font().pointSize());
        SCOPED_TRACE(shown.toStdString());
        const auto cell = [&](const char* title) {
            Select(QString::fromLatin1(title));
            QApplication::processEvents();
            // Only the value cell of row 0 is grabbed, the cell that shows the selected entry's
            // title.
            return tree->viewport()->grab(tree->visualRect(tree->model()->index(0, 1))).toImage();
        };
        const QImage with = cell("varlo_example");
        const QImage without = cell("varlo example");
        const qreal ratio = tree->devicePixelRatioF();
        // The two titles drawn on their own give the number of pixel rows the underscore changes;
        // the cell must differ in at least as many, or part of the underscore is hidden.
        const int underscore = RowsThatDiffer(FreeText("varlo_example", tree->font(), ratio),
                                              FreeText("varlo example", tree->font(), ratio));
        ASSERT_GT(underscore, 0);
        EXPECT_GE(RowsThatDiffer(with, without), underscore);
    }
}

// The lines between the Details cells stand out from the cells in either style.
TEST_F(ToolBoxes, DetailsGridLinesShowInBothStyles) {
    Load([](varlo::TVlSession& s) { s.LogMessage("m"); });
    FForm->resize(1200, 800);
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    Select("m");
    for (const char* style : {"Light", "Dark"}) {
        SCOPED_TRACE(style);
        FConfig->SetStyleName(style);
        FAppearance->LoadStyle();
        FAppearance->PropagateChanges();
        QApplication::processEvents();
        QTreeView* tree = DetailsTree();
        const QImage cell = tree->viewport()->grab(tree->visualRect(tree->model()->index(1, 1))).toImage();
        // The bottom pixel row of the cell is taken as the grid line and the second row as the
        // cell's inside; their grey values must differ by at least 24.
        const int line = qGray(cell.pixel(cell.width() / 2, cell.height() - 1));
        const int inside = qGray(cell.pixel(cell.width() / 2, 1));
        EXPECT_GE(std::abs(line - inside), 24) << line << " on " << inside;
    }
}

// Pictures of the console with the four toolboxes over the example program's entries, in
// both styles, for a look by eye when VARLO_SCREENSHOT_DIR is set.
TEST_F(ToolBoxes, ScreenshotsOfTheExampleTour) {
    const QString dir = QString::fromLocal8Bit(qgetenv("VARLO_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    ASSERT_NO_FATAL_FAILURE(LogTheExampleProgram());
    // The entry "A tiny bitmap" is awaited for up to 30 s before the window is sized and grabbed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf("A tiny bitmap") != kNoRow; }, 30000));
    FForm->resize(1600, 1000);
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    for (const char* style : {"Light", "Dark"}) {
        FConfig->SetStyleName(style);
        FAppearance->LoadStyle();
        FAppearance->PropagateChanges();
        Docks().Watches().SetPageIndex(0);
        Select("Working");
        QTest::qWait(1200); // the change marks of the tour's watches have gone
        FForm->grab().save(dir + "/toolboxes-nested-" + style + ".png");
        // The Selected page is shown for the second picture, with a shorter pause before its grab.
        Docks().Watches().SetPageIndex(1);
        Select("More than two retries");
        QTest::qWait(300);
        FForm->grab().save(dir + "/toolboxes-selected-watches-" + style + ".png");
    }
}

} // namespace
