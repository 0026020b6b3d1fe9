/*
 * Writes log entries, watches and process flow entries as CSV rows in ANSI (Windows-1252),
 * UTF-16LE or UTF-8. WriteHeader writes the byte order mark, if any, and the column names. Each
 * Write… method builds one QString row, and WriteLine adds CRLF and encodes it. Every row has the
 * header's fourteen columns, with empty fields where a kind has no value. Quoted text passes
 * through Escape, which turns line breaks into spaces and doubles quotes.
 */
#include "console/CsvFormatUnit.h"

#include <QIODevice>

#include "console/LogEntryUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/WatchesUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CsvFormat");

namespace console {

namespace {

// Windows-1252's characters in 0x80..0x9F (0 where the code page has none).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Code points below 0x80 and 0xA0..0xFF are the same byte, e.g. U+00E9 gives 0xE9. Others are
// looked up in kCp1252High, and anything not found becomes '?'.
char AnsiByte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

void Quoted(QString& line, const QString& text) {
    line += QLatin1Char('"');
    line += TCsvFormat::Escape(text);
    line += QLatin1Char('"');
}

// Decimal digits without a temporary string.
void AppendNumber(QString& line, qint64 value) {
    // 24 bytes hold the 20 digits of the largest 64-bit magnitude plus a sign.
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic avoids overflow for the most negative qint64. Digits are
    // produced right to left, e.g. -45 writes '5', '4', then '-'.
    auto magnitude = negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    line += QLatin1String(p, end - p);
}

void QuotedNumber(QString& line, qint64 value) {
    line += QLatin1Char('"');
    AppendNumber(line, value);
    line += QLatin1Char('"');
}

} // namespace

QString TCsvFormat::Escape(const QString& text) {
    const QChar* begin = text.constData();
    const qsizetype size = text.size();
    qsizetype i = 0;
    // First scan for a character that needs changing, so most texts are returned without building
    // a new string.
    while (i < size && begin[i] != QLatin1Char('\r') && begin[i] != QLatin1Char('\n') && begin[i] != QLatin1Char('"'))
        ++i;
    if (i == size)
        return text; // the common case: nothing to replace, no copy
    QString result;
    result.reserve(size + 8);
    result.append(begin, i);
    for (; i < size; ++i) {
        const QChar c = begin[i];
        if (c == QLatin1Char('\r')) {
            result += QLatin1Char(' ');
            // CR LF collapses to a single space, e.g. "a\r\nb\"c" becomes a b""c.
            if (i + 1 < size && begin[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            result += QLatin1Char(' ');
        } else if (c == QLatin1Char('"')) {
            result += QLatin1String("\"\"");
        } else {
            result += c;
        }
    }
    return result;
}

QByteArray TCsvFormat::ToAnsi(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    // Via UCS-4, so a surrogate pair counts as one code point and yields a single '?' rather than
    // two.
    const QList<uint> codes = text.toUcs4();
    for (uint c : codes)
        bytes += AnsiByte(c);
    return bytes;
}

// Appends CRLF to the caller's string, which is reused by WriteLogEntry.
void TCsvFormat::WriteLine(QIODevice& AStream, QString& line) {
    line += QLatin1String("\r\n");
    switch (FEncoding) {
    case ceANSI: Write(AStream, ToAnsi(line)); break;
    case ceUnicode: {
        // UTF-16 little-endian, byte by byte (the host's order may differ).
        FBytes.resize(line.size() * 2);
        char* out = FBytes.data();
        for (QChar c : line) {
            *out++ = static_cast<char>(c.unicode() & 0xFF);
            *out++ = static_cast<char>(c.unicode() >> 8);
        }
        Write(AStream, FBytes);
        break;
    }
    default: Write(AStream, line.toUtf8()); break;
    }
}

void TCsvFormat::WriteHeader(QIODevice& AStream) {
    VL_METHOD();
    // UTF-16LE and UTF-8 get a byte order mark; ANSI gets none.
    if (FEncoding == ceUnicode)
        Write(AStream, QByteArray("\xFF\xFE", 2));
    else if (FEncoding == ceUTF8)
        Write(AStream, QByteArray("\xEF\xBB\xBF", 3));
    QString line = QStringLiteral("\"Type\",\"LogEntryType\",\"ViewerId\",\"Title\",\"SessionName\",\"AppName\","
                                  "\"HostName\",\"ProcessId\",\"ThreadId\",\"Timestamp\",\"WatchType\",\"Name\","
                                  "\"Value\",\"ProcessFlowType\"");
    WriteLine(AStream, line);
}

void TCsvFormat::WriteLogEntry(QIODevice& AStream, const TLogEntry& entry) {
    QString& line = FLine; // its buffer is kept from line to line
    line.resize(0);
    line += QLatin1String("LogEntry,");
    Quoted(line, TypeName(entry.LogEntryType()));
    line += QLatin1Char(',');
    // ViewerId is written as a signed 32-bit number.
    QuotedNumber(line, static_cast<int32_t>(entry.ViewerId()));
    line += QLatin1Char(',');
    Quoted(line, ExportTitle(entry));
    line += QLatin1Char(',');
    Quoted(line, entry.Session());
    line += QLatin1Char(',');
    Quoted(line, entry.AppName());
    line += QLatin1Char(',');
    Quoted(line, entry.Hostname());
    line += QLatin1Char(',');
    QuotedNumber(line, entry.ProcessId());
    line += QLatin1Char(',');
    QuotedNumber(line, entry.ThreadId());
    line += QLatin1Char(',');
    Quoted(line, FormatTime(entry.Time()));
    line += QLatin1String(",,,,");
    WriteLine(AStream, line);
}

void TCsvFormat::WriteWatch(QIODevice& AStream, const TWatch& watch) {
    QString line = QStringLiteral("Watch,,,,,,,,,");
    // A zero timestamp leaves the Timestamp column empty.
    if (watch.Timestamp() != 0)
        Quoted(line, FormatTime(watch.Timestamp()));
    line += QLatin1Char(',');
    Quoted(line, TWatch::TypeToString(watch.WatchType()));
    line += QLatin1Char(',');
    Quoted(line, watch.Name());
    line += QLatin1Char(',');
    Quoted(line, watch.Value());
    line += QLatin1Char(',');
    WriteLine(AStream, line);
}

void TCsvFormat::WriteProcessFlow(QIODevice& AStream, const TProcessFlowEntry& entry) {
    QString line = QStringLiteral("ProcessFlow,,,");
    Quoted(line, entry.Title());
    line += QLatin1String(",,,");
    Quoted(line, entry.HostName());
    line += QLatin1Char(',');
    QuotedNumber(line, entry.ProcessId());
    line += QLatin1Char(',');
    QuotedNumber(line, entry.ThreadId());
    line += QLatin1String(",\"");
    // Unlike the other text columns, it does not go through Escape.
    line += FormatTime(entry.Time()); // this one column is written as it stands
    line += QLatin1String("\",,,,");
    Quoted(line, TProcessFlowEntry::TypeToString(entry.ProcessFlowType()));
    WriteLine(AStream, line);
}

} // namespace console
