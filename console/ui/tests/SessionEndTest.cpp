#include "ui/SessionEndUnit.h"

#include <QFile>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include <gtest/gtest.h>

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/DockingLayoutUnit.h"
#include "console/ProjectFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "ui/MainUnit.h"

namespace {

using namespace console;

// A console that hides to the tray on close and empties its project when it does: what the
// end of the session must not do.
class SessionEnd : public ::testing::Test {
protected:
    SessionEnd() {
        WidgetTestApp();
        FConfig = std::make_unique<TConfigFile>(FDir.filePath("Config.ini"), FDir.path());
        FConfig->SetTcpListenOnStartup(false);
        FConfig->SetPipeListenOnStartup(false);
        FConfig->SetTrayMinimizeInsteadClose(true);
        FConfig->SetResetOnMinimize(true);
        FForm = std::make_unique<ui::TMainForm>(TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
        FForm->SetTrayAvailable([] { return true; });
        FForm->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        TView& view = FForm->Project().ViewManager()->Add(QStringLiteral("Kept at the end"), vtNormal);
        FForm->Project().RootCategory()->AddView(&view);
    }

    QString LastSessionFile() const { return FForm->ProjectManager().LastSessionFile(); }

    // The last session as written: it holds the view.
    bool LastSessionHoldsTheView() const {
        QFile file(LastSessionFile());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("Kept at the end");
    }

    // The last session, the layout and the settings are on disk (none was before).
    bool Saved() const {
        QByteArray state;
        if (!QFile::exists(FDir.filePath("Config.ini")))
            return false;
        TConfigFile saved(FDir.filePath("Config.ini"), FDir.path());
        saved.Load();
        return LastSessionHoldsTheView() &&
               ReadDockingLayout(FDir.filePath("Docking.dat"), state) == dcAccepted &&
               saved.WindowWidth() == FForm->normalGeometry().width();
    }

    QTemporaryDir FDir;
    TPacketDispatcher FDispatcher;
    std::unique_ptr<TConfigFile> FConfig;
    std::unique_ptr<ui::TMainForm> FForm;
};

TEST_F(SessionEnd, TheSessionManagersRequestWritesEverythingAndTheCloseThatFollowsExits) {
    ASSERT_FALSE(QFile::exists(LastSessionFile()));
    FForm->SessionEnding(); // what the commit and save requests run
    EXPECT_TRUE(Saved());
    EXPECT_TRUE(FForm->isVisible()); // the session manager closes it next

    EXPECT_TRUE(FForm->close());
    EXPECT_FALSE(FForm->TrayIcon()->isVisible());          // not swallowed by the tray
    EXPECT_EQ(FForm->Project().ViewManager()->Count(), 2); // nor emptied on the way
}

TEST_F(SessionEnd, SigtermEndsTheConsoleAsExitDoes) {
    ui::TSessionEnd sessionEnd(*FForm);
    std::raise(SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FForm->isVisible(); }, 10000));
    EXPECT_TRUE(Saved());
    EXPECT_FALSE(FForm->TrayIcon()->isVisible());
    EXPECT_EQ(FForm->Project().ViewManager()->Count(), 2);
}

TEST_F(SessionEnd, SigtermIsTheDefaultAgainOnceTheHookIsGone) {
    {
        ui::TSessionEnd sessionEnd(*FForm);
        struct sigaction installed {};
        ASSERT_EQ(sigaction(SIGTERM, nullptr, &installed), 0);
        EXPECT_NE(installed.sa_handler, SIG_DFL);
    }
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    // A second hook after the first works as the first did.
    ui::TSessionEnd again(*FForm);
    std::raise(SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !FForm->isVisible(); }, 10000));
}

} // namespace
