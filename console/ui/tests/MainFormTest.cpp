/*
 * Exercises the main window end to end. It checks the start-up progress steps, the server and
 * count panels, the pictures on view tabs, and 10000 entries sent over TCP from a client thread.
 * It also covers the command-line port, shutdown while clients send, the disconnect question and
 * the error boxes for a busy port or pipe name. The fixture writes a fresh config in a temporary
 * directory with TCP listening at start on port 0 and pipes off. Make parses optional arguments
 * and loads the servers. Connections points clients at the port actually bound. Tests with traffic
 * run clients on their own threads and poll with QTest::qWaitFor, so the main thread's event loop
 * keeps taking the data.
 */
#include "ui/LogUnit.h"
#include "ui/MainUnit.h"
#include <QMenu>

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/PipeServerUnit.h"
#include "console/ProjectUnit.h"
#include "console/TcpListenerUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelPageControlUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "ui/ViewWidgetUnit.h"
#include "varlo/VlSession.h"

namespace {

using namespace console;

// Unlike the status bar fixture, TCP listens at start here, and the config is not loaded before
// the setters.
class MainForm : public ::testing::Test {
protected:
    MainForm() {
        WidgetTestApp();
        FConfig = std::make_unique<TConfigFile>(FDir.filePath("Config.ini"), FDir.path());
        FConfig->SetTcpPort(0); // an ephemeral port
        FConfig->SetTcpListenOnStartup(true);
        FConfig->SetPipeListenOnStartup(false);
        FConfig->SetIgnorePackets(false);
    }

    // Arguments go through TCommandLine::Parse, for example "/TcpPort:51234".
    std::unique_ptr<ui::TMainForm> Make(const QStringList& arguments = {}) {
        auto form = std::make_unique<ui::TMainForm>(TCommandLine::Parse(arguments, {}), *FConfig, FDispatcher);
        form->LoadServers();
        return form;
    }

    // Uses the bound port, because the configured one is 0. A bound port of 51234 gives
    // "tcp(port=51234, timeout=5000)".
    std::string Connections(ui::TMainForm& form) {
        return "tcp(port=" + std::to_string(form.TcpListener().BoundPort()) + ", timeout=5000)";
    }

    // Declared first, so it is destroyed after the config that writes into it.
    QTemporaryDir FDir;
    inhouse::TScriptedDialogs FDialogs;
    TPacketDispatcher FDispatcher;
    std::unique_ptr<TConfigFile> FConfig;
};

TEST_F(MainForm, TheSplashShowsEveryStartUpStepInOrder) {
    QStringList steps;
    // The callback captures steps by reference. It is cleared again before steps goes out of
    // scope, so no later code calls into a dead list.
    ui::SetStartupProgress([&](const QString& text) { steps << text; });
    auto form = Make();
    form->show();
    ui::SetStartupProgress(nullptr);
    EXPECT_EQ(steps, (QStringList{"Initializing ...", "Restoring main window ...", "Loading viewers ...",
                                  "Initializing main window ...", "Loading projects ...",
                                  "Initializing TCP server ...", "Initializing pipe server ...",
                                  "Loading tools ...", "Loading history ...", "Loading main window ...",
                                  "Loading toolbox settings ..."}));
    EXPECT_TRUE(form->TcpServerEnabled()); // started at "Initializing TCP server ..."
}

TEST_F(MainForm, StartsWithOneViewAndTheServerPanels) {
    auto form = Make();
    EXPECT_TRUE(form->TcpServerEnabled());
    EXPECT_FALSE(form->PipeServerEnabled());
    // The running server shows its client count. The stopped pipe server shows a dash.
    EXPECT_EQ(form->TcpStatusText(), "TCP: 0");
    EXPECT_EQ(form->PipeStatusText(), "Pipes: -");
    EXPECT_EQ(form->CountText(), "0 of 0 log entries");
    ASSERT_NE(form->ActiveViewWidget(), nullptr);
    EXPECT_EQ(form->Project().ViewManager()->ActiveView()->Title(), "All Log Entries");
}

TEST_F(MainForm, ViewTabsShowTheSharedPictures) {
    // Built before the form, so the form's tabs and menus take their pictures from it.
    ui::TAppearanceManager appearance(*FConfig, [] { return false; });
    ui::TSharedDataModule shared(*FConfig, appearance);
    auto form = Make();
    // The view widget sits in a tab sheet of the page control.
    auto* sheet = qobject_cast<inhouse::TOstrelTabSheet*>(form->ActiveViewWidget()->parentWidget());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->ImageIndex(), ViewTypeImageIndex(vtNormal));
    // Adding a second view creates page 1, whose picture follows the view's type.
    TView& thread = form->Project().ViewManager()->Add("Thread 7", vtThreadView);
    EXPECT_EQ(sheet->PageControl()->GetPages(1)->ImageIndex(), ViewTypeImageIndex(thread.ViewType()));
    // The page control's views menu shows the same pictures.
    QMenu* menu = form->ViewsMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    // Icons are compared by cacheKey: the thread view's menu icon must be the shared list's icon
    // itself, and the two views' icons must differ.
    EXPECT_EQ(menu->actions()[1]->icon().cacheKey(),
              shared.ViewImageList().Icon(ViewTypeImageIndex(vtThreadView)).cacheKey());
    EXPECT_NE(menu->actions()[0]->icon().cacheKey(), menu->actions()[1]->icon().cacheKey());
}

// Entry i's type, so that the rows and a second view show a typical mix.
TLogEntryType TypeOf(int i) {
    return i % 100 == 7 ? ltError : i % 10 == 3 ? ltWarning : i % 10 == 5 ? ltDebug : ltMessage;
}

TEST_F(MainForm, TenThousandEntriesOverTcpArriveInOrder) {
    ui::TAppearanceManager appearance(*FConfig, [] { return false; });
    ui::TSharedDataModule shared(*FConfig, appearance); // the views' pictures
    auto form = Make();
    // A second view that shows only warnings and errors, 1100 of the 10000 entries.
    TView& problems = form->Project().ViewManager()->Add("Warnings and errors", vtNormal);
    problems.Rules().SetLogEntryTypeFilterHides(false);
    problems.Rules().LogEntryTypeFilter() = {ltWarning, ltError};
    constexpr int kEntries = 10000;
    // The client sends on its own thread: the main thread must stay free to take the batches.
    const std::string connections = Connections(*form);
    // connected tells the client is enabled. go holds the client back until the server counts it,
    // so no entry is sent before the connection is seen.
    std::atomic<bool> connected{false};
    std::atomic<bool> go{false};
    std::thread sender([&] {
        varlo::TVarlo client("client");
        client.SetConnections(connections);
        client.SetEnabled(true);
        connected = true;
        while (!go.load())
            std::this_thread::yield();
        varlo::TVlSession* session = client.AddSession("Main", true);
        for (int i = 0; i < kEntries; ++i) {
            const std::string title = "entry " + std::to_string(i);
            switch (TypeOf(i)) {
            case ltError: session->LogError(title); break;
            case ltWarning: session->LogWarning(title); break;
            case ltDebug: session->LogDebug(title); break;
            default: session->LogMessage(title);
            }
        }
        client.SetEnabled(false);
    });
    // The result is stored before go is set, so the sender is released and join cannot hang even
    // when this wait fails.
    const bool oneClient = QTest::qWaitFor([&] { return form->TcpStatusText() == "TCP : 1"; }, 20000);
    go = true;
    EXPECT_TRUE(oneClient);
    EXPECT_TRUE(QTest::qWaitFor([&] { return connected.load(); }, 20000));
    // Up to 120 s for all entries to arrive through the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Project().ViewManager()->ActiveView()->LogEntryCount() >= kEntries; },
                    120000));
    sender.join();
    TView* view = form->Project().ViewManager()->ActiveView();
    // Waited for again after join, on the same view, before the exact count is asserted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->LogEntryCount() >= kEntries; }, 120000));
    ASSERT_EQ(view->LogEntryCount(), kEntries);
    int problemCount = 0;
    for (int i = 0; i < kEntries; ++i) {
        // Each row must hold entry i's title and type, which proves the order kept.
        ASSERT_EQ(view->Rows().Entry(i)->Title(), QString("entry %1").arg(i));
        ASSERT_EQ(view->Rows().Entry(i)->LogEntryType(), TypeOf(i));
        problemCount += TypeOf(i) == ltError || TypeOf(i) == ltWarning;
    }
    EXPECT_EQ(problems.LogEntryCount(), problemCount);
    // Once the client disables itself, the client count falls back to 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->TcpStatusText() == "TCP : 0"; }, 20000));
    EXPECT_EQ(form->CountText(), "0 of 10000 log entries");
    // For review: the window as its user sees it now (run under Xvfb with the xcb platform).
    if (const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR"); !dir.isEmpty()) {
        form->resize(1400, 800);
        form->show();
        QTest::qWait(200);
        form->grab().save(QString::fromLocal8Bit(dir) + "/console-10000-entries.png");
        FConfig->SetFollowSystemStyle(false);
        for (const char* style : {"Dark", "Light"}) {
            FConfig->SetStyleName(style);
            appearance.LoadStyle();
            appearance.PropagateChanges();
            QTest::qWait(200);
            form->grab().save(QString::fromLocal8Bit(dir) + "/console-10000-entries-" + style + ".png");
        }
    }
}

TEST_F(MainForm, CommandLinePortAppliesToTheFirstStartOnly) {
    // Find a free port by letting the listener pick one, then ask for it.
    uint16_t port;
    {
        TTcpListener probe(FDispatcher);
        probe.SetPort(0);
        probe.SetActive(true);
        port = probe.BoundPort();
    }
    auto form = Make({QString("/TcpPort:%1").arg(port)});
    EXPECT_EQ(form->TcpListener().BoundPort(), port);
    form->SetTcpServerEnabled(false);
    EXPECT_EQ(form->TcpStatusText(), "TCP: -");
    // Re-enabling uses the configured port 0, so a different ephemeral port is bound.
    form->SetTcpServerEnabled(true);
    EXPECT_NE(form->TcpListener().BoundPort(), port); // the configured one (ephemeral) now
}

// Four clients keep logging while Shutdown runs. They are stopped and joined only after it
// returns, and the form is destroyed last.
TEST_F(MainForm, StopsUnderLoadWithoutDeadlock) {
    auto form = Make();
    // Shown, so the shutdown also saves the window's layout while the clients still send.
    form->show();
    const std::string connections = Connections(*form);
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            varlo::TVarlo client("load" + std::to_string(c));
            // Client errors are ignored; they follow once the server stops listening under them.
            client.SetOnError([](varlo::TVarloCore&, const std::exception&) {});
            client.SetConnections(connections);
            client.SetEnabled(true);
            varlo::TVlSession* session = client.AddSession("Main", true);
            while (!stop.load())
                session->LogMessage("load");
        });
    }
    // Shutdown starts only once more than 1000 entries have arrived, so it happens under real
    // traffic.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Project().ViewManager()->ActiveView()->LogEntryCount() > 1000; },
                                60000));
    form->Shutdown();
    EXPECT_FALSE(form->TcpListener().Active());
    // Shutdown writes the docking layout and the config into the temporary directory.
    EXPECT_TRUE(QFile::exists(FDir.filePath("Docking.dat")));
    EXPECT_TRUE(QFile::exists(FDir.filePath("Config.ini")));
    stop = true;
    for (auto& t : clients)
        t.join();
    form.reset();
}

// With one client connected, disabling TCP asks first. No keeps the server, its checked action and
// the client. Yes stops the server.
TEST_F(MainForm, DecliningTheDisconnectQuestionKeepsTheServerAndItsClient) {
    auto form = Make();
    varlo::TVarlo client("client");
    client.SetOnError([](varlo::TVarloCore&, const std::exception&) {});
    client.SetConnections(Connections(*form));
    client.SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->TcpStatusText() == "TCP : 1"; }, 20000));
    QAction* tcp = form->Action(ui::TMainForm::acTcpServerEnabled);

    // A single answer is queued for the one question each trigger asks.
    FDialogs.Answers = {inhouse::mrNo};
    tcp->trigger();
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Message,
              "There are 1 clients connected. Really disable the TCP server and disconnect all clients?");
    EXPECT_TRUE(form->TcpServerEnabled());
    EXPECT_TRUE(tcp->isChecked());
    EXPECT_EQ(form->TcpListener().ClientCount(), 1);

    FDialogs.Answers = {inhouse::mrYes};
    tcp->trigger();
    EXPECT_FALSE(form->TcpServerEnabled());
    EXPECT_FALSE(tcp->isChecked());
    EXPECT_EQ(form->TcpStatusText(), "TCP: -");
    client.SetEnabled(false);
}

// The servers switched on from the window (their shortcuts) while another process holds
// the port or the pipe name: an error box, and the console goes on with the server off.
TEST_F(MainForm, ABusyPortShowsTheErrorBoxAndTheConsoleGoesOn) {
    // A second listener holds an ephemeral port that the config then names. TCP does not start at
    // start-up, so the failure comes from the shortcut.
    TTcpListener other(FDispatcher);
    other.SetPort(0);
    other.SetActive(true);
    const uint16_t busy = other.BoundPort();
    FConfig->SetTcpListenOnStartup(false);
    FConfig->SetTcpPort(busy);
    auto form = Make();
    form->show();
    // The window must be active for the key shortcut to reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Ctrl+Shift+A toggles the TCP server.
    QTest::keyClick(form.get(), Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Type, inhouse::mtError);
    EXPECT_EQ(FDialogs.Calls[0].Message, QString("Could not start the TCP server. Please make sure no other process "
                                                 "is listening on the same port (%1).")
                                             .arg(busy));
    EXPECT_FALSE(form->TcpServerEnabled());
    EXPECT_FALSE(form->Action(ui::TMainForm::acTcpServerEnabled)->isChecked());
    EXPECT_EQ(form->TcpStatusText(), "TCP: -");
    // Once the port is free the same command starts it.
    other.SetActive(false);
    QTest::keyClick(form.get(), Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_TRUE(form->TcpServerEnabled());
    EXPECT_EQ(form->TcpListener().BoundPort(), busy);
}

TEST_F(MainForm, ABusyPipeNameShowsTheErrorBoxAndTheConsoleGoesOn) {
    // The process id keeps the pipe name apart from other test processes.
    const QString name = QStringLiteral("varlo-test-busy-%1").arg(QCoreApplication::applicationPid());
    TPipeServer other(FDispatcher);
    other.SetPipeName(name);
    other.SetActive(true);
    FConfig->SetTcpListenOnStartup(false);
    FConfig->SetPipeName(name);
    auto form = Make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_I, Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Message, "Could not start the pipe server. Please make sure no other process "
                                         "listens on the same named pipe (\"" + name + "\").");
    EXPECT_FALSE(form->PipeServerEnabled());
    EXPECT_FALSE(form->Action(ui::TMainForm::acPipeServerEnabled)->isChecked());
    EXPECT_EQ(form->PipeStatusText(), "Pipes: -");
    EXPECT_TRUE(form->isVisible());
}

} // namespace
