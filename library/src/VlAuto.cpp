#include "varlo/VlAuto.h"

#include <atomic>
#include <mutex>
#include <new>

#include "varlo/VlMethodScope.h"

#include "platform/System.h"
#include "varlo/VlUtils.h"

namespace varlo {

namespace detail {
constinit std::atomic<TVarlo*> gVlAutoInstance{nullptr};
} // namespace detail

namespace {

// Storage that outlives every static destructor: the instance is built here and never
// destroyed, only shut down.
alignas(TVarlo) unsigned char gStorage[sizeof(TVarlo)];
constinit TVlSession* gMain = nullptr;
// Orders the look-up and the adding of a unit's session.
constinit std::mutex gUnitSessionLock;

struct TAutoUnit {
    TAutoUnit() {
        auto* instance = new (gStorage) TVarlo(ExtractFileName(platform::ExecutablePath()));
        try {
            instance->SetConnections("pipe(reconnect=true, reconnect.interval=1s)");
        } catch (const std::exception&) {
            // Only an unregistered protocol could get here; the instance then has none.
        }
        gMain = instance->AddSession("Main", true);
        detail::gVlAutoInstance.store(instance, std::memory_order_release);
    }
    ~TAutoUnit() {
        TVarlo* instance = detail::gVlAutoInstance.load(std::memory_order_relaxed);
        try {
            instance->SetEnabled(false);
            instance->SetConnections("");
            // Other statics (the system clock, the handlers' targets) may be gone before a
            // late call arrives, and someone may enable the instance again: leave it
            // touching none of them.
            instance->SetClock([](TVlClockResolution) { return TVlDateTime(0); });
            instance->SetOnFilter(nullptr);
            instance->SetOnError(nullptr);
            instance->SetOnLogEntry(nullptr);
            instance->SetOnWatch(nullptr);
            instance->SetOnProcessFlow(nullptr);
            instance->SetOnControlCommand(nullptr);
        } catch (...) {
            // Nothing may escape at exit.
        }
    }
    TAutoUnit(const TAutoUnit&) = delete;
    TAutoUnit& operator=(const TAutoUnit&) = delete;
};

TAutoUnit& Unit() {
    static TAutoUnit unit;
    return unit;
}

} // namespace

TVarlo& VlInstance() {
    Unit();
    return *detail::gVlAutoInstance.load(std::memory_order_acquire);
}

TVlSession& VlMain() {
    Unit();
    return *gMain;
}

TVlSession& VlUnitSession(std::string_view name, TVlColor color) {
    TVarlo& instance = VlInstance();
    std::lock_guard lock(gUnitSessionLock);
    if (TVlSession* session = instance.GetSession(name))
        return *session;
    TVlSession* session = instance.AddSession(name, true);
    session->SetColor(color);
    return *session;
}

} // namespace varlo
