/*
 * Starts programs detached from this process, and opens URLs with the desktop's handler through
 * xdg-open.
 */
#include "inhouse/OstrelProcessUnit.h"

#include <QFile>
#include <QUrl>

#include "platform/ChildProcess.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Process");

namespace inhouse {

bool StartDetachedProcess(const QString& program, const QStringList& arguments,
                          const QString& workingDirectory, qint64* pid, QString* error) {
    VL_METHOD();
    std::vector<std::string> texts;
    texts.reserve(size_t(arguments.size()));
    // The program, the arguments and the folder use the local file-name encoding; a failure reason
    // is decoded as local 8-bit text.
    for (const QString& argument : arguments)
        texts.push_back(QFile::encodeName(argument).toStdString());
    int64_t started = 0;
    std::string reason;
    if (!platform::StartDetached(QFile::encodeName(program).toStdString(), texts,
                                 QFile::encodeName(workingDirectory).toStdString(), &started, reason)) {
        if (error)
            *error = QString::fromLocal8Bit(reason.c_str());
        return false;
    }
    if (pid)
        *pid = started;
    return true;
}

bool OpenUrlWithDesktop(const QUrl& url) {
    VL_METHOD();
    // An invalid URL starts nothing; the result says whether xdg-open started, not whether the URL
    // opened.
    return url.isValid() &&
           StartDetachedProcess(QStringLiteral("xdg-open"), {QString::fromLatin1(url.toEncoded())});
}

} // namespace inhouse
