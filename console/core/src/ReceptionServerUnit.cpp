/*
 * Counts connected clients and passes connection log messages on to the self-log and to optional
 * handlers. Handlers are set from any thread under FEventLock. ClientChanged and Log copy the
 * current handler out under that lock and call it only after the lock is released.
 */
#include "console/ReceptionServerUnit.h"

#include "console/SelfLogHookUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ConnectionLog");

namespace console {

void TReceptionServer::SetOnLog(TConnectionLogEvent handler) {
    VL_METHOD();
    std::lock_guard guard(FEventLock);
    // An empty handler is stored as null, so later calls skip it. Holding it in a shared_ptr lets
    // a call already running keep the old handler alive if it is replaced meanwhile.
    FOnLog = handler ? std::make_shared<TConnectionLogEvent>(std::move(handler)) : nullptr;
}

void TReceptionServer::SetOnClientChanged(TClientChangedEvent handler) {
    VL_METHOD();
    std::lock_guard guard(FEventLock);
    FOnClientChanged = handler ? std::make_shared<TClientChangedEvent>(std::move(handler)) : nullptr;
}

void TReceptionServer::ClientChanged() {
    VL_METHOD();
    std::shared_ptr<TClientChangedEvent> handler;
    {
        std::lock_guard guard(FEventLock);
        handler = FOnClientChanged;
    }
    if (handler)
        (*handler)(*this);
}

int32_t TReceptionServer::IncrementClientCount() {
    VL_METHOD();
    // fetch_add yields the value before the add, so adding 1 gives the new count: from 0 this
    // returns 1.
    int32_t count = FClientCount.fetch_add(1) + 1;
    FPacketDispatcher.IncrementClientCount();
    ClientChanged();
    return count;
}

int32_t TReceptionServer::DecrementClientCount() {
    VL_METHOD();
    int32_t count = FClientCount.fetch_sub(1) - 1;
    FPacketDispatcher.DecrementClientCount();
    ClientChanged();
    return count;
}

void TReceptionServer::Log(const QString& text, TConnectionLogType type, const QString& client) {
    VL_METHOD();
    // With logging off, neither the self-log nor the handler sees the message.
    if (!FLogEnabled.load())
        return;
    TSelfLogKind kind = type == clWarning ? skWarning : type == clError ? skError : skMessage;
    SelfLog("ConnectionLog", kind, QStringLiteral("%1 (%2)").arg(text, client));
    std::shared_ptr<TConnectionLogEvent> handler;
    {
        std::lock_guard guard(FEventLock);
        handler = FOnLog;
    }
    if (handler)
        (*handler)(text, type, client);
}

} // namespace console
