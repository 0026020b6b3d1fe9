#include "inhouse/OstrelStringPoolUnit.h"

#include <QLatin1StringView>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <utility>
#include <vector>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("StringPool");

namespace inhouse {

namespace {

// Open addressing with linear probing. A slot keeps the string's full hash, so a probe
// compares characters only when the hashes match, and growing never reads a string.
struct TSlot {
    uint32_t Hash;
    uint32_t Number; // index of the string + 1; 0 marks an empty slot
};

// The slot array. Lookups of new strings land anywhere in it, so a large one sits on huge
// pages where the system has them: one TLB entry covers 2 MiB, not 4 KiB.
class TSlots {
public:
    TSlots() = default;
    TSlots(const TSlots&) = delete;
    TSlots& operator=(const TSlots&) = delete;
    TSlots(TSlots&& other) noexcept : FSlots(std::exchange(other.FSlots, nullptr)), FSize(std::exchange(other.FSize, 0)) {
    }
    TSlots& operator=(TSlots&& other) noexcept {
        std::swap(FSlots, other.FSlots);
        std::swap(FSize, other.FSize);
        return *this;
    }
    ~TSlots() {
        std::free(FSlots);
    }

    // size zeroed slots.
    void Assign(size_t size) {
        std::free(FSlots);
        FSlots = nullptr;
        FSize = 0;
        const size_t bytes = size * sizeof(TSlot);
        void* p = nullptr;
        if (bytes >= kHugePage) {
            p = std::aligned_alloc(kHugePage, bytes);
            if (p)
                madvise(p, bytes, MADV_HUGEPAGE); // a hint: without it the table still works
        } else {
            p = std::malloc(bytes);
        }
        if (!p)
            throw std::bad_alloc();
        std::memset(p, 0, bytes);
        FSlots = static_cast<TSlot*>(p);
        FSize = size;
    }
    void Free() {
        std::free(FSlots);
        FSlots = nullptr;
        FSize = 0;
    }
    size_t size() const {
        return FSize;
    }
    bool empty() const {
        return FSize == 0;
    }
    TSlot& operator[](size_t i) {
        return FSlots[i];
    }
    const TSlot* begin() const {
        return FSlots;
    }
    const TSlot* end() const {
        return FSlots + FSize;
    }

private:
    static constexpr size_t kHugePage = size_t{2} << 20;
    TSlot* FSlots = nullptr;
    size_t FSize = 0;
};

struct TThreadPool {
    // Strings live in fixed chunks: growing never moves them, and no chunk is larger
    // than the heap hands out cheaply.
    static constexpr size_t kChunkBits = 10;
    static constexpr size_t kChunkSize = size_t{1} << kChunkBits;

    int32_t Capacity = 0;
    TSlots Slots; // a power of two in size; empty without a pool
    uint32_t Shift = 32;      // 32 - log2(slot count)
    size_t Count = 0;
    std::vector<std::unique_ptr<QString[]>> Chunks;

    bool Ready() const {
        return !Slots.empty();
    }

    QString& At(uint32_t number) {
        return Chunks[(number - 1) >> kChunkBits][(number - 1) & (kChunkSize - 1)];
    }

    // Fibonacci hashing spreads the multiplicative hash's nearby values (titles that
    // differ in a digit) over the whole table.
    static size_t Home(uint32_t hash, uint32_t shift) {
        return static_cast<size_t>((hash * 0x9E3779B1u) >> shift);
    }

    // A new table of at least slots slots (a power of two, at least 8) with the pooled
    // strings in it; the old one stays when this fails.
    void Reset(size_t slots) {
        size_t size = 8;
        uint32_t bits = 3;
        while (size < slots && bits < 31) {
            size <<= 1;
            ++bits;
        }
        TSlots fresh;
        fresh.Assign(size);
        const uint32_t shift = 32 - bits;
        const size_t mask = size - 1;
        for (const TSlot& slot : Slots) {
            if (slot.Number == 0)
                continue;
            size_t i = Home(slot.Hash, shift);
            while (fresh[i].Number != 0)
                i = (i + 1) & mask;
            fresh[i] = slot;
        }
        Slots = std::move(fresh);
        Shift = shift;
    }

    void Free() {
        Chunks.clear();
        Count = 0;
        Slots.Free();
    }

    // The pooled string of this hash that equal() accepts, else the result of make(),
    // pooled.
    template <class Equal, class Make> QString Find(uint32_t hash, Equal&& equal, Make&& make) {
        // At most three quarters full, so probes stay short and an empty slot is always
        // found.
        if ((Count + 1) * 4 > Slots.size() * 3)
            Reset(Slots.size() * 2);
        const size_t mask = Slots.size() - 1;
        size_t i = Home(hash, Shift);
        for (;; i = (i + 1) & mask) {
            const TSlot slot = Slots[i];
            if (slot.Number == 0)
                break;
            if (slot.Hash == hash) {
                QString& pooled = At(slot.Number);
                if (equal(pooled))
                    return pooled;
            }
        }
        if ((Count & (kChunkSize - 1)) == 0 && Count >> kChunkBits == Chunks.size())
            Chunks.push_back(std::make_unique<QString[]>(kChunkSize));
        const auto number = static_cast<uint32_t>(Count + 1);
        QString& pooled = At(number);
        pooled = make();
        ++Count;
        Slots[i] = TSlot{hash, number};
        return pooled;
    }
};

// The pool's own hash, eight characters at a time. Text of ASCII code units hashes the same
// from its bytes and from its UTF-16 form, so the byte form finds what either form pooled;
// other text hashes its UTF-16 form (it is never equal to ASCII text anyway).
constexpr uint64_t kHighBits = 0x8080808080808080ull;

inline uint64_t Mix(uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 32);
}

inline uint32_t Final(uint64_t hash) {
    hash *= 0xD6E8FEB86659FD93ull;
    return static_cast<uint32_t>(hash >> 32);
}

// False when a byte is not ASCII.
bool HashAscii(const char* bytes, size_t size, uint32_t& result) {
    uint64_t hash = size;
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word); // byte k at bits 8k, as the tail and HashText pack them
        high |= word;
        hash = Mix(hash, word);
    }
    if (i < size) {
        uint64_t word = 0;
        if (size >= 8) {
            // The last eight bytes, less those already taken.
            std::memcpy(&word, bytes + size - 8, 8);
            if constexpr (std::endian::native == std::endian::big)
                word = __builtin_bswap64(word);
            word >>= 8 * (8 - (size - i));
        } else {
            for (size_t k = 0; i + k < size; ++k)
                word |= uint64_t{static_cast<unsigned char>(bytes[i + k])} << (8 * k);
        }
        high |= word;
        hash = Mix(hash, word);
    }
    result = Final(hash);
    return (high & kHighBits) == 0;
}

uint32_t HashText(const QString& text) {
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    const auto size = static_cast<size_t>(text.size());
    uint64_t hash = size;
    // The ASCII form: each code unit as a byte, packed as HashAscii reads them.
    bool ascii = true;
    for (size_t i = 0; i < size && ascii; i += 8) {
        uint64_t word = 0;
        char16_t wide = 0;
        for (size_t k = 0; k < 8 && i + k < size; ++k) {
            wide |= units[i + k];
            word |= uint64_t{static_cast<uint8_t>(units[i + k])} << (8 * k);
        }
        ascii = wide < 0x80;
        hash = Mix(hash, word);
    }
    if (ascii)
        return Final(hash);
    hash = ~uint64_t{size};
    for (size_t i = 0; i < size; i += 4) {
        uint64_t word = 0;
        for (size_t k = 0; k < 4 && i + k < size; ++k)
            word |= uint64_t{units[i + k]} << (16 * k);
        hash = Mix(hash, word);
    }
    return Final(hash);
}

// Freed when its thread ends, so a thread that forgets Shutdown leaks nothing.
thread_local TThreadPool tPool;

} // namespace

void TOstrelStringPool::Initialize(int32_t capacity) {
    VL_METHOD();
    tPool.Free();
    tPool.Capacity = capacity > 0 ? capacity : 0;
    if (tPool.Capacity > 0)
        tPool.Reset(static_cast<size_t>(tPool.Capacity));
}

QString TOstrelStringPool::Intern(const QString& s) {
    if (!tPool.Ready())
        return s;
    return tPool.Find(
        HashText(s), [&](const QString& pooled) { return pooled == s; },
        [&] {
            // Raw data (QString::fromRawData) would share the caller's buffer: pool a copy.
            return s.data_ptr().isMutable() || s.isNull() ? s : QString(s.constData(), s.size());
        });
}

QString TOstrelStringPool::InternUtf8(const char* bytes, qsizetype size) {
    uint32_t hash = 0;
    if (!tPool.Ready() || !HashAscii(bytes, static_cast<size_t>(size), hash))
        return Intern(QString::fromUtf8(bytes, size));
    return tPool.Find(
        hash, [&](const QString& pooled) { return pooled == QLatin1StringView(bytes, size); },
        [&] { return QString::fromLatin1(bytes, size); });
}

void TOstrelStringPool::Clear() {
    VL_METHOD();
    if (!tPool.Ready())
        return;
    tPool.Free();
    tPool.Reset(static_cast<size_t>(tPool.Capacity));
}

void TOstrelStringPool::Shutdown() {
    VL_METHOD();
    tPool.Free();
    tPool.Capacity = 0;
}

int32_t TOstrelStringPool::Capacity() {
    return tPool.Capacity;
}

bool TOstrelStringPool::Initialized() {
    return tPool.Ready();
}

} // namespace inhouse
