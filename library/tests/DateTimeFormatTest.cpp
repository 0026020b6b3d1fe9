/*
 * Checks the date-time arithmetic and formatting of VlDateTimeFormat, where a TVlDateTime counts
 * days from 1899-12-30 and holds the time of day as a fraction. Encoding tests pin known day
 * numbers and the refusal of invalid fields. Decoding tests trace rounding to the millisecond,
 * including the carry into the next day and the hold at the end of 9999. Formatting tests run
 * patterns through FormatDateTime with default or custom TVlFormatSettings. The TimeZoneTest
 * fixture sets TZ for conversions between local TVlDateTime values and system_clock time points,
 * and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <string>

#include "varlo/VlDateTimeFormat.h"

namespace varlo {
namespace {

// Runs the body with a fixed POSIX time zone (no time-zone database needed).
class TimeZoneTest : public ::testing::Test {
protected:
    // tzset makes the C library reread TZ, so later local-time conversions use the new zone.
    void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    // Saves TZ before the test so TearDown can restore it. FHadZone tells an unset TZ apart from
    // an empty one.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        FHadZone = old != nullptr;
        FOldZone = old != nullptr ? old : "";
    }
    // Restores the saved zone, or unsets TZ if it was unset, so one test's zone does not leak into
    // later tests in the same process.
    void TearDown() override {
        if (FHadZone) {
            setenv("TZ", FOldZone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool FHadZone = false;
    std::string FOldZone;
};

// Day 0 is 1899-12-30, so 1900-01-01 is day 2. Before that date the time is subtracted from the
// day number: 1899-12-29 is day -1 and 06:00 is 0.25, giving -1.25 rather than -0.75.
TEST(DateTimeTest, EncodeKnownDays) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_EQ(EncodeDateTime(1899, 12, 30, 12, 0, 0, 0), 0.5);
    // 2000-01-01 was a Saturday, and 2024-03-15 and day -1 (1899-12-29) were Fridays, so DayOfWeek
    // gives 6, 5 and 5.
    EXPECT_EQ(DecodeDateTime(EncodeDate(2000, 1, 1)).DayOfWeek, 6);
    EXPECT_EQ(DecodeDateTime(EncodeDate(2024, 3, 15)).DayOfWeek, 5);
    EXPECT_EQ(DecodeDateTime(-1).DayOfWeek, 5);
}

// 1900 is divisible by 100 but not by 400, so it is not a leap year and its 29 February throws, as
// 2023's does. Year 0, month 13, hour 24 and millisecond 1000 fall outside the accepted ranges,
// and so do NaN and a day number past 9999-12-31.
TEST(DateTimeTest, InvalidFieldsThrow) {
    EXPECT_THROW(EncodeDate(2023, 2, 29), EVarloError);
    EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
    EXPECT_THROW(EncodeDate(1900, 2, 29), EVarloError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EVarloError);
    EXPECT_THROW(EncodeDate(2024, 13, 1), EVarloError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EVarloError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EVarloError);
    EXPECT_THROW(DecodeDateTime(std::nan("")), EVarloError);
    EXPECT_THROW(DecodeDateTime(3e6), EVarloError);
}

// What a date can show, and the formatter's refusal of the rest, kept for its callers.
TEST(DateTimeTest, InRangeIsWhatTheFormatterTakes) {
    // Each value paired with whether DateTimeInRange should accept it.
    const struct {
        TVlDateTime Value;
        bool InRange;
    } cases[] = {
        {std::nan(""), false},
        {INFINITY, false},
        {-INFINITY, false},
        {1e9, false},
        {EncodeDate(9999, 12, 31) + 1, false},
        {EncodeDate(1, 1, 1) - 1, false},
        {EncodeDate(1, 1, 1) - 1.5, false},
        {EncodeDate(1, 1, 1), true},
        {EncodeDate(1, 1, 1) - 0.5, true}, // 0001-01-01 12:00
        {EncodeDate(9999, 12, 31) + 0.99, true},
        {-1.25, true},
        {0, true},
    };
    // Each in-range value must format with "c" and each out-of-range value must throw EVarloError,
    // which keeps DateTimeInRange and the formatter in step. EncodeDate(1,1,1) - 0.5 passes
    // because the fraction counts forward from day -693593, giving 12:00. A value of - 1.5 lands
    // on a day before year 1.
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeInRange(c.Value), c.InRange) << c.Value;
        if (c.InRange)
            EXPECT_NO_THROW(FormatDateTime("c", c.Value)) << c.Value;
        else
            EXPECT_THROW(FormatDateTime("c", c.Value), EVarloError) << c.Value;
    }
}

// Encodes each date with sampled times, decodes the result and requires the exact day and
// millisecond back.
TEST(DateTimeTest, MillisecondsRoundTripExactly) {
    const int dates[][3] = {{1899, 12, 30}, {1899, 12, 29}, {1, 1, 1},
                            {1970, 1, 1},   {2024, 2, 29},  {9999, 12, 31}};
    for (const auto& d : dates) {
        // Every millisecond is tried in the first and last three seconds of the day, where
        // rounding into a neighbouring day is likeliest. Between them, the step of 997 varies the
        // millisecond part from one sample to the next.
        for (int ms = 0; ms < 86400000; ms += (ms < 3000 || ms > 86397000) ? 1 : 997) {
            // Splits the count into fields: for example, ms 3723004 gives h 1, n 2, s 3, z 4.
            const int h = ms / 3600000, n = ms / 60000 % 60, s = ms / 1000 % 60, z = ms % 1000;
            const TVlDateTimeParts p = DecodeDateTime(EncodeDateTime(d[0], d[1], d[2], h, n, s, z));
            ASSERT_EQ(p.Year * 10000 + p.Month * 100 + p.Day, d[0] * 10000 + d[1] * 100 + d[2]) << ms;
            ASSERT_EQ(p.Hour * 3600000 + p.Minute * 60000 + p.Second * 1000 + p.Millisecond, ms);
        }
    }
}

// 0.9999999999 days is about 0.009 ms short of midnight, so rounding to the millisecond gives
// 1899-12-31 00:00:00.000.
TEST(DateTimeTest, NearlyMidnightRoundsIntoTheNextDay) {
    const TVlDateTimeParts p = DecodeDateTime(0.9999999999);
    EXPECT_EQ(p.Day, 31);
    EXPECT_EQ(p.Hour + p.Minute + p.Second + p.Millisecond, 0);
    // Before 1899-12-30 the fraction still counts forward: 1899-12-29 23:59:59.99999
    // rounds to 1899-12-30 00:00.
    const TVlDateTimeParts q = DecodeDateTime(-1.9999999999);
    EXPECT_EQ(q.Day, 30);
    EXPECT_EQ(q.Month, 12);
    EXPECT_EQ(q.Hour, 0);
}

// No date holds a day after 9999-12-31: a time of its last half millisecond shows the last
// millisecond, whatever the pattern; the day before still carries into 31 December.
TEST(DateTimeTest, TheLastTimesOf9999ShowTheLastMillisecond) {
    // One millisecond expressed in days.
    constexpr double kMs = 1.0 / 86400000;
    const TVlDateTime lastMs = EncodeDateTime(9999, 12, 31, 23, 59, 59, 999);
    const struct {
        TVlDateTime Value;
        const char* Default; // "yyyy-mm-dd hh:nn:ss.zzz"
        const char* Short;   // "c"
        const char* Long;    // "dddd d mmmm e hh:nn:ss.zzz"
        const char* Clock;   // "yy hh:nn am/pm"
    } cases[] = {
        {EncodeDate(9999, 12, 31) + 0.5, "9999-12-31 12:00:00.000", "12/31/9999 12:00:00",
         "Friday 31 December 9999 12:00:00.000", "99 12:00 pm"},
        {lastMs - kMs, "9999-12-31 23:59:59.998", "12/31/9999 23:59:59",
         "Friday 31 December 9999 23:59:59.998", "99 11:59 pm"},
        {lastMs, "9999-12-31 23:59:59.999", "12/31/9999 23:59:59", "Friday 31 December 9999 23:59:59.999",
         "99 11:59 pm"},
        {lastMs + 0.4 * kMs, "9999-12-31 23:59:59.999", "12/31/9999 23:59:59",
         "Friday 31 December 9999 23:59:59.999", "99 11:59 pm"},
        {2958465.999999995, "9999-12-31 23:59:59.999", "12/31/9999 23:59:59",
         "Friday 31 December 9999 23:59:59.999", "99 11:59 pm"},
        {lastMs + 0.5 * kMs, "9999-12-31 23:59:59.999", "12/31/9999 23:59:59",
         "Friday 31 December 9999 23:59:59.999", "99 11:59 pm"},
        {std::nextafter(2958466.0, 0.0), "9999-12-31 23:59:59.999", "12/31/9999 23:59:59",
         "Friday 31 December 9999 23:59:59.999", "99 11:59 pm"},
        {EncodeDate(9999, 12, 31) - 0.1 * kMs, "9999-12-31 00:00:00.000", "12/31/9999",
         "Friday 31 December 9999 00:00:00.000", "99 12:00 am"},
    };
    // Every case must show 9999-12-31 in all four patterns and decode to that date, a Friday.
    // Values from lastMs + 0.5 ms upward would round into 10000-01-01, so they are held at
    // 23:59:59.999. The last case is day 2958464 plus a fraction that rounds up into 31 December
    // at 00:00, so "c" drops the time.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.Value);
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", c.Value), c.Default);
        EXPECT_EQ(FormatDateTime("c", c.Value), c.Short);
        EXPECT_EQ(FormatDateTime("dddd d mmmm e hh:nn:ss.zzz", c.Value), c.Long);
        EXPECT_EQ(FormatDateTime("yy hh:nn am/pm", c.Value), c.Clock);
        const TVlDateTimeParts p = DecodeDateTime(c.Value);
        EXPECT_EQ(p.Year * 10000 + p.Month * 100 + p.Day, 99991231);
        EXPECT_EQ(p.DayOfWeek, 5);
    }
    // Day 2958466 itself is 10000-01-01 and is refused.
    EXPECT_THROW(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", 2958466.0), EVarloError);
}

// Day 25569 is the Unix epoch, 1970-01-01, and half a day is 43200 seconds. Going back 25569 days
// from the epoch reaches 1899-12-30 00:00; going back 21600 seconds (6 hours) more reaches
// 1899-12-29 18:00, which is day -1 plus 0.75, or -1.75.
TEST(DateTimeTest, UnixTime) {
    EXPECT_EQ(UnixToDateTime(0), 25569);
    EXPECT_EQ(DateTimeToUnix(25569.5), 43200);
    // 1899-12-29 18:00 UTC.
    EXPECT_DOUBLE_EQ(UnixToDateTime(-25569.0 * 86400 - 21600), -1.75);
    EXPECT_DOUBLE_EQ(DateTimeToUnix(-1.75), -25569.0 * 86400 - 21600);
}

// Conversions go through local time in a zone that is UTC+2 in July and UTC+1 in January. So 12:00
// UTC shows as 14:00 and 13:00, and converting back gives the same time point, 250 ms included.
TEST_F(TimeZoneTest, TimePointsUseLocalTime) {
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    using namespace std::chrono;
    // 2024-07-01 12:00:00.250 UTC is 14:00:00.250 in summer time.
    const system_clock::time_point summer = system_clock::from_time_t(1719835200) + milliseconds(250);
    const TVlDateTime local = DateTimeFromTimePoint(summer);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", local), "2024-07-01 14:00:00.250");
    EXPECT_EQ(DateTimeToTimePoint(local), summer);
    // Winter: one hour.
    const system_clock::time_point winter = system_clock::from_time_t(1704110400); // 2024-01-01 12:00 UTC
    EXPECT_EQ(FormatDateTime("hh:nn", DateTimeFromTimePoint(winter)), "13:00");
    EXPECT_EQ(DateTimeToTimePoint(DateTimeFromTimePoint(winter)), winter);
}

// Settings with other separators, names and AM/PM strings. DateSeparator replaces each "/" and
// TimeSeparator each ":" in a pattern. The name arrays are indexed from 0, so [2] is March among
// months and Tuesday among days.
TVlFormatSettings GermanSettings() {
    TVlFormatSettings s;
    s.DateSeparator = ".";
    s.TimeSeparator = ".";
    s.ShortDateFormat = "dd/mm/yyyy";
    s.LongDateFormat = "dddd, d. mmmm yyyy";
    s.ShortTimeFormat = "hh:nn";
    s.LongTimeFormat = "hh:nn:ss";
    s.LongMonthNames[2] = "M\xC3\xA4rz";
    s.ShortDayNames[2] = "Di";
    s.LongDayNames[2] = "Dienstag";
    s.TimeAMString = "vorm.";
    s.TimePMString = "nachm.";
    return s;
}

// "mm" means minutes right after an hour ("hh:mm" gives 07) and the month otherwise, even after
// seconds ("hh:ss mm" gives 03). An am/pm part switches hours to a 12-hour clock, showing 0:30 as
// 12:30. "am/pm" and "a/p" keep the case written, while "ampm" uses the settings' strings. "c"
// leaves out a zero time, quoted text is copied, an unclosed quote runs to the end, and brackets
// pass through unchanged.
TEST(DateTimeFormatTest, Specifiers) {
    const TVlDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45); // a Tuesday
    const TVlDateTime midnight = EncodeDate(2005, 11, 20);
    const TVlDateTime morning = EncodeDateTime(2024, 3, 5, 0, 30, 0, 0);
    struct {
        const char* Format;
        TVlDateTime Value;
        const char* Expected;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", t, "2024-03-05 14:07:09.045"},
        {"d/m/yy", t, "5/3/24"},
        {"h:m:s.z", t, "14:7:9.45"},
        {"hh:mm", t, "14:07"},
        {"mm", t, "03"},
        {"hh 'h' mm", t, "14 h 07"},
        {"hh:ss mm", t, "14:09 03"},
        {"mmm mmmm MMMM", t, "Mar March March"},
        {"ddd dddd", t, "Tue Tuesday"},
        {"h:nn am/pm", t, "2:07 pm"},
        {"h:nn AM/PM", t, "2:07 PM"},
        {"h a/p", t, "2 p"},
        {"h A/P", t, "2 P"},
        {"hh ampm", t, "02 PM"},
        {"h:nn am/pm", morning, "12:30 am"},
        {"c", t, "03/05/2024 14:07:09"},
        {"c", midnight, "11/20/2005"},
        {"ddddd", t, "03/05/2024"},
        {"dddddd", t, "Tuesday, 05 March 2024"},
        {"t|tt", t, "14:07|14:07:09"},
        {"e ee yy yyyy", midnight, "2005 2005 05 2005"},
        {"\"day\" d, 'at' h", t, "day 5, at 14"},
        {"'unterminated", t, "unterminated"},
        {"yyyy-mm-dd", EncodeDate(1, 1, 1), "0001-01-01"},
        {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
        {"[x]", t, "[x]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDateTime(c.Format, c.Value), c.Expected) << c.Format;
    }
}

// "c" is short date plus long time, so both separators change. "dddddd" is the long date pattern
// with the custom names, and "h ampm" uses TimePMString.
TEST(DateTimeFormatTest, SettingsAreUsed) {
    const TVlFormatSettings s = GermanSettings();
    const TVlDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    EXPECT_EQ(FormatDateTime("c", t, s), "05.03.2024 14.07.09");
    EXPECT_EQ(FormatDateTime("dddddd", t, s), "Dienstag, 5. M\xC3\xA4rz 2024");
    EXPECT_EQ(FormatDateTime("ddd d/m hh:nn t", t, s), "Di 5.3 14.07 14.07");
    EXPECT_EQ(FormatDateTime("h ampm", t, s), "2 nachm.");
}

// "c" expands ShortDateFormat, which names "c" and "ddddd" again, and "tt" names itself. The test
// only requires FormatDateTime to return some text instead of recursing without end.
TEST(DateTimeFormatTest, SelfReferringSettingsDoNotRecurseForever) {
    TVlFormatSettings s;
    s.ShortDateFormat = "c ddddd";
    s.LongTimeFormat = "tt";
    const std::string text = FormatDateTime("c", EncodeDateTime(2024, 1, 2, 3, 4, 5, 0), s);
    EXPECT_FALSE(text.empty());
}

} // namespace
} // namespace varlo
