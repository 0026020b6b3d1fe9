/*
 * Serialises packets into a little-endian wire image and decodes such images back into packets.
 * Each image is a 6-byte header, holding a 16-bit type and a 32-bit body size, followed by a body.
 * The body is a fixed block of lengths and scalars at the offsets below, then its variable strings
 * and data in the order those lengths are listed. Writers compute the body size first, refuse
 * oversized packets and then fill a caller-sized buffer. Log entries have their own fast path that
 * also caches the entry's UTF-16 length. The decoder checks the header and each length against the
 * image before reading, throws "damaged" on any mismatch, and fills one reusable packet per type
 * held per thread.
 */
#include "varlo/VlWire.h"

#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "varlo/VlUnicode.h"

namespace varlo {

namespace {

// Byte offsets of the fixed parts; each ends where its strings begin.
namespace header {
// The type occupies bytes 0–1 and the body size bytes 2–5, so the body starts at offset 6.
constexpr size_t Type = 0, BodySize = 2, End = 6;
static_assert(BodySize + 4 == End && End == kVlWireHeaderSize);
} // namespace header

namespace logentry {
// Seven 32-bit fields, a 64-bit timestamp and a 32-bit colour make up 48 bytes. The strings that
// follow are app, session, title and host, then the data bytes.
constexpr size_t Type = 0, ViewerId = 4, AppLen = 8, SessionLen = 12, TitleLen = 16, HostLen = 20,
                 DataLen = 24, ProcessId = 28, ThreadId = 32, Timestamp = 36, Color = 44, End = 48;
static_assert(Timestamp + 8 == Color && Color + 4 == End && End == kVlLogEntryFixedSize);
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

// A log header body is one text, "hostname=<host>\r\nappname=<app>\r\n", preceded by its length.
constexpr std::string_view kHostNameKey = "hostname=";
constexpr std::string_view kAppNameKey = "appname=";
constexpr std::string_view kLineEnd = "\r\n";

uint8_t* PutBytes(uint8_t* p, const void* source, size_t count) {
    // Names and titles are mostly short: two overlapping moves instead of a call.
    const auto* from = static_cast<const uint8_t*>(source);
    // Two overlapping 8-byte moves cover any count from 8 to 16. With 11, bytes 0–7 and 3–10 are
    // copied, and the overlap writes the same values twice. Counts from 4 to 7 use 4-byte halves,
    // and below 4 plain memcpy is used.
    if (count >= 8 && count <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(p, &head, 8);
        std::memcpy(p + count - 8, &tail, 8);
    } else if (count >= 4 && count < 8) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(p, &head, 4);
        std::memcpy(p + count - 4, &tail, 4);
    } else if (count > 0) {
        std::memcpy(p, source, count);
    }
    return p + count;
}

// Little-endian stores as single moves where the machine is little-endian.
void Store16(uint8_t* p, uint16_t v) {
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(p, &v, sizeof v);
    else
        PutU16(p, v);
}
void Store32(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(p, &v, sizeof v);
    else
        PutU32(p, v);
}
void Store64(uint8_t* p, uint64_t v) {
    // On big-endian machines the low half is written first, so the byte order matches the
    // little-endian path.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        PutU32(p, static_cast<uint32_t>(v));
        PutU32(p + 4, static_cast<uint32_t>(v >> 32));
    }
}

// Copies text and tells whether it is all ASCII, in one pass of eight-byte words.
uint8_t* PutTextAscii(uint8_t* p, std::string_view text, bool& ascii) {
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    const size_t n = text.size();
    const char* s = text.data();
    // Short text is copied byte by byte while its bytes are ORed. Since any < 0x80 only when no
    // byte has its top bit set, this is the ASCII test.
    if (n < 8) {
        unsigned char any = 0;
        for (size_t i = 0; i < n; ++i) {
            p[i] = static_cast<uint8_t>(s[i]);
            any |= static_cast<unsigned char>(s[i]);
        }
        ascii = any < 0x80;
        return p + n;
    }
    uint64_t any = 0, word;
    size_t i = 0;
    for (; i + sizeof word <= n; i += sizeof word) {
        std::memcpy(&word, s + i, sizeof word);
        std::memcpy(p + i, &word, sizeof word);
        any |= word;
    }
    // A 13-byte title copies bytes 0–7 in the loop and 5–12 here. The overlapping bytes are
    // rewritten with the same values, and their high bits are ORed in again, which does not change
    // the result.
    if (i < n) { // the last word overlaps the one before
        std::memcpy(&word, s + n - sizeof word, sizeof word);
        std::memcpy(p + n - sizeof word, &word, sizeof word);
        any |= word;
    }
    ascii = (any & kHighBits) == 0;
    return p + n;
}

// PutF64 without the call.
void PutDouble(uint8_t* p, double v) {
    // The IEEE bits are written least significant byte first, the same layout Store64 gives on
    // little-endian machines.
    const auto bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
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

// Host "pc" and app "demo" give 9 + 2 + 8 + 4 + 2 × 2 = 27.
size_t HeaderContentSize(const TVlLogHeader& h) {
    return kHostNameKey.size() + h.HostName().size() + kAppNameKey.size() + h.AppName().size() +
           2 * kLineEnd.size();
}

// This is the byte count after the 6-byte header. A type not listed below yields 0.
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
    // The reader hands out consecutive slices. Take compares the bytes remaining before advancing,
    // so a length larger than the rest throws instead of moving the pointer past the end.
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

// This is the number of bytes the caller must provide to VlWriteWire for this packet.
size_t VlWireSize(const TVlPacket& packet) noexcept {
    return kVlWireHeaderSize + BodySize(packet);
}

// Reads the 16-bit type at offset 0, so the image needs at least 2 bytes. An unknown value returns
// false and leaves type untouched.
bool VlWirePacketType(const uint8_t* wire, TVlPacketType& type) noexcept {
    for (TVlPacketType candidate : {ptLogEntry, ptControlCommand, ptWatch, ptProcessFlow, ptLogHeader}) {
        if (PacketTypeToWire(candidate) == GetU16(wire + header::Type)) {
            type = candidate;
            return true;
        }
    }
    return false;
}

// The caller's buffer must hold VlWireSize(e) bytes. An unset name is written as empty with length
// 0. All lengths are stored before the body is filled, and the size check runs before any byte is
// written, so a refused packet leaves the buffer unchanged.
void VlWriteLogEntryWire(const TVlLogEntry& e, uint8_t* out) {
    using TName = TVlLogEntry::TName;
    const auto text = [](const TName& name) {
        return name.Set ? std::string_view(name.Text) : std::string_view();
    };
    const std::string_view app = text(e.FNames[TVlLogEntry::knApp]);
    const std::string_view session = text(e.FNames[TVlLogEntry::knSession]);
    const std::string_view host = text(e.FNames[TVlLogEntry::knHost]);
    const std::string_view title = e.FTitle;
    const size_t dataSize = e.DataSize();
    const size_t bodySize =
        logentry::End + app.size() + session.size() + title.size() + host.size() + dataSize;
    // The limit applies to the body alone, since the 6 header bytes count against the whole
    // image's maximum.
    if (bodySize > kVlMaxWireSize - kVlWireHeaderSize)
        throw EVarloError("Packet too large: " + std::to_string(bodySize) + " bytes");
    Store16(out + header::Type, PacketTypeToWire(ptLogEntry));
    Store32(out + header::BodySize, static_cast<uint32_t>(bodySize));
    uint8_t* p = out + header::End;
    Store32(p + logentry::Type, LogEntryTypeToWire(e.LogEntryType()));
    Store32(p + logentry::ViewerId, static_cast<uint32_t>(ViewerIdToWire(e.ViewerId())));
    Store32(p + logentry::AppLen, Len(app.size()));
    Store32(p + logentry::SessionLen, Len(session.size()));
    Store32(p + logentry::TitleLen, Len(title.size()));
    Store32(p + logentry::HostLen, Len(host.size()));
    Store32(p + logentry::DataLen, Len(dataSize));
    Store32(p + logentry::ProcessId, e.ProcessId());
    Store32(p + logentry::ThreadId, e.ThreadId());
    Store64(p + logentry::Timestamp, std::bit_cast<uint64_t>(e.Timestamp()));
    Store32(p + logentry::Color, e.Color());
    p = PutText(p + logentry::End, app);
    p = PutText(p, session);
    bool ascii = false;
    p = PutTextAscii(p, title, ascii);
    p = PutText(p, host);
    PutBytes(p, DataBytes(e.Data()), dataSize);

    // The entry's Size counts UTF-16 units: the title was looked at while copied, and the
    // names come counted from their session and core.
    auto units = static_cast<int64_t>(ascii ? title.size() : Utf16Length(title));
    for (const TName& name : e.FNames)
        if (name.Set)
            units += name.Units >= 0 ? name.Units : static_cast<int64_t>(Utf16Length(name.Text));
    e.FTextUnits.store(units, std::memory_order_relaxed);
}

void VlWriteWire(const TVlPacket& packet, uint8_t* out) {
    const TVlPacketType type = packet.PacketType();
    // Log entries take the dedicated writer. Other types use the generic stores, with BodySize
    // supplying the size in advance.
    if (type == ptLogEntry) {
        VlWriteLogEntryWire(static_cast<const TVlLogEntry&>(packet), out);
        return;
    }
    const size_t bodySize = BodySize(packet);
    if (bodySize > kVlMaxWireSize - kVlWireHeaderSize)
        throw EVarloError("Packet too large: " + std::to_string(bodySize) + " bytes");
    PutU16(out + header::Type, PacketTypeToWire(type));
    PutI32(out + header::BodySize, static_cast<int32_t>(bodySize));
    uint8_t* p = out + header::End;

    switch (type) {
    // Log entries returned above; this label only completes the switch over every type.
    case ptLogEntry:
        break;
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
        PutDouble(p + watch::Timestamp, w.Timestamp());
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
        PutDouble(p + flow::Timestamp, f.Timestamp());
        p = PutText(p + flow::End, f.Title());
        PutText(p, f.HostName());
        break;
    }
    case ptLogHeader: {
        const auto& h = static_cast<const TVlLogHeader&>(packet);
        // The content length is stored first. The six parts are then written back to back,
        // producing exactly HeaderContentSize bytes.
        PutU32(p + logheader::ContentLen, Len(HeaderContentSize(h)));
        p += logheader::End;
        for (std::string_view part : {kHostNameKey, std::string_view(h.HostName()), kLineEnd, kAppNameKey,
                                      std::string_view(h.AppName()), kLineEnd})
            p = PutText(p, part);
        break;
    }
    }
}

// Writes a log entry image without data bytes (DataLen 0) straight from parts. It returns 48 plus
// the UTF-16 units of the three names, taken from their counts as given, and of the title. For
// example, app 3, session 4, host 2 and ASCII title "hello" give 48 + 3 + 4 + 2 + 5 = 62.
int64_t VlWriteLogEntryImage(uint8_t* out, const TVlCountedName& app, const TVlCountedName& session,
                             std::string_view title, const TVlCountedName& host,
                             const TVlLogEntryFields& fields) {
    const size_t bodySize =
        logentry::End + app.Text.size() + session.Text.size() + title.size() + host.Text.size();
    if (bodySize > kVlMaxWireSize - kVlWireHeaderSize)
        throw EVarloError("Packet too large: " + std::to_string(bodySize) + " bytes");
    Store16(out + header::Type, PacketTypeToWire(ptLogEntry));
    Store32(out + header::BodySize, static_cast<uint32_t>(bodySize));
    uint8_t* p = out + header::End;
    Store32(p + logentry::Type, LogEntryTypeToWire(fields.LogEntryType));
    Store32(p + logentry::ViewerId, static_cast<uint32_t>(ViewerIdToWire(fields.ViewerId)));
    Store32(p + logentry::AppLen, Len(app.Text.size()));
    Store32(p + logentry::SessionLen, Len(session.Text.size()));
    Store32(p + logentry::TitleLen, Len(title.size()));
    Store32(p + logentry::HostLen, Len(host.Text.size()));
    Store32(p + logentry::DataLen, 0);
    Store32(p + logentry::ProcessId, fields.ProcessId);
    Store32(p + logentry::ThreadId, fields.ThreadId);
    Store64(p + logentry::Timestamp, std::bit_cast<uint64_t>(fields.Timestamp));
    Store32(p + logentry::Color, fields.Color);
    p = PutText(p + logentry::End, app.Text);
    p = PutText(p, session.Text);
    bool ascii = false;
    p = PutTextAscii(p, title, ascii);
    PutText(p, host.Text);
    const auto titleUnits = static_cast<int64_t>(ascii ? title.size() : Utf16Length(title));
    return static_cast<int64_t>(logentry::End) + app.Units + session.Units + host.Units + titleUnits;
}

TVlPacketDecoder& VlThreadDecoder() {
    // One decoder per thread keeps its reusable packets from being shared between threads that
    // decode at the same time.
    thread_local TVlPacketDecoder decoder;
    return decoder;
}

// --- reading images back -------------------------------------------------------------

template <class T> T& TVlPacketDecoder::Reusable(TVlPacketRef<T>& slot) {
    // Nobody else holds it: a protocol that kept it has taken a reference of its own.
    if (!slot || slot->RefCount() != 1)
        slot = MakePacket<T>();
    // A reused packet still holds the previous decode's values. Decode sets every wire field
    // again, plus level and the thread-safe flag, before returning it.
    return *slot;
}

TVlPacket& TVlPacketDecoder::Decode(const uint8_t* wire, size_t size, TVlLevel level) {
    TVlPacketType type;
    // Before any body is read, the image must have a full header, the size given by VlImageSize
    // must equal the bytes supplied, the body size must be non-negative and the type must be
    // known.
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
        // Strings are read in wire order. Each length is checked against what remains, so a length
        // reaching past the body throws.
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
        // The value is unsigned, so one upper-bound check covers the whole range of accepted
        // commands.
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
        // As with commands, a single upper bound rejects unknown watch types.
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
        // This keeps the length passed to substr below from wrapping below zero.
        if (appStart > content.size() - kLineEnd.size())
            Damaged();
        TVlLogHeader& h = Reusable(FLogHeader);
        h.SetHostName(content.substr(kHostNameKey.size(), hostEnd - kHostNameKey.size()));
        h.SetAppName(content.substr(appStart, content.size() - kLineEnd.size() - appStart));
        packet = &h;
        break;
    }
    }
    // Decoded packets are marked not thread-safe and given the caller's level. The returned
    // reference belongs to this decoder's slot for that type.
    packet->SetThreadSafe(false);
    packet->SetLevel(level);
    return *packet;
}

} // namespace varlo
