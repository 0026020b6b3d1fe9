/*
 * Converts between a floating-point date-time and calendar fields, and formats it with a pattern.
 * The whole part counts days from 1899-12-30, and the fraction's magnitude is the time of day, so
 * negative days still read forward from midnight. EncodeDate and EncodeTime build values, and
 * DecodeDateTime splits them into TVlDateTimeParts. The Unix helpers work on a linear day line,
 * and the chrono helpers go through local time. FormatDateTime decodes once, then lets
 * TDateTimeWriter expand each specifier from those parts and a TVlFormatSettings, recursing into
 * the settings' own formats.
 */
#include "varlo/VlDateTimeFormat.h"

#include <cmath>
#include <ctime>

namespace varlo {

namespace {

constexpr int64_t MsPerDay = 86400000;
// Day numbers of 0001-01-01 and 9999-12-31.
constexpr int64_t MinDay = -693593;
constexpr int64_t MaxDay = 2958465;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Shifts the year to start in March so a leap day falls last, then counts 400-year eras of
    // 146097 days. 719468 is the number of days from 0000-03-01 to 1970-01-01.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil. It finds the era, the year of the era and the March-based day of year,
// then maps back to month and day, moving January and February into the following year.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Evaluates to 25569, since 1899-12-30 is 25569 days before 1970-01-01. Adding it turns days since
// 1970 into day numbers.
constexpr int64_t EpochDay = -DaysFromCivil(1899, 12, 30); // 1970-01-01 as a day number

// A point on a straight time line (days) to the date-time representation, whose
// fraction counts forward from midnight also before 1899-12-30.
TVlDateTime FromLinear(double linear) {
    // Example: -0.75 (06:00 on 1899-12-29) floors to day -1 with time 0.25 and becomes -1.25.
    // ToLinear maps -1.25 back to -1 + 0.25 = -0.75.
    const double day = std::floor(linear);
    const double time = linear - day;
    return day >= 0 ? day + time : day - time;
}

double ToLinear(TVlDateTime value) {
    const double day = std::trunc(value);
    const double time = std::fabs(value - day);
    return day + time;
}

// Left-pads with zeros to width but never truncates: Pad(7, 2) is "07", and Pad(2024, 2) stays
// "2024".
std::string Pad(int value, int width) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width) {
        s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    }
    return s;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// prefix must already be lowercase, since only the text side is folded. at must not exceed the
// text size.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[at + i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Whether an am/pm specifier comes at or after position at (outside literals).
bool AmPmFollows(std::string_view f, size_t at) {
    // Quoted literals are skipped whole, so an "am/pm" inside quotes does not switch h to 12-hour
    // form. An unclosed quote ends the search with false.
    for (size_t i = at; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '\'' || c == '"') {
            const size_t end = f.find(c, i + 1);
            if (end == std::string_view::npos) {
                return false;
            }
            i = end;
        } else if (Lower(c) == 'a' && (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") ||
                                       StartsWithNoCase(f, i, "ampm"))) {
            return true;
        }
    }
    return false;
}

// Accumulates the formatted text in Out. T and S are references, so the parts and settings must
// outlive the writer, as they do inside FormatDateTime.
class TDateTimeWriter {
public:
    TDateTimeWriter(const TVlDateTimeParts& parts, const TVlFormatSettings& settings)
        : T(parts), S(settings) {}

    void Write(std::string_view f, int depth);
    std::string Out;

private:
    const TVlDateTimeParts& T;
    const TVlFormatSettings& S;
};

// Reads the format left to right. The letters d, m, y, h, n, s, z, e and t are taken as runs of
// one letter in either case, and the run length picks the form. Quotes copy literals, / and :
// insert the settings' separators, and any other character is copied as it is.
void TDateTimeWriter::Write(std::string_view f, int depth) {
    // Nested formats (c, ddddd, t, ...) may name each other; two levels are enough.
    if (depth > 2) {
        return;
    }
    char last = 0; // the last specifier, for "m after h"
    size_t i = 0;
    while (i < f.size()) {
        const char raw = f[i];
        const char c = Lower(raw);
        size_t count = 1;
        if (std::string_view("dmyhnszet").find(c) != std::string_view::npos) {
            while (i + count < f.size() && Lower(f[i + count]) == c) {
                ++count;
            }
        }
        switch (c) {
        case '\'':
        case '"': {
            // An unclosed quote copies the rest of the format literally.
            const size_t end = f.find(raw, i + 1);
            const size_t stop = end == std::string_view::npos ? f.size() : end;
            Out.append(f.substr(i + 1, stop - i - 1));
            i = end == std::string_view::npos ? f.size() : end + 1;
            continue;
        }
        case '/':
            Out += S.DateSeparator;
            break;
        case ':':
            Out += S.TimeSeparator;
            break;
        // Gives the short date, plus a space and the long time unless the time is exactly
        // midnight.
        case 'c':
            Write(S.ShortDateFormat, depth + 1);
            if (T.Hour != 0 || T.Minute != 0 || T.Second != 0 || T.Millisecond != 0) {
                Out += ' ';
                Write(S.LongTimeFormat, depth + 1);
            }
            last = c;
            break;
        case 'd':
            // d gives the day and dd pads it. ddd and dddd give the short and long weekday names,
            // ddddd the short date format, and six or more the long date format.
            switch (count) {
            case 1:
                Out += std::to_string(T.Day);
                break;
            case 2:
                Out += Pad(T.Day, 2);
                break;
            case 3:
                Out += S.ShortDayNames[T.DayOfWeek];
                break;
            case 4:
                Out += S.LongDayNames[T.DayOfWeek];
                break;
            case 5:
                Write(S.ShortDateFormat, depth + 1);
                break;
            default:
                Write(S.LongDateFormat, depth + 1);
                break;
            }
            last = c;
            break;
        case 'e':
            Out += count == 1 ? std::to_string(T.Year) : Pad(T.Year, 2);
            last = c;
            break;
        case 'y':
            // y and yy give the year's last two digits (2024 gives 24). Three or more give at
            // least four digits.
            Out += count <= 2 ? Pad(T.Year % 100, 2) : Pad(T.Year, 4);
            last = c;
            break;
        case 'm':
            // m or mm right after an h specifier means minutes. "hh:mm" therefore prints minutes,
            // because ':' and other literals leave last unchanged. mmm and longer always mean
            // month names.
            if (count <= 2 && last == 'h') {
                Out += count == 1 ? std::to_string(T.Minute) : Pad(T.Minute, 2);
                last = 'n';
            } else {
                switch (count) {
                case 1:
                    Out += std::to_string(T.Month);
                    break;
                case 2:
                    Out += Pad(T.Month, 2);
                    break;
                case 3:
                    Out += S.ShortMonthNames[T.Month - 1];
                    break;
                default:
                    Out += S.LongMonthNames[T.Month - 1];
                    break;
                }
                last = c;
            }
            break;
        case 'h': {
            int hour = T.Hour;
            // The hour switches to 12-hour form when an am/pm specifier appears later in the
            // format: 0 becomes 12 and 13 becomes 1.
            if (AmPmFollows(f, i + count)) {
                hour = hour % 12 == 0 ? 12 : hour % 12;
            }
            Out += count == 1 ? std::to_string(hour) : Pad(hour, 2);
            last = c;
            break;
        }
        case 'n':
            Out += count == 1 ? std::to_string(T.Minute) : Pad(T.Minute, 2);
            last = c;
            break;
        case 's':
            Out += count == 1 ? std::to_string(T.Second) : Pad(T.Second, 2);
            last = c;
            break;
        case 'z':
            // z and zz print milliseconds unpadded, and zzz or longer pads them to three digits.
            Out += count < 3 ? std::to_string(T.Millisecond) : Pad(T.Millisecond, 3);
            last = c;
            break;
        case 't':
            Write(count == 1 ? S.ShortTimeFormat : S.LongTimeFormat, depth + 1);
            last = c;
            break;
        case 'a': {
            const bool pm = T.Hour >= 12;
            if (StartsWithNoCase(f, i, "am/pm")) {
                // am/pm copies the first or second pair from the format itself, so its letter case
                // is kept: AM/PM gives "PM" at 13:00. a/p likewise copies one letter.
                Out.append(f.substr(pm ? i + 3 : i, 2));
                count = 5;
            } else if (StartsWithNoCase(f, i, "a/p")) {
                Out += f[pm ? i + 2 : i];
                count = 3;
            } else if (StartsWithNoCase(f, i, "ampm")) {
                Out += pm ? S.TimePMString : S.TimeAMString;
                count = 4;
            } else {
                // A lone a is a plain character, and count stays 1.
                Out += raw;
                break;
            }
            last = c;
            break;
        }
        default:
            Out += raw;
            break;
        }
        i += count;
    }
}

} // namespace

bool IsLeapYear(int year) noexcept {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) noexcept {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Accepts only years 1 to 9999 and real calendar days. 1970-01-01 encodes as 25569, and 1899-12-30
// as 0.
TVlDateTime EncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        throw EVarloError("Invalid argument to date encode");
    }
    return static_cast<double>(DaysFromCivil(year, month, day) + EpochDay);
}

// Gives the fraction of a day: 12:00:00.000 is 43200000 / 86400000 = 0.5.
TVlDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999) {
        throw EVarloError("Invalid argument to time encode");
    }
    const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(ms) / MsPerDay;
}

TVlDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    const TVlDateTime date = EncodeDate(year, month, day);
    const TVlDateTime time = EncodeTime(hour, minute, second, millisecond);
    // Before 1899-12-30 the time is subtracted, so its fraction still counts forward: 06:00 on
    // 1899-12-29 is -1 - 0.25 = -1.25.
    return date >= 0 ? date + time : date - time;
}

bool DateTimeInRange(TVlDateTime value) noexcept {
    const double whole = std::trunc(value);
    // NaN and infinities fail isfinite. Finite values are checked by their whole-day part only.
    return std::isfinite(value) && whole >= MinDay && whole <= MaxDay;
}

TVlDateTimeParts DecodeDateTime(TVlDateTime value) {
    if (!DateTimeInRange(value)) {
        throw EVarloError("Invalid date-time value");
    }
    const double whole = std::trunc(value);
    auto day = static_cast<int64_t>(whole);
    // The fraction's magnitude is the time, rounded to the nearest millisecond.
    auto ms = static_cast<int64_t>(std::llround(std::fabs(value - whole) * MsPerDay));
    if (ms >= MsPerDay) { // rounded up to the next midnight
        if (day == MaxDay) {
            ms = MsPerDay - 1; // no date holds the one after 9999-12-31: its last millisecond
        } else {
            ms -= MsPerDay;
            ++day;
        }
    }
    TVlDateTimeParts p;
    CivilFromDays(day - EpochDay, p.Year, p.Month, p.Day);
    // Day 0 (1899-12-30) was a Saturday and gives 6. The + 7 keeps negative remainders positive,
    // so Sunday is 0 and day -1, a Friday, gives 5.
    p.DayOfWeek = static_cast<int>(((day % 7) + 7 + 6) % 7);
    p.Hour = static_cast<int>(ms / 3600000);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.Millisecond = static_cast<int>(ms % 1000);
    return p;
}

TVlDateTime UnixToDateTime(double seconds) noexcept {
    // Example: 0 seconds gives 25569.0, which is 1970-01-01. A point before 1899-12-30 is mapped
    // by FromLinear into the negative-day form, and DateTimeToUnix reverses the mapping through
    // ToLinear.
    return FromLinear(static_cast<double>(EpochDay) + seconds / 86400.0);
}

double DateTimeToUnix(TVlDateTime value) noexcept {
    return (ToLinear(value) - static_cast<double>(EpochDay)) * 86400.0;
}

TVlDateTime DateTimeFromTimePoint(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rounds times before 1970 down, and the split below keeps rest within 0 to 999. For
    // example, -1 ms becomes second -1 with rest 999, where the division alone would give second 0
    // and rest -1.
    const auto ms = floor<milliseconds>(time).time_since_epoch().count();
    int64_t seconds = ms / 1000;
    int64_t rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    const auto t = static_cast<time_t>(seconds);
    tm local{};
    // localtime_r applies the local time zone and daylight saving, and a time it cannot convert
    // throws.
    if (localtime_r(&t, &local) == nullptr) {
        throw EVarloError("Invalid date-time value");
    }
    // A leap second of 60 is clamped to 59 because EncodeTime rejects it. Years outside 1 to 9999
    // make EncodeDate throw.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          std::min(local.tm_sec, 59), static_cast<int>(rest));
}

std::chrono::system_clock::time_point DateTimeToTimePoint(TVlDateTime value) {
    const TVlDateTimeParts p = DecodeDateTime(value);
    tm local{};
    local.tm_year = p.Year - 1900;
    local.tm_mon = p.Month - 1;
    local.tm_mday = p.Day;
    local.tm_hour = p.Hour;
    local.tm_min = p.Minute;
    local.tm_sec = p.Second;
    // -1 lets mktime decide whether daylight saving applies. Milliseconds are added afterwards,
    // since tm has no field for them.
    local.tm_isdst = -1;
    const time_t t = mktime(&local);
    return std::chrono::system_clock::from_time_t(t) + std::chrono::milliseconds(p.Millisecond);
}

std::string FormatDateTime(std::string_view format, TVlDateTime value, const TVlFormatSettings& settings) {
    // Decoding throws for values outside 0001-01-01 to 9999-12-31 before any text is written.
    const TVlDateTimeParts parts = DecodeDateTime(value);
    TDateTimeWriter writer(parts, settings);
    writer.Write(format, 0);
    return std::move(writer.Out);
}

std::string FormatDateTime(std::string_view format, TVlDateTime value) {
    // Uses VlInvariantSettings for names, separators and the nested formats.
    return FormatDateTime(format, value, VlInvariantSettings());
}

} // namespace varlo
