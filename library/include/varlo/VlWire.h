// Packets as wire images: the bytes the binary formatter writes for a packet (the
// 6-byte header and the body), laid out without a formatter, read back into packet
// objects, and handed to the protocols together with (or instead of) the object.
//
// - VlWireSize and VlWriteWire lay a packet out; the image is byte for byte what
//   TVlBinaryFormatter writes for it.
// - TVlPacketDecoder reads an image back into a packet equal in every field the wire
//   holds; the level, which the wire leaves out, comes with the image.
// - TVlPacketItem is what a protocol is handed: the packet, its image or both. The core
//   compiles a log entry's image before it takes its lock, so that the protocols that
//   write the binary format only copy bytes under it; an asynchronous protocol's worker
//   and the memory protocol hand on images and decode the object only for a protocol
//   that asks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "varlo/VlEnums.h"
#include "varlo/VlPackets.h"
#include "varlo/VlTypes.h"

namespace varlo {

class TVlDeferredWakes;

inline constexpr size_t kVlWireHeaderSize = 6;
// A log entry's body before its strings.
inline constexpr size_t kVlLogEntryFixedSize = 48;

// The image's size, header included. A body beyond the header's 32-bit size gives a
// size above kVlMaxWireSize, which VlWriteWire refuses.
size_t VlWireSize(const TVlPacket& packet) noexcept;
inline constexpr size_t kVlMaxWireSize = kVlWireHeaderSize + 0x7FFFFFFFu;
// Lays the packet out at out (VlWireSize bytes). Throws EVarloError for a packet whose
// body would not fit the header.
void VlWriteWire(const TVlPacket& packet, uint8_t* out);
// The same for a log entry, the kind every log call makes.
void VlWriteLogEntryWire(const TVlLogEntry& entry, uint8_t* out);
inline size_t VlLogEntryWireSize(const TVlLogEntry& e) noexcept {
    return kVlWireHeaderSize + kVlLogEntryFixedSize + e.AppName().size() + e.SessionName().size() +
           e.Title().size() + e.HostName().size() + e.DataSize();
}
// A log entry without data laid out straight from its parts, as VlWriteLogEntryWire
// writes the same entry: VlLogEntryImageSize bytes at out. Returns the entry's Size (as
// TVlLogEntry::Size counts it).
struct TVlLogEntryFields {
    TVlLogEntryType LogEntryType;
    TVlViewerId ViewerId;
    TVlColor Color;
    uint32_t ProcessId;
    uint32_t ThreadId;
    TVlDateTime Timestamp;
};
inline size_t VlLogEntryImageSize(const TVlCountedName& app, const TVlCountedName& session,
                                  std::string_view title, const TVlCountedName& host) noexcept {
    return kVlWireHeaderSize + kVlLogEntryFixedSize + app.Text.size() + session.Text.size() + title.size() +
           host.Text.size();
}
int64_t VlWriteLogEntryImage(uint8_t* out, const TVlCountedName& app, const TVlCountedName& session,
                             std::string_view title, const TVlCountedName& host,
                             const TVlLogEntryFields& fields);

// The size of the image that starts at wire (its header's body size plus the header).
inline size_t VlImageSize(const uint8_t* wire) noexcept {
    return kVlWireHeaderSize + static_cast<uint32_t>(GetI32(wire + 2));
}
// The packet type an image's header names; false for a number that is none.
bool VlWirePacketType(const uint8_t* wire, TVlPacketType& type) noexcept;

// Reads images back into packets. Each kind has one object of the decoder's, reused for
// the next image of that kind unless someone else still holds a reference to it (then
// a new one is made). One decoder belongs to one thread.
class TVlPacketDecoder {
public:
    // The packet of a whole image (size bytes at wire), at the given level. Throws
    // EVarloError when the bytes are no whole packet.
    TVlPacket& Decode(const uint8_t* wire, size_t size, TVlLevel level);

private:
    template <class T> T& Reusable(TVlPacketRef<T>& slot);

    TVlPacketRef<TVlLogEntry> FLogEntry;
    TVlPacketRef<TVlControlCommand> FControlCommand;
    TVlPacketRef<TVlWatch> FWatch;
    TVlPacketRef<TVlProcessFlow> FProcessFlow;
    TVlPacketRef<TVlLogHeader> FLogHeader;
};

// The calling thread's decoder.
TVlPacketDecoder& VlThreadDecoder();

// A packet on its way through a protocol: the object, its image, or both. Borrowed:
// valid for the call that hands it over; whoever keeps the packet takes a reference
// on Packet().
class TVlPacketItem {
public:
    // The packet alone; a protocol that writes the binary format compiles it itself.
    explicit TVlPacketItem(TVlPacket& packet) noexcept : FPacket(&packet), FLevel(packet.Level()) {}
    // The packet with its image.
    TVlPacketItem(TVlPacket& packet, const uint8_t* wire, size_t wireSize) noexcept
        : FPacket(&packet), FWire(wire), FWireSize(wireSize), FLevel(packet.Level()) {}
    // An image alone, with what the wire leaves out: the packet's level and its Size.
    // The object is decoded by decoder when a protocol asks for it.
    // The object is decoded by decoder (null: the calling thread's) when a protocol asks.
    TVlPacketItem(const uint8_t* wire, size_t wireSize, TVlLevel level, int64_t size,
                  TVlPacketDecoder* decoder) noexcept
        : FWire(wire), FWireSize(wireSize), FLevel(level), FSize(size), FDecoder(decoder) {}
    TVlPacketItem(const uint8_t* wire, size_t wireSize, TVlLevel level, int64_t size,
                  TVlPacketDecoder& decoder) noexcept
        : TVlPacketItem(wire, wireSize, level, size, &decoder) {}

    TVlLevel Level() const noexcept { return FLevel; }
    // The packet's accounting size (TVlPacket::Size).
    int64_t Size() const {
        if (FSize < 0)
            FSize = FPacket->Size();
        return FSize;
    }
    bool HasWire() const noexcept { return FWire != nullptr; }
    const uint8_t* Wire() const noexcept { return FWire; }
    size_t WireSize() const noexcept { return FWireSize; }
    // The caller's scope for the wake-ups of asynchronous workers (see TVlDeferredWakes).
    TVlDeferredWakes* Wakes() const noexcept { return FWakes; }
    void SetWakes(TVlDeferredWakes* wakes) noexcept { FWakes = wakes; }
    // The object, decoded on first use.
    TVlPacket& Packet() const {
        if (!FPacket)
            FPacket = &(FDecoder ? *FDecoder : VlThreadDecoder()).Decode(FWire, FWireSize, FLevel);
        return *FPacket;
    }

private:
    mutable TVlPacket* FPacket = nullptr;
    const uint8_t* FWire = nullptr;
    size_t FWireSize = 0;
    TVlLevel FLevel;
    mutable int64_t FSize = -1;
    TVlPacketDecoder* FDecoder = nullptr;
    TVlDeferredWakes* FWakes = nullptr;
};

} // namespace varlo
