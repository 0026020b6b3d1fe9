/*
 * Tests how TAppearanceManager picks the light or dark style, from the config setting or from a
 * desktop-darkness callback, and how it spreads that choice to the global active style, the
 * application palette, its change signal and the colour hooks it installs. Each test builds a
 * manager over a temporary config file and the fixture's FSystemDark flag. The callback reads that
 * flag at each call, so a test can flip the desktop after construction. One test paints radio
 * buttons and measures the contrast between dot and well in the grabbed pixels.
 */
#include "ui/AppearanceManager.h"

#include "WidgetTestApp.h"
#include "console/AppearanceColorsUnit.h"
#include "console/ConfigUnit.h"
#include "inhouse/OstrelAppearanceHooksUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "inhouse/OstrelStyleManagerUnit.h"

#include <QImage>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ui;
using inhouse::kStyleDark;
using inhouse::kStyleLight;

namespace {

class AppearanceManagerTest : public ::testing::Test {
protected:
    void SetUp() override { WidgetTestApp(); }
    // Releases the page-control and dock-control appearance objects after every test, so whatever
    // one test set through them is not seen by the next.
    void TearDown() override {
        inhouse::PageControlAppearance().Release();
        inhouse::DockControlAppearance().Release();
    }
    std::unique_ptr<TAppearanceManager> Manager() {
        // The lambda captures this, so the manager reads FSystemDark whenever it asks, not once
        // when it is built.
        return std::make_unique<TAppearanceManager>(FConfig, [this] { return FSystemDark; });
    }
    QTemporaryDir FDir;
    // Declared after FDir, so the temporary folder exists when this path is built from it.
    console::TConfigFile FConfig{FDir.filePath("Config.ini"), FDir.path()};
    bool FSystemDark = false;
};

} // namespace

TEST_F(AppearanceManagerTest, FollowsTheDesktopOrTheSetting) {
    struct TCase {
        bool Follow;
        bool SystemDark;
        const char* Setting;
        const QString& Style;
    };
    // With Follow set, the desktop decides and the setting is ignored. Without it the setting
    // decides, and the lowercase "dark" yields the light style, so the name must match exactly.
    const TCase cases[] = {{true, true, "Light", kStyleDark},
                           {true, false, "Dark", kStyleLight},
                           {false, true, "Dark", kStyleDark},
                           {false, false, "dark", kStyleLight}};
    for (const TCase& c : cases) {
        FConfig.SetFollowSystemStyle(c.Follow);
        FConfig.SetStyleName(c.Setting);
        FSystemDark = c.SystemDark;
        // A fresh manager each round makes the choice from the config and flag just set.
        auto m = Manager();
        EXPECT_EQ(m->StyleName(), c.Style) << c.Setting;
        EXPECT_EQ(inhouse::TStyleManager::ActiveStyleName(), c.Style);
        EXPECT_EQ(m->IsDarkStyle(), c.Style == kStyleDark);
        // The colours are the applied style's.
        EXPECT_EQ(m->ContentBackgroundColor(),
                  inhouse::FromQColor(QApplication::palette().color(QPalette::Base)));
    }
}

// The dot of a checked radio button stands out from its well in both styles, on a window
// and on a dialog panel (whose background is the content colour).
TEST_F(AppearanceManagerTest, ACheckedRadioButtonsDotStandsOutFromItsWell) {
    FConfig.SetFollowSystemStyle(false);
    for (const char* style : {"Dark", "Light"}) {
        FConfig.SetStyleName(style);
        auto m = Manager();
        QWidget window;
        auto* panel = new QWidget(&window);
        inhouse::ApplyDialogPanelPalette(panel);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(panel);
        auto* onWindow = new QRadioButton(QStringLiteral("All log entries"), &window);
        auto* onPanel = new QRadioButton(QStringLiteral("Selected log entries"), panel);
        layout->addWidget(onWindow);
        (new QVBoxLayout(panel))->addWidget(onPanel);
        for (QRadioButton* radio : {onWindow, onPanel}) {
            radio->setChecked(true);
            radio->ensurePolished();
            radio->resize(radio->sizeHint());
            const QImage image = radio->grab().toImage();
            QStyleOptionButton option;
            option.initFrom(radio);
            const QRect indicator =
                radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
            // The dot is sampled at the indicator's centre and the well one fifth of its width in
            // from the left on the same row. For example, a 20-pixel indicator starting at x 0
            // gives the well sample at x 4 and the dot near x 9.
            const QColor dot = image.pixelColor(indicator.center());
            const QColor well =
                image.pixelColor(indicator.left() + indicator.width() / 5, indicator.center().y());
            const double contrast =
                console::ContrastRatio(inhouse::FromQColor(dot), inhouse::FromQColor(well));
            EXPECT_GE(contrast, 6.5) << style << " " << radio->text().toStdString() << ": dot "
                                     << dot.name().toStdString() << " in " << well.name().toStdString();
            const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR");
            // Only the panel's button is saved, enlarged four times, and only when the screenshot
            // folder variable is non-empty.
            if (!dir.isEmpty() && radio == onPanel)
                image.scaled(image.size() * 4).save(QString::fromLocal8Bit(dir) + "/radio-" + style + ".png");
        }
    }
}

TEST_F(AppearanceManagerTest, StyleNameTakesOnlyTheActiveStyle) {
    FConfig.SetFollowSystemStyle(false);
    auto m = Manager();
    // Neither an unknown name nor another known style changes what StyleName reports: it keeps
    // giving the style that is active, light here.
    m->SetStyleName("WINDOWS11 POLAR LIGHT");
    EXPECT_EQ(m->StyleName(), kStyleLight);
    m->SetStyleName(kStyleDark);
    EXPECT_EQ(m->StyleName(), kStyleLight);
}

TEST_F(AppearanceManagerTest, DesktopChangeReloadsAndAnnouncesOnlyWhenFollowing) {
    FConfig.SetFollowSystemStyle(true);
    auto m = Manager();
    QSignalSpy spy(m.get(), &TAppearanceManager::OnAppearanceChanged);
    // The flag flips before the notification, because the manager reads the desktop through the
    // callback when told of a change.
    FSystemDark = true;
    m->SystemDarkModeChanged();
    ASSERT_EQ(spy.count(), 1);
    const auto message = spy.at(0).at(0).value<TAppearanceChangedMessage>();
    EXPECT_EQ(message.StyleName, kStyleDark);
    EXPECT_TRUE(message.Dark);

    // Once following is off in the config, a desktop change neither emits nor reloads: the dark
    // style from the first change stays.
    FConfig.SetFollowSystemStyle(false);
    FSystemDark = false;
    m->SystemDarkModeChanged();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(m->IsDarkStyle());
}

TEST_F(AppearanceManagerTest, HooksAnswerFromTheManager) {
    FConfig.SetFollowSystemStyle(false);
    FConfig.SetStyleName("Dark");
    auto m = Manager();
    InstallAppearanceHooks(*m);
    EXPECT_EQ(inhouse::PageControlColorHook("FormBackgroundColor", 1), m->FormBackgroundColor());
    EXPECT_EQ(inhouse::PageControlColorHook("ButtonNormalColor", 1), m->Colors().ButtonNormalColor);
    // A colour name the hook does not know answers 0.
    EXPECT_EQ(inhouse::DockControlColorHook("Unknown", 1), 0u);
    EXPECT_TRUE(inhouse::PageControlDarkModeHook());
    EXPECT_TRUE(inhouse::DockControlDarkModeHook());
    // White passed through in the dark style comes back as 0x727272.
    EXPECT_EQ(m->DarkenColorIfDarkStyle(0xFFFFFF), 0x727272u);
    // Destroying the manager turns the dark-mode hook's answer back to false.
    m.reset();
    EXPECT_FALSE(inhouse::DockControlDarkModeHook());
}

TEST_F(AppearanceManagerTest, WithoutASessionBusTheDesktopIsLight) {
    FConfig.SetFollowSystemStyle(true);
    // A connection to a socket path that does not exist, so no desktop setting can be read, and
    // the manager falls back to the light style.
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                         QStringLiteral("varlo-no-bus"));
    std::unique_ptr<TAppearanceManager> m(CreateAppearanceManager(FConfig, none, nullptr));
    EXPECT_EQ(m->StyleName(), kStyleLight);
    // The test's handle is dropped before the named connection is disconnected.
    none = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("varlo-no-bus"));
}
