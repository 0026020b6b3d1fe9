// UTF-8 / UTF-16 helpers. The library keeps text as UTF-8; lengths that the wire
// or the queues count "in UTF-16 code units" are computed here.
#pragma once

#include <string>
#include <string_view>

namespace varlo {

// Number of UTF-16 code units the UTF-8 text decodes to. Invalid bytes count as
// one unit each (they decode to U+FFFD).
size_t Utf16Length(std::string_view utf8) noexcept;

// Decodes the code point at utf8[i] and advances i past it. An invalid or cut-off
// sequence yields U+FFFD and consumes one byte. i must be below utf8.size().
char32_t DecodeUtf8(std::string_view utf8, size_t& i) noexcept;

bool IsValidUtf8(std::string_view bytes) noexcept;

std::u16string Utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Windows-1252 bytes to UTF-8 (the five undefined bytes map to C1 controls).
std::string Cp1252ToUtf8(std::string_view bytes);
// Text of unknown single-byte encoding: UTF-8 when it is valid UTF-8, else Windows-1252.
std::string AnsiToUtf8(std::string_view bytes);

// ASCII-only case folding, as the hash tables and option keys use it.
std::string AsciiLower(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b) noexcept;

} // namespace varlo
