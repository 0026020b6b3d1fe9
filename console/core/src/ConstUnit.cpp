/*
 * Derives the program's folder and file paths and a default window geometry. ComputeConstants
 * depends only on its arguments. InitConstants feeds it the executable's folder and the standard
 * config and documents locations, then stores the result in a function-local static, which
 * Constants() returns. Before InitConstants runs, Constants() yields a default-constructed
 * TConstants. Once SelfLogFile has been set, later InitConstants calls keep it.
 */
#include "console/ConstUnit.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

#include "platform/System.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Const");

namespace console {

namespace {

// Built on first use and shared by Constants() and InitConstants().
TConstants& Current() {
    static TConstants constants;
    return constants;
}

// Adds one trailing slash so names can be appended directly; an empty path stays empty.
QString Folder(QString path) {
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    return path;
}

} // namespace

TWindowGeometry DefaultWindowGeometry(int screenWidth, int screenHeight) {
    VL_METHOD();
    TWindowGeometry g;
    // A non-positive screen size leaves the default-constructed geometry.
    if (screenWidth <= 0 || screenHeight <= 0) {
        return g;
    }
    // A 1000×700 window centred on the screen, e.g. 1920×1080 gives Left 460, Top 190. On 800×600
    // it is clipped to 800×600 at Left 0, Top 0.
    g.Height = std::min(700, screenHeight);
    g.Width = std::min(1000, screenWidth);
    g.Top = std::max(0, (screenHeight - 700) / 2);
    g.Left = std::max(0, (screenWidth - 1000) / 2);
    return g;
}

TConstants ComputeConstants(const QString& programFolder, const QString& overrideConfigFolder,
                            const QString& userConfigLocation, const QString& documentsLocation,
                            int screenWidth, int screenHeight) {
    VL_METHOD();
    TConstants c;
    c.ProgramFolder = Folder(programFolder);
    // With no user config location, configuration lives beside the program.
    const QString defaultConfigFolder = userConfigLocation.isEmpty()
                                            ? c.ProgramFolder
                                            : Folder(userConfigLocation) + QStringLiteral("Varlo/Tavrin/");
    c.ConfigFolder = overrideConfigFolder.isEmpty() ? defaultConfigFolder : Folder(overrideConfigFolder);
    // The self-log stays in the default folder, so that a diagnosis finds it in one place.
    c.SelfLogFile = defaultConfigFolder + QStringLiteral("Debug.vlg");
    // Without a documents folder the examples live below the configuration folder.
    c.DocumentsFolder = documentsLocation.isEmpty()
                            ? c.ConfigFolder + QStringLiteral("Documents/")
                            : Folder(documentsLocation) + QStringLiteral("Maltrey/Varlo/");
    c.BuilderProgram = c.ProgramFolder + QStringLiteral("VarloBuilder");
    c.DefaultDockingFile = c.ProgramFolder + QStringLiteral("DefaultDocking.dat");
    c.ToolsFile = c.ProgramFolder + QStringLiteral("Tools.vlt");
    c.ExampleToolsFile = c.ProgramFolder + QStringLiteral("ExampleTools.vlt");
    c.UserToolsFile = c.ConfigFolder + QStringLiteral("UserTools.vlt");
    c.SettingsFile = c.ConfigFolder + QStringLiteral("Config.ini");
    c.DockingFile = c.ConfigFolder + QStringLiteral("Docking.dat");
    c.ColumnsFile = c.ConfigFolder + QStringLiteral("Columns.dat");
    c.MenusFile = c.ConfigFolder + QStringLiteral("Menus.dat");
    c.ProjectsFolder = c.ConfigFolder + QStringLiteral("Projects/");
    c.LastSessionProjectFile = c.ProjectsFolder + QStringLiteral("_LastSavedProject.sdd");
    c.ExamplesFolder = c.DocumentsFolder + QStringLiteral("examples/");
    c.ExampleSourcesFolder = c.DocumentsFolder + QStringLiteral("source/pellan/");
    c.ExampleLogsFolder = c.ExamplesFolder + QStringLiteral("logs/");
    c.HelpFile = c.ProgramFolder + QStringLiteral("Varlo.chm");
    // The example log files under the examples' logs folder.
    for (const char* name : {"Orders.vlg", "TimeServer.vlg", "Database.vlg"}) {
        c.ExampleLogFiles << c.ExampleLogsFolder + QLatin1String(name);
    }
    c.DefaultWindow = DefaultWindowGeometry(screenWidth, screenHeight);
    return c;
}

const TConstants& Constants() {
    VL_METHOD();
    return Current();
}

void InitConstants(const QString& overrideConfigFolder, int screenWidth, int screenHeight) {
    VL_METHOD();
    // The directory that holds the executable.
    QString program = QFileInfo(QString::fromStdString(platform::ExecutablePath())).absolutePath();
    TConstants c = ComputeConstants(program, overrideConfigFolder,
                                    QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                    QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                    screenWidth, screenHeight);
    TConstants& current = Current();
    // A self-log path from an earlier call wins, so re-initialising with another override folder
    // does not move it.
    if (!current.SelfLogFile.isEmpty()) {
        c.SelfLogFile = current.SelfLogFile;
    }
    current = std::move(c);
}

} // namespace console
