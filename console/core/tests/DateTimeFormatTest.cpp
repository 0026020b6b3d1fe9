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
