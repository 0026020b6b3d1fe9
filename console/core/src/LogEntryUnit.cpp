/*
 * Maps entry types to their wire numbers and names, and interns origin records (names, process,
 * thread, color) per thread so entries share them by reference. It hands out entry IDs and
 * view-key numbers, and converts entry text kept as Latin-1 or UTF-16. TLogEntry is a 40-byte
 * object followed by its inline Latin-1 title. One word, FShared, holds either an origin reference
 * or, once kHasExtras is set, a pointer to extras carrying the origin, a long title, a large
 * viewer id, data and per-view colors. Bodies are read as a 48-byte fixed part, then app, session,
 * title, host and data, and saved in the same order.
 */
#include "console/LogEntryUnit.h"

#include <array>
#include <climits>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include <QHash>

#include "console/EntryArenaUnit.h"
#include "varlo/VlMethodScope.h"
#include "varlo/VlStreams.h"

VL_UNIT_SESSION("LogEntry");

namespace console {

namespace {

// One row per entry type: the display name and the number sent on the wire.
struct TLogEntryTypeInfo {
    const char* Text;
    int32_t Wire; // -1: never read
};

// By ordinal of TLogEntryType.
constexpr std::array<TLogEntryTypeInfo, kLogEntryTypeCount> kLogEntryTypes{{
    {"Unknown", -1},
    {"Separator", 0},
    {"Enter Method", 1},
    {"Leave Method", 2},
    {"Message", 100},
    {"Warning", 101},
    {"Error", 102},
    {"Internal Error", 103},
    {"Comment", 104},
    {"Variable Value", 105},
    {"Checkpoint", 106},
    {"Text", 200},
    {"Binary", 201},
    {"Graphic", 202},
    {"Source", 203},
    {"Object", 204},
    {"Web Content", 205},
    {"System", 206},
    {"Memory Statistic", 207},
    {"Database Result", 208},
    {"Database Structure", 209},
    {"Reset Callstack", 3},
    {"Debug", 107},
    {"Verbose", 108},
    {"Fatal", 109},
    {"Conditional", 110},
    {"Assert", 111},
    {"Adjacent virtual File Reference", 300},
    {"Cloud protocol error", 301},
    {"Inactive adjacent virtual File Reference", -1},
    {"Virtual file summary", 302},
}};
// Compiles only if the array length kLogEntryTypeCount equals ltVirtualFileSummary + 1, so every
// type has a row and indexing by any type below the count stays in range.
static_assert(kLogEntryTypes.size() == ltVirtualFileSummary + 1);

// Recently used origins of this thread, newest last. A reader thread sees few distinct
// origins, so a short scan finds them; the bound keeps odd senders from growing it.
constexpr size_t kOriginCacheSize = 64;

// Once the vector holds 64 records, Oldest names the slot overwritten next and walks round. For
// example, the 65th new origin replaces slot 0 and the 66th replaces slot 1.
struct TOriginCache {
    std::vector<TLogEntryOriginRef> Records;
    size_t Oldest = 0; // replaced next once the cache is full
};

// Different pointers fall back to a full compare, so equal text in separate buffers still matches.
bool SameName(const QString& a, const QString& b) {
    // Interned names share their data: the pointer test settles the usual case.
    return a.constData() == b.constData() ? a.size() == b.size() : a == b;
}

} // namespace

// Scans this thread's cache for a record equal on all six fields and returns it. On a miss it
// allocates one, wraps it in a shared reference and caches it. The cache keeps its own reference,
// so a record stays alive while cached even if no entry uses it.
TLogEntryOriginRef InternLogEntryOrigin(const QString& appName, const QString& hostname,
                                        const QString& session, uint32_t processId, uint32_t threadId,
                                        varlo::TVlColor color) {
    // The all-default origin is a null reference, costing no allocation. TWireOrigin::Find matches
    // a null entry only against zero ids and the default color.
    if (appName.isEmpty() && hostname.isEmpty() && session.isEmpty() && processId == 0 && threadId == 0 &&
        color == varlo::clDefaultColor) {
        return {};
    }
    // Each thread has its own cache, so no lock is taken. The same origin interned on two threads
    // yields two separate records.
    thread_local TOriginCache cache;
    for (auto it = cache.Records.rbegin(); it != cache.Records.rend(); ++it) {
        const TLogEntryOrigin& record = **it;
        if (record.ThreadId == threadId && record.ProcessId == processId && record.Color == color &&
            SameName(record.Session, session) && SameName(record.AppName, appName) &&
            SameName(record.Hostname, hostname)) {
            return *it;
        }
    }
    auto* record = new TLogEntryOrigin;
    record->AppName = appName;
    record->Hostname = hostname;
    record->Session = session;
    record->ProcessId = processId;
    record->ThreadId = threadId;
    record->Color = color;
    TLogEntryOriginRef ref(record);
    if (cache.Records.size() < kOriginCacheSize) {
        cache.Records.push_back(ref);
    } else {
        cache.Records[cache.Oldest] = ref;
        cache.Oldest = (cache.Oldest + 1) % kOriginCacheSize;
    }
    return ref;
}

// A linear scan over the table. For example, wire 102 gives ordinal 6 ("Error") and wire 3 gives
// ordinal 21 ("Reset Callstack"). Rows with Wire -1 are skipped, so no wire value yields them.
TLogEntryType LogEntryTypeFromWire(uint32_t wire) {
    // Ordinals 1..30 except the never-read one; ltUnknown for everything else.
    for (int i = 1; i < kLogEntryTypeCount; ++i) {
        if (kLogEntryTypes[i].Wire >= 0 && static_cast<uint32_t>(kLogEntryTypes[i].Wire) == wire) {
            return static_cast<TLogEntryType>(i);
        }
    }
    return ltUnknown;
}

int32_t LogEntryTypeToWire(TLogEntryType type) {
    // Out-of-range types give -1, the same as the types that have no wire number.
    return type < kLogEntryTypeCount ? kLogEntryTypes[type].Wire : -1;
}

std::atomic<int32_t> TLogEntryIDManager::FCounter{0};

int32_t TLogEntryIDManager::GetNext() {
    // fetch_add returns the previous value, so the first ID after Reset is 1. Concurrent callers
    // always get distinct IDs.
    return FCounter.fetch_add(1) + 1;
}
void TLogEntryIDManager::Reset() {
    VL_METHOD();
    FCounter.store(0);
}

namespace {
// The nesting depth of TDeferredLogEntryIDs on this thread. While it is above zero, new entries
// get ID 0 and are numbered later, as the batched load does with AssignNextID.
thread_local int tDeferredIDs = 0;
}

TDeferredLogEntryIDs::TDeferredLogEntryIDs() {
    VL_METHOD();
    ++tDeferredIDs;
}
TDeferredLogEntryIDs::~TDeferredLogEntryIDs() {
    VL_METHOD();
    --tDeferredIDs;
}
bool TDeferredLogEntryIDs::Active() {
    return tDeferredIDs > 0;
}

namespace {
// Gives each view GUID a small number, starting at 1. Numbers are never removed, so a GUID keeps
// its number for the life of the process.
struct TViewKeyRegistry {
    std::mutex Lock;
    QHash<QString, uint32_t> Numbers; // guarded by Lock
    uint32_t Next = 1;                // guarded by Lock
};
TViewKeyRegistry& ViewKeys() {
    static TViewKeyRegistry registry;
    return registry;
}
} // namespace

// Assigns the next number on first sight. For example, the first GUID gets 1, a second gets 2, and
// asking for the first again returns 1.
uint32_t TViewKey::NumberOf(const QString& guid) {
    TViewKeyRegistry& registry = ViewKeys();
    std::lock_guard lock(registry.Lock);
    auto it = registry.Numbers.find(guid);
    if (it != registry.Numbers.end())
        return *it;
    const uint32_t number = registry.Next++;
    registry.Numbers.insert(guid, number);
    return number;
}

// Never assigns a number, so looking up a color for an unknown view does not grow the registry.
bool TViewKey::TryNumberOf(const QString& guid, uint32_t& number) {
    TViewKeyRegistry& registry = ViewKeys();
    std::lock_guard lock(registry.Lock);
    auto it = registry.Numbers.find(guid);
    if (it == registry.Numbers.end())
        return false;
    number = *it;
    return true;
}

// UTF-16 text is returned as a view of its own data. Latin-1 text is widened into scratch, and the
// view stays valid only while scratch is unchanged.
QStringView TEntryText::Utf16(QString& scratch) const {
    if (!FLatin1)
        return Utf16();
    return CopyTo(scratch);
}

const QString& TEntryText::CopyTo(QString& scratch) const {
    // Each Latin-1 byte equals its Unicode code point, so widening is a plain per-byte copy.
    scratch.resize(FSize);
    char16_t* out = reinterpret_cast<char16_t*>(scratch.data());
    if (FLatin1) {
        const auto* in = static_cast<const uint8_t*>(FData);
        for (int32_t i = 0; i < FSize; ++i)
            out[i] = in[i];
    } else if (FSize > 0) {
        std::memcpy(out, FData, static_cast<size_t>(FSize) * sizeof(char16_t));
    }
    return scratch;
}

// Latin-1 bytes from 0x80 up need two UTF-8 bytes, so the high bit of each byte is added. For
// example, "café" is 4 bytes plus 1, giving 5.
qsizetype TEntryText::Utf8Size() const {
    if (!FLatin1)
        return QStringView(static_cast<const char16_t*>(FData), FSize).toUtf8().size();
    qsizetype size = FSize;
    const auto* in = static_cast<const uint8_t*>(FData);
    for (int32_t i = 0; i < FSize; ++i)
        size += in[i] >> 7;
    return size;
}

QByteArray TEntryText::ToUtf8() const {
    if (!FLatin1)
        return Utf16().toUtf8();
    // Sized exactly by Utf8Size, so the loop fills it. For example, 0xE9 becomes 0xC3 (0xC0 | 3)
    // and then 0xA9 (0x80 | 0x29).
    QByteArray utf8(Utf8Size(), Qt::Uninitialized);
    char* out = utf8.data();
    const auto* in = static_cast<const uint8_t*>(FData);
    for (int32_t i = 0; i < FSize; ++i) {
        const uint8_t c = in[i];
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// Sizes count characters in both forms, so they are compared first. Mixed forms compare by code
// point, so the same text stored as Latin-1 and as UTF-16 is equal.
bool operator==(const TEntryText& a, const TEntryText& b) {
    if (a.FSize != b.FSize)
        return false;
    if (a.FLatin1 && b.FLatin1)
        return a.FSize == 0 || std::memcmp(a.FData, b.FData, static_cast<size_t>(a.FSize)) == 0;
    if (!a.FLatin1 && !b.FLatin1)
        return a.Utf16() == b.Utf16();
    return a.FLatin1 ? a.Latin1() == b.Utf16() : b.Latin1() == a.Utf16();
}

// The 48-byte fixed part of a log entry body. It holds nine 32-bit fields at offsets 0 to 32, the
// time as a double at 36, and the color at 44.
struct TLogEntry::TFields {
    uint32_t WireType;
    uint32_t ViewerId;
    uint32_t AppLength;
    uint32_t SessionLength;
    uint32_t TitleLength;
    uint32_t HostLength;
    uint32_t DataLength;
    uint32_t ProcessId;
    uint32_t ThreadId;
    double Time;
    uint32_t Color;

    explicit TFields(TPacketBody& body) {
        const uint8_t* fixed = body.Fixed(48);
        // Copied out: the strings' reads may refill the reader's buffer.
        WireType = varlo::GetU32(fixed);
        ViewerId = varlo::GetU32(fixed + 4);
        AppLength = varlo::GetU32(fixed + 8);
        SessionLength = varlo::GetU32(fixed + 12);
        TitleLength = varlo::GetU32(fixed + 16);
        HostLength = varlo::GetU32(fixed + 20);
        DataLength = varlo::GetU32(fixed + 24);
        ProcessId = varlo::GetU32(fixed + 28);
        ThreadId = varlo::GetU32(fixed + 32);
        Time = varlo::GetF64(fixed + 36);
        Color = varlo::GetU32(fixed + 44);
    }
};

// The inline title starts right after these 40 bytes (this + 1), and allocation and release sizes
// are computed from this size.
static_assert(sizeof(TLogEntry) == 40, "a log entry's fields pack into 40 bytes");

namespace {
// Titles up to this many bytes are kept with the entry (the length is 16 bits).
constexpr uint32_t kMaxInlineTitle = 0xFFFF;
} // namespace

TLogEntry::TLogEntry()
    : TPacket(ptLogEntry), FID(TDeferredLogEntryIDs::Active() ? 0 : TLogEntryIDManager::GetNext()) {
}

TLogEntry::~TLogEntry() {
    // Extras own the origin reference, so deleting them releases it. Without extras, FShared is a
    // raw origin pointer carrying one reference, which is dropped here, and the record is deleted
    // when that was the last one.
    if (FFlags & kHasExtras) {
        delete Extras();
    } else if (const auto* origin = reinterpret_cast<const TLogEntryOrigin*>(FShared);
               origin && !origin->ref.deref()) {
        delete origin;
    }
}

void TLogEntry::operator delete(TLogEntry* entry, std::destroying_delete_t) {
    // The arena flag and the byte count are read before the destructor runs, and the memory goes
    // back to whichever allocator supplied it.
    const bool arena = entry->FFlags & kInArena;
    const size_t bytes = sizeof(TLogEntry) + entry->FTitleLength;
    entry->~TLogEntry();
    if (arena)
        entry_arena::Release(entry, bytes);
    else
        ::operator delete(entry);
}

namespace {

// The names this thread read last, by their bytes as sent, each with the origins of its
// threads read last: a log holds few origins, so most entries find theirs without decoding
// or interning a name.
struct TWireOrigin {
    // The names exactly as sent, with the encoding flag, so matching needs no decoding.
    std::string App, Session, Host;
    bool Ansi = false;
    QString AppName, Hostname, SessionName;
    // Newest last; the bound keeps a sender of many threads from growing it.
    std::vector<TLogEntryOriginRef> Origins;
    size_t Oldest = 0;

    // Searches this name set's origins for the ids and color. A null reference stands for all-zero
    // ids with the default color. On a miss the origin is interned and kept in a ring of 16,
    // replaced oldest-first like TOriginCache.
    TLogEntryOriginRef Find(uint32_t processId, uint32_t threadId, varlo::TVlColor color) {
        for (auto it = Origins.rbegin(); it != Origins.rend(); ++it) {
            const TLogEntryOrigin* origin = it->data();
            if (origin
                    ? origin->ThreadId == threadId && origin->ProcessId == processId && origin->Color == color
                    : threadId == 0 && processId == 0 && color == varlo::clDefaultColor)
                return *it;
        }
        TLogEntryOriginRef fresh =
            InternLogEntryOrigin(AppName, Hostname, SessionName, processId, threadId, color);
        constexpr size_t kOrigins = 16;
        if (Origins.size() < kOrigins) {
            Origins.push_back(fresh);
        } else {
            Origins[Oldest] = fresh;
            Oldest = (Oldest + 1) % kOrigins;
        }
        return fresh;
    }
};

// The four most recently seen name sets, replaced in turn. The scratch strings are reused for
// every entry, so reading names does not allocate per entry.
struct TWireOrigins {
    std::array<TWireOrigin, 4> Recent;
    size_t Oldest = 0;
    // The names of the entry being read.
    std::string App, Session, Host;
    // Its title as Latin-1; it allocates only to grow.
    std::string Latin1;

    TLogEntryOriginRef Find(const TPacketBody& body, uint32_t processId, uint32_t threadId,
                            varlo::TVlColor color) {
        // The encoding flag must match too, because the same bytes decode to different names under
        // the two encodings.
        for (TWireOrigin& known : Recent)
            if (known.Ansi == body.Ansi() && known.Session == Session && known.App == App &&
                known.Host == Host)
                return known.Find(processId, threadId, color);
        // The slot being replaced drops its origins, since they carry the old names.
        TWireOrigin& fresh = Recent[Oldest];
        Oldest = (Oldest + 1) % Recent.size();
        fresh.AppName = body.Decode(App);
        fresh.Hostname = body.Decode(Host);
        fresh.SessionName = body.Decode(Session);
        fresh.Origins.clear();
        fresh.Oldest = 0;
        fresh.App = App;
        fresh.Session = Session;
        fresh.Host = Host;
        fresh.Ansi = body.Ansi();
        return fresh.Find(processId, threadId, color);
    }
};

// Per thread, so each reader thread keeps its own caches and no lock is taken.
thread_local TWireOrigins tWire;

} // namespace

// Reads in wire order. The title is stored inline when Latin1String reports it as Latin-1 in
// wire.Latin1; otherwise it goes into the extras. Memory for the object plus the title comes from
// the entry arena, or from the heap when the arena gives none, and kInArena tells the destroying
// delete where to return it.
std::unique_ptr<TLogEntry> TLogEntry::ReadBody(TPacketBody& body) {
    const TFields fields(body);
    TWireOrigins& wire = tWire;
    body.Raw(fields.AppLength, wire.App);
    body.Raw(fields.SessionLength, wire.Session);
    QString otherTitle;
    const bool inlineTitle = body.Latin1String(fields.TitleLength, kMaxInlineTitle, wire.Latin1, otherTitle);
    // The room is exactly the title length, so the entry has no spare inline capacity.
    const size_t room = inlineTitle ? wire.Latin1.size() : 0;
    void* memory = entry_arena::Allocate(sizeof(TLogEntry) + room);
    const bool arena = memory != nullptr;
    if (!arena)
        memory = ::operator new(sizeof(TLogEntry) + room);
    // unique_ptr deletion goes through the destroying delete, which frees the memory to the right
    // allocator.
    std::unique_ptr<TLogEntry> entry(new (memory) TLogEntry());
    entry->SetHeaderPacketType(body.HeaderType());
    if (arena)
        entry->FFlags |= kInArena;
    if (inlineTitle) {
        if (room > 0)
            std::memcpy(reinterpret_cast<char*>(entry.get() + 1), wire.Latin1.data(), room);
        entry->FTitleLength = static_cast<uint16_t>(room);
    } else {
        entry->MakeExtras().Title = std::move(otherTitle);
        entry->FFlags |= kTitleInExtras;
    }
    // The host is read after the title. All three names are kept as raw bytes so Find can compare
    // them before any decoding.
    body.Raw(fields.HostLength, wire.Host);
    entry->AdoptOrigin(wire.Find(body, fields.ProcessId, fields.ThreadId, fields.Color));
    entry->LoadRest(fields, body);
    return entry;
}

// Reloads an existing entry in place. Names are decoded and interned on every call, without the
// wire caches. The data is cleared first so an old block does not survive a body with no data.
void TLogEntry::LoadBody(TPacketBody& body) {
    const TFields fields(body);
    SetDataBlock(nullptr, 0);
    const QString app = body.String(fields.AppLength);
    const QString session = body.String(fields.SessionLength);
    std::string latin1;
    QString otherTitle;
    if (body.Latin1String(fields.TitleLength, kMaxInlineTitle, latin1, otherTitle))
        SetTitle(QLatin1StringView(latin1.data(), static_cast<qsizetype>(latin1.size())));
    else
        SetTitle(otherTitle);
    const QString host = body.String(fields.HostLength);
    AdoptOrigin(InternLogEntryOrigin(app, host, session, fields.ProcessId, fields.ThreadId, fields.Color));
    LoadRest(fields, body);
}

void TLogEntry::LoadRest(const TFields& fields, TPacketBody& body) {
    if (fields.DataLength > 0) {
        // The size is kept as int32_t. For example, a DataLength of 0x80000000 throws instead of
        // turning negative.
        if (fields.DataLength > static_cast<uint32_t>(INT32_MAX))
            throw EPacketReadError("The packet's fields exceed its size.");
        SetDataBlock(body.Block(fields.DataLength), static_cast<int32_t>(fields.DataLength));
    }
    SetLogEntryType(fields.WireType);
    SetViewerId(fields.ViewerId);
    FTime = fields.Time;
}

const QString& TLogEntry::EmptyName() {
    // Gives name getters a string to return by reference when there is no origin.
    static const QString empty;
    return empty;
}

// Creates the extras on first use. Wrapping the raw origin adds a reference and deref drops the
// one FShared held, so the count is unchanged and cannot reach zero here. Once set, FShared points
// to the extras for the rest of the entry's life.
TLogEntry::TExtras& TLogEntry::MakeExtras() {
    if (TExtras* extras = Extras())
        return *extras;
    auto extras = std::make_unique<TExtras>();
    // The reference the entry held moves into the extras.
    if (auto* origin = reinterpret_cast<const TLogEntryOrigin*>(FShared)) {
        extras->Origin = TLogEntryOriginRef(origin);
        origin->ref.deref();
    }
    FShared = reinterpret_cast<uintptr_t>(extras.release());
    FFlags |= kHasExtras;
    return *Extras();
}

void TLogEntry::SetOrigin(const QString& appName, const QString& hostname, const QString& session) {
    // The names may live in the current record: intern before it is released.
    AdoptOrigin(InternLogEntryOrigin(appName, hostname, session, ProcessId(), ThreadId(), Color()));
}

void TLogEntry::SetIds(uint32_t processId, uint32_t threadId, varlo::TVlColor color) {
    // Re-interns with the current names, so the new ids and color share a record with other
    // entries that match.
    AdoptOrigin(InternLogEntryOrigin(AppName(), Hostname(), Session(), processId, threadId, color));
}

void TLogEntry::SetProcessId(uint32_t value) {
    // Unchanged values skip the intern lookup.
    if (value != ProcessId())
        SetIds(value, ThreadId(), Color());
}

void TLogEntry::SetThreadId(uint32_t value) {
    if (value != ThreadId())
        SetIds(ProcessId(), value, Color());
}

void TLogEntry::SetColorValue(varlo::TVlColor value) {
    if (value != Color())
        SetIds(ProcessId(), ThreadId(), value);
}

void TLogEntry::AdoptOrigin(TLogEntryOriginRef origin) {
    // With extras, the old reference leaves in the parameter and is released when it goes out of
    // scope. Otherwise take() hands the new reference to the raw word, and the old one is dropped
    // by hand.
    if (TExtras* extras = Extras()) {
        extras->Origin.swap(origin);
        return;
    }
    const auto* old = reinterpret_cast<const TLogEntryOrigin*>(FShared);
    FShared = reinterpret_cast<uintptr_t>(origin.take());
    if (old && !old->ref.deref())
        delete old;
}

// The current inline length is also the room available. For example, an inline "Hello" set to "Hi"
// stays inline and FTitleLength becomes 2, while "Hello!" or any text with a character above
// U+00FF goes to the extras.
void TLogEntry::SetTitle(const QString& value) {
    // Latin-1 text that fits where the title is kept goes there; any other into the extras.
    const qsizetype size = value.size();
    bool latin1 = size <= FTitleLength;
    for (qsizetype i = 0; latin1 && i < size; ++i)
        latin1 = value[i].unicode() <= 0xFF;
    if (latin1) {
        char* text = reinterpret_cast<char*>(this + 1);
        for (qsizetype i = 0; i < size; ++i)
            text[i] = static_cast<char>(value[i].unicode());
        FTitleLength = static_cast<uint16_t>(size);
        // Clearing the flag makes Title() read the inline bytes again, and the stale extras copy
        // is emptied.
        if (FFlags & kTitleInExtras) {
            FFlags &= ~kTitleInExtras;
            Extras()->Title.clear();
        }
        return;
    }
    MakeExtras().Title = value;
    FFlags |= kTitleInExtras;
}

uint32_t TLogEntry::ViewerId() const {
    // FViewerId is 16 bits with two reserved markers. kNoViewer stands for 0xFFFFFFFF, and
    // kViewerInExtras means the full value lives in the extras.
    if (FViewerId == kNoViewer)
        return 0xFFFFFFFFu;
    return FViewerId == kViewerInExtras ? Extras()->ViewerId : FViewerId;
}

void TLogEntry::SetViewerId(uint32_t value) {
    // Values below kViewerInExtras, and 0xFFFFFFFF, fit inline. Any other value creates the
    // extras.
    if (value < kViewerInExtras || value == 0xFFFFFFFFu) {
        FViewerId = value == 0xFFFFFFFFu ? kNoViewer : static_cast<uint16_t>(value);
        return;
    }
    MakeExtras().ViewerId = value;
    FViewerId = kViewerInExtras;
}

QString TLogEntry::TypeToString(TLogEntryType type) {
    return QString::fromLatin1(type < kLogEntryTypeCount ? kLogEntryTypes[type].Text : "Unknown");
}

QString TLogEntry::EscapeString(const QString& text) {
    // Doubles each quote and wraps the text in quotes when it holds a quote or a comma. For
    // example, a"b becomes "a""b" and a,b becomes "a,b".
    bool quote = text.contains(QLatin1Char('"')) || text.contains(QLatin1Char(','));
    QString result = text;
    result.replace(QLatin1String("\""), QLatin1String("\"\""));
    return quote ? QLatin1Char('"') + result + QLatin1Char('"') : result;
}

int32_t TLogEntry::DataSize() const {
    const TExtras* extras = Extras();
    return extras ? extras->DataSize : 0;
}

const uint8_t* TLogEntry::DataPointer() const {
    const TExtras* extras = Extras();
    return extras ? extras->DataPointer.get() : nullptr;
}

void TLogEntry::SetDataBlock(std::unique_ptr<uint8_t[]> block, int32_t size) {
    // Clearing data on an entry without extras does nothing, so no extras are created just to hold
    // nothing.
    if (!block && !Extras())
        return;
    TExtras& extras = MakeExtras();
    extras.DataPointer = std::move(block);
    extras.DataSize = extras.DataPointer ? size : 0;
}

void TLogEntry::AssignData(const void* bytes, int32_t size) {
    // A size of zero or less, or null bytes, clears the data. Otherwise the bytes are copied into
    // a new block the entry owns.
    if (size <= 0 || !bytes) {
        SetDataBlock(nullptr, 0);
        return;
    }
    auto block = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
    std::memcpy(block.get(), bytes, static_cast<size_t>(size));
    SetDataBlock(std::move(block), size);
}

QIODevice* TLogEntry::Data() const {
    const TExtras* extras = Extras();
    return extras ? extras->Data : nullptr;
}

void TLogEntry::SetData(QIODevice* value) {
    if (!value && !Extras())
        return;
    MakeExtras().Data = value;
}

void TLogEntry::SetColor(uint32_t viewNumber, int32_t color) {
    // Colors are a short list of (view number, color) pairs. An existing pair for the view is
    // updated; otherwise one is appended.
    for (auto& item : MakeExtras().Colors) {
        if (item.first == viewNumber) {
            item.second = color;
            return;
        }
    }
    Extras()->Colors.emplace_back(viewNumber, color);
}

void TLogEntry::ClearColor(uint32_t viewNumber) {
    TExtras* extras = Extras();
    if (!extras)
        return;
    auto& colors = extras->Colors;
    for (size_t i = 0; i < colors.size(); ++i) {
        if (colors[i].first == viewNumber) {
            // The last pair fills the gap. Order is not kept, since lookups always search by
            // number.
            colors[i] = colors.back();
            colors.pop_back();
            return;
        }
    }
}

bool TLogEntry::TryGetColor(uint32_t viewNumber, int32_t& color) const {
    const TExtras* extras = Extras();
    if (!extras)
        return false;
    for (const auto& item : extras->Colors) {
        if (item.first == viewNumber) {
            color = item.second;
            return true;
        }
    }
    return false;
}

// A key that was never numbered can have no color, so nothing is done.
void TLogEntry::ClearColor(const QString& viewKey) {
    uint32_t number = 0;
    if (TViewKey::TryNumberOf(viewKey, number)) {
        ClearColor(number);
    }
}

bool TLogEntry::TryGetColor(const QString& viewKey, int32_t& color) const {
    uint32_t number = 0;
    return TViewKey::TryNumberOf(viewKey, number) && TryGetColor(number, color);
}

int TLogEntry::ColorCount() const {
    const TExtras* extras = Extras();
    return extras ? static_cast<int>(extras->Colors.size()) : 0;
}

int32_t TLogEntry::GetBodySize() const {
    // 48 fixed bytes plus the UTF-8 sizes of the four strings plus the data. This matches what
    // SaveBodyToStream writes.
    qsizetype size = 48 + AppName().toUtf8().size() + Session().toUtf8().size() + Title().Utf8Size() +
                     Hostname().toUtf8().size() + DataSize();
    return static_cast<int32_t>(size);
}

// Writes the 48-byte fixed part in the order TFields reads it, then app, session, title, host and
// data. The lengths written are UTF-8 byte counts.
void TLogEntry::SaveBodyToStream(QByteArray& bytes) const {
    const QByteArray app = AppName().toUtf8();
    const QByteArray session = Session().toUtf8();
    const QByteArray title = Title().ToUtf8();
    const QByteArray host = Hostname().toUtf8();
    const int32_t dataSize = DataSize();
    AppendU32(bytes, static_cast<uint32_t>(GetLogEntryType()));
    AppendU32(bytes, ViewerId());
    AppendU32(bytes, static_cast<uint32_t>(app.size()));
    AppendU32(bytes, static_cast<uint32_t>(session.size()));
    AppendU32(bytes, static_cast<uint32_t>(title.size()));
    AppendU32(bytes, static_cast<uint32_t>(host.size()));
    AppendU32(bytes, static_cast<uint32_t>(dataSize));
    AppendU32(bytes, ProcessId());
    AppendU32(bytes, ThreadId());
    AppendF64(bytes, FTime);
    AppendU32(bytes, Color());
    bytes.append(app).append(session).append(title).append(host);
    if (dataSize > 0) {
        bytes.append(reinterpret_cast<const char*>(DataPointer()), dataSize);
    }
}

void TLogEntryManager::Delete(int32_t index) {
    // Indexes outside 0 to Count() - 1 throw std::out_of_range instead of touching the vector.
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("TLogEntryManager: index out of range");
    }
    FLogEntries.erase(FLogEntries.begin() + index);
}

TLogEntry* TLogEntryManager::LogEntries(int32_t index) const {
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("TLogEntryManager: index out of range");
    }
    return FLogEntries[static_cast<size_t>(index)];
}

void TLogEntryManager::SetLogEntries(int32_t index, TLogEntry* entry) {
    if (index < 0 || index >= Count()) {
        throw std::out_of_range("TLogEntryManager: index out of range");
    }
    FLogEntries[static_cast<size_t>(index)] = entry;
}

} // namespace console
