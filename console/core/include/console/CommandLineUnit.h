// The console's command line: "/AutoStart", "/Minimized", "/TcpPort:" or "/Listen:",
// "/PipeName:", "/ConfigDir:", "/Debug"; every other argument is a log file to open.
// Switches are compared case-insensitively.
#pragma once

#include <QString>
#include <QStringList>

namespace console {

struct TCommandLine {
    bool AutoStarted = false;
    bool StartMinimized = false;
    bool UseCustomTcpPort = false;
    int CustomTcpPort = 0;
    bool UseCustomPipeName = false;
    QString CustomPipeName;
    bool UseConfigDir = false;
    QString ConfigDir;
    QStringList LogFiles;

    // arguments without the program name; a ".\" (or "./") config folder is taken
    // relative to programFolder.
    static TCommandLine Parse(const QStringList& arguments, const QString& programFolder);
};

} // namespace console
