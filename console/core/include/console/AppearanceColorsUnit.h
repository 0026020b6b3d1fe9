// The console's appearance without widgets: which style the settings and the desktop ask
// for, and the named colours windows and painters use under it.
//
// Colours are 0x00BBGGRR. Blend(a, b, w) mixes w tenths of b into a, per channel, rounded
// down. Lightness is scaled in the platform's hue-lightness-saturation space (0..240).
#pragma once

#include "inhouse/OstrelStyleNamesUnit.h"
#include "varlo/VlTypes.h"

#include <QString>

namespace console {

struct TAppearanceColors {
    varlo::TVlColor FormBackgroundColor = 0, ContentBackgroundColor = 0, FontColor = 0;
    varlo::TVlColor ButtonNormalColor = 0, ButtonPressedColor = 0, ButtonHotColor = 0;
    varlo::TVlColor clAutoBlue = 0, clAutoYellow = 0, clAutoWhite = 0, clAutoAqua = 0, clAutoRed = 0,
                    clAutoMaroon = 0, clAutoOlive = 0, clAutoFuchsia = 0, clAutoTeal = 0, clAutoPurple = 0,
                    clAutoNavy = 0, clAutoLime = 0, clAutoBlack = 0, clAutoSilver = 0, clAutoGray = 0,
                    clAutoGreen = 0;
    varlo::TVlColor clWindowText20 = 0, clWindowText60 = 0, clWindowText40 = 0, clWindowText80 = 0;
    varlo::TVlColor clAutoCream = 0;
};

// FollowSystemStyle on: dark exactly when the desktop is dark; off: dark exactly when the
// StyleName setting is "Dark" (case matters).
QString ChooseStyleName(bool followSystemStyle, bool systemDarkMode, const QString& styleNameSetting);
bool IsDarkStyleName(const QString& styleName);

varlo::TVlColor BlendColors(varlo::TVlColor a, varlo::TVlColor b, int weight);
TAppearanceColors ComputeAppearanceColors(const inhouse::TStyleColors& style, bool darkStyle);

// Hue, lightness and saturation, each 0..240.
struct THls {
    int Hue, Lightness, Saturation;
};
THls ColorRGBToHLS(varlo::TVlColor color);
varlo::TVlColor ColorHLSToRGB(const THls& hls);
// Lightness x 0.45 in the dark style, x 0.85 in the light one.
varlo::TVlColor DarkenColor(varlo::TVlColor color, bool darkStyle);

// The contrast ratio of two colours by their relative luminance: 1 (equal) to 21 (black
// and white).
double ContrastRatio(varlo::TVlColor a, varlo::TVlColor b);
// The text colour for a row of the given background: of light and dark the one with the
// higher contrast; when even that one stays below 4.5:1, white or black, whichever is higher.
varlo::TVlColor ReadableTextColor(varlo::TVlColor background, varlo::TVlColor light, varlo::TVlColor dark);

// The answer of the console's colour hooks: "FormBackgroundColor", "ContentBackgroundColor",
// "FontColor", "ButtonHotColor" and "ButtonNormalColor"; 0 for any other name.
varlo::TVlColor AppearanceColorByName(const TAppearanceColors& colors, const QString& name);

} // namespace console
