/*
 * Implements the protocol base: option parsing, a synchronous connect/write/disconnect state
 * machine with an optional backlog, an asynchronous scheduler that feeds that state machine from a
 * worker thread, and a name-to-factory registry. In async mode a writer reserves space in a
 * power-of-two byte ring with a compare-exchange on FTail, fills its record without a lock, and
 * publishes it by storing the record's first word last. The worker takes batches under FLock,
 * zeroes the bytes it consumed, and runs each record through ConnectSync, WritePacketSync,
 * DisconnectSync or DispatchSync. FQueuedBytes counts queued bytes against the async.queue
 * threshold separately from ring room. Connect must come before writes are queued, and Disconnect
 * closes the queue with a final disconnect record before joining the worker.
 */
#include "varlo/VlProtocols.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "varlo/VlConnections.h"
#include "varlo/VlFormatter.h"
#include "varlo/VlPackets.h"
#include "varlo/VlUnicode.h"
#include "varlo/VlWire.h"

namespace varlo {

namespace {

// Added to every item's size in both the backlog and the async accounting, so a 100-byte packet
// counts as 112.
constexpr int64_t kQueueItemOverhead = 12;

// Trims and lowercases, so " File " and "file" give the same registry key.
std::string NormalName(std::string_view name) {
    return AsciiLower(VlTrim(name));
}

// Keys the base class accepts in IsValidOption; the shorthands backlog, flushon and keepopen are
// handled separately in ParseOptions.
constexpr std::string_view kCommonOptions[] = {
    "level",           "caption",        "reconnect",       "reconnect.interval",
    "backlog.enabled", "backlog.queue",  "backlog.flushon", "backlog.keepopen",
    "async.enabled",   "async.throttle", "async.queue",     "async.clearondisconnect",
};

} // namespace

// ---------------------------------------------------------------------------------

EVlProtocolError::EVlProtocolError(const std::string& message, std::string protocolName,
                                   std::string protocolOptions)
    : EVarloError(message), FProtocolName(std::move(protocolName)),
      FProtocolOptions(std::move(protocolOptions)) {}

// fetch_sub returns the previous count, so only the call that takes the count from 1 to 0 deletes;
// acq_rel orders every earlier use before the delete.
void TVlProtocolCommand::Release() noexcept {
    if (FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// The flag is set under the lock so a waiter can't miss it between checking its predicate and
// going to sleep; the notify comes after the lock is released.
void TVlProtocolCommand::MarkDone() noexcept {
    {
        std::lock_guard lock(FDoneLock);
        FDone = true;
    }
    FDoneChanged.notify_all();
}

// Returns at once if MarkDone already ran; the predicate also absorbs spurious wake-ups.
void TVlProtocolCommand::WaitDone() {
    std::unique_lock lock(FDoneLock);
    FDoneChanged.wait(lock, [this] { return FDone; });
}

namespace {
// The scheduler whose thread this is, if any.
thread_local TVlScheduler* tlsScheduler = nullptr;
} // namespace

// The deferred-wake scope active on this thread, or null; DeferWake adds schedulers to it and
// Finish wakes them.
thread_local TVlDeferredWakes* tlsDeferredWakes = nullptr;

// Only the outermost scope on a thread becomes active; a nested one returns without touching
// FActive or the thread-local, and the outer scope collects its wakes.
TVlDeferredWakes::TVlDeferredWakes() noexcept {
    if (tlsDeferredWakes)
        return;
    FActive = true;
    tlsDeferredWakes = this;
}

// Detaches from the thread before waking, so a DeferWake from this point on finds no scope and
// wakes directly.
void TVlDeferredWakes::Finish() noexcept {
    FActive = false;
    tlsDeferredWakes = nullptr;
    WakeNow();
}

// The count is copied and zeroed first, so the list is empty before any scheduler is woken; each
// WakeDeferred's decrement is what lets that scheduler's destructor finish.
void TVlDeferredWakes::WakeNow() noexcept {
    const size_t count = FCount;
    FCount = 0;
    for (size_t i = 0; i < count; ++i)
        FSchedulers[i]->WakeDeferred();
}

// True only on a worker thread, since Execute sets tlsScheduler on entry.
bool VlOnSchedulerThread() noexcept {
    return tlsScheduler != nullptr;
}

// Steady-clock milliseconds truncated to 32 bits, which wraps about every 49.7 days;
// ReconnectIfDue compares ticks by unsigned subtraction so the wrap does no harm.
uint32_t VlTickCount() noexcept {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// --- backlog -----------------------------------------------------------------------

void TVlPacketQueue::Push(TVlPacket* packet) {
    // Capacity starts at 64 and doubles, so it stays a power of two and masking with size-1 works
    // as modulo. When full, the items are copied out in order from the head and the head restarts
    // at 0; for example with 64 slots and head 60, item 5 is read from (60+5)&63 = 1.
    if (FCount == FItems.size()) {
        std::vector<TItem> larger(FItems.empty() ? 64 : FItems.size() * 2);
        for (size_t i = 0; i < FCount; ++i)
            larger[i] = FItems[(FHead + i) & (FItems.size() - 1)];
        FItems.swap(larger);
        FHead = 0;
    }
    // Trim runs after the push, so a packet bigger than the whole backlog drops itself: with a
    // limit of 100, pushing a 200-byte packet alone makes FSize 212, and Trim pops it again.
    const int64_t size = packet->Size();
    FItems[(FHead + FCount) & (FItems.size() - 1)] = {packet, size};
    ++FCount;
    FSize += size + kQueueItemOverhead;
    Trim();
}

// FIFO: items leave from the head. The caller takes over the popped packet's reference.
TVlPacket* TVlPacketQueue::Pop() {
    if (FCount == 0)
        return nullptr;
    const TItem item = FItems[FHead];
    FHead = (FHead + 1) & (FItems.size() - 1);
    --FCount;
    FSize -= item.Size + kQueueItemOverhead;
    // An empty queue always reports 0, whatever sizes were subtracted.
    if (FCount == 0)
        FSize = 0;
    return item.Packet;
}

// Each popped packet goes to FOnDelete if one is set, otherwise its reference is released.
void TVlPacketQueue::Clear() {
    while (TVlPacket* packet = Pop()) {
        if (FOnDelete)
            FOnDelete(*this, packet);
        else
            packet->Release();
    }
}

// Trims at once, so lowering the limit drops the oldest packets straight away.
void TVlPacketQueue::SetBacklog(int64_t limit) {
    FBacklog = limit;
    Trim();
}

// Drops oldest first until the counted size fits the limit or the queue is empty.
void TVlPacketQueue::Trim() {
    while (FSize > FBacklog && FCount > 0) {
        TVlPacket* packet = Pop();
        if (FOnDelete)
            FOnDelete(*this, packet);
        else
            packet->Release();
    }
}

// --- scheduler -----------------------------------------------------------------------

namespace {

// A record: its first word (atomic), then the fixed part, then the payload.
namespace record {
// Byte offsets in a record: a 4-byte word at 0, action, level and form bytes at 4 to 6, the int64
// counted size at 8, and the payload from 16. Records start at multiples of 8, so the word's low
// three bits are free for flags and the rest is the record length.
constexpr size_t Word = 0, Action = 4, Level = 5, Form = 6, Size = 8, Payload = 16;
// A pad word carries no length: LengthAt derives it as the distance from its position to the end
// of the lap.
constexpr uint32_t kCommitted = 1, kDropped = 2, kPad = 4; // kPad: up to the end of the lap
constexpr uint32_t kFlags = 7;
} // namespace record

// rfImage holds the wire bytes inline; rfPacket and rfCommand hold a referenced pointer in the
// payload; rfNone has no payload.
enum TRecordForm : uint8_t { rfNone, rfImage, rfPacket, rfCommand };

// FCapacity also gives an upper bound on the record size: FMaxInline is capacity/16 capped at
// kMaxInlineRecord.
constexpr size_t kMinRing = 64 * 1024;
constexpr size_t kMaxRing = size_t{1} << 31;
constexpr size_t kMaxInlineRecord = 64 * 1024;
// A writer that finds the queue empty this far into the ring starts again at its front.
constexpr size_t kRestartAt = 4096;

// 16 header bytes plus the payload, rounded up to 8: a payload of 8 gives 24, a payload of 13
// gives 29, rounded to 32.
constexpr size_t RecordLength(size_t payload) {
    return (record::Payload + payload + 7) & ~size_t{7};
}

// Room for the counted bytes even when every character takes three bytes in UTF-8 (a
// packet's Size counts UTF-16 units), and for one record skipped at the end of the ring.
size_t RingCapacity(int64_t threshold) {
    // A negative threshold counts as 0. The wanted size is 3.5 times the threshold (or kMaxRing if
    // the threshold is larger), rounded up to a power of two from 64 KiB: a threshold of 100,000
    // wants 350,000 and gets 524,288.
    const auto limit = static_cast<uint64_t>(std::max<int64_t>(threshold, 0));
    const uint64_t wanted = limit > kMaxRing ? kMaxRing : limit * 3 + limit / 2;
    size_t capacity = kMinRing;
    while (capacity < wanted && capacity < kMaxRing)
        capacity *= 2;
    return capacity;
}

// A spin-wait hint on x86; on other targets it does nothing.
void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

// The ring comes from calloc, so it is released with free.
void TVlScheduler::TFree::operator()(uint8_t* p) const noexcept {
    std::free(p);
}

// The worker's copy of the records it takes at once.
class TVlScheduler::TBatch {
public:
    struct TEntry {
        TVlSchedulerAction Action;
        TVlLevel Level;
        TRecordForm Form;
        int64_t Size;
        size_t Offset; // of the image in Bytes
        size_t WireSize;
        void* Pointer; // the packet or command held by reference
    };
    TEntry Entries[kBatch];
    std::vector<uint8_t> Bytes;
    // Reused for every image item in the batch, passed to each TVlPacketItem that RunRecord
    // builds.
    TVlPacketDecoder Decoder;

    // Drops the reference the record held; a command is marked done first, so a caller blocked in
    // WaitDone returns. Form becomes rfNone, so a second call does nothing.
    void ReleaseState(size_t index) noexcept {
        TEntry& entry = Entries[index];
        if (entry.Form == rfPacket) {
            static_cast<TVlPacket*>(entry.Pointer)->Release();
        } else if (entry.Form == rfCommand) {
            auto* command = static_cast<TVlProtocolCommand*>(entry.Pointer);
            command->MarkDone();
            command->Release();
        }
        entry.Form = rfNone;
    }
};

// An atomic view of the record's first four bytes; records start at multiples of 8 in the calloc
// buffer, so the word is aligned.
std::atomic_ref<uint32_t> TVlScheduler::Word(uint8_t* record) noexcept {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(record + record::Word));
}

namespace {

// Releases what a record holds by reference (a packet, or a command whose caller waits).
void ReleaseRecordState(const uint8_t* r) noexcept {
    // Used when a record is cleared or dropped instead of run; a command is still marked done, so
    // its dispatcher doesn't wait for ever. The pointer is read with memcpy straight out of the
    // byte buffer.
    void* pointer = nullptr;
    switch (r[record::Form]) {
    case rfPacket:
        std::memcpy(&pointer, r + record::Payload, sizeof pointer);
        static_cast<TVlPacket*>(pointer)->Release();
        break;
    case rfCommand: {
        std::memcpy(&pointer, r + record::Payload, sizeof pointer);
        auto* command = static_cast<TVlProtocolCommand*>(pointer);
        command->MarkDone();
        command->Release();
        break;
    }
    default:
        break;
    }
}

// The counted size stored in the record, which is what gets returned to FQueuedBytes when the
// record leaves.
int64_t RecordSize(const uint8_t* r) noexcept {
    int64_t size = 0;
    std::memcpy(&size, r + record::Size, sizeof size);
    return size;
}

} // namespace

// FMaxInline is one sixteenth of the ring, capped at 64 KiB: a 64 KiB ring inlines records of up
// to 4 KiB, and larger writes are stored as a referenced packet pointer.
TVlScheduler::TVlScheduler(TVlProtocol& protocol, int64_t threshold, bool throttle)
    : FProtocol(protocol), FThreshold(threshold), FThrottle(throttle), FCapacity(RingCapacity(threshold)),
      FMaxInline(std::min(FCapacity / 16, kMaxInlineRecord)), FBatch(std::make_unique<TBatch>()) {
    // Zeroed pages from the system: a quiet queue touches only the first of them.
    auto* buffer = static_cast<uint8_t*>(std::calloc(FCapacity, 1));
    // Construction fails with bad_alloc, so a scheduler never exists without its ring.
    if (!buffer)
        throw std::bad_alloc();
    FBuffer.reset(buffer);
}

// Stop joins the worker first, so nothing else consumes the ring; the deferred wake-ups are then
// settled, and DiscardAll releases whatever is still queued.
TVlScheduler::~TVlScheduler() {
    Stop();
    // A wake-up this thread still owes is void now; other threads' are a few instructions
    // from done (they hold no lock while they wake).
    if (TVlDeferredWakes* wakes = tlsDeferredWakes) {
        for (size_t i = 0; i < wakes->FCount; ++i) {
            if (wakes->FSchedulers[i] == this) {
                // Swap-remove with the last entry, since the order of wakes doesn't matter; the
                // decrement matches the increment in DeferWake.
                wakes->FSchedulers[i] = wakes->FSchedulers[--wakes->FCount];
                FDeferredWakes.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
        }
    }
    // Other threads' WakeDeferred decrements with release as its last touch, so once this reads 0
    // none of them will use the scheduler again.
    while (FDeferredWakes.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    DiscardAll();
}

// True means the thread's scope will wake this scheduler later; false means the caller must wake
// it now. A scope the caller carries is installed when the thread has none. A scheduler appears at
// most once per scope, and a full list (kMax) returns false.
bool TVlScheduler::DeferWake(TVlDeferredWakes* carried) noexcept {
    TVlDeferredWakes* wakes = tlsDeferredWakes;
    if (!wakes) {
        if (!carried)
            return false;
        // Joins the thread now, so it is found as the thread's scope from here on.
        carried->FActive = true;
        tlsDeferredWakes = carried;
        wakes = carried;
    }
    for (size_t i = 0; i < wakes->FCount; ++i)
        if (wakes->FSchedulers[i] == this)
            return true;
    if (wakes->FCount == TVlDeferredWakes::kMax)
        return false;
    wakes->FSchedulers[wakes->FCount++] = this;
    FDeferredWakes.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void TVlScheduler::WakeDeferred() noexcept {
    WakeWorker();
    // The last touch of this scheduler: its destructor waits for the count to reach 0.
    FDeferredWakes.fetch_sub(1, std::memory_order_release);
}

// The empty lock scope is deliberate: the worker sets FConsumerWaiting and rechecks FTail under
// FLock, so taking the lock after publishing keeps the notify from falling between its check and
// its wait.
void TVlScheduler::WakeWorker() noexcept {
    // The worker checks the queue and waits under FLock: once we hold it, the worker is
    // either waiting or has seen the record.
    { std::lock_guard lock(FLock); }
    FNotEmpty.notify_one();
}

// Does nothing if the worker runs. The flags are reset under FLock before the thread starts, so
// the new worker sees the queue open.
void TVlScheduler::Start() {
    if (FThread.joinable())
        return;
    {
        std::lock_guard lock(FLock);
        FStopped.store(false, std::memory_order_relaxed);
        FClosed.store(false, std::memory_order_seq_cst);
    }
    FThread = std::thread([this] { Execute(); });
}

// After FClosed is set, Enqueue refuses everything except the closing call, so `last` is the final
// record, behind everything already queued unless `clear` dropped it. The worker keeps running
// until Stop.
void TVlScheduler::Close(TVlSchedulerAction last, bool clear) {
    {
        std::lock_guard lock(FLock);
        FClosed.store(true, std::memory_order_seq_cst);
        if (clear)
            ClearLocked();
    }
    // Writers waiting for room give up.
    FNotFull.notify_all();
    TSource source;
    source.Action = last;
    Enqueue(source, true);
}

// The worker leaves only when nothing is pending, so records still queued are run first, unless
// the transport fails while stopping (see Execute).
void TVlScheduler::Stop() {
    if (!FThread.joinable())
        return;
    {
        std::lock_guard lock(FLock);
        FStopped.store(true, std::memory_order_relaxed);
        FClosed.store(true, std::memory_order_seq_cst);
    }
    FNotEmpty.notify_all();
    FNotFull.notify_all();
    FThread.join();
}

// Control actions count 0 bytes and level lvControl; a command is held by reference, so its
// payload is one pointer. A write with a null packet returns false.
bool TVlScheduler::Schedule(TVlSchedulerAction action, TVlPacket* packet, TVlProtocolCommand* command) {
    if (action == saWritePacket)
        return packet && ScheduleWrite(TVlPacketItem(*packet));
    TSource source;
    source.Action = action;
    source.Level = lvControl;
    source.Size = 0;
    source.Command = command;
    source.Payload = command ? sizeof(void*) : 0;
    return Enqueue(source);
}

// Items larger than the whole threshold are refused outright; WriteItem turns that into an error.
// A record that fits FMaxInline copies the wire image; otherwise the packet is held by reference.
bool TVlScheduler::ScheduleWrite(const TVlPacketItem& item) {
    TSource source;
    source.Action = saWritePacket;
    source.Level = item.Level();
    source.Size = item.Size();
    if (source.Size > FThreshold)
        return false;
    const size_t wireSize = item.HasWire() ? item.WireSize() : VlWireSize(item.Packet());
    source.Wakes = item.Wakes();
    if (RecordLength(wireSize) <= FMaxInline) {
        source.Item = &item;
        source.Payload = wireSize;
    } else {
        source.Packet = &item.Packet();
        source.Payload = sizeof(void*);
    }
    return Enqueue(source);
}

// Admits the item if the queue plus its size stays within the threshold, then adds size plus
// overhead; the check leaves the overhead out. With threshold 1000 and 900 queued, a 100-byte item
// passes and makes 1012, after which even a 0-byte command fails until bytes are freed. A failed
// weak exchange reloads `queued` and checks again.
bool TVlScheduler::TakeShare(int64_t size) noexcept {
    int64_t queued = FQueuedBytes.load(std::memory_order_relaxed);
    do {
        if (queued + size > FThreshold)
            return false;
    } while (!FQueuedBytes.compare_exchange_weak(queued, queued + size + kQueueItemOverhead,
                                                 std::memory_order_relaxed));
    return true;
}

// Positions only grow; the ring offset is the position masked by capacity-1. An empty queue at
// offset 4096 or more restarts at the next lap's front, so a quiet queue keeps reusing its first
// pages. A record that would run past the end also jumps, leaving a pad: with a 65,536-byte ring,
// offset 65,500 and length 64 start at the next lap. The request fails if the end would be more
// than a capacity ahead of the head.
bool TVlScheduler::ReserveRoom(size_t length, uint64_t& position) noexcept {
    uint64_t tail = FTail.load(std::memory_order_relaxed);
    for (;;) {
        const uint64_t head = FHead.load(std::memory_order_acquire);
        if (head > tail) { // our tail is older than the worker's progress
            tail = FTail.load(std::memory_order_relaxed);
            continue;
        }
        const size_t offset = tail & (FCapacity - 1);
        uint64_t start = tail;
        if ((head == tail && offset >= kRestartAt && length <= offset) || offset + length > FCapacity)
            start = tail + (FCapacity - offset); // the front of the next lap, behind a pad
        if (start + length - head > FCapacity)
            return false;
        if (FTail.compare_exchange_weak(tail, start + length, std::memory_order_seq_cst,
                                        std::memory_order_relaxed)) {
            // Only the winner of the exchange writes the pad, so no two writers publish the same
            // pad.
            if (start != tail)
                PublishPad(tail, start - tail);
            position = start;
            return true;
        }
    }
}

// The size goes unused: a pad's length always comes from its position (LengthAt).
void TVlScheduler::PublishPad(uint64_t position, size_t) noexcept {
    Word(At(position)).store(record::kPad | record::kCommitted, std::memory_order_release);
}

// A lock-free fast path takes the share and the ring room, giving the share back if the room is
// missing; EnqueueSlow then waits, drops or fails under FLock. `closing` lets Close's last record
// past the closed check.
bool TVlScheduler::Enqueue(const TSource& source, bool closing) {
    if (source.Size > FThreshold || (!closing && FClosed.load(std::memory_order_acquire)))
        return false;
    const size_t length = RecordLength(source.Payload);
    uint64_t position = 0;
    bool reserved = false;
    if (TakeShare(source.Size)) {
        reserved = ReserveRoom(length, position);
        if (!reserved)
            FQueuedBytes.fetch_sub(source.Size + kQueueItemOverhead, std::memory_order_relaxed);
    }
    if (!reserved && !EnqueueSlow(source, closing, length, position))
        return false;
    // Closed before the reservation: the record would follow the last command, or find
    // the worker gone. The room is given up.
    if (!closing && FClosed.load(std::memory_order_seq_cst)) {
        FQueuedBytes.fetch_sub(source.Size + kQueueItemOverhead, std::memory_order_relaxed);
        Word(At(position))
            .store(static_cast<uint32_t>(length) | record::kCommitted | record::kDropped,
                   std::memory_order_release);
        return false;
    }
    // Past this point the record is committed; the worker is woken only if it announced it was
    // waiting.
    Publish(source, position, length);
    // seq_cst pairs with the worker's store of FConsumerWaiting before it rechecks FTail: either
    // this load sees the flag or the worker sees the new tail.
    if (FConsumerWaiting.load(std::memory_order_seq_cst)) {
        // Only a packet may leave the wake-up to the caller's scope: for anything else the
        // caller may be about to wait.
        if (!(source.Action == saWritePacket && DeferWake(source.Wakes)))
            WakeWorker();
    }
    return true;
}

// Returns true with the share taken and `position` reserved. A throttling protocol whose transport
// hasn't failed makes the writer wait on FNotFull; without throttling, after a failure, or on the
// worker's own thread, the oldest writes are dropped instead.
bool TVlScheduler::EnqueueSlow(const TSource& source, bool closing, size_t length, uint64_t& position) {
    std::unique_lock lock(FLock);
    // The worker can't wait for room only it can make.
    const bool ownThread = OnSchedulerThread();
    for (;;) {
        if (FStopped || (!closing && FClosed.load(std::memory_order_relaxed)))
            return false;
        const bool share = TakeShare(source.Size);
        if (share && ReserveRoom(length, position))
            return true;
        if (share)
            FQueuedBytes.fetch_sub(source.Size + kQueueItemOverhead, std::memory_order_relaxed);
        if (!(FThrottle && !FProtocol.Failed()) || ownThread) {
            if (!share) {
                // Over the limit: the oldest writes go until this one's size is freed, and
                // more while writers outside this lock took the room first. Commands are
                // never dropped: with nothing else left it goes in beyond the limit.
                bool blocked = false;
                // The first pass frees at least this item's size; each later pass drops one more
                // write, so writers racing outside the lock can't starve this one.
                DropOldestLocked(source.Size, blocked);
                while (!TakeShare(source.Size)) {
                    if (DropOldestLocked(1, blocked) > 0)
                        continue;
                    if (!blocked) {
                        // Nothing is left to drop and nothing is unpublished, so the share is
                        // forced past the threshold.
                        FQueuedBytes.fetch_add(source.Size + kQueueItemOverhead, std::memory_order_relaxed);
                        break;
                    }
                    // A writer is publishing the oldest record: it can go once it's there.
                    lock.unlock();
                    std::this_thread::yield();
                    lock.lock();
                    if (FStopped || (!closing && FClosed.load(std::memory_order_relaxed)))
                        return false;
                }
                // The share is held; if the ring itself has no room, it is returned and the
                // drop-one step below makes room.
                if (ReserveRoom(length, position))
                    return true;
                FQueuedBytes.fetch_sub(source.Size + kQueueItemOverhead, std::memory_order_relaxed);
            }
            // The ring has no room left: the oldest writes give theirs.
            bool blocked = false;
            // The share was available but the ring wasn't: dropping one write lets ReclaimLocked
            // advance the head. The worker gives up when nothing can be dropped, because only it
            // could free the rest.
            if (DropOldestLocked(1, blocked) > 0)
                continue;
            if (ownThread)
                return false;
        }
        // A wake-up this thread has deferred must not wait for our room.
        if (FConsumerWaiting.load(std::memory_order_relaxed))
            FNotEmpty.notify_one();
        // Counts writers asleep here; the worker notifies FNotFull after each batch when this is
        // non-zero.
        ++FWaiting;
        FNotFull.wait(lock);
        --FWaiting;
    }
}

// Fields are written first and the word last with release, so the worker, loading the word with
// acquire, sees a complete record. A record held by reference takes its own AddRef, released later
// by the worker or by a drop or clear.
void TVlScheduler::Publish(const TSource& source, uint64_t position, size_t length) {
    uint8_t* r = At(position);
    r[record::Action] = source.Action;
    r[record::Level] = static_cast<uint8_t>(source.Level);
    std::memcpy(r + record::Size, &source.Size, sizeof source.Size);
    void* pointer = nullptr;
    if (source.Item) {
        r[record::Form] = rfImage;
        const TVlPacketItem& item = *source.Item;
        try {
            if (item.HasWire()) {
                std::memcpy(r + record::Payload, item.Wire(), item.WireSize());
            } else {
                TVlPacket& packet = item.Packet();
                // The packet stays locked while it is serialized into the ring.
                TVlPacketLock lock(packet);
                VlWriteWire(packet, r + record::Payload);
            }
        } catch (...) {
            // A failed serialization still has to publish its room, as dropped, so the worker
            // isn't stuck behind a zero word; its share is returned before the exception goes on.
            FQueuedBytes.fetch_sub(source.Size + kQueueItemOverhead, std::memory_order_relaxed);
            Word(r).store(static_cast<uint32_t>(length) | record::kCommitted | record::kDropped,
                          std::memory_order_release);
            throw;
        }
    } else if (source.Packet) {
        r[record::Form] = rfPacket;
        source.Packet->AddRef();
        pointer = source.Packet;
    } else if (source.Command) {
        r[record::Form] = rfCommand;
        source.Command->AddRef();
        pointer = source.Command;
    } else {
        r[record::Form] = rfNone;
    }
    if (pointer)
        std::memcpy(r + record::Payload, &pointer, sizeof pointer);
    Word(r).store(static_cast<uint32_t>(length) | record::kCommitted, std::memory_order_release);
}

// --- the worker's side of the ring (under FLock) ---------------------------------------

namespace {
// A pad runs to the end of the lap: in a 65,536-byte ring a pad at position 131,000 (offset
// 65,464) is 72 bytes long. Otherwise the length is the word without its flags.
size_t LengthAt(uint64_t position, uint32_t word, size_t capacity) noexcept {
    if (word & record::kPad)
        return capacity - (position & (capacity - 1));
    return word & ~record::kFlags;
}
} // namespace

// Visits published records from the head and stops at the tail or at a zero word, because the
// length of an unpublished record can't be known yet; returns where it stopped.
template <class Visit> uint64_t TVlScheduler::WalkLocked(Visit visit) const {
    uint64_t position = FHead.load(std::memory_order_relaxed);
    const uint64_t tail = FTail.load(std::memory_order_acquire);
    while (position != tail) {
        uint8_t* r = At(position);
        const uint32_t word = Word(r).load(std::memory_order_acquire);
        if (word == 0)
            break;
        const size_t length = LengthAt(position, word, FCapacity);
        visit(r, word, length);
        position += length;
    }
    return position;
}

// Copies up to kBatch live records, zeroes every byte consumed and moves FHead past them. All ring
// bytes from the head onward stay zero except published words; a zero word is how a reserved but
// unpublished record is recognised. Dropped records are skipped without counting, since their
// share was returned when they were dropped.
size_t TVlScheduler::TakeLocked(TBatch& batch) {
    uint64_t position = FHead.load(std::memory_order_relaxed);
    const uint64_t tail = FTail.load(std::memory_order_acquire);
    size_t count = 0;
    int64_t freed = 0;
    batch.Bytes.clear();
    while (position != tail && count < kBatch) {
        uint8_t* r = At(position);
        const uint32_t word = Word(r).load(std::memory_order_acquire);
        if (word == 0)
            break; // reserved, not yet published
        const size_t length = LengthAt(position, word, FCapacity);
        // Only the pad's word is non-zero: the bytes after it were zeroed when the previous lap's
        // records were taken.
        if (word & record::kPad) {
            Word(r).store(0, std::memory_order_relaxed);
            position += length;
            continue;
        }
        if (!(word & record::kDropped)) {
            TBatch::TEntry& entry = batch.Entries[count++];
            entry.Action = static_cast<TVlSchedulerAction>(r[record::Action]);
            entry.Level = static_cast<TVlLevel>(r[record::Level]);
            entry.Form = static_cast<TRecordForm>(r[record::Form]);
            entry.Size = RecordSize(r);
            entry.Pointer = nullptr;
            entry.WireSize = 0;
            if (entry.Form == rfImage) {
                entry.WireSize = VlImageSize(r + record::Payload);
                entry.Offset = batch.Bytes.size();
                batch.Bytes.insert(batch.Bytes.end(), r + record::Payload,
                                   r + record::Payload + entry.WireSize);
            } else if (entry.Form != rfNone) {
                std::memcpy(&entry.Pointer, r + record::Payload, sizeof entry.Pointer);
            }
            freed += entry.Size + kQueueItemOverhead;
        }
        std::memset(r, 0, length);
        position += length;
    }
    FHead.store(position, std::memory_order_release);
    if (freed != 0)
        FQueuedBytes.fetch_sub(freed, std::memory_order_relaxed);
    return count;
}

// Marks live write records as dropped, oldest first, until `size` counted bytes are freed; other
// actions are stepped over and kept. It stops at the first unpublished record and reports it
// through `blocked`. Dropped records stay in place until ReclaimLocked or TakeLocked passes them.
// Returns the bytes freed, overhead included, so size 1 drops exactly one write if there is one.
int64_t TVlScheduler::DropOldestLocked(int64_t size, bool& blocked) {
    uint64_t position = FHead.load(std::memory_order_relaxed);
    const uint64_t tail = FTail.load(std::memory_order_acquire);
    int64_t freed = 0;
    blocked = false;
    while (position != tail && freed < size) {
        uint8_t* r = At(position);
        const uint32_t word = Word(r).load(std::memory_order_acquire);
        if (word == 0) {
            blocked = true;
            break;
        }
        // Other actions are never dropped.
        if (!(word & (record::kPad | record::kDropped)) && r[record::Action] == saWritePacket) {
            ReleaseRecordState(r);
            Word(r).store(word | record::kDropped, std::memory_order_relaxed);
            freed += RecordSize(r) + kQueueItemOverhead;
            FDropped.fetch_add(1, std::memory_order_relaxed);
        }
        position += LengthAt(position, word, FCapacity);
    }
    if (freed != 0)
        FQueuedBytes.fetch_sub(freed, std::memory_order_relaxed);
    ReclaimLocked();
    return freed;
}

// Moves the head over leading pads and dropped records, zeroing them, up to the first live or
// unpublished record; this is what turns drops into free ring room.
void TVlScheduler::ReclaimLocked() noexcept {
    uint64_t position = FHead.load(std::memory_order_relaxed);
    const uint64_t tail = FTail.load(std::memory_order_acquire);
    while (position != tail) {
        uint8_t* r = At(position);
        const uint32_t word = Word(r).load(std::memory_order_acquire);
        if (word == 0 || !(word & (record::kPad | record::kDropped)))
            break;
        const size_t length = LengthAt(position, word, FCapacity);
        std::memset(r, 0, (word & record::kPad) ? sizeof(uint32_t) : length);
        position += length;
    }
    FHead.store(position, std::memory_order_release);
}

// Releases every published live record and returns its share; records behind an unpublished one
// stay, which is why DiscardAll repeats.
void TVlScheduler::ClearLocked() {
    int64_t freed = 0;
    const uint64_t position = WalkLocked([&](uint8_t* r, uint32_t word, size_t length) {
        if (!(word & (record::kPad | record::kDropped))) {
            ReleaseRecordState(r);
            freed += RecordSize(r) + kQueueItemOverhead;
        }
        std::memset(r, 0, (word & record::kPad) ? sizeof(uint32_t) : length);
    });
    FHead.store(position, std::memory_order_release);
    if (freed != 0)
        FQueuedBytes.fetch_sub(freed, std::memory_order_relaxed);
}

// Repeats until the head meets the tail, when every reservation has been published and cleared: 64
// spins with Pause, then yields.
void TVlScheduler::DiscardAll() {
    for (int spins = 0;; ++spins) {
        {
            std::lock_guard lock(FLock);
            ClearLocked();
            if (FHead.load(std::memory_order_relaxed) == FTail.load(std::memory_order_acquire))
                break;
        }
        // A writer is between its reservation and its publication.
        if (spins < 64)
            Pause();
        else
            std::this_thread::yield();
    }
    FNotFull.notify_all();
}

void TVlScheduler::Clear() {
    {
        std::lock_guard lock(FLock);
        ClearLocked();
    }
    FNotFull.notify_all();
}

void TVlScheduler::WakeWriters() {
    // Taking the lock orders the wake-up after a waiter's check of the failed flag.
    { std::lock_guard lock(FLock); }
    FNotFull.notify_all();
}

// A relaxed snapshot that can be stale by the time it is used.
int64_t TVlScheduler::QueuedBytes() const {
    return FQueuedBytes.load(std::memory_order_relaxed);
}

size_t TVlScheduler::WaitingWriters() const {
    std::lock_guard lock(FLock);
    return FWaiting;
}

// Counts published records that are neither pads nor dropped; records behind an unpublished one
// aren't counted.
size_t TVlScheduler::QueuedCount() const {
    std::lock_guard lock(FLock);
    size_t count = 0;
    WalkLocked([&](uint8_t*, uint32_t word, size_t) {
        if (!(word & (record::kPad | record::kDropped)))
            ++count;
    });
    return count;
}

// Takes a batch under FLock and runs it with the lock released. An empty take with head different
// from tail means a reservation is still being filled, so the worker yields and retries; it exits
// only when stopped with nothing pending. Before sleeping it spins, then announces itself in
// FConsumerWaiting and rechecks the tail under the lock.
void TVlScheduler::Execute() {
    tlsScheduler = this;
    TBatch& batch = *FBatch;
    for (;;) {
        size_t count = 0;
        bool waiters = false;
        {
            std::unique_lock lock(FLock);
            count = TakeLocked(batch);
            if (count == 0) {
                const bool pending =
                    FTail.load(std::memory_order_seq_cst) != FHead.load(std::memory_order_relaxed);
                if (!pending && FStopped)
                    return;
                lock.unlock();
                if (pending) {
                    // A writer is copying its record in; it holds no lock meanwhile.
                    std::this_thread::yield();
                    continue;
                }
                // A burst of log calls often goes on a moment later: watch the queue for a
                // few microseconds first, so the writers don't pay a wake-up for each
                // packet that finds the worker asleep.
                SpinForWork();
                lock.lock();
                FConsumerWaiting.store(true, std::memory_order_seq_cst);
                while (!FStopped &&
                       FTail.load(std::memory_order_seq_cst) == FHead.load(std::memory_order_relaxed))
                    FNotEmpty.wait(lock);
                FConsumerWaiting.store(false, std::memory_order_relaxed);
                continue;
            }
            // Taking a batch freed room, so writers blocked in EnqueueSlow are woken.
            waiters = FWaiting > 0;
        }
        if (waiters)
            FNotFull.notify_all();
        for (size_t i = 0; i < count; ++i) {
            // Read before the record runs, so a transport failure during a stop discards the rest:
            // the remaining entries are released (commands marked done) and the ring is emptied.
            const bool stoppedAtStart = FStopped.load(std::memory_order_acquire);
            RunRecord(batch, i);
            if (stoppedAtStart && FProtocol.Failed()) {
                // Stopping and the transport is gone: what is left would only fail.
                for (size_t j = i + 1; j < count; ++j)
                    batch.ReleaseState(j);
                DiscardAll();
                return;
            }
        }
        // Drops the buffer when one large batch grew it past kMaxKeptBody, so the memory isn't
        // kept for the life of the worker.
        if (batch.Bytes.capacity() > TVlBinaryFormatter::kMaxKeptBody)
            std::vector<uint8_t>().swap(batch.Bytes);
    }
}

// Polls the queue for up to kSpinMicroseconds, reading the clock only once per 64 polls.
void TVlScheduler::SpinForWork() noexcept {
    using namespace std::chrono;
    const auto until = steady_clock::now() + microseconds(kSpinMicroseconds);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (FTail.load(std::memory_order_acquire) != FHead.load(std::memory_order_relaxed) ||
                FStopped.load(std::memory_order_relaxed))
                return;
            Pause();
        }
        if (steady_clock::now() >= until)
            return;
    }
}

// An image entry is decoded from the batch's bytes with the shared decoder. Exceptions are
// swallowed, and ReleaseState always runs after, so a dispatcher waiting on a command returns even
// when the dispatch threw.
void TVlScheduler::RunRecord(TBatch& batch, size_t index) {
    const TBatch::TEntry& entry = batch.Entries[index];
    try {
        switch (entry.Action) {
        case saConnect:
            FProtocol.ConnectSync();
            break;
        case saWritePacket:
            if (entry.Form == rfImage) {
                const TVlPacketItem item(batch.Bytes.data() + entry.Offset, entry.WireSize, entry.Level,
                                         entry.Size, batch.Decoder);
                FProtocol.WritePacketSync(item);
            } else if (entry.Form == rfPacket) {
                FProtocol.WritePacketSync(TVlPacketItem(*static_cast<TVlPacket*>(entry.Pointer)));
            }
            break;
        case saDisconnect:
            FProtocol.DisconnectSync();
            break;
        case saDispatch:
            if (entry.Form == rfCommand)
                FProtocol.DispatchSync(*static_cast<TVlProtocolCommand*>(entry.Pointer));
            break;
        }
    } catch (...) {
        // Failures were reported through the error event; the thread must go on.
    }
    batch.ReleaseState(index);
}

// --- protocol ------------------------------------------------------------------------

TVlProtocol::TVlProtocol() : FOptions(std::make_unique<TVlLookupTable>()) {
    // Applies the FBacklogQueue value the object starts with; LoadOptions sets it again from the
    // options.
    FQueue.SetBacklog(FBacklogQueue);
}

TVlProtocol::~TVlProtocol() {
    // Concrete protocols have shut down already; this only frees what is left without
    // calling a hook, which no longer exists here.
    FRunning.store(nullptr, std::memory_order_release);
    if (FScheduler) {
        FScheduler->Clear();
        FScheduler->Stop();
        FScheduler.reset();
    }
    ReleaseBacklog();
}

// noexcept, so errors from Disconnect are swallowed; the backlog is released either way.
void TVlProtocol::Shutdown() noexcept {
    try {
        {
            std::lock_guard lock(*FLock);
            FOptions->Clear();
        }
        Disconnect();
    } catch (...) {
    }
    ReleaseBacklog();
}

// Runs once: later calls are ignored, even with different options. ParseOptions fills the table
// that LoadOptions reads.
void TVlProtocol::Initialize(std::string_view optionText) {
    std::lock_guard lock(*FLock);
    if (FInitialized)
        return;
    ParseOptions(optionText);
    LoadOptions();
    FInitialized = true;
}

// FConnectionLock serialises Connect with Disconnect. The scheduler is created on the first async
// connect and reused afterwards; FRunning stays null until the connect record is queued, so that
// record is the first one.
void TVlProtocol::Connect() {
    std::lock_guard connection(FConnectionLock);
    std::lock_guard lock(*FLock);
    if (FAsyncEnabled) {
        if (!FRunning.load(std::memory_order_relaxed)) {
            if (!FScheduler)
                FScheduler = std::make_unique<TVlScheduler>(*this, FAsyncQueue, FAsyncThrottle);
            FScheduler->Start();
            FScheduler->Schedule(saConnect, nullptr, nullptr);
            // Writers come in only now, behind the connect.
            FRunning.store(FScheduler.get(), std::memory_order_release);
        }
    } else {
        ConnectSync();
    }
}

// The exchange lets only one caller close the scheduler. Close queues the disconnect as the last
// record, and Stop waits for the worker to run everything before it.
void TVlProtocol::Disconnect() {
    std::lock_guard connection(FConnectionLock);
    TVlScheduler* scheduler = nullptr;
    {
        std::lock_guard lock(*FLock);
        if (!FAsyncEnabled) {
            DisconnectSync();
            return;
        }
        scheduler = FRunning.exchange(nullptr, std::memory_order_acq_rel);
        if (!scheduler)
            return;
        // Writers that read FRunning before are turned away by the queue itself.
        scheduler->Close(saDisconnect, FAsyncClearOnDisconnect);
    }
    // Joined without the protocol lock: the thread's error handler may log through this
    // protocol (which drops the packet now that it is disconnected).
    scheduler->Stop();
}

void TVlProtocol::WritePacket(TVlPacket& packet) {
    WriteItem(TVlPacketItem(packet));
}

// Packets below the level are dropped first. In async mode only a refusal of a packet larger than
// async.queue raises an error: with async.queue at 1000, a 1500-byte packet throws, while one
// refused because the queue is closed is dropped silently. FScheduler is kept after Disconnect,
// which is what keeps the loaded pointer valid.
void TVlProtocol::WriteItem(const TVlPacketItem& item) {
    if (item.Level() < FLevel)
        return;
    if (FAsyncEnabled) {
        // Into the queue without the protocol lock: the scheduler outlives every writer
        // that found it running, and turns away those that come after its disconnect.
        // No lock is held here: without a scope of the caller's (the core opens one around
        // its lock) the worker is woken at once.
        TVlScheduler* scheduler = FRunning.load(std::memory_order_acquire);
        if (!scheduler)
            return;
        if (!scheduler->ScheduleWrite(item) && item.Size() > FAsyncQueue)
            throw EVlProtocolError("The packet (" + std::to_string(item.Size()) +
                                       " bytes) is larger than async.queue (" + std::to_string(FAsyncQueue) +
                                       " bytes)",
                                   GetName(), OptionText());
        return;
    }
    // Synchronous writes are serialised by the protocol lock, which ShareLock may point at a
    // caller's lock.
    std::lock_guard lock(*FLock);
    WritePacketSync(item);
}

// Only synchronous protocols share the caller's lock; async ones keep their own, since the worker
// takes it on another thread.
void TVlProtocol::ShareLock(TVlLock& lock) noexcept {
    if (!FAsyncEnabled)
        FLock = &lock;
}

void TVlProtocol::Dispatch(TVlProtocolCommand& command) {
    // The command may write into the caller's stream: wait until the scheduler is done
    // with it, outside the protocol lock.
    if (BeginDispatch(command))
        command.WaitDone();
}

// True only when the command was queued and the caller isn't the worker, i.e. when the caller must
// wait. Sync dispatch runs inline and returns false; with no running scheduler the command is
// neither run nor waited on.
bool TVlProtocol::BeginDispatch(TVlProtocolCommand& command) {
    std::lock_guard lock(*FLock);
    if (!FAsyncEnabled) {
        DispatchSync(command);
        return false;
    }
    // The scheduler thread itself can't wait for its own queue.
    TVlScheduler* scheduler = FRunning.load(std::memory_order_relaxed);
    return scheduler && scheduler->Schedule(saDispatch, nullptr, &command) && !scheduler->OnSchedulerThread();
}

// The builder's output is stripped of the name and the surrounding parentheses: for a 3-character
// name and an 8-character text, the substring starts at 4 and takes 3 characters. A text shorter
// than the name plus 2 is returned unchanged.
std::string TVlProtocol::OptionText() {
    TVlConnectionsBuilder builder;
    const std::string name = GetName();
    builder.BeginProtocol(name);
    BuildOptions(builder);
    builder.EndProtocol();
    std::string text = builder.Connections();
    // Only the part between the parentheses.
    if (text.size() >= name.size() + 2)
        text = text.substr(name.size() + 1, text.size() - name.size() - 2);
    return text;
}

// Returns a copy, so the handler is invoked without FEventLock held.
TVlProtocolErrorEvent TVlProtocol::OnError() const {
    std::lock_guard lock(FEventLock);
    return FOnError;
}

void TVlProtocol::SetOnError(TVlProtocolErrorEvent handler) {
    std::lock_guard lock(FEventLock);
    FOnError = std::move(handler);
}

void TVlProtocol::SetNames(std::string hostName, std::string appName) {
    std::lock_guard lock(FEventLock);
    FHostName = std::move(hostName);
    FAppName = std::move(appName);
}

std::string TVlProtocol::HostName() const {
    std::lock_guard lock(FEventLock);
    return FHostName;
}

std::string TVlProtocol::AppName() const {
    std::lock_guard lock(FEventLock);
    return FAppName;
}

void TVlProtocol::SetTickSource(TVlTickSource source) {
    std::lock_guard lock(FEventLock);
    FTickSource = std::move(source);
}

// The source is copied under the lock and called after it is released; with no source set, the
// steady-clock tick is used.
uint32_t TVlProtocol::TickCount() const {
    TVlTickSource source;
    {
        std::lock_guard lock(FEventLock);
        source = FTickSource;
    }
    return source ? source() : VlTickCount();
}

// --- options ---------------------------------------------------------------------------

void TVlProtocol::ParseOptions(std::string_view optionText) {
    // On any parse error the option table is cleared, so no partial set is loaded, and the error
    // is rethrown.
    try {
        TVlOptionsParser parser;
        const std::string protocolName = GetName();
        parser.Parse(
            protocolName, optionText,
            [this](TVlOptionsParser&, const std::string& protocol, const std::string& key,
                   const std::string& value) {
                // The shorthand expands to the two backlog keys: a size above 0 enables the
                // backlog with that queue size, and 0 or less disables it with queue "0".
                if (key == "backlog") {
                    FOptions->Put(key, value);
                    const bool enabled = TVlLookupTable::SizeToLong(value, 0) > 0;
                    FOptions->Add("backlog.enabled", enabled ? "true" : "false");
                    FOptions->Add("backlog.queue", enabled ? std::string_view(value) : std::string_view("0"));
                } else if (key == "flushon") {
                    FOptions->Put(key, value);
                    FOptions->Add("backlog.flushon", value);
                } else if (key == "keepopen") {
                    FOptions->Put(key, value);
                    FOptions->Add("backlog.keepopen", value);
                } else if (!IsValidOption(key)) {
                    throw EVarloError("Option \"" + std::string(key) + "\" not available for protocol \"" +
                                      AsciiLower(protocol) + "\"");
                } else {
                    FOptions->Put(key, value);
                }
            });
    } catch (...) {
        FOptions->Clear();
        throw;
    }
}

// Matched exactly against kCommonOptions.
bool TVlProtocol::IsValidOption(std::string_view key) const {
    return std::find(std::begin(kCommonOptions), std::end(kCommonOptions), key) != std::end(kCommonOptions);
}

// Reads every common option with its default. FKeepOpen is false only when the backlog is on
// without keepopen; then ConnectSync does nothing and ForwardPacket connects and disconnects
// around each write.
void TVlProtocol::LoadOptions() {
    FLevel = GetLevelOption("level", lvDebug);
    FCaption = GetStringOption("caption", GetName());
    FReconnect = GetBooleanOption("reconnect", false);
    FReconnectInterval = GetTimespanOption("reconnect.interval", 0);
    FBacklogEnabled = GetBooleanOption("backlog.enabled", false);
    FBacklogQueue = GetSizeOption("backlog.queue", 2048);
    FBacklogFlushOn = GetLevelOption("backlog.flushon", lvError);
    FBacklogKeepOpen = GetBooleanOption("backlog.keepopen", false);
    FAsyncEnabled = GetBooleanOption("async.enabled", false);
    FAsyncThrottle = GetBooleanOption("async.throttle", true);
    FAsyncQueue = GetSizeOption("async.queue", 2048);
    FAsyncClearOnDisconnect = GetBooleanOption("async.clearondisconnect", false);
    FQueue.SetOnDelete([](TVlPacketQueue&, TVlPacket* packet) { packet->Release(); });
    FQueue.SetBacklog(FBacklogQueue);
    FKeepOpen = !FBacklogEnabled || FBacklogKeepOpen;
}

// Sizes are written divided by 1024, e.g. 2,097,152 bytes as 2048.
void TVlProtocol::BuildOptions(TVlConnectionsBuilder& builder) {
    builder.AddOption("async.enabled", FAsyncEnabled);
    builder.AddOption("async.clearondisconnect", FAsyncClearOnDisconnect);
    builder.AddOption("async.queue", static_cast<int64_t>(FAsyncQueue / 1024));
    builder.AddOption("async.throttle", FAsyncThrottle);
    builder.AddOption("backlog.enabled", FBacklogEnabled);
    builder.AddOption("backlog.flushon", FBacklogFlushOn);
    builder.AddOption("backlog.keepopen", FBacklogKeepOpen);
    builder.AddOption("backlog.queue", static_cast<int64_t>(FBacklogQueue / 1024));
    builder.AddOption("level", FLevel);
    builder.AddOption("reconnect", FReconnect);
    builder.AddOption("reconnect.interval", static_cast<int64_t>(FReconnectInterval));
    builder.AddOption("caption", std::string_view(FCaption));
}

// Each getter forwards the key and the caller's default to the option table.
bool TVlProtocol::GetBooleanOption(std::string_view key, bool defaultValue) const {
    return FOptions->GetBooleanValue(key, defaultValue);
}
int32_t TVlProtocol::GetIntegerOption(std::string_view key, int32_t defaultValue) const {
    return FOptions->GetIntegerValue(key, defaultValue);
}
int64_t TVlProtocol::GetSizeOption(std::string_view key, int64_t defaultKb) const {
    return FOptions->GetSizeValue(key, defaultKb);
}
uint32_t TVlProtocol::GetTimespanOption(std::string_view key, int64_t defaultSeconds) const {
    return FOptions->GetTimespanValue(key, defaultSeconds);
}
TVlLevel TVlProtocol::GetLevelOption(std::string_view key, TVlLevel defaultValue) const {
    return FOptions->GetLevelValue(key, defaultValue);
}
TVlFileRotate TVlProtocol::GetRotateOption(std::string_view key, TVlFileRotate defaultValue) const {
    return FOptions->GetRotateValue(key, defaultValue);
}
std::string TVlProtocol::GetStringOption(std::string_view key, std::string_view defaultValue) const {
    return FOptions->GetStringValue(key, defaultValue);
}
TVlBytes TVlProtocol::GetBytesOption(std::string_view key, size_t size) const {
    return FOptions->GetBytesValue(key, size);
}
bool TVlProtocol::HasOption(std::string_view key) const {
    return FOptions->Contains(key);
}

// --- the synchronous state machine ---------------------------------------------------

void TVlProtocol::ReleaseBacklog() {
    FQueue.Clear();
}

// The backlog is dropped and the state marked disconnected before InternalDisconnect, so a
// throwing disconnect still leaves the protocol disconnected. The reconnect tick is set either
// way, so the next attempt waits a full interval from now.
void TVlProtocol::ResetConnection() {
    ReleaseBacklog();
    FConnected.store(false, std::memory_order_release);
    try {
        InternalDisconnect();
    } catch (...) {
        FReconnectTickCount = TickCount();
        throw;
    }
    FReconnectTickCount = TickCount();
}

// Does nothing when already connected, or when the connection isn't kept open (ForwardPacket
// connects then). A failure is reported through FailConnection instead of escaping.
void TVlProtocol::ConnectSync() {
    if (FConnected || !FKeepOpen)
        return;
    try {
        InternalConnect();
        FConnected.store(true, std::memory_order_release);
        FFailed.store(false, std::memory_order_release);
    } catch (const std::exception& e) {
        FailConnection(e.what());
    }
}

// An error from the reset is swallowed, so the message reported is the original one.
void TVlProtocol::FailConnection(const std::string& message) {
    try {
        ResetConnection();
    } catch (...) {
        // the failure reported is the one that came first
    }
    HandleProtocolException(message);
}

// When not connected there is nothing to close, but the backlog is still released.
void TVlProtocol::DisconnectSync() {
    if (!FConnected) {
        ReleaseBacklog();
        return;
    }
    try {
        ResetConnection();
    } catch (const std::exception& e) {
        HandleProtocolException(e.what());
    }
}

// A command is silently skipped while disconnected.
void TVlProtocol::DispatchSync(TVlProtocolCommand& command) {
    if (!FConnected)
        return;
    try {
        InternalDispatch(command);
    } catch (const std::exception& e) {
        HandleProtocolException(e.what());
    }
}

void TVlProtocol::WritePacketSync(const TVlPacketItem& item) {
    if (!FBacklogEnabled && FConnected.load(std::memory_order_relaxed)) {
        // Open and without a backlog (so kept open): what ForwardPacket does for it.
        try {
            WriteToTransport(item);
        } catch (const EVlPacketRejectedError& e) {
            ReportProtocolError(e.what());
        } catch (const std::exception& e) {
            FailConnection(e.what());
        }
        return;
    }
    // Kept open, disconnected and without reconnect: the packet is dropped.
    if (!FConnected && !FReconnect && FKeepOpen)
        return;           // failed before and never retried
    std::string rejected; // reported once the packets after it are written
    try {
        if (FBacklogEnabled) {
            // Packets below flushon, and control packets, wait in the backlog with their own
            // reference; a packet at or above flushon first sends the backlog oldest first, then
            // itself. With flushon at error, debug and info packets queue up until an error
            // arrives.
            if (item.Level() < FBacklogFlushOn || item.Level() == lvControl) {
                TVlPacket& packet = item.Packet();
                packet.AddRef();
                FQueue.Push(&packet);
                return;
            }
            while (TVlPacket* queued = FQueue.Pop()) {
                TVlPacketRef<> hold(queued);
                ForwardPacket(TVlPacketItem(*queued), false, rejected);
            }
        }
        // Without keepopen this packet connects, is written and disconnects again.
        ForwardPacket(item, !FKeepOpen, rejected);
    } catch (const std::exception& e) {
        FailConnection(e.what());
        return;
    }
    // The first rejection is reported only after every packet in the flush was tried.
    if (!rejected.empty())
        ReportProtocolError(rejected);
}

// When disconnected, a kept-open connection retries only once the reconnect interval has passed,
// while a per-write connection connects now and lets errors reach WritePacketSync. If still
// disconnected, the packet is dropped. Only the first rejection is recorded.
void TVlProtocol::ForwardPacket(const TVlPacketItem& item, bool disconnect, std::string& rejected) {
    if (!FConnected) {
        if (FKeepOpen) {
            ReconnectIfDue();
        } else {
            InternalConnect();
            FConnected.store(true, std::memory_order_release);
            FFailed.store(false, std::memory_order_release);
        }
    }
    if (!FConnected)
        return;
    try {
        WriteToTransport(item);
    } catch (const EVlPacketRejectedError& e) {
        if (rejected.empty())
            rejected = e.what();
    }
    if (disconnect) {
        FConnected.store(false, std::memory_order_release);
        InternalDisconnect();
    }
}

// The wire bytes are used only when the item has them and the transport accepts them; otherwise
// the packet is written under its lock.
void TVlProtocol::WriteToTransport(const TVlPacketItem& item) {
    if (item.HasWire() && AcceptsWire()) {
        InternalWriteWire(item); // bytes only: the packet itself isn't read
    } else {
        TVlPacket& packet = item.Packet();
        TVlPacketLock lock(packet);
        InternalWritePacket(packet);
    }
}

// An interval of 0 retries on every call. Unsigned subtraction spans the tick wrap: last
// 4,294,967,000 and now 200 give 496. A failed attempt marks the protocol failed and resets, which
// restarts the interval.
void TVlProtocol::ReconnectIfDue() {
    if (FReconnectInterval != 0 &&
        static_cast<uint32_t>(TickCount() - FReconnectTickCount) < FReconnectInterval)
        return;
    bool connected = false;
    try {
        connected = InternalReconnect();
    } catch (...) {
        connected = false;
    }
    FConnected.store(connected, std::memory_order_release);
    FFailed.store(!connected, std::memory_order_release);
    if (!connected) {
        try {
            ResetConnection();
        } catch (...) {
        }
    }
}

// The default reconnect is a fresh connect; ReconnectIfDue treats a throw as not connected.
bool TVlProtocol::InternalReconnect() {
    InternalConnect();
    return true;
}

void TVlProtocol::InternalDispatch(TVlProtocolCommand&) {}

// The default falls back to writing the packet, so transports that accept wire bytes supply their
// own.
void TVlProtocol::InternalWriteWire(const TVlPacketItem& item) {
    TVlPacket& packet = item.Packet();
    TVlPacketLock lock(packet);
    InternalWritePacket(packet);
}

// The names are copied under FEventLock; the header goes straight to InternalWritePacket,
// bypassing level, backlog and queue.
void TVlProtocol::WriteLogHeader() {
    auto header = MakePacket<TVlLogHeader>();
    {
        std::lock_guard lock(FEventLock);
        header->SetHostName(FHostName);
        header->SetAppName(FAppName);
    }
    InternalWritePacket(*header);
}

void TVlProtocol::HandleProtocolException(const std::string& message) {
    FFailed.store(true, std::memory_order_release);
    // Writers blocked on a full queue must not wait for a transport that is gone. This
    // runs on the scheduler thread, whose scheduler Disconnect may have taken already.
    if (FAsyncEnabled && tlsScheduler)
        tlsScheduler->WakeWriters();
    ReportProtocolError(message);
}

// Synchronous protocols throw the error to the caller of the write or connect. Async ones pass it
// to the error handler, if one is set, and swallow anything the handler throws, because the worker
// must keep running.
void TVlProtocol::ReportProtocolError(const std::string& message) {
    EVlProtocolError error(message, GetName(), OptionText());
    if (!FAsyncEnabled)
        throw error;
    if (TVlProtocolErrorEvent handler = OnError()) {
        try {
            handler(*this, error);
        } catch (...) {
        }
    }
}

// --- registry --------------------------------------------------------------------------

void RegisterBuiltinProtocols(); // VlBuiltinProtocols.cpp

namespace {

// A function-local static, built on first use.
struct TRegistry {
    std::mutex Lock;
    std::vector<std::pair<std::string, TVlProtocolFactory::TVlProtocolClass>> Items;
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// Registers the built-in protocols once per process, before the first lookup.
void EnsureBuiltins() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterBuiltinProtocols(); });
}

} // namespace

// An empty name or an empty class is ignored; registering a name again replaces its class, so each
// key appears at most once.
void TVlProtocolFactory::RegisterProtocol(std::string_view name, TVlProtocolClass protocolClass) {
    const std::string key = NormalName(name);
    if (key.empty() || !protocolClass)
        return;
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    for (auto& item : registry.Items) {
        if (item.first == key) {
            item.second = std::move(protocolClass);
            return;
        }
    }
    registry.Items.emplace_back(key, std::move(protocolClass));
}

bool TVlProtocolFactory::IsRegistered(std::string_view name) {
    EnsureBuiltins();
    const std::string key = NormalName(name);
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    return std::any_of(registry.Items.begin(), registry.Items.end(),
                       [&](const auto& item) { return item.first == key; });
}

// The creator is copied under the registry lock and called after it is released. An unknown name
// throws; an Initialize error propagates, and the unique_ptr frees the new protocol.
std::unique_ptr<TVlProtocol> TVlProtocolFactory::GetProtocol(std::string_view name,
                                                             std::string_view options) {
    EnsureBuiltins();
    const std::string key = NormalName(name);
    TVlProtocolClass creator;
    {
        TRegistry& registry = Registry();
        std::lock_guard lock(registry.Lock);
        for (const auto& item : registry.Items)
            if (item.first == key)
                creator = item.second;
    }
    if (!creator)
        throw EVarloError("Protocol \"" + std::string(name) + "\" not found");
    std::unique_ptr<TVlProtocol> protocol = creator();
    protocol->Initialize(options);
    return protocol;
}

} // namespace varlo
