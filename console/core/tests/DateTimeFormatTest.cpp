#include <gtest/gtest.h>

#include "console/DateTimeFormatUnit.h"
#include "inhouse/OstrelSafeFormatUnit.h"
#include "varlo/VlDateTimeFormat.h"

#include <cmath>

using namespace console;

TEST(DateTimeFormat, ConsoleNotationWithMicroseconds) {
    const auto settings = varlo::TVlFormatSettings::Invariant();
    varlo::TVlDateTime t = varlo::EncodeDateTime(2024, 3, 7, 9, 5, 4, 0) + 123456e-6 / 86400.0;
    struct Case {
        const char* Format;
        const char* Text;
    };
    const Case cases[] = {
        {"dd.mm.yyyy hh:nn:ss.uuuuuu", "07.03.2024 09:05:04.123456"},
        {"hh:mm:ss", "09:05:04"}, // mm after hh: minutes
        {"ss.zzz|uuu", "04.123|123"},
        {"'uuuuuu' uuuuuu", "uuuuuu 123456"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatTimestamp(c.Format, t, settings), c.Text) << c.Format;
    }
}

TEST(DateTimeFormat, DigitsNeverContradictTheSecond) {
    // 59.9996 s: rounding to the millisecond alone would show the next day.
    const auto settings = varlo::TVlFormatSettings::Invariant();
    varlo::TVlDateTime t = varlo::EncodeDateTime(2024, 1, 1, 23, 59, 59, 0) + 999600e-6 / 86400.0;
    EXPECT_EQ(FormatTimestamp("dd hh:nn:ss.uuuuuu", t, settings), "01 23:59:59.999600");
    EXPECT_EQ(FormatTimestamp("dd hh:nn:ss.zzz", t, settings), "01 23:59:59.999");
}

TEST(DateTimeFormat, ALastMicrosecondRoundsToTheNextMidnightOnEitherSideOf1899) {
    // Each half a microsecond before midnight: shown as the next day, as the library shows it.
    const auto settings = varlo::TVlFormatSettings::Invariant();
    const double almost = 1 - 0.4e-6 / 86400;
    const std::pair<double, const char*> cases[] = {
        {-1 - almost, "30.12.1899 00:00:00.000000"}, // 29.12.1899 23:59:59.9999996
        {-2 - almost, "29.12.1899 00:00:00.000000"},
        {-almost, "31.12.1899 00:00:00.000000"}, // 30.12.1899 23:59:59.9999996
        {1 + almost, "01.01.1900 00:00:00.000000"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(FormatTimestamp("dd.mm.yyyy hh:nn:ss.uuuuuu", value, settings), text) << value;
        EXPECT_EQ(FormatTimestamp("dd.mm.yyyy hh:nn:ss", value, settings),
                  QString::fromStdString(varlo::FormatDateTime("dd.mm.yyyy hh:nn:ss", value, settings)))
            << value;
    }
}

TEST(DateTimeFormat, QDateTimeConversions) {
    varlo::TVlDateTime t = varlo::EncodeDateTime(2020, 2, 29, 13, 14, 15, 678);
    QDateTime q = DateTimeToQDateTime(t);
    EXPECT_EQ(q.toString("yyyy-MM-dd HH:mm:ss.zzz"), "2020-02-29 13:14:15.678");
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(q), t);
}

TEST(DateTimeFormat, TimeDiffForms) {
    constexpr double kMs = 1.0 / 86400000;
    const std::pair<double, const char*> cases[] = {
        {1.5, "1 day, 12:00:00 hours"},
        {2.25, "2 days, 6:00:00 hours"},
        {2 * kMs, "2 ms"},
        {2.5 * kMs, "2.500 ms"},
        {0.4 * kMs, "400 \u03BCs"},
        {-3000 * kMs, "-3.000 secs"},
        {61500 * kMs, "1:01.500 mins"},
        {0, "0 \u03BCs"},
        // Whole days count for negative spans too, and exactly one day is not nothing.
        {-1.5, "-1 day, 12:00:00 hours"},
        {1.0, "1 day, 0 \u03BCs"},
    };
    for (const auto& [span, text] : cases)
        EXPECT_EQ(console::FormatTimeDiff(span), QString::fromUtf8(text)) << span;
    EXPECT_EQ(console::FormatTimeDiff(std::nan("")), "");
}

TEST(DateTimeFormat, TimeFromConfig) {
    EXPECT_EQ(console::FormatTimeFromConfig(false, "hh:nn:ss.uuuuuu", 0.5), "12:00:00.000000");
    EXPECT_EQ(console::FormatTimeFromConfig(false, "hh:nn", 0.5), "12:00");
    EXPECT_EQ(console::FormatTimeFromConfig(true, "ignored", 0.5),
              QString::fromStdString(varlo::FormatDateTime("c", 0.5, inhouse::ThreadFormatSettings())));
}

// A peer may send any time: what no date can show (past 9999-12-31 or before year 1) is
// shown as a NaN is, empty, and never raises.
TEST(DateTimeFormat, ATimeNoDateCanShowIsEmptyEverywhere) {
    const auto settings = varlo::TVlFormatSettings::Invariant();
    const double last = varlo::EncodeDate(9999, 12, 31), first = varlo::EncodeDate(1, 1, 1);
    for (double value : {1e20, -1e20, last + 1, last + 1.5, first - 1, first - 1.5, std::nan("")}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(FormatTimestamp("dd.mm.yyyy hh:nn:ss.uuuuuu", value, settings), "");
        EXPECT_EQ(FormatTimeFromConfig(true, "", value), "");
        EXPECT_EQ(FormatTimeFromConfig(false, "hh:nn:ss", value), "");
        EXPECT_FALSE(DateTimeToQDateTime(value).isValid());
    }
    // The last and the first day still show.
    EXPECT_EQ(FormatTimestamp("dd.mm.yyyy hh:nn:ss.uuuuuu", last + 0.5, settings),
              "31.12.9999 12:00:00.000000");
    EXPECT_EQ(FormatTimestamp("dd.mm.yyyy hh:nn", first - 0.5, settings), "01.01.0001 12:00");
    EXPECT_EQ(DateTimeToQDateTime(last + 0.5).date(), QDate(9999, 12, 31));
}

// The last times of 9999 show in 9999 in every form the console has: its own digits (the
// last double of the day is some 40 microseconds before midnight), and the library's text
// and fields, which stop at the last millisecond.
TEST(DateTimeFormat, TheLastTimesOf9999ShowIn9999) {
    const auto settings = varlo::TVlFormatSettings::Invariant();
    const double lastMs = varlo::EncodeDateTime(9999, 12, 31, 23, 59, 59, 999);
    const double lastTime = std::nextafter(2958466.0, 0.0);
    const std::pair<double, const char*> cases[] = {
        {2958465.999999995, "31.12.9999 23:59:59.999557"},
        {std::nextafter(lastTime, 0.0), "31.12.9999 23:59:59.999920"},
        {lastTime, "31.12.9999 23:59:59.999960"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FormatTimestamp("dd.mm.yyyy hh:nn:ss.uuuuuu", value, settings).toStdString(), text);
        EXPECT_EQ(FormatTimestamp("yyyy-mm-dd hh:nn:ss.zzz|uuu", value, settings).toStdString(),
                  "9999-12-31 23:59:59.999|999");
        EXPECT_EQ(FormatTimeFromConfig(true, "", value).toStdString(),
                  varlo::FormatDateTime("c", lastMs, inhouse::ThreadFormatSettings()));
        EXPECT_EQ(DateTimeToQDateTime(value), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
    }
}

// 3/16384 of a day is exactly 15 s and 820312.5 µs: the nearest microsecond with halves to
// even is 820312, as FormatTimeDiff rounds; 5/16384 of a day ends in .5 after an odd count.
TEST(DateTimeFormat, MicrosecondsRoundHalvesToEven) {
    const auto settings = varlo::TVlFormatSettings::Invariant();
    const double day = varlo::EncodeDate(2024, 3, 7);
    EXPECT_EQ(FormatTimestamp("hh:nn:ss.uuuuuu", day + 3.0 / 16384, settings), "00:00:15.820312");
    EXPECT_EQ(FormatTimestamp("hh:nn:ss.uuuuuu", day + 5.0 / 16384, settings), "00:00:26.367188");
    EXPECT_EQ(FormatTimestamp("hh:nn:ss.uuuuuu", -(day + 3.0 / 16384), settings), "00:00:15.820312");
}

// Before 1899-12-30 the value's day counts down but its fraction forward from midnight: the
// clock and its microseconds read without a sign, as the library's dates do.
TEST(DateTimeFormat, ATimeBefore1899ReadsItsClockForward) {
    const auto settings = varlo::TVlFormatSettings::Invariant();
    const double clock = (10 * 3600 + 17 * 60 + 15.080774) / 86400;
    EXPECT_EQ(FormatTimestamp("dd.mm.yyyy hh:nn:ss.uuuuuu", -3 - clock, settings),
              "27.12.1899 10:17:15.080774");
    EXPECT_EQ(FormatTimestamp("dd.mm.yyyy hh:nn:ss.uuuuuu",
                              varlo::EncodeDateTime(1899, 12, 27, 10, 17, 15, 80), settings),
              "27.12.1899 10:17:15.080000");
    EXPECT_EQ(FormatTimestamp("dd.mm.yyyy hh:nn:ss.uuuuuu", -0.75, settings), "30.12.1899 18:00:00.000000");
}
