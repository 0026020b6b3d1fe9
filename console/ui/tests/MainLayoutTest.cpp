#include <QDockWidget>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/DockingLayoutUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/MainUnit.h"
#include "ui/SharedUnit.h"

namespace {

using namespace console;

// Each Start is one run of the console over the same configuration folder: the settings
// are read from disk, so whatever the previous run saved at shutdown comes back.
class MainLayout : public ::testing::Test {
protected:
    MainLayout() {
        WidgetTestApp();
        // Start from a placement that fits the offscreen screen; State 2 is the default.
        TConfigFile config(ConfigPath(), FDir.path());
        config.SetWindowState(0);
        config.SetWindowLeft(10);
        config.SetWindowTop(20);
        config.SetWindowWidth(500);
        config.SetWindowHeight(400);
        config.SetColumnID(true);
        config.SetColumnTime(true);
        config.SaveToFile();
    }

    // A rectangle the window can take: not below its minimum size, on the screen.
    static QRect Placement(ui::TMainForm& form, int left, int top) {
        // The minimum settles once the docks and the tool bar have been laid out.
        QCoreApplication::processEvents();
        return {left, top, std::max(500, form.minimumSizeHint().width() + 8),
                std::max(400, form.minimumSizeHint().height() + 8)};
    }

    QString ConfigPath() const { return FDir.filePath("Config.ini"); }
    QString DockingPath() const { return FDir.filePath("Docking.dat"); }

    std::unique_ptr<ui::TMainForm> Start(bool show = true) {
        FConfig = std::make_unique<TConfigFile>(ConfigPath(), FDir.path());
        FConfig->Load();
        FConfig->SetTcpListenOnStartup(false);
        FConfig->SetPipeListenOnStartup(false);
        auto form = std::make_unique<ui::TMainForm>(TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
        // A toolbox another part of the console docks: only its object name ties it to the layout.
        auto* extra = new QDockWidget(QStringLiteral("Extra"));
        extra->setObjectName(QStringLiteral("ExtraDock"));
        form->AddDockPanel(extra, Qt::RightDockWidgetArea);
        if (show) {
            form->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        }
        return form;
    }

    static QDockWidget* Dock(ui::TMainForm& form, const char* name) {
        return form.findChild<QDockWidget*>(QString::fromLatin1(name));
    }

    // The state of a window whose viewer is docked left and whose extra dock is hidden.
    QByteArray RearrangedState() {
        auto form = Start();
        form->addDockWidget(Qt::LeftDockWidgetArea, Dock(*form, "ViewerDock"));
        Dock(*form, "ExtraDock")->hide();
        return form->saveState(kDockingMetaVersion);
    }

    void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir FDir;
    TPacketDispatcher FDispatcher;
    std::unique_ptr<TConfigFile> FConfig;
};

TEST_F(MainLayout, ASecondStartRestoresPlacementDocksAndColumnWidths) {
    QRect placement;
    {
        auto form = Start();
        form->addDockWidget(Qt::LeftDockWidgetArea, Dock(*form, "ViewerDock"));
        Dock(*form, "ExtraDock")->hide();
        // Measured after the move: the viewer's dock raises the window's minimum height.
        placement = Placement(*form, 40, 30);
        form->setGeometry(placement);
        form->Project().ViewManager()->SetColumnWidth(vcID, 77, true);
    }
    auto form = Start();
    EXPECT_TRUE(form->DockingLayoutLoaded());
    EXPECT_EQ(form->geometry(), placement);
    EXPECT_FALSE(form->isMaximized());
    EXPECT_EQ(form->dockWidgetArea(Dock(*form, "ViewerDock")), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(Dock(*form, "ExtraDock")->isVisible());
    EXPECT_FALSE(Dock(*form, "ExtraDock")->toggleViewAction()->isChecked());
    EXPECT_EQ(form->Project().ViewManager()->GetColumnWidth(vcID), 77);
}

// Splits the user moved come back where they were at the next start, not a pixel off: the
// state is applied over the auto-hide strips it was saved with.
TEST_F(MainLayout, MovedSplitsComeBackAtTheVeryPixel) {
    {
        TConfigFile config(ConfigPath(), FDir.path());
        config.Load();
        config.SetWindowWidth(900);
        config.SetWindowHeight(700);
        config.SaveToFile();
    }
    const auto sizes = [](ui::TMainForm& form) {
        QCoreApplication::processEvents();
        std::vector<QSize> out;
        for (const char* name : {"StartPageDock", "ViewerDock", "ExtraDock"})
            out.push_back(Dock(form, name)->size());
        return out;
    };
    struct TCase {
        std::vector<const char*> Docks;
        QList<int> Sizes;
        Qt::Orientation Orientation;
    };
    const TCase cases[] = {
        {{"StartPageDock", "ViewerDock"}, {157, 203}, Qt::Vertical},
        {{"StartPageDock"}, {271}, Qt::Horizontal},
        {{"ViewerDock", "ExtraDock"}, {180, 57}, Qt::Vertical},
        {{"StartPageDock", "ViewerDock", "ExtraDock"}, {101, 211, 90}, Qt::Vertical},
    };
    for (const TCase& c : cases) {
        std::vector<QSize> changed;
        {
            auto form = Start();
            QList<QDockWidget*> docks;
            for (const char* name : c.Docks)
                docks << Dock(*form, name);
            form->resizeDocks(docks, c.Sizes, c.Orientation);
            changed = sizes(*form);
        }
        for (int run = 0; run < 2; ++run) {
            auto form = Start();
            ASSERT_TRUE(form->DockingLayoutLoaded());
            const std::vector<QSize> restored = sizes(*form);
            for (size_t i = 0; i < restored.size(); ++i)
                EXPECT_EQ(restored[i], changed[i]) << c.Docks.front() << " " << c.Sizes.front() << " run " << run
                                                   << " dock " << i;
        }
    }
}

TEST_F(MainLayout, AMaximisedWindowComesBackMaximisedOverItsRestoredRectangle) {
    QRect placement;
    {
        auto form = Start();
        placement = Placement(*form, 40, 30);
        form->setGeometry(placement);
        form->showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMaximized(); }, 5000));
    }
    TConfigFile saved(ConfigPath(), FDir.path());
    saved.Load();
    EXPECT_EQ(saved.WindowState(), 2);
    EXPECT_EQ(QRect(saved.WindowLeft(), saved.WindowTop(), saved.WindowWidth(), saved.WindowHeight()),
              placement);
    auto form = Start();
    EXPECT_TRUE(form->isMaximized());
    EXPECT_EQ(form->normalGeometry(), placement);
    form.reset();
    // A run that stays maximised keeps the rectangle it came back to.
    saved.Load();
    EXPECT_EQ(QRect(saved.WindowLeft(), saved.WindowTop(), saved.WindowWidth(), saved.WindowHeight()),
              placement);
}

TEST_F(MainLayout, AMinimisedWindowIsStoredAsNormal) {
    {
        auto form = Start();
        form->showMaximized();
        form->showMinimized();
    }
    TConfigFile saved(ConfigPath(), FDir.path());
    saved.Load();
    EXPECT_EQ(saved.WindowState(), 0);
}

TEST_F(MainLayout, APlacementOnAScreenThatIsGoneComesBackOnTheScreen) {
    {
        TConfigFile config(ConfigPath(), FDir.path());
        config.Load();
        config.SetWindowLeft(5000);
        config.SaveToFile();
    }
    auto form = Start();
    const QRect screen = form->screen()->geometry();
    EXPECT_TRUE(screen.contains(form->geometry().topLeft()));
    EXPECT_LE(form->width(), screen.width());
}

TEST_F(MainLayout, AWindowNeverShownKeepsTheStoredPlacementAndLayout) {
    const QByteArray state = RearrangedState(); // this run saves its own layout
    WriteDockingLayout(DockingPath(), state);
    {
        TConfigFile config(ConfigPath(), FDir.path());
        config.Load();
        config.SetWindowLeft(33);
        config.SaveToFile();
    }
    Start(false).reset(); // e.g. started into the tray and ended from there
    TConfigFile saved(ConfigPath(), FDir.path());
    saved.Load();
    EXPECT_EQ(saved.WindowLeft(), 33);
    QByteArray read;
    ASSERT_EQ(ReadDockingLayout(DockingPath(), read), dcAccepted);
    EXPECT_EQ(read, state);
}

TEST_F(MainLayout, AForeignOrDamagedLayoutGivesTheDefaultLayout) {
    const QByteArray state = RearrangedState().toBase64();
    const struct {
        const char* Name;
        QByteArray Text;
        bool Deleted;
    } cases[] = {
        {"version 1", "[Layout]\nState=" + state + "\n[Root]\nMetaVersion=1\nMetaEdition=VLTAV\n", true},
        {"other edition", "[Layout]\nState=" + state + "\n[Root]\nMetaVersion=2\nMetaEdition=Other\n", true},
        {"damaged", "[Lay\x01\x02 State=" + state.left(20) + "\n", true},
        {"tags right, state damaged",
         "[Layout]\nState=" + QByteArray("broken").toBase64() +
             "\n[Root]\nMetaVersion=2\nMetaEdition=VLTAV\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(DockingPath(), c.Text);
        auto form = Start();
        EXPECT_FALSE(form->DockingLayoutLoaded());
        EXPECT_EQ(form->dockWidgetArea(Dock(*form, "ViewerDock")), Qt::RightDockWidgetArea);
        EXPECT_TRUE(Dock(*form, "ExtraDock")->isVisible());
        EXPECT_EQ(QFile::exists(DockingPath()), !c.Deleted);
        form.reset();
        // The shutdown writes a layout of its own in place of the rejected one.
        QByteArray read;
        EXPECT_EQ(ReadDockingLayout(DockingPath(), read), dcAccepted);
    }
}

// For review under Xvfb: the window after a restart, light and dark.
TEST_F(MainLayout, GrabsTheWindowAfterARestartOnRequest) {
    const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    for (const char* style : {"Light", "Dark"}) {
        {
            auto form = Start();
            form->setGeometry(60, 40, 1200, 800);
            form->addDockWidget(Qt::LeftDockWidgetArea, Dock(*form, "ViewerDock"));
        }
        FConfig->SetFollowSystemStyle(false);
        FConfig->SetStyleName(style);
        FConfig->SaveToFile();
        auto form = Start(false);
        ui::TAppearanceManager appearance(*FConfig, [] { return false; });
        ui::TSharedDataModule shared(*FConfig, appearance);
        appearance.LoadStyle();
        appearance.PropagateChanges();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QTest::qWait(200);
        form->grab().save(QString::fromLocal8Bit(dir) + "/restarted-" + style + ".png");
    }
}

} // namespace
