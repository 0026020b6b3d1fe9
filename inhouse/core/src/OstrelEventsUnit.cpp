/*
 * Keeps a list of handlers for one event and calls each of them with the event's sender,
 * optionally guarding every operation with a per-event recursive mutex chosen at construction.
 */
#include "inhouse/OstrelEventsUnit.h"

#include <algorithm>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Events");

namespace inhouse {

namespace {

// Locks only when the event has a lock.
class TOptionalLock {
public:
    explicit TOptionalLock(std::recursive_mutex* lock) : FLock(lock) {
        if (FLock)
            FLock->lock();
    }
    ~TOptionalLock() {
        if (FLock)
            FLock->unlock();
    }
    TOptionalLock(const TOptionalLock&) = delete;
    TOptionalLock& operator=(const TOptionalLock&) = delete;

private:
    std::recursive_mutex* FLock;
};

} // namespace

TEvent::TEvent(void* sender, bool threadSafe)
    : FSender(sender), FLock(threadSafe ? std::make_unique<std::recursive_mutex>() : nullptr) {
}

TEvent::~TEvent() {
    Clear();
}

void TEvent::Add(const TEventHandler& handler) {
    VL_METHOD();
    TOptionalLock lock(FLock.get());
    FHandlers.push_back(handler);
}

void TEvent::Remove(const TEventHandler& handler) {
    VL_METHOD();
    TOptionalLock lock(FLock.get());
    // Every handler equal to the given one is removed, not only the first.
    FHandlers.erase(std::remove(FHandlers.begin(), FHandlers.end(), handler), FHandlers.end());
}

void TEvent::Clear() {
    VL_METHOD();
    TOptionalLock lock(FLock.get());
    FHandlers.clear();
}

void TEvent::Invoke(TEventArgs& args) {
    TOptionalLock lock(FLock.get());
    if (FHandlers.empty())
        return;
    // Handlers run from a copy, so one that adds or removes handlers does not disturb this round:
    // removed ones still get this call, and added ones wait for the next. The mutex is recursive,
    // so such a handler may re-enter on the same thread.
    const std::vector<TEventHandler> snapshot = FHandlers;
    for (const TEventHandler& handler : snapshot)
        handler(FSender, args);
}

int TEvent::Count() const {
    TOptionalLock lock(FLock.get());
    return static_cast<int>(FHandlers.size());
}

} // namespace inhouse
