/*
 * Holds one process-wide handler for the console's own log messages. SetSelfLogHandler replaces it
 * under gLock, and SelfLog copies it out under the same lock before calling it. Setting an empty
 * handler turns self-logging off.
 */
#include "console/SelfLogHookUnit.h"

#include <memory>
#include <mutex>

namespace console {

namespace {
std::mutex gLock;
std::shared_ptr<TSelfLogHandler> gHandler;
} // namespace

void SetSelfLogHandler(TSelfLogHandler handler) {
    std::lock_guard guard(gLock);
    gHandler = handler ? std::make_shared<TSelfLogHandler>(std::move(handler)) : nullptr;
}

void SelfLog(std::string_view session, TSelfLogKind kind, const QString& text) {
    std::shared_ptr<TSelfLogHandler> handler;
    {
        std::lock_guard guard(gLock);
        handler = gHandler;
    }
    // Called outside the lock: a handler may record again.
    if (handler)
        (*handler)(session, kind, text);
}

} // namespace console
