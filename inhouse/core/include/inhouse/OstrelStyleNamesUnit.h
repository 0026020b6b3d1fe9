// The names of the programs' two styles and the colours of their elements, which the
// console's appearance manager reads (TStyleManager in inhouse_widgets applies the styles).
#pragma once

#include "varlo/VlTypes.h"

#include <QString>

namespace inhouse {

inline const QString kStyleLight = QStringLiteral("Windows11 Polar Light");
inline const QString kStyleDark = QStringLiteral("Windows11 Polar Dark");

// 0x00BBGGRR.
struct TStyleColors {
    varlo::TVlColor Panel;          // form and panel background
    varlo::TVlColor WindowTextFont; // normal text on windows
    varlo::TVlColor Edit;           // edit and list background
    varlo::TVlColor ButtonNormal;
    varlo::TVlColor ButtonPressed;
    varlo::TVlColor Window;     // the system colour "window" under this style
    varlo::TVlColor WindowText; // the system colour "window text"
};

} // namespace inhouse
