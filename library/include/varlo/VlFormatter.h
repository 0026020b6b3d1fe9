// Formatters turn packets into bytes for a protocol's stream.
//
// Contract: `Compile` prepares one packet and returns the number of bytes the next
// `Write` produces; it never changes the packet (several protocols may serialise
// the same packet at once). One formatter belongs to one protocol and is used by
// one thread at a time.
//
// The binary formatter writes the wire format shared by pipes, TCP, binary log files
// and memory dumps: a 6-byte header (u16 packet type, i32 body size), then the body
// of the packet's kind: a fixed part of little-endian numbers and the byte lengths
// of its strings, then the UTF-8 strings, then the data bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "varlo/VlPackets.h"
#include "varlo/VlStreams.h"
#include "varlo/VlWire.h"

namespace varlo {

class TVlFormatter {
public:
    virtual ~TVlFormatter() = default;
    TVlFormatter() = default;
    TVlFormatter(const TVlFormatter&) = delete;
    TVlFormatter& operator=(const TVlFormatter&) = delete;

    virtual int64_t Compile(const TVlPacket& packet) = 0;
    virtual void Write(TVlStream& stream) = 0;
    void Format(const TVlPacket& packet, TVlStream& stream) {
        Compile(packet);
        Write(stream);
    }
};

class TVlBinaryFormatter final : public TVlFormatter {
public:
    static constexpr size_t kHeaderSize = kVlWireHeaderSize;
    // A body above this size releases the scratch buffer at the next Compile.
    static constexpr size_t kMaxKeptBody = size_t{1024} * 1024;

    // Throws EVarloError when the body would not fit the header's 32-bit size.
    int64_t Compile(const TVlPacket& packet) override;
    void Write(TVlStream& stream) override;

    size_t BodySize() const noexcept { return FBodySize; }
    size_t ScratchCapacity() const noexcept { return FScratch.capacity(); }

private:
    // Header and body of the last compiled packet. Only grows (no zero-filling per
    // packet); its size is not the packet's size.
    std::vector<uint8_t> FScratch;
    size_t FBodySize = 0;
};

} // namespace varlo
