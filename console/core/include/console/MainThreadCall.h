// A handler that background threads make run on the thread that owns the object
// (the main thread), through its event loop.
//
// The posted event carries nothing: what the handler needs, the poster leaves in
// state of its own under its own lock. Posts coalesce: while one event is pending a
// further Post() adds none, so a burst from many threads costs one event, and the
// handler runs at least once after every post (it takes everything left so far). The
// pending flag's release and acquire order the poster's work before the handler, also
// for ThreadSanitizer, which does not see Qt's inner locks (a posted closure would be
// reported as a race). Posts still queued when the object is destroyed are dropped.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>

class QEvent;

namespace console {

class TMainThreadCall final : public QObject {
public:
    // Lives on the calling thread.
    explicit TMainThreadCall(std::function<void()> handler);

    // Any thread: the handler runs after this post (once for posts that meet one pending).
    void Post();

protected:
    void customEvent(QEvent* event) override;

private:
    std::function<void()> FHandler;
    std::atomic<bool> FPending{false};
};

} // namespace console
