// Mailing stored packets: the chosen packets are saved as "Log.vlg" in a new folder (named
// by a braced GUID) inside the private per-user temporary folder, and the desktop's mail
// program gets a new message with that file attached (platform::SendMail). On success the
// file is removed when the project ends (TProject::FilesToDelete); when no mail program
// could be started the error box says so and the file goes at once. The project is held
// for the action throughout. Main thread.
#pragma once

#include <QString>
#include <functional>

#include "console/ConfigUnit.h"

namespace console {

class IProgress;
class TProject;

class TLogMailer {
public:
    inline static const QString kSubject = QStringLiteral("Varlo Log File");
    inline static const QString kBody = QStringLiteral("See attached Varlo Log File\r\n");
    inline static const QString kMailFailed = QStringLiteral("Could not start the default email application.");

    // Hands one file to the mail program; false with a reason when that failed.
    using TMailSender = std::function<bool(const QString& fileName, QString& error)>;

    TLogMailer(TProject& project, IProgress& progress);

    // True when the mail program took the file; false when the save was cancelled or
    // the mail program failed (the error box said why).
    bool SendLog(const TBuildPacketListOptions& options);
    // The desktop's mail program unless a test puts another in its place.
    void SetMailSender(TMailSender sender) { FSendMail = std::move(sender); }
    // Where the folder is made (the private temporary folder when unset).
    void SetTempFolder(const QString& folder) { FTempFolder = folder; }

    static bool SendMail(const QString& fileName, QString& error);

private:
    TProject& FProject;
    IProgress& FProgress;
    TMailSender FSendMail;
    QString FTempFolder;
};

} // namespace console
