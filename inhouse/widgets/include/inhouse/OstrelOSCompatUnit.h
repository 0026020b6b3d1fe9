// The user-interface and fixed-width fonts and the shared dialog colours.
//
// Contract: callers see the fonts by the names the programs are written for ("Segoe UI" 9,
// "Consolas" 8); the first use registers font substitutions, so Qt draws them with what this
// machine has (a monospaced face for the fixed font). Qt always draws with a visual style,
// so the dialog colours are the styled ones. Colours are 0x00BBGGRR; values with the top
// byte 0xFF name a system colour, resolved against the application palette by ToQColor.
#pragma once

#include "varlo/VlTypes.h"

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

namespace inhouse {

struct TOstrelDialogColors {
    varlo::TVlColor DialogHeaderColor;
    varlo::TVlColor DialogHeaderFontColor;
    varlo::TVlColor DialogPanelColor;
    varlo::TVlColor DialogPanelFontColor;
    varlo::TVlColor HelpPanelColor;
};

inline constexpr varlo::TVlColor clWindow = 0xFF000005u;
inline constexpr varlo::TVlColor clBtnFace = 0xFF00000Fu;
inline constexpr varlo::TVlColor clBtnShadow = 0xFF000010u;
inline constexpr varlo::TVlColor clGrayText = 0xFF000011u;
inline constexpr varlo::TVlColor clBtnText = 0xFF000012u;
inline constexpr varlo::TVlColor clWindowText = 0xFF000008u;
inline constexpr varlo::TVlColor clInfoBk = 0xFF000018u;

TOstrelDialogColors DialogColorsFor(bool visualStyleActive);
// The colours of this platform (visual style active).
const TOstrelDialogColors& DialogColors();

// A colour value as Qt draws it; system colours come from the application palette.
QColor ToQColor(varlo::TVlColor color);

// The dialog panel's look: the design's panel colour with its font colour, or under a dark
// palette the palette's own content colours, so the panel doesn't glare. Disabled text keeps
// the palette's disabled colour, so it still reads as disabled.
void ApplyDialogPanelPalette(QWidget* widget);

class TOstrelPlatform {
public:
    TOstrelPlatform() = delete;

    static QString GetFixedFontName();
    static int GetFixedFontSize();
    static void AssignFixedFont(QFont& font);
    static void AssignDefaultFont(QFont& font);
    static varlo::TVlColor HelpPanelColor();
};

} // namespace inhouse
