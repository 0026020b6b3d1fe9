// The one way the programs start another program or open a page or a file in the desktop's
// program for it: each child gets the default signal dispositions back (see
// platform/ChildProcess.h), which QProcess and QDesktopServices don't do for all of them.
#pragma once

#include <QString>
#include <QStringList>

class QUrl;

namespace inhouse {

// Starts program detached (it outlives us), in workingDirectory when not empty. False when
// it could not be run; error (when given) then says why.
bool StartDetachedProcess(const QString& program, const QStringList& arguments,
                          const QString& workingDirectory = QString(), qint64* pid = nullptr,
                          QString* error = nullptr);

// Hands url (a web page, a mail address, a local file) to the desktop's opener, xdg-open.
bool OpenUrlWithDesktop(const QUrl& url);

} // namespace inhouse
