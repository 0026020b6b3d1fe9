// The library's own small containers: chained hash tables keyed by strings, a string
// list that loads text in the common encodings, and a growable string builder.
//
// Contract:
// - None of them is thread-safe; their owners lock.
// - Hash keys are UTF-8 and compare ignoring the case of ASCII letters only; an item
//   keeps the spelling of its key as first added. The hash is computed over the key's
//   UTF-16 code units (decoded on the fly) with ASCII letters lower-cased:
//   h = 5381, h = h * 33 + unit, unsigned 32-bit. Callers observe the iteration order,
//   so bucket sizes, growth and chain order are fixed: a new item goes to the head of
//   its chain; a table grows to the next size when the number of non-empty buckets
//   reaches 0.75 x the bucket count; growing moves the old buckets in index order, each
//   chain from its head, every item to the head of its new chain. Iteration visits the
//   buckets in index order and each chain from its head; every insertion or removal
//   restarts it (replacing a value does not). Clear goes back to the smallest size.
// - Iteration: Restart(), then while (Next()) use CurrentKey() / CurrentValue().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varlo/VlStreams.h"
#include "varlo/VlTypes.h"

namespace varlo {

// The bucket counts in order of growth.
inline constexpr uint32_t VlHashSizes[] = {7,      17,     37,     79,      163,     331,     673,
                                           1361,   2729,   5471,   10949,   21911,   43853,   87719,
                                           175447, 350899, 701819, 1403641, 2807303, 5614657, 11229331};

// The hash of a key as the tables compute it.
uint32_t VlHashKey(std::string_view key) noexcept;

// One entry of a table; the derived tables add the value.
struct TVlHashItem {
    std::string Key;
    uint32_t Hash = 0;
    TVlHashItem* Next = nullptr;
};

class TVlHash {
public:
    TVlHash();
    virtual ~TVlHash();
    TVlHash(const TVlHash&) = delete;
    TVlHash& operator=(const TVlHash&) = delete;

    bool Contains(std::string_view key) const;
    // Returns true when an item was removed.
    bool Remove(std::string_view key);
    void Clear();
    size_t Count() const { return FCount; }
    // Number of buckets at present.
    size_t Capacity() const { return FItems.size(); }

    void Restart();
    // Moves to the next item; false when there is none (the iteration then stays ended).
    bool Next();
    // The current item's key; empty when there is no current item.
    const std::string& CurrentKey() const;

protected:
    // Frees an item that leaves the table (its value included). Derived destructors
    // must call Clear() themselves, since this is virtual.
    virtual void FreeItem(TVlHashItem* item) = 0;

    TVlHashItem* Find(std::string_view key) const { return Find(key, VlHashKey(key)); }
    TVlHashItem* Find(std::string_view key, uint32_t hash) const;
    // Links a new item (Key and Hash set) at the head of its chain; grows; restarts.
    void Insert(TVlHashItem* item);
    TVlHashItem* Current() const { return FCurrent; }
    void FreeAll();

    // Adds a new TItem (a TVlHashItem with a Value) unless the key is present.
    template <typename TItem, typename V> bool AddItem(std::string_view key, const V& value) {
        const uint32_t hash = VlHashKey(key);
        if (Find(key, hash) != nullptr) {
            return false;
        }
        auto* item = new TItem;
        item->Key = std::string(key);
        item->Hash = hash;
        item->Value = value;
        Insert(item);
        return true;
    }
    // Replaces the value of a present key, else adds.
    template <typename TItem, typename V> void PutItem(std::string_view key, const V& value) {
        auto* item = static_cast<TItem*>(Find(key));
        if (item == nullptr) {
            AddItem<TItem>(key, value);
        } else {
            item->Value = value;
        }
    }

private:
    void Grow();

    std::vector<TVlHashItem*> FItems;
    size_t FCurrentIndex = 0; // bucket of FCurrent; FItems.size() when ended
    TVlHashItem* FCurrent = nullptr;
    bool FStarted = false;
    size_t FPrimeIndex = 0;
    size_t FLoad = 0; // non-empty buckets
    size_t FCount = 0;
    float FLoadFactor = 0.75f;
};

class TVlStringHash final : public TVlHash {
public:
    TVlStringHash() = default;
    ~TVlStringHash() override;

    // Adds only when the key is absent; returns true when added.
    bool Add(std::string_view key, std::string_view value);
    // Adds or replaces the value; a replaced item keeps its key's first spelling.
    void Put(std::string_view key, std::string_view value);
    // The value, or an empty string when absent.
    std::string Get(std::string_view key) const;
    const std::string& CurrentValue() const;

protected:
    void FreeItem(TVlHashItem* item) override;

private:
    struct TItem : TVlHashItem {
        std::string Value;
    };
};

// Objects by key. Values are raw pointers; an owning table (ownsObjects given at
// creation) deletes an object when its item is removed, the table cleared or
// destroyed, or its value replaced by another pointer. Add on a present key adds
// nothing and returns false: the caller then still owns the object it passed.
template <typename T> class TVlObjectHash final : public TVlHash {
public:
    explicit TVlObjectHash(bool ownsObjects) : FOwnsObjects(ownsObjects) {}
    ~TVlObjectHash() override { FreeAll(); }

    bool OwnsObjects() const { return FOwnsObjects; }

    bool Add(std::string_view key, T* value) { return AddItem<TItem>(key, value); }

    void Put(std::string_view key, T* value) {
        auto* item = static_cast<TItem*>(Find(key));
        if (item == nullptr) {
            Add(key, value);
            return;
        }
        if (item->Value != value) {
            T* old = std::exchange(item->Value, value);
            if (FOwnsObjects) {
                delete old;
            }
        }
    }

    // The object, or nullptr when absent.
    T* Get(std::string_view key) const {
        auto* item = static_cast<TItem*>(Find(key));
        return item != nullptr ? item->Value : nullptr;
    }

    // nullptr when there is no current item.
    T* CurrentValue() const { return Current() != nullptr ? static_cast<TItem*>(Current())->Value : nullptr; }

protected:
    void FreeItem(TVlHashItem* item) override {
        auto* own = static_cast<TItem*>(item);
        if (FOwnsObjects) {
            delete own->Value;
        }
        delete own;
    }

private:
    struct TItem : TVlHashItem {
        T* Value = nullptr;
    };
    bool FOwnsObjects;
};

// 32-bit integers by key; an absent key reads as -1.
class TVlIntegerHash final : public TVlHash {
public:
    TVlIntegerHash() = default;
    ~TVlIntegerHash() override;

    bool Add(std::string_view key, int32_t value);
    void Put(std::string_view key, int32_t value);
    int32_t Get(std::string_view key) const;
    // Adds 1 (an absent key becomes 1); returns the new value. Wraps at the 32-bit limits.
    int32_t Inc(std::string_view key);
    // Subtracts 1 (an absent key becomes -1); returns the new value.
    int32_t Dec(std::string_view key);
    int32_t CurrentValue() const;

protected:
    void FreeItem(TVlHashItem* item) override;

private:
    struct TItem : TVlHashItem {
        int32_t Value = 0;
    };
    int32_t Step(std::string_view key, int32_t delta);
};

// A list of UTF-8 strings. Capacity starts at 4 and doubles when full.
class TVlStringList {
public:
    TVlStringList() = default;

    void Add(std::string_view value);
    void Clear();
    // Index outside 0..Count()-1: EVarloError "Index out of bounds".
    void Delete(size_t index);
    const std::string& Get(size_t index) const;
    void Put(size_t index, std::string_view value);
    // Exact, case-sensitive; -1 when absent.
    int IndexOf(std::string_view value) const;
    // Removes the first item equal to value; returns its index or -1.
    int Remove(std::string_view value);
    // Ordinal, case-sensitive order of the UTF-16 code units.
    void Sort();
    size_t Count() const { return FCount; }
    size_t Capacity() const { return FLength; }

    // Every item followed by CR LF.
    std::string Text() const;
    // Clears, then one item per line; lines end at CR LF, CR or LF; a final line break
    // adds no empty item.
    void SetText(std::string_view text);

    // Reads from the current position to the end. A UTF-8 mark (EF BB BF) gives UTF-8,
    // FF FE UTF-16 little-endian, FE FF big-endian, each only when at least three bytes
    // remain; anything else is UTF-8 when valid, else Windows-1252. The text is split
    // as by SetText. Invalid sequences become U+FFFD.
    void LoadFromStream(TVlStream& stream);
    // Opens the file read-only; EVarloError when it can't be opened.
    void LoadFromFile(const std::string& fileName);

    const std::vector<std::string>& Items() const { return FItems; }

private:
    void CheckIndex(size_t index) const;

    size_t FLength = 0; // capacity
    size_t FCount = 0;
    std::vector<std::string> FItems; // FItems.size() == FCount
};

// Ordinal comparison of UTF-8 strings by their UTF-16 code units (<0, 0, >0).
int VlCompareUtf16Ordinal(std::string_view a, std::string_view b) noexcept;

// A growable UTF-8 buffer. Capacity is counted in bytes (the text is UTF-8): Append
// doubles it until the text fits; Clear empties the text and, when the capacity has
// grown beyond 1,048,575 bytes, shrinks it to 256.
class TVlStringBuilder {
public:
    explicit TVlStringBuilder(size_t capacity = 256);

    void Append(std::string_view text);
    void Append(char c);
    void Clear();
    const std::string& Text() const { return FBuffer; }
    size_t Count() const { return FBuffer.size(); }
    size_t Capacity() const { return FCapacity; }

private:
    void Reserve(size_t needed);

    size_t FCapacity;
    std::string FBuffer;
};

} // namespace varlo
