/*
 * Producers call TPacketScheduler::Schedule to queue packets with the dispatcher and throttle
 * themselves by sleeping. The dispatcher thread waits on a signal or a time slice, lets a batch
 * grow while packets keep arriving, then runs FOnDispatch on FContext's thread and blocks until
 * that call finishes. FLock guards the queue, and FCount mirrors its size so it can be read
 * without the lock. FSignalled under FEventLock works as an auto-reset event, and FCallLock guards
 * the state of the posted call.
 */
#include "console/PacketSchedulerUnit.h"

#include <QThread>
#include <algorithm>
#include <chrono>

#include "console/SelfLogHookUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("PacketScheduler");

namespace console {

uint32_t TDispatchTiming::TickCount() {
    using namespace std::chrono;
    // Milliseconds truncated to 32 bits. The value wraps, but the unsigned differences the callers
    // take stay correct across the wrap.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TDispatchTiming::Sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Returns whether the event was set within ms and always clears it, so one signal wakes one wait.
bool TDispatchTiming::WaitEvent(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                                bool& signalled, uint32_t ms) {
    bool set = changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return signalled; });
    signalled = false;
    return set;
}

std::unique_ptr<TPacket> TPacketQueue::Dequeue() {
    if (FItems.empty())
        return nullptr;
    std::unique_ptr<TPacket> packet = std::move(FItems.front());
    FItems.pop_front();
    return packet;
}

namespace {
std::mutex gSingletonLock;
std::unique_ptr<TPacketDispatcher> gSingleton;
} // namespace

// A null timing gets the default one. FContext runs RunPostedCall on the thread that owns it.
TPacketDispatcher::TPacketDispatcher(std::shared_ptr<TDispatchTiming> timing)
    : FTiming(timing ? std::move(timing) : std::make_shared<TDispatchTiming>()),
      FLastDispatch(FTiming->TickCount()),
      FContext(std::make_unique<TMainThreadCall>([this] { RunPostedCall(); })) {
    VL_METHOD();
}

TPacketDispatcher::~TPacketDispatcher() {
    VL_METHOD();
    Stop();
    std::lock_guard guard(FLock);
    // Packets still queued after the thread has stopped are dropped.
    FQueue.Clear();
    FCount.store(0);
}

TPacketDispatcher& TPacketDispatcher::GetSingleton() {
    std::lock_guard guard(gSingletonLock);
    if (!gSingleton)
        gSingleton = std::make_unique<TPacketDispatcher>();
    return *gSingleton;
}

void TPacketDispatcher::FreeSingleton() {
    VL_METHOD();
    std::unique_ptr<TPacketDispatcher> dispatcher;
    {
        std::lock_guard guard(gSingletonLock);
        // Moved out under the lock, so the dispatcher's Stop and join run after gSingletonLock is
        // released.
        dispatcher = std::move(gSingleton);
    }
}

void TPacketDispatcher::Start() {
    VL_METHOD();
    // Start does nothing while a thread exists. After Stop has joined it, Start can run again.
    if (FThread.joinable())
        return;
    FTerminated.store(false);
    FThread = std::thread([this] { Execute(); });
}

void TPacketDispatcher::Stop() {
    VL_METHOD();
    FTerminated.store(true);
    {
        // Taken so that a dispatcher thread between its check and its wait sees the flag.
        std::lock_guard guard(FCallLock);
    }
    FCallChanged.notify_all();
    Signal();
    if (FThread.joinable())
        FThread.join();
}

// Takes no lock itself; the caller holds QueueLock, as Schedule does. Reaching kQueueFullMark
// wakes the dispatcher at once and tells the caller to throttle.
bool TPacketDispatcher::Enqueue(std::unique_ptr<TPacket> packet) {
    FQueue.Enqueue(std::move(packet));
    int32_t count = FQueue.Count();
    FCount.store(count, std::memory_order_relaxed);
    if (count >= kQueueFullMark) {
        Signal();
        return true;
    }
    return false;
}

std::unique_ptr<TPacket> TPacketDispatcher::Dequeue() {
    std::unique_ptr<TPacket> packet = FQueue.Dequeue();
    FCount.store(FQueue.Count(), std::memory_order_relaxed);
    return packet;
}

std::vector<std::unique_ptr<TPacket>> TPacketDispatcher::TakeAll(
    const std::function<bool(const TPacket&)>& stopBefore) {
    std::vector<std::unique_ptr<TPacket>> taken;
    std::lock_guard guard(FLock);
    taken.reserve(static_cast<size_t>(FQueue.Count()));
    // Stops at the first packet stopBefore accepts and leaves that packet queued.
    while (TPacket* next = FQueue.Peek()) {
        if (stopBefore && stopBefore(*next))
            break;
        taken.push_back(FQueue.Dequeue());
    }
    FCount.store(FQueue.Count(), std::memory_order_relaxed);
    return taken;
}

void TPacketDispatcher::Signal() {
    {
        std::lock_guard guard(FEventLock);
        FSignalled = true;
    }
    FEventChanged.notify_one();
}

void TPacketDispatcher::Execute() {
    VL_METHOD();
    FLastDispatch = FTiming->TickCount();
    while (DispatchRound()) {
    }
}

bool TPacketDispatcher::DispatchRound() {
    int32_t before = Count();
    bool set;
    {
        std::unique_lock lock(FEventLock);
        set = FTiming->WaitEvent(lock, FEventChanged, FSignalled, kWaitSlice);
    }
    // Packets still arriving: let the batch grow, up to a second.
    if (!set && Count() != before && FTiming->TickCount() - FLastDispatch < kMaxCollectTime)
        return true;
    if (FTerminated.load())
        return false;
    // While packets are ignored, each round empties the queue.
    if (FIgnorePackets.load()) {
        std::lock_guard guard(FLock);
        FQueue.Clear();
        FCount.store(0);
        return true;
    }
    if (Count() == 0)
        return true;
    CallMainThread();
    FLastDispatch = FTiming->TickCount();
    return !FTerminated.load();
}

// Runs on the context's thread. An id of 0 means the current post was already taken by an earlier
// run.
void TPacketDispatcher::RunPostedCall() {
    uint64_t id;
    {
        std::lock_guard guard(FCallLock);
        id = std::exchange(FPostedCall, 0);
    }
    if (id == 0)
        return; // already run by an earlier post
    std::exception_ptr error;
    // When terminated, the handler is skipped but the call is still marked done.
    if (!FTerminated.load()) {
        try {
            if (FOnDispatch)
                FOnDispatch(*this);
        } catch (...) {
            error = std::current_exception();
        }
    }
    {
        std::lock_guard guard(FCallLock);
        // The result is recorded only if no newer call has started, so a stale post can't finish a
        // later call.
        if (id == FCallId) {
            FCallDone = true;
            FCallError = error;
        }
    }
    FCallChanged.notify_all();
}

void TPacketDispatcher::CallMainThread() {
    auto report = [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            SelfLog("PacketScheduler", skError,
                    QStringLiteral("Packet dispatch failed: %1").arg(QString::fromUtf8(e.what())));
        } catch (...) {
            SelfLog("PacketScheduler", skError, QStringLiteral("Packet dispatch failed"));
        }
    };
    // Already on the context's thread: the handler is called directly, because posting and then
    // waiting here would deadlock.
    if (QThread::currentThread() == FContext->thread()) {
        try {
            if (FOnDispatch)
                FOnDispatch(*this);
        } catch (...) {
            report(std::current_exception());
        }
        return;
    }
    {
        std::lock_guard guard(FCallLock);
        FPostedCall = ++FCallId;
        FCallDone = false;
        FCallError = nullptr;
    }
    FWaitsForMainThread.store(true);
    // Queued, not blocking: a main thread that is stopping us must not wait on a call
    // we wait on. The context's deletion drops a call still posted.
    FContext->Post();
    std::exception_ptr error;
    {
        std::unique_lock lock(FCallLock);
        // Stop sets FTerminated and notifies FCallChanged, so this wait ends even if the posted
        // call never runs.
        FCallChanged.wait(lock, [&] { return FCallDone || FTerminated.load(); });
        error = std::exchange(FCallError, nullptr);
    }
    FWaitsForMainThread.store(false);
    if (error)
        report(error);
}

void TPacketScheduler::Schedule(std::unique_ptr<TPacket> packet) {
    if (!packet)
        return;
    bool full;
    {
        std::lock_guard guard(FPacketDispatcher.QueueLock());
        full = FPacketDispatcher.Enqueue(std::move(packet));
    }
    TDispatchTiming& timing = FPacketDispatcher.Timing();
    // A full queue always costs the producer kThrottleSleep and restarts its count.
    if (full) {
        timing.Sleep(TPacketDispatcher::kThrottleSleep);
        FCount = 0;
        FTickCount = timing.TickCount();
        return;
    }
    ++FCount;
    // The scheduling thread counts itself; the guard only keeps a miscount from dividing by 0.
    int32_t clients = std::max(1, FPacketDispatcher.ClientCount());
    // The per-producer limit shrinks as clients grow. After each limit's worth of packets, a sleep
    // follows only if they came at least one per millisecond: 500 packets in 300 ms sleep, and 500
    // packets in 900 ms do not.
    if (FCount > TPacketDispatcher::kThrottleBase / clients) {
        if (timing.TickCount() - FTickCount <= static_cast<uint32_t>(FCount))
            timing.Sleep(TPacketDispatcher::kThrottleSleep);
        FTickCount = timing.TickCount();
        FCount = 0;
    }
}

} // namespace console
