/*
 * Gathers helpers used across the console: length-prefixed string reading and writing on byte
 * streams, text decoding and hex UTF-8 conversion, temp files, atomic saving and file copying, a
 * process-wide setup lock, exception reports, history lists, whole-word search and display
 * formatting. Temp-file and atomic-save errors from the platform and in-house layers are rethrown
 * as EConsoleError. The setup lock lives in a function-local static that CreateSetupMutexes fills
 * and ReleaseSetupMutexes empties.
 */
#include "console/UtilsUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QStringDecoder>
#include <QUuid>
#include <cmath>
#include <dlfcn.h>
#include <memory>
#include <vector>

#include "console/PacketUnit.h"
#include "inhouse/OstrelSaveFileUnit.h"
#include "platform/LockFile.h"
#include "platform/TempFiles.h"
#include "varlo/VlMethodScope.h"
#include "varlo/VlStreams.h"
#include "varlo/VlUnicode.h"

VL_UNIT_SESSION("Utils");

namespace console {

namespace {

// Chunk size for reading strings and copying files: 65536 bytes.
constexpr int32_t kReadPiece = 64 * 1024;

// A short write throws with the stream's error text; a size of zero writes nothing.
void WriteAll(QIODevice& stream, const char* data, qint64 size) {
    if (size > 0 && stream.write(data, size) != size) {
        throw EConsoleError(QStringLiteral("Stream write error: %1").arg(stream.errorString()));
    }
}

// Lengths go out as four bytes in the layout of varlo::PutI32, the same layout varlo::GetI32 reads
// back when strings are loaded.
void WriteLength(QIODevice& stream, qsizetype length) {
    char b[4];
    varlo::PutI32(reinterpret_cast<uint8_t*>(b), static_cast<int32_t>(length));
    WriteAll(stream, b, 4);
}

// Holds the setup lock for the life of the process; the static is created on first use.
std::unique_ptr<platform::TLockFile>& SetupLock() {
    static std::unique_ptr<platform::TLockFile> lock;
    return lock;
}

// Formats an address as $ plus upper-case hex padded to two digits per byte: with 8-byte pointers
// 0x1a2b gives $0000000000001A2B and null gives sixteen zeros.
QString Pointer(const void* p) {
    return QStringLiteral("$") + QString::number(reinterpret_cast<quintptr>(p), 16)
                                     .toUpper()
                                     .rightJustified(2 * sizeof(void*), '0');
}

// Value of one hex digit in either case, or -1 for any other character.
int HexDigit(QChar c) {
    ushort u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

} // namespace

// A length of -1 means the four-byte prefix is read first; zero or negative lengths yield an empty
// array. A length of 150000 is read in pieces of 65536, 65536 and 18928 bytes.
QByteArray TUtils::ReadAnsiStringFromStream(TByteReader& stream, int32_t length) {
    if (length == -1) {
        uint8_t b[4];
        stream.Read(b, 4);
        length = varlo::GetI32(b);
    }
    QByteArray bytes;
    if (length <= 0) {
        return bytes;
    }
    // Grown piece by piece: a length the input doesn't hold fails before it costs.
    while (bytes.size() < length) {
        qsizetype old = bytes.size();
        qsizetype piece = std::min<qsizetype>(length - old, kReadPiece);
        bytes.resize(old + piece);
        stream.Read(bytes.data() + old, size_t(piece));
    }
    return bytes;
}

// Treats the bytes as Windows-1252 and converts them to UTF-8 before building the QString.
QString TUtils::ReadAnsiStringFromStreamAndCast(TByteReader& stream, int32_t length) {
    QByteArray bytes = ReadAnsiStringFromStream(stream, length);
    std::string utf8 = varlo::Cp1252ToUtf8(std::string_view(bytes.constData(), size_t(bytes.size())));
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString TUtils::ReadUtf8StringFromStream(TByteReader& stream, int32_t length) {
    return QString::fromUtf8(ReadAnsiStringFromStream(stream, length));
}

void TUtils::WriteAnsiStringToStream(QIODevice& stream, const QByteArray& bytes, bool withLength) {
    if (withLength) {
        WriteLength(stream, bytes.size());
    }
    WriteAll(stream, bytes.constData(), bytes.size());
}

void TUtils::WriteUtf8StringToStream(QIODevice& stream, const QString& text, bool withLength) {
    WriteAnsiStringToStream(stream, text.toUtf8(), withLength);
}

void TUtils::WriteUtf8ToStream(QIODevice& stream, const QString& text) {
    WriteAnsiStringToStream(stream, text.toUtf8(), false);
}

// Reads everything from the current position and then seeks back, so the caller's position is
// unchanged. A null stream gives an empty string.
QString TUtils::ReadTextStream(QIODevice* stream) {
    VL_METHOD();
    if (!stream) {
        return {};
    }
    qint64 position = stream->pos();
    QByteArray bytes = stream->readAll();
    stream->seek(position);
    return DecodeText(bytes);
}

// Picks the encoding from a byte-order mark and defaults to UTF-8 without one. Bytes invalid in
// that encoding throw EEncodingError instead of producing replacement characters.
QString TUtils::DecodeText(const QByteArray& bytes) {
    auto encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw EEncodingError(
            "No mapping for the Unicode character exists in the target multi-byte code page");
    }
    // The decoder keeps a byte-order mark as U+FEFF.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return text;
}

// é becomes C3A9.
QString TUtils::StringToHexUtf8(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

// Reverses StringToHexUtf8, accepting either case; input of odd length or with any non-hex
// character is returned unchanged, so plain text passes through.
QString TUtils::HexUtf8ToString(const QString& hex) {
    if (hex.size() % 2 != 0) {
        return hex;
    }
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        int high = HexDigit(hex[i]);
        int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return hex;
        }
        bytes.append(char(high * 16 + low));
    }
    return QString::fromUtf8(bytes);
}

QString TUtils::GetTempPath() {
    try {
        return QString::fromStdString(platform::PrivateTempFolder());
    } catch (const platform::TTempFileError& e) {
        throw EConsoleError(e.what());
    }
}

QString TUtils::GetTempFile(const QString& prefix) {
    VL_METHOD();
    try {
        return QString::fromStdString(platform::CreateTempFile(prefix.toStdString()));
    } catch (const platform::TTempFileError& e) {
        throw EConsoleError(e.what());
    }
}

QString TUtils::CreateGuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Streams the source in 64 KiB pieces into SaveFileAtomically; a failed open or read throws
// EConsoleError with the source file's error text.
void TUtils::CopyFile(const QString& from, const QString& to) {
    VL_METHOD();
    QFile source(from);
    const auto fail = [&] {
        throw EConsoleError(QStringLiteral("Cannot copy %1 to %2: %3").arg(from, to, source.errorString()));
    };
    if (!source.open(QIODevice::ReadOnly)) {
        fail();
    }
    SaveFileAtomically(to, [&](QIODevice& file) {
        std::vector<char> piece(kReadPiece);
        for (qint64 got = 0; (got = source.read(piece.data(), kReadPiece)) != 0;) {
            if (got < 0) {
                fail();
            }
            file.write(piece.data(), got);
        }
        return true;
    });
}

// Creates the target folder when needed and copies the plain and hidden files matching mask;
// subfolders are not copied, and the first failing copy stops the rest.
void TUtils::CopyDirectoryContent(const QString& sourceFolder, const QString& mask,
                                  const QString& targetFolder) {
    VL_METHOD();
    QDir target(targetFolder);
    if (!target.exists() && !QDir().mkpath(targetFolder)) {
        throw EConsoleError(QStringLiteral("Cannot create the folder %1").arg(targetFolder));
    }
    const QDir source(sourceFolder);
    for (const QFileInfo& info : source.entryInfoList({mask}, QDir::Files | QDir::Hidden)) {
        CopyFile(info.filePath(), target.filePath(info.fileName()));
    }
}

bool TUtils::SaveFileAtomically(const QString& fileName, const std::function<bool(QIODevice&)>& write,
                                bool ownerOnly) {
    VL_METHOD();
    try {
        return inhouse::SaveFileAtomically(fileName, write, ownerOnly);
    } catch (const inhouse::EOstrelSaveFileError& e) {
        throw EConsoleError(QString::fromStdString(e.what()));
    }
}

// Returns true at once when the lock is already held. A new lock is kept only when TryLock
// succeeds; a busy lock or a temp-file error returns false and leaves the stored lock as it was.
bool TUtils::CreateSetupMutexes(const QString& name) {
    VL_METHOD();
    auto& lock = SetupLock();
    if (lock && lock->Locked()) {
        return true;
    }
    auto candidate = std::make_unique<platform::TLockFile>();
    try {
        if (!candidate->TryLock(platform::LockFilePath(name.toStdString()))) {
            return false;
        }
    } catch (const platform::TTempFileError&) {
        return false;
    }
    lock = std::move(candidate);
    return true;
}

void TUtils::ReleaseSetupMutexes() {
    VL_METHOD();
    SetupLock().reset();
}

// dladdr on this function finds the base of the loaded image, so the exception address is reported
// relative to it; when either address is unknown the relative address is null. Lines end with
// CRLF.
QString TUtils::GenerateExceptionReport(const QString& message, const QString& stackTrace,
                                        const void* exceptionAddress) {
    VL_METHOD();
    Dl_info info{};
    const void* base = nullptr;
    if (dladdr(reinterpret_cast<const void*>(&TUtils::GenerateExceptionReport), &info) != 0) {
        base = info.dli_fbase;
    }
    auto relative = exceptionAddress && base
                        ? reinterpret_cast<const void*>(reinterpret_cast<quintptr>(exceptionAddress) -
                                                        reinterpret_cast<quintptr>(base))
                        : nullptr;
    const QString nl = QStringLiteral("\r\n");
    QString report = QStringLiteral("Product.Name=%1").arg(QStringLiteral("Varlo ")) + nl +
                     QStringLiteral("Product.Version=%1").arg(QStringLiteral("4.0.0.236")) + nl + nl +
                     QStringLiteral("Base Address=") + Pointer(base) + nl + QStringLiteral("Code Base=") +
                     Pointer(base) + nl + QStringLiteral("Local Except Address=") + Pointer(relative) + nl +
                     nl + message + nl + nl + stackTrace;
    return QStringLiteral("Hello Maltrey,\r\n\r\nI encountered the following error in the %1. Here is the "
                          "collected error report:\r\n\r\n%2")
        .arg(QStringLiteral("Varlo Console"), report);
}

// fileName is set only after the report was saved with owner-only access; any EConsoleError is
// logged with qWarning and gives false.
bool TUtils::SaveExceptionFile(const QString& message, const QString& stackTrace, QString& fileName) {
    VL_METHOD();
    try {
        const QString name = GetTempFile(QStringLiteral("vl"));
        // A UTF-8 byte-order mark precedes the report.
        const QByteArray bytes = "\xEF\xBB\xBF" + GenerateExceptionReport(message, stackTrace).toUtf8();
        SaveFileAtomically(
            name, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); }, true);
        fileName = name;
        return true;
    } catch (const EConsoleError& e) {
        qWarning("SaveExceptionFile: %s", e.what());
        return false;
    }
}

// Blank entries are ignored. The trimmed entry replaces every case-insensitive match and goes
// first, then the list is cut to maximum, with a negative maximum treated as zero: b, A with entry
// " a " and maximum 5 becomes a, b.
void TUtils::AddToHistory(QStringList& items, const QString& entry, int maximum) {
    VL_METHOD();
    const QString trimmed = entry.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (items[i].compare(trimmed, Qt::CaseInsensitive) == 0) {
            items.removeAt(i);
        }
    }
    items.prepend(trimmed);
    while (items.size() > std::max(maximum, 0)) {
        items.removeLast();
    }
}

// Returns the 1-based position of the first whole-word match at or after start, or 0. Empty text
// gives 0 and an empty pattern 1; a start below 1 counts as 1. A match must not touch a letter or
// digit on either side: cat in "concat cat" skips position 4, preceded by n, and returns 8.
int TUtils::FindWord(const QString& pattern, const QString& text, int start, bool caseSensitive) {
    if (text.isEmpty()) {
        return 0;
    }
    if (pattern.isEmpty()) {
        return 1;
    }
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype from = std::max(start, 1) - 1;
    for (;;) {
        qsizetype at = text.indexOf(pattern, from, cs);
        if (at < 0) {
            return 0;
        }
        qsizetype after = at + pattern.size();
        bool startOk = at == 0 || !text[at - 1].isLetterOrNumber();
        bool endOk = after >= text.size() || !text[after].isLetterOrNumber();
        if (startOk && endOk) {
            return int(at + 1);
        }
        from = at + 1;
    }
}

// Keeps only the digits, cuts them to the digit count of maximum and clamps: with maximum 255,
// 3a99 gives 399, which exceeds 255, so 255 is returned. Text without digits also yields maximum.
QString TUtils::IntegerFixText(const QString& text, int maximum) {
    QString digits;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
        }
    }
    // Digit count of maximum, e.g. 3 for 255; a maximum of zero or less allows one digit.
    int width = maximum > 0 ? int(std::floor(std::log10(double(maximum)))) + 1 : 1;
    digits.truncate(width);
    bool ok = false;
    qlonglong value = digits.toLongLong(&ok);
    if (!ok || value > maximum) {
        return QString::number(maximum);
    }
    return digits;
}

// Cuts text longer than 300 characters and appends ..., turns CRLF into one blank and every other
// control character into a blank, then trims.
QString TUtils::StreamlineDisplayString(const QString& text) {
    constexpr qsizetype kMax = 300;
    QString cut = text.size() > kMax ? text.left(kMax) + QStringLiteral("...") : text;
    QString result;
    result.reserve(cut.size());
    for (qsizetype i = 0; i < cut.size(); ++i) {
        QChar c = cut[i];
        if (c == QLatin1Char('\r') && i + 1 < cut.size() && cut[i + 1] == QLatin1Char('\n')) {
            continue; // the LF that follows becomes the blank
        }
        result += c.unicode() < 32 ? QChar(QLatin1Char(' ')) : c;
    }
    return result.trimmed();
}

// Keeps both ends around ...: with maximum 20 a 30-character name gives 8 + 3 + 9 = 20 characters.
// For very small maximums both ends can be empty.
QString TUtils::ShortenFileName(const QString& name, int maximum) {
    if (name.size() <= maximum) {
        return name;
    }
    int half = maximum / 2;
    return name.left(std::max(half - 2, 0)) + QStringLiteral("...") + name.right(std::max(half - 1, 0));
}

// Uses the system locale with group separators forced on and no decimals, so 1234567.6 shows as
// 1,234,568 in an English locale.
QString TUtils::FormatDisplayNumber(double number) {
    QLocale locale = QLocale::system();
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(number, 'f', 0);
}

// Without an escape sequence the line splits at the last =, so a=b=c gives key a=b and value c,
// and a line without = is all key. If a backslash precedes any character in escapeCharacters, the
// line is scanned instead: escaped characters are taken literally and the first unescaped =
// splits, so with escapeCharacters "=" the line a\=b=c gives key a=b and value c.
void TUtils::SplitKeyValue(const QString& line, const QString& escapeCharacters, QString& key,
                           QString& value) {
    bool escaped = false;
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == QLatin1Char('\\') && escapeCharacters.contains(line[i + 1])) {
            escaped = true;
            break;
        }
    }
    if (!escaped) {
        qsizetype at = line.lastIndexOf(QLatin1Char('='));
        key = at < 0 ? line : line.left(at);
        value = at < 0 ? QString() : line.mid(at + 1);
        return;
    }
    key.clear();
    value.clear();
    QString* target = &key;
    for (qsizetype i = 0; i < line.size(); ++i) {
        QChar c = line[i];
        if (c == QLatin1Char('\\') && i + 1 < line.size() && escapeCharacters.contains(line[i + 1])) {
            *target += line[++i];
        } else if (c == QLatin1Char('=') && target == &key) {
            target = &value;
        } else {
            *target += c;
        }
    }
}

// The default colour keeps the window font colour, and system colours are resolved through
// lookupSysColor when one is given. With red in the low byte, black is chosen for bright
// backgrounds, channel sum above 384 or green above 160, and white otherwise: 0x00FFFF, full red
// and green, sums to 510 and gets black, while 0xFF0000, blue only, gets white.
varlo::TVlColor
TUtils::GetForegroundColor(varlo::TVlColor background, varlo::TVlColor windowFontColor,
                           const std::function<varlo::TVlColor(varlo::TVlColor)>& lookupSysColor) {
    if (background == varlo::clDefaultColor) {
        return windowFontColor;
    }
    varlo::TVlColor color =
        IsSysColor(background) && lookupSysColor ? lookupSysColor(background) : background;
    unsigned red = color & 0xFF;
    unsigned green = (color >> 8) & 0xFF;
    unsigned blue = (color >> 16) & 0xFF;
    return red + green + blue > 384 || green > 160 ? 0x000000u : 0xFFFFFFu;
}

} // namespace console
