// The console's command line: "/AutoStart", "/Minimized", "/TcpPort:" or "/Listen:",
// "/PipeName:", "/ConfigDir:", "/Debug"; every other argument is a log file to open.
// Switches are compared case-insensitively.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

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

namespace console {

enum TStartState : uint8_t { ssShown, ssMinimized, ssHidden };

struct TStartSettings {
    bool AlwaysShowTrayIcon = false;
    bool StartMinimized = false;
    bool AutoStartMinimized = false;
};

// How the main window starts: "/Minimized" minimises it; otherwise it stays hidden (in
// the tray) when StartMinimized is on, or with "/AutoStart" when AutoStartMinimized is on.
TStartState StartState(const TCommandLine& line, const TStartSettings& settings);
// The splash shows exactly when the window is shown.
inline bool ShowSplash(TStartState state) { return state == ssShown; }
// The tray icon is visible from the start.
bool TrayIconVisibleAtStart(const TCommandLine& line, const TStartSettings& settings);

} // namespace console
