/*
 * Copies the kernel's uname fields into a TOsInfo, returning false and leaving info untouched if
 * uname fails.
 */
#include "platform/OsInfo.h"

#include <sys/utsname.h>

namespace platform {

bool ReadOsInfo(TOsInfo& info) {
    utsname name{};
    if (uname(&name) != 0)
        return false;
    info.Name = name.sysname;
    info.Release = name.release;
    info.Version = name.version;
    info.Machine = name.machine;
    return true;
}

} // namespace platform
