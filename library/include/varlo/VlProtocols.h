// The protocol framework: the common base of every log destination, its registry,
// the backlog and the asynchronous scheduler.
//
// Contract for implementers of a protocol:
// - Derive from TVlProtocol and override the protected hooks (GetName, InternalConnect,
//   InternalDisconnect, InternalWritePacket; optionally InternalReconnect,
//   InternalDispatch, IsValidOption, LoadOptions, BuildOptions). Overrides of
//   LoadOptions/BuildOptions/IsValidOption call the base first.
// - Hooks never lock: the public entry points (Initialize, Connect, Disconnect,
//   WritePacket, Dispatch) take the protocol lock, or run on the scheduler thread of an
//   asynchronous protocol, and call the hooks one at a time. Writes to an asynchronous
//   protocol only enter its queue, without the protocol lock.
// - Hooks report failure by throwing (EVarloError or any std::exception); the framework
//   turns it into EVlProtocolError with the protocol's name and option text.
//   EVlPacketRejectedError from InternalWritePacket drops and reports that packet only.
// - The destructor of every concrete protocol calls Shutdown() first, so that the
//   scheduler thread is stopped and the transport closed while the hooks still exist.
//
// Time: reconnect intervals are measured with a tick source (milliseconds, 32-bit
// wrap-around) that tests replace with SetTickSource.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "varlo/VlEnums.h"
#include "varlo/VlLock.h"
#include "varlo/VlTypes.h"

namespace varlo {

class TVlPacket;
class TVlPacketItem;
class TVlLookupTable;
class TVlConnectionsBuilder;
class TVlProtocol;

// A failure of connecting, writing, disconnecting or dispatching.
class EVlProtocolError : public EVarloError {
public:
    EVlProtocolError(const std::string& message, std::string protocolName, std::string protocolOptions);
    const std::string& ProtocolName() const noexcept { return FProtocolName; }
    // The protocol's options as connections-string option text (never the key).
    const std::string& ProtocolOptions() const noexcept { return FProtocolOptions; }

private:
    std::string FProtocolName;
    std::string FProtocolOptions;
};

// Thrown by InternalWritePacket for a packet the transport can't take: the packet is
// dropped and reported, but unlike other failures the connection stays as it is.
class EVlPacketRejectedError : public EVarloError {
public:
    using EVarloError::EVarloError;
};

// Reference-counted carrier of a protocol-defined action and a state object (not owned).
// Created with one reference; Release frees it at zero.
class TVlProtocolCommand {
public:
    TVlProtocolCommand(int action, void* state) noexcept : FAction(action), FState(state) {}
    TVlProtocolCommand(const TVlProtocolCommand&) = delete;
    TVlProtocolCommand& operator=(const TVlProtocolCommand&) = delete;

    int Action() const noexcept { return FAction; }
    void* State() const noexcept { return FState; }
    void AddRef() noexcept { FRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept;

    // An asynchronous dispatch waits until the scheduler has run (or discarded) the
    // command, so the scheduler never touches the caller's state after Dispatch returns.
    void MarkDone() noexcept;
    void WaitDone();

private:
    ~TVlProtocolCommand() = default;
    int FAction;
    void* FState;
    std::atomic<int32_t> FRefCount{1};
    std::mutex FDoneLock;
    std::condition_variable FDoneChanged;
    bool FDone = false; // guarded by FDoneLock
};

// The backlog: packets in arrival order, bounded in bytes (each packet counts its Size
// plus 12). Pushing beyond the limit hands the oldest packets to the delete event.
class TVlPacketQueue {
public:
    using TDeleteEvent = std::function<void(TVlPacketQueue&, TVlPacket*)>;

    void Push(TVlPacket* packet);
    // The oldest packet, or nullptr when empty; the caller takes its reference.
    TVlPacket* Pop();
    void Clear();
    void SetBacklog(int64_t limit);
    int64_t Backlog() const noexcept { return FBacklog; }
    int64_t Size() const noexcept { return FSize; }
    size_t Count() const noexcept { return FCount; }
    void SetOnDelete(TDeleteEvent handler) { FOnDelete = std::move(handler); }

private:
    struct TItem {
        TVlPacket* Packet;
        int64_t Size; // as counted when pushed
    };
    void Trim();
    // A ring of FCount items from FHead; its size is 0 or a power of two and it only
    // grows, so a queue in its steady state allocates nothing.
    std::vector<TItem> FItems;
    size_t FHead = 0;
    size_t FCount = 0;
    int64_t FSize = 0;
    int64_t FBacklog = 0;
    TDeleteEvent FOnDelete;
};

enum TVlSchedulerAction : uint8_t { saConnect, saWritePacket, saDisconnect, saDispatch };

class TVlScheduler;

// While one lives on a thread, a packet that finds an asynchronous protocol's worker
// asleep leaves the wake-up (a system call) to the end of this scope, so the caller
// releases its locks first and other writers don't queue behind the call. Only the
// outermost scope of a thread collects; at most kMax schedulers, the rest wake at once.
//
// A scope made with vlCarriedWakes is found through the packets that carry it
// (TVlPacketItem::SetWakes) instead: it costs nothing until a packet defers a wake-up,
// and only then joins the thread as its scope (unless the thread has one already, which
// collects then).
enum TVlCarriedWakes { vlCarriedWakes };

class TVlDeferredWakes {
public:
    TVlDeferredWakes() noexcept;
    explicit TVlDeferredWakes(TVlCarriedWakes) noexcept {}
    ~TVlDeferredWakes() {
        if (FActive)
            Finish();
    }
    TVlDeferredWakes(const TVlDeferredWakes&) = delete;
    TVlDeferredWakes& operator=(const TVlDeferredWakes&) = delete;

    // Wakes what is collected so far.
    void WakeNow() noexcept;

private:
    friend class TVlScheduler;
    // Leaves the thread and wakes what is collected.
    void Finish() noexcept;
    static constexpr size_t kMax = 4;
    bool FActive = false;
    size_t FCount = 0;
    TVlScheduler* FSchedulers[kMax];
};

// The worker thread of an asynchronous protocol with its byte-bounded command queue.
// Overflow: with throttling on (and the protocol healthy) writers wait for room; with
// it off, once the protocol has failed, or for a writer on the worker's own thread, the
// oldest queued packets are dropped and counted (DroppedPackets).
//
// The queue is a ring of bytes that writers enter without a lock (FLock is taken only
// by the worker, once per batch, and by writers on overflow):
// - Each command counts its packet's Size (0 for the other actions) plus 12 in
//   FQueuedBytes. A writer takes its share with a compare-and-swap that only succeeds
//   while the share fits (queued + Size <= threshold), then reserves its record's room
//   by advancing FTail with a compare-and-swap, copies the record in and publishes it by
//   storing its first word (length and kCommitted) with release order.
// - Records are multiples of 8 bytes at positions that are multiples of 8 and never
//   cross the end of the buffer: a record that doesn't fit before the end is preceded by
//   a pad record up to the end. A writer that finds the queue empty starts again at the
//   front (behind a pad record), so a quiet queue stays in its first pages.
// - Invariants: every byte of the buffer outside [FHead, FTail) is zero, so the first
//   word of a reserved record reads 0 until its writer publishes it; records are in the
//   order of their reservations, which for the core's writers (who hold the core lock)
//   is the order of the packets in every protocol; a published record is taken by the
//   worker, dropped or cleared exactly once, all under FLock.
// - The worker, under FLock, copies up to 16 records out, zeroes them, advances FHead
//   (release), gives their shares back and wakes writers waiting for room; it runs them
//   after releasing the lock. A reserved but unpublished record ends a batch: the
//   worker waits for it briefly and never passes it.
// - The worker sets FConsumerWaiting and re-reads FTail (sequentially consistent)
//   before it sleeps; a writer reads FConsumerWaiting after its reservation (likewise),
//   so either the worker sees the record or the writer sees the worker asleep. A
//   wake-up takes FLock before it notifies, so it can't fall between the worker's check
//   and its wait.
// - A writer checks the stop flag again after its reservation: a record reserved once
//   the scheduler stops is published as a pad (rejected), so nothing is left behind a
//   worker that has ended.
// Packets travel as wire images, so the queue holds no packet and writers allocate
// nothing; a packet whose image is larger than an eighth of the ring (or 64 KB) is held
// by reference instead. The worker decodes an image into a reused packet only for a
// protocol that takes objects.
class TVlScheduler {
public:
    TVlScheduler(TVlProtocol& protocol, int64_t threshold, bool throttle);
    ~TVlScheduler();
    TVlScheduler(const TVlScheduler&) = delete;
    TVlScheduler& operator=(const TVlScheduler&) = delete;

    // Starts the thread (again after a Stop) and lets writers in.
    void Start();
    // Turns later writers away, optionally clears the queue, and queues the last
    // command (the disconnect): nothing can follow it.
    void Close(TVlSchedulerAction last, bool clear);
    // Runs what is queued, then ends the thread and waits for it.
    void Stop();
    // Takes a reference on the command's state when accepted.
    bool Schedule(TVlSchedulerAction action, TVlPacket* packet, TVlProtocolCommand* command);
    // Queues a write of the item's packet (its image, or the packet compiled here).
    bool ScheduleWrite(const TVlPacketItem& item);
    void Clear();
    bool OnSchedulerThread() const noexcept { return FThread.get_id() == std::this_thread::get_id(); }
    // Wakes writers waiting for room so they re-check (the protocol has failed).
    void WakeWriters();

    int64_t QueuedBytes() const;
    size_t QueuedCount() const;
    // Writers waiting for room at present.
    size_t WaitingWriters() const;
    uint64_t DroppedPackets() const noexcept { return FDropped.load(std::memory_order_relaxed); }
    int64_t Threshold() const noexcept { return FThreshold; }
    // The ring's size in bytes.
    size_t Capacity() const noexcept { return FCapacity; }

private:
    friend class TVlDeferredWakes;
    class TBatch;

    // What a writer puts into its record once the room is reserved.
    struct TSource {
        TVlSchedulerAction Action = saConnect;
        TVlLevel Level = lvControl;
        int64_t Size = 0;                      // the command's share, without the 12
        const TVlPacketItem* Item = nullptr;   // a write by value: its image or packet
        TVlDeferredWakes* Wakes = nullptr;     // the scope the write carries, if any
        TVlPacket* Packet = nullptr;           // a write by reference
        TVlProtocolCommand* Command = nullptr; // a dispatch
        size_t Payload = 0;                    // bytes after the record's header
    };
    // closing: the last command, queued although writers are turned away.
    bool Enqueue(const TSource& source, bool closing = false);
    bool EnqueueSlow(const TSource& source, bool closing, size_t length, uint64_t& position);
    // Reserves length bytes (and a pad before them when needed); false when the ring has
    // no room. position: where the record starts.
    bool ReserveRoom(size_t length, uint64_t& position) noexcept;
    bool TakeShare(int64_t size) noexcept;
    void Publish(const TSource& source, uint64_t position, size_t length);
    void PublishPad(uint64_t position, size_t length) noexcept;
    uint8_t* At(uint64_t position) const noexcept { return FBuffer.get() + (position & (FCapacity - 1)); }
    static std::atomic_ref<uint32_t> Word(uint8_t* record) noexcept;

    // Under FLock. Drops queued writes, oldest first, until size bytes are freed (each
    // counted with its 12); returns the bytes freed. blocked: it stopped at a record
    // still being published.
    int64_t DropOldestLocked(int64_t size, bool& blocked);
    // Under FLock: moves FHead over dropped and pad records.
    void ReclaimLocked() noexcept;
    // Under FLock: copies up to kBatch records into batch; returns how many.
    size_t TakeLocked(TBatch& batch);
    // Under FLock: calls visit(record, word, length) for each record from FHead up to
    // FTail or the first one still being published; returns where it stopped.
    template <class Visit> uint64_t WalkLocked(Visit visit) const;
    // Under FLock: releases and removes every published record.
    void ClearLocked();
    // Waits until every reserved record is published, then clears (the thread is ending).
    void DiscardAll();

    // Called with the worker asleep: true when a deferred-wakes scope of this thread took
    // the wake-up over.
    bool DeferWake(TVlDeferredWakes* carried) noexcept;
    void WakeDeferred() noexcept;
    void WakeWorker() noexcept;
    void Execute();
    // Returns when a command is queued, the scheduler stops, or a few microseconds passed.
    void SpinForWork() noexcept;
    void RunRecord(TBatch& batch, size_t index);

    static constexpr size_t kBatch = 16;
    static constexpr int kSpinMicroseconds = 20;

    TVlProtocol& FProtocol;
    const int64_t FThreshold;
    const bool FThrottle;
    size_t FCapacity = 0;  // a power of two
    size_t FMaxInline = 0; // larger records go by reference
    struct TFree {
        void operator()(uint8_t* p) const noexcept;
    };
    std::unique_ptr<uint8_t[], TFree> FBuffer;
    // Byte positions that only grow; the buffer index is position & (FCapacity - 1).
    alignas(64) std::atomic<uint64_t> FTail{0};
    alignas(64) std::atomic<uint64_t> FHead{0}; // written under FLock
    std::atomic<int64_t> FQueuedBytes{0};
    alignas(64) mutable std::mutex FLock;
    std::condition_variable FNotFull;
    std::condition_variable FNotEmpty;
    size_t FWaiting = 0; // guarded by FLock
    std::atomic<bool> FConsumerWaiting{false};
    // Turns writers away: until Start, and from Close or Stop on.
    std::atomic<bool> FClosed{true};
    std::atomic<bool> FStopped{false}; // written under FLock
    std::atomic<uint64_t> FDropped{0};
    // Wake-ups other threads' scopes still owe this scheduler: it lives until they are done.
    std::atomic<int> FDeferredWakes{0};
    std::unique_ptr<TBatch> FBatch; // the worker's
    std::thread FThread;
};

using TVlProtocolErrorEvent = std::function<void(TVlProtocol& protocol, const EVlProtocolError& error)>;
// Milliseconds, wrapping at 32 bits, like a system tick count.
using TVlTickSource = std::function<uint32_t()>;

// The system's monotonic millisecond tick count.
uint32_t VlTickCount() noexcept;
// True on the thread of an asynchronous protocol's scheduler (its error events run there).
bool VlOnSchedulerThread() noexcept;

class TVlProtocol {
public:
    TVlProtocol();
    virtual ~TVlProtocol();
    TVlProtocol(const TVlProtocol&) = delete;
    TVlProtocol& operator=(const TVlProtocol&) = delete;

    // Public entry points: each takes the protocol lock (see the header comment).
    // Parses the option text and loads the options; only the first call does anything.
    // Throws EVarloError for malformed text or unknown keys (options left empty).
    void Initialize(std::string_view optionText);
    void Connect();
    void Disconnect();
    // Packets below the protocol's level are dropped before the lock is taken. A packet
    // larger than an asynchronous protocol's queue is dropped with EVlProtocolError.
    void WritePacket(TVlPacket& packet);
    // The same for a packet that may come with its wire image (the core's way).
    void WriteItem(const TVlPacketItem& item);
    // Whether wire images save this protocol work: it writes the binary format, or queues
    // packets for its worker.
    bool UsesWire() const { return FAsyncEnabled || AcceptsWire(); }
    // For the core that owns a synchronous protocol: the protocol's lock becomes the
    // core's, which the core holds whenever it writes, so a packet takes one lock and
    // its hand-over between threads moves one lock word. Call it before the protocol is
    // connected or seen by another thread; an asynchronous protocol keeps its own lock
    // (its worker takes it, and the core's writers never do).
    void ShareLock(TVlLock& lock) noexcept;
    // Waits until an asynchronous protocol's scheduler has run the command.
    void Dispatch(TVlProtocolCommand& command);
    // Dispatch without the wait: true when the command was queued for the scheduler
    // thread, and the caller must WaitDone before the command's state goes away. Lets a
    // caller that holds a lock of its own release it before waiting.
    bool BeginDispatch(TVlProtocolCommand& command);

    std::string Name() const { return GetName(); }
    // The options as connections-string option text.
    std::string OptionText();

    TVlLevel Level() const noexcept { return FLevel; }
    const std::string& Caption() const noexcept { return FCaption; }
    bool IsAsync() const noexcept { return FAsyncEnabled; }
    bool KeepOpen() const noexcept { return FKeepOpen; }
    bool Connected() const noexcept { return FConnected.load(std::memory_order_acquire); }
    bool Failed() const noexcept { return FFailed.load(std::memory_order_acquire); }
    bool Initialized() const noexcept { return FInitialized; }
    // Packets waiting in the backlog (read it only while nothing writes).
    size_t BacklogCount() const noexcept { return FQueue.Count(); }
    // The scheduler while asynchronous and connected (for diagnostics and tests).
    TVlScheduler* Scheduler() const noexcept { return FRunning.load(std::memory_order_acquire); }

    TVlProtocolErrorEvent OnError() const;
    void SetOnError(TVlProtocolErrorEvent handler);

    // Copies of the core's names, written into the log header.
    void SetNames(std::string hostName, std::string appName);
    std::string HostName() const;
    std::string AppName() const;

    void SetTickSource(TVlTickSource source);

protected:
    virtual std::string GetName() const = 0;
    virtual void BuildOptions(TVlConnectionsBuilder& builder);
    virtual void LoadOptions();
    virtual bool IsValidOption(std::string_view key) const;
    virtual void InternalConnect() = 0;
    // Whether the transport is open afterwards; the default connects and returns true.
    virtual bool InternalReconnect();
    virtual void InternalDisconnect() = 0;
    virtual void InternalWritePacket(TVlPacket& packet) = 0;
    virtual void InternalDispatch(TVlProtocolCommand& command);
    // A protocol that writes the wire format takes images: InternalWriteWire then gets
    // every packet that comes with one (the others still go to InternalWritePacket).
    virtual bool AcceptsWire() const { return false; }
    virtual void InternalWriteWire(const TVlPacketItem& item);

    // Stops the scheduler and closes the transport, ignoring errors. Concrete
    // protocols call it first in their destructor.
    void Shutdown() noexcept;

    // Typed option values; defaults in the caller's unit (sizes in KB, spans in s).
    bool GetBooleanOption(std::string_view key, bool defaultValue) const;
    int32_t GetIntegerOption(std::string_view key, int32_t defaultValue) const;
    int64_t GetSizeOption(std::string_view key, int64_t defaultKb) const;
    uint32_t GetTimespanOption(std::string_view key, int64_t defaultSeconds) const;
    TVlLevel GetLevelOption(std::string_view key, TVlLevel defaultValue) const;
    TVlFileRotate GetRotateOption(std::string_view key, TVlFileRotate defaultValue) const;
    std::string GetStringOption(std::string_view key, std::string_view defaultValue) const;
    TVlBytes GetBytesOption(std::string_view key, size_t size) const;
    bool HasOption(std::string_view key) const;

    // Builds a log header from the host and application names and writes it with
    // InternalWritePacket.
    void WriteLogHeader();

    uint32_t TickCount() const;
    // For a transport that must not be closed between backlog flushes.
    void ForceKeepOpen() noexcept { FKeepOpen = true; }

private:
    friend class TVlScheduler;

    void ParseOptions(std::string_view optionText);
    void ConnectSync();
    void DisconnectSync();
    void DispatchSync(TVlProtocolCommand& command);
    void WritePacketSync(const TVlPacketItem& item);
    // A packet the transport rejects leaves its message in rejected (the first one).
    void ForwardPacket(const TVlPacketItem& item, bool disconnect, std::string& rejected);
    // The packet to InternalWriteWire (with its image) or InternalWritePacket.
    void WriteToTransport(const TVlPacketItem& item);
    void ReconnectIfDue();
    void ResetConnection();
    // Closes the connection after a failure (a failing close is ignored) and reports it.
    void FailConnection(const std::string& message);
    [[noreturn]] void ThrowProtocolError(const std::string& message);
    // Reports a failure: throws EVlProtocolError when synchronous, else hands it to
    // the error event on the scheduler thread.
    void HandleProtocolException(const std::string& message);
    // Reports an error the same way without marking the protocol failed.
    void ReportProtocolError(const std::string& message);
    void ReleaseBacklog();

    bool FReconnect = false;
    uint32_t FReconnectInterval = 0;
    uint32_t FReconnectTickCount = 0;
    TVlLevel FLevel = lvDebug;
    std::string FCaption;
    bool FBacklogEnabled = false;
    int64_t FBacklogQueue = 2048 * 1024;
    TVlLevel FBacklogFlushOn = lvError;
    bool FBacklogKeepOpen = false;
    bool FAsyncEnabled = false;
    bool FAsyncThrottle = true;
    bool FAsyncClearOnDisconnect = false;
    int64_t FAsyncQueue = 2048 * 1024;
    bool FKeepOpen = true;
    std::atomic<bool> FFailed{false};
    std::atomic<bool> FConnected{false};
    bool FInitialized = false;
    // The protocol lock is *FLock: the protocol's own, or its core's (ShareLock).
    TVlLock FOwnLock;
    TVlLock* FLock = &FOwnLock;
    // Held by Connect and Disconnect, also while Disconnect waits for the scheduler
    // thread without the protocol lock: a new scheduler never starts beside the old one.
    std::mutex FConnectionLock;
    mutable std::mutex FEventLock;
    std::unique_ptr<TVlLookupTable> FOptions;
    TVlPacketQueue FQueue;
    // Made at the first connect and kept until the protocol goes, so a writer that read
    // FRunning never finds it freed; FRunning is set while asynchronous and connected.
    std::unique_ptr<TVlScheduler> FScheduler;
    std::atomic<TVlScheduler*> FRunning{nullptr};
    TVlProtocolErrorEvent FOnError; // guarded by FEventLock
    std::string FHostName;          // guarded by FEventLock
    std::string FAppName;           // guarded by FEventLock
    TVlTickSource FTickSource;      // guarded by FEventLock
};

// The registry of protocol names (lower-cased, trimmed) to creators.
class TVlProtocolFactory {
public:
    using TVlProtocolClass = std::function<std::unique_ptr<TVlProtocol>()>;

    // An empty name or creator is ignored; an existing name gets the new creator.
    static void RegisterProtocol(std::string_view name, TVlProtocolClass protocolClass);
    // Creates and initialises the protocol; unknown names raise EVarloError
    // 'Protocol "name" not found'.
    static std::unique_ptr<TVlProtocol> GetProtocol(std::string_view name, std::string_view options);
    static bool IsRegistered(std::string_view name);
};

} // namespace varlo
