// The memory protocol ("mem"): keeps the most recent packets in memory, bounded in
// bytes (each packet counts its Size plus 12; the oldest go first), and writes them
// out only when asked through a protocol command (TVarloCore::Dispatch). A dump empties
// the memory; later packets start a new history. Disconnecting loses the history.
//
// The command's state is a TVlMemoryDumpTarget (or null); its action number is not
// looked at:
// - a stream: the magic "VLGF" and the packets in the binary format, or, with
//   `astext` on, the UTF-8 byte-order mark and one line per log entry (a complete
//   binary or text log);
// - a protocol: every packet, oldest first, through that protocol's WritePacket (its
//   level, backlog and asynchronous handling apply). Dumping into the memory protocol
//   itself changes nothing: the history stays as it is;
// - an empty target or no state: nothing.
// When a write fails, the packets not yet written stay in the memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/VlFormatter.h"
#include "varlo/VlProtocols.h"
#include "varlo/VlStreams.h"
#include "varlo/VlTextFormatter.h"
#include "varlo/VlWire.h"

namespace varlo {

// Where a memory protocol's dump goes: pass its address as the command's state.
class TVlMemoryDumpTarget {
public:
    TVlMemoryDumpTarget() noexcept = default;
    explicit TVlMemoryDumpTarget(TVlStream& stream) noexcept : FStream(&stream) {}
    explicit TVlMemoryDumpTarget(TVlProtocol& protocol) noexcept : FProtocol(&protocol) {}

    TVlStream* Stream() const noexcept { return FStream; }
    TVlProtocol* Protocol() const noexcept { return FProtocol; }

private:
    TVlStream* FStream = nullptr;
    TVlProtocol* FProtocol = nullptr;
};

// The memory protocol's history: packets as wire images with their level and Size,
// oldest first, in one buffer used as a ring, so keeping a packet copies its bytes once
// and holds no object. Bounded like the backlog: each packet counts its Size plus 12,
// and the oldest go until the newest fits (one that alone exceeds the limit empties the
// history and is not kept). A record never crosses the end of the buffer: one that
// doesn't fit there starts again at the front, and the end stays unused until the
// oldest records reach it. The buffer grows (doubling) only while the history needs more
// room than it has and never shrinks, so a full history allocates nothing more.
class TVlPacketHistory {
public:
    struct TRecord {
        const uint8_t* Wire;
        size_t WireSize;
        TVlLevel Level;
        int64_t Size;
    };

    explicit TVlPacketHistory(int64_t limit = 0) noexcept : FLimit(limit) {}
    // Makes room for capacity bytes of records now (while empty), so a history that
    // fills up doesn't grow its buffer on the way, nor take page faults in its first
    // 4 MB.
    void Prepare(size_t capacity);
    int64_t Limit() const noexcept { return FLimit; }
    // Drops the oldest packets at once when the history no longer fits.
    void SetLimit(int64_t limit);
    // Keeps the packet: its image is copied, or laid out here when it comes without one.
    // Throws EVarloError for a packet too large for the wire format.
    void Add(const TVlPacketItem& item);
    bool Empty() const noexcept { return FCount == 0; }
    size_t Count() const noexcept { return FCount; }
    // The packets' Size plus 12 each.
    int64_t Size() const noexcept { return FSize; }
    // The oldest packet (the history must not be empty); valid until the next change.
    TRecord Front() const noexcept;
    void PopFront() noexcept;
    void Clear() noexcept;
    size_t Capacity() const noexcept { return FCapacity; }

private:
    // The record's place: room for length bytes, growing the buffer when there is none.
    uint8_t* Reserve(size_t length);
    void Grow(size_t length);
    size_t Used() const noexcept;

    std::unique_ptr<uint8_t[]> FBuffer;
    size_t FCapacity = 0;
    size_t FHead = 0;    // the oldest record
    size_t FTail = 0;    // where the next one goes
    size_t FWrapEnd = 0; // while wrapped: the end of the records behind FHead
    bool FWrapped = false;
    size_t FCount = 0;
    int64_t FSize = 0;
    int64_t FLimit;
};

class TVlMemoryProtocol : public TVlProtocol {
public:
    TVlMemoryProtocol();
    ~TVlMemoryProtocol() override;

    int64_t MaxSize() const noexcept { return FMaxSize; }
    bool AsText() const noexcept { return FAsText; }
    bool Indent() const noexcept { return FIndent; }
    const std::string& Pattern() const noexcept { return FPattern; }
    // The format settings of text dumps (the creating thread's locale by default).
    void SetFormatSettings(TVlFormatSettings settings);

protected:
    std::string GetName() const override { return "mem"; }
    void BuildOptions(TVlConnectionsBuilder& builder) override;
    void LoadOptions() override;
    bool IsValidOption(std::string_view key) const override;
    void InternalConnect() override;
    void InternalDisconnect() override;
    void InternalWritePacket(TVlPacket& packet) override;
    // The history keeps images: one that comes with the packet is only copied.
    bool AcceptsWire() const override { return true; }
    void InternalWriteWire(const TVlPacketItem& item) override;
    void InternalDispatch(TVlProtocolCommand& command) override;

private:
    void DumpToStream(TVlStream& stream);
    void DumpToProtocol(TVlProtocol& protocol);

    std::unique_ptr<TVlTextFormatter> FTextFormatter; // with astext on
    bool FAsText = false;
    bool FIndent = false;
    std::string FPattern{kVlDefaultTextPattern};
    int64_t FMaxSize = 2048 * 1024;
    std::unique_ptr<TVlPacketHistory> FHistory; // exists only while connected
    TVlPacketDecoder FDecoder;                  // for text dumps and dumps into a protocol
    std::vector<uint8_t> FDumpScratch;          // the image handed to another protocol
};

} // namespace varlo
