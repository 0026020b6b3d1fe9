// Small routines of the cloud browser: message patterns, time texts, durations in
// words, font-style texts, the paging status texts, file names and the error log.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

namespace cloud {

// Each "%s" (any case), first first, is replaced by the next value; without values the
// pattern comes back unchanged.
QString FormatWithValues(const QString& pattern, const QStringList& values = {});

// A UTC date-time as decimal Unix seconds.
QString DateTimeToUnixText(const QDateTime& value);
// Decimal Unix seconds to a UTC date-time; throws EConsoleError for text that is no number.
QDateTime UnixTextToDateTime(const QString& text);

// A date-time as the cards show it: the locale's short date and long time, without a
// time zone; ParseUserDateTime reads it back (invalid when it doesn't parse). Two-digit
// years are taken within 50 years of today.
QString UserDateTimeText(const QDateTime& local, const QLocale& locale = {});
QDateTime ParseUserDateTime(const QString& text, const QLocale& locale = {});

// "1 year, 2 months and 5 days" from nowUtc up to untilUtc. Precision 3 stops at days,
// 2 at hours, 1 at minutes, anything else counts seconds too. Empty when nothing is left.
QString DurationToWords(int precision, const QDateTime& untilUtc, const QDateTime& nowUtc);
// The words for an expiry in Unix seconds, with the precision chosen by how far away it is.
QString ExpiryToWords(int64_t expiryUnixSeconds, const QDateTime& nowUtc);

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;
QString FontStyleToText(TFontStyles styles);
TFontStyles TextToFontStyle(const QString& text);

// "%s file%s found" and "%s of %s" of the viewer's status bar.
QString FileCountText(int32_t itemCount);
QString PageOfPagesText(int32_t currentPage, int32_t pageCount);

// A new GUID in registry form with braces, as a file name: folder + "/" + GUID + "." +
// extension, each part only when given (a leading "." of the extension is dropped);
// runs of "/" become one. Empty when no GUID can be made.
QString MakeGuidFileName(const QString& folder = {}, const QString& extension = {});

// The cloud browser's folder in the user's data folder, ending in "/"; created when
// missing.
QString CloudBrowserDataFolder();

// Appends one line to the file: the parts that are not empty, joined by " | ": the
// local time as "yyyy-MM-dd hh:mm:ss:zzz" (when withTime), the tag, the message. Line
// breaks inside a part become blanks, so one call is one line. Only for a file name
// with a folder part; the file is created when missing; errors are ignored.
void AppendLogLine(const QString& fileName, const QString& message, const QString& tag = {}, bool withTime = true);

// The cloud browser's error log: "error.log" in CloudBrowserDataFolder (or the file
// given), written only while LogToFile is on. Never throws.
class TVirtualFileLogger {
public:
    explicit TVirtualFileLogger(QString fileName = {}) : FFileName(std::move(fileName)) {}
    bool LogToFile() const { return FLogToFile.load(); }
    void SetLogToFile(bool value) { FLogToFile.store(value); }
    void Log(const QString& message) const;

private:
    QString FFileName;
    std::atomic<bool> FLogToFile{false};
};
// The process-wide error log of the cloud browser (off until switched on).
TVirtualFileLogger& VirtualFileLogger();

} // namespace cloud
