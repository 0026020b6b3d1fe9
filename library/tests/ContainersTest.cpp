/*
 * Tests the varlo containers: case-insensitive hash tables with their growth, iteration order and
 * ownership of values; the string list with its bounds checks, UTF-16 ordinal sort, text
 * splitting, and loading from streams and files by byte-order mark; and the growable string
 * builder. Keys and Items flatten a table or list into a vector, so each case compares whole
 * contents. TOrderModel rebuilds the expected iteration order from VlHashKey and VlHashSizes
 * alone, so the order test fails if chaining or growth changes the order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

#include "varlo/VlContainers.h"
#include "varlo/VlStreams.h"

namespace varlo {
namespace {

// Restart followed by Next until false visits every entry once and leaves the table's iteration
// ended.
std::vector<std::string> Keys(TVlHash& hash) {
    std::vector<std::string> keys;
    hash.Restart();
    while (hash.Next()) {
        keys.push_back(hash.CurrentKey());
    }
    return keys;
}

std::vector<std::string> Items(const TVlStringList& list) {
    std::vector<std::string> items;
    for (size_t i = 0; i < list.Count(); ++i) {
        items.push_back(list.Get(i));
    }
    return items;
}

using Strings = std::vector<std::string>;

// The hash starts at 5381 and, for each UTF-16 code unit, multiplies by 33 and adds the unit. Only
// ASCII letters are folded to lower case, the arithmetic wraps modulo 2^32, and a byte that is not
// valid UTF-8 counts as U+FFFD.
TEST(HashTest, KeyHashOverUtf16UnitsIgnoringAsciiCase) {
    EXPECT_EQ(VlHashKey(""), 5381u);
    EXPECT_EQ(VlHashKey("a"), 5381u * 33 + 'a');
    EXPECT_EQ(VlHashKey("A"), VlHashKey("a"));
    EXPECT_EQ(VlHashKey("Ab"), (5381u * 33 + 'a') * 33 + 'b');
    EXPECT_EQ(VlHashKey("\xE2\x82\xAC"), 5381u * 33 + 0x20AC);                     // €
    EXPECT_EQ(VlHashKey("\xC3\x84"), 5381u * 33 + 0xC4);                           // Ä is not folded
    EXPECT_EQ(VlHashKey("\xF0\x9F\x98\x80"), (5381u * 33 + 0xD83D) * 33 + 0xDE00); // a surrogate pair
    EXPECT_EQ(VlHashKey("\xFF"), 5381u * 33 + 0xFFFD);
    uint32_t h = 5381;
    for (int i = 0; i < 20; ++i) {
        h = h * 33 + 'z'; // wraps
    }
    EXPECT_EQ(VlHashKey(std::string(20, 'Z')), h);
}

TEST(HashTest, KeysIgnoreCaseAndKeepFirstSpelling) {
    // Add refuses a key that differs only in case. Put replaces the value, but iteration still
    // reports the first spelling, "Main".
    TVlStringHash hash;
    EXPECT_TRUE(hash.Add("Main", "1"));
    EXPECT_FALSE(hash.Add("MAIN", "2"));
    hash.Put("mAiN", "3");
    EXPECT_EQ(hash.Count(), 1u);
    EXPECT_EQ(hash.Get("main"), "3");
    EXPECT_EQ(Keys(hash), Strings{"Main"});
    EXPECT_TRUE(hash.Contains("MAIN"));
    // A missing key reads as an empty string.
    EXPECT_EQ(hash.Get("other"), "");
    EXPECT_TRUE(hash.Remove("MAIN"));
    EXPECT_FALSE(hash.Contains("Main"));
    EXPECT_FALSE(hash.Remove("Main"));
    EXPECT_EQ(hash.Count(), 0u);
}

// Keys that fall into distinct buckets of a table of the given size.
Strings KeysInDistinctBuckets(size_t count, uint32_t buckets) {
    // Scans k0, k1 and onwards, keeping a key only when its bucket has not been used yet, so the
    // result fills count different buckets. The loop ends only if count is no larger than buckets.
    Strings keys;
    std::vector<bool> used(buckets, false);
    for (int i = 0; keys.size() < count; ++i) {
        const std::string key = "k" + std::to_string(i);
        const uint32_t b = VlHashKey(key) % buckets;
        if (!used[b]) {
            used[b] = true;
            keys.push_back(key);
        }
    }
    return keys;
}

// Growth depends on occupied buckets. With 7 buckets, 5 occupied gives 4 * 5 = 20 < 3 * 7 = 21,
// but 6 occupied gives 24 >= 21, so the table grows to 17. Clear returns it to 7.
TEST(HashTest, GrowsWhenTheSixthBucketFills) {
    TVlIntegerHash hash;
    const Strings keys = KeysInDistinctBuckets(6, 7);
    for (size_t i = 0; i < 5; ++i) {
        hash.Add(keys[i], static_cast<int32_t>(i));
    }
    EXPECT_EQ(hash.Capacity(), 7u);
    hash.Add(keys[5], 5);
    EXPECT_EQ(hash.Capacity(), 17u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(hash.Get(keys[i]), static_cast<int32_t>(i));
    }
    hash.Clear();
    EXPECT_EQ(hash.Capacity(), 7u);
    EXPECT_EQ(hash.Count(), 0u);
}

// Twelve keys chained in bucket 3 occupy one bucket, so the load stays at 1 and the table does not
// grow, however many items there are.
TEST(HashTest, CollisionsInOneBucketDoNotGrow) {
    TVlStringHash hash;
    int added = 0;
    for (int i = 0; added < 12; ++i) {
        const std::string key = "c" + std::to_string(i);
        if (VlHashKey(key) % 7 == 3) {
            hash.Add(key, key);
            ++added;
        }
    }
    EXPECT_EQ(hash.Capacity(), 7u);
    EXPECT_EQ(hash.Count(), 12u);
}

// An independent model of the tables' order: buckets of deques, new items at the
// front, growth moving old buckets in index order, each chain from its head, to
// the front of their new buckets.
class TOrderModel {
public:
    // FLoad counts occupied buckets, not items, and each new key goes to the front of its chain.
    void Add(const std::string& key) {
        auto& chain = FBuckets[VlHashKey(key) % FBuckets.size()];
        if (chain.empty()) {
            ++FLoad;
        }
        chain.push_front(key);
        // Grows once three quarters of the buckets are occupied, moving to the next size in
        // VlHashSizes.
        if (4 * FLoad >= 3 * FBuckets.size()) {
            std::vector<std::deque<std::string>> grown(VlHashSizes[++FSize]);
            FLoad = 0;
            // Old buckets are walked in index order and each chain from its head. Every key is
            // pushed to the front of its new chain, so keys that share a chain again come out
            // reversed.
            for (auto& old : FBuckets) {
                for (const std::string& k : old) {
                    auto& target = grown[VlHashKey(k) % grown.size()];
                    if (target.empty()) {
                        ++FLoad;
                    }
                    target.push_front(k);
                }
            }
            FBuckets.swap(grown);
        }
    }
    void Remove(const std::string& key) {
        auto& chain = FBuckets[VlHashKey(key) % FBuckets.size()];
        // Removes only keys the test has added, so the find always hits.
        chain.erase(std::find(chain.begin(), chain.end(), key));
        if (chain.empty()) {
            --FLoad;
        }
    }
    // Iteration order is bucket by bucket, each chain from its front.
    Strings Order() const {
        Strings out;
        for (const auto& chain : FBuckets) {
            out.insert(out.end(), chain.begin(), chain.end());
        }
        return out;
    }
    size_t Buckets() const { return FBuckets.size(); }

private:
    // FSize is the index in VlHashSizes of the current size, and 0 stands for the initial 7
    // buckets.
    std::vector<std::deque<std::string>> FBuckets = std::vector<std::deque<std::string>>(7);
    size_t FSize = 0;
    size_t FLoad = 0;
};

TEST(HashTest, IterationOrderAfterGrowthMatchesModel) {
    TVlStringHash hash;
    TOrderModel model;
    for (int i = 0; i < 700; ++i) {
        // 7919 and 1000 share no factor, so i * 7919 % 1000 is distinct for every i below 1000.
        // The 700 keys are therefore distinct but arrive scrambled.
        const std::string key = "Key" + std::to_string(i * 7919 % 1000);
        hash.Add(key, "v");
        model.Add(key);
    }
    EXPECT_EQ(hash.Capacity(), model.Buckets());
    // At least 163 buckets means several growth steps have been checked against the model.
    EXPECT_GE(hash.Capacity(), 163u);
    EXPECT_EQ(Keys(hash), model.Order());
    // Removing every third key checks that removals keep the relative order of the keys that
    // remain.
    for (int i = 0; i < 700; i += 3) {
        const std::string key = "Key" + std::to_string(i * 7919 % 1000);
        hash.Remove(key);
        model.Remove(key);
    }
    EXPECT_EQ(Keys(hash), model.Order());
}

TEST(HashTest, InsertionAndRemovalRestartIteration) {
    TVlStringHash hash;
    hash.Add("a", "1");
    hash.Add("b", "2");
    const Strings order = Keys(hash);
    hash.Restart();
    ASSERT_TRUE(hash.Next());
    ASSERT_TRUE(hash.Next());
    EXPECT_FALSE(hash.Next());
    // Reading CurrentKey after the end gives an empty string.
    EXPECT_FALSE(hash.Next()); // stays ended
    EXPECT_EQ(hash.CurrentKey(), "");
    hash.Restart();
    ASSERT_TRUE(hash.Next());
    // Put on an existing key does not reset the iteration, so the next Next reaches the second
    // key.
    hash.Put(hash.CurrentKey(), "changed"); // a replacement keeps the position
    ASSERT_TRUE(hash.Next());
    EXPECT_EQ(hash.CurrentKey(), order[1]);
    hash.Add("c", "3"); // an insertion restarts
    // After the insertion, Next starts again from the first key.
    ASSERT_TRUE(hash.Next());
    const std::string first = hash.CurrentKey();
    EXPECT_EQ(first, Keys(hash)[0]);
    hash.Restart();
    ASSERT_TRUE(hash.Next());
    hash.Remove(hash.CurrentKey()); // removing the current item is safe
    Strings rest;
    while (hash.Next()) {
        rest.push_back(hash.CurrentKey());
    }
    // The first of the three items was removed during the walk, so exactly the other two are
    // visited.
    EXPECT_EQ(rest.size(), 2u);
}

TEST(HashTest, IntegerHashIncDec) {
    TVlIntegerHash hash;
    // A missing key reads as -1. Inc on a missing key starts from 0 and gives 1, while Dec gives
    // -1.
    EXPECT_EQ(hash.Get("x"), -1);
    EXPECT_EQ(hash.Inc("new"), 1);
    EXPECT_EQ(hash.Inc("NEW"), 2);
    EXPECT_EQ(hash.Dec("other"), -1);
    EXPECT_EQ(hash.Dec("Other"), -2);
    hash.Put("max", 2147483647);
    // Inc wraps from 2147483647 to -2147483648.
    EXPECT_EQ(hash.Inc("max"), -2147483647 - 1);
    EXPECT_FALSE(hash.Add("new", 9));
    EXPECT_EQ(hash.Get("new"), 2);
    hash.Restart();
    int32_t sum = 0;
    while (hash.Next()) {
        // The wrapped value is skipped, and the two counters give 2 + -2 = 0.
        sum += hash.CurrentValue() == -2147483647 - 1 ? 0 : hash.CurrentValue();
    }
    EXPECT_EQ(sum, 0);
}

// Counts destructor runs through a shared counter, so the ownership tests can see exactly when a
// table deletes an object.
struct TCounted {
    explicit TCounted(int& deleted) : Deleted(deleted) {}
    ~TCounted() { ++Deleted; }
    int& Deleted;
};

TEST(HashTest, OwningObjectHashFreesWhatLeaves) {
    int deleted = 0;
    {
        // An owning table deletes a value it replaces, removes or still holds when destroyed. It
        // does not delete a value refused by Add, or the same pointer put again under its key.
        TVlObjectHash<TCounted> hash(true);
        auto* first = new TCounted(deleted);
        EXPECT_TRUE(hash.Add("a", first));
        auto* refused = new TCounted(deleted);
        EXPECT_FALSE(hash.Add("A", refused)); // the caller keeps it
        EXPECT_EQ(deleted, 0);
        delete refused;
        EXPECT_EQ(deleted, 1);
        hash.Put("a", first); // the same object again: kept
        EXPECT_EQ(deleted, 1);
        hash.Put("a", new TCounted(deleted)); // replaced: the old one is freed
        EXPECT_EQ(deleted, 2);
        hash.Add("b", new TCounted(deleted));
        hash.Add("c", new TCounted(deleted));
        EXPECT_TRUE(hash.Remove("b"));
        EXPECT_EQ(deleted, 3);
        EXPECT_EQ(hash.Get("b"), nullptr);
    }
    EXPECT_EQ(deleted, 5); // a and c with the table
}

TEST(HashTest, NonOwningObjectHashFreesNothing) {
    int deleted = 0;
    TCounted a(deleted);
    TCounted b(deleted);
    {
        // A non-owning table deletes nothing: not on Put, Remove, Clear or its own destruction.
        TVlObjectHash<TCounted> hash(false);
        hash.Add("a", &a);
        hash.Put("a", &b);
        EXPECT_EQ(hash.Get("A"), &b);
        hash.Add("x", &a);
        hash.Remove("x");
        hash.Clear();
        hash.Add("y", &a);
    }
    EXPECT_EQ(deleted, 0);
}

TEST(StringListTest, CapacityDoublesFromFour) {
    TVlStringList list;
    // Capacity starts at 0. The first Add makes room for 4, and the fifth item doubles it to 8.
    EXPECT_EQ(list.Capacity(), 0u);
    list.Add("1");
    EXPECT_EQ(list.Capacity(), 4u);
    for (int i = 0; i < 4; ++i) {
        list.Add("x");
    }
    EXPECT_EQ(list.Capacity(), 8u);
    EXPECT_EQ(list.Count(), 5u);
}

TEST(StringListTest, IndexOutOfBounds) {
    TVlStringList list;
    for (const char* s : {"a", "b", "c", "d", "e"}) {
        list.Add(s);
    }
    // An index equal to Count is out of range and throws with the message "Index out of bounds".
    try {
        (void)list.Get(5);
        FAIL() << "no exception";
    } catch (const EVarloError& e) {
        EXPECT_STREQ(e.what(), "Index out of bounds");
    }
    EXPECT_THROW(list.Put(5, "x"), EVarloError);
    EXPECT_THROW(list.Delete(5), EVarloError);
    // A negative index cast to size_t is the largest value, and it is rejected too.
    EXPECT_THROW(list.Delete(static_cast<size_t>(-1)), EVarloError);
    list.Put(4, "E");
    list.Delete(0);
    EXPECT_EQ(Items(list), (Strings{"b", "c", "d", "E"}));
}

TEST(StringListTest, IndexOfAndRemoveAreExact) {
    TVlStringList list;
    // IndexOf and Remove compare case-sensitively and act on the first match. Remove returns that
    // match's index, here 1, or -1 when nothing matches.
    list.SetText("One\ntwo\none\ntwo");
    EXPECT_EQ(list.IndexOf("one"), 2);
    EXPECT_EQ(list.IndexOf("ONE"), -1);
    EXPECT_EQ(list.Remove("two"), 1);
    EXPECT_EQ(Items(list), (Strings{"One", "one", "two"}));
    EXPECT_EQ(list.Remove("absent"), -1);
}

TEST(StringListTest, SortIsOrdinalOverUtf16Units) {
    TVlStringList list;
    // U+FF01 sorts after U+1F600 in UTF-16 (0xFF01 > 0xD83D), before it in UTF-8.
    for (const char* s : {"b", "\xEF\xBC\x81", "B", "a", "\xF0\x9F\x98\x80", "ab", "", "\xC3\xA9"}) {
        list.Add(s);
    }
    // Sort orders by UTF-16 code unit, so "B" comes before "a" and a prefix comes before any
    // longer string.
    list.Sort();
    EXPECT_EQ(Items(list),
              (Strings{"", "B", "a", "ab", "b", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xEF\xBC\x81"}));
    EXPECT_LT(VlCompareUtf16Ordinal("\xF0\x9F\x98\x80", "\xEF\xBC\x81"), 0);
    EXPECT_EQ(VlCompareUtf16Ordinal("abc", "abc"), 0);
    EXPECT_LT(VlCompareUtf16Ordinal("ab", "abc"), 0);
}

TEST(StringListTest, SortedAndEqualListsSortWithoutDeepRecursion) {
    // Covers already sorted input and input of 100000 equal strings. Zero padding makes text order
    // match number order.
    for (const bool equal : {false, true}) {
        TVlStringList list;
        for (int i = 0; i < 100000; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "%08d", equal ? 7 : i);
            list.Add(text);
        }
        list.Sort();
        EXPECT_TRUE(std::is_sorted(list.Items().begin(), list.Items().end()));
        EXPECT_EQ(list.Count(), 100000u);
    }
}

TEST(StringListTest, TextWriteAndRead) {
    // "\r\n", "\n" and a lone "\r" each end a line, and "\n\r" counts as two endings. A final
    // ending adds no empty line, and SetText replaces the earlier "stale" item.
    const struct {
        const char* Text;
        Strings Expected;
    } cases[] = {
        {"a\r\nb\nc\r", {"a", "b", "c"}},
        {"a\r\rb", {"a", "", "b"}},
        {"", {}},
        {"\n", {""}},
        {"x", {"x"}},
        {"a\n\n", {"a", ""}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        TVlStringList list;
        list.Add("stale");
        list.SetText(c.Text);
        EXPECT_EQ(Items(list), c.Expected) << c.Text;
    }
    TVlStringList list;
    list.SetText("a\nb");
    // Text ends every item with "\r\n", the last one included.
    EXPECT_EQ(list.Text(), "a\r\nb\r\n");
    EXPECT_EQ(TVlStringList().Text(), "");
}

TEST(StringListTest, LoadFromStreamByMark) {
    // The byte-order marks for UTF-8 and for UTF-16 little- and big-endian choose the decoding and
    // are dropped. Without a mark, valid UTF-8 is kept as it is, while other bytes are read as
    // Windows-1252. An invalid byte after a UTF-8 mark, or a lone final UTF-16 byte, becomes
    // U+FFFD.
    const struct {
        std::string Bytes;
        Strings Expected;
    } cases[] = {
        {"\xEF\xBB\xBF"
         "a\nb",
         {"a", "b"}},
        {"\xEF\xBB\xBF", {}},
        {std::string("\xFF\xFE"
                     "a\0\n\0b\0",
                     8),
         {"a", "b"}},
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), {"\xF0\x9F\x98\x80"}},
        {std::string("\xFE\xFF\0a\0\r\0\n\0c", 10), {"a", "c"}},
        {"\xFF\xFE", {"\xC3\xBF\xC3\xBE"}}, // two bytes only: ANSI, not UTF-16
        {"\xFF\xFE"
         "A",
         {"\xEF\xBF\xBD"}},               // a lone final byte of UTF-16
        {"caf\xE9", {"caf\xC3\xA9"}},     // Windows-1252
        {"caf\xC3\xA9", {"caf\xC3\xA9"}}, // UTF-8 without a mark
        {"\xEF\xBB\xBF"
         "x\xFF",
         {"x\xEF\xBF\xBD"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        TVlMemoryStream stream;
        stream.WriteBuffer(c.Bytes.data(), c.Bytes.size());
        stream.SetPosition(0);
        TVlStringList list;
        list.LoadFromStream(stream);
        EXPECT_EQ(Items(list), c.Expected) << testing::PrintToString(c.Bytes);
    }
}

TEST(StringListTest, LoadFromStreamStartsAtThePosition) {
    TVlMemoryStream stream;
    const std::string bytes = "skip\xEF\xBB\xBF"
                              "one\r\ntwo";
    stream.WriteBuffer(bytes.data(), bytes.size());
    // Loading starts at the current position, so the mark after "skip" is still recognised as a
    // mark.
    stream.SetPosition(4);
    TVlStringList list;
    list.LoadFromStream(stream);
    EXPECT_EQ(Items(list), (Strings{"one", "two"}));
}

TEST(StringListTest, LoadFromFile) {
    char name[] = "/tmp/varlo_list_XXXXXX";
    // mkstemp fills in the X's to make a unique name and creates the file open for writing.
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string bytes = "first\nsecond\n";
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    TVlStringList list;
    list.LoadFromFile(name);
    unlink(name);
    EXPECT_EQ(Items(list), (Strings{"first", "second"}));
    // Once the file is unlinked, loading the same name throws EVarloError.
    EXPECT_THROW(list.LoadFromFile(name), EVarloError);
}

TEST(StringBuilderTest, GrowsByDoublingAndShrinksWhenHuge) {
    // Capacity doubles until the text fits: from 4 to 8 for five characters, then to 16 for
    // fifteen. Clear keeps a capacity of 16.
    TVlStringBuilder builder(4);
    builder.Append("abcde");
    EXPECT_EQ(builder.Capacity(), 8u);
    builder.Append(std::string(10, 'x'));
    EXPECT_EQ(builder.Capacity(), 16u);
    builder.Append('!');
    EXPECT_EQ(builder.Text(), "abcde" + std::string(10, 'x') + "!");
    builder.Clear();
    EXPECT_EQ(builder.Text(), "");
    EXPECT_EQ(builder.Capacity(), 16u);

    TVlStringBuilder medium(1024);
    medium.Append(std::string(1000, 'm'));
    medium.Append(std::string(500000, 'm'));
    // 1024 doubles up to 524288, the first power of two at or above 501000 characters, and Clear
    // keeps that capacity.
    EXPECT_EQ(medium.Capacity(), 524288u);
    medium.Clear();
    EXPECT_EQ(medium.Capacity(), 524288u);

    TVlStringBuilder big(1024);
    big.Append(std::string(1000000, 'y'));
    // 1048576 is the first doubling at or above 1000000. Clear shrinks this capacity to 256, so
    // the shrink threshold lies above 524288.
    EXPECT_EQ(big.Capacity(), 1048576u);
    big.Clear();
    EXPECT_EQ(big.Capacity(), 256u);
    EXPECT_EQ(big.Count(), 0u);
}

} // namespace
} // namespace varlo
