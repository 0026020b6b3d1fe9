#include "varlo/VlFormatter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace varlo {

namespace {
constexpr size_t kCopyStep = size_t{1024} * 1024;

// Byte offsets of the fixed parts; each ends where its strings begin.
namespace header {
constexpr size_t Type = 0, BodySize = 2, End = 6;
static_assert(BodySize + 4 == End && End == TVlBinaryFormatter::kHeaderSize);
} // namespace header

namespace logentry {
constexpr size_t Type = 0, ViewerId = 4, AppLen = 8, SessionLen = 12, TitleLen = 16, HostLen = 20,
                 DataLen = 24, ProcessId = 28, ThreadId = 32, Timestamp = 36, Color = 44, End = 48;
static_assert(Timestamp + 8 == Color && Color + 4 == End && End == 48);
} // namespace logentry

namespace control {
constexpr size_t Command = 0, DataLen = 4, End = 8;
static_assert(DataLen + 4 == End && End == 8);
} // namespace control

namespace watch {
constexpr size_t NameLen = 0, ValueLen = 4, Type = 8, Timestamp = 12, End = 20;
static_assert(Timestamp + 8 == End && End == 20);
} // namespace watch

namespace flow {
constexpr size_t Type = 0, TitleLen = 4, HostLen = 8, ProcessId = 12, ThreadId = 16, Timestamp = 20, End = 28;
static_assert(Timestamp + 8 == End && End == 28);
} // namespace flow

namespace logheader {
constexpr size_t ContentLen = 0, End = 4;
static_assert(ContentLen + 4 == End && End == 4);
} // namespace logheader

uint8_t* PutBytes(uint8_t* p, const void* source, size_t count) {
    if (count > 0)
        std::memcpy(p, source, count);
    return p + count;
}

uint8_t* PutText(uint8_t* p, const std::string& text) {
    return PutBytes(p, text.data(), text.size());
}

// Lengths fit: Prepare has checked that the whole body fits 31 bits.
uint32_t Len(size_t n) {
    return static_cast<uint32_t>(n);
}

const uint8_t* DataBytes(const TVlMemoryStream* data) {
    return data ? data->Memory() : nullptr;
}
} // namespace

uint8_t* TVlBinaryFormatter::Prepare(TVlPacketType type, size_t bodySize) {
    if (bodySize > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw EVarloError("Packet too large: " + std::to_string(bodySize) + " bytes");
    const size_t total = kHeaderSize + bodySize;
    if (FScratch.size() < total)
        FScratch.resize(total);
    uint8_t* p = FScratch.data();
    PutU16(p + header::Type, PacketTypeToWire(type));
    PutI32(p + header::BodySize, static_cast<int32_t>(bodySize));
    FBodySize = bodySize;
    return p + kHeaderSize;
}

int64_t TVlBinaryFormatter::Compile(const TVlPacket& packet) {
    if (FBodySize > kMaxKeptBody)
        std::vector<uint8_t>().swap(FScratch);
    FBodySize = 0;

    // PacketType names the concrete class: every packet class reports its own.
    switch (packet.PacketType()) {
    case ptLogEntry: {
        const auto& e = static_cast<const TVlLogEntry&>(packet);
        const size_t dataSize = e.DataSize();
        uint8_t* p = Prepare(ptLogEntry, logentry::End + e.AppName().size() + e.SessionName().size() +
                                             e.Title().size() + e.HostName().size() + dataSize);
        PutU32(p + logentry::Type, LogEntryTypeToWire(e.LogEntryType()));
        PutI32(p + logentry::ViewerId, ViewerIdToWire(e.ViewerId()));
        PutU32(p + logentry::AppLen, Len(e.AppName().size()));
        PutU32(p + logentry::SessionLen, Len(e.SessionName().size()));
        PutU32(p + logentry::TitleLen, Len(e.Title().size()));
        PutU32(p + logentry::HostLen, Len(e.HostName().size()));
        PutU32(p + logentry::DataLen, Len(dataSize));
        PutU32(p + logentry::ProcessId, e.ProcessId());
        PutU32(p + logentry::ThreadId, e.ThreadId());
        PutF64(p + logentry::Timestamp, e.Timestamp());
        PutU32(p + logentry::Color, e.Color());
        p = PutText(p + logentry::End, e.AppName());
        p = PutText(p, e.SessionName());
        p = PutText(p, e.Title());
        p = PutText(p, e.HostName());
        PutBytes(p, DataBytes(e.Data()), dataSize);
        break;
    }
    case ptControlCommand: {
        const auto& c = static_cast<const TVlControlCommand&>(packet);
        const size_t dataSize = c.DataSize();
        uint8_t* p = Prepare(ptControlCommand, control::End + dataSize);
        PutU32(p + control::Command, c.ControlCommandType());
        PutU32(p + control::DataLen, Len(dataSize));
        PutBytes(p + control::End, DataBytes(c.Data()), dataSize);
        break;
    }
    case ptWatch: {
        const auto& w = static_cast<const TVlWatch&>(packet);
        uint8_t* p = Prepare(ptWatch, watch::End + w.Name().size() + w.Value().size());
        PutU32(p + watch::NameLen, Len(w.Name().size()));
        PutU32(p + watch::ValueLen, Len(w.Value().size()));
        PutU32(p + watch::Type, w.WatchType());
        PutF64(p + watch::Timestamp, w.Timestamp());
        p = PutText(p + watch::End, w.Name());
        PutText(p, w.Value());
        break;
    }
    case ptProcessFlow: {
        const auto& f = static_cast<const TVlProcessFlow&>(packet);
        uint8_t* p = Prepare(ptProcessFlow, flow::End + f.Title().size() + f.HostName().size());
        PutU32(p + flow::Type, f.ProcessFlowType());
        PutU32(p + flow::TitleLen, Len(f.Title().size()));
        PutU32(p + flow::HostLen, Len(f.HostName().size()));
        PutU32(p + flow::ProcessId, f.ProcessId());
        PutU32(p + flow::ThreadId, f.ThreadId());
        PutF64(p + flow::Timestamp, f.Timestamp());
        p = PutText(p + flow::End, f.Title());
        PutText(p, f.HostName());
        break;
    }
    case ptLogHeader: {
        const std::string content = static_cast<const TVlLogHeader&>(packet).Content();
        uint8_t* p = Prepare(ptLogHeader, logheader::End + content.size());
        PutU32(p + logheader::ContentLen, Len(content.size()));
        PutText(p + logheader::End, content);
        break;
    }
    }
    return FBodySize == 0 ? 0 : static_cast<int64_t>(kHeaderSize + FBodySize);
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
