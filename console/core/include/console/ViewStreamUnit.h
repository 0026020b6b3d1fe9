// The record streams of views, rules, markers, categories and auto-view rules inside a
// project stream: int32 little-endian numbers, one-byte Booleans, strings as an int32
// byte length and the bytes (UTF-8 from stream version 2, ANSI before).
//
// Contract of the reader: it knows how many bytes the stream holds from its start, and
// every count and length is checked against the bytes left before anything is read or
// allocated for it; a short or damaged stream raises EViewStreamError. Callers read a
// whole record into new objects first and only then replace what they hold, so a damaged
// stream changes nothing already loaded.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "console/ByteReaders.h"
#include "console/ConsoleError.h"

class QIODevice;

namespace console {

class EViewStreamError : public EConsoleError {
public:
    using EConsoleError::EConsoleError;
};

// The version the writers write.
inline constexpr int32_t kViewStreamVersion = 2;

class TViewStreamReader {
public:
    // size: the bytes the reader holds from its current position on.
    TViewStreamReader(TByteReader& reader, int64_t size);
    // Over bytes the caller keeps alive.
    explicit TViewStreamReader(const QByteArray& bytes);
    ~TViewStreamReader();
    TViewStreamReader(const TViewStreamReader&) = delete;
    TViewStreamReader& operator=(const TViewStreamReader&) = delete;

    bool ReadBool();
    uint8_t ReadByte();
    int32_t ReadInt32();
    // UTF-8 from version 2, ANSI before.
    QString ReadString(int32_t version);
    // A count of items of at least minItemSize bytes each: negative counts and counts
    // the bytes left cannot hold are errors.
    int32_t ReadCount(int32_t minItemSize);

    int64_t Left() const { return FLeft; }

private:
    void Claim(int64_t count);

    std::unique_ptr<TMemoryReader> FOwnReader;
    TByteReader& FReader;
    int64_t FLeft;
};

// Writes the current version's form; throws EConsoleError when the device fails.
class TViewStreamWriter {
public:
    explicit TViewStreamWriter(QIODevice& device) : FDevice(device) {}
    void WriteBool(bool value);
    void WriteByte(uint8_t value);
    void WriteInt32(int32_t value);
    void WriteString(const QString& text);

private:
    QIODevice& FDevice;
};

} // namespace console
