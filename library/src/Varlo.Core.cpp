/*
 * Routes packets from sessions to a list of output protocols and to application event handlers,
 * and keeps the registry of named sessions. TVlSessionManager owns every session, indexes stored
 * ones by lowercase name, and lays per-name settings from "session.<name>.*" keys over its
 * defaults. TVarloCore parses a connections string into protocols and connects them while enabled.
 * Its Send stamps a packet, runs the filter, may lay out a log entry's wire image, writes it to
 * every protocol under FCriticalSection and then fires the matching event. Reconfiguration takes
 * FStateLock before FCriticalSection, and handlers are copied out under FEventLock and called
 * after it is released.
 */
#include "varlo/Varlo.Core.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "platform/System.h"
#include "varlo/VlClock.h"
#include "varlo/VlConnections.h"
#include "varlo/VlFormat.h"
#include "varlo/VlPackets.h"
#include "varlo/VlSession.h"
#include "varlo/VlUnicode.h"
#include "varlo/VlWire.h"

namespace varlo {

namespace {

// Larger log entries are compiled by each protocol under the lock, as other packets are:
// the image would be copied again, and kept with the pooled entry.
constexpr size_t kMaxCompiledFirst = 16 * 1024;

// Errors raised while an error handler runs on this thread are dropped, so a handler
// that logs through a failing protocol can't recurse without end.
thread_local int tlsErrorDepth = 0;

// Returns a copy taken while the lock is held, so the caller can invoke a handler after releasing
// the lock without a concurrent setter replacing the object mid-call.
template <class T> T CopyUnder(std::mutex& lock, const T& value) {
    std::lock_guard guard(lock);
    return value;
}

} // namespace

// --- session manager -----------------------------------------------------------------

TVlSessionManager::TVlSessionManager() = default;
TVlSessionManager::~TVlSessionManager() = default;

// Callers hold FLock. Only settings the configuration actually named are applied; a name with no
// entry leaves the session's current active state, level and color untouched.
void TVlSessionManager::ApplyInfo(TVlSessionCore& session, std::string_view name) const {
    auto it = FSessionInfos.find(AsciiLower(name));
    if (it == FSessionInfos.end())
        return;
    const TVlSessionInfo& info = it->second;
    if (info.HasActive())
        session.SetActive(info.Active());
    if (info.HasLevel())
        session.SetLevel(info.Level());
    if (info.HasColor())
        session.SetColor(info.Color());
}

// Defaults are applied first and the per-name configuration after, so configured values win. A
// null session returns nullptr. With store set, a session already stored under the same name is
// displaced from the table and its FIsStored cleared, but it stays owned by FSessionList.
TVlSessionCore* TVlSessionManager::Add(std::unique_ptr<TVlSessionCore> session, bool store) {
    if (!session)
        return nullptr;
    const std::string name = session->Name();
    std::lock_guard lock(FLock);
    session->SetActive(FDefaults.Active());
    session->SetColor(FDefaults.Color());
    session->SetLevel(FDefaults.Level());
    TVlSessionCore* added = session.get();
    FSessionList.push_back(std::move(session));
    if (store) {
        // operator[] inserts a null entry for a new name, so a non-null entry here means another
        // session is being displaced.
        TVlSessionCore*& entry = FSessionTable[AsciiLower(name)];
        if (entry)
            entry->FIsStored = false;
        entry = added;
        added->FIsStored = true;
    }
    ApplyInfo(*added, name);
    return added;
}

// A pointer that isn't in FSessionList is ignored. The table entry pointing at the session is
// removed too, so Get can no longer return it.
void TVlSessionManager::Delete(TVlSessionCore* session) {
    std::unique_ptr<TVlSessionCore> doomed; // freed after the lock is released
    {
        std::lock_guard lock(FLock);
        auto it = std::find_if(FSessionList.begin(), FSessionList.end(),
                               [&](const auto& item) { return item.get() == session; });
        if (it == FSessionList.end())
            return;
        for (auto entry = FSessionTable.begin(); entry != FSessionTable.end(); ++entry) {
            if (entry->second == session) {
                FSessionTable.erase(entry);
                break;
            }
        }
        // Moving ownership into doomed means the session's destructor runs only when the function
        // returns, after FLock is released.
        doomed = std::move(*it);
        FSessionList.erase(it);
    }
}

// Only stored sessions are found, and the match is case-insensitive because keys are kept
// lowercase. The pointer stays valid until the session is deleted.
TVlSessionCore* TVlSessionManager::Get(std::string_view name) const {
    std::lock_guard lock(FLock);
    auto it = FSessionTable.find(AsciiLower(name));
    return it == FSessionTable.end() ? nullptr : it->second;
}

// The old entry is erased only if it still points at this session, so renaming a session that was
// displaced earlier leaves the newer holder of the old name in place. The session then takes the
// table entry for newName, displacing any other holder.
void TVlSessionManager::Update(TVlSessionCore* session, std::string_view newName, std::string_view oldName) {
    std::lock_guard lock(FLock);
    auto it = FSessionTable.find(AsciiLower(oldName));
    if (it != FSessionTable.end() && it->second == session)
        FSessionTable.erase(it);
    ApplyInfo(*session, newName);
    TVlSessionCore*& entry = FSessionTable[AsciiLower(newName)];
    if (entry && entry != session)
        entry->FIsStored = false;
    entry = session;
}

// Replaces all per-name settings. For "session.Main.level", rest is "Main.level" and the last dot
// gives the name "Main". Because rfind is used, "session.a.b.color" yields the name "a.b".
// Clearing FSessionInfos resets no session: sessions keep whatever settings they already have.
void TVlSessionManager::LoadConfiguration(const TVlConfiguration& configuration) {
    std::lock_guard lock(FLock);
    FSessionInfos.clear();
    constexpr std::string_view kPrefix = "session.";
    for (size_t i = 0; i < configuration.Count(); ++i) {
        const std::string& key = configuration.ReadKey(i);
        // The key must be longer than the prefix, and the prefix is compared without regard to
        // case.
        if (key.size() <= kPrefix.size() ||
            !SameTextAscii(std::string_view(key).substr(0, kPrefix.size()), kPrefix))
            continue;
        const std::string rest = key.substr(kPrefix.size());
        const size_t dot = rest.rfind('.');
        if (dot == std::string::npos)
            continue;
        const std::string name = rest.substr(0, dot);
        const std::string lower = AsciiLower(name);
        // Each name is read once, on the first key that mentions it. That pass reads all three of
        // its settings, so later keys for the same name are skipped.
        if (FSessionInfos.count(lower))
            continue;
        TVlSessionInfo info(name);
        const std::string base = "session." + name;
        if (configuration.Contains(base + ".active")) {
            info.SetActive(configuration.ReadBoolean(base + ".active", true));
            info.SetHasActive(true);
        }
        if (configuration.Contains(base + ".level")) {
            info.SetLevel(configuration.ReadLevel(base + ".level", lvDebug));
            info.SetHasLevel(true);
        }
        if (configuration.Contains(base + ".color")) {
            info.SetColor(configuration.ReadColor(base + ".color", clDefaultColor));
            info.SetHasColor(true);
        }
        FSessionInfos.emplace(lower, info);
        // A session already stored under this name gets the new settings at once. Unstored
        // sessions only get them when they are added or renamed.
        if (auto stored = FSessionTable.find(lower); stored != FSessionTable.end())
            ApplyInfo(*stored->second, name);
    }
    // Absent keys keep the current defaults. Defaults are only applied in Add, so existing
    // sessions don't see these changes.
    FDefaults.SetActive(configuration.ReadBoolean("sessiondefaults.active", FDefaults.Active()));
    FDefaults.SetLevel(configuration.ReadLevel("sessiondefaults.level", FDefaults.Level()));
    FDefaults.SetColor(configuration.ReadColor("sessiondefaults.color", FDefaults.Color()));
}

TVlSessionDefaults TVlSessionManager::Defaults() const {
    std::lock_guard lock(FLock);
    return FDefaults;
}

void TVlSessionManager::SetDefaults(const TVlSessionDefaults& defaults) {
    std::lock_guard lock(FLock);
    FDefaults = defaults;
}

// Counts every owned session, including unstored and displaced ones.
size_t TVlSessionManager::Count() const {
    std::lock_guard lock(FLock);
    return FSessionList.size();
}

// --- core -------------------------------------------------------------------------------

TVarloCore::TVarloCore(std::string_view appName)
    : FHostname(std::make_unique<const TVlCountedName>(platform::HostName())),
      FVariables(std::make_unique<TVlProtocolVariables>()) {
    StoreAppName(appName);
}

// Callers hold FCriticalSection, except the constructor. Every name ever set stays in FAppNames,
// so a pointer loaded by Send or SendTitleImage remains valid for the core's lifetime. The release
// store pairs with the acquire loads in AppName, Send and SendTitleImage.
void TVarloCore::StoreAppName(std::string_view value) {
    // Log calls on other threads may still copy the old name: it stays until the end.
    FAppNames.push_back(std::make_unique<const TVlCountedName>(value));
    FAppName.store(FAppNames.back().get(), std::memory_order_release);
}

const std::string& TVarloCore::HostName() const noexcept {
    return FHostname->Text;
}

// Holding FStateLock keeps a concurrent SetConnections or SetEnabled from running while the
// protocols are torn down.
TVarloCore::~TVarloCore() {
    std::lock_guard state(FStateLock);
    RemoveProtocols();
}

std::string TVarloCore::Connections() const {
    std::lock_guard lock(FCriticalSection);
    return FConnections;
}

// The list is swapped out under the core lock, so senders see no protocols immediately. The
// cleared flags send SendTitleImage back to the packet path. As in SetEnabled, disconnecting
// outside the core lock lets scheduler threads that log from an error handler proceed. The
// protocols are destroyed when removed goes out of scope.
void TVarloCore::RemoveProtocols() {
    std::vector<std::unique_ptr<TVlProtocol>> removed;
    {
        std::lock_guard lock(FCriticalSection);
        removed.swap(FProtocols);
        FIsMultiThreaded = false;
        FCompileFirst = false;
        FAllWire = false;
        FConnections.clear();
    }
    DisconnectProtocols(removed);
}

// Callers hold FCriticalSection. A protocol that fails to connect is reported and the remaining
// ones are still connected.
void TVarloCore::ConnectProtocols() {
    for (auto& protocol : FProtocols) {
        try {
            protocol->Connect();
        } catch (const std::exception& e) {
            ReportError(e);
        }
    }
}

void TVarloCore::DisconnectProtocols(const std::vector<std::unique_ptr<TVlProtocol>>& protocols) {
    for (auto& protocol : protocols) {
        try {
            protocol->Disconnect();
        } catch (const std::exception& e) {
            ReportError(e);
        }
    }
}

// The old protocols are removed before parsing, so a string that fails to expand or parse leaves
// the core with no protocols and an empty Connections(). New protocols are committed only after
// the whole string parses. Any exception is rethrown as EVlInvalidConnectionsError.
void TVarloCore::SetConnections(std::string_view connections) {
    std::lock_guard state(FStateLock);
    RemoveProtocols();
    std::lock_guard lock(FCriticalSection);
    // Protocols that were never connected have no thread yet: freeing them on a failure
    // waits for nobody.
    std::vector<std::unique_ptr<TVlProtocol>> created;
    bool multiThreaded = false;
    bool compileFirst = false;
    bool allWire = true;
    try {
        const std::string expanded = FVariables->Expand(connections);
        TVlConnectionsParser parser;
        parser.Parse(expanded, [&](TVlConnectionsParser&, const std::string& name,
                                   const std::string& options) {
            std::unique_ptr<TVlProtocol> protocol = TVlProtocolFactory::GetProtocol(name, options);
            // Protocol errors go through ReportError, so they share its guard against error
            // handlers that log recursively.
            protocol->SetOnError([this](TVlProtocol&, const EVlProtocolError& error) { ReportError(error); });
            // A relaxed load is enough here because every writer of FAppName outside the
            // constructor holds FCriticalSection, which is held now.
            protocol->SetNames(HostName(), FAppName.load(std::memory_order_relaxed)->Text);
            if (protocol->IsAsync())
                multiThreaded = true;
            else
                protocol->ShareLock(FCriticalSection);
            if (protocol->UsesWire())
                compileFirst = true;
            else
                allWire = false;
            created.push_back(std::move(protocol));
        });
    } catch (const std::exception& e) {
        throw EVlInvalidConnectionsError(e.what());
    }
    FProtocols = std::move(created);
    FIsMultiThreaded = multiThreaded;
    FCompileFirst = compileFirst;
    // Example: one protocol that uses the wire format and one that doesn't gives compileFirst true
    // and allWire false. An empty list gives allWire false, so SendTitleImage declines.
    FAllWire = allWire && !FProtocols.empty();
    FConnections = connections;
    // While disabled, the protocols are created but left unconnected until SetEnabled(true).
    if (Enabled())
        ConnectProtocols();
}

// Setting the current value does nothing. Enabling connects under the core lock; disabling runs
// below, outside it.
void TVarloCore::SetEnabled(bool value) {
    std::lock_guard state(FStateLock);
    {
        std::lock_guard lock(FCriticalSection);
        if (value == Enabled())
            return;
        FEnabled = value;
        if (value) {
            ConnectProtocols();
            return;
        }
    }
    // Without the core lock: stopping waits for scheduler threads, whose error handlers
    // may log. FStateLock keeps the list as it is meanwhile.
    DisconnectProtocols(FProtocols);
}

// An empty string returns false and keeps the current protocols. A failing string is reported
// rather than thrown, and because SetConnections removes first, it leaves no protocols.
bool TVarloCore::ApplyConnectionsGuarded(const std::string& connections) {
    if (connections.empty())
        return false;
    try {
        SetConnections(connections);
        return true;
    } catch (const std::exception& e) {
        ReportError(e);
        return false;
    }
}

// A file that can't be loaded, or one without a "connections" key, is reported as
// EVlLoadConnectionsError with the file name, and nothing changes. FStateLock is taken again
// inside SetConnections and SetEnabled, so it must be re-entrant. Holding it keeps other
// reconfiguration out between applying and enabling.
void TVarloCore::LoadConnections(const std::string& fileName, bool doNotEnable) {
    std::string connections;
    try {
        TVlConfiguration configuration;
        configuration.LoadFromFile(fileName);
        if (!configuration.Contains("connections"))
            throw EVarloError("A connections string doesn't exist in the supplied file");
        connections = configuration.ReadString("connections", "");
    } catch (const std::exception& e) {
        ReportError(EVlLoadConnectionsError(e.what(), fileName));
        return;
    }
    std::lock_guard state(FStateLock);
    if (ApplyConnectionsGuarded(connections) && !doNotEnable)
        SetEnabled(true);
}

// A load failure is reported and nothing changes. Otherwise the app name, connections, enabled
// state, levels and session settings are applied in that order.
void TVarloCore::LoadConfiguration(const std::string& fileName) {
    TVlConfiguration configuration;
    try {
        configuration.LoadFromFile(fileName);
    } catch (const std::exception& e) {
        ReportError(EVlLoadConfigurationError(e.what(), fileName));
        return;
    }
    {
        std::lock_guard state(FStateLock);
        if (configuration.Contains("appname")) {
            std::lock_guard lock(FCriticalSection);
            // The name is stored before connections are applied, so new protocols receive it
            // through SetNames in SetConnections.
            StoreAppName(configuration.ReadString("appname", ""));
        }
        const std::string connections = configuration.ReadString("connections", "");
        // Without an "enabled" key, the current state decides: if already enabled, SetConnections
        // connects the new protocols immediately.
        if (!configuration.Contains("enabled")) {
            ApplyConnectionsGuarded(connections);
        } else if (configuration.ReadBoolean("enabled", false)) {
            ApplyConnectionsGuarded(connections);
            SetEnabled(true);
        } else {
            // Disabling before applying means the new protocols are created but never connected.
            SetEnabled(false);
            ApplyConnectionsGuarded(connections);
        }
        // Missing keys keep the current levels.
        SetLevel(configuration.ReadLevel("level", Level()));
        SetDefaultLevel(configuration.ReadLevel("defaultlevel", DefaultLevel()));
    }
    // Runs after FStateLock is released; the session manager uses its own FLock.
    FSessions.LoadConfiguration(configuration);
}

std::string TVarloCore::AppName() const {
    return FAppName.load(std::memory_order_acquire)->Text;
}

// Existing protocols get the new name as well; protocols created later read it from FAppName.
void TVarloCore::SetAppName(std::string_view value) {
    std::lock_guard lock(FCriticalSection);
    StoreAppName(value);
    for (auto& protocol : FProtocols)
        protocol->SetNames(HostName(), std::string(value));
}

std::unique_ptr<TVlSessionCore> TVarloCore::CreateSession(std::string_view name) {
    return std::make_unique<TVlSessionCore>(this, name);
}

TVlSessionCore* TVarloCore::AddSession(std::string_view name, bool store) {
    return FSessions.Add(CreateSession(name), store);
}

// A null session and a session created for another core both throw the same error. An accepted
// session is always stored.
TVlSessionCore* TVarloCore::AddSession(std::unique_ptr<TVlSessionCore> session) {
    if (!session || session->Parent() != this)
        throw EVarloError("The session belongs to another core");
    return FSessions.Add(std::move(session), true);
}

void TVarloCore::DeleteSession(TVlSessionCore* session) {
    FSessions.Delete(session);
}

TVlSessionCore* TVarloCore::GetSession(std::string_view name) const {
    return FSessions.Get(name);
}

void TVarloCore::SetVariable(std::string_view key, std::string_view value) {
    FVariables->Put(key, value);
}
std::string TVarloCore::GetVariable(std::string_view key) const {
    return FVariables->Get(key);
}
void TVarloCore::UnsetVariable(std::string_view key) {
    FVariables->Remove(key);
}

// The first protocol whose caption matches, ignoring case, receives the command. BeginDispatch
// decides whether the caller waits. Any error, including no match, is reported rather than thrown.
// Once the command exists, it is released on every path.
void TVarloCore::Dispatch(std::string_view caption, int action, void* state) {
    TVlProtocolCommand* command = nullptr;
    try {
        bool wait = false;
        {
            std::lock_guard lock(FCriticalSection);
            auto it = std::find_if(FProtocols.begin(), FProtocols.end(), [&](const auto& protocol) {
                return SameTextAscii(protocol->Caption(), caption);
            });
            if (it == FProtocols.end())
                throw EVarloError("No protocol found with the specified caption");
            command = new TVlProtocolCommand(action, state);
            wait = (*it)->BeginDispatch(*command);
        }
        // The scheduler thread may need the core lock to log from its error handler. The
        // command is ours: it stays valid even when the protocol goes away meanwhile.
        if (wait)
            command->WaitDone();
    } catch (const std::exception& e) {
        ReportError(e);
    }
    if (command)
        command->Release();
}

void TVarloCore::SendLogEntry(TVlLogEntry& logEntry) noexcept {
    Send(logEntry, skLogEntry);
}
void TVarloCore::SendWatch(TVlWatch& watch) noexcept {
    Send(watch, skWatch);
}
void TVarloCore::SendProcessFlow(TVlProcessFlow& processFlow) noexcept {
    Send(processFlow, skProcessFlow);
}
void TVarloCore::SendControlCommand(TVlControlCommand& controlCommand) noexcept {
    Send(controlCommand, skControlCommand);
}

// Callers hold FCriticalSection. One protocol's exception is reported and the others still receive
// the item.
void TVarloCore::WriteToProtocols(const TVlPacketItem& item) {
    for (auto& protocol : FProtocols) {
        try {
            protocol->WriteItem(item);
        } catch (const std::exception& e) {
            ReportError(e);
        }
    }
}

// Order: stamp, filter, optional wire image, write under the lock, then fire the event outside it.
// A packet cancelled by the filter reaches neither protocols nor events. Exceptions of any type
// stop here.
void TVarloCore::Send(TVlPacket& packet, TSendKind kind) noexcept {
    try {
        // Set with an asynchronous protocol: its thread shares the packet, its worker may
        // need a wake-up.
        const bool multiThreaded = FIsMultiThreaded.load(std::memory_order_relaxed);
        if (multiThreaded)
            packet.SetThreadSafe(true);
        if (kind == skLogEntry) {
            auto& entry = static_cast<TVlLogEntry&>(packet);
            entry.SetAppName(*FAppName.load(std::memory_order_acquire));
            entry.SetHostName(*FHostname);
        } else if (kind == skProcessFlow) {
            static_cast<TVlProcessFlow&>(packet).SetHostName(FHostname->Text);
        }
        // HasFilter reads only the assigned bit, so packets skip DoFilter's lock when no filter is
        // set.
        if (HasFilter() && DoFilter(packet))
            return;
        // The image is laid out before the lock: under it the protocols that write the
        // binary format, and the asynchronous queues, only copy bytes.
        TVlPacketItem item(packet);
        if (kind == skLogEntry && FCompileFirst.load(std::memory_order_relaxed)) {
            auto& entry = static_cast<TVlLogEntry&>(packet);
            const size_t size = VlLogEntryWireSize(entry);
            // Example: a 10,000-byte entry is written once into the entry's scratch buffer and
            // shared by every protocol. A 20,000-byte one keeps the plain item.
            if (size <= kMaxCompiledFirst) {
                uint8_t* wire = entry.WireScratch(size);
                VlWriteLogEntryWire(entry, wire);
                item = TVlPacketItem(entry, wire, size);
            }
        }
        {
            // Declared first, so asynchronous workers are woken once the lock is released.
            // The packet carries it to the queues.
            std::optional<TVlDeferredWakes> wakes;
            // The wakes are only set up when an asynchronous protocol exists; otherwise the item
            // carries none.
            if (multiThreaded) {
                wakes.emplace(vlCarriedWakes);
                item.SetWakes(&*wakes);
            }
            std::lock_guard lock(FCriticalSection);
            WriteToProtocols(item);
        }
        // Events fire after the core lock is released, so a handler may log again without blocking
        // on it.
        switch (kind) {
        case skLogEntry:
            DoLogEntry(static_cast<const TVlLogEntry&>(packet));
            break;
        case skWatch:
            DoWatch(static_cast<const TVlWatch&>(packet));
            break;
        case skProcessFlow:
            DoProcessFlow(static_cast<const TVlProcessFlow&>(packet));
            break;
        case skControlCommand:
            DoControlCommand(static_cast<const TVlControlCommand&>(packet));
            break;
        }
    } catch (const std::exception& e) {
        ReportError(e);
    } catch (...) {
        // Nothing reaches the application.
    }
}

namespace {
// After a send, a thread's image buffer or title above 64 KiB is freed, so one large entry doesn't
// keep that much memory on every thread that logged it.
constexpr size_t kMaxKeptImage = 64 * 1024;

// What a thread keeps for SendTitleImage: the image it lays out (kept for its next one),
// busy while its protocols write it (an error handler that logs meanwhile sends an
// entry), and the thread's id. Reached through a plain pointer, so reading it costs one
// thread-local lookup; freed when the thread ends.
struct TThreadImage {
    std::unique_ptr<uint8_t[]> Bytes;
    size_t Capacity = 0;
    std::string Title; // a formatted title
    bool Busy = false;
    uint32_t ThreadId = platform::ThreadId();

    // Returns a buffer of at least size bytes; earlier contents aren't kept when it grows.
    // Example: a first 100-byte request allocates 512, and a later 700-byte request allocates
    // exactly 700.
    uint8_t* Room(size_t size) {
        if (size > Capacity) {
            Bytes = std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(size, 512));
            Capacity = std::max<size_t>(size, 512);
        }
        return Bytes.get();
    }
    void Trim() {
        if (Capacity > kMaxKeptImage) {
            Bytes.reset();
            Capacity = 0;
        }
        if (Title.capacity() > kMaxKeptImage)
            std::string().swap(Title);
    }
};
thread_local TThreadImage* tlsImage = nullptr;
thread_local bool tlsImageGone = false;

// Null once the thread's image has gone (a log call from a thread-local destructor).
TThreadImage* ThreadImage() noexcept {
    // Fast path: after the first call, only the thread-local pointer is read.
    if (TThreadImage* image = tlsImage)
        return image;
    if (tlsImageGone)
        return nullptr;
    try {
        struct THolder {
            THolder() : Image(std::make_unique<TThreadImage>()) { tlsImage = Image.get(); }
            ~THolder() {
                tlsImage = nullptr;
                tlsImageGone = true;
            }
            std::unique_ptr<TThreadImage> Image;
        };
        // Constructed on the first call per thread. Its destructor clears tlsImage and sets
        // tlsImageGone, so later calls on that thread get null and the caller falls back to a
        // packet. A failed allocation also yields null.
        thread_local THolder holder;
    } catch (...) {
        return nullptr;
    }
    return tlsImage;
}
} // namespace

// Writes a log entry straight to the protocols without building a packet. It returns false, so the
// caller builds one, unless every protocol uses the wire format and no filter or log-entry handler
// needs a packet. It also returns false when the thread's image is busy, so a nested call from an
// error handler doesn't overwrite bytes still being written.
bool TVarloCore::SendTitleImage(TVlLevel level, TVlLogEntryType type, TVlViewerId viewerId, TVlColor color,
                                const TVlCountedName& session, std::string_view title,
                                const TVlFormatArg* args, size_t count) {
    if (!FAllWire.load(std::memory_order_relaxed) || HasFilter() || HasLogEntryEvent())
        return false;
    TThreadImage* image = ThreadImage();
    if (!image || image->Busy)
        return false;
    // With arguments, the title is formatted into the thread's reusable string and title then
    // points at it.
    if (args) {
        image->Title.clear();
        VlFormatArgsTo(image->Title, nullptr, title, args, count);
        title = image->Title;
    }
    const TVlCountedName& app = *FAppName.load(std::memory_order_acquire);
    const size_t wireSize = VlLogEntryImageSize(app, session, title, *FHostname);
    uint8_t* wire = image->Room(wireSize);
    // Stamped once the title is there, as an entry is.
    const TVlLogEntryFields fields{type, viewerId, color, platform::ProcessId(), image->ThreadId, Now()};
    const int64_t size = VlWriteLogEntryImage(wire, app, session, title, *FHostname, fields);
    TVlPacketItem item(wire, wireSize, level, size, nullptr);
    const bool multiThreaded = FIsMultiThreaded.load(std::memory_order_relaxed);
    {
        image->Busy = true;
        const auto done = [](bool* busy) { *busy = false; };
        // The deleter clears Busy when the block ends, even if writing throws.
        const std::unique_ptr<bool, decltype(done)> busy(&image->Busy, done);
        std::optional<TVlDeferredWakes> wakes;
        if (multiThreaded) {
            wakes.emplace(vlCarriedWakes);
            item.SetWakes(&*wakes);
        }
        std::lock_guard lock(FCriticalSection);
        WriteToProtocols(item);
    }
    image->Trim();
    return true;
}

bool TVarloCore::HasLogEntryEvent() const noexcept {
    return IsAssigned(kLogEntry);
}

// While an error handler runs on this thread, further errors are dropped. Exceptions from the
// handler itself are swallowed, and the depth counter is restored either way.
void TVarloCore::ReportError(const std::exception& error) noexcept {
    if (tlsErrorDepth > 0)
        return;
    ++tlsErrorDepth;
    try {
        DoError(error);
    } catch (...) {
    }
    --tlsErrorDepth;
}

// A clock set with SetClock is copied under FEventLock and called with the core's resolution;
// otherwise TVlClock supplies the time.
TVlDateTime TVarloCore::Now() const {
    const TVlClockResolution resolution = Resolution();
    if (IsAssigned(kClock))
        if (auto clock = CopyUnder(FEventLock, FClock))
            return clock(resolution);
    return TVlClock::Now(resolution);
}

size_t TVarloCore::ProtocolCount() const {
    std::lock_guard lock(FCriticalSection);
    return FProtocols.size();
}

// Returns null for an out-of-range index. The pointer is only valid until the connections are next
// changed or removed.
TVlProtocol* TVarloCore::Protocol(size_t index) const {
    std::lock_guard lock(FCriticalSection);
    return index < FProtocols.size() ? FProtocols[index].get() : nullptr;
}

// --- events -------------------------------------------------------------------------------

// Each setter records whether a handler is assigned, so the logging path skips the
// event lock of an event nobody listens to.
template <class T> void TVarloCore::Assign(T& field, T handler, uint32_t bit) {
    // The bit and the field change together under FEventLock. Readers copy the handler under the
    // same lock and test it before calling, so a cleared handler is never invoked.
    std::lock_guard lock(FEventLock);
    if (handler)
        FAssigned.fetch_or(bit, std::memory_order_release);
    else
        FAssigned.fetch_and(~bit, std::memory_order_release);
    field = std::move(handler);
}

void TVarloCore::SetOnFilter(TVlFilterEvent handler) {
    Assign(FOnFilter, std::move(handler), kFilter);
}
void TVarloCore::SetOnError(TVlErrorEvent handler) {
    Assign(FOnError, std::move(handler), kError);
}
void TVarloCore::SetOnLogEntry(TVlLogEntryEvent handler) {
    Assign(FOnLogEntry, std::move(handler), kLogEntry);
}
void TVarloCore::SetOnWatch(TVlWatchEvent handler) {
    Assign(FOnWatch, std::move(handler), kWatch);
}
void TVarloCore::SetOnProcessFlow(TVlProcessFlowEvent handler) {
    Assign(FOnProcessFlow, std::move(handler), kProcessFlow);
}
void TVarloCore::SetOnControlCommand(TVlControlCommandEvent handler) {
    Assign(FOnControlCommand, std::move(handler), kControlCommand);
}
void TVarloCore::SetClock(TVlCoreClock clock) {
    Assign(FClock, std::move(clock), kClock);
}

bool TVarloCore::HasFilter() const noexcept {
    return IsAssigned(kFilter);
}

// cancel starts false; the handler sets it to drop the packet before it reaches the protocols.
bool TVarloCore::DoFilter(TVlPacket& packet) {
    bool cancel = false;
    if (IsAssigned(kFilter))
        if (auto handler = CopyUnder(FEventLock, FOnFilter))
            handler(*this, packet, cancel);
    return cancel;
}

// Skips the lock entirely when the bit is clear; otherwise calls a copy of the handler with the
// core and the given arguments.
template <class T, class... Args> void TVarloCore::Fire(uint32_t bit, const T& field, Args&... args) {
    if (IsAssigned(bit))
        if (auto handler = CopyUnder(FEventLock, field))
            handler(*this, args...);
}

void TVarloCore::DoError(const std::exception& error) {
    Fire(kError, FOnError, error);
}
void TVarloCore::DoProcessFlow(const TVlProcessFlow& packet) {
    Fire(kProcessFlow, FOnProcessFlow, packet);
}
void TVarloCore::DoWatch(const TVlWatch& packet) {
    Fire(kWatch, FOnWatch, packet);
}
void TVarloCore::DoLogEntry(const TVlLogEntry& packet) {
    Fire(kLogEntry, FOnLogEntry, packet);
}
void TVarloCore::DoControlCommand(const TVlControlCommand& packet) {
    Fire(kControlCommand, FOnControlCommand, packet);
}

} // namespace varlo
