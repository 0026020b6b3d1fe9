// The console's entry in the desktop's autostart folder: a desktop file
// ("~/.config/autostart/VarloConsole.desktop" under the XDG rules) that starts the
// program with "/AutoStart" when the user logs in. Whether the entry exists is whether
// the console starts with the session.
//
// Contract: Write replaces the file atomically (the folder is created when missing);
// Remove deletes it only when it exists. Both throw EConsoleError naming the file.
#pragma once

#include <QString>

namespace console {

class TAutostartEntry {
public:
    // folder: the autostart folder; program: the console's full path.
    TAutostartEntry(QString folder, QString program);
    // The current user's folder and the running program.
    static TAutostartEntry ForCurrentUser();

    const QString& FileName() const { return FFileName; }
    bool Exists() const;
    void Write() const;
    void Remove() const;

    // The Exec value: the quoted program path, a blank and "/AutoStart", escaped for a
    // desktop file (quotes, backslashes, "$", "`" and "%" keep their literal meaning).
    static QString ExecValue(const QString& program);
    // The whole desktop file.
    static QByteArray Contents(const QString& program);

private:
    QString FFolder;
    QString FProgram;
    QString FFileName;
};

} // namespace console
