#include "varlo/VlWire.h"

#include <cstring>
#include <string>
#include <string_view>

namespace varlo {

namespace {

// Byte offsets of the fixed parts; each ends where its strings begin.
namespace header {
constexpr size_t Type = 0, BodySize = 2, End = 6;
static_assert(BodySize + 4 == End && End == kVlWireHeaderSize);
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

constexpr std::string_view kHostNameKey = "hostname=";
constexpr std::string_view kAppNameKey = "appname=";
constexpr std::string_view kLineEnd = "\r\n";

uint8_t* PutBytes(uint8_t* p, const void* source, size_t count) {
    if (count > 0)
        std::memcpy(p, source, count);
    return p + count;
}

uint8_t* PutText(uint8_t* p, std::string_view text) {
    return PutBytes(p, text.data(), text.size());
}

// Lengths fit: VlWriteWire has checked that the whole body fits 31 bits.
uint32_t Len(size_t n) {
    return static_cast<uint32_t>(n);
}

const uint8_t* DataBytes(const TVlMemoryStream* data) {
    return data ? data->Memory() : nullptr;
}

size_t HeaderContentSize(const TVlLogHeader& h) {
    return kHostNameKey.size() + h.HostName().size() + kAppNameKey.size() + h.AppName().size() +
           2 * kLineEnd.size();
}

size_t BodySize(const TVlPacket& packet) {
    // PacketType names the concrete class: every packet class reports its own.
    switch (packet.PacketType()) {
    case ptLogEntry: {
        const auto& e = static_cast<const TVlLogEntry&>(packet);
        return logentry::End + e.AppName().size() + e.SessionName().size() + e.Title().size() +
               e.HostName().size() + e.DataSize();
    }
    case ptControlCommand:
        return control::End + static_cast<const TVlControlCommand&>(packet).DataSize();
    case ptWatch: {
        const auto& w = static_cast<const TVlWatch&>(packet);
        return watch::End + w.Name().size() + w.Value().size();
    }
    case ptProcessFlow: {
        const auto& f = static_cast<const TVlProcessFlow&>(packet);
        return flow::End + f.Title().size() + f.HostName().size();
    }
    case ptLogHeader:
        return logheader::End + HeaderContentSize(static_cast<const TVlLogHeader&>(packet));
    }
    return 0;
}

[[noreturn]] void Damaged() {
    throw EVarloError("The packet image is damaged");
}

// Reads the image's strings and data one after the other, never past its end.
class TImageReader {
public:
    TImageReader(const uint8_t* p, size_t size) : FPos(p), FEnd(p + size) {}
    std::string_view Text(uint32_t length) {
        const uint8_t* start = Take(length);
        return {reinterpret_cast<const char*>(start), length};
    }
    const uint8_t* Take(uint32_t length) {
        if (static_cast<size_t>(FEnd - FPos) < length)
            Damaged();
        const uint8_t* start = FPos;
        FPos += length;
        return start;
    }

private:
    const uint8_t* FPos;
    const uint8_t* FEnd;
};

} // namespace

size_t VlWireSize(const TVlPacket& packet) noexcept {
    return kVlWireHeaderSize + BodySize(packet);
}

bool VlWirePacketType(const uint8_t* wire, TVlPacketType& type) noexcept {
    for (TVlPacketType candidate : {ptLogEntry, ptControlCommand, ptWatch, ptProcessFlow, ptLogHeader}) {
        if (PacketTypeToWire(candidate) == GetU16(wire + header::Type)) {
            type = candidate;
            return true;
        }
    }
    return false;
}

void VlWriteWire(const TVlPacket& packet, uint8_t* out) {
    const size_t bodySize = BodySize(packet);
    if (bodySize > kVlMaxWireSize - kVlWireHeaderSize)
        throw EVarloError("Packet too large: " + std::to_string(bodySize) + " bytes");
    PutU16(out + header::Type, PacketTypeToWire(packet.PacketType()));
    PutI32(out + header::BodySize, static_cast<int32_t>(bodySize));
    uint8_t* p = out + header::End;

    switch (packet.PacketType()) {
    case ptLogEntry: {
        const auto& e = static_cast<const TVlLogEntry&>(packet);
        const size_t dataSize = e.DataSize();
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
        PutU32(p + control::Command, c.ControlCommandType());
        PutU32(p + control::DataLen, Len(dataSize));
        PutBytes(p + control::End, DataBytes(c.Data()), dataSize);
        break;
    }
    case ptWatch: {
        const auto& w = static_cast<const TVlWatch&>(packet);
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
        const auto& h = static_cast<const TVlLogHeader&>(packet);
        PutU32(p + logheader::ContentLen, Len(HeaderContentSize(h)));
        p += logheader::End;
        for (std::string_view part : {kHostNameKey, std::string_view(h.HostName()), kLineEnd, kAppNameKey,
                                      std::string_view(h.AppName()), kLineEnd})
            p = PutText(p, part);
        break;
    }
    }
}

// --- reading images back -------------------------------------------------------------

template <class T> T& TVlPacketDecoder::Reusable(TVlPacketRef<T>& slot) {
    // Nobody else holds it: a protocol that kept it has taken a reference of its own.
    if (!slot || slot->RefCount() != 1)
        slot = MakePacket<T>();
    return *slot;
}

TVlPacket& TVlPacketDecoder::Decode(const uint8_t* wire, size_t size, TVlLevel level) {
    TVlPacketType type;
    if (size < kVlWireHeaderSize || VlImageSize(wire) != size || GetI32(wire + header::BodySize) < 0 ||
        !VlWirePacketType(wire, type))
        Damaged();
    const uint8_t* body = wire + header::End;
    const size_t bodySize = size - kVlWireHeaderSize;
    TVlPacket* packet = nullptr;
    switch (type) {
    case ptLogEntry: {
        if (bodySize < logentry::End)
            Damaged();
        TVlLogEntryType entryType;
        TVlViewerId viewerId;
        if (!LogEntryTypeFromWire(GetU32(body + logentry::Type), entryType) ||
            !ViewerIdFromWire(GetI32(body + logentry::ViewerId), viewerId))
            Damaged();
        TVlLogEntry& e = Reusable(FLogEntry);
        TImageReader strings(body + logentry::End, bodySize - logentry::End);
        e.SetLogEntryType(entryType);
        e.SetViewerId(viewerId);
        e.SetAppName(strings.Text(GetU32(body + logentry::AppLen)));
        e.SetSessionName(strings.Text(GetU32(body + logentry::SessionLen)));
        e.SetTitle(strings.Text(GetU32(body + logentry::TitleLen)));
        e.SetHostName(strings.Text(GetU32(body + logentry::HostLen)));
        const uint32_t dataSize = GetU32(body + logentry::DataLen);
        e.SetDataBytes(strings.Take(dataSize), dataSize);
        e.SetProcessId(GetU32(body + logentry::ProcessId));
        e.SetThreadId(GetU32(body + logentry::ThreadId));
        e.SetTimestamp(GetF64(body + logentry::Timestamp));
        e.SetColor(GetU32(body + logentry::Color));
        packet = &e;
        break;
    }
    case ptControlCommand: {
        if (bodySize < control::End)
            Damaged();
        const uint32_t command = GetU32(body + control::Command);
        if (command > ccClearProcessFlow)
            Damaged();
        TVlControlCommand& c = Reusable(FControlCommand);
        c.SetControlCommandType(static_cast<TVlControlCommandType>(command));
        const uint32_t dataSize = GetU32(body + control::DataLen);
        TImageReader data(body + control::End, bodySize - control::End);
        c.SetDataBytes(data.Take(dataSize), dataSize);
        packet = &c;
        break;
    }
    case ptWatch: {
        if (bodySize < watch::End)
            Damaged();
        const uint32_t watchType = GetU32(body + watch::Type);
        if (watchType > wtObject)
            Damaged();
        TVlWatch& w = Reusable(FWatch);
        TImageReader strings(body + watch::End, bodySize - watch::End);
        w.SetWatchType(static_cast<TVlWatchType>(watchType));
        w.SetName(strings.Text(GetU32(body + watch::NameLen)));
        w.SetValue(strings.Text(GetU32(body + watch::ValueLen)));
        w.SetTimestamp(GetF64(body + watch::Timestamp));
        packet = &w;
        break;
    }
    case ptProcessFlow: {
        if (bodySize < flow::End)
            Damaged();
        const uint32_t flowType = GetU32(body + flow::Type);
        if (flowType > pfLeaveProcess)
            Damaged();
        TVlProcessFlow& f = Reusable(FProcessFlow);
        TImageReader strings(body + flow::End, bodySize - flow::End);
        f.SetProcessFlowType(static_cast<TVlProcessFlowType>(flowType));
        f.SetTitle(strings.Text(GetU32(body + flow::TitleLen)));
        f.SetHostName(strings.Text(GetU32(body + flow::HostLen)));
        f.SetProcessId(GetU32(body + flow::ProcessId));
        f.SetThreadId(GetU32(body + flow::ThreadId));
        f.SetTimestamp(GetF64(body + flow::Timestamp));
        packet = &f;
        break;
    }
    case ptLogHeader: {
        if (bodySize < logheader::End)
            Damaged();
        TImageReader reader(body + logheader::End, bodySize - logheader::End);
        const std::string_view content = reader.Text(GetU32(body + logheader::ContentLen));
        // "hostname=<host>\r\nappname=<application>\r\n"
        const size_t hostEnd = content.rfind("\r\nappname=");
        if (!content.starts_with(kHostNameKey) || hostEnd == std::string_view::npos ||
            hostEnd < kHostNameKey.size() || !content.ends_with(kLineEnd))
            Damaged();
        const size_t appStart = hostEnd + kLineEnd.size() + kAppNameKey.size();
        if (appStart > content.size() - kLineEnd.size())
            Damaged();
        TVlLogHeader& h = Reusable(FLogHeader);
        h.SetHostName(content.substr(kHostNameKey.size(), hostEnd - kHostNameKey.size()));
        h.SetAppName(content.substr(appStart, content.size() - kLineEnd.size() - appStart));
        packet = &h;
        break;
    }
    }
    packet->SetThreadSafe(false);
    packet->SetLevel(level);
    return *packet;
}

} // namespace varlo
