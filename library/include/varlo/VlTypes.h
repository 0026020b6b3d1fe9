// Basic value types and the base exception shared by the whole library.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace varlo {

// Days since 1899-12-30 (local time unless a name says UTC); fraction = time of day.
using TVlDateTime = double;

// 32-bit colour, red in the lowest byte.
using TVlColor = uint32_t;
// The platform's window-background system colour: "no colour of its own".
inline constexpr TVlColor clDefaultColor = 0xFF000005u;

// UTF-8 text (the library's byte-string type).
using TVlUTF8String = std::string;
using TVlBytes = std::vector<uint8_t>;

class EVarloError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace varlo
