#include "inhouse/OstrelOSCompatUnit.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStringList>

#include <mutex>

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
    if (visualStyleActive)
        return {0x714A07u, 0xFFFFFFu, 0xFFFFFFu, 0x000000u, clInfoBk};
    return {0xFFFFFFu, 0x000000u, clBtnFace, clWindowText, clInfoBk};
}

const TOstrelDialogColors& DialogColors() {
    static const TOstrelDialogColors colors = DialogColorsFor(true);
    return colors;
}

QColor ToQColor(varlo::TVlColor color) {
    if ((color & 0xFF000000u) == 0xFF000000u) {
        const QPalette palette = QGuiApplication::palette();
        switch (color & 0xFFu) {
        case 0x05:
            return palette.color(QPalette::Base);
        case 0x08:
            return palette.color(QPalette::WindowText);
        case 0x0F:
            return palette.color(QPalette::Button);
        case 0x10:
            return palette.color(QPalette::Mid);
        case 0x11: {
            // Grey text must stay readable on the window and on the shadow colour; the
            // disabled text of the palettes is too faint for that.
            const QColor text = palette.color(QPalette::WindowText);
            const QColor window = palette.color(QPalette::Window);
            return QColor((text.red() * 55 + window.red() * 45) / 100,
                          (text.green() * 55 + window.green() * 45) / 100,
                          (text.blue() * 55 + window.blue() * 45) / 100);
        }
        case 0x12:
            return palette.color(QPalette::ButtonText);
        case 0x18:
            return palette.color(QPalette::ToolTipBase);
        default:
            return palette.color(QPalette::Window);
        }
    }
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QString TOstrelPlatform::GetFixedFontName() {
    return kFixedFontName;
}

int TOstrelPlatform::GetFixedFontSize() {
    return 8;
}

void TOstrelPlatform::AssignFixedFont(QFont& font) {
    RegisterSubstitutions();
    font.setFamily(GetFixedFontName());
    font.setPointSize(GetFixedFontSize());
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
}

void TOstrelPlatform::AssignDefaultFont(QFont& font) {
    RegisterSubstitutions();
    font.setFamily(kDefaultFontName);
    font.setPointSize(9);
    font.setStyleHint(QFont::SansSerif);
}

varlo::TVlColor TOstrelPlatform::HelpPanelColor() {
    return DialogColors().HelpPanelColor;
}

} // namespace inhouse
