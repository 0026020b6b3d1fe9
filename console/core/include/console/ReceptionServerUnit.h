// What the TCP listener and the local-socket server share: the client count (kept
// with the dispatcher's), the connection-log event and the client-changed event.
//
// Contract: the event pointers are set on the main thread and read on connection
// threads under the event lock; the events themselves run outside it, on the
// calling connection thread. Counts change only atomically.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "console/ConnectionLogUnit.h"
#include "console/PacketSchedulerUnit.h"

namespace console {

class TReceptionServer {
public:
    using TClientChangedEvent = std::function<void(TReceptionServer&)>;

    virtual ~TReceptionServer() = default;
    TReceptionServer(const TReceptionServer&) = delete;
    TReceptionServer& operator=(const TReceptionServer&) = delete;

    bool LogEnabled() const { return FLogEnabled.load(); }
    void SetLogEnabled(bool value) { FLogEnabled.store(value); }
    void SetOnLog(TConnectionLogEvent handler);
    void SetOnClientChanged(TClientChangedEvent handler);

    int32_t ClientCount() const { return FClientCount.load(); }
    // Also the dispatcher's count; then OnClientChanged. Each returns the new count.
    int32_t IncrementClientCount();
    int32_t DecrementClientCount();
    // When LogEnabled: "%s (%s)" to the self-log by type, then OnLog.
    void Log(const QString& text, TConnectionLogType type, const QString& client);

    TPacketDispatcher& PacketDispatcher() { return FPacketDispatcher; }

protected:
    TReceptionServer(TPacketDispatcher& dispatcher, bool logEnabled)
        : FPacketDispatcher(dispatcher), FLogEnabled(logEnabled) {}

    TPacketDispatcher& FPacketDispatcher;

private:
    void ClientChanged();

    std::atomic<bool> FLogEnabled;
    std::atomic<int32_t> FClientCount{0};
    std::mutex FEventLock;
    std::shared_ptr<TConnectionLogEvent> FOnLog;
    std::shared_ptr<TClientChangedEvent> FOnClientChanged;
};

} // namespace console
