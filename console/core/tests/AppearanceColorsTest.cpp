/*
 * Checks the appearance colour helpers: choosing the light or dark style name and blending colours
 * in the 0x00BBGGRR layout. It also covers converting to and from hue, lightness and saturation,
 * deriving the light and dark colour sets from a style, and looking colours up by name. The last
 * tests cover the contrast ratio and picking a readable text colour for a coloured row.
 */
#include <gtest/gtest.h>

#include "console/AppearanceColorsUnit.h"

using namespace console;
using inhouse::kStyleDark;
using inhouse::kStyleLight;

TEST(AppearanceColors, StyleChoice) {
    struct TCase {
        bool Follow;
        bool SystemDark;
        const char* Setting;
        const QString& Expected;
    };
    // When Follow is set, the system flag alone decides. Otherwise the setting decides, and only
    // the exact spelling "Dark" selects the dark style, so "dark" and an empty setting give light.
    const TCase cases[] = {
        {true, true, "Light", kStyleDark},   {true, false, "Dark", kStyleLight},
        {false, true, "Light", kStyleLight}, {false, false, "Dark", kStyleDark},
        {false, false, "dark", kStyleLight}, {false, true, "", kStyleLight},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ChooseStyleName(c.Follow, c.SystemDark, c.Setting), c.Expected)
            << c.Follow << c.SystemDark << c.Setting;
    EXPECT_TRUE(IsDarkStyleName(kStyleDark));
    EXPECT_FALSE(IsDarkStyleName("windows11 polar dark"));
}

TEST(AppearanceColors, BlendRoundsEachChannelDown) {
    // The third argument counts tenths of the way from the first colour to the second, per
    // channel, rounded down. 255 * 2 / 10 = 51 = 0x33, and halfway down from 255 is 127.5, which
    // becomes 0x7F.
    EXPECT_EQ(BlendColors(0x000000, 0xFFFFFF, 2), 0x333333u);
    EXPECT_EQ(BlendColors(0xFFFFFF, 0x000000, 5), 0x7F7F7Fu);
    EXPECT_EQ(BlendColors(0x0000FF, 0xFF0000, 0), 0x0000FFu);
    EXPECT_EQ(BlendColors(0x0000FF, 0xFF0000, 10), 0xFF0000u);
}

TEST(AppearanceColors, LightAndDarkSets) {
    const inhouse::TStyleColors style{0x202020, 0xF2F2F2, 0x2B2B2B, 0x373737, 0x2A2A2A, 0x2B2B2B, 0xF2F2F2};
    const TAppearanceColors light = ComputeAppearanceColors(style, false);
    // In this layout 0xFF0000 is pure blue.
    EXPECT_EQ(light.clAutoBlue, 0xFF0000u);
    EXPECT_EQ(light.clAutoCream, 0xF0FBFFu);
    EXPECT_EQ(light.clAutoWhite, 0xFFFFFFu);
    EXPECT_EQ(light.ButtonNormalColor, style.Panel);

    const TAppearanceColors dark = ComputeAppearanceColors(style, true);
    // In the dark set black and white swap, and some named colours are recomputed while others,
    // like red, keep their light value.
    EXPECT_EQ(dark.clAutoBlack, 0xFFFFFFu);
    EXPECT_EQ(dark.clAutoWhite, 0x000000u);
    EXPECT_EQ(dark.clAutoBlue, 0xFF9999u);
    EXPECT_EQ(dark.clAutoMaroon, 0x4C4CB7u);
    EXPECT_EQ(dark.clAutoRed, 0x0000FFu); // not recomputed
    EXPECT_EQ(dark.ButtonNormalColor, style.Edit);
    EXPECT_EQ(dark.FormBackgroundColor, style.Panel);
    EXPECT_EQ(dark.ContentBackgroundColor, style.Edit);
    EXPECT_EQ(dark.FontColor, style.WindowTextFont);
    EXPECT_EQ(dark.ButtonHotColor, style.ButtonNormal);
    EXPECT_EQ(dark.ButtonPressedColor, style.ButtonPressed);
    EXPECT_EQ(dark.clWindowText20, BlendColors(style.Window, style.WindowText, 2));
    EXPECT_EQ(dark.clWindowText80, BlendColors(style.Window, style.WindowText, 8));
}

TEST(AppearanceColors, HueLightnessSaturation) {
    struct TCase {
        varlo::TVlColor Color;
        THls Hls;
    };
    // Hue, lightness and saturation run on a 0 to 240 scale here. Red (0x0000FF in this layout)
    // has hue 0, green 80 and blue 160, and greys have saturation 0 with hue 160.
    const TCase cases[] = {{0x0000FF, {0, 120, 240}}, {0x00FF00, {80, 120, 240}}, {0xFF0000, {160, 120, 240}},
                           {0xFFFFFF, {160, 240, 0}}, {0x000000, {160, 0, 0}},    {0x808080, {160, 120, 0}}};
    for (const TCase& c : cases) {
        const THls hls = ColorRGBToHLS(c.Color);
        EXPECT_EQ(hls.Hue, c.Hls.Hue) << std::hex << c.Color;
        EXPECT_EQ(hls.Lightness, c.Hls.Lightness) << std::hex << c.Color;
        EXPECT_EQ(hls.Saturation, c.Hls.Saturation) << std::hex << c.Color;
        // The round trip back to RGB is not checked for mid grey.
        if (c.Color != 0x808080) {
            EXPECT_EQ(ColorHLSToRGB(hls), c.Color);
        }
    }
    EXPECT_EQ(DarkenColor(0xFFFFFF, true), 0x727272u);
    EXPECT_EQ(DarkenColor(0xFFFFFF, false), 0xD8D8D8u);
    EXPECT_EQ(DarkenColor(0x0000FF, false), 0x0000D9u);
}

TEST(AppearanceColors, HookColoursByName) {
    TAppearanceColors c;
    c.FormBackgroundColor = 1;
    c.ContentBackgroundColor = 2;
    c.FontColor = 3;
    c.ButtonHotColor = 4;
    c.ButtonNormalColor = 5;
    c.ButtonPressedColor = 6;
    // By this table ButtonPressedColor and an empty name both read as 0.
    const std::pair<const char*, varlo::TVlColor> names[] = {
        {"FormBackgroundColor", 1}, {"ContentBackgroundColor", 2}, {"FontColor", 3}, {"ButtonHotColor", 4},
        {"ButtonNormalColor", 5},   {"ButtonPressedColor", 0},     {"", 0}};
    for (const auto& [name, colour] : names)
        EXPECT_EQ(AppearanceColorByName(c, name), colour) << name;
}

TEST(AppearanceColors, ContrastRatioRunsFromOneToTwentyOne) {
    // The ratio is 21 for black and white in either order and 1 for a colour against itself.
    EXPECT_DOUBLE_EQ(ContrastRatio(0x000000, 0xFFFFFF), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(0xFFFFFF, 0x000000), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(0x3366CC, 0x3366CC), 1.0);
    // Green weighs most: pure green is far lighter than pure blue.
    EXPECT_GT(ContrastRatio(0x00FF00, 0x000000), ContrastRatio(0xFF0000, 0x000000));
}

// Row colours (0x00BBGGRR) as they reach the dark style, with its light text and a dark one.
TEST(AppearanceColors, TextOnAColouredRowIsReadable) {
    constexpr varlo::TVlColor kLight = 0xE6E6E6, kDark = 0x1E1E1E;
    struct TCase {
        varlo::TVlColor Background;
        varlo::TVlColor Expected;
    };
    const TCase cases[] = {
        {0x0000D700, kDark},             // bright green: dark text, not the style's light one
        {0x0000FFFF, kDark},             // yellow
        {0x00FFFF00, kDark},             // aqua
        {DarkenColor(0x0000D700, true), kLight}, // the same green darkened for the dark style
        {0x00800000, kLight},            // navy
        {0x00252525, kLight},            // the dark style's own background
        {0x00777777, 0x000000},          // mid grey: neither reaches 4.5, black does
        {0x00FF0000 | 0x00007070, 0x000000}, // a light blue where both fall short
    };
    // Besides the expected colour, each case checks that the chosen text reaches a ratio of at
    // least 4.5; where neither candidate does, black is expected.
    for (const TCase& c : cases) {
        const varlo::TVlColor text = ReadableTextColor(c.Background, kLight, kDark);
        EXPECT_EQ(text, c.Expected) << std::hex << c.Background;
        EXPECT_GE(ContrastRatio(c.Background, text), 4.5) << std::hex << c.Background;
    }
}
