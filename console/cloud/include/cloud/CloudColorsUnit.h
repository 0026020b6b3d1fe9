// Colour texts of the card layout: a colour name of the platform ("clGreen",
// "clWindow", ...; any case) or a 32-bit number in decimal or "$" hexadecimal whose
// low three bytes are red, green and blue (red lowest). Numbers with the top byte 0xFF
// name system colours (-16777208 is the window text colour).
#pragma once

#include <QString>
#include <optional>

#include "varlo/VlTypes.h"

namespace cloud {

using varlo::TVlColor;

inline constexpr TVlColor clBlack = 0x000000u;
inline constexpr TVlColor clScrollBar = 0xFF000000u;
inline constexpr TVlColor clActiveCaption = 0xFF000002u;
inline constexpr TVlColor clWindow = 0xFF000005u;
inline constexpr TVlColor clWindowText = 0xFF000008u;

// Empty when the text is neither a colour name nor a number that fits 32 bits.
std::optional<TVlColor> TextToColor(const QString& text);
// The colour's name when it has one, else "$" and eight upper-case hexadecimal digits;
// TextToColor reads it back to the same value.
QString ColorToText(TVlColor color);

} // namespace cloud
