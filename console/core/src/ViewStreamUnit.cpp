/*
 * Reads and writes the binary view records. TViewStreamReader keeps in FLeft the bytes still
 * allowed and claims every read against it, so a truncated or corrupted stream throws
 * EViewStreamError rather than reading past its end. It reads either from a caller's TByteReader
 * or from its own memory reader over a byte array. TViewStreamWriter writes to a QIODevice and
 * throws EConsoleError on a short write.
 */
#include "console/ViewStreamUnit.h"

#include <QIODevice>

#include "console/UtilsUnit.h"
#include "varlo/VlMethodScope.h"
#include "varlo/VlStreams.h"

VL_UNIT_SESSION("ViewStream");

namespace console {

namespace {
[[noreturn]] void Damaged() {
    throw EViewStreamError("The stream is damaged or truncated.");
}
} // namespace

// A negative size counts as zero, so every read then fails as damaged.
TViewStreamReader::TViewStreamReader(TByteReader& reader, int64_t size)
    : FReader(reader), FLeft(size < 0 ? 0 : size) {
    VL_METHOD();
}

TViewStreamReader::TViewStreamReader(const QByteArray& bytes)
    : FOwnReader(std::make_unique<TMemoryReader>(bytes.constData(), static_cast<size_t>(bytes.size()))),
      FReader(*FOwnReader), FLeft(bytes.size()) {
    VL_METHOD();
}

TViewStreamReader::~TViewStreamReader() = default;

void TViewStreamReader::Claim(int64_t count) {
    // A negative count, such as a length field read as negative, is rejected as damage too.
    if (count < 0 || count > FLeft)
        Damaged();
    FLeft -= count;
}

uint8_t TViewStreamReader::ReadByte() {
    Claim(1);
    uint8_t b = 0;
    FReader.Read(&b, 1);
    return b;
}

bool TViewStreamReader::ReadBool() {
    return ReadByte() != 0;
}

int32_t TViewStreamReader::ReadInt32() {
    Claim(4);
    uint8_t b[4];
    FReader.Read(b, 4);
    return varlo::GetI32(b);
}

QString TViewStreamReader::ReadString(int32_t version) {
    const int32_t length = ReadInt32();
    // The length is claimed before any text is read. Version 2 on reads UTF-8, and older versions
    // read ANSI text and convert it.
    Claim(length);
    if (length == 0)
        return {};
    return version >= 2 ? TUtils::ReadUtf8StringFromStream(FReader, length)
                        : TUtils::ReadAnsiStringFromStreamAndCast(FReader, length);
}

int32_t TViewStreamReader::ReadCount(int32_t minItemSize) {
    const int32_t count = ReadInt32();
    // The count times the smallest item size must fit in the bytes left, so 100 one-byte items
    // need 100 bytes. The product is taken in 64 bits so it cannot overflow, and a size below 1
    // counts as 1.
    if (count < 0 || static_cast<int64_t>(count) * std::max(minItemSize, 1) > FLeft)
        Damaged();
    return count;
}

void TViewStreamWriter::WriteByte(uint8_t value) {
    if (FDevice.write(reinterpret_cast<const char*>(&value), 1) != 1)
        throw EConsoleError(QStringLiteral("Stream write error: %1").arg(FDevice.errorString()));
}

void TViewStreamWriter::WriteBool(bool value) {
    WriteByte(value ? 1 : 0);
}

void TViewStreamWriter::WriteInt32(int32_t value) {
    uint8_t b[4];
    varlo::PutI32(b, value);
    if (FDevice.write(reinterpret_cast<const char*>(b), 4) != 4)
        throw EConsoleError(QStringLiteral("Stream write error: %1").arg(FDevice.errorString()));
}

void TViewStreamWriter::WriteString(const QString& text) {
    TUtils::WriteUtf8StringToStream(FDevice, text, true);
}

} // namespace console
