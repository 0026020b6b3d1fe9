// Identifier character classes of the Pascal tokenizer, from the Unicode general categories.
//
// Contract: only code units up to U+FFFF are classified (a surrogate is neither a letter nor a
// digit). The table is embedded at build time and built into per-block sets once, on first use,
// thread-safely; nothing is read at run time.
#pragma once

#include <cstdint>

namespace varlo::plugin {

// Category numbers as the embedded table stores them.
enum TVlUnicodeCategory : uint8_t {
    ucLu = 0,
    ucLl = 1,
    ucLt = 2,
    ucMn = 3,
    ucMc = 4,
    ucMe = 5,
    ucNd = 6,
    ucNl = 7,
    ucNo = 8,
    ucZs = 9,
    ucZl = 10,
    ucZp = 11,
    ucCc = 12,
    ucCf = 13,
    ucCs = 14,
    ucCo = 15,
    ucLm = 17,
    ucLo = 18,
    ucPc = 19,
    ucPd = 20,
    ucPs = 21,
    ucPe = 22,
    ucPi = 23,
    ucPf = 24,
    ucPo = 25,
    ucSm = 26,
    ucSc = 27,
    ucSk = 28,
    ucSo = 29
};

// Set of category numbers 0..55 the character belongs to (bit n = number n); 0 when unclassified.
uint64_t VlCategoriesOf(char16_t c);
bool VlIsLetter(char16_t c);
bool VlIsLetterOrDigit(char16_t c);

} // namespace varlo::plugin
