/*
 * Manages a desktop entry file, VarloConsole.desktop in a given folder, that starts a program with
 * the argument /AutoStart. Exists checks for the file, Write creates the folder and saves the
 * entry, and Remove deletes it. ExecValue escapes the program path twice: first for a quoted
 * argument, then for a string value of the file. Contents embeds the result in fixed entry text.
 */
#include "console/AutostartUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "console/UtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Autostart");

namespace console {

TAutostartEntry::TAutostartEntry(QString folder, QString program)
    : FFolder(std::move(folder)), FProgram(std::move(program)),
      FFileName(QDir(FFolder).filePath(QStringLiteral("VarloConsole.desktop"))) {
    VL_METHOD();
}

// Uses the autostart folder under the user's generic configuration location and the running
// executable's path.
TAutostartEntry TAutostartEntry::ForCurrentUser() {
    VL_METHOD();
    return TAutostartEntry(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                               QStringLiteral("/autostart"),
                           QCoreApplication::applicationFilePath());
}

bool TAutostartEntry::Exists() const {
    VL_METHOD();
    return QFile::exists(FFileName);
}

// Example: /opt/a b$c/x becomes /opt/a b\$c/x inside quotes; the second pass doubles that
// backslash, so the key reads "/opt/a b\\$c/x" /AutoStart. A "%" becomes "%%".
QString TAutostartEntry::ExecValue(const QString& program) {
    VL_METHOD();
    // Inside a quoted argument these four stand for themselves only behind a backslash.
    QString quoted;
    for (QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    QString exec = u'"' + quoted + QStringLiteral("\" /AutoStart");
    // Then the rules of every string value of the file, and "%" is a field code.
    QString value;
    for (QChar c : exec) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'%')
            value += QStringLiteral("%%");
        else
            value += c;
    }
    return value;
}

QByteArray TAutostartEntry::Contents(const QString& program) {
    VL_METHOD();
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Varlo Console\n"
                                        "Comment=Receives and shows logs of applications\n"
                                        "Exec=%1\n"
                                        "Icon=VarloConsole\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(ExecValue(program));
    return text.toUtf8();
}

void TAutostartEntry::Write() const {
    VL_METHOD();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(FFolder))
        throw EConsoleError(QStringLiteral("Cannot write %1: the folder cannot be created").arg(FFileName));
    const QByteArray contents = Contents(FProgram);
    // The writer reports success only when every byte of the contents was written.
    TUtils::SaveFileAtomically(FFileName,
                               [&](QIODevice& file) { return file.write(contents) == contents.size(); });
}

void TAutostartEntry::Remove() const {
    VL_METHOD();
    QFile file(FFileName);
    // A missing file is not an error; only a failed removal throws, with the system's message.
    if (file.exists() && !file.remove())
        throw EConsoleError(QStringLiteral("Cannot remove %1: %2").arg(FFileName, file.errorString()));
}

} // namespace console
