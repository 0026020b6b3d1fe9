// The programs' two styles: Qt's Fusion style with a light or a dark palette, under the
// names "Windows11 Polar Light" and "Windows11 Polar Dark".
//
// Contract: TrySetStyle applies a known style to the application (style and palette) and
// remembers it as the active one; an unknown name changes nothing and gives false. Colors
// gives the colours of a style's elements as the appearance manager reads them (0x00BBGGRR).
// Main thread.
#pragma once

#include "inhouse/OstrelStyleNamesUnit.h"
#include "varlo/VlTypes.h"

#include <QPalette>
#include <QString>
#include <QStringList>

namespace inhouse {

class TStyleManager {
public:
    TStyleManager() = delete;

    static QStringList StyleNames() { return {kStyleLight, kStyleDark}; }
    static bool IsStyleName(const QString& name) { return name == kStyleLight || name == kStyleDark; }
    // The palette and colours of a style; the light one for an unknown name.
    static QPalette Palette(const QString& name);
    // The radio buttons' palette: Fusion fills the indicator with Base and draws the dot in a
    // darkened, part-transparent Text, which on the dark Base is a grey blot; their own Base and
    // Text keep the dot clear of its well.
    static QPalette RadioButtonPalette(const QString& name);
    static TStyleColors Colors(const QString& name);

    static bool TrySetStyle(const QString& name);
    // Empty until a style was applied.
    static QString ActiveStyleName();
};

// 0x00BBGGRR from a QColor, and back through ToQColor (OstrelOSCompatUnit.h).
varlo::TVlColor FromQColor(const QColor& color);

} // namespace inhouse
