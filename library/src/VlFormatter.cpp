/*
 * Encodes a packet into its wire image in a scratch buffer that is reused from packet to packet.
 * It then writes that image to a stream in 1 MB steps. Compile must run before Write, and an empty
 * body writes nothing.
 */
#include "varlo/VlFormatter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace varlo {

namespace {
constexpr size_t kCopyStep = size_t{1024} * 1024;
} // namespace

int64_t TVlBinaryFormatter::Compile(const TVlPacket& packet) {
    // FBodySize still holds the last packet's body here, so a scratch grown by one oversized
    // packet is freed instead of kept.
    if (FBodySize > kMaxKeptBody)
        std::vector<uint8_t>().swap(FScratch);
    FBodySize = 0;
    const size_t total = VlWireSize(packet);
    if (total > kVlMaxWireSize)
        throw EVarloError("Packet too large: " + std::to_string(total - kHeaderSize) + " bytes");
    if (FScratch.size() < total)
        FScratch.resize(total);
    VlWriteWire(packet, FScratch.data());
    FBodySize = total - kHeaderSize;
    // A return of 0 means an empty body, which Write skips.
    return FBodySize == 0 ? 0 : static_cast<int64_t>(total);
}

void TVlBinaryFormatter::Write(TVlStream& stream) {
    if (FBodySize < 1)
        return;
    const size_t total = kHeaderSize + FBodySize;
    for (size_t done = 0; done < total;) {
        const size_t step = std::min(total - done, kCopyStep);
        stream.WriteBuffer(FScratch.data() + done, step);
        done += step;
    }
}

} // namespace varlo
