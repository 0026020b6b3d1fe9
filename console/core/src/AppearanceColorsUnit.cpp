/*
 * Derives the console's colours. It picks the light or dark style by name, blends the style's
 * window colours into tints, and swaps a fixed set of standard colours for versions that read on
 * dark backgrounds. It also converts between packed colours and a 0–240 hue/lightness/saturation
 * scale so a colour can be darkened, and picks text colours by luminance contrast. Every colour is
 * packed with red in the low byte, green in the next and blue in the third.
 */
#include "console/AppearanceColorsUnit.h"

#include <algorithm>
#include <cmath>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("AppearanceColors");

namespace console {

using varlo::TVlColor;

namespace {

// HLS components run 0..240 and RGB channels 0..255; the integer formulas below add half the
// divisor before dividing, so they round to nearest instead of truncating.
constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;

// Red is bits 0-7, green 8-15 and blue 16-23; any bits above 23 are ignored.
int R(TVlColor c) {
    return int(c & 0xFF);
}
int G(TVlColor c) {
    return int((c >> 8) & 0xFF);
}
int B(TVlColor c) {
    return int((c >> 16) & 0xFF);
}
// Each channel is clamped to 0..255 before packing, so blend or HLS arithmetic that overshoots
// saturates instead of spilling into the next byte.
TVlColor Rgb(int r, int g, int b) {
    return TVlColor(std::clamp(r, 0, 255)) | (TVlColor(std::clamp(g, 0, 255)) << 8) |
           (TVlColor(std::clamp(b, 0, 255)) << 16);
}

// Wraps hue once into 0..240, then follows a piecewise ramp: it rises from n1 to n2 over 0..40,
// holds n2 until 120, falls back until 160, then stays n1. Example: n1=0, n2=240, hue=20 gives
// (240*20+20)/40 = 120.
int HueToRgb(int n1, int n2, int hue) {
    if (hue < 0)
        hue += kHlsMax;
    if (hue > kHlsMax)
        hue -= kHlsMax;
    if (hue < kHlsMax / 6)
        return n1 + (((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6));
    if (hue < kHlsMax / 2)
        return n2;
    if (hue < kHlsMax * 2 / 3)
        return n1 + (((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6));
    return n1;
}

// The standard colours, BGR.
constexpr TVlColor kBlue = 0xFF0000, kAqua = 0xFFFF00, kBlack = 0x000000, kFuchsia = 0xFF00FF,
                   kGray = 0x808080, kGreen = 0x008000, kLime = 0x00FF00, kMaroon = 0x000080,
                   kNavy = 0x800000, kOlive = 0x008080, kPurple = 0x800080, kRed = 0x0000FF,
                   kSilver = 0xC0C0C0, kTeal = 0x808000, kWhite = 0xFFFFFF, kYellow = 0x00FFFF,
                   kCream = 0xF0FBFF;

} // namespace

// When following the system, only its dark flag decides; otherwise only the exact setting "Dark"
// selects dark, and any other text, empty included, gives light.
QString ChooseStyleName(bool followSystemStyle, bool systemDarkMode, const QString& styleNameSetting) {
    VL_METHOD();
    const bool dark = followSystemStyle ? systemDarkMode : styleNameSetting == QLatin1String("Dark");
    return dark ? inhouse::kStyleDark : inhouse::kStyleLight;
}

bool IsDarkStyleName(const QString& styleName) {
    return styleName == inhouse::kStyleDark;
}

// weight counts tenths of b: 0 returns a and 10 returns b. Example: a=black, b=white, weight 2
// gives (8*0+2*255)/10 = 51 per channel, 0x333333. Integer division truncates.
TVlColor BlendColors(TVlColor a, TVlColor b, int weight) {
    VL_METHOD();
    auto mix = [weight](int x, int y) { return ((10 - weight) * x + weight * y) / 10; };
    return Rgb(mix(R(a), R(b)), mix(G(a), G(b)), mix(B(a), B(b)));
}

TAppearanceColors ComputeAppearanceColors(const inhouse::TStyleColors& style, bool darkStyle) {
    VL_METHOD();
    TAppearanceColors c;
    // The window text colour over the window background at 20, 40, 60 and 80 percent.
    c.clWindowText20 = BlendColors(style.Window, style.WindowText, 2);
    c.clWindowText40 = BlendColors(style.Window, style.WindowText, 4);
    c.clWindowText60 = BlendColors(style.Window, style.WindowText, 6);
    c.clWindowText80 = BlendColors(style.Window, style.WindowText, 8);
    c.FormBackgroundColor = style.Panel;
    c.FontColor = style.WindowTextFont;
    c.ContentBackgroundColor = style.Edit;
    c.ButtonHotColor = style.ButtonNormal;
    c.ButtonPressedColor = style.ButtonPressed;
    c.ButtonNormalColor = darkStyle ? style.Edit : style.Panel;

    c.clAutoBlue = kBlue;
    c.clAutoAqua = kAqua;
    c.clAutoBlack = kBlack;
    c.clAutoFuchsia = kFuchsia;
    c.clAutoGray = kGray;
    c.clAutoGreen = kGreen;
    c.clAutoLime = kLime;
    c.clAutoMaroon = kMaroon;
    c.clAutoNavy = kNavy;
    c.clAutoOlive = kOlive;
    c.clAutoPurple = kPurple;
    c.clAutoRed = kRed;
    c.clAutoSilver = kSilver;
    c.clAutoTeal = kTeal;
    c.clAutoWhite = kWhite;
    c.clAutoYellow = kYellow;
    c.clAutoCream = kCream;
    // The dark style swaps black and white and moves the rest toward white or black. Example: blue
    // blended 6/10 toward white gives red and green (4*0+6*255)/10 = 153 and blue 255, so 0x9999FF
    // in red-low layout is stored as 0xFF9999.
    if (darkStyle) {
        c.clAutoBlue = BlendColors(kBlue, kWhite, 6);
        c.clAutoBlack = kWhite;
        c.clAutoWhite = kBlack;
        c.clAutoAqua = BlendColors(kAqua, kBlack, 5);
        c.clAutoLime = BlendColors(kGreen, kYellow, 4);
        c.clAutoSilver = BlendColors(kSilver, kBlack, 5);
        c.clAutoYellow = BlendColors(kYellow, kRed, 5);
        c.clAutoNavy = BlendColors(kBlue, kWhite, 4);
        c.clAutoOlive = BlendColors(kOlive, kWhite, 2);
        c.clAutoGreen = BlendColors(kGreen, kWhite, 2);
        c.clAutoMaroon = BlendColors(BlendColors(kMaroon, kRed, 2), kWhite, 3);
        c.clAutoPurple = BlendColors(kPurple, kWhite, 5);
        c.clAutoTeal = BlendColors(kTeal, kWhite, 2);
        c.clAutoCream = BlendColors(kCream, kBlack, 3);
    }
    return c;
}

// Lightness is (max+min) rescaled to 0..240. Example, pure red: L = (255*240+255)/510 = 120, S =
// (255*240+127)/255 = 240, gd = bd = (255*40+127)/255 = 40, so hue = bd-gd = 0.
THls ColorRGBToHLS(TVlColor color) {
    const int r = R(color), g = G(color), b = B(color);
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    THls hls{};
    hls.Lightness = ((cMax + cMin) * kHlsMax + kRgbMax) / (2 * kRgbMax);
    // A grey has no hue; saturation is 0 and hue is fixed at 160.
    if (cMax == cMin) {
        hls.Saturation = 0;
        hls.Hue = kHlsMax * 2 / 3; // undefined: the platform's convention
        return hls;
    }
    const int sum = cMax + cMin;
    const int delta = cMax - cMin;
    // Above half lightness the divisor is the distance from white (510-sum) instead of sum, which
    // keeps saturation within 0..240 for light colours.
    if (hls.Lightness <= kHlsMax / 2)
        hls.Saturation = (delta * kHlsMax + sum / 2) / sum;
    else
        hls.Saturation = (delta * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
    const int rd = ((cMax - r) * (kHlsMax / 6) + delta / 2) / delta;
    const int gd = ((cMax - g) * (kHlsMax / 6) + delta / 2) / delta;
    const int bd = ((cMax - b) * (kHlsMax / 6) + delta / 2) / delta;
    if (r == cMax)
        hls.Hue = bd - gd;
    else if (g == cMax)
        hls.Hue = kHlsMax / 3 + rd - bd;
    else
        hls.Hue = 2 * kHlsMax / 3 + gd - rd;
    // Hue wraps into 0..240; 240 itself is kept.
    if (hls.Hue < 0)
        hls.Hue += kHlsMax;
    if (hls.Hue > kHlsMax)
        hls.Hue -= kHlsMax;
    return hls;
}

// Lightness and saturation are clamped to 0..240, but hue is not; HueToRgb wraps it only once. A
// saturation of 0 gives a grey, e.g. L=120 gives 120*255/240 = 127 per channel.
TVlColor ColorHLSToRGB(const THls& hls) {
    const int l = std::clamp(hls.Lightness, 0, kHlsMax);
    const int s = std::clamp(hls.Saturation, 0, kHlsMax);
    if (s == 0) {
        const int v = l * kRgbMax / kHlsMax;
        return Rgb(v, v, v);
    }
    // m2 and m1 are the high and low channel levels. Example, L=120, S=240: m2 = (120*480+120)/240
    // = 240 and m1 = 0. Red uses hue 80, which gives 240 and rescales to 255; green uses hue 0,
    // which gives 0; blue's hue of -80 wraps to 160, which gives 0. The result is pure red again.
    const int m2 = l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax
                                    : l + s - (l * s + kHlsMax / 2) / kHlsMax;
    const int m1 = 2 * l - m2;
    auto channel = [&](int hue) { return (HueToRgb(m1, m2, hue) * kRgbMax + kHlsMax / 2) / kHlsMax; };
    return Rgb(channel(hls.Hue + kHlsMax / 3), channel(hls.Hue), channel(hls.Hue - kHlsMax / 3));
}

// Keeps hue and saturation and scales lightness to 45% in dark style, 85% otherwise. Example: pure
// red's L=120 becomes 54 in dark style.
TVlColor DarkenColor(TVlColor color, bool darkStyle) {
    THls hls = ColorRGBToHLS(color);
    hls.Lightness = int(std::lround(hls.Lightness * (darkStyle ? 0.45 : 0.85)));
    return ColorHLSToRGB(hls);
}

// Matching is exact and case-sensitive; any other name, empty included, yields 0, which is black.
TVlColor AppearanceColorByName(const TAppearanceColors& colors, const QString& name) {
    VL_METHOD();
    if (name == QLatin1String("FormBackgroundColor"))
        return colors.FormBackgroundColor;
    if (name == QLatin1String("ContentBackgroundColor"))
        return colors.ContentBackgroundColor;
    if (name == QLatin1String("FontColor"))
        return colors.FontColor;
    if (name == QLatin1String("ButtonHotColor"))
        return colors.ButtonHotColor;
    // The page control frames its normal buttons in this colour; answering 0 would draw
    // them black.
    if (name == QLatin1String("ButtonNormalColor"))
        return colors.ButtonNormalColor;
    return 0;
}

namespace {

// Each channel is linearised (below 0.03928 divided by 12.92, otherwise the 2.4 power curve), then
// weighted for red, green and blue, read in the same low-byte-red layout.
double Luminance(varlo::TVlColor color) {
    const auto channel = [](unsigned value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color & 0xFF) + 0.7152 * channel((color >> 8) & 0xFF) +
           0.0722 * channel((color >> 16) & 0xFF);
}

} // namespace

// Symmetric in a and b. It ranges from 1 for equal colours to 21 for black on white:
// (1+0.05)/(0+0.05).
double ContrastRatio(varlo::TVlColor a, varlo::TVlColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Picks whichever of light and dark contrasts more, light on a tie. It returns that colour if it
// reaches 4.5:1; otherwise it falls back to white or black, again white on a tie.
varlo::TVlColor ReadableTextColor(varlo::TVlColor background, varlo::TVlColor light, varlo::TVlColor dark) {
    constexpr double kMinimum = 4.5;
    const varlo::TVlColor better = ContrastRatio(background, light) >= ContrastRatio(background, dark) ? light : dark;
    if (ContrastRatio(background, better) >= kMinimum)
        return better;
    // Black or white always reaches it: one of them gives at least 4.58:1 on any colour.
    return ContrastRatio(background, 0xFFFFFFu) >= ContrastRatio(background, 0x000000u) ? 0xFFFFFFu : 0x000000u;
}

} // namespace console
