/*
 * Converts between UTF-8 and UTF-16, counts UTF-16 units, checks UTF-8 validity, converts single
 * bytes through a lookup table and folds ASCII case. One private decoder reads a single code
 * point. On a malformed, overlong, surrogate or out-of-range sequence it returns U+FFFD and
 * consumes one byte. The length counter, the validator and the UTF-16 converter all walk text
 * through that decoder, so they agree on how bad bytes are counted. A private encoder writes code
 * points back as one to four bytes. The length counter skips the decoder for ASCII runs by testing
 * eight bytes at once.
 */
#include "varlo/VlUnicode.h"

#include <cstdint>
#include <cstring>

#include <cstdint>

namespace varlo {

namespace {

// Decodes one code point at text[i]; advances i. Returns U+FFFD for invalid input
// (and consumes one byte).
char32_t DecodeOneImpl(std::string_view text, size_t& i) noexcept {
    // Precondition: i < text.size(). The lead byte chooses how many continuation bytes follow and
    // which of its low bits start the code point; E2, for example, gives extra 2 and starting bits
    // 0x02.
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra;
    char32_t cp;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // The last continuation byte sits at index i + extra and must lie inside the text. E2 82 as a
    // whole two-byte text fails, because 0 + 2 >= 2.
    if (i + static_cast<size_t>(extra) >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        // A byte outside 80–BF stops the sequence. Only the lead byte is consumed, so decoding
        // resumes at the byte that broke it.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms: C0 80 decodes to 0, which is below the two-byte minimum of 0x80.
    // Also rejects values above U+10FFFF and the surrogate range D800–DFFF, which UTF-8 must not
    // carry.
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

// Does no range check. The callers in this file pass at most 0x10FFFF. For example, 0xE9 becomes
// C3 A9 and U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

char32_t DecodeUtf8(std::string_view utf8, size_t& i) noexcept {
    return DecodeOneImpl(utf8, i);
}

size_t Utf16Length(std::string_view utf8) noexcept {
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    const size_t size = utf8.size();
    // All ASCII, the common case, in one pass of eight-byte words and a single test.
    if (size >= 8) {
        uint64_t any = 0, word;
        for (size_t at = 0; at + sizeof word <= size; at += sizeof word) {
            std::memcpy(&word, utf8.data() + at, sizeof word);
            any |= word;
        }
        std::memcpy(&word, utf8.data() + size - sizeof word, sizeof word);
        if (((any | word) & kHighBits) == 0)
            return size;
    }
    size_t units = 0;
    size_t i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time: one unit each.
        uint64_t word;
        if (i + sizeof word <= size) {
            std::memcpy(&word, utf8.data() + i, sizeof word);
            if ((word & kHighBits) == 0) {
                i += sizeof word;
                units += sizeof word;
                continue;
            }
        } else if (size >= sizeof word) {
            // An ASCII tail in one test: the word that ends the text (it overlaps bytes
            // already counted, so any non-ASCII among them sends us the slow way).
            std::memcpy(&word, utf8.data() + size - sizeof word, sizeof word);
            if ((word & kHighBits) == 0)
                return units + (size - i);
        }
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) { // fast path for ASCII
            ++i;
            ++units;
            continue;
        }
        // Code points from U+10000 need a surrogate pair and count 2. Invalid bytes become U+FFFD
        // and count 1 each, matching what Utf8ToUtf16 produces.
        units += DecodeOneImpl(utf8, i) >= 0x10000 ? 2 : 1;
    }
    return units;
}

// U+FFFD is the only decoder result that can signal an error. The number of bytes consumed tells a
// genuine encoded U+FFFD apart from a fault, because a fault always advances by exactly one byte.
bool IsValidUtf8(std::string_view bytes) noexcept {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        const size_t start = i;
        if (DecodeOneImpl(bytes, i) == 0xFFFD) {
            // A real U+FFFD is three bytes EF BF BD; anything else was invalid.
            if (i - start != 3)
                return false;
        }
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 has bytes, so this reserve avoids regrowth.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = DecodeOneImpl(utf8, i);
        // Splits into a surrogate pair. U+1F600 leaves 0xF600 after subtracting 0x10000, giving
        // high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A high surrogate followed by a low one recombines, so D83D DE00 yields U+1F600 and skips
        // the second unit. A lone or reversed surrogate falls to the next branch and becomes
        // U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    // The 32 entries give the code point for each byte from 0x80 to 0x9F. Bytes from 0xA0 upward
    // map to the code point of equal value, so 0xE9 becomes U+00E9, written as C3 A9.
    static constexpr char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                          0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else if (b < 0xA0)
            AppendUtf8(out, high[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

std::string AnsiToUtf8(std::string_view bytes) {
    // Valid UTF-8, which includes plain ASCII, is copied unchanged. Anything else is taken as
    // single-byte text and converted byte by byte.
    return IsValidUtf8(bytes) ? std::string(bytes) : Cp1252ToUtf8(bytes);
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Only A–Z are folded. Bytes from 0x80 compare exactly, and texts of different lengths fail before
// any byte is looked at.
bool SameTextAscii(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace varlo
