// The console's time formats: the library's date-time notation ("dd.mm.yyyy
// hh:nn:ss.zzz", "mm" after "hh" meaning minutes) plus "uuuuuu", the microseconds
// of the second. Views, exports and toolboxes format every timestamp through here.
//
// Contract: a run of n letters u (either case, outside quotes) gives the first n of
// the six microsecond digits; the other fields are rounded down to the same
// microsecond, so "ss.uuuuuu" never shows a second that the digits contradict. The
// microseconds are the nearest count, halves to even (as in FormatTimeDiff).
// A value no date can show (not finite, or outside years 1 to 9999: any peer may send
// one) formats as the empty text and never raises.
#pragma once

#include <QDateTime>
#include <QString>

#include "varlo/VlFormat.h"
#include "varlo/VlTypes.h"

namespace console {

// With the calling thread's format settings (its locale).
QString FormatTimestamp(const QString& format, varlo::TVlDateTime value);
QString FormatTimestamp(const QString& format, varlo::TVlDateTime value,
                        const varlo::TVlFormatSettings& settings);

// A timestamp as the settings ask: the platform's date and time text ("c") when
// useSystemDefaults, else FormatTimestamp with the configured format.
QString FormatTimeFromConfig(bool useSystemDefaults, const QString& format, varlo::TVlDateTime value);

// A span of days as "1 day, 2:03:04 hours", "3:04.005 mins", "4.005 secs", "5.006 ms",
// "6 ms" or "400 μs" (the largest unit that isn't 0); a minus sign in front of a negative
// span, whose whole days are shown as well.
QString FormatTimeDiff(double span);

// Days since 1899-12-30 as a local, naive date and time (milliseconds kept; invalid for a
// value no date can show), and back.
QDateTime DateTimeToQDateTime(varlo::TVlDateTime value);
varlo::TVlDateTime QDateTimeToDateTime(const QDateTime& value);

} // namespace console
