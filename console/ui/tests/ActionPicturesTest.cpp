#include "ui/SharedUnit.h"

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/PacketSchedulerUnit.h"
#include "inhouse/OstrelStyleManagerUnit.h"
#include "inhouse/OstrelStyleNamesUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/MainUnit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

using namespace ui;

namespace {

QImage Render(const QIcon& icon, int size = 16) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

double Luminance(QColor c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The strongest contrast (WCAG ratio) any pixel of the picture has against the ground it is
// drawn on.
double BestContrast(const QIcon& icon, QColor ground) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(ground);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    painter.end();
    const double g = Luminance(ground);
    double best = 1;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double l = Luminance(image.pixelColor(x, y));
            best = std::max(best, (std::max(l, g) + 0.05) / (std::min(l, g) + 0.05));
        }
    return best;
}

QColor Panel(const QString& style) {
    const varlo::TVlColor c = inhouse::TStyleManager::Colors(style).Panel;
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QString PicturePath(const TActionPicture& picture) {
    return QStringLiteral(":/ui/actions/") + QLatin1String(picture.Picture) + QStringLiteral(".svg");
}

} // namespace

TEST(ActionPictures, EveryPictureIsDrawnInBothSetsAndTheDarkOneInItsOwnInks) {
    WidgetTestApp();
    QSet<QString> names;
    for (const TActionPicture& picture : kActionPictures) {
        const QString name = QLatin1String(picture.ActionName);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(names.contains(name)) << "named twice";
        names.insert(name);
        EXPECT_TRUE(name.endsWith(QLatin1String("Action")));
        EXPECT_TRUE(QFile::exists(PicturePath(picture))) << picture.Picture;
        const QIcon light = ActionPicture(name, false), dark = ActionPicture(name, true);
        ASSERT_FALSE(light.isNull());
        ASSERT_FALSE(dark.isNull());
        // Something a user can see at 16 px, not a speck.
        EXPECT_GT(OpaquePixels(Render(light)), 20);
        EXPECT_GT(OpaquePixels(Render(dark)), 20);
        EXPECT_NE(Render(light), Render(dark));
    }
}

TEST(ActionPictures, AnUnknownNameHasNoPicture) {
    WidgetTestApp();
    for (const char* name : {"", "NoSuchAction", "openlogfileaction", "OpenLogFile", "OpenLogFileAction "})
        EXPECT_TRUE(ActionPicture(QString::fromLatin1(name), false).isNull()) << '"' << name << '"';
}

// An ink the dark set does not map stays as it is on the dark ground, and every drawing in
// the folder is one an action shows.
TEST(ActionPictures, DrawingsUseOnlyTheInksTheDarkSetMaps) {
    WidgetTestApp();
    QSet<QString> inks{QStringLiteral("#FFFFFF")};
    for (const auto& [light, dark] : kDarkInks)
        inks.insert(QString::fromLatin1(light));
    QSet<QString> used;
    for (const TActionPicture& picture : kActionPictures) {
        used.insert(QLatin1String(picture.Picture) + QStringLiteral(".svg"));
        QFile file(PicturePath(picture));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << picture.Picture;
        const QString svg = QString::fromUtf8(file.readAll());
        static const QRegularExpression colour(
            QStringLiteral("#[0-9A-Fa-f]{3,8}\\b|rgb\\(|\\b(black|white|gray|grey)\\b"));
        for (const QRegularExpressionMatch& m : colour.globalMatch(svg))
            EXPECT_TRUE(inks.contains(m.captured())) << picture.Picture << ": " << m.captured().toStdString();
    }
    for (const QString& file : QDir(QStringLiteral(":/ui/actions")).entryList(QDir::Files))
        EXPECT_TRUE(used.contains(file)) << file.toStdString() << " is shown by no action";
}

// Legible on the tool bar's own ground: some ink stands out at 3:1 or better in each set.
TEST(ActionPictures, EveryPictureStandsOutOnItsStylesPanel) {
    WidgetTestApp();
    const QColor light = Panel(inhouse::kStyleLight), dark = Panel(inhouse::kStyleDark);
    ASSERT_LT(Luminance(dark), Luminance(light));
    for (const TActionPicture& picture : kActionPictures) {
        const QString name = QLatin1String(picture.ActionName);
        EXPECT_GE(BestContrast(ActionPicture(name, false), light), 3.0) << picture.Picture;
        EXPECT_GE(BestContrast(ActionPicture(name, true), dark), 3.0) << picture.Picture;
    }
}

namespace {

class ActionPicturesOnTheMainWindow : public ::testing::Test {
protected:
    ActionPicturesOnTheMainWindow() {
        WidgetTestApp();
        FConfig = std::make_unique<console::TConfigFile>(FDir.filePath("Config.ini"), FDir.path());
        FConfig->SetTcpListenOnStartup(false);
        FConfig->SetPipeListenOnStartup(false);
        FConfig->SetFollowSystemStyle(false);
    }

    static void ApplyPictures(QWidget& window, bool dark) {
        for (QAction* action : window.findChildren<QAction*>())
            if (QIcon icon = ActionPicture(action->objectName(), dark); !icon.isNull())
                action->setIcon(icon);
    }

    // What a person sees: the bar as drawn, and the same pixels at twice the size.
    static void Save(QWidget& widget, const QString& stem) {
        const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR");
        const QImage shot = widget.grab().toImage();
        const QString base = QString::fromLocal8Bit(dir) + QLatin1Char('/') + stem;
        EXPECT_TRUE(shot.save(base + QStringLiteral(".png")));
        EXPECT_TRUE(shot.scaled(shot.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .save(base + QStringLiteral("-x2.png")));
    }

    // The 16-pixel drawings side by side on the style's panel, four times enlarged.
    static void SaveZoomed(bool dark, const QString& stem) {
        constexpr int kColumns = 15, kCell = 20;
        const int rows = int(kActionPictures.size() + kColumns - 1) / kColumns;
        QImage sheet(kColumns * kCell, rows * kCell, QImage::Format_ARGB32);
        sheet.fill(Panel(dark ? inhouse::kStyleDark : inhouse::kStyleLight));
        QPainter painter(&sheet);
        for (size_t i = 0; i < kActionPictures.size(); ++i)
            painter.drawPixmap(
                int(i % kColumns) * kCell + 2, int(i / kColumns) * kCell + 2,
                ActionPicture(QLatin1String(kActionPictures[i].ActionName), dark).pixmap(16, 16));
        painter.end();
        const QString path =
            qEnvironmentVariable("VARLO_SCREENSHOT_DIR") + QLatin1Char('/') + stem + QStringLiteral(".png");
        EXPECT_TRUE(sheet.scaled(sheet.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(path));
    }

    QTemporaryDir FDir;
    console::TPacketDispatcher FDispatcher;
    std::unique_ptr<console::TConfigFile> FConfig;
};

} // namespace

// The window's own names reach the table: a bar button without a picture is a name that
// differs between the action list and the pictures.
TEST_F(ActionPicturesOnTheMainWindow, EveryToolBarActionHasAPicture) {
    TMainForm form(console::TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
    auto* bar = form.findChild<QToolBar*>(QStringLiteral("MainToolBar"));
    ASSERT_NE(bar, nullptr);
    int pictured = 0;
    for (QAction* action : bar->actions()) {
        // The navigation type button shows the chosen type's picture.
        if (action->isSeparator() || qobject_cast<QWidgetAction*>(action) ||
            action == form.Action(TMainForm::acNavigateLogEntryType))
            continue;
        EXPECT_FALSE(ActionPicture(action->objectName(), false).isNull())
            << action->objectName().toStdString();
        ++pictured;
    }
    EXPECT_GT(pictured, 0);
}

// For review: the main tool bar and every picture on a bar of its own, light and dark (run
// under Xvfb with the xcb platform, QT_SCALE_FACTOR=2 for a high-density screen).
TEST_F(ActionPicturesOnTheMainWindow, ScreenshotsOnRequest) {
    if (qEnvironmentVariableIsEmpty("VARLO_SCREENSHOT_DIR"))
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    TAppearanceManager appearance(*FConfig, [] { return false; });
    TMainForm form(console::TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
    form.resize(1200, 300);
    // Every picture with its name, and the same on plain bars as a tool bar shows them.
    QWidget sheet;
    auto* grid = new QGridLayout(&sheet);
    std::vector<std::unique_ptr<QAction>> actions;
    std::vector<QToolBar*> bars;
    constexpr int kColumns = 15;
    for (const TActionPicture& picture : kActionPictures) {
        const int i = int(actions.size());
        actions.push_back(std::make_unique<QAction>(QString::fromLatin1(picture.Picture)));
        actions.back()->setObjectName(QString::fromLatin1(picture.ActionName));
        auto* named = new QToolButton(&sheet);
        named->setDefaultAction(actions.back().get());
        named->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        named->setAutoRaise(true);
        grid->addWidget(named, i / 5, i % 5);
        if (i % kColumns == 0) {
            bars.push_back(new QToolBar(&sheet));
            grid->addWidget(bars.back(), 10 + i / kColumns, 0, 1, 5);
        }
        QToolBar* bar = bars.back();
        bar->addAction(actions.back().get());
    }
    actions[1]->setEnabled(false); // how a disabled button looks
    actions[8]->setCheckable(true);
    actions[8]->setChecked(true); // and a toggle that is down
    for (const char* style : {"Light", "Dark"}) {
        FConfig->SetStyleName(style);
        appearance.LoadStyle();
        appearance.PropagateChanges();
        const bool dark = appearance.IsDarkStyle();
        ApplyPictures(form, dark);
        for (const auto& action : actions)
            action->setIcon(ActionPicture(action->objectName(), dark));
        form.show();
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QTest::qWait(100); // the new palette's repaints
        auto* bar = form.findChild<QToolBar*>(QStringLiteral("MainToolBar"));
        ASSERT_NE(bar, nullptr);
        Save(*bar, QStringLiteral("action-pictures-toolbar-") + QLatin1String(style));
        Save(sheet, QStringLiteral("action-pictures-all-") + QLatin1String(style));
        SaveZoomed(dark, QStringLiteral("action-pictures-16px-x4-") + QLatin1String(style));
    }
}
