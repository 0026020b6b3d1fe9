/*
 * One reader thread cuts the stream into batches of whole packets, each at least FBatchBytes long,
 * and queues them with consecutive sequence numbers. Several decoder threads turn batches into
 * packets in parallel and file the results by sequence. Next hands the batches out strictly in
 * that order. FLock guards all shared state: the work queue, the done map, the in-flight counters,
 * and the free buffers and packet lists that are reused across batches. Stop, which the destructor
 * calls, wakes every wait and joins every thread.
 */
#include "console/PacketBatchReaderUnit.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstring>

#include "console/ByteReaders.h"
#include "console/EntryArenaUnit.h"
#include "console/LogEntryUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"
#include "varlo/VlMethodScope.h"
#include "varlo/VlStreams.h"

VL_UNIT_SESSION("PacketBatchReader");

namespace console {

namespace {

// The smallest stream rest that can still hold a packet (the factory's rule).
constexpr int64_t kMinPacketRest = 14;
// A decoding thread's string pool shares the strings of its last few batches: repeated
// names and titles are near one another in a log, and a table that small stays in the
// cache and holds no handle to each of millions of distinct titles.
constexpr int32_t kDecoderPoolCapacity = 16384;
constexpr int kBatchesPerPool = 4;

} // namespace

// Counts the CPUs in this thread's affinity mask and falls back to hardware_concurrency when the
// mask can't be read. Both paths give at least 1, because hardware_concurrency may report 0.
int TPacketBatchReader::UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// A decoder count below 1 counts as 1, and a batchBytes of 0 becomes 1. FMaxInFlight bounds the
// batches cut but not yet taken by Next: 4 decoders give 6.
TPacketBatchReader::TPacketBatchReader(varlo::TVlStream& stream, int64_t streamSize, int decoders,
                                       size_t batchBytes)
    : FStream(stream), FStreamSize(streamSize), FBatchBytes(std::max<size_t>(batchBytes, 1)),
      FMaxInFlight(static_cast<uint64_t>(std::max(decoders, 1)) + 2) {
    VL_METHOD();
    try {
        for (int i = 0; i < std::max(decoders, 1); ++i)
            FDecoders.emplace_back([this] { Decode(); });
        FStreamThread = std::thread([this] { ReadStream(); });
    } catch (...) {
        // If starting a thread throws, the threads already running are stopped and joined before
        // rethrowing, since destroying a joinable std::thread terminates the program.
        Stop();
        throw;
    }
}

TPacketBatchReader::~TPacketBatchReader() {
    VL_METHOD();
    Stop();
}

void TPacketBatchReader::Stop() {
    VL_METHOD();
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWorkReady.notify_all();
    FRoom.notify_all();
    FBatchReady.notify_all();
    if (FStreamThread.joinable())
        FStreamThread.join();
    for (auto& decoder : FDecoders)
        if (decoder.joinable())
            decoder.join();
    FDecoders.clear();
}

void TPacketBatchReader::Emit(TWork work) {
    std::unique_lock lock(FLock);
    // FProduced - FNextOut is the number of batches emitted but not yet returned by Next, so the
    // reader blocks here when consumers fall behind. When stopping, the work is dropped together
    // with its buffer.
    FRoom.wait(lock, [this] { return FStopping || FProduced - FNextOut < FMaxInFlight; });
    if (FStopping)
        return;
    // Numbers are assigned under the lock in cutting order, with no gaps, which is what lets Next
    // wait for exactly FNextOut.
    work.Sequence = FProduced++;
    FQueue.push_back(std::move(work));
    lock.unlock();
    FWorkReady.notify_one();
}

// Returns a recycled buffer if one is free, else a new uninitialised one. Only buffers of exactly
// BufferCapacity are ever recycled (see Decode).
std::unique_ptr<uint8_t[]> TPacketBatchReader::TakeBuffer() {
    {
        std::lock_guard lock(FLock);
        if (!FFreeBuffers.empty()) {
            std::unique_ptr<uint8_t[]> buffer = std::move(FFreeBuffers.back());
            FFreeBuffers.pop_back();
            return buffer;
        }
    }
    return std::make_unique_for_overwrite<uint8_t[]>(BufferCapacity());
}

void TPacketBatchReader::ReadStream() {
    VL_METHOD();
    pthread_setname_np(pthread_self(), "vl-log-read");
    // The batch being cut: bytes [0, length) read, packets found in [0, scan).
    size_t capacity = BufferCapacity();
    auto bytes = TakeBuffer();
    size_t length = 0;
    size_t scan = 0;
    int32_t count = 0;
    int64_t start = 0;
    std::exception_ptr error;

    // Makes the first need bytes of the batch present; false at the end of the stream.
    auto fill = [&](size_t need) {
        if (need > capacity) {
            const size_t grown = std::max(need, capacity + capacity / 2);
            auto larger = std::make_unique_for_overwrite<uint8_t[]>(grown);
            std::memcpy(larger.get(), bytes.get(), length);
            bytes = std::move(larger);
            capacity = grown;
        }
        while (length < need) {
            const size_t n = FStream.Read(bytes.get() + length, capacity - length);
            // A zero read before need is reached means the stream ended before FStreamSize said it
            // would.
            if (n == 0)
                return false;
            length += n;
        }
        return true;
    };
    auto stopping = [this] {
        std::lock_guard lock(FLock);
        return FStopping;
    };

    try {
        for (;;) {
            const int64_t position = start + static_cast<int64_t>(scan);
            // A tail shorter than kMinPacketRest ends reading quietly, without an error.
            if (position + kMinPacketRest > FStreamSize)
                break;
            if (!fill(scan + kPacketHeaderSize))
                throw EPacketReadError("Stream read error");
            // The packet's body size is the int32 at offset 2 of its header.
            const int32_t size = varlo::GetI32(bytes.get() + scan + 2);
            if (size < 0) {
                // The decoder raises the factory's error for this header.
                scan += kPacketHeaderSize;
                ++count;
                break;
            }
            // The cut-off packet is not counted, so decoding ends at the last whole packet.
            if (position + kPacketHeaderSize + int64_t{size} > FStreamSize)
                break; // a packet cut off at the end
            const size_t packetEnd = scan + kPacketHeaderSize + static_cast<size_t>(size);
            if (!fill(packetEnd))
                throw EPacketReadError("Stream read error");
            scan = packetEnd;
            ++count;
            if (scan >= FBatchBytes) {
                if (stopping())
                    return;
                // Bytes read past the last whole packet carry over to the next batch. When they
                // exceed BufferCapacity, a larger buffer is allocated, and that buffer is never
                // recycled.
                const size_t rest = length - scan;
                size_t nextCapacity = std::max(BufferCapacity(), rest);
                auto next = nextCapacity == BufferCapacity()
                                ? TakeBuffer()
                                : std::make_unique_for_overwrite<uint8_t[]>(nextCapacity);
                std::memcpy(next.get(), bytes.get() + scan, rest);
                // Sequence 0 is a placeholder that Emit overwrites.
                Emit(TWork{0, std::move(bytes), capacity, scan, count, start, nullptr});
                bytes = std::move(next);
                capacity = nextCapacity;
                // start is the stream offset of buffer byte 0, so start + scan is always the
                // stream position.
                start += static_cast<int64_t>(scan);
                length = rest;
                scan = 0;
                count = 0;
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    // The last partial batch is emitted, and so is an error with no packets, so the error reaches
    // Next in order.
    if (count > 0 || error)
        Emit(TWork{0, std::move(bytes), capacity, scan, count, start, error});
    std::vector<std::unique_ptr<uint8_t[]>> unused;
    {
        std::lock_guard lock(FLock);
        FReadDone = true;
        // The free buffers are freed outside the lock. After FReadDone, decoders stop returning
        // buffers.
        unused.swap(FFreeBuffers); // no batch is cut any more
    }
    // Wakes decoders waiting on an empty queue so they can exit, and wakes Next so it can see the
    // end.
    FWorkReady.notify_all();
    FBatchReady.notify_all();
}

void TPacketBatchReader::Decode() {
    pthread_setname_np(pthread_self(), "vl-log-decode");
    // Each decoder thread keeps its own string pool, deferred IDs and arena for its whole life.
    inhouse::TOstrelStringPool::Initialize(kDecoderPoolCapacity);
    TDeferredLogEntryIDs deferred;
    TEntryArenaScope arena;
    int pooledBatches = 0;
    for (;;) {
        TWork work;
        {
            std::unique_lock lock(FLock);
            FWorkReady.wait(lock, [this] { return FStopping || !FQueue.empty() || FReadDone; });
            // After FReadDone, queued work is still drained; a decoder exits only when stopping or
            // when the queue is empty.
            if (FStopping || FQueue.empty())
                break;
            work = std::move(FQueue.front());
            FQueue.pop_front();
        }
        TBatch batch;
        {
            std::lock_guard lock(FLock);
            // Reuses a packet vector that Next gave back, keeping its capacity.
            if (!FFreeLists.empty()) {
                batch.Packets = std::move(FFreeLists.back());
                FFreeLists.pop_back();
            }
        }
        batch.EndPosition = work.Start + static_cast<int64_t>(work.Size);
        batch.Packets.reserve(static_cast<size_t>(work.Count));
        try {
            TMemoryReader reader(work.Bytes.get(), work.Size, work.Start);
            for (int32_t i = 0; i < work.Count; ++i)
                batch.Packets.push_back(TPacketFactory::GetPacketFromStream(reader, false, 0));
            batch.Error = work.Error;
        } catch (...) {
            batch.Error = std::current_exception();
        }
        // The pool is cleared every kBatchesPerPool batches, so it only shares strings among
        // nearby batches.
        if (++pooledBatches == kBatchesPerPool) {
            pooledBatches = 0;
            inhouse::TOstrelStringPool::Clear();
        }
        {
            std::lock_guard lock(FLock);
            if (work.Capacity == BufferCapacity() && !FReadDone)
                FFreeBuffers.push_back(std::move(work.Bytes));
            // Decoders finish out of order, and the map by sequence restores the order for Next.
            FDone.emplace(work.Sequence, std::move(batch));
        }
        work.Bytes.reset();
        FBatchReady.notify_all();
    }
    inhouse::TOstrelStringPool::Shutdown();
}

// Blocks until batch FNextOut is done, or until every produced batch has been taken after reading
// ended, or until stopping. Returns false in the last two cases. The caller's previous packets are
// destroyed outside the lock, and their emptied vector is given back for reuse.
bool TPacketBatchReader::Next(TBatch& batch) {
    std::unique_lock lock(FLock);
    FBatchReady.wait(lock, [this] {
        return FStopping || FDone.count(FNextOut) > 0 || (FReadDone && FNextOut == FProduced);
    });
    auto it = FDone.find(FNextOut);
    if (it == FDone.end())
        return false;
    // The packets left in the list go now; the list serves a later batch.
    std::vector<std::unique_ptr<TPacket>> used = std::move(batch.Packets);
    batch = std::move(it->second);
    FDone.erase(it);
    ++FNextOut;
    lock.unlock();
    // One in-flight slot is now free for the reader blocked in Emit.
    FRoom.notify_one();
    used.clear();
    if (used.capacity() > 0) {
        std::lock_guard relock(FLock);
        FFreeLists.push_back(std::move(used));
    }
    return true;
}

} // namespace console
