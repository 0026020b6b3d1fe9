/*
 * Base for the HTML, XML and CSV export writers. WritePacket sends each packet to the writer's
 * log-entry, watch or process-flow method when that kind is enabled in the flags. Write turns a
 * short write into an exception, and FormatTime caches the last formatted timestamp. The factory
 * maps a format id to a writer.
 */
#include "console/ExportFormatUnit.h"

#include <QIODevice>
#include <algorithm>
#include <array>

#include "console/CsvFormatUnit.h"
#include "console/DateTimeFormatUnit.h"
#include "console/HtmlFormatUnit.h"
#include "console/LogEntryUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/WatchesUnit.h"
#include "console/XmlFormatUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ExportFormat");

namespace console {

// The default keeps microseconds; TLogExporter replaces it through SetTimeFormatter when it has
// its own formatter.
TExportFormat::TExportFormat()
    : FFormatTime([](varlo::TVlDateTime time) {
          return FormatTimestamp(QStringLiteral("dd.mm.yyyy hh:nn:ss.uuuuuu"), time);
      }) {
    VL_METHOD();
}

void TExportFormat::WritePacket(QIODevice& AStream, const TPacket& APacket) {
    // A packet whose kind is not enabled, or whose type is unknown, writes nothing; each cast
    // relies on PacketType matching the packet's class.
    switch (APacket.PacketType()) {
    case ptLogEntry:
        if (FFlags & efLogEntry)
            WriteLogEntry(AStream, static_cast<const TLogEntry&>(APacket));
        break;
    case ptWatch:
        if (FFlags & efWatch)
            WriteWatch(AStream, static_cast<const TWatch&>(APacket));
        break;
    case ptProcessFlow:
        if (FFlags & efProcessFlow)
            WriteProcessFlow(AStream, static_cast<const TProcessFlowEntry&>(APacket));
        break;
    default:
        break;
    }
}

void TExportFormat::Write(QIODevice& AStream, const QByteArray& bytes) {
    // A partial write is not retried: any byte count other than the full size throws with the
    // device's error text.
    if (AStream.write(bytes) != bytes.size())
        throw EConsoleError(QStringLiteral("Export write error: %1").arg(AStream.errorString()));
}

const QString& TExportFormat::TypeName(TLogEntryType type) {
    // Built once on first use, with kLogEntryTypeCount + 1 slots.
    static const auto kNames = [] {
        std::array<QString, kLogEntryTypeCount + 1> names;
        for (int t = 0; t <= kLogEntryTypeCount; ++t)
            names[size_t(t)] = TLogEntry::TypeToString(TLogEntryType(t));
        return names;
    }();
    // Out-of-range types clamp to the last slot, so type kLogEntryTypeCount + 5 reads
    // names[kLogEntryTypeCount].
    return kNames[std::min<size_t>(type, kLogEntryTypeCount)];
}

// A run of entries often shares one timestamp: it is formatted once.
QString TExportFormat::FormatTime(varlo::TVlDateTime time) const {
    // FHasLastTime keeps the first call from matching an uninitialised FLastTime; after that, two
    // entries with equal times call FFormatTime only once.
    if (!FHasLastTime || time != FLastTime) {
        FLastText = FFormatTime(time);
        FLastTime = time;
        FHasLastTime = true;
    }
    return FLastText;
}

TEntryText TExportFormat::ExportTitle(const TLogEntry& entry) {
    const TLogEntryType type = entry.LogEntryType();
    // Separator and reset-callstack entries export "-" instead of their title.
    if (type == ltSeparator || type == ltResetCallstack)
        return QLatin1StringView("-");
    return entry.Title();
}

std::unique_ptr<TExportFormat> TExporterFactory::GetExportFormat(int AFormat) {
    VL_METHOD();
    switch (AFormat) {
    case ftHtml: return std::make_unique<THtmlFormat>();
    case ftXml: return std::make_unique<TXmlFormat>();
    case ftCsv: return std::make_unique<TCsvFormat>();
    // Any id other than HTML, XML or CSV throws EExportFormatError.
    default: throw EExportFormatError(QStringLiteral("Format %1 not available").arg(AFormat));
    }
}

} // namespace console
