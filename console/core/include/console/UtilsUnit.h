// Shared helpers of the console: byte strings on streams, hex of UTF-8 for settings,
// temporary files, GUIDs, exception reports, the setup lock and small text helpers.
//
// Contract: `TUtils` has no state except the held setup lock. Stream readers read
// through a TByteReader and raise its errors (EPacketReadError "Stream read error"
// at the end of a stream, ESocketError on sockets); strings are collected as their
// bytes arrive, so a hostile length allocates nothing it doesn't receive. Helpers
// that need widgets, fonts or the desktop live in the user interface.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "console/ByteReaders.h"
#include "console/ConsoleError.h"
#include "varlo/VlTypes.h"

class QIODevice;

namespace console {

// Bytes that are not valid in the text's encoding.
class EEncodingError : public EConsoleError {
public:
    using EConsoleError::EConsoleError;
};

class TUtils {
public:
    TUtils() = delete;

    // Exactly length bytes; -1 first reads a 32-bit length; 0 or less gives nothing.
    static QByteArray ReadAnsiStringFromStream(TByteReader& stream, int32_t length);
    static QByteArray ReadAnsiStringFromSocket(TByteReader& socket, int32_t length) {
        return ReadAnsiStringFromStream(socket, length);
    }
    // The same, from Windows-1252.
    static QString ReadAnsiStringFromStreamAndCast(TByteReader& stream, int32_t length);
    static QString ReadAnsiStringFromSocketAndCast(TByteReader& socket, int32_t length) {
        return ReadAnsiStringFromStreamAndCast(socket, length);
    }
    // The same, decoded as UTF-8.
    static QString ReadUtf8StringFromStream(TByteReader& stream, int32_t length);
    static QString ReadUtf8StringFromSocket(TByteReader& socket, int32_t length) {
        return ReadUtf8StringFromStream(socket, length);
    }
    // Writers throw EConsoleError when the device doesn't take every byte.
    static void WriteAnsiStringToStream(QIODevice& stream, const QByteArray& bytes, bool withLength);
    static void WriteUtf8StringToStream(QIODevice& stream, const QString& text, bool withLength);
    static void WriteUtf8ToStream(QIODevice& stream, const QString& text);
    // The rest of the stream as text (a byte-order mark picks UTF-8, UTF-16 or UTF-32,
    // else UTF-8); the position is restored. Strict: EEncodingError for bad bytes.
    static QString ReadTextStream(QIODevice* stream);
    // The same for bytes in memory.
    static QString DecodeText(const QByteArray& bytes);

    // Two upper-case hex digits per UTF-8 byte, and back. A value that is not valid
    // hex (odd length, other characters) decodes to itself: nothing is lost.
    static QString StringToHexUtf8(const QString& text);
    static QString HexUtf8ToString(const QString& hex);

    // The private temporary folder (ends with '/').
    static QString GetTempPath();
    // A new, empty, private file in it.
    static QString GetTempFile(const QString& prefix);
    // Upper-case GUID text without braces.
    static QString CreateGuid();
    // Copies a file through SaveFileAtomically, replacing to; EConsoleError names what failed.
    static void CopyFile(const QString& from, const QString& to);
    // Copies every file matching mask, overwriting; EConsoleError names what failed.
    static void CopyDirectoryContent(const QString& sourceFolder, const QString& mask,
                                     const QString& targetFolder);

    // Every save of the console (inhouse::SaveFileAtomically): write fills a file beside
    // fileName that replaces it only when every byte is on the disk, so a full disk or a
    // cancel (write returns false, and so does this) leaves an existing file as it was.
    // ownerOnly gives the file mode 0600. EConsoleError "Cannot write <file>: <reason>"
    // when a byte was not written, with the system's reason ("No space left on device").
    static bool SaveFileAtomically(const QString& fileName, const std::function<bool(QIODevice&)>& write,
                                   bool ownerOnly = false);

    // The setup lock (a per-user lock file) an installer checks; false when another
    // process holds it.
    static bool CreateSetupMutexes(const QString& name);
    static void ReleaseSetupMutexes();

    // The error report text of the exception handler; exceptionAddress may be null.
    static QString GenerateExceptionReport(const QString& message, const QString& stackTrace,
                                           const void* exceptionAddress = nullptr);
    // The report as UTF-8 with a byte-order mark in a new temporary file "vl...".
    static bool SaveExceptionFile(const QString& message, const QString& stackTrace, QString& fileName);

    // The history list of a combo box: the trimmed entry moves to the top (an equal
    // item, ignoring case, is removed) and the list is cut to maximum items.
    static void AddToHistory(QStringList& items, const QString& entry, int maximum);
    // 1-based position of the first whole-word match at or after start; 0 when none.
    static int FindWord(const QString& pattern, const QString& text, int start, bool caseSensitive);
    static QString IntegerFixText(const QString& text, int maximum);
    static QString StreamlineDisplayString(const QString& text);
    static QString ShortenFileName(const QString& name, int maximum);
    static QString FormatDisplayNumber(double number);
    static void SplitKeyValue(const QString& line, const QString& escapeCharacters, QString& key,
                              QString& value);

    static bool IsSysColor(varlo::TVlColor color) { return (color & 0xFF000000u) == 0xFF000000u; }
    // Text colour for a background: windowFontColor on the window background
    // constant; other system colours go through lookupSysColor first.
    static varlo::TVlColor
    GetForegroundColor(varlo::TVlColor background, varlo::TVlColor windowFontColor,
                       const std::function<varlo::TVlColor(varlo::TVlColor)>& lookupSysColor = {});
};

} // namespace console
