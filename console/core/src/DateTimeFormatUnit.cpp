#include "console/DateTimeFormatUnit.h"

#include <cmath>
#include <string>

#include "inhouse/OstrelSafeFormatUnit.h"
#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("DateTimeFormat");

namespace console {

namespace {

constexpr int64_t kMicrosPerDay = int64_t{86400} * 1000000;

// The microseconds of the part of a value below a day: the nearest count, halves to even.
int64_t MicrosOfFraction(double fraction) {
    return static_cast<int64_t>(std::nearbyint(fraction * 86400e6));
}

// Whole days and microseconds of the day (the fraction counts forward from midnight also
// before 1899-12-30); false for a day outside years 1 to 9999, which no date can show.
bool SplitDateTime(varlo::TVlDateTime value, double& days, int64_t& micros) {
    static const double kFirstDay = varlo::EncodeDate(1, 1, 1);
    static const double kLastDay = varlo::EncodeDate(9999, 12, 31);
    if (!std::isfinite(value))
        return false;
    days = std::trunc(value);
    micros = MicrosOfFraction(std::fabs(value - days));
    // Rounded up to the next midnight: the clock reads forward on either side of 1899-12-30,
    // so the next day is one later also where the day counts down.
    if (micros >= kMicrosPerDay) {
        micros -= kMicrosPerDay;
        days += 1;
    }
    return days >= kFirstDay && days <= kLastDay;
}

} // namespace

QString FormatTimestamp(const QString& format, varlo::TVlDateTime value) {
    return FormatTimestamp(format, value, inhouse::ThreadFormatSettings());
}

QString FormatTimestamp(const QString& format, varlo::TVlDateTime value,
                        const varlo::TVlFormatSettings& settings) {
    double days = 0;
    int64_t micros = 0;
    if (!SplitDateTime(value, days, micros)) {
        return {};
    }
    const QString digits = QString::number(micros % 1000000).rightJustified(6, QLatin1Char('0'));
    // The library rounds to the millisecond: give it the millisecond we show.
    double msOfDay = double(micros / 1000) / 86400e3;
    varlo::TVlDateTime truncated = value < 0 ? days - msOfDay : days + msOfDay;

    std::string notation;
    const std::string in = format.toStdString();
    for (size_t i = 0; i < in.size();) {
        char c = in[i];
        if (c == '"' || c == '\'') {
            size_t end = in.find(c, i + 1);
            end = end == std::string::npos ? in.size() : end + 1;
            notation.append(in, i, end - i);
            i = end;
        } else if (c == 'u' || c == 'U') {
            size_t n = 0;
            while (i + n < in.size() && (in[i + n] == 'u' || in[i + n] == 'U')) {
                ++n;
            }
            notation += '"' + digits.left(qsizetype(std::min<size_t>(n, 6))).toStdString() + '"';
            i += n;
        } else {
            notation += c;
            ++i;
        }
    }
    return QString::fromStdString(varlo::FormatDateTime(notation, truncated, settings));
}

QString FormatTimeFromConfig(bool useSystemDefaults, const QString& format, varlo::TVlDateTime value) {
    if (useSystemDefaults) {
        double days = 0;
        int64_t micros = 0;
        if (!SplitDateTime(value, days, micros))
            return {};
        return QString::fromStdString(varlo::FormatDateTime("c", value, inhouse::ThreadFormatSettings()));
    }
    return FormatTimestamp(format, value);
}

QString FormatTimeDiff(double span) {
    if (!std::isfinite(span))
        return {};
    const double magnitude = std::fabs(span);
    QString text;
    // Whole days of either sign: a negative span of a day and a half is not twelve hours.
    if (magnitude >= 1) {
        const double days = std::floor(magnitude);
        text =
            days == 1 ? QStringLiteral("1 day, ") : QString::number(days, 'f', 0) + QStringLiteral(" days, ");
    }
    const int64_t micros = MicrosOfFraction(magnitude - std::trunc(magnitude));
    const int64_t us = micros % 1000000;
    const int64_t seconds = (micros / 1000000) % 60;
    const int64_t minutes = (micros / 60000000) % 60;
    const int64_t hours = micros / 3600000000LL;
    const int64_t ms = us / 1000;
    const int64_t rest = us % 1000;
    auto pad = [](int64_t v, int width) {
        return QString::number(v).rightJustified(width, QLatin1Char('0'));
    };
    if (hours != 0)
        text +=
            QString::number(hours) + ':' + pad(minutes, 2) + ':' + pad(seconds, 2) + QStringLiteral(" hours");
    else if (minutes != 0)
        text += QString::number(minutes) + ':' + pad(seconds, 2) + '.' + pad(ms, 3) + QStringLiteral(" mins");
    else if (seconds != 0)
        text += QString::number(seconds) + '.' + pad(ms, 3) + QStringLiteral(" secs");
    else if (ms == 0)
        text += QString::number(rest) + QStringLiteral(" μs");
    else if (rest != 0)
        text += QString::number(ms) + '.' + pad(rest, 3) + QStringLiteral(" ms");
    else
        text += QString::number(ms) + QStringLiteral(" ms");
    return span < 0 ? QLatin1Char('-') + text : text;
}

QDateTime DateTimeToQDateTime(varlo::TVlDateTime value) {
    double days = 0;
    int64_t micros = 0;
    if (!SplitDateTime(value, days, micros))
        return {};
    varlo::TVlDateTimeParts p = varlo::DecodeDateTime(value);
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.Millisecond));
}

varlo::TVlDateTime QDateTimeToDateTime(const QDateTime& value) {
    QDate d = value.date();
    QTime t = value.time();
    return varlo::EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

} // namespace console
