#include "varlo/VlPackets.h"

#include <algorithm>
#include <mutex>

#include "platform/System.h"
#include "varlo/VlUnicode.h"

namespace varlo {

namespace {
constexpr int64_t kLogEntryFixedSize = 48;
constexpr int64_t kControlCommandFixedSize = 8;
constexpr int64_t kWatchFixedSize = 20;
constexpr int64_t kProcessFlowFixedSize = 28;
constexpr int64_t kLogHeaderFixedSize = 4;

constexpr std::string_view kHostNameKey = "hostname=";
constexpr std::string_view kAppNameKey = "appname=";
constexpr std::string_view kLineEnd = "\r\n";

int64_t Units(const std::string& text) {
    return static_cast<int64_t>(Utf16Length(text));
}
// A larger wire scratch is freed when a pool hands the entry out again.
constexpr size_t kMaxKeptWire = 64 * 1024;
} // namespace

TVlCountedName::TVlCountedName(std::string_view text)
    : Text(text), Units(static_cast<int64_t>(Utf16Length(text))) {
    static std::atomic<uint64_t> next{1};
    Serial = next.fetch_add(1, std::memory_order_relaxed);
}

TVlPacket::~TVlPacket() = default;

void TVlPacket::Release() noexcept {
    // The only reference can't gain another concurrently (that needs a reference), so
    // its release spares the atomic decrement; the acquire load still orders the frees
    // after every other holder's release.
    if (FRefCount.load(std::memory_order_acquire) == 1 ||
        FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        Free();
}

void TVlPacket::Free() noexcept {
    delete this;
}

TVlDataPacket::~TVlDataPacket() = default;

void TVlDataPacket::SetData(TVlStream* stream) {
    if (!stream) {
        if (FData)
            FData->Release();
        return;
    }
    if (!FData)
        FData = std::make_unique<TVlMemoryStream>();
    if (stream == FData.get()) {
        // Appending a stream to itself: copy first, the write may move its memory.
        const TVlBytes copy = FData->Bytes();
        FData->Seek(0, soEnd);
        FData->WriteBuffer(copy.data(), copy.size());
    } else {
        stream->SetPosition(0);
        const int64_t count = stream->Size();
        FData->Seek(0, soEnd);
        if (count > 0)
            FData->CopyFrom(*stream, count);
    }
    FData->SetPosition(0);
}

void TVlDataPacket::SetDataBytes(const void* bytes, size_t count) {
    if (count == 0) {
        if (FData)
            FData->Release();
        return;
    }
    if (!FData)
        FData = std::make_unique<TVlMemoryStream>();
    FData->Clear();
    FData->WriteBuffer(bytes, count);
    FData->SetPosition(0);
}

TVlLogEntry::TVlLogEntry(TVlLogEntryType logEntryType, TVlViewerId viewerId)
    : FViewerId(viewerId), FLogEntryType(logEntryType), FColor(clDefaultColor),
      FThreadId(platform::ThreadId()), FProcessId(platform::ProcessId()) {}

int64_t TVlLogEntry::Size() const {
    int64_t units = FTextUnits.load(std::memory_order_relaxed);
    if (units < 0) {
        units = Units(FTitle);
        for (const TName& name : FNames)
            if (name.Set)
                units += name.Units >= 0 ? name.Units : Units(name.Text);
        FTextUnits.store(units, std::memory_order_relaxed);
    }
    return kLogEntryFixedSize + units + static_cast<int64_t>(DataSize());
}

void TVlLogEntry::Reuse(TVlLogEntryType logEntryType, TVlViewerId viewerId) noexcept {
    ResetPacket();
    ResetData();
    FTimestamp = 0;
    FViewerId = viewerId;
    FLogEntryType = logEntryType;
    for (TName& name : FNames)
        name.Set = false;
    FTitle.clear();
    FColor = clDefaultColor;
    FThreadId = platform::ThreadId();
    FProcessId = platform::ProcessId();
    FTextUnits.store(-1, std::memory_order_relaxed);
    if (FWireCapacity > kMaxKeptWire) {
        FWire.reset();
        FWireCapacity = 0;
    }
}

uint8_t* TVlLogEntry::WireScratch(size_t size) {
    if (size > FWireCapacity) {
        const size_t capacity = std::max<size_t>(size, 256);
        FWire = std::make_unique_for_overwrite<uint8_t[]>(capacity);
        FWireCapacity = capacity;
    }
    return FWire.get();
}

// --- the log-entry pools ----------------------------------------------------------------

// One per thread. The owner takes from and gives back to its own list; other threads
// give back onto a lock-free stack that the owner takes over whole when its own list
// is empty (a push-only stack emptied by exchange has no ABA problem). A pool outlives
// its thread: entries still in use come back to it later, so an ended thread's pool
// goes to a list of free pools that the next new thread adopts.
class TVlLogEntryPool {
public:
    static TVlPacketRef<TVlLogEntry> Take(TVlLogEntryType logEntryType, TVlViewerId viewerId);
    void Give(TVlLogEntry* entry) noexcept;

private:
    struct THolder {
        THolder();
        ~THolder();
        TVlLogEntryPool* Pool;
    };
    // The calling thread's pool; null once the thread's pool has gone (a log call from
    // a destructor of thread-local objects at thread exit).
    static TVlLogEntryPool* ThreadPool() noexcept;

    // Entries an idle thread keeps in its own list; more are freed.
    static constexpr int32_t kMaxKept = 4096;

    TVlLogEntry* FLocal = nullptr; // owner only
    int32_t FLocalCount = 0;       // owner only; entries it gave back itself
    std::atomic<TVlLogEntry*> FRemote{nullptr};
    TVlLogEntryPool* FNextIdle = nullptr; // guarded by the idle list's lock
};

namespace {
std::mutex& IdlePoolsLock() {
    static std::mutex lock;
    return lock;
}
// Plain pointers, never destroyed: pools of ended threads stay reachable.
TVlLogEntryPool* gIdlePools = nullptr;
thread_local TVlLogEntryPool* tlsPool = nullptr;
thread_local bool tlsPoolGone = false;
} // namespace

TVlLogEntryPool* TVlLogEntryPool::ThreadPool() noexcept {
    if (tlsPool || tlsPoolGone)
        return tlsPool;
    try {
        thread_local THolder holder;
    } catch (...) {
        return nullptr; // no memory for a pool: entries are allocated one by one
    }
    return tlsPool;
}

TVlLogEntryPool::THolder::THolder() {
    {
        std::lock_guard lock(IdlePoolsLock());
        Pool = gIdlePools;
        if (Pool)
            gIdlePools = Pool->FNextIdle;
    }
    if (!Pool)
        Pool = new TVlLogEntryPool;
    Pool->FNextIdle = nullptr;
    tlsPool = Pool;
}

TVlLogEntryPool::THolder::~THolder() {
    tlsPool = nullptr;
    tlsPoolGone = true;
    std::lock_guard lock(IdlePoolsLock());
    Pool->FNextIdle = gIdlePools;
    gIdlePools = Pool;
}

TVlPacketRef<TVlLogEntry> TVlLogEntryPool::Take(TVlLogEntryType logEntryType, TVlViewerId viewerId) {
    TVlLogEntryPool* found = ThreadPool();
    if (!found)
        return TVlPacketRef<TVlLogEntry>(new TVlLogEntry(logEntryType, viewerId));
    TVlLogEntryPool& pool = *found;
    TVlLogEntry* entry = pool.FLocal;
    if (!entry) {
        entry = pool.FRemote.exchange(nullptr, std::memory_order_acquire);
        pool.FLocalCount = 0;
    }
    if (entry) {
        pool.FLocal = entry->FNextFree;
        if (pool.FLocalCount > 0)
            --pool.FLocalCount;
        entry->Reuse(logEntryType, viewerId);
    } else {
        entry = new TVlLogEntry(logEntryType, viewerId);
    }
    entry->FPool = &pool;
    entry->FNextFree = nullptr;
    return TVlPacketRef<TVlLogEntry>(entry);
}

void TVlLogEntryPool::Give(TVlLogEntry* entry) noexcept {
    if (tlsPool == this) {
        if (FLocalCount >= kMaxKept) {
            delete entry;
            return;
        }
        entry->FNextFree = FLocal;
        FLocal = entry;
        ++FLocalCount;
        return;
    }
    TVlLogEntry* head = FRemote.load(std::memory_order_relaxed);
    do {
        entry->FNextFree = head;
    } while (
        !FRemote.compare_exchange_weak(head, entry, std::memory_order_release, std::memory_order_relaxed));
}

TVlPacketRef<TVlLogEntry> TVlLogEntry::FromPool(TVlLogEntryType logEntryType, TVlViewerId viewerId) {
    return TVlLogEntryPool::Take(logEntryType, viewerId);
}

void TVlLogEntry::Free() noexcept {
    if (FPool)
        FPool->Give(this);
    else
        delete this;
}

TVlControlCommand::TVlControlCommand(TVlControlCommandType controlCommandType)
    : FControlCommandType(controlCommandType) {
    SetLevel(lvControl);
}

int64_t TVlControlCommand::Size() const {
    return kControlCommandFixedSize + static_cast<int64_t>(DataSize());
}

int64_t TVlWatch::Size() const {
    return kWatchFixedSize + Units(FName) + Units(FValue);
}

TVlProcessFlow::TVlProcessFlow(TVlProcessFlowType processFlowType)
    : FProcessFlowType(processFlowType), FThreadId(platform::ThreadId()), FProcessId(platform::ProcessId()) {}

int64_t TVlProcessFlow::Size() const {
    return kProcessFlowFixedSize + Units(FTitle) + Units(FHostName);
}

int64_t TVlLogHeader::Size() const {
    const auto fixedText =
        static_cast<int64_t>(kHostNameKey.size() + kAppNameKey.size() + 2 * kLineEnd.size());
    return fixedText + Units(FHostName) + Units(FAppName) + kLogHeaderFixedSize;
}

std::string TVlLogHeader::Content() const {
    std::string content;
    content.reserve(kHostNameKey.size() + FHostName.size() + kAppNameKey.size() + FAppName.size() +
                    2 * kLineEnd.size());
    content.append(kHostNameKey).append(FHostName).append(kLineEnd);
    content.append(kAppNameKey).append(FAppName).append(kLineEnd);
    return content;
}

} // namespace varlo
