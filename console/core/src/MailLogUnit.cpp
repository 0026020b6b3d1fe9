/*
 * Mails a project's log. SendLog locks the project for the action, builds the packet list from the
 * options, and saves it as Log.vlg in a new GUID-named folder. It then calls FSendMail, which
 * starts as SendMail: a platform mail request with the file attached. A sent file is handed to the
 * project to delete later; on any failure before that, the file and folder are removed at once.
 */
#include "console/MailLogUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "platform/Mail.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("MailLog");

namespace console {

TLogMailer::TLogMailer(TProject& project, IProgress& progress)
    : FProject(project), FProgress(progress), FSendMail(&TLogMailer::SendMail) {
    VL_METHOD();
}

// The platform's reason is copied into error on success too, where it may be empty.
bool TLogMailer::SendMail(const QString& fileName, QString& error) {
    VL_METHOD();
    platform::TMailRequest request;
    request.Subject = kSubject.toStdString();
    request.Body = kBody.toStdString();
    request.Attachment = QFileInfo(fileName).absoluteFilePath().toStdString();
    std::string reason;
    const bool sent = platform::SendMail(request, reason);
    error = QString::fromStdString(reason);
    return sent;
}

bool TLogMailer::SendLog(const TBuildPacketListOptions& options) {
    VL_METHOD();
    // The guard releases the project's action lock on every exit from SendLog, including
    // exceptions.
    struct TActionLock {
        TProject& Project;
        explicit TActionLock(TProject& project) : Project(project) { Project.LockForAction(true); }
        ~TActionLock() { Project.LockForAction(false); }
    } lock(FProject);
    std::vector<TPacket*> packets;
    FProject.BuildPacketList(options, packets);

    // An empty FTempFolder means the system temporary path.
    const QString base = FTempFolder.isEmpty() ? TUtils::GetTempPath() : FTempFolder;
    const QString folder = QDir(base).filePath(QLatin1Char('{') + TUtils::CreateGuid() + QLatin1Char('}'));
    if (!QDir().mkpath(folder))
        throw EConsoleError(QStringLiteral("Cannot create the folder %1").arg(folder));
    const QString fileName = folder + QStringLiteral("/Log.vlg");
    auto removeAll = [&] {
        QFile::remove(fileName);
        QDir().rmdir(folder);
    };
    bool saved = false;
    // A throwing save still removes the partial file and folder before the exception goes on.
    try {
        saved = TLogFiles(FProject, FProgress).SaveLogFile(fileName, &packets);
    } catch (...) {
        removeAll();
        throw;
    }
    if (!saved) {
        removeAll();
        return false;
    }
    QString error;
    if (FSendMail(fileName, error)) {
        // The sent file isn't removed now: FilesToDelete keeps it for the project, and the folder
        // stays too.
        FProject.FilesToDelete().append(fileName);
        return true;
    }
    removeAll();
    // With an empty reason the plain error is shown; otherwise the reason is added to it.
    if (error.isEmpty())
        inhouse::Dialogs().ShowErrorBox(kMailFailed);
    else
        inhouse::Dialogs().ShowErrorBoxWithSuffix(kMailFailed, error);
    return false;
}

} // namespace console
