/*
 * Tests the connection log window, the splash screen and the about box. TLogForm fills its tree
 * from a TConnectionLogList, takes later entries through the list's new-entry callback, saves as
 * text, and clears itself and the list together. It keeps its size and column widths in the
 * "ConnectionLog" config section. The splash tests cover where startup progress goes and how the
 * splash hides behind dialogs. The about tests switch styles through an appearance manager and
 * check the logo, version, site link and optional window pictures.
 */
#include "ui/LogUnit.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "ui/UiUtilsUnit.h"

namespace {

// The formatter ignores the time and returns "D", so saved lines can be compared exactly.
QString Date(varlo::TVlDateTime) {
    return QStringLiteral("D");
}

class LogForm : public ::testing::Test {
protected:
    LogForm() { WidgetTestApp(); }
    QTemporaryDir FDir;
    // FDir is declared before the config, so the folder exists when the config file path is taken.
    console::TConfigFile FConfig{FDir.filePath("Config.ini"), FDir.path()};
};

TEST_F(LogForm, ShowsTheLogAddsNewEntriesClearsAndSaves) {
    console::TConnectionLogList log;
    for (int i = 0; i < 3; ++i)
        log.SynchronizedAdd(QString("<b>connect %1</b>").arg(i), console::clConnect, "127.0.0.1:5");
    ui::TLogForm form(log, Date, FConfig);
    form.show();
    ASSERT_EQ(form.List()->topLevelItemCount(), 3);
    EXPECT_EQ(form.List()->topLevelItem(0)->text(0), "<b>connect 0</b>");
    // The callback is installed only after the form is built, so "gone" reaches the tree through
    // AddLogEntry. It captures the form by reference, so it is removed before the form is
    // destroyed.
    log.SetOnNewLogEntry([&form](const console::TConnectionLogEntry& entry) { form.AddLogEntry(entry); });
    log.SynchronizedAdd("gone", console::clDisconnect, "c");
    EXPECT_EQ(form.List()->topLevelItemCount(), 4);

    QTemporaryDir dir;
    const QString file = dir.filePath("log.txt");
    ASSERT_TRUE(form.SaveToFile(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(saved.readAll()).split('\n');
    EXPECT_EQ(lines.value(0), "Connection log created by Varlo Console");
    EXPECT_EQ(lines.value(1), "");
    EXPECT_EQ(lines.value(5), "[D] [c] gone");

    // Clear must empty both the tree and the list it shows.
    form.Clear();
    EXPECT_EQ(form.List()->topLevelItemCount(), 0);
    EXPECT_EQ(log.Count(), 0);
    log.SetOnNewLogEntry(nullptr);
}

TEST_F(LogForm, KeepsItsSizeAndColumnsInItsSectionAndHasHelp) {
    console::TConnectionLogList log;
    {
        // The defaults are 600 by 400 with columns 275, 110 and 120. Closing through reject writes
        // the size and all three widths. The untouched middle column is stored as 110.
        ui::TLogForm form(log, Date, FConfig);
        EXPECT_EQ(form.size(), QSize(600, 400));
        EXPECT_EQ(form.List()->columnWidth(0), 275);
        EXPECT_EQ(form.List()->columnWidth(1), 110);
        EXPECT_EQ(form.List()->columnWidth(2), 120);
        form.resize(720, 480);
        form.List()->setColumnWidth(0, 300);
        form.List()->setColumnWidth(2, 150);
        form.reject(); // the window's close button
    }
    EXPECT_EQ(FConfig.GetIntegerOption("ConnectionLog", "Width", 0), 720);
    EXPECT_EQ(FConfig.GetIntegerOption("ConnectionLog", "Height", 0), 480);
    EXPECT_EQ(FConfig.GetIntegerOption("ConnectionLog", "Column0.Width", 0), 300);
    EXPECT_EQ(FConfig.GetIntegerOption("ConnectionLog", "Column1.Width", 0), 110);
    EXPECT_EQ(FConfig.GetIntegerOption("ConnectionLog", "Column2.Width", 0), 150);

    // A new form on the same config reads the section back.
    ui::TLogForm again(log, Date, FConfig);
    EXPECT_EQ(again.size(), QSize(720, 480));
    EXPECT_EQ(again.List()->columnWidth(0), 300);
    EXPECT_EQ(again.List()->columnWidth(2), 150);
    std::vector<int> opened;
    // Clicking the Help button must request help context 42 exactly once.
    inhouse::SetHelpHandler([&](int context) { opened.push_back(context); });
    auto* help = again.findChild<QPushButton*>("HelpButton");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), "Help");
    help->click();
    inhouse::SetHelpHandler(nullptr);
    EXPECT_EQ(opened, std::vector<int>{42});
}

TEST(SplashForm, ShowsTheStartUpProgressWhileItLives) {
    WidgetTestApp();
    // StartupProgress with no splash alive, before or after, must do nothing; the test only
    // requires that these calls return.
    ui::StartupProgress("before any splash"); // goes nowhere
    {
        ui::TSplashForm splash;
        EXPECT_EQ(splash.Status(), "Initializing ...");
        ui::StartupProgress("Loading projects ...");
        EXPECT_EQ(splash.Status(), "Loading projects ...");
    }
    ui::StartupProgress("after the splash"); // nothing left to call
}

// Always on top, the splash would hide a box the start waits on.
TEST(SplashForm, StepsAsideWhileABoxShows) {
    WidgetTestApp();
    ui::TSplashForm splash;
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    QDialog first, second;
    first.setModal(true);
    first.show();
    EXPECT_FALSE(splash.isVisible());
    second.show();
    first.hide();
    EXPECT_FALSE(splash.isVisible()); // one box is still up
    second.hide();
    EXPECT_TRUE(splash.isVisible());
    // A window that is no box leaves it in front.
    QWidget window;
    window.show();
    EXPECT_TRUE(splash.isVisible());
}

class AboutForm : public ::testing::Test {
protected:
    // The appearance manager is built before the shared data module, which takes both it and the
    // config. Following the system style is switched off so that the style name alone picks light
    // or dark.
    AboutForm() {
        WidgetTestApp();
        FConfig.SetFollowSystemStyle(false);
        FConfig.SetStyleName("Light");
        FAppearance = std::make_unique<ui::TAppearanceManager>(FConfig, [] { return false; });
        FShared = std::make_unique<ui::TSharedDataModule>(FConfig, *FAppearance);
    }
    // The shared module goes first. The light style is then reloaded, so tests run after this one
    // start from it.
    ~AboutForm() override {
        FShared.reset();
        FConfig.SetStyleName("Light");
        FAppearance->LoadStyle();
    }
    // Open windows follow the new style only after PropagateChanges.
    void Switch(const char* style) {
        FConfig.SetStyleName(style);
        FAppearance->LoadStyle();
        FAppearance->PropagateChanges();
    }
    QTemporaryDir FDir;
    console::TConfigFile FConfig{FDir.filePath("Config.ini"), FDir.path()};
    std::unique_ptr<ui::TAppearanceManager> FAppearance;
    std::unique_ptr<ui::TSharedDataModule> FShared;
};

TEST_F(AboutForm, ShowsTheLogoOfTheAppearanceAndFollowsASwitch) {
    ui::TAboutForm about;
    about.show();
    // Both logos carry pixmaps in every style; which one is visible tells the active style.
    ASSERT_FALSE(about.LightLogo()->pixmap().isNull());
    ASSERT_FALSE(about.DarkLogo()->pixmap().isNull());
    EXPECT_TRUE(about.LightLogo()->isVisible());
    EXPECT_FALSE(about.DarkLogo()->isVisible());
    Switch("Dark");
    EXPECT_FALSE(about.LightLogo()->isVisible());
    EXPECT_TRUE(about.DarkLogo()->isVisible());
    // Both take the same centred place.
    EXPECT_EQ(about.DarkLogo()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // The logos differ: the dark one is drawn for a dark background.
    EXPECT_NE(about.LightLogo()->pixmap().toImage(), about.DarkLogo()->pixmap().toImage());
    auto* version = about.findChild<QLabel*>("VersionLabel");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), "Varlo  v4.0.0.236");
}

TEST_F(AboutForm, TheWebSiteLabelOpensTheMakersSite) {
    QList<QUrl> opened;
    // The recorder returns true so that the label sees the URL as opened. The empty function
    // removes it again after the emitted link.
    ui::SetUrlOpener([&](const QUrl& url) { return opened << url, true; });
    ui::TAboutForm about;
    auto* site = about.findChild<QLabel*>("WebSiteLabel");
    ASSERT_NE(site, nullptr);
    EXPECT_TRUE(site->text().contains("maltrey.example"));
    Q_EMIT site->linkActivated(ui::kMakerWebSite);
    ui::SetUrlOpener({});
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://maltrey.example/")});
}

// Pictures of the small windows for review, saved when VARLO_SCREENSHOT_DIR names a folder.
TEST_F(AboutForm, GrabsTheSmallWindowsOnRequest) {
    // The test is skipped unless the environment variable names a folder.
    const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    const QString base = QString::fromLocal8Bit(dir) + "/";
    const auto grab = [&](QWidget& window, const QString& name) {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A short wait lets repaints for the new palette finish before the grab.
        QTest::qWait(50); // the new palette's repaints
        EXPECT_TRUE(window.grab().save(base + name + ".png"));
    };
    for (const char* style : {"Light", "Dark"}) {
        Switch(style);
        ui::TAboutForm about;
        grab(about, QStringLiteral("about-") + style);
    }
    Switch("Light");
    ui::TSplashForm splash;
    grab(splash, "splash");
    // The second splash picture shows the message passed to StartupProgress.
    ui::StartupProgress("Initializing TCP server ...");
    grab(splash, "splash-message");
    console::TConnectionLogList log;
    log.SynchronizedAdd("Client connected: Varlo Pellan Library v1.0.0", console::clConnect,
                        "127.0.0.1:40112");
    log.SynchronizedAdd("Discarded packet: Packet too large", console::clWarning, "127.0.0.1:40112");
    log.SynchronizedAdd("Client disconnected", console::clDisconnect, "127.0.0.1:40112");
    log.SynchronizedAdd("Could not read the banner", console::clError, "local socket");
    // A fixed time string keeps the picture the same on every run.
    ui::TLogForm form(
        log, [](varlo::TVlDateTime) { return QStringLiteral("2026-12-15 10:00:01"); }, FConfig);
    grab(form, "connection-log");
}

} // namespace
