// The hand-over of received packets from the receiving threads to the main thread.
//
// Every receiving thread owns a TPacketScheduler that puts its packets into the one
// queue of the TPacketDispatcher and slows its own sender down when the console
// falls behind. The dispatcher's thread closes a batch after a 100 ms lull, at 1,000
// waiting packets or after a second of steady input, and then runs OnDispatch on
// the main thread (the thread that created the dispatcher), whose handler drains the
// queue (TakeAll). The call to the main thread is synchronous for the dispatcher,
// yet Stop() never deadlocks: a stop abandons the pending call, which then does
// nothing. Time and sleeping come from TDispatchTiming so tests drive them.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "console/MainThreadCall.h"
#include "console/PacketUnit.h"

namespace console {

// Millisecond ticks, sleeping and the timed wait of the dispatcher's event.
class TDispatchTiming {
public:
    virtual ~TDispatchTiming() = default;
    virtual uint32_t TickCount();
    virtual void Sleep(uint32_t ms);
    // Waits for wake-up (an automatic-reset flag guarded by lock) at most ms;
    // returns whether it was set, and clears it.
    virtual bool WaitEvent(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                           bool& signalled, uint32_t ms);
};

// First-in first-out; owns what it holds until dequeued.
class TPacketQueue {
public:
    void Enqueue(std::unique_ptr<TPacket> packet) { FItems.push_back(std::move(packet)); }
    std::unique_ptr<TPacket> Dequeue();
    TPacket* Peek() const { return FItems.empty() ? nullptr : FItems.front().get(); }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    void Clear() { FItems.clear(); }

private:
    std::deque<std::unique_ptr<TPacket>> FItems;
};

class TPacketDispatcher {
public:
    static constexpr int32_t kQueueFullMark = 1000;
    static constexpr uint32_t kWaitSlice = 100;
    static constexpr uint32_t kMaxCollectTime = 1000;
    static constexpr uint32_t kThrottleSleep = 15;
    static constexpr int32_t kThrottleBase = 500;

    using TDispatchHandler = std::function<void(TPacketDispatcher&)>;

    // OnDispatch runs on the thread that creates the dispatcher (it needs an event
    // loop there). Not started.
    explicit TPacketDispatcher(std::shared_ptr<TDispatchTiming> timing = nullptr);
    // Stops the thread and frees every packet still queued.
    ~TPacketDispatcher();
    TPacketDispatcher(const TPacketDispatcher&) = delete;
    TPacketDispatcher& operator=(const TPacketDispatcher&) = delete;

    // The process-wide dispatcher, created on first use on the calling thread.
    static TPacketDispatcher& GetSingleton();
    // Stops and frees the singleton (program end); a later GetSingleton makes a new one.
    static void FreeSingleton();

    void Start();
    // Requests termination, wakes the loop and waits for the thread; a round that
    // waits for the main thread is abandoned. Call it on the main thread.
    void Stop();
    bool Running() const { return FThread.joinable(); }
    // True while a round has handed a batch to the main thread and waits for it.
    bool WaitsForMainThread() const { return FWaitsForMainThread.load(); }

    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }
    std::mutex& QueueLock() { return FLock; }
    // The caller holds the lock. True when the queue now holds 1,000 or more.
    bool Enqueue(std::unique_ptr<TPacket> packet);
    TPacket* Peek() const { return FQueue.Peek(); }
    std::unique_ptr<TPacket> Dequeue();
    // The intake's draining pass in one call: takes the lock itself and returns the
    // waiting packets, oldest first. With stopBefore, stops at the first packet it
    // holds true for, which stays queued with all after it.
    std::vector<std::unique_ptr<TPacket>> TakeAll(const std::function<bool(const TPacket&)>& stopBefore = {});
    int32_t Count() const { return FCount.load(std::memory_order_relaxed); }

    void Signal();

    int32_t IncrementClientCount() { return FClientCount.fetch_add(1) + 1; }
    int32_t DecrementClientCount() { return FClientCount.fetch_sub(1) - 1; }
    int32_t ClientCount() const { return FClientCount.load(); }

    bool IgnorePackets() const { return FIgnorePackets.load(); }
    void SetIgnorePackets(bool value) { FIgnorePackets.store(value); }
    // Set before Start (it is read on the main thread only).
    void SetOnDispatch(TDispatchHandler handler) { FOnDispatch = std::move(handler); }

    TDispatchTiming& Timing() { return *FTiming; }

    // One pass of the loop (steps 1 to 6); false once termination was requested.
    // The thread runs it; tests may call it on the main thread, where the dispatch
    // is then made directly.
    bool DispatchRound();

private:
    void Execute();
    // Runs OnDispatch on the main thread and waits for it, or for a stop.
    void CallMainThread();
    // On the main thread: the call posted last, unless a stop abandoned it.
    void RunPostedCall();

    std::shared_ptr<TDispatchTiming> FTiming;
    uint32_t FLastDispatch;
    TPacketQueue FQueue;
    std::atomic<int32_t> FCount{0};
    std::mutex FLock;
    // The automatic-reset event.
    std::mutex FEventLock;
    std::condition_variable FEventChanged;
    bool FSignalled = false;

    std::atomic<bool> FIgnorePackets{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<int32_t> FClientCount{0};
    TDispatchHandler FOnDispatch;

    // The pending call to the main thread.
    std::mutex FCallLock;
    std::condition_variable FCallChanged;
    uint64_t FCallId = 0;
    uint64_t FPostedCall = 0; // the call that waits for the main thread, or 0
    bool FCallDone = false;
    std::exception_ptr FCallError;
    std::atomic<bool> FWaitsForMainThread{false};

    std::unique_ptr<TMainThreadCall> FContext; // lives on the main thread
    std::thread FThread;
};

class TPacketScheduler {
public:
    explicit TPacketScheduler(TPacketDispatcher& dispatcher = TPacketDispatcher::GetSingleton())
        : FPacketDispatcher(dispatcher) {}

    // Queues the packet (an empty one is ignored), then throttles the calling thread.
    void Schedule(std::unique_ptr<TPacket> packet);

    int32_t Count() const { return FCount; }

private:
    TPacketDispatcher& FPacketDispatcher;
    int32_t FCount = 0;
    uint32_t FTickCount = 0;
};

} // namespace console
