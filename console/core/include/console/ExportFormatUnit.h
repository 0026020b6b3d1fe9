// The writers of the export formats (CSV, XML, HTML) and the factory that makes them.
//
// The caller writes WriteHeader once, WritePacket for every chosen packet in store order
// and WriteFooter once, all to one device. A writer ignores the kinds its Flags leave out
// and anything that is not a log entry, watch or process-flow entry. Every byte of each
// format is fixed: readers of exported files rely on the layout, including the odd
// replacements (CSV line breaks become blanks, "]]>" in XML becomes "]]&gt").
//
// Writes go straight to the device (memory stays flat); a device that takes fewer bytes
// than given raises EConsoleError. A writer serves one export and is freed afterwards.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "console/ConfigUnit.h" // TFormatType, TCsvEncoding
#include "console/ConsoleError.h"
#include "console/LogEntryUnit.h"
#include "varlo/VlTypes.h"

class QIODevice;

namespace console {

class TPacket;
class TLogEntry;
class TWatch;
class TProcessFlowEntry;

enum TExportFlag : uint8_t { efLogEntry = 1, efWatch = 2, efProcessFlow = 4 };
using TExportFlags = uint8_t;

class TExportFormat {
public:
    using TTimeFormatter = std::function<QString(varlo::TVlDateTime)>;

    virtual ~TExportFormat() = default;
    virtual void WriteHeader(QIODevice& AStream) = 0;
    void WritePacket(QIODevice& AStream, const TPacket& APacket);
    virtual void WriteFooter(QIODevice& AStream) = 0;

    TExportFlags Flags() const { return FFlags; }
    void SetFlags(TExportFlags value) { FFlags = value; }
    // The configured time format; the default is the settings' default format.
    void SetTimeFormatter(TTimeFormatter formatter) {
        FFormatTime = std::move(formatter);
        FHasLastTime = false;
    }

protected:
    TExportFormat();
    virtual void WriteLogEntry(QIODevice& AStream, const TLogEntry& entry) = 0;
    virtual void WriteWatch(QIODevice& AStream, const TWatch& watch) = 0;
    virtual void WriteProcessFlow(QIODevice& AStream, const TProcessFlowEntry& entry) = 0;
    QString FormatTime(varlo::TVlDateTime time) const;
    // The whole buffer or EConsoleError.
    static void Write(QIODevice& AStream, const QByteArray& bytes);
    // TLogEntry::TypeToString, made once per type.
    static const QString& TypeName(TLogEntryType type);
    // "-" for separators and reset-call-stack entries, else the title.
    static TEntryText ExportTitle(const TLogEntry& entry);

private:
    TExportFlags FFlags = efLogEntry | efWatch | efProcessFlow;
    TTimeFormatter FFormatTime;
    mutable bool FHasLastTime = false;
    mutable varlo::TVlDateTime FLastTime = 0;
    mutable QString FLastText;
};

class EExportFormatError : public EConsoleError {
public:
    using EConsoleError::EConsoleError;
};

class TExporterFactory {
public:
    // Throws EExportFormatError "Format %d not available" for any other number.
    static std::unique_ptr<TExportFormat> GetExportFormat(int AFormat);
};

} // namespace console
