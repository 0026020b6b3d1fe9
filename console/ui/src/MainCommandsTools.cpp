// The external tools: the Tools menu's items, the tools dialog and running a tool.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>

#include "console/ConstUnit.h"
#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/SelfLogHookUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelProcessUnit.h"
#include "ui/ExportDialogUnit.h"
#include "ui/LogUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/ProgressUnit.h"
#include "ui/ToolsEditUnit.h"
#include "varlo/VlMethodScope.h"

// Loads the global, example and user tool lists at startup, shows them as items in the Tools menu,
// edits and saves the user list, and runs a tool as a detached process. LoadTools adds two hidden
// placeholder actions that mark where global and user tools go. It also registers BuildToolsMenu
// as FTools' change callback, so every Changed() rebuilds the items. ExecuteTool can first write
// the log and an export into the temp folder and then passes their paths to the program as
// arguments.
VL_UNIT_SESSION("Main");

namespace ui {

namespace {

// Why the program cannot start, empty when it can.
QString ProgramError(const QString& program, QString& resolved) {
    resolved = program;
    // A bare name is searched for on PATH; a name with '/' is checked as it is given. For example,
    // "editor" resolves to the full path found, or gives the not-found message.
    if (!program.contains(QLatin1Char('/'))) {
        resolved = QStandardPaths::findExecutable(program);
        if (resolved.isEmpty())
            return QStringLiteral("The program '%1' was not found.").arg(program);
    }
    const QFileInfo info(resolved);
    if (!info.exists())
        return QStringLiteral("The program '%1' was not found.").arg(program);
    // A directory, or a file without execute permission, is rejected.
    if (info.isDir() || !info.isExecutable())
        return QStringLiteral("The program '%1' is not executable.").arg(program);
    return {};
}

} // namespace

QString TMainCommands::UserToolsFile() const {
    VL_METHOD();
    // Beside the settings, so a window on other settings never touches the user's tools.
    if (FForm.FConfig.FileName().isEmpty())
        return {};
    return QFileInfo(FForm.FConfig.FileName()).absolutePath() + QStringLiteral("/UserTools.vlt");
}

void TMainCommands::LoadTools() {
    VL_METHOD();
    StartupProgress(QStringLiteral("Loading tools ..."));
    auto* menu = FForm.findChild<QMenu*>(QStringLiteral("ToolsMenu"));
    if (menu) {
        FGlobalToolsItems = menu->addAction(QStringLiteral("Global Tools Items"));
        FGlobalToolsItems->setVisible(false);
        menu->addSeparator();
        FUserToolsItems = menu->addAction(QStringLiteral("User Tools Items"));
        FUserToolsItems->setVisible(false);
    }
    const console::TConstants& constants = console::Constants();
    // Without a program folder, both the global and the example tools file are passed as empty
    // paths.
    const bool program = !constants.ProgramFolder.isEmpty();
    const QStringList errors =
        console::LoadToolFiles(FTools, program ? constants.ToolsFile : QString(), UserToolsFile(),
                               program ? constants.ExampleToolsFile : QString());
    // Each damaged file is told once; the console starts without its tools.
    for (const QString& error : errors)
        inhouse::Dialogs().ShowErrorBox(error);
    // Registered before the first build, so any later change through FTools rebuilds the menu.
    FTools.SetOnChange([this](console::TToolManager&) { BuildToolsMenu(); });
    BuildToolsMenu();
}

void TMainCommands::BuildToolsMenu() {
    VL_METHOD();
    auto* menu = FForm.findChild<QMenu*>(QStringLiteral("ToolsMenu"));
    // Old items are removed even when the menu is gone, so no stale tool stays in FToolItems.
    for (QAction* item : FToolItems)
        delete item;
    FToolItems.clear();
    if (!menu)
        return;
    // Returns the action after the placeholder, or nullptr to append. For example, a placeholder
    // at index 3 gives items[4], and each new item is inserted before it.
    const auto insertAfter = [menu](QAction* placeholder) {
        const QList<QAction*> items = menu->actions();
        const qsizetype at = items.indexOf(placeholder);
        return at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr;
    };
    // Tools of one tag go behind their placeholder, in list order.
    for (int32_t tag : {0, 1}) {
        // Tag 0 goes behind the global placeholder and tag 1 behind the user placeholder.
        QAction* placeholder = tag == 0 ? FGlobalToolsItems : FUserToolsItems;
        QAction* before = insertAfter(placeholder);
        for (int i = 0; i < FTools.Count(); ++i) {
            const console::TTool& tool = FTools.Tools(i);
            if (tool.FTag != tag)
                continue;
            auto* item =
                new QAction(QString(tool.FTitle).replace(QLatin1Char('&'), QStringLiteral("&&")), menu);
            item->setObjectName(QStringLiteral("ToolItem"));
            item->setData(i);
            connect(item, &QAction::triggered, this, [this, item] {
                // The stored list index is checked against the current count before the tool is
                // run.
                const int index = item->data().toInt();
                if (index >= 0 && index < FTools.Count())
                    ExecuteTool(FTools.Tools(index));
            });
            menu->insertAction(before, item);
            FToolItems.push_back(item);
        }
    }
}

void TMainCommands::ConfigureTools() {
    VL_METHOD();
    TConfigureToolsForm form(FTools, FForm.FConfig, FRunDialog, &FForm);
    RunDialog(form);
    // Runs whatever the dialog result is, so the menu is always rebuilt from the list as the
    // dialog left it.
    FTools.Changed();
}

bool TMainCommands::ExecuteTool(const console::TTool& tool) {
    VL_METHOD();
    QString logFile;
    QString exportPath;
    QString error;
    const QString temp = console::TUtils::GetTempPath();
    {
        // The hold covers only the saving and exporting; it ends before the program is started.
        console::TActionHold hold(*FForm.FProject);
        bool ok = true;
        if (tool.FSaveLogFile) {
            QDir().mkpath(temp);
            logFile = temp + QStringLiteral("Log.vlg");
            try {
                std::vector<console::TPacket*> packets;
                FForm.FProject->BuildPacketList(tool.FSaveLogFileOptions, packets);
                TProgressWindow progress(&FForm);
                ok = console::TLogFiles(*FForm.FProject, progress).SaveLogFile(logFile, &packets);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
                ok = false;
            }
        }
        if (ok && tool.FExportLog) {
            // HTML goes into the folder itself: its page and the "images" folder beside it.
            QDir().mkpath(temp);
            // HTML gets the folder itself, while XML and anything else get Log.xml and Log.csv
            // there.
            const QString target = tool.FExportFormat == console::ftHtml  ? temp
                                   : tool.FExportFormat == console::ftXml ? temp + QStringLiteral("Log.xml")
                                                                          : temp + QStringLiteral("Log.csv");
            try {
                ok = ExportLog(&FForm, *FForm.FProject, FForm.FConfig, tool.FExportLogOptions,
                               tool.FExportFormat, tool.FCsvEncoding, target);
                if (ok)
                    exportPath = tool.FExportFormat == console::ftHtml ? target + QStringLiteral("index.html")
                                                                       : target;
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
                ok = false;
            }
        }
        // A failure without an exception text, from SaveLogFile or ExportLog returning false,
        // returns without a message here.
        if (!ok) {
            if (!error.isEmpty())
                inhouse::Dialogs().ShowErrorBox(error);
            return false;
        }
    }
    const QStringList arguments =
        tool.Arguments(logFile, console::ToolExportArgument(exportPath, tool.FSaveLogFile, temp));
    QString program;
    error = ProgramError(tool.FProgramPath, program);
    // The start is tried only after the program has been resolved and checked. Either failure is
    // reported in the same error box.
    if (error.isEmpty() && !inhouse::StartDetachedProcess(program, arguments, tool.FWorkingDirectory))
        error = QStringLiteral("The program '%1' could not be started.").arg(tool.FProgramPath);
    if (!error.isEmpty()) {
        inhouse::Dialogs().ShowErrorBox(error);
        return false;
    }
    return true;
}

void TMainCommands::SaveTools() {
    VL_METHOD();
    const QString file = UserToolsFile();
    if (file.isEmpty())
        return;
    try {
        // A failed save only writes a warning to the self log; the user sees nothing.
        FTools.SaveToFile(file, 1);
    } catch (const std::exception& e) {
        console::SelfLog("Main", console::skWarning, QString::fromUtf8(e.what()));
    }
}

} // namespace ui
