// The logging core: the object an application creates. It owns the protocols built
// from a connections string, the sessions, the levels, the names and the clock, and
// every packet of every session passes through it to the protocols.
//
// Contract:
// - Log calls never throw: errors of the filter, of the protocols and of the events go
//   to the error event (OnError). Only SetConnections throws, EVlInvalidConnectionsError,
//   and then leaves the core without protocols.
// - Lock order: the state lock, the core lock, then a protocol's lock, then a packet's
//   lock. The core lock is recursive, so an error handler may log through the same
//   core; an error raised while that handler runs on the same thread is dropped
//   instead of recursing.
// - Nothing waits for another thread while it holds the core lock: Dispatch, and
//   disconnecting when connections are replaced, the core is disabled or destroyed,
//   release it before they wait for a scheduler thread, whose error handler may then
//   log and dispatch. A handler must not replace the connections or enable or disable
//   the core: those wait for its own thread.
// - The filter and the after-dispatch events run on the logging thread without the
//   core lock; the error event runs with it held (synchronous protocols) or on a
//   scheduler thread (asynchronous ones). Event fields are guarded by FEventLock, which
//   is never held while a handler runs.
// - The core must outlive its sessions; it owns the sessions it created.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "varlo/VlConfiguration.h"
#include "varlo/VlEnums.h"
#include "varlo/VlProtocols.h"
#include "varlo/VlTypes.h"

namespace varlo {

struct TVlCountedName;
class TVlPacket;
class TVlPacketItem;
struct TVlFormatArg;
class TVlLogEntry;
class TVlWatch;
class TVlProcessFlow;
class TVlControlCommand;
class TVlProtocolVariables;
class TVlSessionCore;
class TVarloCore;

class EVlLoadConnectionsError : public EVarloError {
public:
    EVlLoadConnectionsError(const std::string& message, std::string fileName)
        : EVarloError(message), FFileName(std::move(fileName)) {}
    const std::string& FileName() const noexcept { return FFileName; }

private:
    std::string FFileName;
};

class EVlLoadConfigurationError : public EVarloError {
public:
    EVlLoadConfigurationError(const std::string& message, std::string fileName)
        : EVarloError(message), FFileName(std::move(fileName)) {}
    const std::string& FileName() const noexcept { return FFileName; }

private:
    std::string FFileName;
};

// Raised to the caller by SetConnections; deliberately not an EVarloError.
class EVlInvalidConnectionsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TVlFilterEvent = std::function<void(TVarloCore& sender, TVlPacket& packet, bool& cancel)>;
using TVlErrorEvent = std::function<void(TVarloCore& sender, const std::exception& error)>;
// The after-dispatch events get the packet read-only: a scheduler thread may still be
// writing it.
using TVlLogEntryEvent = std::function<void(TVarloCore& sender, const TVlLogEntry& logEntry)>;
using TVlWatchEvent = std::function<void(TVarloCore& sender, const TVlWatch& watch)>;
using TVlProcessFlowEvent = std::function<void(TVarloCore& sender, const TVlProcessFlow& processFlow)>;
using TVlControlCommandEvent =
    std::function<void(TVarloCore& sender, const TVlControlCommand& controlCommand)>;
// The core's clock, replaceable in tests: a local date-time for a resolution.
using TVlCoreClock = std::function<TVlDateTime(TVlClockResolution)>;

// The sessions of one core: owned, in creation order; the stored ones by name
// (ignoring ASCII case); the defaults and per-session settings of the last
// configuration, applied to sessions as they are added, stored or renamed. Every
// operation takes the manager's lock. Lock order: a session's lock, then this one.
class TVlSessionManager {
public:
    TVlSessionManager();
    ~TVlSessionManager();
    TVlSessionManager(const TVlSessionManager&) = delete;
    TVlSessionManager& operator=(const TVlSessionManager&) = delete;

    // Applies the defaults, then (when stored, replacing a stored session of that
    // name) the settings of its name.
    TVlSessionCore* Add(std::unique_ptr<TVlSessionCore> session, bool store);
    // Frees the session when it belongs to this manager.
    void Delete(TVlSessionCore* session);
    TVlSessionCore* Get(std::string_view name) const;
    // Called by a stored session before its name changes.
    void Update(TVlSessionCore* session, std::string_view newName, std::string_view oldName);
    // Replaces the per-session settings and reads the session defaults.
    void LoadConfiguration(const TVlConfiguration& configuration);
    TVlSessionDefaults Defaults() const;
    void SetDefaults(const TVlSessionDefaults& defaults);
    size_t Count() const;

private:
    void ApplyInfo(TVlSessionCore& session, std::string_view name) const;

    mutable std::mutex FLock;
    std::vector<std::unique_ptr<TVlSessionCore>> FSessionList;      // guarded by FLock
    std::unordered_map<std::string, TVlSessionCore*> FSessionTable; // lower-cased name; guarded by FLock
    std::unordered_map<std::string, TVlSessionInfo> FSessionInfos;  // lower-cased name; guarded by FLock
    TVlSessionDefaults FDefaults;                                   // guarded by FLock
};

class TVarloCore {
public:
    explicit TVarloCore(std::string_view appName = {});
    virtual ~TVarloCore();
    TVarloCore(const TVarloCore&) = delete;
    TVarloCore& operator=(const TVarloCore&) = delete;

    std::string Connections() const;
    // Replaces every protocol. Throws EVlInvalidConnectionsError (and keeps no protocol)
    // when the string or an option is invalid.
    void SetConnections(std::string_view connections);

    bool Enabled() const noexcept { return FEnabled.load(std::memory_order_relaxed); }
    void SetEnabled(bool value);

    std::string AppName() const;
    // Also given to every current protocol for its next log header.
    void SetAppName(std::string_view value);
    // The whole host name of this computer.
    const std::string& HostName() const noexcept;

    TVlLevel Level() const noexcept { return FLevel.load(std::memory_order_relaxed); }
    void SetLevel(TVlLevel value) noexcept { FLevel.store(value, std::memory_order_relaxed); }
    TVlLevel DefaultLevel() const noexcept { return FDefaultLevel.load(std::memory_order_relaxed); }
    void SetDefaultLevel(TVlLevel value) noexcept { FDefaultLevel.store(value, std::memory_order_relaxed); }
    TVlClockResolution Resolution() const noexcept { return FResolution.load(std::memory_order_relaxed); }
    void SetResolution(TVlClockResolution value) noexcept {
        FResolution.store(value, std::memory_order_relaxed);
    }
    bool IsMultiThreaded() const noexcept { return FIsMultiThreaded.load(std::memory_order_relaxed); }

    // Creates a session of the core's session class; stored sessions are found by name.
    TVlSessionCore* AddSession(std::string_view name, bool store = false);
    // Adds an existing session of this core, always stored.
    TVlSessionCore* AddSession(std::unique_ptr<TVlSessionCore> session);
    void DeleteSession(TVlSessionCore* session);
    virtual TVlSessionCore* GetSession(std::string_view name) const;
    TVlSessionManager& Sessions() noexcept { return FSessions; }
    TVlSessionDefaults SessionDefaults() const { return FSessions.Defaults(); }

    // Applies the "connections" of a configuration file (and enables the core unless
    // doNotEnable). Failures go to the error event as EVlLoadConnectionsError or
    // EVlInvalidConnectionsError; the current protocols then stay.
    void LoadConnections(const std::string& fileName, bool doNotEnable = false);
    // Applies appname, connections, enabled, level, defaultlevel and the session
    // settings of a configuration file; a file that can't be read reports
    // EVlLoadConfigurationError and changes nothing.
    void LoadConfiguration(const std::string& fileName);

    void SetVariable(std::string_view key, std::string_view value);
    std::string GetVariable(std::string_view key) const;
    void UnsetVariable(std::string_view key);

    // Sends a protocol command to the first protocol of that caption (ignoring case).
    void Dispatch(std::string_view caption, int action, void* state);

    // Called by the sessions; never throw.
    void SendLogEntry(TVlLogEntry& logEntry) noexcept;
    // For the sessions: a log entry without data that nobody needs as an object (no
    // filter, no log-entry event, and every protocol takes wire images) is laid out
    // straight as its image, its title copied in (or, with args, formatted in place from
    // title), and handed to the protocols. Returns false, having sent nothing, when it
    // must go as an entry through SendLogEntry. Throws what formatting throws.
    bool SendTitleImage(TVlLevel level, TVlLogEntryType type, TVlViewerId viewerId, TVlColor color,
                        const TVlCountedName& session, std::string_view title, const TVlFormatArg* args,
                        size_t count);
    void SendWatch(TVlWatch& watch) noexcept;
    void SendProcessFlow(TVlProcessFlow& processFlow) noexcept;
    void SendControlCommand(TVlControlCommand& controlCommand) noexcept;

    virtual TVlDateTime Now() const;
    void SetClock(TVlCoreClock clock);

    static std::string_view Version() noexcept { return "$VLVERSION"; }

    // Events (read and written under FEventLock).
    void SetOnFilter(TVlFilterEvent handler);
    void SetOnError(TVlErrorEvent handler);
    void SetOnLogEntry(TVlLogEntryEvent handler);
    void SetOnWatch(TVlWatchEvent handler);
    void SetOnProcessFlow(TVlProcessFlowEvent handler);
    void SetOnControlCommand(TVlControlCommandEvent handler);

    // The protocols of the current connections (for diagnostics and tests; use only
    // while no other thread changes the connections).
    size_t ProtocolCount() const;
    TVlProtocol* Protocol(size_t index) const;

protected:
    virtual bool DoFilter(TVlPacket& packet);
    virtual void DoError(const std::exception& error);
    virtual void DoProcessFlow(const TVlProcessFlow& packet);
    virtual void DoWatch(const TVlWatch& packet);
    virtual void DoLogEntry(const TVlLogEntry& packet);
    virtual void DoControlCommand(const TVlControlCommand& packet);
    // The session class of this core.
    virtual std::unique_ptr<TVlSessionCore> CreateSession(std::string_view name);
    // DoFilter runs only while this is true (a filter handler is assigned); a subclass
    // that overrides DoFilter overrides this too.
    virtual bool HasFilter() const noexcept;
    // Likewise for DoLogEntry: while false, a log entry may travel as its image alone and
    // DoLogEntry is not called for it.
    virtual bool HasLogEntryEvent() const noexcept;

private:
    enum TSendKind : uint8_t { skLogEntry, skWatch, skProcessFlow, skControlCommand };
    void Send(TVlPacket& packet, TSendKind kind) noexcept;
    void WriteToProtocols(const TVlPacketItem& item);
    template <class T> void Assign(T& field, T handler, uint32_t bit);
    template <class T, class... Args> void Fire(uint32_t bit, const T& field, Args&... args);
    bool IsAssigned(uint32_t bit) const noexcept {
        return (FAssigned.load(std::memory_order_acquire) & bit) != 0;
    }

    static constexpr uint32_t kFilter = 1, kError = 2, kLogEntry = 4, kWatch = 8, kProcessFlow = 16,
                              kControlCommand = 32, kClock = 64;
    void ReportError(const std::exception& error) noexcept;
    // Publishes a new application name (under the core lock, or in the constructor).
    void StoreAppName(std::string_view value);
    // Takes the protocols out under the core lock, then disconnects and frees them.
    void RemoveProtocols();
    // Applies a string under the core lock; an empty one is nothing to do. Errors go to
    // the error event. Returns whether it was applied.
    bool ApplyConnectionsGuarded(const std::string& connections);
    void ConnectProtocols();
    // Without the core lock held: stopping an asynchronous protocol waits for its thread.
    void DisconnectProtocols(const std::vector<std::unique_ptr<TVlProtocol>>& protocols);

    std::atomic<bool> FIsMultiThreaded{false};
    // Some protocol writes the binary format (or queues for a worker): log entries are
    // compiled before the core lock is taken.
    std::atomic<bool> FCompileFirst{false};
    // Every protocol takes images: SendTitleImage may skip the entry object.
    std::atomic<bool> FAllWire{false};
    std::string FConnections; // guarded by FCriticalSection
    std::atomic<bool> FEnabled{false};
    // The current one of FAppNames, read by the logging path without the core lock.
    std::atomic<const TVlCountedName*> FAppName{nullptr};
    std::vector<std::unique_ptr<const TVlCountedName>> FAppNames; // guarded by FCriticalSection
    std::unique_ptr<const TVlCountedName> FHostname;
    TVlFilterEvent FOnFilter;                 // guarded by FEventLock
    TVlErrorEvent FOnError;                   // guarded by FEventLock
    TVlLogEntryEvent FOnLogEntry;             // guarded by FEventLock
    TVlWatchEvent FOnWatch;                   // guarded by FEventLock
    TVlProcessFlowEvent FOnProcessFlow;       // guarded by FEventLock
    TVlControlCommandEvent FOnControlCommand; // guarded by FEventLock
    TVlCoreClock FClock;                      // guarded by FEventLock
    std::atomic<uint32_t> FAssigned{0};       // which of the above are set
    std::atomic<TVlClockResolution> FResolution{crStandard};
    std::unique_ptr<TVlProtocolVariables> FVariables;
    TVlSessionManager FSessions;
    std::vector<std::unique_ptr<TVlProtocol>> FProtocols; // written under FStateLock and FCriticalSection
    mutable TVlLock FCriticalSection;
    // Serialises applying connections and enabling, which wait for scheduler threads
    // and so must not hold the core lock meanwhile. Taken before the core lock; never
    // taken by the logging path or a scheduler thread.
    std::recursive_mutex FStateLock;
    mutable std::mutex FEventLock;
    std::atomic<TVlLevel> FDefaultLevel{lvMessage};
    std::atomic<TVlLevel> FLevel{lvDebug};
};

} // namespace varlo
