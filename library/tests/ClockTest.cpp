#include <gtest/gtest.h>

#include <deque>

#include "varlo/VlClock.h"
#include "varlo/VlDateTimeFormat.h"

#include <ctime>

namespace varlo {
namespace {

// Scripted clocks: each read takes the next value; the last one repeats.
class TFakeClock final : public TVlClockSource {
public:
    std::deque<TVlDateTime> Local{0};
    std::deque<int64_t> Ticks{0};
    int64_t Frequency = 1000000; // one tick per microsecond

    TVlDateTime LocalNow() override { return Take(Local); }
    int64_t CounterFrequency() override { return Frequency; }
    int64_t CounterTicks() override { return Take(Ticks); }

private:
    template <typename T> static T Take(std::deque<T>& values) {
        const T value = values.front();
        if (values.size() > 1) {
            values.pop_front();
        }
        return value;
    }
};

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override { TVlClock::SetSource(&FClock); }
    void TearDown() override { TVlClock::SetSource(nullptr); }
    TFakeClock FClock;
};

constexpr int64_t TicksPerDay = 86400000000; // at one tick per microsecond

TEST_F(ClockTest, StandardResolutionIsTheSystemTime) {
    FClock.Local = {45000.25};
    EXPECT_EQ(TVlClock::Now(crStandard), 45000.25);
}

TEST_F(ClockTest, HighResolutionIsCounterPlusOffset) {
    FClock.Frequency = 10000000; // 10 MHz
    FClock.Local = {45000.5};
    FClock.Ticks = {TicksPerDay * 10 * 3}; // counter at day 3
    TVlClock::Initialize();
    EXPECT_TRUE(TVlClock::HasCounter());
    EXPECT_EQ(TVlClock::TicksPerMicrosecond(), 10);
    EXPECT_DOUBLE_EQ(TVlClock::Offset(), 44997.5);
    FClock.Local = {1};                                        // no longer consulted
    FClock.Ticks = {TicksPerDay * 10 * 3 + 10 * 3600000000LL}; // one hour later
    EXPECT_DOUBLE_EQ(TVlClock::Now(crHigh), 45000.5 + 1.0 / 24);
}

TEST_F(ClockTest, HighResolutionWithoutCounterFallsBack) {
    FClock.Frequency = 0;
    FClock.Local = {123.5};
    TVlClock::Initialize();
    EXPECT_FALSE(TVlClock::HasCounter());
    EXPECT_EQ(TVlClock::Now(crHigh), 123.5);
    TVlClock::Calibrate(); // nothing to calibrate; must not wait
    EXPECT_EQ(TVlClock::Offset(), 0);
}

TEST_F(ClockTest, CalibrateTakesTheMedianOfFiveSamples) {
    TVlClock::Initialize();
    // Each sample reads the time until it changes, then the counter: the sample is
    // the changed time minus the counter's day.
    FClock.Local = {0, 0, 5, 5, 1, 1, 1, 1, 3, 3, 100, 100, 2};
    FClock.Ticks = {TicksPerDay};
    TVlClock::Calibrate();
    EXPECT_DOUBLE_EQ(TVlClock::Offset(), 2); // samples 4, 0, 2, 99, 1
}

TEST_F(ClockTest, HighResolutionInitializesOnFirstUse) {
    FClock.Local = {10};
    FClock.Ticks = {0};
    EXPECT_DOUBLE_EQ(TVlClock::Now(crHigh), 10);
    EXPECT_TRUE(TVlClock::HasCounter());
}

TEST(SystemClockTest, CounterTimeAgreesWithSystemTime) {
    TVlClock::SetSource(nullptr);
    TVlClock::Initialize();
    ASSERT_TRUE(TVlClock::HasCounter());
    const TVlDateTime high = TVlClock::Now(crHigh);
    const TVlDateTime standard = TVlClock::Now(crStandard);
    EXPECT_NEAR(high, standard, 1.0 / 1440); // within a minute
    EXPECT_LE(high, TVlClock::Now(crHigh));
}

} // namespace
} // namespace varlo

TEST(SystemClockTest, LocalTimeMatchesTheCalendarOfLocaltime) {
    // The source caches the UTC offset; the day and time of day must still be those
    // localtime_r gives for the same moment.
    const varlo::TVlDateTime now = varlo::VlSystemClockSource().LocalNow();
    const time_t seconds = time(nullptr);
    tm local{};
    ASSERT_NE(localtime_r(&seconds, &local), nullptr);
    const double expected = varlo::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
                            (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0;
    EXPECT_NEAR(now, expected, 2.0 / 86400.0);
}
