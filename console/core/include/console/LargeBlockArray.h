// An append-only array of plain values kept in blocks of 2 MiB from the system: growing
// never moves or doubles what is there, and the blocks after the first are backed by huge
// pages. Millions of rows then cost a few hundred page faults instead of one per 4 KiB,
// which on a virtual machine is most of what appending them costs. The first block uses
// small pages, so an array of a few rows keeps only the pages it touches.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "console/EntryArenaUnit.h"

namespace console {

template <typename T> class TLargeBlockArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    static constexpr size_t kPerBlock = kLargeBlockSize / sizeof(T);

    TLargeBlockArray() = default;
    TLargeBlockArray(const TLargeBlockArray&) = delete;
    TLargeBlockArray& operator=(const TLargeBlockArray&) = delete;
    TLargeBlockArray(TLargeBlockArray&& other) noexcept
        : FBlocks(std::move(other.FBlocks)), FSize(std::exchange(other.FSize, 0)) {
        other.FBlocks.clear();
    }
    TLargeBlockArray& operator=(TLargeBlockArray&& other) noexcept {
        if (this != &other) {
            Release();
            FBlocks = std::move(other.FBlocks);
            other.FBlocks.clear();
            FSize = std::exchange(other.FSize, 0);
        }
        return *this;
    }
    ~TLargeBlockArray() { Release(); }

    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    // Blocks mapped, each kLargeBlockSize bytes.
    size_t BlockCount() const { return FBlocks.size(); }
    // What the array keeps resident: the pages of the first block it has touched, every
    // later block whole (a huge page is resident from its first touch), the block list.
    size_t ResidentBytes() const {
        constexpr size_t kPage = 4096;
        const size_t first = (std::min(FSize, kPerBlock) * sizeof(T) + kPage - 1) / kPage * kPage;
        const size_t later = FBlocks.size() > 1 ? (FBlocks.size() - 1) * kLargeBlockSize : 0;
        return first + later + FBlocks.capacity() * sizeof(T*);
    }

    T& operator[](size_t i) { return FBlocks[i / kPerBlock][i % kPerBlock]; }
    const T& operator[](size_t i) const { return FBlocks[i / kPerBlock][i % kPerBlock]; }

    void push_back(const T& value) {
        if (FSize == FBlocks.size() * kPerBlock) {
            FBlocks.reserve(FBlocks.size() + 1);
            FBlocks.push_back(static_cast<T*>(MapLargeBlock(!FBlocks.empty())));
        }
        new (&FBlocks[FSize / kPerBlock][FSize % kPerBlock]) T(value);
        ++FSize;
    }
    // Drops the last value; its block stays mapped for the next push_back.
    void pop_back() { --FSize; }
    T& back() { return (*this)[FSize - 1]; }
    void clear() { Release(); }

private:
    void Release() {
        for (T* block : FBlocks)
            UnmapLargeBlock(block);
        FBlocks.clear();
        FSize = 0;
    }

    std::vector<T*> FBlocks;
    size_t FSize = 0;
};

} // namespace console
