/*
 * Offers diagnostic helpers: a readable name for a C++ type, a field data-type name looked up by
 * index, and memory sizes capped to 32 bits and formatted in units. It also holds a
 * system-information provider. The host provider reads uname, sysinfo, the address-space limit and
 * /proc/self/statm. Another provider can be swapped in atomically, and VlSystemInfo falls back to
 * the host one while none is set.
 */
#include "varlo/VlObjects.h"

#include <cxxabi.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/System.h"
#include "varlo/VlFormat.h"
#include "varlo/VlSystemInfo.h"

namespace varlo {

std::string VlClassName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns malloc'ed memory, hence std::free as the deleter. A nonzero status
    // yields the mangled name instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string_view VlFieldTypeName(int32_t dataType) noexcept {
    static constexpr std::string_view kNames[] = {
        "Unknown",    "String",          "SmallInt",      "Integer",     "Word",         "Boolean",
        "Float",      "Currency",        "BCD",           "Date",        "Time",         "DateTime",
        "Bytes",      "VarBytes",        "AutoInc",       "Blob",        "Memo",         "Graphic",
        "FmtMemo",    "ParadoxOle",      "dBaseOle",      "TypedBinary", "Cursor",       "FixedChar",
        "WideString", "LargeInt",        "ADT",           "Array",       "Reference",    "DataSet",
        "OraBlob",    "OraClob",         "Variant",       "Interface",   "IDispatch",    "Guid",
        "TimeStamp",  "FMTBcd",          "FixedWideChar", "WideMemo",    "OraTimeStamp", "OraInterval",
        "LongWord",   "ShortInt",        "Byte",          "Extended",    "Connection",   "Params",
        "Stream",     "TimeStampOffset", "Object",        "Single",      "LargeUint"};
    static_assert(std::size(kNames) == 53);
    // Negative indices and indices of 53 or more read as "Unknown"; for example, 5 gives
    // "Boolean".
    if (dataType < 0 || dataType >= static_cast<int32_t>(std::size(kNames)))
        return kNames[0];
    return kNames[dataType];
}

uint32_t VlCapMemorySize(uint64_t bytes) noexcept {
    // Anything from 0xFFFFFFFF upwards becomes exactly 0xFFFFFFFF, which FormatMemorySize prints
    // as "more than 4 GB". For example, 6 GiB yields 0xFFFFFFFF.
    return bytes >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

std::string FormatMemorySize(uint32_t bytes) {
    const TVlFormatSettings& settings = VlInvariantSettings();
    const double value = bytes;
    if (bytes == 0xFFFFFFFFu)
        return "more than 4 GB";
    // Each unit applies below the next unit's threshold: 1536 gives "1.50 KB", and 1048576 gives
    // "1.00 MB".
    if (bytes < 1024u)
        return VlFormat(settings, "%.2f Bytes", value);
    if (bytes < 1048576u)
        return VlFormat(settings, "%.2f KB", value / 1024);
    if (bytes < 1073741824u)
        return VlFormat(settings, "%.2f MB", value / 1048576);
    return VlFormat(settings, "%.2f GB", value / 1073741824);
}

namespace {

class THostSystemInfo final : public IVlSystemInfo {
public:
    bool OsVersion(TVlOsVersionInfo& info) override {
        utsname name{};
        if (uname(&name) != 0)
            return false;
        info.Name = name.sysname;
        unsigned major = 0, minor = 0, build = 0;
        // Parts missing from the release stay 0, so "6.1" gives 6, 1, 0 and "5.15.2-x" gives 5,
        // 15, 2.
        std::sscanf(name.release, "%u.%u.%u", &major, &minor, &build);
        info.Major = major;
        info.Minor = minor;
        info.Build = build;
        info.ServicePack = name.version;
        return true;
    }
    bool UserName(std::string& name) override {
        name = platform::UserName();
        // An empty user name counts as failure.
        return !name.empty();
    }
    std::string CurrentDirectory() override { return platform::CurrentDirectory(); }
    TVlMemoryStatus MemoryStatus() override {
        TVlMemoryStatus status;
        struct sysinfo info {};
        if (sysinfo(&info) == 0) {
            // sysinfo counts memory in units of mem_unit bytes, and a zero unit is read as 1.
            const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
            const uint64_t total = info.totalram * unit;
            // Buffer memory counts as free.
            const uint64_t free = (info.freeram + info.bufferram) * unit;
            // This gives the percentage in use: a total of 8000 with 2000 free gives 75. The min
            // keeps a free figure above the total from underflowing, and a zero total gives 0.
            status.MemoryLoad =
                total ? static_cast<uint32_t>((total - std::min(free, total)) * 100 / total) : 0;
            status.TotalPhysical = VlCapMemorySize(total);
            status.FreePhysical = VlCapMemorySize(free);
            status.TotalPageFile = VlCapMemorySize(info.totalswap * unit);
            status.FreePageFile = VlCapMemorySize(info.freeswap * unit);
        }
        // The address space: its limit (the x86-64 user half when unlimited) less what the
        // process has mapped.
        uint64_t totalVirtual = uint64_t{1} << 47;
        rlimit limit{};
        // Only a finite soft limit replaces the default.
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            totalVirtual = limit.rlim_cur;
        uint64_t used = 0;
        // The first field of statm is the process's total mapped size in pages, so multiplying by
        // the page size gives bytes.
        if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
            unsigned long long pages = 0;
            if (std::fscanf(statm, "%llu", &pages) == 1)
                used = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
            std::fclose(statm);
        }
        status.TotalVirtual = VlCapMemorySize(totalVirtual);
        // If the mapped size reaches the limit, free virtual memory is reported as 0.
        status.FreeVirtual = VlCapMemorySize(totalVirtual > used ? totalVirtual - used : 0);
        return status;
    }
};

THostSystemInfo gHostSystemInfo;
std::atomic<IVlSystemInfo*> gSystemInfo{nullptr};

} // namespace

IVlSystemInfo& VlSystemInfo() {
    IVlSystemInfo* provider = gSystemInfo.load();
    // A null override means the host provider answers.
    return provider ? *provider : gHostSystemInfo;
}

IVlSystemInfo* SetVlSystemInfo(IVlSystemInfo* provider) {
    IVlSystemInfo* previous = gSystemInfo.exchange(provider);
    // When no override was set, this returns the host provider, so passing the result back (or
    // nullptr) restores host behaviour.
    return previous ? previous : &gHostSystemInfo;
}

} // namespace varlo
