/*
 * Small text and file helpers of the cloud browser: "%s" substitution, Unix-seconds and locale
 * date-time conversion, durations in words, font-style sets as bracketed text, count and page
 * captions, GUID file names, the data folder and an append-only log. FormatWithValues builds the
 * captions and the duration parts. Log lines go through VirtualFileLogger, one shared instance
 * that writes only while its LogToFile is set and falls back to error.log in the data folder.
 */
#include "cloud/CloudHelpersUnit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include "console/ConsoleError.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CloudHelpers");

namespace cloud {

// Replaces each "%s" (also "%S") in turn with the next value; the search resumes after the
// inserted text, so a value containing "%s" is not expanded again. Extra values are ignored and
// extra placeholders stay, e.g. "%s of %s" with {"2"} gives "2 of %s".
QString FormatWithValues(const QString& pattern, const QStringList& values) {
    VL_METHOD();
    QString result = pattern;
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = result.indexOf(QLatin1String("%s"), from, Qt::CaseInsensitive);
        if (at < 0) break;
        result.replace(at, 2, value);
        from = at + value.size();
    }
    return result;
}

QString DateTimeToUnixText(const QDateTime& value) {
    VL_METHOD();
    return QString::number(value.toSecsSinceEpoch());
}

QDateTime UnixTextToDateTime(const QString& text) {
    VL_METHOD();
    bool ok = false;
    const qint64 seconds = text.trimmed().toLongLong(&ok);
    // Surrounding blanks are allowed; any other non-integer text throws EConsoleError, and the
    // result is in UTC.
    if (!ok) throw console::EConsoleError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

namespace {

// The short date format and the long time format joined by a blank, with the time's standalone
// zone token (one to four "t") removed together with the blanks before it.
QString UserDateTimeFormat(const QLocale& locale) {
    // The long time format of many locales ends in a zone name, which doesn't read back.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt{1,4}\\b"));
    return locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
}

} // namespace

QString UserDateTimeText(const QDateTime& local, const QLocale& locale) {
    return locale.toString(local, UserDateTimeFormat(locale));
}

QDateTime ParseUserDateTime(const QString& text, const QLocale& locale) {
    VL_METHOD();
    const QString format = UserDateTimeFormat(locale);
    QDateTime parsed = locale.toDateTime(text.trimmed(), format);
    if (!parsed.isValid()) return {};
    if (!format.contains(QLatin1String("yyyy"))) {
        // Two-digit years read as 19xx.
        const int thisYear = QDate::currentDate().year();
        while (parsed.date().year() < thisYear - 50) parsed = parsed.addYears(100);
    }
    return parsed;
}

namespace {

// One part such as "3 days"; an n above 1 takes the plural "s", and callers pass only n > 0.
QString Part(int64_t n, const char* unit) {
    return FormatWithValues(QStringLiteral("%s %s%s"),
                            {QString::number(n), QLatin1String(unit), n > 1 ? QStringLiteral("s") : QString()});
}

} // namespace

// Counts whole years and months in calendar steps from nowUtc, then splits the rest into days and
// smaller units; precision 3 stops at days, 2 at hours, 1 at minutes and any other value at
// seconds. Zero parts are left out and the last two are joined by "and": 90061 s left gives "1
// day, 1 hour, 1 minute and 1 second" with precision 0 and "1 day and 1 hour" with 2. A past or
// equal untilUtc gives an empty string; invalid times give "An eternity".
QString DurationToWords(int precision, const QDateTime& untilUtc, const QDateTime& nowUtc) {
    VL_METHOD();
    try {
        if (!untilUtc.isValid() || !nowUtc.isValid()) return QStringLiteral("An eternity");
        QDateTime start = nowUtc.toUTC();
        const QDateTime until = untilUtc.toUTC();
        int64_t years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
        while (until >= start.addMonths(12)) { start = start.addMonths(12); ++years; }
        while (until >= start.addMonths(1)) { start = start.addMonths(1); ++months; }
        int64_t left = start.msecsTo(until);
        if (left < 0) left = 0;
        days = left / 86400000; left %= 86400000;
        if (precision != 3) { hours = left / 3600000; left %= 3600000; }
        if (precision != 2 && precision != 3) { minutes = left / 60000; left %= 60000; }
        if (precision != 1 && precision != 2 && precision != 3) seconds = left / 1000;
        QStringList parts;
        const std::pair<int64_t, const char*> counts[] = {{years, "year"}, {months, "month"}, {days, "day"},
                                                          {hours, "hour"}, {minutes, "minute"}, {seconds, "second"}};
        for (const auto& [n, unit] : counts)
            if (n > 0) parts << Part(n, unit);
        if (parts.isEmpty()) return {};
        const QString last = parts.takeLast();
        return parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    } catch (...) {
        return QStringLiteral("An eternity");
    }
}

QString ExpiryToWords(int64_t expiryUnixSeconds, const QDateTime& nowUtc) {
    VL_METHOD();
    const QDateTime until = QDateTime::fromSecsSinceEpoch(expiryUnixSeconds, Qt::UTC);
    const double days = static_cast<double>(nowUtc.secsTo(until)) / 86400.0;
    // Longer waits get coarser words: a day or more shows down to days, an hour or more down to
    // hours, anything less down to minutes. An expiry already passed gives an empty string.
    const int precision = days >= 1 ? 3 : (days >= 1.0 / 24 ? 2 : 1);
    return DurationToWords(precision, until, nowUtc);
}

namespace {
// The order here is the order in which FontStyleToText writes the names.
constexpr std::pair<TFontStyle, const char*> kStyleNames[] = {
    {fsBold, "fsBold"}, {fsItalic, "fsItalic"}, {fsUnderline, "fsUnderline"}, {fsStrikeOut, "fsStrikeOut"}};
}

QString FontStyleToText(TFontStyles styles) {
    VL_METHOD();
    QStringList names;
    for (const auto& [style, name] : kStyleNames)
        if (styles & style) names << QLatin1String(name);
    // Bold and italic give "[fsBold,fsItalic]"; no style gives "[]".
    return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Accepts the FontStyleToText form with or without its brackets; names match in any letter case
// after trimming, and unknown words are ignored.
TFontStyles TextToFontStyle(const QString& text) {
    VL_METHOD();
    QString body = text;
    if (body.startsWith(QLatin1Char('['))) body.remove(0, 1);
    if (body.endsWith(QLatin1Char(']'))) body.chop(1);
    TFontStyles styles = 0;
    for (const QString& word : body.split(QLatin1Char(','))) {
        for (const auto& [style, name] : kStyleNames)
            if (word.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) styles |= style;
    }
    return styles;
}

QString FileCountText(int32_t itemCount) {
    VL_METHOD();
    // Singular only for exactly one: "1 file found", but "0 files found".
    return FormatWithValues(QStringLiteral("%s file%s found"),
                            {QString::number(itemCount), itemCount == 1 ? QString() : QStringLiteral("s")});
}

QString PageOfPagesText(int32_t currentPage, int32_t pageCount) {
    VL_METHOD();
    return FormatWithValues(QStringLiteral("%s of %s"), {QString::number(currentPage), QString::number(pageCount)});
}

// Builds the upper-case GUID with its braces, puts folder in front and the extension after it (one
// leading dot dropped, letter case kept), then collapses runs of slashes, so folder "logs/" and
// extension ".txt" give "logs/{GUID}.txt". A null GUID gives an empty string.
QString MakeGuidFileName(const QString& folder, const QString& extension) {
    VL_METHOD();
    const QUuid guid = QUuid::createUuid();
    if (guid.isNull()) return {};
    QString name = guid.toString(QUuid::WithBraces).toUpper();
    const QString ext = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    if (!folder.isEmpty()) name = folder + QLatin1Char('/') + name;
    if (!ext.isEmpty()) name += QLatin1Char('.') + ext;
    static const QRegularExpression slashes(QStringLiteral("/{2,}"));
    return name.replace(slashes, QStringLiteral("/"));
}

QString CloudBrowserDataFolder() {
    VL_METHOD();
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Falls back to the home folder when Qt has no writable data location; the trailing slash lets
    // callers append a file name directly.
    const QString folder = (base.isEmpty() ? QDir::homePath() : base) + QStringLiteral("/VarloCloudBrowser/");
    QDir().mkpath(folder);
    return folder;
}

void AppendLogLine(const QString& fileName, const QString& message, const QString& tag, bool withTime) {
    VL_METHOD();
    try {
        // Only a name with a folder part is written to; a bare file name writes nothing.
        if (!fileName.contains(QLatin1Char('/'))) return;
        QStringList parts;
        if (withTime) parts << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"));
        static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
        for (const QString* part : {&tag, &message}) {
            // Line breaks inside a part become one blank, so each entry stays on a single line
            // such as "time | tag | message".
            if (!part->isEmpty()) parts << QString(*part).replace(lineBreaks, QStringLiteral(" "));
        }
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        // One write, so lines of concurrent writers don't interleave.
        file.write((parts.join(QStringLiteral(" | ")) + QLatin1Char('\n')).toUtf8());
    } catch (...) {
        // The error log never fails its caller.
    }
}

void TVirtualFileLogger::Log(const QString& message) const {
    VL_METHOD();
    if (!LogToFile()) return;
    try {
        AppendLogLine(FFileName.isEmpty() ? CloudBrowserDataFolder() + QStringLiteral("error.log") : FFileName, message);
    } catch (...) {
    }
}

TVirtualFileLogger& VirtualFileLogger() {
    VL_METHOD();
    // One logger for the whole program, built on first use, so its settings are shared by every
    // caller.
    static TVirtualFileLogger logger;
    return logger;
}

} // namespace cloud
