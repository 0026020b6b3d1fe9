/*
 * Provides a case-insensitive chained hash with its own cursor, string and integer variants of it,
 * a string list that loads text files, and a growable string builder. TVlHash keeps buckets of
 * singly linked items and counts both items and occupied buckets. It grows to the next size in
 * VlHashSizes when occupied buckets reach FLoadFactor times the bucket count, and it restarts its
 * cursor on every insert or remove. Derived hashes supply the item type and how it is freed. Keys
 * hash through VlHashKey, and the list sorts with VlCompareUtf16Ordinal.
 */
#include "varlo/VlContainers.h"

#include <algorithm>

#include "varlo/VlUnicode.h"

namespace varlo {

namespace {

// A key whose order equals the order of the code point's first UTF-16 unit, then of
// the second: BMP characters above the surrogates sort after every supplementary one.
uint32_t Utf16OrderKey(char32_t cp) noexcept {
    if (cp >= 0xE000 && cp <= 0xFFFF) {
        return static_cast<uint32_t>(cp) + 0x200000u;
    }
    return static_cast<uint32_t>(cp);
}

[[noreturn]] void IndexOutOfBounds() {
    throw EVarloError("Index out of bounds");
}

} // namespace

// Hashes the key's code points as UTF-16 units, h = h * 33 + unit starting from 5381. Only A to Z
// are folded to lowercase, so keys differing just in ASCII case share a chain. A supplementary
// character adds two units: U+1F600 gives v = 0xF600, then 0xD83D and 0xDE00. The arithmetic wraps
// as unsigned.
uint32_t VlHashKey(std::string_view key) noexcept {
    uint32_t h = 5381;
    size_t i = 0;
    while (i < key.size()) {
        char32_t cp = DecodeUtf8(key, i);
        if (cp >= 'A' && cp <= 'Z') {
            cp += 'a' - 'A';
        }
        if (cp < 0x10000) {
            h = h * 33 + static_cast<uint32_t>(cp);
        } else {
            const char32_t v = cp - 0x10000;
            h = h * 33 + static_cast<uint32_t>(0xD800 + (v >> 10));
            h = h * 33 + static_cast<uint32_t>(0xDC00 + (v & 0x3FF));
        }
    }
    return h;
}

// Returns -1, 0 or 1 in the order of the strings' UTF-16 encodings. Example: "ab" against "ac"
// differs at byte 1 and both bytes are ASCII, so 'b' < 'c' gives -1 without decoding. "ab" against
// "abc" shares all of "ab", and the decode loop ends on a first, giving -1.
int VlCompareUtf16Ordinal(std::string_view a, std::string_view b) noexcept {
    const size_t common = std::min(a.size(), b.size());
    size_t d = 0;
    while (d < common && a[d] == b[d]) {
        ++d;
    }
    if (d == a.size() && d == b.size()) {
        return 0;
    }
    // Two ASCII bytes at the first difference decide alone: every code point before
    // them decodes alike in both. Anything else is decoded in step from the start, so
    // that invalid bytes (U+FFFD) still give a consistent order.
    if (d < common && static_cast<unsigned char>(a[d]) < 0x80 && static_cast<unsigned char>(b[d]) < 0x80) {
        return static_cast<unsigned char>(a[d]) < static_cast<unsigned char>(b[d]) ? -1 : 1;
    }
    size_t ia = 0;
    size_t ib = 0;
    while (ia < a.size() && ib < b.size()) {
        const char32_t ca = DecodeUtf8(a, ia);
        const char32_t cb = DecodeUtf8(b, ib);
        if (ca != cb) {
            return Utf16OrderKey(ca) < Utf16OrderKey(cb) ? -1 : 1;
        }
    }
    if (ia == a.size() && ib == b.size()) {
        return 0;
    }
    return ia == a.size() ? -1 : 1;
}

// ---------------------------------------------------------------------------------
// TVlHash

TVlHash::TVlHash() : FItems(VlHashSizes[0], nullptr) {}

TVlHash::~TVlHash() = default;

// Compares the stored hash before the key, so most chain entries are rejected without a text
// comparison. The bucket is the hash modulo the current bucket count.
TVlHashItem* TVlHash::Find(std::string_view key, uint32_t hash) const {
    for (TVlHashItem* item = FItems[hash % FItems.size()]; item != nullptr; item = item->Next) {
        if (item->Hash == hash && SameTextAscii(item->Key, key)) {
            return item;
        }
    }
    return nullptr;
}

// Returns a shared empty string when the cursor is on no item, so callers get a valid reference
// before Next and after the end.
const std::string& TVlHash::CurrentKey() const {
    static const std::string none;
    return FCurrent != nullptr ? FCurrent->Key : none;
}

bool TVlHash::Contains(std::string_view key) const {
    return Find(key) != nullptr;
}

// Prepends the item to its bucket's chain. FLoad counts buckets that just became occupied, not
// items. Growth is checked after every insert, and the cursor restarts because a grow relinks
// every chain.
void TVlHash::Insert(TVlHashItem* item) {
    TVlHashItem*& head = FItems[item->Hash % FItems.size()];
    if (head == nullptr) {
        ++FLoad;
    }
    item->Next = head;
    head = item;
    ++FCount;
    if (static_cast<double>(FLoad) >= static_cast<double>(FLoadFactor) * static_cast<double>(FItems.size())) {
        Grow();
    }
    Restart();
}

// At the last entry of VlHashSizes the table stops growing, and chains just get longer. Otherwise
// every existing item is relinked into a new bucket vector by Hash modulo its size, and FLoad is
// recounted.
void TVlHash::Grow() {
    if (FPrimeIndex + 1 >= std::size(VlHashSizes)) {
        return;
    }
    ++FPrimeIndex;
    std::vector<TVlHashItem*> items(VlHashSizes[FPrimeIndex], nullptr);
    size_t load = 0;
    for (TVlHashItem* chain : FItems) {
        while (chain != nullptr) {
            TVlHashItem* next = chain->Next;
            TVlHashItem*& head = items[chain->Hash % items.size()];
            if (head == nullptr) {
                ++load;
            }
            chain->Next = head;
            head = chain;
            chain = next;
        }
    }
    FItems.swap(items);
    FLoad = load;
}

// Walks a pointer to each link, so the match can be unlinked whether it is the bucket head or
// inside the chain. FLoad drops only if the bucket is left empty, and the item is freed through
// FreeItem after unlinking.
bool TVlHash::Remove(std::string_view key) {
    const uint32_t hash = VlHashKey(key);
    TVlHashItem** link = &FItems[hash % FItems.size()];
    while (*link != nullptr) {
        TVlHashItem* item = *link;
        if (item->Hash == hash && SameTextAscii(item->Key, key)) {
            *link = item->Next;
            if (FItems[hash % FItems.size()] == nullptr) {
                --FLoad;
            }
            --FCount;
            Restart();
            FreeItem(item);
            return true;
        }
        link = &item->Next;
    }
    return false;
}

// Frees every item and nulls each bucket but keeps the current bucket count. Clear also shrinks
// the table back to the first size.
void TVlHash::FreeAll() {
    for (TVlHashItem*& chain : FItems) {
        while (chain != nullptr) {
            TVlHashItem* next = chain->Next;
            FreeItem(chain);
            chain = next;
        }
    }
    FLoad = 0;
    FCount = 0;
    Restart();
}

void TVlHash::Clear() {
    FreeAll();
    FPrimeIndex = 0;
    // Swapping with a fresh vector releases the larger bucket array.
    std::vector<TVlHashItem*>(VlHashSizes[0], nullptr).swap(FItems);
}

void TVlHash::Restart() {
    FStarted = false;
    FCurrent = nullptr;
    FCurrentIndex = 0;
}

// Steps the shared cursor. The first call scans from bucket 0, and later calls follow the chain,
// then scan onward from FCurrentIndex + 1. Once Next returns false it keeps returning false until
// Restart. Insert and Remove call Restart, so a change during a walk makes the next Next begin
// again at bucket 0.
bool TVlHash::Next() {
    size_t index;
    if (!FStarted) {
        FStarted = true;
        index = 0;
    } else if (FCurrent == nullptr) {
        return false;
    } else if (FCurrent->Next != nullptr) {
        FCurrent = FCurrent->Next;
        return true;
    } else {
        index = FCurrentIndex + 1;
    }
    for (; index < FItems.size(); ++index) {
        if (FItems[index] != nullptr) {
            FCurrentIndex = index;
            FCurrent = FItems[index];
            return true;
        }
    }
    FCurrentIndex = FItems.size();
    FCurrent = nullptr;
    return false;
}

// ---------------------------------------------------------------------------------
// TVlStringHash

TVlStringHash::~TVlStringHash() {
    // The base destructor frees no items, so each derived hash releases its own here.
    FreeAll();
}

void TVlStringHash::FreeItem(TVlHashItem* item) {
    delete static_cast<TItem*>(item);
}

bool TVlStringHash::Add(std::string_view key, std::string_view value) {
    return AddItem<TItem>(key, value);
}

void TVlStringHash::Put(std::string_view key, std::string_view value) {
    PutItem<TItem>(key, value);
}

// A missing key gives an empty string, the same as a stored empty value. Contains tells the two
// apart.
std::string TVlStringHash::Get(std::string_view key) const {
    const auto* item = static_cast<const TItem*>(Find(key));
    return item != nullptr ? item->Value : std::string();
}

const std::string& TVlStringHash::CurrentValue() const {
    static const std::string none;
    return Current() != nullptr ? static_cast<const TItem*>(Current())->Value : none;
}

// ---------------------------------------------------------------------------------
// TVlIntegerHash

TVlIntegerHash::~TVlIntegerHash() {
    FreeAll();
}

void TVlIntegerHash::FreeItem(TVlHashItem* item) {
    delete static_cast<TItem*>(item);
}

bool TVlIntegerHash::Add(std::string_view key, int32_t value) {
    return AddItem<TItem>(key, value);
}

void TVlIntegerHash::Put(std::string_view key, int32_t value) {
    PutItem<TItem>(key, value);
}

int32_t TVlIntegerHash::Get(std::string_view key) const {
    const auto* item = static_cast<const TItem*>(Find(key));
    // A missing key gives -1, which can also be a stored value. Contains tells the two apart.
    return item != nullptr ? item->Value : -1;
}

// Adds delta with unsigned arithmetic, so the result wraps instead of overflowing: 2147483647 + 1
// gives -2147483648. A missing key is added with delta itself, so Inc on a new key gives 1 and Dec
// gives -1.
int32_t TVlIntegerHash::Step(std::string_view key, int32_t delta) {
    auto* item = static_cast<TItem*>(Find(key));
    if (item == nullptr) {
        Add(key, delta);
        return delta;
    }
    item->Value = static_cast<int32_t>(static_cast<uint32_t>(item->Value) + static_cast<uint32_t>(delta));
    return item->Value;
}

int32_t TVlIntegerHash::Inc(std::string_view key) {
    return Step(key, 1);
}
int32_t TVlIntegerHash::Dec(std::string_view key) {
    return Step(key, -1);
}

int32_t TVlIntegerHash::CurrentValue() const {
    return Current() != nullptr ? static_cast<const TItem*>(Current())->Value : -1;
}

// ---------------------------------------------------------------------------------
// TVlStringList

void TVlStringList::CheckIndex(size_t index) const {
    if (index >= FCount) {
        IndexOutOfBounds();
    }
}

void TVlStringList::Add(std::string_view value) {
    // FLength follows the reserved capacity, doubling from 4, so reserve runs only when the list
    // is full. FCount tracks FItems.size().
    if (FCount == FLength) {
        FLength = FLength == 0 ? 4 : FLength * 2;
        FItems.reserve(FLength);
    }
    FItems.emplace_back(value);
    ++FCount;
}

void TVlStringList::Clear() {
    FItems.clear();
    FCount = 0;
}

void TVlStringList::Delete(size_t index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
    --FCount;
}

const std::string& TVlStringList::Get(size_t index) const {
    CheckIndex(index);
    return FItems[index];
}

void TVlStringList::Put(size_t index, std::string_view value) {
    CheckIndex(index);
    FItems[index].assign(value);
}

// Uses an exact, case-sensitive comparison and returns the first match, or -1.
int TVlStringList::IndexOf(std::string_view value) const {
    for (size_t i = 0; i < FCount; ++i) {
        if (FItems[i] == value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TVlStringList::Remove(std::string_view value) {
    const int index = IndexOf(value);
    if (index >= 0) {
        Delete(static_cast<size_t>(index));
    }
    return index;
}

void TVlStringList::Sort() {
    // Equal strings are identical, so any correct sort gives the same order; an
    // introsort can't degrade into deep recursion on sorted or all-equal lists.
    std::sort(FItems.begin(), FItems.end(),
              [](const std::string& a, const std::string& b) { return VlCompareUtf16Ordinal(a, b) < 0; });
}

// Every item, the last included, is followed by CRLF. The size is summed first so the text is
// allocated once. An empty list gives an empty string.
std::string TVlStringList::Text() const {
    size_t size = 0;
    for (const std::string& item : FItems) {
        size += item.size() + 2;
    }
    std::string text;
    text.reserve(size);
    for (const std::string& item : FItems) {
        text += item;
        text += "\r\n";
    }
    return text;
}

// Splits on CR, LF or the pair CRLF, each counting as one break. Example: "a\r\n\r\nb\n" gives a,
// an empty line and b. A final break adds no empty item, so SetText(Text()) restores a list whose
// items hold no line breaks.
void TVlStringList::SetText(std::string_view text) {
    Clear();
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            Add(text.substr(start, i - start));
            ++i;
            if (c == '\r' && i < text.size() && text[i] == '\n') {
                ++i;
            }
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) {
        Add(text.substr(start));
    }
}

// Reads the whole stream in 64 KiB chunks, then picks the encoding from a leading mark. A UTF-8
// mark, FF FE (little-endian UTF-16) or FE FF (big-endian UTF-16) is recognised; otherwise the
// bytes go through AnsiToUtf8.
void TVlStringList::LoadFromStream(TVlStream& stream) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const size_t n = stream.Read(buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        bytes.append(buffer, n);
    }
    const auto byte = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::string text;
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        const std::string_view rest = std::string_view(bytes).substr(3);
        // Text after a UTF-8 mark is kept if valid. Otherwise it passes through Utf8ToUtf16 and
        // back.
        text = IsValidUtf8(rest) ? std::string(rest) : Utf16ToUtf8(Utf8ToUtf16(rest));
    } else if (bytes.size() >= 3 &&
               ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        const bool little = byte(0) == 0xFF;
        std::u16string units;
        units.reserve((bytes.size() - 2) / 2 + 1);
        size_t i = 2;
        for (; i + 1 < bytes.size(); i += 2) {
            // Pairs bytes by the byte order: FF FE 41 00 gives the unit 0x0041.
            const auto lo = little ? byte(i) : byte(i + 1);
            const auto hi = little ? byte(i + 1) : byte(i);
            units.push_back(static_cast<char16_t>(lo | (hi << 8)));
        }
        if (i < bytes.size()) {
            units.push_back(u'\uFFFD'); // a lone final byte is not dropped silently
        }
        text = Utf16ToUtf8(units);
    } else {
        text = AnsiToUtf8(bytes);
    }
    SetText(text);
}

void TVlStringList::LoadFromFile(const std::string& fileName) {
    TVlFileStream stream(fileName, TVlFileStream::fmOpenRead);
    LoadFromStream(stream);
}

// ---------------------------------------------------------------------------------
// TVlStringBuilder

TVlStringBuilder::TVlStringBuilder(size_t capacity) : FCapacity(capacity == 0 ? 1 : capacity) {
    // A zero capacity becomes 1, so the doubling in Reserve can grow it.
    FBuffer.reserve(FCapacity);
}

// Doubles FCapacity until it covers needed. From 256, needing 600 gives 512 and then 1024, and the
// string reserves that much.
void TVlStringBuilder::Reserve(size_t needed) {
    if (needed <= FCapacity) {
        return;
    }
    while (FCapacity < needed) {
        FCapacity *= 2;
    }
    FBuffer.reserve(FCapacity);
}

void TVlStringBuilder::Append(std::string_view text) {
    Reserve(FBuffer.size() + text.size());
    FBuffer.append(text);
}

void TVlStringBuilder::Append(char c) {
    Reserve(FBuffer.size() + 1);
    FBuffer.push_back(c);
}

void TVlStringBuilder::Clear() {
    // A buffer grown past 1048575 characters is swapped for a fresh 256-character one, which
    // releases the large allocation. Smaller buffers are only emptied and keep their capacity.
    if (FCapacity > 1048575) {
        FCapacity = 256;
        std::string fresh;
        fresh.reserve(FCapacity);
        FBuffer.swap(fresh);
    } else {
        FBuffer.clear();
    }
}

} // namespace varlo
