// The system's message for an errno value: the one way to turn errno into text, safe to
// call from any thread (std::strerror is not).
#pragma once

#include <string>

namespace platform {

std::string ErrnoText(int error);

} // namespace platform
