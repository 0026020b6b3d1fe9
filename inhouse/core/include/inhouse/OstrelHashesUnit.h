// String-keyed hash tables with separate chaining, prime bucket counts and a built-in cursor.
//
// Contract: the walk order (buckets in index order, each chain from its head) follows the
// hash and is observable by callers, so the hash, the growth and the insertion at the chain
// head are fixed. Every insertion, removal and Clear restarts the cursor. No operation raises
// for an absent key. A table is used by one thread at a time; callers that share one lock it.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

namespace inhouse {

// 5381, then hash * 33 + code unit for each UTF-16 code unit, modulo 2^32.
uint32_t OstrelStringHash(QStringView text) noexcept;

enum TOstrelHashMode : uint8_t { hmStandard, hmIgnoreCase, hmFuzzy };

class TOstrelHashComparer {
public:
    virtual ~TOstrelHashComparer() = default;
    virtual uint32_t HashOf(QStringView key) const = 0;
    virtual bool EqualKeys(QStringView a, QStringView b) const = 0;
};

// Exact, ordinal comparison of UTF-16 code units.
class TOstrelStandardComparer : public TOstrelHashComparer {
public:
    uint32_t HashOf(QStringView key) const override;
    bool EqualKeys(QStringView a, QStringView b) const override;
};

// Keys trimmed of codes below 33, then compared ignoring the case of A to Z only.
class TOstrelIgnoreCaseComparer : public TOstrelHashComparer {
public:
    uint32_t HashOf(QStringView key) const override;
    bool EqualKeys(QStringView a, QStringView b) const override;
};

class TOstrelFuzzyComparer final : public TOstrelIgnoreCaseComparer {};

std::unique_ptr<TOstrelHashComparer> CreateOstrelHashComparer(TOstrelHashMode mode);

union TOstrelHashValue {
    void* Pointer;
    int32_t Integer;
};

struct TOstrelHashItem {
    QString Key;
    TOstrelHashValue Value;
    uint32_t Hash;
    TOstrelHashItem* Next;
};

class TOstrelHash {
public:
    static constexpr int kPrimeCount = 21;
    static const int32_t kPrimes[kPrimeCount];

    TOstrelHash();
    virtual ~TOstrelHash();
    TOstrelHash(const TOstrelHash&) = delete;
    TOstrelHash& operator=(const TOstrelHash&) = delete;

    void Clear();
    bool Contains(QStringView key);
    void Remove(QStringView key);
    void Rename(QStringView oldKey, const QString& newKey);

    void Restart();
    bool Next();
    QString CurrentKey() const;

    int32_t Count() const { return FCount; }
    int32_t BucketCount() const { return kPrimes[FPrimeIndex]; }
    TOstrelHashMode Mode() const { return FMode; }
    // Items already stored are hashed again under the new mode, so they stay reachable.
    // Keys that become equal under the new mode are all kept; lookups find one of them.
    void SetMode(TOstrelHashMode mode);

protected:
    // Releases what the item's value owns; called for every value the table lets go of.
    virtual void ReleaseValue(TOstrelHashValue value) = 0;
    // Whether Rename may move the value (a null object is not moved).
    virtual bool HasValue(TOstrelHashValue value) const = 0;

    TOstrelHashItem* Find(QStringView key);
    // Never for a key already present.
    TOstrelHashItem* Insert(const QString& key, TOstrelHashValue value);
    void RemoveItem(QStringView key, bool release);
    TOstrelHashItem* CurrentItem() const { return FCurrent; }

private:
    TOstrelHashComparer& Comparer();
    void Rehash(int32_t oldCount, int32_t newCount);

    int32_t FCurrentIndex = 0;
    TOstrelHashItem* FCurrent = nullptr;
    int32_t FPrimeIndex = 0;
    int32_t FLoad = 0;
    float FLoadFactor = 0.75f;
    std::unique_ptr<TOstrelHashItem*[]> FItems;
    int32_t FCount = 0;
    std::unique_ptr<TOstrelHashComparer> FComparer;
    TOstrelHashMode FMode = hmStandard;
};

// String to 32-bit integer, with counter operations.
class TOstrelIntegerHash final : public TOstrelHash {
public:
    ~TOstrelIntegerHash() override;

    void Put(const QString& key, int32_t value);
    void Add(const QString& key, int32_t value);
    // -1 when absent.
    int32_t Get(QStringView key);
    // Absent key: inserted with 1.
    void Inc(const QString& key);
    // Absent key: nothing; value 1: the key is removed; else value - 1.
    void Dec(QStringView key);
    // -1 when the cursor is on no item.
    int32_t CurrentValue() const;

protected:
    void ReleaseValue(TOstrelHashValue) override {}
    bool HasValue(TOstrelHashValue) const override { return true; }
};

// String to object pointer; the non-template half of TOstrelObjectHash.
class TOstrelObjectHashBase : public TOstrelHash {
public:
    explicit TOstrelObjectHashBase(bool ownsObjects) : FOwnsObjects(ownsObjects) {}
    bool OwnsObjects() const { return FOwnsObjects; }

protected:
    // Null removes the key (releasing the stored object); an existing key gets its old
    // object released; putting the very object already stored keeps it.
    void PutPointer(const QString& key, void* value);
    void AddPointer(const QString& key, void* value);
    void* GetPointer(QStringView key);
    void* CurrentPointer() const;
    bool HasValue(TOstrelHashValue value) const override { return value.Pointer != nullptr; }

private:
    bool FOwnsObjects;
};

template <class T> class TOstrelObjectHash final : public TOstrelObjectHashBase {
public:
    explicit TOstrelObjectHash(bool ownsObjects) : TOstrelObjectHashBase(ownsObjects) {}
    ~TOstrelObjectHash() override { Clear(); }

    void Put(const QString& key, T* value) { PutPointer(key, value); }
    void Add(const QString& key, T* value) { AddPointer(key, value); }
    T* Get(QStringView key) { return static_cast<T*>(GetPointer(key)); }
    T* CurrentValue() const { return static_cast<T*>(CurrentPointer()); }

protected:
    void ReleaseValue(TOstrelHashValue value) override {
        if (OwnsObjects())
            delete static_cast<T*>(value.Pointer);
    }
};

} // namespace inhouse
