// VarloConsole: the console program.
#include <QDir>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include "console/CommandLineUnit.h"
#include "console/ConfigUnit.h"
#include "console/ConstUnit.h"
#include "console/LoggingUnit.h"
#include "console/PacketSchedulerUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelSaveFileUnit.h"
#include "inhouse/OstrelWidgetDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/CloudIntegrationFormUnit.h"
#include "ui/ConsoleApplicationUnit.h"
#include "ui/ExportDialogUnit.h"
#include "ui/LogFileOpenerUnit.h"
#include "ui/LogUnit.h"
#include "ui/MainUnit.h"
#include "ui/OptionsUnit.h"
#include "ui/SaveCustomLogFileUnit.h"
#include "ui/SecretKeyUnit.h"
#include "ui/SessionEndUnit.h"
#include "ui/SharedUnit.h"
#include "ui/SingleInstanceUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Main");
#ifdef VARLO_WEB_VIEWER
#include "ui/WebViewerUnit.h"
#endif

int main(int argc, char** argv) {
    VL_METHOD();
    // A file-size limit fails the write, reported, instead of ending the console with its live entries.
    inhouse::IgnoreFileSizeSignal();
#ifdef VARLO_WEB_VIEWER
    ui::PrepareWebEngineProcess();
#endif
    // Exceptions that leave a slot or an event handler stop there, reported; the console goes on.
    ui::TConsoleApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varlo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varlo"));

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    const console::TCommandLine commandLine =
        console::TCommandLine::Parse(arguments, QApplication::applicationDirPath());
    const QSize screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->size() : QSize();
    console::InitConstants(commandLine.UseConfigDir ? commandLine.ConfigDir : QString(), screen.width(),
                           screen.height());
    // The self-log stays in the default configuration folder, whatever /ConfigDir says.
    console::InitLogging(QApplication::arguments(), console::Constants().SelfLogFile);

    // The setup lock tells an installer that a console runs; the kernel drops it at exit.
    // Without a private folder for it the console still starts.
    console::TUtils::CreateSetupMutexes(QStringLiteral("VarloSetupMutex"));
    ui::RemoveStaleHtmlImagesFolders();

    inhouse::TOstrelWidgetDialogs dialogs; // installs itself
    inhouse::SetHelpHandler([](int context) { ui::TUiUtils::ShowHelp(context); });
    ui::InstallAppearanceHooks(ui::GetAppearanceManager());

    console::TConfigFile& config = console::GetConfigFile();
    // Every console listens, so that a later one in single-instance mode can hand over to it.
    ui::TSingleInstance instance;
    if (config.SingleInstanceOnly() && instance.HandOver(commandLine.LogFiles))
        return 0;
    instance.Listen();
    ui::TSharedDataModule shared(config, ui::GetAppearanceManager());
#ifdef VARLO_WEB_VIEWER
    ui::RegisterWebViewer();
#endif

    const console::TStartState startState = console::StartState(
        commandLine, {config.TrayAlwaysShow(), config.TrayStartMinimized(), config.TrayAutoStartMinimized()});
    int result = 0;
    {
        std::unique_ptr<ui::TSplashForm> splash;
        if (console::ShowSplash(startState)) {
            // The start-up's progress from here to the first show (a box that shows meanwhile
            // takes its place).
            splash = std::make_unique<ui::TSplashForm>();
            splash->show();
        }
        ui::TMainForm form(commandLine, config, console::TPacketDispatcher::GetSingleton());
        // The end of the desktop session and SIGTERM end the console as File > Exit does.
        ui::TSessionEnd sessionEnd(form);
        form.SetTimeFormatter(
            [&shared](varlo::TVlDateTime time) { return shared.FormatTimeFromConfig(time); });
        ui::TOptionsDialogs options(form, config, ui::GetAppearanceManager());
        options.Install();
        ui::TSecretKeyAsker keyAsker(&form);
        ui::TLogFileOpener opener(form, &keyAsker, [&shared] { return shared.AskForReset(); });
        form.SetFileOpener(&opener);
        form.SetOnSaveCustomLogFile([&form, &config] { ui::SaveCustomLogFile(&form, form.Project(), config); });
        // The cloud browser comes next and asks for the regions at once; without a network
        // the request fails quietly into the cloud panel.
        ui::InstallCloudBrowserColors(ui::GetAppearanceManager());
        ui::TCloudIntegrationForm cloudBrowser(config);
        form.SetCloudBrowser(&cloudBrowser);
        cloudBrowser.RequestRegions();
        // The first show loads the docking layout and the toolboxes' settings.
        // A window that starts in the tray needs one; without it, it starts minimised.
        if (startState == console::ssShown)
            form.show();
        else if (startState == console::ssMinimized || !QSystemTrayIcon::isSystemTrayAvailable())
            form.showMinimized();
        splash.reset();
        instance.SetOnFiles([&form](const QStringList& files) {
            if (!form.isVisible()) {
                form.RestoreApp();
            } else {
                form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
                form.raise();
                form.activateWindow();
            }
            if (!files.isEmpty() && form.FileOpener())
                form.OpenFiles(files);
        });
        QTimer::singleShot(0, &form, [&form, &commandLine] { form.OpenFiles(commandLine.LogFiles); });
        result = QApplication::exec();
        instance.SetOnFiles(nullptr);
        form.SetCloudBrowser(nullptr);
        form.Shutdown();
    }
    console::TPacketDispatcher::FreeSingleton();
    console::DoneLogging();
    return result;
}
