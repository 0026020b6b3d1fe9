/*
 * Converts colour values to and from text in three forms: a name of the kColorNames table in any
 * letter case, a "$" followed by one to eight hex digits, or a signed 32-bit decimal number.
 * ColorToText writes the table name where one exists and the "$" hex form otherwise, so each text
 * it writes reads back through TextToColor to the same value.
 */
#include "cloud/CloudColorsUnit.h"

#include <cstdint>
#include <limits>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CloudColors");

namespace cloud {

namespace {

// One entry of the name table; Name is matched without regard to letter case when reading.
struct TColorName {
    TVlColor Value;
    const char* Name;
};

// Where two names share a value the first one is the name written back.
constexpr TColorName kColorNames[] = {
    {0x000000u, "clBlack"}, {0x000080u, "clMaroon"}, {0x008000u, "clGreen"}, {0x008080u, "clOlive"},
    {0x800000u, "clNavy"}, {0x800080u, "clPurple"}, {0x808000u, "clTeal"}, {0x808080u, "clGray"},
    {0xC0C0C0u, "clSilver"}, {0x0000FFu, "clRed"}, {0x00FF00u, "clLime"}, {0x00FFFFu, "clYellow"},
    {0xFF0000u, "clBlue"}, {0xFF00FFu, "clFuchsia"}, {0xFFFF00u, "clAqua"}, {0xFFFFFFu, "clWhite"},
    {0xC0DCC0u, "clMoneyGreen"}, {0xF0CAA6u, "clSkyBlue"}, {0xF0FBFFu, "clCream"}, {0xA4A0A0u, "clMedGray"},
    {0xC0C0C0u, "clLtGray"}, {0x808080u, "clDkGray"},
    {0xFF000000u, "clScrollBar"}, {0xFF000001u, "clBackground"}, {0xFF000002u, "clActiveCaption"},
    {0xFF000003u, "clInactiveCaption"}, {0xFF000004u, "clMenu"}, {0xFF000005u, "clWindow"},
    {0xFF000006u, "clWindowFrame"}, {0xFF000007u, "clMenuText"}, {0xFF000008u, "clWindowText"},
    {0xFF000009u, "clCaptionText"}, {0xFF00000Au, "clActiveBorder"}, {0xFF00000Bu, "clInactiveBorder"},
    {0xFF00000Cu, "clAppWorkSpace"}, {0xFF00000Du, "clHighlight"}, {0xFF00000Eu, "clHighlightText"},
    {0xFF00000Fu, "clBtnFace"}, {0xFF000010u, "clBtnShadow"}, {0xFF000011u, "clGrayText"},
    {0xFF000012u, "clBtnText"}, {0xFF000013u, "clInactiveCaptionText"}, {0xFF000014u, "clBtnHighlight"},
    {0xFF000015u, "cl3DDkShadow"}, {0xFF000016u, "cl3DLight"}, {0xFF000017u, "clInfoText"},
    {0xFF000018u, "clInfoBk"}, {0xFF00001Au, "clHotLight"}, {0xFF00001Bu, "clGradientActiveCaption"},
    {0xFF00001Cu, "clGradientInactiveCaption"}, {0xFF00001Du, "clMenuHighlight"}, {0xFF00001Eu, "clMenuBar"},
    {0x1FFFFFFFu, "clNone"}, {0x20000000u, "clDefault"},
};

} // namespace

// Tries the forms in a fixed order: a table name first, then "$" hex, then decimal, and text of no
// form gives std::nullopt. Surrounding blanks are dropped, so " clRed " reads as the clRed entry.
std::optional<TVlColor> TextToColor(const QString& text) {
    VL_METHOD();
    const QString value = text.trimmed();
    for (const TColorName& entry : kColorNames)
        if (value.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0) return entry.Value;
    bool ok = false;
    if (value.startsWith(QLatin1Char('$'))) {
        const QString digits = value.mid(1);
        // toUInt would also take a sign or blanks after the "$".
        if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
        for (const QChar c : digits) {
            const char16_t u = c.unicode();
            if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) return std::nullopt;
        }
        // At most eight hex digits fit in 32 bits, so toUInt can't overflow here; "$ff" gives 255,
        // while "$", "$-1" and nine digits are turned away above.
        const uint value32 = digits.toUInt(&ok, 16);
        return ok ? std::optional<TVlColor>(value32) : std::nullopt;
    }
    // Decimal text outside the int32_t range gives std::nullopt; "-1" passes and is converted
    // through int32_t.
    const qlonglong number = value.toLongLong(&ok, 10);
    if (!ok || number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<TVlColor>(static_cast<int32_t>(number));
}

QString ColorToText(TVlColor color) {
    VL_METHOD();
    for (const TColorName& entry : kColorNames)
        if (entry.Value == color) return QLatin1String(entry.Name);
    // A value with no table name comes out as "$" and eight upper-case, zero-padded hex digits,
    // e.g. 0x123 as "$00000123".
    return QLatin1Char('$') + QStringLiteral("%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace cloud
