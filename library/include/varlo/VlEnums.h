// The library's enumerations: ordinal values in memory, and the explicit mapping to
// the numbers written on the wire and the names used by the text format. Never cast
// an ordinal to a wire number: use the functions below.
#pragma once

#include <cstdint>
#include <string_view>

namespace varlo {

enum TVlPacketType : uint8_t { ptLogEntry, ptControlCommand, ptWatch, ptProcessFlow, ptLogHeader };

enum TVlLevel : uint8_t { lvDebug, lvVerbose, lvMessage, lvWarning, lvError, lvFatal, lvControl };

enum TVlLogEntryType : uint8_t {
    ltSeparator,
    ltEnterMethod,
    ltLeaveMethod,
    ltResetCallstack,
    ltMessage,
    ltWarning,
    ltError,
    ltInternalError,
    ltComment,
    ltVariableValue,
    ltCheckpoint,
    ltDebug,
    ltVerbose,
    ltFatal,
    ltConditional,
    ltAssert,
    ltText,
    ltBinary,
    ltGraphic,
    ltSource,
    ltObject,
    ltWebContent,
    ltSystem,
    ltMemoryStatistic,
    ltDatabaseResult,
    ltDatabaseStructure,
};

enum TVlViewerId : uint8_t {
    viNone,
    viTitle,
    viData,
    viList,
    viValueList,
    viInspector,
    viTable,
    viWeb,
    viBinary,
    viHtmlSource,
    viJavaScriptSource,
    viVbScriptSource,
    viPerlSource,
    viSqlSource,
    viIniSource,
    viPythonSource,
    viXmlSource,
    viBitmap,
    viJpeg,
    viIcon,
    viMetafile,
    viPng,
};

// Written by ordinal.
enum TVlControlCommandType : uint8_t {
    ccClearLog,
    ccClearWatches,
    ccClearAutoViews,
    ccClearAll,
    ccClearProcessFlow
};
enum TVlWatchType : uint8_t {
    wtChar,
    wtString,
    wtInteger,
    wtFloat,
    wtBoolean,
    wtAddress,
    wtTimestamp,
    wtObject
};
enum TVlProcessFlowType : uint8_t {
    pfEnterMethod,
    pfLeaveMethod,
    pfEnterThread,
    pfLeaveThread,
    pfEnterProcess,
    pfLeaveProcess,
};

// Source language of a source-code entry; source id n carries viewer viHtmlSource + n.
enum TVlSourceId : uint8_t { siHtml, siJavaScript, siVbScript, siPerl, siSql, siIni, siPython, siXml };

enum TVlFileRotate : uint8_t { frNone, frHourly, frDaily, frWeekly, frMonthly };

enum TVlClockResolution : uint8_t { crStandard, crHigh };

inline constexpr int kLogEntryTypeCount = ltDatabaseStructure + 1;
inline constexpr int kViewerIdCount = viPng + 1;

uint16_t PacketTypeToWire(TVlPacketType type) noexcept;
uint32_t LogEntryTypeToWire(TVlLogEntryType type) noexcept;
int32_t ViewerIdToWire(TVlViewerId id) noexcept;
// False when the number is not a known wire value.
bool LogEntryTypeFromWire(uint32_t wire, TVlLogEntryType& type) noexcept;
bool ViewerIdFromWire(int32_t wire, TVlViewerId& id) noexcept;

// Text-format names ("Message", "Unknown" for lvControl, ...).
std::string_view LevelName(TVlLevel level) noexcept;
std::string_view LogEntryTypeName(TVlLogEntryType type) noexcept;
std::string_view ViewerIdName(TVlViewerId id) noexcept;
// Lower-case names as the connections builder writes them.
std::string_view LevelOptionName(TVlLevel level) noexcept;
std::string_view FileRotateOptionName(TVlFileRotate rotate) noexcept;

inline TVlViewerId SourceViewerId(TVlSourceId source) noexcept {
    return static_cast<TVlViewerId>(static_cast<int>(viHtmlSource) + static_cast<int>(source));
}

} // namespace varlo
