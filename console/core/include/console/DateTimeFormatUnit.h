// The console's time formats: the library's date-time notation ("dd.mm.yyyy
// hh:nn:ss.zzz", "mm" after "hh" meaning minutes) plus "uuuuuu", the microseconds
// of the second. Views, exports and toolboxes format every timestamp through here.
//
// Contract: a run of n letters u (either case, outside quotes) gives the first n of
// the six microsecond digits; the other fields are rounded down to the same
// microsecond, so "ss.uuuuuu" never shows a second that the digits contradict.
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

// Days since 1899-12-30 as a local, naive date and time (milliseconds kept), and back.
QDateTime DateTimeToQDateTime(varlo::TVlDateTime value);
varlo::TVlDateTime QDateTimeToDateTime(const QDateTime& value);

} // namespace console
