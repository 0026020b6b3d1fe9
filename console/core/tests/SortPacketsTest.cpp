// Sorting the stored packets by time, and the project's sort that refills views and stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <vector>

#include "ViewTestSupport.h"
#include "console/DateTimeFormatUnit.h"
#include "console/PacketStoreUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/ProjectUnit.h"
#include "console/SortPacketsUnit.h"
#include "console/ViewUnit.h"
#include "console/WatchesUnit.h"
#include "varlo/VlDateTimeFormat.h"

namespace {

using namespace console;
using namespace views_test;

constexpr double kTenOClock = 45000.0 + 10.0 / 24;
constexpr double kMinute = 1.0 / 1440;
constexpr double kNanosecond = 1.0 / 86400e9;

// Packets named by their title (entries), name (watches) or title (process flow).
QString NameOf(const TPacket& packet) {
    switch (packet.PacketType()) {
    case ptLogEntry: return static_cast<const TLogEntry&>(packet).Title();
    case ptWatch: return static_cast<const TWatch&>(packet).Name();
    default: return static_cast<const TProcessFlowEntry&>(packet).Title();
    }
}

void AddEntry(TPacketManager& store, const QString& name, double time) {
    auto entry = MakeEntry(ltMessage, name);
    entry->SetTime(time);
    store.Add(std::move(entry));
}

QStringList SortedNames(TPacketManager& store) {
    store.Sort();
    QStringList names;
    for (int32_t i = 0; i < store.Count(); ++i) {
        EXPECT_EQ(store.Packets(i)->Index(), i);
        names << NameOf(*store.Packets(i));
    }
    return names;
}

TEST(SortPackets, OrdersByTimeAcrossKindsAndReindexes) {
    TPacketManager store;
    AddEntry(store, "10:01", kTenOClock + kMinute);
    AddEntry(store, "10:00", kTenOClock);
    auto watch = std::make_unique<TWatch>();
    watch->SetName("w 10:00:30");
    watch->SetTimestamp(kTenOClock + kMinute / 2);
    store.Add(std::move(watch));
    auto flow = std::make_unique<TProcessFlowEntry>();
    flow->SetTitle("f 09:59");
    flow->SetTime(kTenOClock - kMinute);
    store.Add(std::move(flow));
    EXPECT_EQ(SortedNames(store), (QStringList{"f 09:59", "10:00", "w 10:00:30", "10:01"}));
}

TEST(SortPackets, EqualOrUntimedPacketsKeepTheirPlaces) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<const char*, double>> Packets;
        QStringList Expected;
    };
    const TCase cases[] = {
        {"all without time", {{"a", 0}, {"b", 0}, {"c", 0.05}}, {"a", "b", "c"}},
        {"equal times", {{"a", kTenOClock}, {"b", kTenOClock}, {"c", kTenOClock}}, {"a", "b", "c"}},
        // Near day 1, where a double still tells nanoseconds apart: one nanosecond is equal.
        {"within a nanosecond", {{"a", 1 + kNanosecond / 4}, {"b", 1}}, {"a", "b"}},
        {"two nanoseconds apart", {{"a", 1 + 2 * kNanosecond}, {"b", 1}}, {"b", "a"}},
        {"the same noon either side of 0", {{"a", 0.5}, {"b", -0.5}, {"c", 0.5}}, {"a", "b", "c"}},
        {"the same time twice", {{"a", 2.75}, {"b", 1.5}, {"c", 2.75}}, {"b", "a", "c"}},
        // An untimed packet stays behind the packet it followed, wherever that goes.
        {"untimed follows", {{"late", kTenOClock + kMinute}, {"x", 0}, {"early", kTenOClock}, {"y", 0}},
         {"early", "y", "late", "x"}},
        {"untimed at the start", {{"x", 0}, {"late", kTenOClock + kMinute}, {"early", kTenOClock}},
         {"x", "early", "late"}},
        // No date shows these: they count as untimed.
        {"not finite",
         {{"late", kTenOClock + kMinute},
          {"nan", std::nan("")},
          {"early", kTenOClock},
          {"inf", std::numeric_limits<double>::infinity()},
          {"-inf", -std::numeric_limits<double>::infinity()}},
         {"early", "inf", "-inf", "late", "nan"}},
    };
    for (const TCase& c : cases) {
        TPacketManager store;
        for (const auto& [name, time] : c.Packets)
            AddEntry(store, name, time);
        EXPECT_EQ(SortedNames(store), c.Expected) << c.Name;
    }
}

// Every time a date shows, from the first day of year 1 to the last of 9999, sorts as its
// date reads: before 1899-12-30 the fraction counts forward from midnight too.
TEST(SortPackets, TimesSortAsTheirDatesReadOverTheWholeRange) {
    constexpr double kMicrosecond = 1.0 / 86400e6;
    const auto at = [](int y, int m, int d, int h, int n, int s, int micro) {
        const double whole = varlo::EncodeDateTime(y, m, d, h, n, s, 0);
        return whole < 0 ? whole - micro * kMicrosecond : whole + micro * kMicrosecond;
    };
    const double lastDay = varlo::EncodeDate(9999, 12, 31);
    const double lastMoment = at(9999, 12, 31, 23, 59, 59, 999000);
    const std::vector<double> times = {
        at(1, 1, 1, 0, 0, 0, 0),
        at(1, 1, 1, 18, 0, 0, 0),
        at(1, 1, 2, 0, 0, 0, 0),
        at(1899, 12, 27, 10, 17, 15, 80774),
        at(1899, 12, 27, 20, 0, 0, 0),
        at(1899, 12, 29, 6, 0, 0, 0),
        at(1899, 12, 29, 18, 0, 0, 0),
        at(1899, 12, 30, 12, 0, 0, 0),
        at(2026, 12, 16, 16, 0, 0, 0),
        at(2046, 2, 18, 23, 59, 59, 999999),
        at(2046, 2, 19, 0, 0, 0, 0),
        at(2046, 2, 19, 0, 0, 0, 1),
        at(2050, 6, 1, 12, 0, 0, 500000),
        at(2050, 6, 1, 12, 0, 0, 500001),
        at(2200, 1, 1, 0, 0, 0, 0),
        at(5000, 7, 7, 7, 7, 7, 0),
        lastDay,
        std::nextafter(lastMoment, 0.0),
        lastMoment,
    };
    QStringList expected;
    for (double time : times)
        expected << FormatTimestamp("yyyy-mm-dd hh:nn:ss.uuuuuu", time,
                                    varlo::TVlFormatSettings::Invariant());
    ASSERT_TRUE(std::is_sorted(expected.begin(), expected.end())) << expected.join(", ").toStdString();
    ASSERT_EQ(expected.removeDuplicates(), 0) << expected.join(", ").toStdString();
    // Given in an order far from sorted: every other one from the end, then the rest.
    TPacketManager store;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = static_cast<int>(times.size()) - 1 - pass; i >= 0; i -= 2)
            AddEntry(store, expected[i], times[static_cast<size_t>(i)]);
    EXPECT_EQ(SortedNames(store), expected);
}

// Where a time lies on a straight time line, worked out apart from the sort's key: before
// 1899-12-30 the clock counts forward from midnight, so -1.25 lies at -0.75. Exact in a
// long double for every time used here.
long double OnTheTimeLine(double time) {
    const long double value = time;
    return value < 0 ? 2 * std::trunc(value) - value : value;
}

// The time of a day and the clock within it, as a date reads it.
double AtDayAndClock(double day, double clock) {
    return day < 0 ? day - clock : day + clock;
}

// The names (their positions as given) in the order their times lie on the time line,
// times in the same nanosecond in the order given.
QStringList InTimeLineOrder(const std::vector<double>& times) {
    std::vector<size_t> order(times.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto nanosecond = [&](size_t i) { return std::floor(OnTheTimeLine(times[i]) * 86400e9L + 0.5L); };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return nanosecond(a) < nanosecond(b); });
    QStringList names;
    for (size_t i : order)
        names << QString::number(i);
    return names;
}

QStringList SortedNames(const std::vector<double>& times) {
    TPacketManager store;
    for (size_t i = 0; i < times.size(); ++i)
        AddEntry(store, QString::number(i), times[i]);
    return SortedNames(store);
}

// Neighbouring doubles (equal near 1899-12-30, where they lie within a nanosecond) at every
// power of two of the day count and at both ends of the range, on both sides of 1899-12-30,
// and pairs of times a microsecond apart given the
// later first over the years where a double of nanoseconds can't tell them apart, and
// over the whole range; all shuffled.
TEST(SortPackets, NeighbouringTimesSortExactlyOverTheWholeRange) {
    constexpr double kMicrosecond = 1.0 / 86400e6;
    std::vector<double> times;
    const auto neighbours = [&](double time) {
        double below = time;
        double above = time;
        times.push_back(time);
        for (int i = 0; i < 3; ++i) {
            below = std::nextafter(below, -std::numeric_limits<double>::infinity());
            above = std::nextafter(above, std::numeric_limits<double>::infinity());
            times.push_back(below);
            times.push_back(above);
        }
    };
    const double firstDay = varlo::EncodeDate(1, 1, 1);
    const double lastDay = varlo::EncodeDate(9999, 12, 31);
    for (double day = 1; day <= lastDay; day *= 2) {
        neighbours(day);
        neighbours(day + 0.5);
        if (-day >= firstDay) {
            neighbours(-day);
            neighbours(-day - 0.5);
        }
    }
    for (double day : {firstDay, lastDay}) {
        neighbours(day);
        neighbours(AtDayAndClock(day, 0.5));
    }
    // The last instants of the first and the last day.
    for (double end : {firstDay - 1, lastDay + 1}) {
        for (int i = 0; i < 4; ++i)
            end = std::nextafter(end, 0.0);
        neighbours(end);
    }
    std::mt19937_64 random(20590211);
    const auto pairs = [&](double from, double to, int count) {
        std::uniform_int_distribution<int64_t> days(static_cast<int64_t>(from), static_cast<int64_t>(to));
        std::uniform_int_distribution<int64_t> micros(0, 86400000000 - 2);
        for (int i = 0; i < count; ++i) {
            const auto day = static_cast<double>(days(random));
            const double clock = static_cast<double>(micros(random)) * kMicrosecond;
            times.push_back(AtDayAndClock(day, clock + kMicrosecond));
            times.push_back(AtDayAndClock(day, clock));
        }
    };
    pairs(varlo::EncodeDate(1973, 1, 1), varlo::EncodeDate(1989, 12, 31), 3000);
    pairs(varlo::EncodeDate(2059, 1, 1), varlo::EncodeDate(2059, 12, 31), 3000);
    pairs(firstDay, lastDay, 3000);
    times.push_back(AtDayAndClock(varlo::EncodeDate(2059, 2, 11), (14 * 3600 + 20 * 60 + 10.892944) / 86400));
    times.push_back(AtDayAndClock(varlo::EncodeDate(2059, 2, 11), (14 * 3600 + 20 * 60 + 10.892943) / 86400));
    std::erase_if(times, [](double time) { return std::fabs(time) <= 0.1; });
    std::shuffle(times.begin(), times.end(), random);

    const QStringList expected = InTimeLineOrder(times);
    // The independent order reads as the dates do.
    QString last;
    for (const QString& name : expected) {
        const QString shown = FormatTimestamp("yyyy-mm-dd hh:nn:ss.uuuuuu", times[name.toULongLong()],
                                              varlo::TVlFormatSettings::Invariant());
        ASSERT_FALSE(shown.isEmpty()) << std::setprecision(17) << times[name.toULongLong()];
        ASSERT_LE(last, shown);
        last = shown;
    }
    const QStringList sorted = SortedNames(times);
    ASSERT_EQ(sorted.size(), expected.size());
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const double time = times[sorted[i].toULongLong()];
        ASSERT_EQ(sorted[i].toStdString(), expected[i].toStdString())
            << "at " << i << ": " << std::setprecision(17) << time << " for "
            << times[expected[i].toULongLong()];
    }
}

// Times no date shows but still finite sort by where they lie too, with the dates: up to
// 2^31 days from 0, and further out.
TEST(SortPackets, TimesFarOutOfTheDatesSortByTheTimeLine) {
    constexpr double kEdge = 2147483648.0;
    const double big = 1e15 + 0.5;
    const std::vector<std::vector<double>> cases = {
        {kEdge - 0.25, kTenOClock, -(kEdge - 0.75), std::nextafter(kEdge, 0.0), -(kEdge - 0.25),
         -std::nextafter(kEdge, 0.0), kTenOClock, kEdge - 0.75},
        {std::nextafter(big, 0.0), kTenOClock, -big, kEdge, 3e9 + 0.5, -3e9 - 0.25,
         std::nextafter(big, 2 * big), -1e300, -kEdge, big, -3e9 - 0.75, 1e300, 3e9 + 0.25,
         -std::nextafter(big, 0.0), kTenOClock, -693593.5},
    };
    for (const auto& times : cases)
        EXPECT_EQ(SortedNames(times), InTimeLineOrder(times));
}

TEST(SortPackets, TheProjectRefillsViewsAndStoresInTheNewOrder) {
    TProject project;
    TView& all = project.ViewManager()->Add("All", vtNormal);
    project.BeginUpdate();
    auto late = MakeEntry(ltMessage, "late");
    late->SetTime(kTenOClock + kMinute);
    project.NewPacket(std::move(late));
    auto early = MakeEntry(ltMessage, "early");
    early->SetTime(kTenOClock);
    project.NewPacket(std::move(early));
    auto watch = std::make_unique<TWatch>();
    watch->SetName("w");
    watch->SetTimestamp(kTenOClock - kMinute);
    project.NewPacket(std::move(watch));
    project.EndUpdate();

    QStringList stages;
    int updates = 0;
    project.SetOnEndUpdate([&](TProject&) { ++updates; });
    SortProjectPackets(project, [&](const QString& stage, int) {
        if (stages.isEmpty() || stages.back() != stage)
            stages << stage;
    });
    ASSERT_EQ(all.Rows().Count(), 2);
    EXPECT_EQ(all.Rows().Entry(0)->Title(), QStringLiteral("early"));
    EXPECT_EQ(all.Rows().Entry(1)->Title(), QStringLiteral("late"));
    ASSERT_EQ(project.Watches().Count(), 1);
    EXPECT_EQ(project.Watches().Watches(0)->Index(), 0);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(stages, (QStringList{"", "Clearing views...", "Clearing toolboxes...", "Sorting packets...",
                                   "Readding packets...", "Finished."}));
}

TEST(SortPackets, TheSortEventsBracketTheUpdateAlsoWhenTheSortFails) {
    TProject project;
    project.ViewManager()->Add("All", vtNormal);
    project.NewPacket(MakeEntry(ltMessage, "one"));
    QStringList events;
    project.SetOnBeforeSort([&](TProject&) { events << "before"; });
    project.SetOnBeginUpdate([&](TProject&) { events << "begin"; });
    project.SetOnEndUpdate([&](TProject&) { events << "end"; });
    project.SetOnAfterSort([&](TProject&) { events << "after"; });
    SortProjectPackets(project);
    EXPECT_EQ(events, (QStringList{"before", "begin", "end", "after"}));
    events.clear();
    const auto failAtTheSort = [](const QString& stage, int) {
        if (stage == QStringLiteral("Sorting packets..."))
            throw std::runtime_error("stopped");
    };
    EXPECT_THROW(SortProjectPackets(project, failAtTheSort), std::runtime_error);
    EXPECT_EQ(events, (QStringList{"before", "begin", "end", "after"}));
}

// The caller lets the event loop run at each stage, so live packets come in meanwhile.
TEST(SortPackets, PacketsArrivingDuringTheSortAreShownOnce) {
    TProject project;
    TView& all = project.ViewManager()->Add("All", vtNormal);
    auto first = MakeEntry(ltMessage, "first");
    first->SetTime(kTenOClock);
    project.NewPacket(std::move(first));
    int arrived = 0;
    SortProjectPackets(project, [&](const QString& stage, int percent) {
        const bool cleared = stage == QStringLiteral("Clearing toolboxes...") && percent == 20;
        if (!cleared && stage != QStringLiteral("Readding packets..."))
            return;
        auto entry = MakeEntry(ltMessage, QStringLiteral("live %1").arg(++arrived));
        entry->SetTime(kTenOClock + arrived * kMinute);
        project.NewPacket(std::move(entry));
        auto watch = std::make_unique<TWatch>();
        watch->SetName(QStringLiteral("w%1").arg(arrived));
        watch->SetTimestamp(kTenOClock + arrived * kMinute);
        project.NewPacket(std::move(watch));
    });
    ASSERT_EQ(arrived, 2);
    QStringList titles;
    for (TRowIndex r = 0; r < all.Rows().Count(); ++r)
        titles << all.Rows().Entry(r)->Title();
    EXPECT_EQ(titles, (QStringList{"first", "live 1", "live 2"}));
    EXPECT_EQ(project.Watches().Count(), 2);
}

} // namespace
