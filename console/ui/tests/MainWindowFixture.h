// The main window as the toolbox and command tests start it: a Config.ini of its own in a
// temporary folder, no listeners at start, the light style, the appearance and the shared
// data module the program makes, and every question answered by FDialogs' script.
//
// A fixture derives from TMainWindowFixture and may prepare the settings (configure runs
// first, then the above are set); the window is destroyed before what it uses.
#pragma once

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "LibrarySessionLog.h"
#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/TcpListenerUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/MainUnit.h"
#include "ui/SharedUnit.h"

namespace ui_test {

// For a window that receives: its TCP server, once switched on, binds a free port and keeps
// every packet.
inline void ReceiveOnAFreePort(console::TConfigFile& config) {
    config.SetTcpPort(0);
    config.SetIgnorePackets(false);
}

class TMainWindowFixture : public ::testing::Test {
protected:
    explicit TMainWindowFixture(const std::function<void(console::TConfigFile&)>& configure = {})
        : FConfigure(configure) {
        WidgetTestApp();
        MakeWindow(FDir.path());
    }
    ~TMainWindowFixture() override { FForm.reset(); }

    // The window as the constructor makes it, on a Config.ini of its own in the folder; the
    // window before and what it used go first.
    void MakeWindow(const QString& folder) {
        FForm.reset();
        FShared.reset();
        FAppearance.reset();
        FConfig = std::make_unique<console::TConfigFile>(QDir(folder).filePath("Config.ini"), folder);
        if (FConfigure)
            FConfigure(*FConfig);
        FConfig->SetTcpListenOnStartup(false);
        FConfig->SetPipeListenOnStartup(false);
        FConfig->SetFollowSystemStyle(false);
        FAppearance = std::make_unique<ui::TAppearanceManager>(*FConfig, [] { return false; });
        FShared = std::make_unique<ui::TSharedDataModule>(*FConfig, *FAppearance);
        FForm = std::make_unique<ui::TMainForm>(console::TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
    }

    // Loads what the session logs, as a log file of its own, into the project; the file's path.
    QString Load(const std::function<void(varlo::TVlSession&)>& log) {
        const QString file = FDir.filePath(QStringLiteral("fixture%1.vlg").arg(++FFiles));
        test_support::WriteSessionLog(file, log);
        console::TNoProgress progress;
        console::TLogFiles files(FForm->Project(), progress);
        files.LoadLogFile(file, false);
        return file;
    }
    console::TView& View() { return *FForm->Project().ActiveView(); }
    static QStringList Titles(const console::TView& view) {
        QStringList titles;
        for (console::TRowIndex r = 0; r < view.Rows().Count(); ++r)
            titles << view.Rows().Entry(r)->Title();
        return titles;
    }
    // The active view's first row of that title; kNoRow when none.
    console::TRowIndex RowOf(const QString& title) { return Titles(View()).indexOf(title); }
    void Select(const QString& title) {
        const console::TRowIndex row = RowOf(title);
        ASSERT_NE(row, console::kNoRow) << title.toStdString();
        View().SelectOnly(row);
    }
    // The example program's tour, logged to the window over TCP (see ReceiveOnAFreePort); the
    // program has ended, its last entries may still be on their way.
    void LogTheExampleProgram() {
        FForm->SetTcpServerEnabled(true);
        const QString connections =
            QStringLiteral("tcp(port=%1, timeout=5000)").arg(FForm->TcpListener().BoundPort());
        QProcess example;
        example.start(QStringLiteral(VARLO_EXAMPLE_PROGRAM), {connections});
        ASSERT_TRUE(example.waitForFinished(60000));
    }
    // What the scripted dialogs were asked to show, in order.
    QStringList Messages() const {
        QStringList messages;
        for (const auto& call : FDialogs.Calls)
            messages << call.Message;
        return messages;
    }

    QTemporaryDir FDir;
    std::function<void(console::TConfigFile&)> FConfigure;
    int FFiles = 0;
    inhouse::TScriptedDialogs FDialogs;
    console::TPacketDispatcher FDispatcher;
    std::unique_ptr<console::TConfigFile> FConfig;
    std::unique_ptr<ui::TAppearanceManager> FAppearance;
    std::unique_ptr<ui::TSharedDataModule> FShared;
    std::unique_ptr<ui::TMainForm> FForm;
};

} // namespace ui_test
