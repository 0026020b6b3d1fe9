// The running operating system as uname reports it. Never throws.
#pragma once

#include <string>

namespace platform {

struct TOsInfo {
    std::string Name;    // "Linux"
    std::string Release; // the kernel release, "6.1.0-18-amd64"
    std::string Version; // the kernel's build description
    std::string Machine; // "x86_64"
};

// False when the system can't tell.
bool ReadOsInfo(TOsInfo& info);

} // namespace platform
