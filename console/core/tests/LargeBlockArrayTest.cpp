// The append-only array of a view's rows: values across its blocks, moving and clearing it,
// and what it reports as resident.
#include "console/LargeBlockArray.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace console;

namespace {

struct TTriple {
    uint32_t A, B, C;
};

TEST(LargeBlockArray, KeepsEveryValueAcrossBlocks) {
    using TArray = TLargeBlockArray<TTriple>;
    TArray array;
    const size_t count = 2 * TArray::kPerBlock + 5;
    for (size_t i = 0; i < count; ++i)
        array.push_back({uint32_t(i), uint32_t(i * 3), uint32_t(~i)});
    ASSERT_EQ(array.size(), count);
    EXPECT_EQ(array.BlockCount(), 3u);
    for (size_t i : {size_t{0}, TArray::kPerBlock - 1, TArray::kPerBlock, 2 * TArray::kPerBlock, count - 1}) {
        EXPECT_EQ(array[i].A, uint32_t(i)) << i;
        EXPECT_EQ(array[i].B, uint32_t(i * 3)) << i;
        EXPECT_EQ(array[i].C, uint32_t(~i)) << i;
    }
    array[TArray::kPerBlock].B = 7; // the element itself, not a copy
    EXPECT_EQ(array[TArray::kPerBlock].B, 7u);
    EXPECT_EQ(array[TArray::kPerBlock - 1].B, uint32_t((TArray::kPerBlock - 1) * 3));
}

TEST(LargeBlockArray, MovingHandsOverTheBlocksAndClearingGivesThemBack) {
    TLargeBlockArray<int64_t> array;
    for (int64_t i = 0; i < 1000; ++i)
        array.push_back(i);
    TLargeBlockArray<int64_t> moved(std::move(array));
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(array.BlockCount(), 0u);
    ASSERT_EQ(moved.size(), 1000u);
    EXPECT_EQ(moved[999], 999);

    array.push_back(5); // the emptied array is usable again
    moved = std::move(array);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], 5);
    moved = {};
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.BlockCount(), 0u);
}

TEST(LargeBlockArray, ASmallArrayCountsOnlyThePagesItTouched) {
    using TArray = TLargeBlockArray<int64_t>;
    TArray array;
    EXPECT_EQ(array.ResidentBytes(), 0u);
    for (int64_t i = 0; i < 100; ++i)
        array.push_back(i);
    // 800 bytes: one page of the first block, and the block list.
    EXPECT_EQ(array.ResidentBytes(), 4096 + sizeof(int64_t*));
    for (size_t i = array.size(); i < TArray::kPerBlock + 1; ++i)
        array.push_back(int64_t(i));
    // The first block's pages, then the second block whole.
    EXPECT_GE(array.ResidentBytes(), 2 * kLargeBlockSize);
    EXPECT_LE(array.ResidentBytes(), 2 * kLargeBlockSize + 64);
}

} // namespace
