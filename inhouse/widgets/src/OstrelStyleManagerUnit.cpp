/*
 * Builds Qt palettes for the two named colour schemes from fixed tables and applies them to the
 * whole application on the Fusion style. SchemeOf picks the table. Palette, RadioButtonPalette and
 * Colors each read from it, and Colors converts the entries to varlo colours, whose byte order
 * differs from QRgb. TrySetStyle is the only writer of the remembered active name and the only
 * code here that changes the running application.
 */
#include "inhouse/OstrelStyleManagerUnit.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("StyleManager");

namespace inhouse {

namespace {

// Name last applied by TrySetStyle; empty until a call succeeds.
QString gActiveStyle;

// One QRgb per colour role. The tables below fill it by position, so any reordering of the fields
// must be mirrored in both tables.
struct TScheme {
    QRgb Window, WindowText, Base, AlternateBase, Text, Button, ButtonPressed, ButtonText, Highlight,
        HighlightedText, Link, Placeholder, ToolTipBase, ToolTipText, Light, Midlight, Mid, Dark, Shadow,
        Disabled, RadioWell, RadioDot;
};

constexpr TScheme kLight{0xF3F3F3, 0x1B1B1B, 0xFFFFFF, 0xF6F6F6, 0x1B1B1B, 0xFDFDFD, 0xE3E3E3, 0x1B1B1B,
                         0x0067C0, 0xFFFFFF, 0x0067C0, 0x767676, 0xFFFFF0, 0x1B1B1B, 0xFFFFFF, 0xEDEDED,
                         0xC8C8C8, 0xA0A0A0, 0x6E6E6E, 0xA0A0A0, 0xFFFFFF, 0x1B1B1B};
constexpr TScheme kDark{0x202020, 0xF2F2F2, 0x2B2B2B, 0x323232, 0xF2F2F2, 0x373737, 0x2A2A2A, 0xF2F2F2,
                        0x2F7BCF, 0xFFFFFF, 0x6CB4FF, 0x9A9A9A, 0x2B2B2B, 0xF2F2F2, 0x4A4A4A, 0x3E3E3E,
                        0x2A2A2A, 0x161616, 0x0A0A0A, 0x7A7A7A, 0x141414, 0xFFFFFF};

// Any name other than kStyleDark, including an empty or unknown one, falls back to the light
// table, so the builders below never fail.
const TScheme& SchemeOf(const QString& name) {
    return name == kStyleDark ? kDark : kLight;
}

// Goes through QColor, which drops the alpha byte of the QRgb before the channels are repacked.
varlo::TVlColor FromRgb(QRgb rgb) {
    return FromQColor(QColor(rgb));
}

} // namespace

// Packs red into the low byte and blue into the third byte: a QColor with red 0x12, green 0x34 and
// blue 0x56 gives 0x563412, the reverse of the same colour written as a QRgb.
varlo::TVlColor FromQColor(const QColor& color) {
    return varlo::TVlColor(color.red()) | (varlo::TVlColor(color.green()) << 8) |
           (varlo::TVlColor(color.blue()) << 16);
}

QPalette TStyleManager::Palette(const QString& name) {
    VL_METHOD();
    const TScheme& s = SchemeOf(name);
    QPalette p;
    // The two-argument setColor fills every colour group, so the Disabled overrides further down
    // must come after these calls or they would be overwritten.
    auto all = [&](QPalette::ColorRole role, QRgb rgb) { p.setColor(role, QColor(rgb)); };
    all(QPalette::Window, s.Window);
    all(QPalette::WindowText, s.WindowText);
    all(QPalette::Base, s.Base);
    all(QPalette::AlternateBase, s.AlternateBase);
    all(QPalette::Text, s.Text);
    all(QPalette::Button, s.Button);
    all(QPalette::ButtonText, s.ButtonText);
    // BrightText is one fixed value shared by both schemes.
    all(QPalette::BrightText, 0xFF4040);
    all(QPalette::Highlight, s.Highlight);
    all(QPalette::HighlightedText, s.HighlightedText);
    all(QPalette::Link, s.Link);
    // Visited links keep the ordinary link colour.
    all(QPalette::LinkVisited, s.Link);
    all(QPalette::PlaceholderText, s.Placeholder);
    all(QPalette::ToolTipBase, s.ToolTipBase);
    all(QPalette::ToolTipText, s.ToolTipText);
    all(QPalette::Light, s.Light);
    all(QPalette::Midlight, s.Midlight);
    all(QPalette::Mid, s.Mid);
    all(QPalette::Dark, s.Dark);
    all(QPalette::Shadow, s.Shadow);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(s.Disabled));
    // Disabled selections use the Mid shade instead of the highlight colour.
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(s.Mid));
    return p;
}

QPalette TStyleManager::RadioButtonPalette(const QString& name) {
    VL_METHOD();
    const TScheme& s = SchemeOf(name);
    QPalette p = Palette(name);
    // Only the well (Base) and the dot (Text) change here. The disabled group keeps the shared
    // Disabled text colour from Palette and takes only the well colour below.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, QColor(s.RadioWell));
        p.setColor(group, QPalette::Text, QColor(s.RadioDot));
    }
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(s.RadioWell));
    return p;
}

TStyleColors TStyleManager::Colors(const QString& name) {
    VL_METHOD();
    const TScheme& s = SchemeOf(name);
    // Values go in by position: the Base entry supplies both the third and the sixth, and Window,
    // WindowText, Button, ButtonPressed and Text fill the rest.
    return {FromRgb(s.Window),        FromRgb(s.WindowText), FromRgb(s.Base), FromRgb(s.Button),
            FromRgb(s.ButtonPressed), FromRgb(s.Base),       FromRgb(s.Text)};
}

bool TStyleManager::TrySetStyle(const QString& name) {
    VL_METHOD();
    // Unknown names change nothing: the style, the palettes and the active name stay as they were.
    if (!IsStyleName(name))
        return false;
    // Fusion is created only when it is not already the style, so repeated calls keep the existing
    // style object. If creation fails, the palettes are still applied to the current style.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    }
    QApplication::setPalette(Palette(name));
    // The class-name overload applies this palette only to QRadioButton widgets, on top of the
    // application palette set just before it.
    QApplication::setPalette(RadioButtonPalette(name), "QRadioButton");
    // Set last, so it only records a style that was actually applied.
    gActiveStyle = name;
    return true;
}

QString TStyleManager::ActiveStyleName() {
    VL_METHOD();
    return gActiveStyle;
}

} // namespace inhouse
