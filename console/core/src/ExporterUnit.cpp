/*
 * Runs one export from start to finish. It locks the project and shows progress for the whole run,
 * builds the packet list, and sets up the writer with flags and optional hooks. It then writes
 * everything through TUtils::SaveFileAtomically, reporting progress now and then and checking for
 * Cancel. For HTML, the target is a folder that receives index.html and a copy of the PNG images.
 */
#include "console/ExporterUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "console/CsvFormatUnit.h"
#include "console/HtmlFormatUnit.h"
#include "console/LogFileUnit.h"
#include "console/PacketUnit.h"
#include "console/ProjectUnit.h"
#include "console/UtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Exporter");

namespace console {

namespace {

QString PacketsText(int64_t count) {
    return QStringLiteral("%1 packets").arg(count);
}

// Holds the project lock and the progress display for one export; the destructor undoes both in
// reverse order, so an exception or a cancelled return still unlocks the project. It is
// non-copyable, so that undo happens exactly once.
class TExportScope {
public:
    TExportScope(TProject& project, IProgress& progress) : FProject(project), FProgress(progress) {
        FProject.LockForAction(true);
        FProgress.BeginProgress(QStringLiteral("Exporting ..."), QStringLiteral("Preparing export. Please wait ..."), 0);
    }
    ~TExportScope() {
        FProgress.EndProgress();
        FProject.LockForAction(false);
    }
    TExportScope(const TExportScope&) = delete;
    TExportScope& operator=(const TExportScope&) = delete;

private:
    TProject& FProject;
    IProgress& FProgress;
};

// Maps the chosen packet kinds to writer flags; WritePacket filters on them again, so unchosen
// kinds write nothing.
TExportFlags FlagsOf(const TBuildPacketListOptions& options) {
    TExportFlags flags = 0;
    if (options.LogEntries)
        flags |= efLogEntry;
    if (options.Watches)
        flags |= efWatch;
    if (options.ProcessFlow)
        flags |= efProcessFlow;
    return flags;
}

} // namespace

TLogExporter::TLogExporter(TProject& project, IProgress& progress)
    : FProject(project), FProgress(progress), FTicks([] {
          static QElapsedTimer timer = [] {
              QElapsedTimer t;
              t.start();
              return t;
          }();
          return timer.elapsed();
      }) {
    VL_METHOD();
}

QString TLogExporter::DefaultImagesFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/images/");
}

bool TLogExporter::ExportLog(const TBuildPacketListOptions& options, TFormatType format, TCsvEncoding encoding,
                             const QString& target) {
    VL_METHOD();
    TExportScope scope(FProject, FProgress);
    std::vector<TPacket*> packets;
    FProject.BuildPacketList(options, packets);

    std::unique_ptr<TExportFormat> writer = TExporterFactory::GetExportFormat(format);
    writer->SetFlags(FlagsOf(options));
    // Each optional hook is passed on only when set; otherwise the writer keeps its own default.
    if (FFormatTime)
        writer->SetTimeFormatter(FFormatTime);
    // Format-specific settings are applied through dynamic_cast, so the CSV encoding has no effect
    // on other formats.
    if (auto* csv = dynamic_cast<TCsvFormat*>(writer.get()))
        csv->SetEncoding(encoding);
    if (auto* html = dynamic_cast<THtmlFormat*>(writer.get())) {
        if (FLookupSysColor)
            html->SetSysColorLookup(FLookupSysColor);
        if (FNow)
            html->SetGeneratedTime(FNow);
    }

    QString fileName = target;
    // For HTML the target names a folder, which is created with its parents; for other formats it
    // is the file itself.
    if (format == ftHtml) {
        const QString folder = QDir::cleanPath(target);
        if (!QDir().mkpath(folder))
            throw EConsoleError(QStringLiteral("Cannot create the folder %1").arg(folder));
        fileName = folder + QStringLiteral("/index.html");
    }
    const auto total = static_cast<int64_t>(packets.size());
    FProgress.UpdateMessage(QStringLiteral("Exporting log file. Please wait ..."));
    FProgress.UpdateProgress(0, total);
    // ExportLog returns whatever SaveFileAtomically returns; the lambda gives false when Cancel
    // was clicked.
    return TUtils::SaveFileAtomically(fileName, [&](QIODevice& file) {
        writer->WriteHeader(file);
        int64_t written = 0;
        int64_t lastTick = FTicks();
        for (TPacket* packet : packets) {
            writer->WritePacket(file, *packet);
            ++written;
            const int64_t now = FTicks();
            // Progress updates and the Cancel check run at most once per kProgressInterval, so a
            // fast export is not slowed by UI work.
            if (now - lastTick >= kProgressInterval) {
                lastTick = now;
                FProgress.UpdateSubMessage(PacketsText(written));
                FProgress.UpdateProgress(written);
                FProgress.ProcessMessages();
                if (FProgress.CancelClicked())
                    return false;
            }
        }
        FProgress.UpdateSubMessage(PacketsText(total));
        FProgress.UpdateMessage(QStringLiteral("Finishing export ..."));
        FProgress.UpdateProgress(1, 1);
        // This is the last chance to cancel, checked before the footer and images are written;
        // after it Cancel is disabled.
        FProgress.SetCancelEnabled(false);
        FProgress.ProcessMessages();
        if (FProgress.CancelClicked())
            return false;
        writer->WriteFooter(file);
        if (format == ftHtml) {
            // Names come from the listing of our own folder, so each copy stays inside images/.
            const QString images = FImagesFolder.isEmpty() ? DefaultImagesFolder() : FImagesFolder;
            TUtils::CopyDirectoryContent(images, QStringLiteral("*.png"),
                                         QFileInfo(fileName).absolutePath() + QStringLiteral("/images"));
        }
        return true;
    });
}

} // namespace console
