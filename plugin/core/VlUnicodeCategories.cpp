/*
 * Tells which Unicode general categories a UTF-16 code unit belongs to. An embedded blob is
 * unpacked once into 256 lazily allocated blocks of 256 bit sets, indexed by high and low byte.
 * VlIsLetter and VlIsLetterOrDigit test those sets against the letter categories, plus decimal
 * digits.
 */
#include "VlUnicodeCategories.h"

#include <array>
#include <cstddef>
#include <memory>

namespace varlo::plugin {

extern const uint8_t kVlUnicodeCategoryData[];
extern const size_t kVlUnicodeCategoryDataSize;

namespace {

constexpr int kMaxCategory = 55;

using TBlock = std::array<uint64_t, 256>;

struct TCategoryTable {
    // One block per high byte, allocated only when it holds a classified character.
    std::array<std::unique_ptr<TBlock>, 256> Blocks;

    TCategoryTable() {
        // Each record is a category byte, a little-endian 32-bit range count, then that many
        // little-endian first/last pairs. Parsing stops once a header or a pair no longer fits in
        // the remaining bytes.
        const uint8_t* p = kVlUnicodeCategoryData;
        const uint8_t* end = p + kVlUnicodeCategoryDataSize;
        auto u32 = [&p]() {
            const uint32_t v =
                uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            p += 4;
            return v;
        };
        while (end - p >= 5) {
            const int category = *p++;
            const uint32_t count = u32();
            for (uint32_t i = 0; i < count && end - p >= 8; ++i) {
                const uint32_t first = u32();
                const uint32_t last = u32();
                // Skipped categories are still read, so p stays aligned with the next pair; the
                // limit keeps the shift inside 64 bits.
                if (category > kMaxCategory) {
                    continue;
                }
                for (uint32_t c = first; c <= last && c <= 0xFFFF; ++c) {
                    auto& block = Blocks[c >> 8];
                    if (!block) {
                        block = std::make_unique<TBlock>();
                        block->fill(0);
                    }
                    (*block)[c & 0xFF] |= uint64_t(1) << category;
                }
            }
        }
    }
};

const TCategoryTable& Table() {
    // Built at most once, on first use; the static's initialisation is the lock.
    static const TCategoryTable table;
    return table;
}

constexpr uint64_t Bit(int n) {
    return uint64_t(1) << n;
}
constexpr uint64_t kLetters = Bit(ucLu) | Bit(ucLl) | Bit(ucLt) | Bit(ucLm) | Bit(ucLo);

} // namespace

uint64_t VlCategoriesOf(char16_t c) {
    // A block that was never allocated holds no classified character, so its code units give 0.
    const auto& block = Table().Blocks[c >> 8];
    return block ? (*block)[c & 0xFF] : 0;
}

bool VlIsLetter(char16_t c) {
    return (VlCategoriesOf(c) & kLetters) != 0;
}

bool VlIsLetterOrDigit(char16_t c) {
    return (VlCategoriesOf(c) & (kLetters | Bit(ucNd))) != 0;
}

} // namespace varlo::plugin
