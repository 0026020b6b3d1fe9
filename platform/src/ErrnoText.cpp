#include "platform/ErrnoText.h"

#include <cstring>

namespace platform {

std::string ErrnoText(int error) {
    char buffer[256];
    // The GNU strerror_r returns the message, not necessarily in buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace platform
