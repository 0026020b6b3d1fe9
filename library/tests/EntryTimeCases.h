// Entry times for the tests of the protocols that write text: times no date can show
// (their lines have an empty time field), two before 1899-12-30 that one can, and the
// last of 9999, which round to no later than its last millisecond.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "varlo/VlDateTimeFormat.h"

namespace varlo::test {

struct TEntryTimeCase {
    TVlDateTime Value;
    const char* Time;  // by the default timestamp format
    const char* Short; // by "hh:nn"
};

inline std::vector<TEntryTimeCase> EntryTimeCases() {
    return {
        {std::nan(""), "", ""},
        {std::numeric_limits<double>::infinity(), "", ""},
        {-std::numeric_limits<double>::infinity(), "", ""},
        {1e9, "", ""},
        {EncodeDate(9999, 12, 31) + 1, "", ""},
        {EncodeDate(1, 1, 1) - 1, "", ""},
        {EncodeDateTime(1, 1, 1, 12, 0, 0, 0), "0001-01-01 12:00:00.000", "12:00"},
        {EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), "1899-12-29 06:00:00.000", "06:00"},
        {2958465.999999995, "9999-12-31 23:59:59.999", "23:59"},
        {std::nextafter(2958466.0, 0.0), "9999-12-31 23:59:59.999", "23:59"},
    };
}

} // namespace varlo::test
