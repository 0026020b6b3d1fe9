/*
 * Tests platform helpers: fixed and UI font assignment, the styled and classic dialog colour sets,
 * conversion of colour values to QColor, choosing the monitor nearest a point, and a toolbar
 * action whose toolbar widget is a bold button. The checks that need fonts, the palette, screens
 * or widgets call WidgetTestApp before touching them.
 */
#include "WidgetTestApp.h"
#include "inhouse/OstrelBarButtonsUnit.h"
#include "inhouse/OstrelMonitorUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QToolBar>

using namespace inhouse;

TEST(OstrelPlatform, FontsKeepTheirNamesAndDrawWithWhatIsInstalled) {
    WidgetTestApp();
    QFont fixed;
    // The assign functions set a fixed family name and point size whether or not that font is
    // installed. QFontInfo reports the font actually drawn, which must be fixed pitch for the
    // fixed font and must name some family for the UI font.
    TOstrelPlatform::AssignFixedFont(fixed);
    EXPECT_EQ(fixed.family(), "Consolas");
    EXPECT_EQ(fixed.pointSize(), 8);
    EXPECT_TRUE(QFontInfo(fixed).fixedPitch()) << QFontInfo(fixed).family().toStdString();

    QFont ui;
    TOstrelPlatform::AssignDefaultFont(ui);
    EXPECT_EQ(ui.family(), "Segoe UI");
    EXPECT_EQ(ui.pointSize(), 9);
    EXPECT_FALSE(QFontInfo(ui).family().isEmpty());
}

TEST(OstrelPlatform, DialogColours) {
    // DialogColorsFor(true) gives the styled set. In the classic set from false, the panel colours
    // are system colour constants rather than literal values.
    const TOstrelDialogColors styled = DialogColorsFor(true);
    EXPECT_EQ(styled.DialogHeaderColor, 0x714A07u);
    EXPECT_EQ(styled.DialogPanelColor, 0xFFFFFFu) << "message box background white";
    EXPECT_EQ(styled.DialogPanelFontColor, 0x000000u) << "and its text black";
    const TOstrelDialogColors classic = DialogColorsFor(false);
    EXPECT_EQ(classic.DialogHeaderColor, 0xFFFFFFu);
    EXPECT_EQ(classic.DialogPanelColor, clBtnFace);
    EXPECT_EQ(classic.DialogPanelFontColor, clWindowText);
    EXPECT_EQ(TOstrelPlatform::HelpPanelColor(), clInfoBk);
    EXPECT_EQ(DialogColors().DialogHeaderFontColor, 0xFFFFFFu);

    WidgetTestApp();
    EXPECT_EQ(ToQColor(0x714A07u), QColor(0x07, 0x4A, 0x71)) << "red in the lowest byte";
    // System constants such as clBtnFace map to the running application's palette roles, so these
    // checks follow whatever palette the test app has.
    EXPECT_EQ(ToQColor(clBtnFace), QGuiApplication::palette().color(QPalette::Button));
    EXPECT_EQ(ToQColor(clBtnText), QGuiApplication::palette().color(QPalette::ButtonText));
    EXPECT_EQ(ToQColor(clWindow), QGuiApplication::palette().color(QPalette::Base));
}

TEST(OstrelMonitor, NearestMonitor) {
    const QList<QRect> desktop{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const struct {
        QPoint Point;
        QRect Expected;
    } cases[] = {
        {{2500, 500}, desktop[1]},  {{100, 100}, desktop[0]},  {{1919, 1079}, desktop[0]},
        {{1920, 0}, desktop[1]},    {{9000, 300}, desktop[1]}, {{-500, 2000}, desktop[0]},
        {{2000, 1050}, desktop[1]}, // below the second monitor's bottom, nearer to it
    };
    // (2000, 1050) lies 26 pixels below the second monitor, which ends at 1024. It lies 81 pixels
    // right of the first, which ends before 1920. So the second monitor is nearer.
    for (const auto& c : cases)
        EXPECT_EQ(NearestMonitorRect(desktop, c.Point), c.Expected) << c.Point.x() << "," << c.Point.y();
    // With no monitors, an all-zero rectangle comes back.
    EXPECT_EQ(NearestMonitorRect({}, QPoint(1, 1)), QRect(0, 0, 0, 0));
}

TEST(OstrelMonitor, RunningApplicationScreens) {
    WidgetTestApp();
    ASSERT_FALSE(QGuiApplication::screens().isEmpty());
    // A point far from every screen is expected to map to the primary screen's geometry.
    EXPECT_EQ(GetMonitorRect(QPoint(-10000, -10000)), QGuiApplication::primaryScreen()->geometry());
}

TEST(OstrelBarBoldButton, ToolbarShowsABoldControlThatTriggersTheItem) {
    WidgetTestApp();
    QToolBar bar;
    auto* item = new TOstrelBarBoldButton(QStringLiteral("Live"), &bar);
    bar.addAction(item);
    // Adding the action makes the toolbar create a TOstrelBarBoldButtonControl for it. The control
    // takes its text from the action, later setText calls included, and clicking it triggers the
    // action.
    auto* control = qobject_cast<TOstrelBarBoldButtonControl*>(bar.widgetForAction(item));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->text(), "Live");
    EXPECT_EQ(control->font().weight(), QFont::Bold);
    EXPECT_EQ(control->font().family(), bar.font().family()) << "only the weight is its own";
    EXPECT_EQ(control->font().pointSizeF(), bar.font().pointSizeF());

    QSignalSpy triggered(item, &QAction::triggered);
    control->click();
    EXPECT_EQ(triggered.count(), 1);
    item->setText(QStringLiteral("Paused"));
    EXPECT_EQ(control->text(), "Paused");
}
