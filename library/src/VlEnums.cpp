/*
 * Maps the library's enumerations to their wire numbers and to display and option names through
 * constant tables indexed by enumerator value. Lookups to wire or to name index directly with no
 * range check, so the argument must be a valid enumerator. Lookups from wire scan a table and
 * return false for an unknown number, leaving the output untouched. Row order must follow
 * enumerator order; the static_asserts check only the table lengths.
 */
#include "varlo/VlEnums.h"

#include <array>

namespace varlo {

namespace {

struct LogEntryTypeRow {
    uint32_t wire;
    std::string_view name;
};
// Row i belongs to enumerator i. Wire numbers come in groups with gaps, so position and wire
// differ; for example, index 4 carries wire 100.
constexpr std::array<LogEntryTypeRow, kLogEntryTypeCount> kLogEntryTypes{{
    {0, "Separator"},        {1, "EnterMethod"},
    {2, "LeaveMethod"},      {3, "ResetCallstack"},
    {100, "Message"},        {101, "Warning"},
    {102, "Error"},          {103, "InternalError"},
    {104, "Comment"},        {105, "VariableValue"},
    {106, "Checkpoint"},     {107, "Debug"},
    {108, "Verbose"},        {109, "Fatal"},
    {110, "Conditional"},    {111, "Assert"},
    {200, "Text"},           {201, "Binary"},
    {202, "Graphic"},        {203, "Source"},
    {204, "Object"},         {205, "WebContent"},
    {206, "System"},         {207, "MemoryStatistic"},
    {208, "DatabaseResult"}, {209, "DatabaseStructure"},
}};
// Catches a missing or extra row, not rows out of order.
static_assert(kLogEntryTypes.size() == ltDatabaseStructure + 1);

struct ViewerIdRow {
    int32_t wire;
    std::string_view name;
};
// Index 0 carries the wire value -1. Every later group starts at a multiple of 100.
constexpr std::array<ViewerIdRow, kViewerIdCount> kViewerIds{{
    {-1, "None"},
    {0, "Title"},
    {1, "Data"},
    {2, "List"},
    {3, "ValueList"},
    {4, "Inspector"},
    {5, "Table"},
    {100, "Web"},
    {200, "Binary"},
    {300, "HtmlSource"},
    {301, "JavaScriptSource"},
    {302, "VbScriptSource"},
    {303, "PerlSource"},
    {304, "SqlSource"},
    {305, "IniSource"},
    {306, "PythonSource"},
    {307, "XmlSource"},
    {400, "Bitmap"},
    {401, "Jpeg"},
    {402, "Icon"},
    {403, "Metafile"},
    {404, "Png"},
}};
static_assert(kViewerIds.size() == viPng + 1);

// Wire codes indexed by packet type, up to ptLogHeader.
constexpr std::array<uint16_t, ptLogHeader + 1> kPacketTypes{4, 1, 5, 6, 7};
// Indexed by level through lvControl. The display names and the lower-case option names below
// share the same order.
constexpr std::array<std::string_view, lvControl + 1> kLevelNames{"Debug", "Verbose", "Message", "Warning",
                                                                  "Error", "Fatal",   "Unknown"};
constexpr std::array<std::string_view, lvControl + 1> kLevelOptionNames{
    "debug", "verbose", "message", "warning", "error", "fatal", "unknown"};
constexpr std::array<std::string_view, frMonthly + 1> kRotateNames{"none", "hourly", "daily", "weekly",
                                                                   "monthly"};

} // namespace

// No bounds check; an out-of-range type reads past the table.
uint16_t PacketTypeToWire(TVlPacketType type) noexcept {
    return kPacketTypes[type];
}
uint32_t LogEntryTypeToWire(TVlLogEntryType type) noexcept {
    return kLogEntryTypes[type].wire;
}
int32_t ViewerIdToWire(TVlViewerId id) noexcept {
    return kViewerIds[id].wire;
}

// Wire numbers in the table are distinct, so at most one row matches. The output is written only
// on success.
bool LogEntryTypeFromWire(uint32_t wire, TVlLogEntryType& type) noexcept {
    for (size_t i = 0; i < kLogEntryTypes.size(); ++i)
        if (kLogEntryTypes[i].wire == wire) {
            type = static_cast<TVlLogEntryType>(i);
            return true;
        }
    return false;
}

// A wire value of -1 maps to index 0. An unlisted value returns false.
bool ViewerIdFromWire(int32_t wire, TVlViewerId& id) noexcept {
    for (size_t i = 0; i < kViewerIds.size(); ++i)
        if (kViewerIds[i].wire == wire) {
            id = static_cast<TVlViewerId>(i);
            return true;
        }
    return false;
}

std::string_view LevelName(TVlLevel level) noexcept {
    return kLevelNames[level];
}
std::string_view LogEntryTypeName(TVlLogEntryType type) noexcept {
    return kLogEntryTypes[type].name;
}
std::string_view ViewerIdName(TVlViewerId id) noexcept {
    return kViewerIds[id].name;
}
// Gives the lower-case spelling used in option text.
std::string_view LevelOptionName(TVlLevel level) noexcept {
    return kLevelOptionNames[level];
}
// Indexed by rotation mode, from frNone through frMonthly.
std::string_view FileRotateOptionName(TVlFileRotate rotate) noexcept {
    return kRotateNames[rotate];
}

} // namespace varlo
