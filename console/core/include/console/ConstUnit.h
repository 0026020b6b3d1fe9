// The console's folders and files, and the default geometry of its main window.
//
// Folders follow the desktop's conventions below which the console keeps its own
// folder and file names: the configuration folder is the user's config location +
// "Varlo/Tavrin/", the documents folder the user's documents + "Maltrey/Varlo/".
// Every folder ends with '/'. InitConstants runs at start-up and again when the
// command line names another configuration folder; the self-log file keeps the
// path computed first.
#pragma once

#include <QString>
#include <QStringList>

namespace console {

struct TWindowGeometry {
    int Top = 0;
    int Left = 0;
    int Width = 1000;
    int Height = 700;
};

// Centred 1000 x 700, cut to the screen, never above or left of it.
TWindowGeometry DefaultWindowGeometry(int screenWidth, int screenHeight);

struct TConstants {
    QString ProgramFolder;
    QString ConfigFolder;
    QString DocumentsFolder;
    QString BuilderProgram;
    QString DefaultDockingFile;
    QString ToolsFile;
    QString ExampleToolsFile;
    QString UserToolsFile;
    QString SettingsFile;
    QString DockingFile;
    QString ColumnsFile;
    QString MenusFile;
    QString SelfLogFile;
    QString ProjectsFolder;
    QString LastSessionProjectFile;
    QString ExamplesFolder;
    QString ExampleSourcesFolder;
    QString ExampleLogsFolder;
    QString HelpFile;
    QStringList ExampleLogFiles;
    TWindowGeometry DefaultWindow;
};

// The paths computed last (empty before the first InitConstants).
const TConstants& Constants();

// overrideConfigFolder: the "/ConfigDir:" folder, or empty. The screen size gives
// the default window geometry (the user interface passes it; 0 keeps 1000 x 700).
void InitConstants(const QString& overrideConfigFolder = {}, int screenWidth = 0, int screenHeight = 0);

// The same computation with every input given, for the tests and InitConstants.
TConstants ComputeConstants(const QString& programFolder, const QString& overrideConfigFolder,
                            const QString& userConfigLocation, const QString& documentsLocation,
                            int screenWidth, int screenHeight);

} // namespace console
