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
#include "varlo/VlStreams.h"
#include "varlo/VlUnicode.h"

namespace console {

namespace {

// Blocks above this size are collected in pieces as they arrive.
constexpr uint32_t kBlockPiece = 64 * 1024;

[[noreturn]] void RaiseFieldsExceedBody() {
    throw EPacketReadError("The packet's fields exceed its size.");
}

} // namespace

QString InternString(QString&& text) {
    return inhouse::TOstrelStringPool::Intern(text);
}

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

void TPacketBody::Claim(uint32_t count) {
    if (count > FRemaining) {
        RaiseFieldsExceedBody();
    }
    FRemaining -= count;
}

const uint8_t* TPacketBody::Fixed(uint32_t count) {
    Claim(count);
    return FReader.Take(count);
}

QString TPacketBody::String(uint32_t length) {
    if (length == 0) {
        return InternString(QString());
    }
    Claim(length);
    const char* bytes;
    std::string collected;
    if (length <= FReader.MaxTake()) {
        bytes = reinterpret_cast<const char*>(FReader.Take(length));
    } else {
        // Longer than the reader's buffer: collect as the bytes arrive.
        while (collected.size() < length) {
            size_t old = collected.size();
            size_t piece = std::min<size_t>(length - old, kBlockPiece);
            collected.resize(old + piece);
            FReader.Read(collected.data() + old, piece);
        }
        bytes = collected.data();
    }
    if (FAnsi) {
        std::string utf8 = varlo::Cp1252ToUtf8(std::string_view(bytes, length));
        return InternString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    }
    return inhouse::TOstrelStringPool::InternUtf8(bytes, static_cast<qsizetype>(length));
}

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
        uint32_t n = std::min(length - done, kBlockPiece);
        std::memcpy(block.get() + done, piece.get(), n);
        done += n;
    }
    return block;
}

void TPacketBody::Discard(uint32_t length) {
    Claim(length);
    FReader.Skip(length);
}

void TPacketBody::Finish() {
    uint32_t rest = FRemaining;
    FRemaining = 0;
    FReader.Skip(rest);
}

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

void TPacket::SaveToBytes(QByteArray& bytes) const {
    AppendU16(bytes, WireHeaderType());
    AppendU32(bytes, static_cast<uint32_t>(GetBodySize()));
    SaveBodyToStream(bytes);
}

namespace {
void WriteAll(QIODevice& stream, const QByteArray& bytes) {
    if (stream.write(bytes) != bytes.size()) {
        throw EConsoleError(QStringLiteral("Stream write error: %1").arg(stream.errorString()));
    }
}
} // namespace

void TPacket::SaveToStream(QIODevice& stream) const {
    QByteArray bytes;
    bytes.reserve(kPacketHeaderSize + GetBodySize());
    SaveToBytes(bytes);
    WriteAll(stream, bytes);
}

void TPacket::SaveHeaderToStream(QIODevice& stream) const {
    QByteArray bytes;
    AppendU16(bytes, WireHeaderType());
    AppendU32(bytes, static_cast<uint32_t>(GetBodySize()));
    WriteAll(stream, bytes);
}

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

std::unique_ptr<TPacket> TPacketFactory::ReadHeader(TByteReader& reader, int32_t& bodySize) {
    const uint8_t* header = reader.Take(kPacketHeaderSize);
    bodySize = varlo::GetI32(header + 2);
    return GetPacket(varlo::GetU16(header), bodySize);
}

std::unique_ptr<TPacket> TPacketFactory::ReadBody(TByteReader& reader, std::unique_ptr<TPacket> packet,
                                                  int32_t bodySize) {
    TPacketBody body(reader, bodySize, packet->HeaderPacketType());
    packet->LoadBody(body);
    body.Finish();
    return packet;
}

namespace {

// Bounds a chunk's inner packets to the chunk's body.
class TChunkReader final : public TByteReader {
public:
    TChunkReader(TByteReader& outer, uint32_t size) : TByteReader(64 * 1024), FOuter(outer), FLeft(size) {}
    bool Connected() const override { return FOuter.Connected(); }

protected:
    size_t Fill(uint8_t* buffer, size_t capacity) override {
        size_t n = FOuter.ReadSome(buffer, std::min<size_t>(capacity, FLeft));
        FLeft -= static_cast<uint32_t>(n);
        return n;
    }
    [[noreturn]] void RaiseEnd() override { throw EPacketReadError("The chunk's packets exceed its size."); }

public:
    // Consumes what the inner packets left of the chunk in the outer reader.
    void Finish() { FOuter.Skip(FLeft); }

private:
    TByteReader& FOuter;
    uint32_t FLeft;
};

} // namespace

std::unique_ptr<TPacket> TPacketFactory::GetPacketFromSocket(TByteReader& socket, bool AEnablePacketSizeLimit,
                                                             int32_t APacketSizeLimit, bool AAcceptChunks) {
    int32_t size = 0;
    std::unique_ptr<TPacket> packet = ReadHeader(socket, size);
    bool readChunk = packet && packet->PacketType() == ptChunk && AAcceptChunks;
    // A chunk is a batch: the limit applies to each of its packets instead.
    if (AEnablePacketSizeLimit && size > APacketSizeLimit && !readChunk) {
        packet.reset();
        socket.Skip(static_cast<uint32_t>(size));
        throw EPacketSizeLimitError(QStringLiteral("Packet size exceeds limit (%1 Bytes).").arg(size));
    }
    if (!packet || (packet->PacketType() == ptChunk && !AAcceptChunks)) {
        socket.Skip(static_cast<uint32_t>(size));
        return nullptr;
    }
    if (packet->PacketType() != ptChunk) {
        return ReadBody(socket, std::move(packet), size);
    }

    auto* chunk = static_cast<TChunk*>(packet.get());
    TChunkReader inner(socket, static_cast<uint32_t>(size));
    const uint8_t* chunkHeader = inner.Take(12);
    int32_t count = varlo::GetI32(chunkHeader + 4);
    for (int32_t i = 0; i < count; ++i) {
        // Nested chunks are skipped: only one level exists. An oversized inner packet
        // was consumed and is left out like a skipped type.
        try {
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
    if (AHasPosition) {
        int64_t position = stream.Position();
        if (position + kPacketHeaderSize > AStreamSize || position + 14 > AStreamSize) {
            throw EEndOfLogReached("End of log file reached.");
        }
    }
    int32_t size = 0;
    std::unique_ptr<TPacket> packet = ReadHeader(stream, size);
    if (AHasPosition && stream.Position() + int64_t{size} > AStreamSize) {
        throw EEndOfLogReached("End of log file reached.");
    }
    // Chunks never occur in files or pipes: skipped by their size like unknown types.
    if (!packet || packet->PacketType() == ptChunk) {
        stream.Skip(static_cast<uint32_t>(size));
        return nullptr;
    }
    return ReadBody(stream, std::move(packet), size);
}

} // namespace console
