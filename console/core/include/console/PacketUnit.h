// The console's packet model: the base of every received, stored and saved item,
// the packet factory that alone creates packets from input, and the read errors.
//
// The console reads the library's wire format with a reader of its own (old and new
// type numbers, ANSI strings of old types, a size limit, end-of-log rules) and
// always writes the newer forms with UTF-8 strings.
//
// Input is hostile: every length inside a body must fit in the body size of the
// header, a body is always consumed up to that size (the reader never goes out of
// step), and nothing is allocated beyond the bytes actually received. A packet
// whose reading fails is freed before the error leaves the factory.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "console/ByteReaders.h"
#include "console/ConsoleError.h"

class QIODevice;

namespace console {

// Normalised packet kinds (the `PacketType` field).
using TPacketType = uint8_t;
inline constexpr TPacketType ptLogEntry = 0;
inline constexpr TPacketType ptControlCommand = 1;
inline constexpr TPacketType ptWatch = 2;
inline constexpr TPacketType ptProcessFlow = 3;
inline constexpr TPacketType ptChunk = 8;

inline constexpr int kPacketHeaderSize = 6;

class EPacketReadError : public EConsoleError {
public:
    using EConsoleError::EConsoleError;
};
class EPacketHeaderError : public EPacketReadError {
public:
    using EPacketReadError::EPacketReadError;
};
class EPacketSizeLimitError : public EPacketReadError {
public:
    using EPacketReadError::EPacketReadError;
};
class EEndOfLogReached : public EPacketReadError {
public:
    using EPacketReadError::EPacketReadError;
};

// Interns a received string in the calling thread's string pool.
QString InternString(QString&& text);

// One packet body being read: a window of the header's body size over a reader.
// Every read is checked against what is left of the body.
class TPacketBody {
public:
    TPacketBody(TByteReader& reader, int32_t size, uint8_t headerType)
        : FReader(reader), FRemaining(static_cast<uint32_t>(size)), FHeaderType(headerType),
          FAnsi(headerType <= 3) {}

    // The next count bytes of the body (count is a fixed part: at most 48).
    const uint8_t* Fixed(uint32_t count);
    // A string of the body by its byte length: ANSI for the old types, else UTF-8;
    // interned.
    QString String(uint32_t length);
    // The bytes of a string as sent (the fields' lengths still checked).
    void Raw(uint32_t length, std::string& bytes);
    // Those bytes as String gives them.
    QString Decode(const std::string& bytes) const;
    bool Ansi() const { return FAnsi; }
    // A string that may be kept as Latin-1 bytes: true with its characters in latin1 when
    // each is Latin-1 and there are at most maxLatin1 bytes, else false with the string as
    // String gives it in other.
    bool Latin1String(uint32_t length, uint32_t maxLatin1, std::string& latin1, QString& other);
    // Exactly length bytes, in a block grown only as the bytes arrive.
    std::unique_ptr<uint8_t[]> Block(uint32_t length);
    void Discard(uint32_t length);
    // Consumes what the packet's fields left of the body.
    void Finish();

    uint32_t Remaining() const { return FRemaining; }
    // The header's type number (the low byte) as read.
    uint8_t HeaderType() const { return FHeaderType; }
    TByteReader& Reader() { return FReader; }

private:
    void Claim(uint32_t count);
    // The next length bytes, contiguous: in the reader's buffer or collected in collected.
    const char* Bytes(uint32_t length, std::string& collected);

    TByteReader& FReader;
    uint32_t FRemaining;
    uint8_t FHeaderType;
    bool FAnsi;
};

class TPacket {
public:
    virtual ~TPacket() = default;
    TPacket(const TPacket&) = delete;
    TPacket& operator=(const TPacket&) = delete;

    uint8_t HeaderPacketType() const { return FHeaderPacketType; }
    void SetHeaderPacketType(uint8_t value) { FHeaderPacketType = value; }
    TPacketType PacketType() const { return FPacketType; }
    int32_t Index() const { return FIndex; }
    void SetIndex(int32_t value) { FIndex = value; }

    // Header then body, the newer type numbers, strings as UTF-8. Throws
    // EConsoleError when the device does not take every byte.
    void SaveToStream(QIODevice& stream) const;
    void SaveHeaderToStream(QIODevice& stream) const;
    // Appends header and body to bytes.
    void SaveToBytes(QByteArray& bytes) const;

    virtual void SaveBodyToStream(QByteArray& bytes) const = 0;
    virtual int32_t GetBodySize() const = 0;
    // Reads the body by the class's fixed part and lengths.
    virtual void LoadBody(TPacketBody& body) = 0;

    // The header type the packet is written with.
    uint16_t WireHeaderType() const;

protected:
    explicit TPacket(TPacketType packetType) : FPacketType(packetType) {}

    // Packed next to the first fields of the subclasses.
    int32_t FIndex = -1;
    uint8_t FHeaderPacketType = 0;
    TPacketType FPacketType;
};

class TPacketFactory {
public:
    // A new packet for the header, or none for a type outside {0..6, 8} but 7.
    // Throws EPacketHeaderError for a negative body size.
    static std::unique_ptr<TPacket> GetPacket(uint16_t headerType, int32_t bodySize);

    // One whole packet from a connected socket; none when its type is skipped (the
    // body has then been consumed). A body over the enabled limit is consumed and
    // raises EPacketSizeLimitError. Chunks are read only where AcceptChunks is set
    // (the cloud stream); elsewhere they are skipped like unknown types. Inner
    // packets of a chunk must lie inside it and obey the same limit.
    static std::unique_ptr<TPacket> GetPacketFromSocket(TByteReader& socket, bool AEnablePacketSizeLimit,
                                                        int32_t APacketSizeLimit, bool AAcceptChunks = false);

    // One whole packet from a stream. With AHasPosition the reader's position and
    // AStreamSize bound the read (log files, which may exceed 2 GiB): EEndOfLogReached
    // when fewer than 14 bytes are left or the body would end beyond the stream.
    static std::unique_ptr<TPacket> GetPacketFromStream(TByteReader& stream, bool AHasPosition,
                                                        int64_t AStreamSize);

private:
    struct THeader {
        uint8_t Type; // the low byte
        int32_t BodySize;
    };
    // Throws EPacketHeaderError for a negative body size, as GetPacket does.
    static THeader ReadHeader(TByteReader& reader);
    // Whether GetPacket makes a packet of the type.
    static bool Accepted(uint8_t type);
    // The packet of an accepted type other than a chunk, its body read.
    static std::unique_ptr<TPacket> ReadBody(TByteReader& reader, const THeader& header);
};

// Little-endian appends for the writers.
void AppendU16(QByteArray& bytes, uint16_t value);
void AppendU32(QByteArray& bytes, uint32_t value);
void AppendF64(QByteArray& bytes, double value);

} // namespace console
