/*
 * Supplies local time as TVlDateTime, a count of days since 1899-12-30 with the time of day as a
 * fraction, read from a replaceable clock source. The system source reads the realtime clock and
 * caches the UTC offset per thread. High-resolution Now adds a monotonic counter, converted to
 * days, to an offset captured in Initialize; Calibrate re-estimates that offset and SetSource
 * resets it.
 */
#include "varlo/VlClock.h"

#include <algorithm>
#include <atomic>
#include <ctime>

#include "varlo/VlDateTimeFormat.h"

namespace varlo {

namespace {

constexpr double MicrosecondsPerDay = 86400000000.0;

class TSystemClockSource final : public TVlClockSource {
public:
    TVlDateTime LocalNow() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // The UTC offset only changes at quarter-hour boundaries of UTC, so each thread
        // asks localtime_r once per quarter hour instead of on every timestamp, and
        // keeps the local day and second of day the quarter hour starts with.
        thread_local time_t slotStart = 1;
        thread_local long offset = 0;
        thread_local int64_t slotDays = 0;
        thread_local int64_t slotSecondOfDay = 0;
        int64_t sinceSlot = static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(slotStart);
        // The initial slotStart of 1 makes the first call on each thread fill the cache. A clock
        // that jumps backwards also refills it.
        if (sinceSlot < 0 || sinceSlot >= 900) {
            // Example: tv_sec 1000 gives the slot starting at 900.
            const time_t slot = now.tv_sec - now.tv_sec % 900;
            tm local{};
            // A failed conversion returns 0 and leaves the cache as it was.
            if (localtime_r(&now.tv_sec, &local) == nullptr) {
                return 0;
            }
            offset = local.tm_gmtoff;
            slotStart = slot;
            const int64_t localSeconds = static_cast<int64_t>(slot) + offset;
            // Floor division, so times before the epoch land on the right day. Example:
            // localSeconds -1 gives day -1 and second 86399.
            slotDays = localSeconds >= 0 ? localSeconds / 86400 : (localSeconds - 86399) / 86400;
            slotSecondOfDay = localSeconds - slotDays * 86400;
            sinceSlot = static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(slot);
        }
        constexpr double UnixEpochDays = 25569.0; // 1970-01-01 in days since 1899-12-30
        int64_t days = slotDays;
        int64_t second = slotSecondOfDay + sinceSlot;
        if (second >= 86400) { // a local midnight inside the quarter hour (an odd offset)
            second -= 86400;
            ++days;
        }
        // Multiplications: two divisions would cost more than the rest of the clock.
        const double secondOfDay = static_cast<double>(second) + static_cast<double>(now.tv_nsec) * 1e-9;
        // Example: days 0 and second 43200 give 25569.5, local noon on 1970-01-01.
        return UnixEpochDays + static_cast<double>(days) + secondOfDay * (1.0 / 86400.0);
    }
    int64_t CounterFrequency() override { return 1000000000; }
    int64_t CounterTicks() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
};

std::atomic<TVlClockSource*> GSource{nullptr};
std::atomic<bool> GInitialized{false};
std::atomic<bool> GHasCounter{false};
std::atomic<double> GTicksPerMicrosecond{0};
std::atomic<double> GOffset{0};

TVlClockSource& Source() {
    TVlClockSource* source = GSource.load(std::memory_order_acquire);
    return source != nullptr ? *source : VlSystemClockSource();
}

// Ticks divided by ticks per microsecond give microseconds, which are then turned into days.
// Example: at 1000 ticks per microsecond, 86,400,000,000,000 ticks is 1.0 day.
double CounterDays(TVlClockSource& source, double ticksPerMicrosecond) {
    return static_cast<double>(source.CounterTicks()) / ticksPerMicrosecond / MicrosecondsPerDay;
}

} // namespace

TVlClockSource& VlSystemClockSource() {
    static TSystemClockSource source;
    return source;
}

// The offset is wall time minus counter time, so adding counter days later yields wall time. A
// non-positive frequency marks the source as having no counter.
void TVlClock::Initialize() {
    TVlClockSource& source = Source();
    const int64_t frequency = source.CounterFrequency();
    if (frequency > 0) {
        const double perMicrosecond = static_cast<double>(frequency) / 1000000.0;
        GTicksPerMicrosecond.store(perMicrosecond);
        GOffset.store(source.LocalNow() - CounterDays(source, perMicrosecond));
        GHasCounter.store(true);
    } else {
        GHasCounter.store(false);
    }
    GInitialized.store(true, std::memory_order_release);
}

// Only crHigh uses the counter, and it initializes on first use. Other resolutions, and sources
// without a counter, read LocalNow directly.
TVlDateTime TVlClock::Now(TVlClockResolution resolution) {
    if (resolution == crHigh) {
        if (!GInitialized.load(std::memory_order_acquire)) {
            Initialize();
        }
        if (GHasCounter.load()) {
            return CounterDays(Source(), GTicksPerMicrosecond.load()) + GOffset.load();
        }
    }
    return Source().LocalNow();
}

// Each sample waits until LocalNow changes value, so the offset is taken just after a tick of the
// wall clock. The median of five, samples[2] after sorting, ignores up to two outlying samples.
void TVlClock::Calibrate() {
    if (!GInitialized.load(std::memory_order_acquire)) {
        Initialize();
    }
    if (!GHasCounter.load()) {
        return;
    }
    TVlClockSource& source = Source();
    const double perMicrosecond = GTicksPerMicrosecond.load();
    double samples[5];
    for (double& sample : samples) {
        const TVlDateTime start = source.LocalNow();
        TVlDateTime now = start;
        while (now == start) {
            now = source.LocalNow();
        }
        sample = now - CounterDays(source, perMicrosecond);
    }
    std::sort(std::begin(samples), std::end(samples));
    GOffset.store(samples[2]);
}

bool TVlClock::HasCounter() {
    return GHasCounter.load();
}
double TVlClock::TicksPerMicrosecond() {
    return GTicksPerMicrosecond.load();
}
double TVlClock::Offset() {
    return GOffset.load();
}

// A null source falls back to the system source. Clearing the state makes the next high-resolution
// Now initialize against the new source.
void TVlClock::SetSource(TVlClockSource* source) {
    GSource.store(source, std::memory_order_release);
    GInitialized.store(false);
    GHasCounter.store(false);
    GTicksPerMicrosecond.store(0);
    GOffset.store(0);
}

} // namespace varlo
