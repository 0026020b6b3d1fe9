#include "console/MainThreadCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <memory>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("MainThreadCall");

namespace console {

namespace {
QEvent::Type CallEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
} // namespace

TMainThreadCall::TMainThreadCall(std::function<void()> handler) : FHandler(std::move(handler)) {
    VL_METHOD();
}

void TMainThreadCall::Post() {
    VL_METHOD();
    // Made first, so that the release below covers its allocation: the handler's thread frees it.
    auto event = std::make_unique<QEvent>(CallEventType());
    // The pending event's handler has not run yet: it will see this post's work.
    if (FPending.exchange(true, std::memory_order_acq_rel))
        return;
    QCoreApplication::postEvent(this, event.release());
}

void TMainThreadCall::customEvent(QEvent* event) {
    // Cleared before the handler runs, so a post from now on makes a new event; the
    // acquire makes every earlier post's work (and this event) visible here.
    FPending.exchange(false, std::memory_order_acq_rel);
    if (event->type() != CallEventType())
        return;
    if (FHandler)
        FHandler();
}

} // namespace console
