// Reads a log file's packet stream on several threads and hands the packets back in file
// order: one thread reads the stream and cuts it into batches of whole packets (a packet's
// header gives its size, so finding the boundaries costs a few compares a packet), the
// decoding threads build the packets of a batch each (strings interned in their own pools,
// log entries unnumbered), and the caller takes the batches one after the other.
//
// The end of the log follows the packet factory's rules for streams: the stream ends where
// fewer than 14 bytes are left or a packet's body would end beyond it, and what follows a
// packet that cannot be read is never handed out. Only the bytes of a few batches are held
// at a time.
#pragma once

#include <condition_variable>
#include <deque>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "console/PacketUnit.h"

namespace varlo {
class TVlStream;
}

namespace console {

class TPacketBatchReader {
public:
    struct TBatch {
        // In file order; none for a packet of a skipped type.
        std::vector<std::unique_ptr<TPacket>> Packets;
        // The stream position after the batch's bytes.
        int64_t EndPosition = 0;
        // Raised by the packet after the last one here, or by the stream; ends the log.
        std::exception_ptr Error;
    };

    static constexpr size_t kDefaultBatchBytes = 1 << 20;

    // Reads streamSize bytes of stream (its position counting from 0) with decoders
    // decoding threads (at least 1); the stream is read on a thread of its own until the
    // reader is stopped or destroyed.
    TPacketBatchReader(varlo::TVlStream& stream, int64_t streamSize, int decoders,
                       size_t batchBytes = kDefaultBatchBytes);
    ~TPacketBatchReader();
    TPacketBatchReader(const TPacketBatchReader&) = delete;
    TPacketBatchReader& operator=(const TPacketBatchReader&) = delete;

    // Waits for the next batch in file order; false when the log has no more. The packets
    // batch held are dropped and its list is reused for a later batch.
    bool Next(TBatch& batch);

    // The CPUs this process may run on (at least 1).
    static int UsableCores();

private:
    struct TWork {
        uint64_t Sequence = 0;
        std::unique_ptr<uint8_t[]> Bytes;
        size_t Capacity = 0;
        size_t Size = 0;
        int32_t Count = 0;
        int64_t Start = 0;
        std::exception_ptr Error; // the stream's, after these packets
    };

    void ReadStream();
    void Decode();
    void Emit(TWork work);
    void Stop();
    // A batch's byte buffer of the usual capacity: one given back, else a new one.
    std::unique_ptr<uint8_t[]> TakeBuffer();
    size_t BufferCapacity() const { return FBatchBytes + 65536; }

    varlo::TVlStream& FStream;
    const int64_t FStreamSize;
    const size_t FBatchBytes;
    const uint64_t FMaxInFlight;

    std::mutex FLock;
    std::condition_variable FWorkReady;  // decoders wait
    std::condition_variable FBatchReady; // the caller waits
    std::condition_variable FRoom;       // the stream thread waits
    std::deque<TWork> FQueue;            // oldest first
    std::map<uint64_t, TBatch> FDone;
    // Buffers and packet lists done with, for the next batches: memory that is already the
    // process's costs nothing to fill again, where fresh pages cost the kernel's zeroing.
    std::vector<std::unique_ptr<uint8_t[]>> FFreeBuffers;
    std::vector<std::vector<std::unique_ptr<TPacket>>> FFreeLists;
    uint64_t FProduced = 0;
    uint64_t FNextOut = 0;
    bool FReadDone = false;
    bool FStopping = false;

    std::thread FStreamThread;
    std::vector<std::thread> FDecoders;
};

} // namespace console
