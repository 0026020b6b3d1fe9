/*
 * Implements string-keyed chained hash tables whose key comparison is chosen by mode, with
 * integer-valued and pointer-valued variants built on them. Bucket counts come from a fixed prime
 * table and grow as more buckets become occupied. Each item keeps its hash, so growth and mode
 * changes redistribute items without reading keys again. Every insertion or removal restarts the
 * single iteration cursor used by Next and the Current accessors, and removed or replaced values
 * pass through ReleaseValue.
 */
#include "inhouse/OstrelHashesUnit.h"

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Hashes");

namespace inhouse {

namespace {

// Only A to Z are folded; every other character keeps its case.
inline char16_t AsciiLower(char16_t c) noexcept {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

QStringView TrimControls(QStringView s) noexcept {
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s[first].unicode() < 33)
        ++first;
    while (last > first && s[last - 1].unicode() < 33)
        --last;
    return s.sliced(first, last - first);
}

} // namespace

// Multiplies by 33 and adds each UTF-16 unit, starting from 5381 and wrapping modulo 2^32: "A"
// gives 5381 * 33 + 65 = 177638.
uint32_t OstrelStringHash(QStringView text) noexcept {
    uint32_t hash = 5381;
    for (QChar c : text)
        hash = hash * 33u + c.unicode();
    return hash;
}

uint32_t TOstrelStandardComparer::HashOf(QStringView key) const {
    return OstrelStringHash(key);
}

bool TOstrelStandardComparer::EqualKeys(QStringView a, QStringView b) const {
    return a == b;
}

// Hashes the same trimmed, lower-cased form that EqualKeys compares, so " Ab" and "aB" get one
// hash, as keys that compare equal must.
uint32_t TOstrelIgnoreCaseComparer::HashOf(QStringView key) const {
    uint32_t hash = 5381;
    for (QChar c : TrimControls(key))
        hash = hash * 33u + AsciiLower(c.unicode());
    return hash;
}

bool TOstrelIgnoreCaseComparer::EqualKeys(QStringView a, QStringView b) const {
    a = TrimControls(a);
    b = TrimControls(b);
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode()))
            return false;
    return true;
}

// hmStandard and any value outside the switch both give the ordinal comparer.
std::unique_ptr<TOstrelHashComparer> CreateOstrelHashComparer(TOstrelHashMode mode) {
    switch (mode) {
    case hmIgnoreCase:
        return std::make_unique<TOstrelIgnoreCaseComparer>();
    case hmFuzzy:
        return std::make_unique<TOstrelFuzzyComparer>();
    case hmStandard:
        break;
    }
    return std::make_unique<TOstrelStandardComparer>();
}

// Bucket counts, each prime about twice the one before; a table never grows past the last.
const int32_t TOstrelHash::kPrimes[kPrimeCount] = {
    7,     17,    37,    79,     163,    331,    673,     1361,    2729,    5471,    10949,
    21911, 43853, 87719, 175447, 350899, 701819, 1403641, 2807303, 5614657, 11229331};

// The table starts at the first prime with every bucket empty, since the trailing () zero-fills
// the array.
TOstrelHash::TOstrelHash() : FItems(new TOstrelHashItem*[kPrimes[0]]()) {
}

// Derived tables clear themselves first (their release is gone by now); this frees what is left.
TOstrelHash::~TOstrelHash() {
    const int32_t buckets = BucketCount();
    for (int32_t i = 0; i < buckets; ++i) {
        TOstrelHashItem* item = FItems[i];
        while (item) {
            TOstrelHashItem* next = item->Next;
            delete item;
            item = next;
        }
    }
}

TOstrelHashComparer& TOstrelHash::Comparer() {
    // The comparer is built on first use and dropped by SetMode, so it always matches FMode.
    if (!FComparer)
        FComparer = CreateOstrelHashComparer(FMode);
    return *FComparer;
}

void TOstrelHash::SetMode(TOstrelHashMode mode) {
    if (mode == FMode)
        return;
    FMode = mode;
    FComparer.reset();
    if (FCount == 0)
        return;
    // The stored hashes belong to the old comparer, so all of them are recomputed before the items
    // are redistributed over the same number of buckets.
    TOstrelHashComparer& comparer = Comparer();
    const int32_t buckets = BucketCount();
    for (int32_t i = 0; i < buckets; ++i)
        for (TOstrelHashItem* item = FItems[i]; item; item = item->Next)
            item->Hash = comparer.HashOf(item->Key);
    Rehash(buckets, buckets);
    Restart();
}

// The bucket array keeps its current size; only the items, the counts and the cursor are reset.
void TOstrelHash::Clear() {
    const int32_t buckets = BucketCount();
    for (int32_t i = 0; i < buckets; ++i) {
        TOstrelHashItem* item = FItems[i];
        FItems[i] = nullptr;
        while (item) {
            TOstrelHashItem* next = item->Next;
            ReleaseValue(item->Value);
            delete item;
            item = next;
        }
    }
    FCount = 0;
    FLoad = 0;
    Restart();
}

// Items whose stored hash differs cannot be equal under the comparer, so they are passed
// over without touching their keys.
TOstrelHashItem* TOstrelHash::Find(QStringView key) {
    TOstrelHashComparer& comparer = Comparer();
    const uint32_t hash = comparer.HashOf(key);
    for (TOstrelHashItem* item = FItems[hash % static_cast<uint32_t>(BucketCount())]; item; item = item->Next)
        if (item->Hash == hash && comparer.EqualKeys(item->Key, key))
            return item;
    return nullptr;
}

bool TOstrelHash::Contains(QStringView key) {
    return Find(key) != nullptr;
}

TOstrelHashItem* TOstrelHash::Insert(const QString& key, TOstrelHashValue value) {
    const uint32_t hash = Comparer().HashOf(key);
    const uint32_t bucket = hash % static_cast<uint32_t>(BucketCount());
    // New items go to the head of their bucket without a duplicate check, which is why Put and Add
    // call Find first.
    auto* item = new TOstrelHashItem{key, value, hash, FItems[bucket]};
    const bool wasEmpty = item->Next == nullptr;
    FItems[bucket] = item;
    // FLoad counts occupied buckets, not items, so growth is checked only when an empty bucket
    // receives its first item.
    if (wasEmpty) {
        ++FLoad;
        if (static_cast<double>(FLoad) >= static_cast<double>(BucketCount()) * FLoadFactor &&
            FPrimeIndex < kPrimeCount - 1) {
            ++FPrimeIndex;
            Rehash(kPrimes[FPrimeIndex - 1], kPrimes[FPrimeIndex]);
        }
    }
    Restart();
    ++FCount;
    return item;
}

// Moves every item by its stored hash; old buckets in index order, chains from the head.
void TOstrelHash::Rehash(int32_t oldCount, int32_t newCount) {
    // Each moved item is pushed onto the head of its new bucket, which reverses the order of items
    // that stay together; FLoad is recounted from zero.
    std::unique_ptr<TOstrelHashItem*[]> old = std::move(FItems);
    FItems.reset(new TOstrelHashItem*[newCount]());
    FLoad = 0;
    const auto n = static_cast<uint32_t>(newCount);
    for (int32_t i = 0; i < oldCount; ++i) {
        TOstrelHashItem* item = old[i];
        while (item) {
            TOstrelHashItem* next = item->Next;
            TOstrelHashItem*& head = FItems[item->Hash % n];
            if (!head)
                ++FLoad;
            item->Next = head;
            head = item;
            item = next;
        }
    }
}

void TOstrelHash::RemoveItem(QStringView key, bool release) {
    TOstrelHashComparer& comparer = Comparer();
    const uint32_t hash = comparer.HashOf(key);
    const uint32_t bucket = hash % static_cast<uint32_t>(BucketCount());
    // Following the link that points at each item lets the head and inner items be unlinked the
    // same way.
    TOstrelHashItem** link = &FItems[bucket];
    while (*link && !((*link)->Hash == hash && comparer.EqualKeys((*link)->Key, key)))
        link = &(*link)->Next;
    if (TOstrelHashItem* item = *link) {
        --FCount;
        *link = item->Next;
        if (!FItems[bucket])
            --FLoad;
        // release is false only when Rename moves the value to a new key and must keep it.
        if (release)
            ReleaseValue(item->Value);
        delete item;
    }
    Restart();
}

void TOstrelHash::Remove(QStringView key) {
    RemoveItem(key, true);
}

void TOstrelHash::Rename(QStringView oldKey, const QString& newKey) {
    // Keys equal under the comparer count as the same key, so in ignore-case mode renaming "abc"
    // to "ABC" changes nothing and the stored key keeps its old text.
    if (Comparer().EqualKeys(oldKey, newKey))
        return;
    TOstrelHashItem* item = Find(oldKey);
    if (!item || !HasValue(item->Value))
        return;
    const TOstrelHashValue value = item->Value;
    // Any item already under newKey is removed and its value released first, so the new key ends
    // up with exactly one item.
    RemoveItem(newKey, true);
    RemoveItem(oldKey, false);
    Insert(newKey, value);
}

void TOstrelHash::Restart() {
    FCurrentIndex = 0;
    FCurrent = nullptr;
}

// Walks buckets in index order and each chain from its head; the first call after Restart returns
// the first item of the lowest occupied bucket, and false comes once the last bucket is passed.
bool TOstrelHash::Next() {
    const int32_t buckets = BucketCount();
    if (FCurrentIndex >= buckets)
        return false;
    if (FCurrent) {
        if (FCurrent->Next) {
            FCurrent = FCurrent->Next;
            return true;
        }
        ++FCurrentIndex;
        FCurrent = nullptr;
    }
    for (; FCurrentIndex < buckets; ++FCurrentIndex) {
        if (FItems[FCurrentIndex]) {
            FCurrent = FItems[FCurrentIndex];
            return true;
        }
    }
    return false;
}

QString TOstrelHash::CurrentKey() const {
    return FCurrent ? FCurrent->Key : QString();
}

TOstrelIntegerHash::~TOstrelIntegerHash() {
    Clear();
}

void TOstrelIntegerHash::Put(const QString& key, int32_t value) {
    if (TOstrelHashItem* item = Find(key))
        item->Value.Integer = value;
    else
        Insert(key, TOstrelHashValue{.Integer = value});
}

void TOstrelIntegerHash::Add(const QString& key, int32_t value) {
    if (!Find(key))
        Insert(key, TOstrelHashValue{.Integer = value});
}

int32_t TOstrelIntegerHash::Get(QStringView key) {
    const TOstrelHashItem* item = Find(key);
    // A missing key gives -1, so a stored -1 cannot be told from absence.
    return item ? item->Value.Integer : -1;
}

// A missing key starts at 1.
void TOstrelIntegerHash::Inc(const QString& key) {
    if (TOstrelHashItem* item = Find(key))
        ++item->Value.Integer;
    else
        Insert(key, TOstrelHashValue{.Integer = 1});
}

void TOstrelIntegerHash::Dec(QStringView key) {
    TOstrelHashItem* item = Find(key);
    if (!item)
        return;
    // A count of 1 removes the key instead of storing 0; any other value is decremented, so 0
    // becomes -1.
    if (item->Value.Integer == 1)
        Remove(key);
    else
        --item->Value.Integer;
}

int32_t TOstrelIntegerHash::CurrentValue() const {
    const TOstrelHashItem* item = CurrentItem();
    return item ? item->Value.Integer : -1;
}

void TOstrelObjectHashBase::PutPointer(const QString& key, void* value) {
    // A null pointer removes the key instead of being stored.
    if (!value) {
        Remove(key);
        return;
    }
    if (TOstrelHashItem* item = Find(key)) {
        // The new pointer is stored before the old one is released, and storing the same pointer
        // again releases nothing.
        if (item->Value.Pointer != value) {
            const TOstrelHashValue old = item->Value;
            item->Value.Pointer = value;
            ReleaseValue(old);
        }
    } else {
        Insert(key, TOstrelHashValue{.Pointer = value});
    }
}

void TOstrelObjectHashBase::AddPointer(const QString& key, void* value) {
    // An existing key keeps its value; unlike PutPointer, a null value is inserted as given.
    if (!Find(key))
        Insert(key, TOstrelHashValue{.Pointer = value});
}

void* TOstrelObjectHashBase::GetPointer(QStringView key) {
    const TOstrelHashItem* item = Find(key);
    return item ? item->Value.Pointer : nullptr;
}

void* TOstrelObjectHashBase::CurrentPointer() const {
    const TOstrelHashItem* item = CurrentItem();
    return item ? item->Value.Pointer : nullptr;
}

} // namespace inhouse
