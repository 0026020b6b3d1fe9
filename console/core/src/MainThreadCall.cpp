#include "console/MainThreadCall.h"

#include <QCoreApplication>
#include <QEvent>

namespace console {

namespace {
QEvent::Type CallEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
} // namespace

TMainThreadCall::TMainThreadCall(std::function<void()> handler) : FHandler(std::move(handler)) {}

void TMainThreadCall::Post() {
    auto* event = new QEvent(CallEventType());
    // Releases the event's allocation too: the handler's thread frees it.
    FPosts.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(this, event);
}

void TMainThreadCall::customEvent(QEvent* event) {
    // First: the event itself was written by the poster.
    FPosts.load(std::memory_order_acquire);
    if (event->type() != CallEventType())
        return;
    if (FHandler)
        FHandler();
}

} // namespace console
