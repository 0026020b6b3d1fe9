// Date-time values: encoding to and from calendar fields, conversions to and from
// std::chrono, and the date-time formatter that title and file-name formats use.
//
// TVlDateTime counts days since 1899-12-30; the fraction is the time of day. Before
// that date the value is negative and its fraction still counts forward from midnight:
// -1.25 is 1899-12-29 06:00.
//
// Format notation (letters in either case; runs of other characters are copied):
//   c       short date, then the long time unless the time is exactly midnight
//   d dd    day (1-31, 01-31)        ddd dddd  short, long day name
//   ddddd   short date format        dddddd    long date format
//   e ee    year (no leading zero, at least two digits)
//   m mm    month (1-12, 01-12), or minutes right after an h/hh (literals and
//           separators between don't count)  mmm mmmm  short, long month name
//   yy yyyy year (two, four digits)
//   h hh    hour (0-23, 00-23; 12-hour when an am/pm specifier follows anywhere)
//   n nn    minutes   s ss  seconds   z zzz  milliseconds (no padding, three digits)
//   t tt    short, long time format
//   am/pm a/p  "am"/"pm" or "a"/"p" in the case written; ampm  the settings' strings
//   /  the date separator    :  the time separator    '...' "..."  literal text
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "varlo/VlFormat.h"
#include "varlo/VlTypes.h"

namespace varlo {

struct TVlDateTimeParts {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
    // 0 Sunday to 6 Saturday.
    int DayOfWeek = 6;
};

// EVarloError "Invalid argument to date encode" / "Invalid argument to time encode"
// for fields out of range (years 1 to 9999).
TVlDateTime EncodeDate(int year, int month, int day);
TVlDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TVlDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
// Rounds to the nearest millisecond (carrying into the next day, but never past
// 9999-12-31 23:59:59.999, which a time rounding later shows), so values from
// EncodeDateTime come back exactly. EVarloError "Invalid date-time value" for a value
// not DateTimeInRange; so for FormatDateTime.
TVlDateTimeParts DecodeDateTime(TVlDateTime value);
// Whether the value is finite and its day one of years 1 to 9999: a date can show it.
bool DateTimeInRange(TVlDateTime value) noexcept;

bool IsLeapYear(int year) noexcept;
int DaysInMonth(int year, int month) noexcept;

// Local time through localtime_r / mktime; milliseconds kept.
TVlDateTime DateTimeFromTimePoint(std::chrono::system_clock::time_point time);
std::chrono::system_clock::time_point DateTimeToTimePoint(TVlDateTime value);
// Seconds since 1970-01-01 00:00 UTC to a UTC date-time, and back.
TVlDateTime UnixToDateTime(double seconds) noexcept;
double DateTimeToUnix(TVlDateTime value) noexcept;

std::string FormatDateTime(std::string_view format, TVlDateTime value, const TVlFormatSettings& settings);
// With the invariant settings.
std::string FormatDateTime(std::string_view format, TVlDateTime value);

} // namespace varlo
