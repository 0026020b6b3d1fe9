// The main window's status bar, the View menu's dock toggles and the views' shared settings.
#include "ui/MainUnit.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/DateTimeFormatUnit.h"
#include "console/LogEntryUnit.h"
#include "console/ProjectUnit.h"
#include "console/TcpListenerUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelStyleManagerUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/LogEntryViewerUnit.h"
#include "ui/MainStatusBarUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ViewDialogsUnit.h"

namespace {

using namespace console;
using Form = ui::TMainForm;

// Fixture for the status bar tests. Each test gets a fresh config in its own temporary directory.
// The config asks for TCP port 0 and has both servers, and packet ignoring, switched off at
// start-up, so nothing listens unless a test turns it on. AutoView rules start enabled.
class MainFormStatusBar : public ::testing::Test {
protected:
    MainFormStatusBar() {
        // Runs before the config or any form is built.
        WidgetTestApp();
        FConfig = std::make_unique<TConfigFile>(FDir.filePath("Config.ini"), FDir.path());
        // Loaded before the setters below, so the values they set are the ones the form reads,
        // whatever the file held.
        FConfig->Load();
        FConfig->SetTcpPort(0);
        FConfig->SetTcpListenOnStartup(false);
        FConfig->SetPipeListenOnStartup(false);
        FConfig->SetIgnorePackets(false);
        FConfig->SetAutoViewRulesEnabled(true);
    }
    // Makes a form with an empty command line. LoadServers runs here, so the servers already
    // follow the config's listen-on-startup switches when a test first reads their panels.
    std::unique_ptr<Form> Make() {
        auto form = std::make_unique<Form>(TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
        form->LoadServers();
        return form;
    }
    // Only a release is sent, at x 4 and half the widget's height. The popup test relies on this
    // alone to open a panel's menu.
    static void RightClick(QWidget* widget) {
        QTest::mouseRelease(widget, Qt::RightButton, {}, QPoint(4, widget->height() / 2));
    }
    // Times are in days, as the time test's one-second step of 1/86400 shows. Viewer id 1 is the
    // default; tests pass 6 or kNoViewer for other cases.
    static std::unique_ptr<TLogEntry> Entry(const QString& title, double time = 46000.5,
                                            uint32_t viewer = 1) {
        auto entry = std::make_unique<TLogEntry>();
        entry->SetLogEntryTypeValue(ltMessage);
        entry->SetTitle(title);
        entry->SetTime(time);
        entry->SetViewerId(viewer);
        return entry;
    }

    // Declared first, so it is destroyed last, after the config whose file lives in it.
    QTemporaryDir FDir;
    // Records each message box the form shows in Calls and answers from Answers. Tests read Calls
    // instead of facing a real box.
    inhouse::TScriptedDialogs FDialogs;
    TPacketDispatcher FDispatcher;
    std::unique_ptr<TConfigFile> FConfig;
};

// Another listener already holds the port the config names, so the start-up start fails. The
// failure shows only in the message panel. The message and the count labels both stay visible and
// do not overlap.
TEST_F(MainFormStatusBar, AServerThatFailsAtStartLeavesTheCountInSight) {
    // Bound to an ephemeral port, which is then copied into the config so the form's listener
    // collides with it.
    TTcpListener other(FDispatcher);
    other.SetPort(0);
    other.SetActive(true);
    FConfig->SetTcpPort(other.BoundPort());
    FConfig->SetTcpListenOnStartup(true);
    auto form = Make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->MessageText(), "Could not start the TCP server");
    EXPECT_TRUE(FDialogs.Calls.empty()); // at start-up only the message panel tells
    auto* message = form->findChild<QLabel*>("MessageLabel");
    auto* count = form->findChild<QLabel*>("LogEntryCountLabel");
    ASSERT_TRUE(message && count);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(form->CountText(), "0 of 0 log entries");
    EXPECT_FALSE(message->geometry().intersects(count->geometry()));
}

// A hint longer than the room left of the count is cut short of it, never clipped
// against the count's first digit ("... by one o0 of 73 log entries").
TEST_F(MainFormStatusBar, ALongHintStopsShortOfTheCount) {
    auto form = Make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // showNormal leaves any maximised state the settings restored, so the resize to 1100 by 500
    // fixes the bar's width for both grabs.
    form->showNormal();
    form->resize(1100, 500);
    QApplication::processEvents();
    ui::TMainStatusBar& bar = form->StatusBarPanels();
    auto* count = bar.findChild<QLabel*>("LogEntryCountLabel");
    ASSERT_TRUE(count && count->isVisible());
    // Grabbed before the hint as the baseline for the column-by-column comparison.
    const QImage plain = bar.grab().toImage();
    const int countX = count->x();
    QStatusTipEvent tip(QStringLiteral("Sort all log entries into views by one of their origins, "
                                       "the application, the computer, the session or the process"));
    // A QMainWindow shows a status-tip event's text in its status bar; the assert after it checks
    // that the text arrived.
    QApplication::sendEvent(form.get(), &tip);
    ASSERT_FALSE(bar.currentMessage().isEmpty());
    const QImage hinted = bar.grab().toImage();
    // Equal sizes and an unmoved count label are needed. Otherwise equal columns in the two grabs
    // would not hold the same panel.
    ASSERT_EQ(plain.size(), hinted.size());
    ASSERT_EQ(count->x(), countX);
    // True when any pixel in columns from up to, but not including, to differs between the grabs,
    // over the full height.
    const auto differs = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < plain.height(); ++y)
                if (plain.pixel(x, y) != hinted.pixel(x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE(differs(0, count->x() / 2)) << "the hint shows";
    // One average character width, for example 7 px with a count at x 900, means columns 893 to
    // 899 must be unchanged. The hint must therefore end at least a character before the count.
    const int gap = bar.fontMetrics().averageCharWidth();
    EXPECT_FALSE(differs(count->x() - gap, count->x())) << "nothing of the hint next to the count";
    EXPECT_FALSE(differs(count->x(), plain.width())) << "the panels stay as they were";
    // Screenshots are taken only when the variable is set, once per style, with 100 ms for the
    // restyle to repaint.
    const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        for (const QString& style : {inhouse::kStyleDark, inhouse::kStyleLight}) {
            inhouse::TStyleManager::TrySetStyle(style);
            QTest::qWait(100);
            bar.grab().save(QString::fromLocal8Bit(dir) + "/status-bar-long-hint-" +
                            (style == inhouse::kStyleDark ? "dark" : "light") + ".png");
        }
    }
}

// TCP listens at start, pipes do not. Triggering acIgnorePackets twice turns ignoring on and off
// again. Only the running TCP server's picture changes while ignoring, and its hint still counts
// clients.
TEST_F(MainFormStatusBar, ServerPicturesShowOnOffAndIgnoring) {
    FConfig->SetTcpListenOnStartup(true);
    auto form = Make();
    ui::TMainStatusBar& bar = form->StatusBarPanels();
    EXPECT_EQ(bar.Tcp().ImageIndex(), 0);
    EXPECT_EQ(bar.Pipes().ImageIndex(), 1);
    form->Action(Form::acIgnorePackets)->trigger();
    EXPECT_EQ(bar.Tcp().ImageIndex(), 2);
    EXPECT_EQ(bar.Pipes().ImageIndex(), 1); // off stays off while ignoring
    EXPECT_EQ(bar.Tcp().Hint(), "TCP enabled (0 clients)");
    form->Action(Form::acIgnorePackets)->trigger();
    EXPECT_EQ(bar.Tcp().ImageIndex(), 0);
    form->SetTcpServerEnabled(false);
    EXPECT_EQ(bar.Tcp().ImageIndex(), 1);
    EXPECT_EQ(bar.Tcp().Hint(), "TCP disabled");
}

// With rules enabled and none defined, the panel shows a count. Unchecking the action switches the
// rules off and greys the panel's text.
TEST_F(MainFormStatusBar, TheAutoViewRulesPanelFollowsItsSwitch) {
    auto form = Make();
    ui::TStatusPanel& panel = form->StatusBarPanels().AutoViewRules();
    EXPECT_EQ(panel.Text(), "AutoView rules: 0");
    EXPECT_EQ(panel.Hint(), "0 AutoView rules active");
    EXPECT_EQ(panel.ImageIndex(), 5);
    EXPECT_FALSE(panel.TextGreyed());
    QAction* enabled = form->Action(Form::acAutoViewRulesEnabled);
    EXPECT_TRUE(enabled->isChecked());
    enabled->trigger();
    EXPECT_FALSE(form->AutoViewRulesEnabled());
    EXPECT_FALSE(enabled->isChecked());
    EXPECT_EQ(panel.Text(), "AutoView rules: -");
    EXPECT_EQ(panel.Hint(), "AutoView rules disabled");
    EXPECT_EQ(panel.ImageIndex(), 95);
    EXPECT_TRUE(panel.TextGreyed());
    // The config is checked only after Shutdown, which is where the form's switch is written back
    // to it.
    form->Shutdown();
    EXPECT_FALSE(FConfig->AutoViewRulesEnabled()); // kept for the next start
}

// Each of the three panels has a popup whose non-separator items are exactly the listed actions,
// in order, as the same QAction objects Form::Action returns. A right-click opens it.
TEST_F(MainFormStatusBar, PanelsOpenTheirPopupsAndRunTheirCommandsOnADoubleClick) {
    auto form = Make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ui::TMainStatusBar& bar = form->StatusBarPanels();
    struct {
        QWidget* Panel;
        QMenu* Popup;
        std::vector<Form::TActionId> Items;
    } cases[] = {
        {&bar.Tcp(),
         form->TcpPopupMenu(),
         {Form::acTcpOptions, Form::acTcpServerEnabled, Form::acIgnorePackets, Form::acConnectionLog}},
        {&bar.Pipes(),
         form->PipePopupMenu(),
         {Form::acPipeOptions, Form::acPipeServerEnabled, Form::acIgnorePackets, Form::acConnectionLog}},
        {&bar.AutoViewRules(),
         form->AutoViewRulesPopupMenu(),
         {Form::acAutoViewRules, Form::acAutoViewRulesEnabled}},
    };
    // Each case carries a panel, its popup and the expected action ids.
    for (const auto& c : cases) {
        std::vector<QAction*> items;
        // Separators are skipped, so only command items are compared.
        for (QAction* action : c.Popup->actions())
            if (!action->isSeparator())
                items.push_back(action);
        ASSERT_EQ(items.size(), c.Items.size()) << c.Popup->objectName().toStdString();
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i], form->Action(c.Items[i]));
        RightClick(c.Panel);
        // Polled for up to 5 s because the menu appears through the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.Popup->isVisible(); }, 5000))
            << c.Popup->objectName().toStdString();
        // Closed before the next case, so each check sees only its own popup.
        c.Popup->close();
    }
    // The options pages, once there is an options dialog; none yet: inert.
    EXPECT_FALSE(form->Action(Form::acTcpOptions)->isEnabled());
    // The double-click here comes before any options handler is set, so it must add nothing to
    // pages.
    QTest::mouseDClick(&bar.Tcp(), Qt::LeftButton);
    std::vector<int> pages;
    form->SetOnShowOptions([&](int page) { pages.push_back(page); });
    QTest::mouseDClick(&bar.Tcp(), Qt::LeftButton);
    QTest::mouseDClick(&bar.Pipes(), Qt::LeftButton);
    QTest::mouseDClick(&bar.Cloud(), Qt::LeftButton); // nothing
    // One call each from the TCP and pipe panels, in that order, none from the Cloud panel and
    // none from the earlier double-click.
    EXPECT_EQ(pages, (std::vector<int>{4, 5}));
    // The rules panel opens the auto-view rules dialog.
    QStringList opened;
    // Replaces running the dialog: records its object name and returns Rejected, as if cancelled.
    form->ViewDialogs().SetRunner([&](QDialog& dialog) {
        opened << dialog.objectName();
        return static_cast<int>(QDialog::Rejected);
    });
    QTest::mouseDClick(&bar.AutoViewRules(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1) << opened.join(QLatin1Char(',')).toStdString();
}

// Each dock's toggleViewAction must sit in the View menu. A dock added later through AddDockPanel
// is reparented to the form, and its toggle goes before the menu's first separator.
TEST_F(MainFormStatusBar, EveryDockHasItsToggleInTheViewMenu) {
    auto form = Make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* viewer = form->findChild<QDockWidget*>("ViewerDock");
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(form->ViewMenu()->actions().contains(viewer->toggleViewAction()));
    for (const char* name : {"DetailsDock", "CallStackDock", "WatchesDock", "ProcessFlowDock"}) {
        auto* toolbox = form->findChild<QDockWidget*>(name);
        ASSERT_NE(toolbox, nullptr) << name;
        EXPECT_TRUE(form->ViewMenu()->actions().contains(toolbox->toggleViewAction())) << name;
    }
    // Closing hides the dock, and its toggle action shows it again.
    viewer->close();
    EXPECT_FALSE(viewer->isVisible());
    viewer->toggleViewAction()->trigger();
    EXPECT_TRUE(viewer->isVisible());
    // A toolbox added later gets its toggle the same way.
    auto* later = new QDockWidget("Watches");
    later->setObjectName("WatchesDock");
    form->AddDockPanel(later, Qt::RightDockWidgetArea);
    EXPECT_EQ(later->parent(), form.get());
    const QList<QAction*> items = form->ViewMenu()->actions();
    // Finds the first separator. The new toggle must be among the items before it.
    const auto separator = std::find_if(items.begin(), items.end(), [](QAction* a) { return a->isSeparator(); });
    EXPECT_TRUE(std::find(items.begin(), separator, later->toggleViewAction()) != separator);
    // The dock's title "Watches" gets an ampersand prefix in the menu text.
    EXPECT_EQ(later->toggleViewAction()->text(), "&Watches");
}

// Rows that different viewers handle, plus a long error text, must not change the viewer dock's
// height. The rows are plain text, viewer 6 that nobody claims, no viewer, and a 6000-byte block.
TEST_F(MainFormStatusBar, TheViewerDockKeepsItsHeightAcrossSelections) {
    auto form = Make();
    TProject& project = form->Project();
    // The four packets are added between BeginUpdate and EndUpdate as one batch.
    project.BeginUpdate();
    project.NewPacket(Entry("text"));
    project.NewPacket(Entry("no viewer claims 6", 46000.5, 6));
    project.NewPacket(Entry("no viewer at all", 46000.5, ui::kNoViewer));
    auto lines = Entry("many lines");
    const QByteArray data = QByteArray("a line of text\n").repeated(400);
    // SetDataBlock takes an owned byte array and its length. "a line of text\n" is 15 bytes, times
    // 400 gives 6000 bytes.
    auto block = std::make_unique<uint8_t[]>(size_t(data.size()));
    std::memcpy(block.get(), data.constData(), size_t(data.size()));
    lines->SetDataBlock(std::move(block), int32_t(data.size()));
    project.NewPacket(std::move(lines));
    project.EndUpdate();
    form->resize(1000, 700);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* dock = form->findChild<QDockWidget*>("ViewerDock");
    QCoreApplication::processEvents();
    // Reference height, read after the window is shown and pending events have run.
    const int height = dock->height();
    TView& view = *project.ViewManager()->ActiveView();
    // After the first pass, rows 1 and 0 are selected again, so switching back to a viewer already
    // used is covered too.
    for (TRowIndex row : {0, 1, 2, 3, 1, 0}) {
        view.SelectOnly(row);
        QCoreApplication::processEvents();
        EXPECT_EQ(dock->height(), height) << "row " << row;
    }
    // 34 characters repeated 20 times: a 680-character error must not grow the dock either.
    form->ViewerToolBox().ShowLogEntryError(nullptr,
                                            QString("The payload could not be decoded. ").repeated(20));
    QCoreApplication::processEvents();
    EXPECT_EQ(dock->height(), height);
}

// Times 1.5 s apart: the time column as the settings and the shared formatters show it.
TEST_F(MainFormStatusBar, TimeModesUseTheSharedFormatters) {
    auto form = Make();
    // Times are in days. t2 is t1 plus 1.5 s and t3 is t1 plus 1.508 s.
    constexpr double kSecond = 1.0 / 86400;
    const double t1 = 46000.5, t2 = t1 + 1.5 * kSecond, t3 = t1 + 1.508 * kSecond;
    TProject& project = form->Project();
    project.BeginUpdate();
    project.NewPacket(Entry("first", t1));
    project.NewPacket(Entry("second", t2));
    project.NewPacket(Entry("third", t3));
    project.EndUpdate();
    TView& view = *project.ViewManager()->ActiveView();
    form->Action(Form::acTimeAsDifference)->trigger();
    // Difference mode: row 1 shows t2 minus t1. Row 2's expected text comes from the shared
    // formatter, not a literal.
    EXPECT_EQ(view.CellText(1, vcTime), "1.500 secs");
    EXPECT_EQ(view.CellText(2, vcTime), FormatTimeDiff(t3 - t2));
    form->Action(Form::acTimeAsOffset)->trigger();
    // Offset mode measures from the first entry, so row 2 shows 1.508 s.
    EXPECT_EQ(view.CellText(2, vcTime), FormatTimeDiff(t3 - t1));
    EXPECT_EQ(view.CellText(2, vcTime), "1.508 secs");
    // Row 0 in offset mode shows its own time, formatted from the config's settings, the same as
    // it shows as a timestamp.
    const QString first =
        FormatTimeFromConfig(FConfig->TimeUseSystemDefaults(), FConfig->TimeFormatString(), 46000.5);
    EXPECT_EQ(view.CellText(0, vcTime), first);
    form->Action(Form::acTimeAsTimestamp)->trigger();
    EXPECT_EQ(view.CellText(0, vcTime), first);
}

// After ClearAll the first new entry's ID column reads "1" again. The three earlier entries are
// added without an update bracket.
TEST_F(MainFormStatusBar, LogEntryNumbersStartAgainWhenAllIsCleared) {
    auto form = Make();
    TProject& project = form->Project();
    for (int i = 0; i < 3; ++i)
        project.NewPacket(Entry("before"));
    TView& view = *project.ViewManager()->ActiveView();
    ASSERT_EQ(view.LogEntryCount(), 3);
    project.ClearAll();
    project.NewPacket(Entry("after"));
    ASSERT_EQ(view.LogEntryCount(), 1);
    EXPECT_EQ(view.CellText(0, vcID), "1");
}

// For review under Xvfb: the status bar, the no-viewer panel and rows in session colours,
// in both styles.
TEST_F(MainFormStatusBar, GrabsThePanelsAndColouredRowsOnRequest) {
    // Skipped unless a screenshot directory is given.
    const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    // A fixed Light style, ignoring the system style, so both grabs below differ only by the style
    // the loop sets.
    FConfig->SetFollowSystemStyle(false);
    FConfig->SetStyleName("Light");
    FConfig->SetTcpListenOnStartup(true);
    // Declared before the form, so both outlive it. The shared module supplies the pictures the
    // panels and rows use.
    ui::TAppearanceManager appearance(*FConfig, [] { return false; });
    ui::TSharedDataModule shared(*FConfig, appearance);
    auto form = Make();
    // Ignoring is turned on, so the TCP panel shows its ignoring picture in the grabs.
    form->Action(Form::acIgnorePackets)->trigger();
    const uint32_t colours[] = {0x0000D700, 0x0000FFFF, 0x00FFFF00, 0x00800000,
                                0x00FF7070, 0x00E0FFE0, 0x00777777};
    TProject& project = form->Project();
    project.BeginUpdate();
    // 60 entries one second apart. The colours cycle through the seven values by i modulo 7, and
    // entry 3 gets viewer 6.
    for (int i = 0; i < 60; ++i) {
        auto entry = Entry(QString("Session entry %1").arg(i), 46000.5 + i / 86400.0, i == 3 ? 6 : 1);
        entry->SetColorValue(colours[i % std::size(colours)]);
        project.NewPacket(std::move(entry));
    }
    project.EndUpdate();
    // After the first show, which places the window where the settings say.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->showNormal();
    form->resize(1400, 800);
    // Row 3 is the viewer-6 entry, so its selection shows the no-viewer panel in the grabs.
    project.ViewManager()->ActiveView()->SelectOnly(3);
    for (const char* style : {"Light", "Dark"}) {
        FConfig->SetStyleName(style);
        // After the style name changes, LoadStyle runs and then PropagateChanges, with 200 ms for
        // the repaint before grabbing.
        appearance.LoadStyle();
        appearance.PropagateChanges();
        QTest::qWait(200);
        form->grab().save(QString::fromLocal8Bit(dir) + "/status-and-rows-" + style + ".png");
        const QPixmap bar = form->StatusBarPanels().grab();
        // The status bar is saved at twice its size.
        bar.scaled(bar.size() * 2).save(QString::fromLocal8Bit(dir) + "/status-bar-" + style + ".png");
    }
}

} // namespace
