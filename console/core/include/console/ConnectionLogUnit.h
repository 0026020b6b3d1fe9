// The connection log: connects, disconnects and discarded packets of the TCP
// listener and the local-socket server, shown by the connection-log window.
//
// Contract: SynchronizedAdd may be called on any thread; it appends under the list
// lock, releases it, and then hands a copy of the entry to OnNewLogEntry on the
// thread that created the list. The hand-over is queued, not blocking, so a main
// thread that stops the servers never waits on a connection thread that waits on it.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "console/MainThreadCall.h"
#include "varlo/VlTypes.h"

namespace console {

enum TConnectionLogType : uint8_t { clConnect, clDisconnect, clWarning, clError };

struct TConnectionLogEntry {
    TConnectionLogType LogType = clConnect;
    QString Title;
    varlo::TVlDateTime Date = 0;
    QString Client;
};

// The (text, log type, client text) event of the servers.
using TConnectionLogEvent =
    std::function<void(const QString& text, TConnectionLogType type, const QString& client)>;

class TConnectionLogList {
public:
    TConnectionLogList();
    ~TConnectionLogList();

    // The caller holds the lock.
    TConnectionLogEntry& Add();
    void Delete(int32_t index);
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TConnectionLogEntry& Items(int32_t index) { return *FItems.at(static_cast<size_t>(index)); }
    TConnectionLogEntry* NewLogEntry() const { return FNewLogEntry; }
    void Lock() { FCriticalSection.lock(); }
    void Unlock() { FCriticalSection.unlock(); }
    std::mutex& CriticalSection() { return FCriticalSection; }

    void SynchronizedAdd(const QString& message, TConnectionLogType type, const QString& client);
    // Set on the list's own thread.
    void SetOnNewLogEntry(std::function<void(const TConnectionLogEntry&)> handler);

private:
    // On the main thread: the copies posted since the last call.
    void FirePosted();

    std::mutex FCriticalSection;
    std::vector<std::unique_ptr<TConnectionLogEntry>> FItems; // guarded by FCriticalSection
    TConnectionLogEntry* FNewLogEntry = nullptr;
    std::shared_ptr<std::function<void(const TConnectionLogEntry&)>> FOnNewLogEntry;
    std::deque<TConnectionLogEntry> FPosted; // copies for the main thread; guarded by FCriticalSection
    std::unique_ptr<TMainThreadCall> FContext;
};

// The now of connection-log entries: local time as days since 1899-12-30.
varlo::TVlDateTime ConnectionLogNow();

} // namespace console
