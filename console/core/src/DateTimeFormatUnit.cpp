#include "console/DateTimeFormatUnit.h"

#include <cmath>
#include <string>

#include "inhouse/OstrelSafeFormatUnit.h"
#include "varlo/VlDateTimeFormat.h"

namespace console {

QString FormatTimestamp(const QString& format, varlo::TVlDateTime value) {
    return FormatTimestamp(format, value, inhouse::ThreadFormatSettings());
}

QString FormatTimestamp(const QString& format, varlo::TVlDateTime value,
                        const varlo::TVlFormatSettings& settings) {
    if (!std::isfinite(value)) {
        return {};
    }
    // Split into whole days and microseconds of the day (the fraction counts forward
    // from midnight also before 1899-12-30).
    double days = std::trunc(value);
    auto micros = static_cast<int64_t>(std::floor(std::fabs(value - days) * 86400e6 + 0.5));
    if (micros >= int64_t{86400} * 1000000) {
        micros -= int64_t{86400} * 1000000;
        days += value < 0 ? -1 : 1;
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

QDateTime DateTimeToQDateTime(varlo::TVlDateTime value) {
    varlo::TVlDateTimeParts p = varlo::DecodeDateTime(value);
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.Millisecond));
}

varlo::TVlDateTime QDateTimeToDateTime(const QDateTime& value) {
    QDate d = value.date();
    QTime t = value.time();
    return varlo::EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

} // namespace console
