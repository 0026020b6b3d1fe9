// The clock behind every timestamp: the system's local date-time, or the monotonic
// counter (clock_gettime(CLOCK_MONOTONIC)) plus an offset, which is finer and never
// goes back within a run.
//
// Contract: process-wide and readable from any thread. Initialize() (library start-up)
// reads the counter's frequency and takes one offset sample; Now(crHigh) initializes
// on first use if start-up didn't. Calibrate() refines the offset with the median of
// five samples, each taken right after the system's date-time value changes. The
// system clock and the counter come from a TVlClockSource, which tests replace so that
// nothing waits for real time.
#pragma once

#include <cstdint>

#include "varlo/VlEnums.h"
#include "varlo/VlTypes.h"

namespace varlo {

class TVlClockSource {
public:
    virtual ~TVlClockSource() = default;
    // The system's local date-time.
    virtual TVlDateTime LocalNow() = 0;
    // Ticks per second of the counter; 0 when there is none.
    virtual int64_t CounterFrequency() = 0;
    virtual int64_t CounterTicks() = 0;
};

// The real clocks: CLOCK_REALTIME in local time, CLOCK_MONOTONIC in nanoseconds.
TVlClockSource& VlSystemClockSource();

class TVlClock {
public:
    TVlClock() = delete;

    static TVlDateTime Now(TVlClockResolution resolution = crStandard);
    static void Calibrate();
    static void Initialize();

    static bool HasCounter();
    static double TicksPerMicrosecond();
    // Days to add to the counter's time to get the local date-time.
    static double Offset();

    // Replaces the clocks (nullptr: the real ones) and clears the start-up values.
    // Not for use while other threads read the clock.
    static void SetSource(TVlClockSource* source);
};

} // namespace varlo
