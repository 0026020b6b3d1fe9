/*
 * Reads and writes console packets, each a header of a 16-bit type and a 32-bit body size followed
 * by the body. TPacketBody wraps a TByteReader with a byte budget equal to the body size: every
 * field read goes through Claim, which throws EPacketReadError once a field would pass the body,
 * and Finish skips whatever the packet's loader left unread. TPacketFactory reads the header,
 * rejects negative sizes, picks the packet class by the low byte of the type and hands the body to
 * that class. Socket reads can also unpack chunks, whose inner packets are read through a reader
 * bounded to the chunk's size. Writers put the header, with its size taken from GetBodySize,
 * before the body.
 */
#include "console/PacketUnit.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/ChunkUnit.h"
#include "console/ControlCommandUnit.h"
#include "console/LogEntryUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/WatchesUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"
#include "varlo/VlMethodScope.h"
#include "varlo/VlStreams.h"
#include "varlo/VlUnicode.h"

VL_UNIT_SESSION("Packet");

namespace console {

namespace {

// Blocks above this size are collected in pieces as they arrive.
constexpr uint32_t kBlockPiece = 64 * 1024;

// Shared by every Claim that would overrun; being noreturn, callers need no path after it.
[[noreturn]] void RaiseFieldsExceedBody() {
    throw EPacketReadError("The packet's fields exceed its size.");
}

} // namespace

QString InternString(QString&& text) {
    return inhouse::TOstrelStringPool::Intern(text);
}

// Each of the three appenders encodes into a stack buffer of its width with the matching varlo
// putter, then appends exactly that many bytes.
void AppendU16(QByteArray& bytes, uint16_t value) {
    char b[2];
    varlo::PutU16(reinterpret_cast<uint8_t*>(b), value);
    bytes.append(b, 2);
}

void AppendU32(QByteArray& bytes, uint32_t value) {
    char b[4];
    varlo::PutU32(reinterpret_cast<uint8_t*>(b), value);
    bytes.append(b, 4);
}

void AppendF64(QByteArray& bytes, double value) {
    char b[8];
    varlo::PutF64(reinterpret_cast<uint8_t*>(b), value);
    bytes.append(b, 8);
}

// The budget is checked before anything is read, so a corrupt length throws instead of reading
// into the next packet. Example: with 10 bytes left, a 12-byte claim throws and FRemaining stays
// 10.
void TPacketBody::Claim(uint32_t count) {
    if (count > FRemaining) {
        RaiseFieldsExceedBody();
    }
    FRemaining -= count;
}

// For fixed-size fields; the count is taken from the body's budget like every other read.
const uint8_t* TPacketBody::Fixed(uint32_t count) {
    Claim(count);
    return FReader.Take(count);
}

// Returns a pointer either into the reader (when length fits MaxTake) or into collected, so the
// caller must keep collected alive while using the result. Example: 200000 bytes against a smaller
// MaxTake are read in pieces of 65536, 65536, 65536 and 3392.
const char* TPacketBody::Bytes(uint32_t length, std::string& collected) {
    Claim(length);
    if (length <= FReader.MaxTake())
        return reinterpret_cast<const char*>(FReader.Take(length));
    // Longer than the reader's buffer: collect as the bytes arrive.
    collected.clear();
    while (collected.size() < length) {
        size_t old = collected.size();
        size_t piece = std::min<size_t>(length - old, kBlockPiece);
        collected.resize(old + piece);
        FReader.Read(collected.data() + old, piece);
    }
    return collected.data();
}

namespace {
// ANSI bodies are converted from code page 1252 to UTF-8 before interning; UTF-8 bodies are
// interned straight from the bytes. Empty input gives the pool's empty string in both modes.
QString DecodeString(const char* bytes, uint32_t length, bool ansi) {
    if (length == 0) {
        return InternString(QString());
    }
    if (ansi) {
        std::string utf8 = varlo::Cp1252ToUtf8(std::string_view(bytes, length));
        return InternString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    }
    return inhouse::TOstrelStringPool::InternUtf8(bytes, static_cast<qsizetype>(length));
}
} // namespace

// The empty case never touches Bytes. collected is local, so the text is decoded before that
// buffer goes away.
QString TPacketBody::String(uint32_t length) {
    if (length == 0) {
        return InternString(QString());
    }
    std::string collected;
    return DecodeString(Bytes(length, collected), length, FAnsi);
}

// When Bytes returned reader memory, it is copied into the caller's string; when Bytes already
// filled that string in place, no second copy is made.
void TPacketBody::Raw(uint32_t length, std::string& bytes) {
    if (length == 0) {
        bytes.clear();
        return;
    }
    const char* data = Bytes(length, bytes);
    if (data != bytes.data())
        bytes.assign(data, length);
}

// Applies the same ANSI or UTF-8 rule as String, so bytes read earlier through Raw can be decoded
// later.
QString TPacketBody::Decode(const std::string& bytes) const {
    return DecodeString(bytes.data(), static_cast<uint32_t>(bytes.size()), FAnsi);
}

namespace {

// UTF-8 of characters up to U+00FF into their Latin-1 bytes; false for any other character
// or an invalid sequence (which decodes as U+FFFD).
bool Utf8ToLatin1(const char* bytes, uint32_t length, std::string& latin1) {
    // Scans the ASCII prefix first, because that prefix is copied unchanged.
    const auto* in = reinterpret_cast<const uint8_t*>(bytes);
    uint32_t i = 0;
    // ASCII, eight bytes at a time.
    while (i + 8 <= length) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        // Any byte with its high bit set stops the word scan; the byte loop below then finds which
        // byte it is.
        if (word & 0x8080808080808080ull)
            break;
        i += 8;
    }
    while (i < length && in[i] < 0x80)
        ++i;
    if (i == length) {
        latin1.assign(bytes, length);
        return true;
    }
    latin1.assign(bytes, i);
    while (i < length) {
        const uint8_t c = in[i];
        if (c < 0x80) {
            latin1.push_back(static_cast<char>(c));
            ++i;
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < length && (in[i + 1] & 0xC0) == 0x80) {
            latin1.push_back(static_cast<char>(((c & 0x03) << 6) | (in[i + 1] & 0x3F)));
            i += 2;
        } else {
            // On false, latin1 holds only a partial prefix; Latin1String then fills other, and
            // that is the result callers must use.
            return false;
        }
    }
    return true;
}

} // namespace

// Returns true with latin1 filled when every character fits one byte; otherwise returns false with
// other set to the decoded text. Texts longer than maxLatin1 bytes always go to other. An empty
// text returns true with latin1 empty and other untouched.
bool TPacketBody::Latin1String(uint32_t length, uint32_t maxLatin1, std::string& latin1, QString& other) {
    latin1.clear();
    if (length == 0)
        return true;
    if (length > maxLatin1) {
        other = String(length);
        return false;
    }
    std::string collected;
    const char* bytes = Bytes(length, collected);
    if (FAnsi) {
        // The code page agrees with Latin-1 but for 0x80 to 0x9F.
        const auto* in = reinterpret_cast<const uint8_t*>(bytes);
        bool latin = true;
        for (uint32_t i = 0; i < length && latin; ++i)
            latin = in[i] < 0x80 || in[i] >= 0xA0;
        if (latin) {
            latin1.assign(bytes, length);
            return true;
        }
        // At least one byte lies in 0x80 to 0x9F, so the full code-page conversion is needed.
        std::string utf8 = varlo::Cp1252ToUtf8(std::string_view(bytes, length));
        other = InternString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
        return false;
    }
    if (Utf8ToLatin1(bytes, length, latin1))
        return true;
    other = inhouse::TOstrelStringPool::InternUtf8(bytes, static_cast<qsizetype>(length));
    return false;
}

// Returns a heap copy of length bytes. Small blocks, or blocks the reader already holds in full,
// are read in one call. Larger blocks are gathered in 64 KiB pieces, and the full-size buffer is
// allocated only after every piece has been read. Example: 150000 bytes arrive as 65536, 65536 and
// 18928.
std::unique_ptr<uint8_t[]> TPacketBody::Block(uint32_t length) {
    Claim(length);
    if (length <= kBlockPiece || FReader.Buffered(length)) {
        auto block = std::make_unique_for_overwrite<uint8_t[]>(length);
        FReader.Read(block.get(), length);
        return block;
    }
    std::vector<std::unique_ptr<uint8_t[]>> pieces;
    for (uint32_t done = 0; done < length; done += kBlockPiece) {
        uint32_t piece = std::min(length - done, kBlockPiece);
        pieces.push_back(std::make_unique_for_overwrite<uint8_t[]>(piece));
        FReader.Read(pieces.back().get(), piece);
    }
    auto block = std::make_unique_for_overwrite<uint8_t[]>(length);
    uint32_t done = 0;
    for (auto& piece : pieces) {
        // Recomputes each piece's size in reading order, so the last copy is the short remainder.
        uint32_t n = std::min(length - done, kBlockPiece);
        std::memcpy(block.get() + done, piece.get(), n);
        done += n;
    }
    return block;
}

// Skips a field the loader does not need; the field still counts against the body.
void TPacketBody::Discard(uint32_t length) {
    Claim(length);
    FReader.Skip(length);
}

// FRemaining is zeroed before Skip, so a second Finish skips nothing. Any bytes the loader left
// are consumed, which leaves the reader at the next header.
void TPacketBody::Finish() {
    uint32_t rest = FRemaining;
    FRemaining = 0;
    FReader.Skip(rest);
}

// Log entries, watches and process-flow entries are written with header types 4, 5 and 6; every
// other kind writes its own type number. GetPacket maps each pair 0/4, 2/5 and 3/6 to one class.
uint16_t TPacket::WireHeaderType() const {
    switch (FPacketType) {
    case ptLogEntry:
        return 4;
    case ptWatch:
        return 5;
    case ptProcessFlow:
        return 6;
    default:
        return FPacketType;
    }
}

// Appends without clearing bytes. GetBodySize must equal what SaveBodyToStream writes, or a reader
// will misframe the packet that follows.
void TPacket::SaveToBytes(QByteArray& bytes) const {
    AppendU16(bytes, WireHeaderType());
    AppendU32(bytes, static_cast<uint32_t>(GetBodySize()));
    SaveBodyToStream(bytes);
}

namespace {
// A short write counts as a failure and is reported with the device's error string.
void WriteAll(QIODevice& stream, const QByteArray& bytes) {
    if (stream.write(bytes) != bytes.size()) {
        throw EConsoleError(QStringLiteral("Stream write error: %1").arg(stream.errorString()));
    }
}
} // namespace

void TPacket::SaveToStream(QIODevice& stream) const {
    QByteArray bytes;
    // Reserving header plus body lets the whole packet be built in one buffer and written with one
    // call.
    bytes.reserve(kPacketHeaderSize + GetBodySize());
    SaveToBytes(bytes);
    WriteAll(stream, bytes);
}

// Writes only the header; the caller must follow it with exactly GetBodySize bytes of body.
void TPacket::SaveHeaderToStream(QIODevice& stream) const {
    QByteArray bytes;
    AppendU16(bytes, WireHeaderType());
    AppendU32(bytes, static_cast<uint32_t>(GetBodySize()));
    WriteAll(stream, bytes);
}

// Only the low byte of headerType selects the class, so 0x0104 builds a log entry just as 4 does.
// Unknown types return nullptr. The low byte is stored on the packet through SetHeaderPacketType.
std::unique_ptr<TPacket> TPacketFactory::GetPacket(uint16_t headerType, int32_t bodySize) {
    if (bodySize < 0) {
        throw EPacketHeaderError("The log contains a packet with an invalid packet size.");
    }
    auto type = static_cast<uint8_t>(headerType & 0xFF);
    std::unique_ptr<TPacket> packet;
    switch (type) {
    case 0:
    case 4:
        packet = std::make_unique<TLogEntry>();
        break;
    case 1:
        packet = std::make_unique<TControlCommand>();
        break;
    case 2:
    case 5:
        packet = std::make_unique<TWatch>();
        break;
    case 3:
    case 6:
        packet = std::make_unique<TProcessFlowEntry>();
        break;
    case 8:
        packet = std::make_unique<TChunk>();
        break;
    default:
        return nullptr;
    }
    packet->SetHeaderPacketType(type);
    return packet;
}

// The size is read as signed, so a value with the top bit set is rejected instead of being taken
// as a huge length.
TPacketFactory::THeader TPacketFactory::ReadHeader(TByteReader& reader) {
    const uint8_t* header = reader.Take(kPacketHeaderSize);
    const THeader result{static_cast<uint8_t>(varlo::GetU16(header) & 0xFF), varlo::GetI32(header + 2)};
    if (result.BodySize < 0) {
        throw EPacketHeaderError("The log contains a packet with an invalid packet size.");
    }
    return result;
}

// Agrees with GetPacket: every type it accepts has a class there.
bool TPacketFactory::Accepted(uint8_t type) {
    return type <= 6 || type == 8;
}

// Header.Type must have passed Accepted, because GetPacket's nullptr is used without a check.
// Finish runs after the loader so that trailing fields the loader did not read are skipped.
std::unique_ptr<TPacket> TPacketFactory::ReadBody(TByteReader& reader, const THeader& header) {
    TPacketBody body(reader, header.BodySize, header.Type);
    std::unique_ptr<TPacket> packet;
    if (header.Type == 0 || header.Type == 4) {
        // One block for the entry and its title, made once the title's size is known.
        packet = TLogEntry::ReadBody(body);
    } else {
        packet = GetPacket(header.Type, header.BodySize);
        packet->LoadBody(body);
    }
    body.Finish();
    return packet;
}

namespace {

// Bounds a chunk's inner packets to the chunk's body.
class TChunkReader final : public TByteReader {
public:
    // Asks the outer reader for at most FLeft bytes, so inner packets cannot read past the chunk;
    // RaiseEnd reports running out as a chunk error.
    TChunkReader(TByteReader& outer, uint32_t size) : TByteReader(64 * 1024), FOuter(outer), FLeft(size) {
    }
    bool Connected() const override {
        return FOuter.Connected();
    }

protected:
    size_t Fill(uint8_t* buffer, size_t capacity) override {
        size_t n = FOuter.ReadSome(buffer, std::min<size_t>(capacity, FLeft));
        FLeft -= static_cast<uint32_t>(n);
        return n;
    }
    [[noreturn]] void RaiseEnd() override {
        throw EPacketReadError("The chunk's packets exceed its size.");
    }

public:
    // Consumes what the inner packets left of the chunk in the outer reader.
    void Finish() {
        // FLeft counts only bytes not yet pulled from the outer reader; bytes already buffered
        // here go away with this reader.
        FOuter.Skip(FLeft);
    }

private:
    TByteReader& FOuter;
    uint32_t FLeft;
};

} // namespace

// Reads one packet from a live connection. An oversized or unaccepted packet has its body skipped,
// so the stream stays aligned on the next header. A chunk's inner packets are read recursively,
// with chunks refused at that level.
std::unique_ptr<TPacket> TPacketFactory::GetPacketFromSocket(TByteReader& socket, bool AEnablePacketSizeLimit,
                                                             int32_t APacketSizeLimit, bool AAcceptChunks) {
    const THeader header = ReadHeader(socket);
    const int32_t size = header.BodySize;
    const bool isChunk = header.Type == ptChunk;
    const bool readChunk = isChunk && AAcceptChunks;
    // A chunk is a batch: the limit applies to each of its packets instead.
    if (AEnablePacketSizeLimit && size > APacketSizeLimit && !readChunk) {
        // The body is skipped before the throw so the next read starts at a header.
        socket.Skip(static_cast<uint32_t>(size));
        throw EPacketSizeLimitError(QStringLiteral("Packet size exceeds limit (%1 Bytes).").arg(size));
    }
    // Also covers chunks nested in a chunk, since the recursive call passes false for
    // AAcceptChunks.
    if (!Accepted(header.Type) || (isChunk && !AAcceptChunks)) {
        socket.Skip(static_cast<uint32_t>(size));
        return nullptr;
    }
    if (!isChunk) {
        return ReadBody(socket, header);
    }

    std::unique_ptr<TPacket> packet = GetPacket(header.Type, size);
    auto* chunk = static_cast<TChunk*>(packet.get());
    TChunkReader inner(socket, static_cast<uint32_t>(size));
    // The second 32-bit field of the chunk's 12-byte header is the count of inner packets; a
    // negative count reads none.
    const uint8_t* chunkHeader = inner.Take(12);
    int32_t count = varlo::GetI32(chunkHeader + 4);
    for (int32_t i = 0; i < count; ++i) {
        // Nested chunks are skipped: only one level exists. An oversized inner packet
        // was consumed and is left out like a skipped type.
        try {
            // Skipped and unknown inner packets arrive as nullptr and are still added, so the
            // chunk keeps one slot per counted packet.
            chunk->AddPacket(GetPacketFromSocket(inner, AEnablePacketSizeLimit, APacketSizeLimit, false));
        } catch (const EPacketSizeLimitError&) {
            chunk->AddPacket(nullptr);
        }
    }
    inner.Finish();
    return packet;
}

std::unique_ptr<TPacket> TPacketFactory::GetPacketFromStream(TByteReader& stream, bool AHasPosition,
                                                             int64_t AStreamSize) {
    // With a known position, reading stops with EEndOfLogReached before a header would pass the
    // stream's end. Example: at position 100 in a 104-byte file, the 6-byte header would end at
    // 106, so nothing is read.
    if (AHasPosition) {
        int64_t position = stream.Position();
        if (position + kPacketHeaderSize > AStreamSize || position + 14 > AStreamSize) {
            throw EEndOfLogReached("End of log file reached.");
        }
    }
    const THeader header = ReadHeader(stream);
    // Example: a header ending at 106 with a 50-byte body in a 150-byte stream gives 156 > 150, so
    // the body is left unread.
    if (AHasPosition && stream.Position() + int64_t{header.BodySize} > AStreamSize) {
        throw EEndOfLogReached("End of log file reached.");
    }
    // Chunks never occur in files or pipes: skipped by their size like unknown types.
    if (!Accepted(header.Type) || header.Type == ptChunk) {
        stream.Skip(static_cast<uint32_t>(header.BodySize));
        return nullptr;
    }
    return ReadBody(stream, header);
}

} // namespace console
