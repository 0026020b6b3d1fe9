// The system's message for an errno value, safe to call from any thread.
#pragma once

#include <cstring>
#include <string>

namespace platform::detail {

inline std::string ErrnoText(int error) {
    char buffer[256];
    // The GNU strerror_r returns the message, not necessarily in buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace platform::detail
