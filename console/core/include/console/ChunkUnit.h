// A chunk: a batch of packets the cloud stream sends in one body. It is read only
// from the cloud stream; everywhere else the factory skips it by its size.
//
// The chunk owns its inner packets until someone takes them; entries of skipped
// inner types are empty. It has no body of its own when written.
#pragma once

#include <memory>
#include <vector>

#include "console/PacketUnit.h"

namespace console {

class TChunk final : public TPacket {
public:
    TChunk() : TPacket(ptChunk) {}

    int32_t PacketCount() const { return static_cast<int32_t>(FPackets.size()); }
    // Throws std::out_of_range outside 0..PacketCount-1; may be null (skipped type).
    TPacket* Packets(int32_t index) const;
    // Hands over every inner packet; the chunk is empty afterwards.
    std::vector<std::unique_ptr<TPacket>> TakePackets();
    void AddPacket(std::unique_ptr<TPacket> packet) { FPackets.push_back(std::move(packet)); }

    void SaveBodyToStream(QByteArray&) const override {}
    int32_t GetBodySize() const override { return 0; }
    // Chunk bodies are read by the factory, which knows the size limit.
    void LoadBody(TPacketBody& body) override { body.Finish(); }

private:
    std::vector<std::unique_ptr<TPacket>> FPackets;
};

} // namespace console
