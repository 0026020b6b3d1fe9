// A handler that background threads make run on the thread that owns the object
// (the main thread), through its event loop.
//
// The posted event carries nothing: what the handler needs, the poster leaves in
// state of its own under its own lock. Each post is paired with an atomic release
// that the handler acquires, so everything the poster did before Post() happens
// before the handler runs, also for ThreadSanitizer, which does not see Qt's inner
// locks (a posted closure would be reported as a race). Posts still queued when the
// object is destroyed are dropped.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>

class QEvent;

namespace console {

class TMainThreadCall final : public QObject {
public:
    // Lives on the calling thread.
    explicit TMainThreadCall(std::function<void()> handler);

    // Any thread: the handler runs once for this post.
    void Post();

protected:
    void customEvent(QEvent* event) override;

private:
    std::function<void()> FHandler;
    std::atomic<uint64_t> FPosts{0};
};

} // namespace console
