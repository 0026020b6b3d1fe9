#include "inhouse/OstrelOSCompatUnit.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <mutex>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("OSCompat");

namespace inhouse {

namespace {

const QString kFixedFontName = QStringLiteral("Consolas");
const QString kDefaultFontName = QStringLiteral("Segoe UI");

// fontconfig picks the face among the substitutes; the generic names come last.
void RegisterSubstitutions() {
    static std::once_flag once;
    std::call_once(once, [] {
        QFont::insertSubstitutions(kFixedFontName,
                                   {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                                    QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")});
        QFont::insertSubstitutions(kDefaultFontName,
                                   {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                    QStringLiteral("Noto Sans"), QStringLiteral("sans-serif")});
    });
}

} // namespace

TOstrelDialogColors DialogColorsFor(bool visualStyleActive) {
    VL_METHOD();
    if (visualStyleActive)
        return {0x714A07u, 0xFFFFFFu, 0xFFFFFFu, 0x000000u, clInfoBk};
    return {0xFFFFFFu, 0x000000u, clBtnFace, clWindowText, clInfoBk};
}

const TOstrelDialogColors& DialogColors() {
    VL_METHOD();
    static const TOstrelDialogColors colors = DialogColorsFor(true);
    return colors;
}

void ApplyDialogPanelPalette(QWidget* widget) {
    VL_METHOD();
    QPalette pal = widget->palette();
    const bool dark = pal.color(QPalette::Window).lightness() < 128;
    const TOstrelDialogColors& colors = DialogColors();
    const QColor background = dark ? pal.color(QPalette::Base) : ToQColor(colors.DialogPanelColor);
    const QColor text = dark ? pal.color(QPalette::Text) : ToQColor(colors.DialogPanelFontColor);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Window, background);
        pal.setColor(group, QPalette::WindowText, text);
    }
    pal.setColor(QPalette::Disabled, QPalette::Window, background);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

QColor ToQColor(varlo::TVlColor color) {
    if ((color & 0xFF000000u) == 0xFF000000u) {
        // The platform's system colour indexes, by the palette role that plays their part.
        const QPalette palette = QGuiApplication::palette();
        switch (color & 0xFFu) {
        case 0x00: // scroll bar
        case 0x0F: // button face
            return palette.color(QPalette::Button);
        case 0x01: // desktop
        case 0x0C: // application workspace
        case 0x10: // button shadow
            return palette.color(QPalette::Dark);
        case 0x02: // active caption
        case 0x0D: // highlight
        case 0x1B: // gradient active caption
        case 0x1D: // menu highlight
            return palette.color(QPalette::Highlight);
        case 0x03: // inactive caption
        case 0x0A: // active border
        case 0x1C: // gradient inactive caption
            return palette.color(QPalette::Mid);
        case 0x05: // window
            return palette.color(QPalette::Base);
        case 0x06: // window frame
        case 0x15: // 3D dark shadow
            return palette.color(QPalette::Shadow);
        case 0x07: // menu text
        case 0x08: // window text
            return palette.color(QPalette::WindowText);
        case 0x09: // caption text
        case 0x0E: // highlight text
            return palette.color(QPalette::HighlightedText);
        case 0x0B: // inactive border
        case 0x16: // 3D light
            return palette.color(QPalette::Midlight);
        case 0x11: { // gray text
            // Must stay readable on the window and on the shadow colour; the palettes'
            // disabled text is too faint for that.
            const QColor text = palette.color(QPalette::WindowText);
            const QColor window = palette.color(QPalette::Window);
            return QColor((text.red() * 55 + window.red() * 45) / 100,
                          (text.green() * 55 + window.green() * 45) / 100,
                          (text.blue() * 55 + window.blue() * 45) / 100);
        }
        case 0x12: // button text
            return palette.color(QPalette::ButtonText);
        case 0x13: // inactive caption text
            return palette.color(QPalette::PlaceholderText);
        case 0x14: // button highlight
            return palette.color(QPalette::Light);
        case 0x17: // info text
            return palette.color(QPalette::ToolTipText);
        case 0x18: // info background
            return palette.color(QPalette::ToolTipBase);
        case 0x1A: // hot light
            return palette.color(QPalette::Link);
        default: // menu, menu bar and the rest
            return palette.color(QPalette::Window);
        }
    }
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QString TOstrelPlatform::GetFixedFontName() {
    VL_METHOD();
    return kFixedFontName;
}

int TOstrelPlatform::GetFixedFontSize() {
    VL_METHOD();
    return 8;
}

void TOstrelPlatform::AssignFixedFont(QFont& font) {
    VL_METHOD();
    RegisterSubstitutions();
    font.setFamily(GetFixedFontName());
    font.setPointSize(GetFixedFontSize());
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
}

void TOstrelPlatform::AssignDefaultFont(QFont& font) {
    VL_METHOD();
    RegisterSubstitutions();
    font.setFamily(kDefaultFontName);
    font.setPointSize(9);
    font.setStyleHint(QFont::SansSerif);
}

varlo::TVlColor TOstrelPlatform::HelpPanelColor() {
    VL_METHOD();
    return DialogColors().HelpPanelColor;
}

} // namespace inhouse
