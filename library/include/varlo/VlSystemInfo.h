// The facts LogSystem and LogMemoryStatistic report, behind a replaceable provider so
// that tests (and unusual hosts) can supply their own. The default provider asks Linux:
// uname, the user's name, the current directory, sysinfo and the address-space limit.
//
// Memory figures come in the 32-bit form the console's viewers know: each a byte count
// where 0xFFFFFFFF stands for anything above 4 GB.
#pragma once

#include <cstdint>
#include <string>

namespace varlo {

struct TVlOsVersionInfo {
    std::string Name; // the system's name ("Linux")
    uint32_t Major = 0;
    uint32_t Minor = 0;
    uint32_t Build = 0;
    std::string ServicePack; // the kernel's build description
};

struct TVlMemoryStatus {
    uint32_t MemoryLoad = 0; // percent of physical memory in use
    uint32_t TotalPhysical = 0;
    uint32_t FreePhysical = 0;
    uint32_t TotalPageFile = 0;
    uint32_t FreePageFile = 0;
    uint32_t TotalVirtual = 0;
    uint32_t FreeVirtual = 0;
};

class IVlSystemInfo {
public:
    virtual ~IVlSystemInfo() = default;
    // False when the system can't tell.
    virtual bool OsVersion(TVlOsVersionInfo& info) = 0;
    virtual bool UserName(std::string& name) = 0;
    virtual std::string CurrentDirectory() = 0;
    virtual TVlMemoryStatus MemoryStatus() = 0;
};

// The provider in use; process-wide.
IVlSystemInfo& VlSystemInfo();
// Installs a provider (nullptr: the host's again) and returns the previous one. The
// provider must outlive its use.
IVlSystemInfo* SetVlSystemInfo(IVlSystemInfo* provider);

// Caps a byte count to the 32-bit form.
uint32_t VlCapMemorySize(uint64_t bytes) noexcept;
// "more than 4 GB" for 0xFFFFFFFF, else "%.2f Bytes", "KB", "MB" or "GB".
std::string FormatMemorySize(uint32_t bytes);

} // namespace varlo
