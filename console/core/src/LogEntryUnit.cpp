#include "console/LogEntryUnit.h"

#include <array>
#include <climits>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <QHash>

#include "varlo/VlStreams.h"

namespace console {

namespace {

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
static_assert(kLogEntryTypes.size() == ltVirtualFileSummary + 1);

// Recently used origins of this thread, newest last. A reader thread sees few distinct
// origins, so a short scan finds them; the bound keeps odd senders from growing it.
constexpr size_t kOriginCacheSize = 32;

struct TOriginCache {
    std::vector<TLogEntryOriginRef> Records;
    size_t Oldest = 0; // replaced next once the cache is full
};

bool SameName(const QString& a, const QString& b) {
    // Interned names share their data: the pointer test settles the usual case.
    return a.constData() == b.constData() ? a.size() == b.size() : a == b;
}

} // namespace

TLogEntryOriginRef InternLogEntryOrigin(const QString& appName, const QString& hostname,
                                        const QString& session) {
    if (appName.isEmpty() && hostname.isEmpty() && session.isEmpty()) {
        return {};
    }
    thread_local TOriginCache cache;
    for (auto it = cache.Records.rbegin(); it != cache.Records.rend(); ++it) {
        const TLogEntryOrigin& record = **it;
        if (SameName(record.Session, session) && SameName(record.AppName, appName) &&
            SameName(record.Hostname, hostname)) {
            return *it;
        }
    }
    auto* record = new TLogEntryOrigin;
    record->AppName = appName;
    record->Hostname = hostname;
    record->Session = session;
    TLogEntryOriginRef ref(record);
    if (cache.Records.size() < kOriginCacheSize) {
        cache.Records.push_back(ref);
    } else {
        cache.Records[cache.Oldest] = ref;
        cache.Oldest = (cache.Oldest + 1) % kOriginCacheSize;
    }
    return ref;
}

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
    return type < kLogEntryTypeCount ? kLogEntryTypes[type].Wire : -1;
}

std::atomic<int32_t> TLogEntryIDManager::FCounter{0};

int32_t TLogEntryIDManager::GetNext() {
    return FCounter.fetch_add(1) + 1;
}
void TLogEntryIDManager::Reset() {
    FCounter.store(0);
}

namespace {
thread_local int tDeferredIDs = 0;
}

TDeferredLogEntryIDs::TDeferredLogEntryIDs() { ++tDeferredIDs; }
TDeferredLogEntryIDs::~TDeferredLogEntryIDs() { --tDeferredIDs; }
bool TDeferredLogEntryIDs::Active() { return tDeferredIDs > 0; }

namespace {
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

bool TViewKey::TryNumberOf(const QString& guid, uint32_t& number) {
    TViewKeyRegistry& registry = ViewKeys();
    std::lock_guard lock(registry.Lock);
    auto it = registry.Numbers.find(guid);
    if (it == registry.Numbers.end())
        return false;
    number = *it;
    return true;
}

struct TLogEntry::TViewState {
    QIODevice* Data = nullptr;
    // (view number, colour); an entry is in few views, so a scan beats any map.
    std::vector<std::pair<uint32_t, int32_t>> Colors;
};

TLogEntry::TLogEntry()
    : TPacket(ptLogEntry), FID(TDeferredLogEntryIDs::Active() ? 0 : TLogEntryIDManager::GetNext()) {}
TLogEntry::~TLogEntry() = default;

const QString& TLogEntry::EmptyName() {
    static const QString empty;
    return empty;
}

void TLogEntry::SetOrigin(const QString& appName, const QString& hostname, const QString& session) {
    // The names may live in the current record: intern before it is released.
    TLogEntryOriginRef origin = InternLogEntryOrigin(appName, hostname, session);
    FOrigin.swap(origin);
}

QString TLogEntry::TypeToString(TLogEntryType type) {
    return QString::fromLatin1(type < kLogEntryTypeCount ? kLogEntryTypes[type].Text : "Unknown");
}

QString TLogEntry::EscapeString(const QString& text) {
    bool quote = text.contains(QLatin1Char('"')) || text.contains(QLatin1Char(','));
    QString result = text;
    result.replace(QLatin1String("\""), QLatin1String("\"\""));
    return quote ? QLatin1Char('"') + result + QLatin1Char('"') : result;
}

void TLogEntry::SetDataBlock(std::unique_ptr<uint8_t[]> block, int32_t size) {
    FDataPointer = std::move(block);
    FDataSize = FDataPointer ? size : 0;
}

void TLogEntry::AssignData(const void* bytes, int32_t size) {
    if (size <= 0 || !bytes) {
        SetDataBlock(nullptr, 0);
        return;
    }
    auto block = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
    std::memcpy(block.get(), bytes, static_cast<size_t>(size));
    SetDataBlock(std::move(block), size);
}

QIODevice* TLogEntry::Data() const {
    return FViewState ? FViewState->Data : nullptr;
}

void TLogEntry::SetData(QIODevice* value) {
    if (!FViewState) {
        if (!value) {
            return;
        }
        FViewState = std::make_unique<TViewState>();
    }
    FViewState->Data = value;
}

void TLogEntry::SetColor(uint32_t viewNumber, int32_t color) {
    if (!FViewState) {
        FViewState = std::make_unique<TViewState>();
    }
    for (auto& item : FViewState->Colors) {
        if (item.first == viewNumber) {
            item.second = color;
            return;
        }
    }
    FViewState->Colors.emplace_back(viewNumber, color);
}

void TLogEntry::ClearColor(uint32_t viewNumber) {
    if (!FViewState) {
        return;
    }
    auto& colors = FViewState->Colors;
    for (size_t i = 0; i < colors.size(); ++i) {
        if (colors[i].first == viewNumber) {
            colors[i] = colors.back();
            colors.pop_back();
            return;
        }
    }
}

bool TLogEntry::TryGetColor(uint32_t viewNumber, int32_t& color) const {
    if (!FViewState) {
        return false;
    }
    for (const auto& item : FViewState->Colors) {
        if (item.first == viewNumber) {
            color = item.second;
            return true;
        }
    }
    return false;
}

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
    return FViewState ? static_cast<int>(FViewState->Colors.size()) : 0;
}

int32_t TLogEntry::GetBodySize() const {
    qsizetype size = 48 + AppName().toUtf8().size() + Session().toUtf8().size() + FTitle.toUtf8().size() +
                     Hostname().toUtf8().size() + (FDataPointer ? FDataSize : 0);
    return static_cast<int32_t>(size);
}

void TLogEntry::SaveBodyToStream(QByteArray& bytes) const {
    const QByteArray app = AppName().toUtf8();
    const QByteArray session = Session().toUtf8();
    const QByteArray title = FTitle.toUtf8();
    const QByteArray host = Hostname().toUtf8();
    int32_t dataSize = FDataPointer ? FDataSize : 0;
    AppendU32(bytes, static_cast<uint32_t>(GetLogEntryType()));
    AppendU32(bytes, FViewerId);
    AppendU32(bytes, static_cast<uint32_t>(app.size()));
    AppendU32(bytes, static_cast<uint32_t>(session.size()));
    AppendU32(bytes, static_cast<uint32_t>(title.size()));
    AppendU32(bytes, static_cast<uint32_t>(host.size()));
    AppendU32(bytes, static_cast<uint32_t>(dataSize));
    AppendU32(bytes, FProcessId);
    AppendU32(bytes, FThreadId);
    AppendF64(bytes, FTime);
    AppendU32(bytes, FColor);
    bytes.append(app).append(session).append(title).append(host);
    if (dataSize > 0) {
        bytes.append(reinterpret_cast<const char*>(FDataPointer.get()), dataSize);
    }
}

void TLogEntry::LoadBody(TPacketBody& body) {
    const uint8_t* fixed = body.Fixed(48);
    // Copy the fixed part out: the strings' reads may refill the reader's buffer.
    uint32_t wireType = varlo::GetU32(fixed);
    uint32_t viewerId = varlo::GetU32(fixed + 4);
    uint32_t appLength = varlo::GetU32(fixed + 8);
    uint32_t sessionLength = varlo::GetU32(fixed + 12);
    uint32_t titleLength = varlo::GetU32(fixed + 16);
    uint32_t hostLength = varlo::GetU32(fixed + 20);
    uint32_t dataLength = varlo::GetU32(fixed + 24);
    uint32_t processId = varlo::GetU32(fixed + 28);
    uint32_t threadId = varlo::GetU32(fixed + 32);
    double time = varlo::GetF64(fixed + 36);
    uint32_t color = varlo::GetU32(fixed + 44);

    SetDataBlock(nullptr, 0);
    const QString app = body.String(appLength);
    const QString session = body.String(sessionLength);
    FTitle = body.String(titleLength);
    const QString host = body.String(hostLength);
    SetOrigin(app, host, session);
    if (dataLength > 0) {
        if (dataLength > static_cast<uint32_t>(INT32_MAX)) {
            throw EPacketReadError("The packet's fields exceed its size.");
        }
        SetDataBlock(body.Block(dataLength), static_cast<int32_t>(dataLength));
    }
    SetLogEntryType(wireType);
    FViewerId = viewerId;
    FProcessId = processId;
    FThreadId = threadId;
    FColor = color;
    FTime = time;
}

void TLogEntryManager::Delete(int32_t index) {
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
