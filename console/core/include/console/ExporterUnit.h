// The export of stored packets (TProject::BuildPacketList) through an export format into a
// file: CSV or XML into the named file, HTML as "index.html" in the named folder beside an
// "images" folder holding a copy of every "*.png" of the program's images folder.
//
// The target is written through a temporary file beside it and renamed once complete, so
// a cancelled or failed export leaves an existing file as it was and no temporary behind;
// memory stays flat whatever the number of packets. The project is held for the action
// and the progress window is up from start to end (also when an error leaves). Progress
// refreshes at most every 100 ms; Cancel stops before the next packet. Main thread.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "console/ConfigUnit.h"
#include "console/ExportFormatUnit.h"

namespace console {

class IProgress;
class TProject;

class TLogExporter {
public:
    static constexpr int64_t kProgressInterval = 100;

    TLogExporter(TProject& project, IProgress& progress);

    // For ftHtml target is a folder, else a file. False when cancelled; file and copy
    // errors raise EConsoleError.
    bool ExportLog(const TBuildPacketListOptions& options, TFormatType format, TCsvEncoding encoding,
                   const QString& target);

    // The configured time format (TExportFormat's default when unset).
    void SetTimeFormatter(TExportFormat::TTimeFormatter formatter) { FFormatTime = std::move(formatter); }
    // Where the HTML images come from ("images" beside the program when unset).
    void SetImagesFolder(const QString& folder) { FImagesFolder = folder; }
    void SetSysColorLookup(std::function<varlo::TVlColor(varlo::TVlColor)> lookup) { FLookupSysColor = std::move(lookup); }
    // Tests set the page's time and the millisecond tick.
    void SetGeneratedTime(std::function<QString()> now) { FNow = std::move(now); }
    void SetTicks(std::function<int64_t()> ticks) { FTicks = std::move(ticks); }

    // The images folder beside the running program.
    static QString DefaultImagesFolder();

private:
    TProject& FProject;
    IProgress& FProgress;
    TExportFormat::TTimeFormatter FFormatTime;
    QString FImagesFolder;
    std::function<varlo::TVlColor(varlo::TVlColor)> FLookupSysColor;
    std::function<QString()> FNow;
    std::function<int64_t()> FTicks;
};

} // namespace console
