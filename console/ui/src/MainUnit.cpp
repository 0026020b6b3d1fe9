/*
 * Runs the console's main window. The constructor builds the actions from tables and then the
 * menus, tool bar, status bar, docks and first view. It hooks the project's view manager events to
 * the tabs and status bar, starts the packet dispatcher and servers, and only then creates
 * TMainCommands, which adds its commands to the menus made here. Each view has a tab sheet holding
 * a TViewWidget, listed in FViewWidgets; tab changes and view manager events keep the active tab
 * and active view in step. The first show restores the layout and last project; Shutdown, run
 * once, unhooks events, stops the servers and saves the session.
 */
#include "ui/MainUnit.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <iterator>
#include <utility>

#include "cloud/CloudIntegrationUnit.h"
#include "console/AutoViewRuleUnit.h"
#include "console/ConfigUnit.h"
#include "console/ConstUnit.h"
#include "console/DateTimeFormatUnit.h"
#include "console/LogEntryUnit.h"
#include "console/LogFileUnit.h"
#include "console/MainFormRulesUnit.h"
#include "console/PipeServerUnit.h"
#include "console/ProjectFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/SelfLogHookUnit.h"
#include "console/TcpListenerUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelAutoHideUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "inhouse/OstrelPageControlUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"
#include "inhouse/OstrelStyleManagerUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/CloudIntegrationFormUnit.h"
#include "ui/ExportDialogUnit.h"
#include "ui/LogEntryViewerUnit.h"
#include "ui/LogUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainStatusBarUnit.h"
#include "ui/ProgressUnit.h"
#include "ui/ProjectEditUnit.h"
#include "ui/SharedUnit.h"
#include "ui/SortPacketsFormUnit.h"
#include "ui/TasksToolBoxUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "ui/UiUtilsUnit.h"
#include "ui/ViewDialogsUnit.h"
#include "ui/ViewWidgetUnit.h"
#include "ui/WatchesGraphToolboxUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Main");

namespace ui {

namespace {

// Indexed by TActionId: row k becomes FActions[k], so the rows must keep the order of the ids from
// 0 to acAbout; the static_assert in CreateActions checks the count. Each row gives the object
// name, category, caption, hint, shortcut (empty for none) and whether the action is checkable.
constexpr TActionInfo kActions[] = {
    {"OpenLogFileAction", "File", "&Open Log File...", "Open Log File|Open a log file", "Ctrl+O", false},
    {"OpenRecentAction", "File", "Open &Recent", "Open Recent|Open a recently loaded log file", "", false},
    {"SaveLogFileAction", "File", "&Save Log File...", "Save Log File|Save all log entries to a log file", "Ctrl+S",
     false},
    {"SaveCustomLogFileAction", "File", "Save &Custom Log File...",
     "Save Custom Log File|Save the chosen log entries to a log file", "", false},
    {"ExportLogAction", "File", "E&xport Log...", "Export Log|Export the chosen packets as HTML, XML or CSV",
     "Shift+Ctrl+X", false},
    {"SendLogAction", "File", "Send &Log...", "Send Log|Mail the chosen packets as a log file", "Ctrl+M", false},
    {"ForwardLogAction", "File", "&Forward Log...", "Forward Log|Send the chosen packets to another Console",
     "Shift+Ctrl+F", false},
    {"ReloadLastLogFileAction", "File", "&Reload Last Log File",
     "Reload Last Log File|Clear the console and load the last log file again", "F5", false},
    {"TcpServerEnabledAction", "File", "&TCP Server Enabled", "TCP Server Enabled|Switch the TCP server on or off",
     "Shift+Ctrl+A", true},
    {"PipeServerEnabledAction", "File", "Pipe Server Enabled", "Pipe Server Enabled|Switch the pipe server on or off",
     "Shift+Ctrl+I", true},
    {"IgnorePacketsAction", "File", "&Ignore Packets", "Ignore Packets|Discard the packets that arrive", "Ctrl+I",
     true},
    {"ConnectionLogAction", "File", "Connection Lo&g...", "Connection Log|Show the connection log", "", false},
    {"TcpOptionsAction", "File", "TCP &Options...", "TCP Options|Change the settings of the TCP server", "", false},
    {"PipeOptionsAction", "File", "Pipe &Options...", "Pipe Options|Change the settings of the pipe server", "",
     false},
    {"HideToTrayAction", "File", "&Hide To Tray", "Hide To Tray|Hide the console in the notification area",
     "Ctrl+H", false},
    {"ExitAction", "File", "&Exit", "Exit|Exit the console", "Alt+F4", false},
    {"RestoreAction", "File", "Restore", "Restore|Show the console window again", "", false},
    {"SaveProjectAction", "Edit", "Sa&ve Project", "Save Project|Save the views and rules as a project", "", false},
    {"DeleteProjectAction", "Edit", "Delete Pro&ject", "Delete Project|Delete a saved project", "", false},
    {"AutoViewRulesAction", "Edit", "AutoView &Rules...", "AutoView Rules|Edit the AutoView rules", "Ctrl+R", false},
    {"AutoViewRulesEnabledAction", "Edit", "AutoView Rule&s Enabled",
     "AutoView Rules Enabled|Switch the AutoView rules on or off", "Shift+Ctrl+D", true},
    {"SortPacketsAction", "Edit", "&Sort Log...", "Sort Log|Sort all packets by their timestamps", "Ctrl+Alt+S",
     false},
    {"BackwardAction", "Navigate", "B&ackward", "Backward|Go back to the view shown before", "Ctrl+-", false},
    {"ForwardAction", "Navigate", "F&orward", "Forward|Go forward to the view shown next", "Shift+Ctrl+-", false},
    {"CloseViewAction", "View", "Clo&se View", "Close View|Close the active view", "Ctrl+W", false},
    {"CloseOtherViewsAction", "View", "C&lose Other Views", "Close Other Views|Close every view but the active one",
     "", false},
    {"MakeViewPersistentAction", "View", "Ma&ke View Persistent",
     "Make View Persistent|Keep the active automatic view as a normal view", "", false},
    {"NewViewAction", "View", "&New View...", "New View|Create a view with filters of its own", "Ctrl+T", false},
    {"EditViewAction", "View", "&Edit View...", "Edit View|Edit the active view's name and filters", "Ctrl+E",
     false},
    {"CloneViewAction", "View", "Cl&one View...", "Clone View|Create a view from the active view's filters",
     "Shift+Ctrl+T", false},
    {"NextViewAction", "View", "Next View", "Next View|Activate the next view", "Ctrl+Tab", false},
    {"PreviousViewAction", "View", "Previous View", "Previous View|Activate the previous view", "Shift+Ctrl+Tab",
     false},
    {"ViewFiltersEnabledAction", "View", "View Filters Enabled",
     "View Filters Enabled|Switch the active view's filters on or off", "Shift+Ctrl+U", true},
    {"ShowIDAction", "View", "Log Entry &ID", "Log Entry ID|Show the log entry id column", "", true},
    {"ShowApplicationAction", "View", "&Application", "Application|Show the application column", "", true},
    {"ShowSessionAction", "View", "&Session", "Session|Show the session column", "", true},
    {"ShowHostnameAction", "View", "&Hostname", "Hostname|Show the host name column", "", true},
    {"ShowProcessIdAction", "View", "&Process ID", "Process ID|Show the process id column", "", true},
    {"ShowThreadIdAction", "View", "&Thread ID", "Thread ID|Show the thread id column", "", true},
    {"ShowTimeAction", "View", "Ti&me", "Time|Show the time column", "", true},
    {"TimeAsTimestampAction", "View", "Tim&e As Timestamp", "Time As Timestamp|Show the time of each entry", "",
     true},
    {"TimeAsDifferenceAction", "View", "Time As Di&fference",
     "Time As Difference|Show the time since the entry before", "", true},
    {"TimeAsOffsetAction", "View", "Time As &Offset", "Time As Offset|Show the time since the first entry", "",
     true},
    {"AutoScrollViewsAction", "View", "Auto Scroll &Views", "Auto Scroll Views|Keep the newest entries in sight",
     "Ctrl+U", true},
    {"AboutAction", "Help", "&About...", "About|About the console", "", false},
};

// The column each of the column actions toggles.
constexpr std::pair<TMainForm::TActionId, int> kColumnActions[] = {
    {TMainForm::acShowID, console::vcID},           {TMainForm::acShowApplication, console::vcApplication},
    {TMainForm::acShowSession, console::vcSession}, {TMainForm::acShowHostname, console::vcHostname},
    {TMainForm::acShowProcessId, console::vcProcessId}, {TMainForm::acShowThreadId, console::vcThreadId},
    {TMainForm::acShowTime, console::vcTime},
};

// The three time formats. CreateActions puts their actions into one exclusive group, and
// ApplyColumnSettings checks the one that matches the settings.
constexpr std::pair<TMainForm::TActionId, console::TTimeFormat> kTimeFormatActions[] = {
    {TMainForm::acTimeAsTimestamp, console::tfTimestamp},
    {TMainForm::acTimeAsDifference, console::tfDifference},
    {TMainForm::acTimeAsOffset, console::tfOffset},
};

// Always item 0 of the project box, so index 0 means no project; a stored last project equal to it
// loads nothing.
const QString kNoProject = QStringLiteral("<None>");
const QString kLogFileFilter = QStringLiteral("Varlo Logs (*.vlg);;All Files (*)");


// Pops the menu up through the shared data module when there is one, otherwise at the mouse
// cursor.
void Popup(QMenu* menu) {
    if (TSharedDataModule* shared = SharedDataModule())
        shared->PopupFromCursor(menu);
    else
        menu->popup(QCursor::pos());
}

// The projects folder lies beside the settings (as Constants() computes it for the
// program), so a window on other settings never touches the user's projects.
QString ProjectsFolderOf(const console::TConfigFile& config) {
    // Settings without a file name give no projects folder. LoadLastProject then does nothing, and
    // SaveLastSession skips the session file.
    if (config.FileName().isEmpty())
        return {};
    return QFileInfo(config.FileName()).absolutePath() + QStringLiteral("/Projects/");
}

void ShowError(const std::exception& e) {
    inhouse::Dialogs().ShowErrorBox(QString::fromUtf8(e.what()));
}

// Ends the running event loops, or, during the start-up, the one the program starts next
// (a quit before it runs would be forgotten).
void QuitEventLoop() {
    // A loop level above zero means an event loop is running on this thread, so quit reaches it.
    // Otherwise the function queues itself. The queued call runs only once a loop processes
    // events, when the level is above zero and the quit takes effect.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
    else
        QMetaObject::invokeMethod(qApp, &QuitEventLoop, Qt::QueuedConnection);
}

} // namespace

// Order matters here. The actions exist before the menus, tool bar, status bar popups and tray
// menu that refer to them. The view manager's events are hooked before the first view is added.
// TMainCommands comes last, after the menus it inserts into.
TMainForm::TMainForm(const console::TCommandLine& commandLine, console::TConfigFile& config,
                     console::TPacketDispatcher& dispatcher, QWidget* parent)
    : QMainWindow(parent), FConfig(config), FDispatcher(dispatcher), FCommandLine(commandLine),
      FProject(std::make_unique<console::TProject>()),
      FProjectManager(std::make_unique<console::TProjectManager>(*FProject, ProjectsFolderOf(config))),
      FIntake(std::make_unique<console::TPacketIntake>(dispatcher, *FProject)),
      FTcpListener(std::make_unique<console::TTcpListener>(dispatcher)),
      FPipeServer(std::make_unique<console::TPipeServer>(dispatcher)),
      FCloudIntegration(std::make_unique<cloud::TCloudIntegration>(dispatcher)),
      FTrayAvailable(&QSystemTrayIcon::isSystemTrayAvailable) {
    VL_METHOD();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(console::kMainFormCaption);
    resize(1000, 700);
    StartupProgress(QStringLiteral("Initializing ..."));
    StartupProgress(QStringLiteral("Restoring main window ..."));

    FViewPageControl = new inhouse::TOstrelPageControl(this);
    FViewPageControl->setObjectName(QStringLiteral("ViewPageControl"));
    FViewPageControl->SetUseControls(true);
    // The filter lets eventFilter catch right clicks on the tab strip.
    FViewPageControl->installEventFilter(this);
    setCentralWidget(FViewPageControl);

    FStatusBar = new TMainStatusBar(this);
    setStatusBar(FStatusBar);

    FProjectComboBox = new QComboBox(this);
    FProjectComboBox->setObjectName(QStringLiteral("ProjectComboBox"));
    FProjectComboBox->setMinimumContentsLength(16);
    SetHint(FProjectComboBox, QStringLiteral("Open Project|Select a project from the list to open it"));

    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    // Its strips go beside the bars made so far; every dock comes in through AddDockPanel.
    FAutoHideDocks = new inhouse::TOstrelAutoHideDocks(*this);

    // The cloud keys come from the settings; SetCloudBrowser later replaces them with the
    // browser's keys.
    FCloudIntegration->SetWriteKey(FConfig.WriteKey());
    FCloudIntegration->SetReadKey(FConfig.ReadKey());
    FCloudIntegration->SetOnLoadingStateChanged(
        [this](cloud::TCloudIntegrationListener*, cloud::TVirtualFileLoadingState state) {
            DoOnCloudIntegrationLoadingStateChanged(state);
        });
    // A failed request only refreshes the cloud panel from the keys.
    FCloudIntegration->SetOnRequestFailed([this](const QString&) { UpdateCloudStatus(); });
    CreateTrayIcon();

    StartupProgress(QStringLiteral("Loading viewers ..."));
    auto* viewerDock = new QDockWidget(QStringLiteral("Viewer"), this);
    viewerDock->setObjectName(QStringLiteral("ViewerDock"));
    FViewerToolBox = new TViewerToolBox(viewerDock);
    viewerDock->setWidget(FViewerToolBox);
    AddDockPanel(viewerDock, Qt::BottomDockWidgetArea);
    // The viewer toolbox follows the selection; the destructor removes it again before the window
    // goes.
    FSelection.Add(*FViewerToolBox);
    StartupProgress(QStringLiteral("Initializing main window ..."));
    FToolBoxDocks = std::make_unique<TToolBoxDocks>(*this, *FProject, FSelection, FConfig);
    FToolBoxDocks->SetOnActivateView([this](console::TView* view) { ActivateView(view); });
    // The project manager gets the graph's entries; the destructor sets this back to null before
    // the toolbox docks are detached.
    FProjectManager->SetGraphEntries(&FToolBoxDocks->WatchesGraph().Entries());
    ConnectToolBoxes();
    // The views stay readable however wide the docks are dragged.
    if (QWidget* central = centralWidget())
        central->setMinimumWidth(320);

    StartupProgress(QStringLiteral("Loading projects ..."));
    // The view manager's events are hooked here, before the first view is added below.
    WireViews();
    FViewDialogs = std::make_unique<TViewDialogs>(&FConfig, this);
    FProject->SetViewDialogs(FViewDialogs.get());
    console::TViewManager& views = *FProject->ViewManager();
    // The shared formatters of the settings (the connection log's formatter when one is set).
    views.SetTimeFormatters(
        [this](varlo::TVlDateTime time) {
            // A FFormatTime function takes precedence. Otherwise times are formatted from the
            // settings on every call, so later changes to those settings take effect.
            return FFormatTime ? FFormatTime(time)
                               : console::FormatTimeFromConfig(FConfig.TimeUseSystemDefaults(),
                                                               FConfig.TimeFormatString(), time);
        },
        [](double span) { return console::FormatTimeDiff(span); });
    // The first view, of normal type, sits in the root category, becomes active and is the
    // navigation's starting view.
    console::TView& all = views.Add(QStringLiteral("All Log Entries"), console::vtNormal);
    FProject->RootCategory()->AddView(&all);
    views.SetActiveView(&all);
    FNavigation.SetPreviousView(&all);
    // Column visibility and the time format come from the settings, for the views and for the
    // check marks alike.
    ApplyColumnSettings();

    // On any change to the project list the box is refilled and keeps the shown project selected
    // by name; with <None> shown, <None> stays selected.
    FProjectManager->SetOnChange([this] {
        FillProjectComboBox(FProjectComboBox->currentIndex() > 0 ? FProjectComboBox->currentText() : QString());
    });
    FProjectManager->LoadFromDirectory();
    FillProjectComboBox(QString());

    // While the project is locked for an action, the intake is locked too.
    FProject->SetOnLockForAction([this](bool locked) { FIntake->LockForAction(locked); });
    // Drops are accepted exactly while the intake accepts dragged files.
    FIntake->SetOnAcceptDragFiles([this](bool accept) { setAcceptDrops(accept); });
    setAcceptDrops(FIntake->AcceptDragFiles());

    FDispatcher.SetIgnorePackets(FConfig.IgnorePackets());
    // setChecked fires the toggled handler only when the state changes. The handler then sets the
    // dispatcher again and refreshes both server panels, which exist by now.
    FActions[acIgnorePackets]->setChecked(FConfig.IgnorePackets());
    // The dispatcher calls this on the main thread through its own queued call.
    FDispatcher.SetOnDispatch([this](console::TPacketDispatcher&) { FIntake->DispatchPackets(); });
    // The dispatcher is started only if it is not already running.
    if (!FDispatcher.Running())
        FDispatcher.Start();
    // LoadServers runs once; a second call returns at once.
    LoadServers();

    if (console::TAutoViewRuleManager* rules = FProject->AutoViewRules())
        rules->SetOnCountChange([this](console::TAutoViewRuleManager&) { AutoViewRulesCountChange(); });
    // This also draws the AutoView rules panel with the current rule count.
    SetAutoViewRulesEnabled(FConfig.AutoViewRulesEnabled());
    UpdateTcpListenerStatus();
    UpdatePipeServerStatus();
    ViewPageControlChange();
    RefreshHistoryButtons();

    // UpdateConsole and RefreshHistoryButtons check FCommands for null, because
    // ViewPageControlChange and RefreshHistoryButtons just above run them before this exists.
    FCommands = std::make_unique<TMainCommands>(*this);
    // Pictures are applied again whenever the shared module reports new images.
    ApplyActionPictures();
    if (TSharedDataModule* shared = SharedDataModule())
        connect(shared, &TSharedDataModule::OnImagesChanged, this, &TMainForm::ApplyActionPictures);

    StartupProgress(QStringLiteral("Loading history ..."));
    // The recent files; a first start offers the example logs that are there.
    if (!FConfig.LoadUtf8Strings(QStringLiteral("OpenHistory"), FReopenList)) {
        FReopenList.clear();
        for (const QString& example : console::Constants().ExampleLogFiles)
            if (QFile::exists(example))
                FReopenList << example;
    }
    UpdateRecentMenus();

    const console::TStartSettings start{FConfig.TrayAlwaysShow(), FConfig.TrayStartMinimized(),
                                        FConfig.TrayAutoStartMinimized()};
    // The tray icon is shown at start only where a tray exists and TrayIconVisibleAtStart agrees,
    // judging from the command line and the tray settings.
    if (TrayAvailable() && console::TrayIconVisibleAtStart(FCommandLine, start))
        FTrayIcon->setVisible(true);
    StartupProgress(QStringLiteral("Loading main window ..."));
}

// Shutdown does nothing if it already ran. The commands go first. Then every callback into this
// window is cleared, so that tearing down the project and its views cannot reach the form.
TMainForm::~TMainForm() {
    VL_METHOD();
    Shutdown();
    FCommands.reset();
    // The project goes first: its views tell their widgets, which die with the window.
    console::TViewManager& views = *FProject->ViewManager();
    views.SetOnBeforeDelete(nullptr);
    views.SetOnAfterDelete(nullptr);
    views.SetOnViewAdded(nullptr);
    views.SetOnViewChange(nullptr);
    views.SetOnActiveViewChange(nullptr);
    views.SetOnChange(nullptr);
    views.SetOnLogEntryCount(nullptr);
    views.SetOnSelection(nullptr);
    FProject->SetOnClearAll(nullptr);
    FProject->SetOnBeforeSort(nullptr);
    FProject->SetOnAfterSort(nullptr);
    if (console::TAutoViewRuleManager* rules = FProject->AutoViewRules())
        rules->SetOnCountChange(nullptr);
    FProjectManager->SetOnChange(nullptr);
    FProjectManager->SetGraphEntries(nullptr);
    FSelection.Remove(*FViewerToolBox);
    FToolBoxDocks->Detach();
    FViewPageControl->SetOnChange(nullptr);
    FViewPageControl->SetOnCanCloseTab(nullptr);
    FViewPageControl->SetOnCloseClick(nullptr);
    FViewPageControl->SetOnMenuClick(nullptr);
    // The project manager and the intake were built on *FProject, so they are freed before it.
    FProjectManager.reset();
    FIntake.reset();
    FProject.reset();
}

// Every action belongs to the form and is added to it. The category property records the table's
// category, and an empty shortcut string leaves the action without a shortcut.
QAction* TMainForm::CreateAction(const TActionInfo& info) {
    VL_METHOD();
    auto* action = new QAction(QString::fromLatin1(info.Caption), this);
    action->setObjectName(QString::fromLatin1(info.Name));
    action->setProperty("category", QString::fromLatin1(info.Category));
    SetHint(action, QString::fromLatin1(info.Hint));
    if (*info.ShortCut)
        action->setShortcut(QKeySequence(QString::fromLatin1(info.ShortCut)));
    action->setCheckable(info.Checkable);
    addAction(action); // shortcuts work without the menus too
    return action;
}

// Each table covers one id range: entry k of a table becomes action first+k, so a table's order
// must match its range.
void TMainForm::CreateActions() {
    VL_METHOD();
    static_assert(std::size(kActions) == acAbout + 1);
    const auto create = [this](const TActionInfo* infos, int first, int last) {
        for (int id = first; id <= last; ++id)
            FActions[static_cast<size_t>(id)] = CreateAction(infos[id - first]);
    };
    create(kActions, 0, acAbout);
    create(kEditActions, acCopy, acClearViewRules);
    create(kNavigateActions, acJumpToMatchingEntry, acGotoBookmark9);
    create(kMenuActions, acCreateView, acCheckForUpdates);
    ConnectEditActions();
    ConnectNavigateActions();
    ConnectMenuActions();
    const auto on = [this](TActionId id, auto handler) { connect(FActions[id], &QAction::triggered, this, handler); };

    on(acOpenLogFile, [this] { OpenLogFile(); });
    on(acSaveLogFile, [this] { SaveLogFile(); });
    on(acSaveCustomLogFile, [this] {
        if (FOnSaveCustomLogFile)
            FOnSaveCustomLogFile();
    });
    // Disabled until SetOnSaveCustomLogFile supplies a handler.
    FActions[acSaveCustomLogFile]->setEnabled(false);
    on(acExportLog, [this] { UserExportLog(this, *FProject, FConfig); });
    on(acSendLog, [this] { SendLog(this, *FProject, FConfig); });
    on(acForwardLog, [this] { UserForwardLog(this, *FProject, FConfig); });
    on(acSortPackets, [this] {
        // The sort's dialog runs through the commands' RunDialog; FCommands exists by the time the
        // action can be triggered.
        SortPackets(this, *FProject, [this](QDialog& form) { return FCommands->RunDialog(form); });
    });
    on(acNewView, [this] { FProject->NewView(nullptr); });
    on(acEditView, [this] { FProject->EditView(nullptr); });
    on(acCloneView, [this] { FProject->CloneView(); });
    on(acReloadLastLogFile, [this] { ReloadLastLogFile(); });
    // Disabled until ProjectLoadLogFile records a file.
    FActions[acReloadLastLogFile]->setEnabled(false);

    // Switching a server off that has clients asks first; No leaves everything as it is.
    const auto confirmOff = [this](bool enabled, int clients, const QString& server, TActionId id) {
        if (!enabled || clients == 0 ||
            inhouse::Dialogs().AskYesNo(inhouse::mtConfirmation,
                                        QStringLiteral("There are %1 clients connected. Really disable the %2 "
                                                       "server and disconnect all clients?")
                                            .arg(clients)
                                            .arg(server),
                                        0) == inhouse::mrYes)
            return true;
        console::SelfLog("Main", console::skMessage, QStringLiteral("No confirmation"));
        FActions[id]->setChecked(enabled);
        return false;
    };
    on(acTcpServerEnabled, [this, confirmOff] {
        if (confirmOff(FTcpServerEnabled, FTcpListener->ClientCount(), QStringLiteral("TCP"), acTcpServerEnabled))
            ApplyTcpServerEnabled(!FTcpServerEnabled);
        // Whatever happened, the check mark shows the real state; for example, it stays unchecked
        // when a start failed and ApplyTcpServerEnabled reported the failure.
        FActions[acTcpServerEnabled]->setChecked(FTcpServerEnabled);
    });
    on(acPipeServerEnabled, [this, confirmOff] {
        if (confirmOff(FPipeServerEnabled, FPipeServer->ClientCount(), QStringLiteral("pipe"), acPipeServerEnabled))
            ApplyPipeServerEnabled(!FPipeServerEnabled);
        FActions[acPipeServerEnabled]->setChecked(FPipeServerEnabled);
    });
    // FOnShowOptions takes a page number. The two options actions stay disabled until
    // SetOnShowOptions supplies a handler.
    on(acTcpOptions, [this] {
        if (FOnShowOptions)
            FOnShowOptions(4);
    });
    on(acPipeOptions, [this] {
        if (FOnShowOptions)
            FOnShowOptions(5);
    });
    FActions[acTcpOptions]->setEnabled(false);
    FActions[acPipeOptions]->setEnabled(false);
    // Connected to toggled rather than triggered, so checking it from code, as the constructor
    // does, also reaches the dispatcher and the panels.
    connect(FActions[acIgnorePackets], &QAction::toggled, this, [this](bool checked) {
        FDispatcher.SetIgnorePackets(checked);
        UpdateTcpListenerStatus();
        UpdatePipeServerStatus();
    });
    on(acConnectionLog, [this] { ShowConnectionLog(); });
    on(acHideToTray, [this] { HideApp(); });
    on(acExit, [this] {
        // FExiting makes closeEvent accept the close instead of hiding the window to the tray.
        FExiting = true;
        close();
    });
    on(acRestore, [this] {
        // Restore from the tray menu does nothing while the window is visible.
        if (!isVisible())
            RestoreApp();
    });

    on(acSaveProject, [this] { SaveProject(); });
    on(acDeleteProject, [this] { DeleteProject(); });
    on(acAutoViewRules, [this] { FProject->EditAutoViews(); });
    on(acAutoViewRulesEnabled, [this] { SetAutoViewRulesEnabled(!FAutoViewRulesEnabled); });

    on(acBackward, [this] {
        // Backward is told the current view and Forward is not; the buttons are then refreshed
        // from the new history position.
        FNavigation.Backward(ActiveView());
        RefreshHistoryButtons();
    });
    on(acForward, [this] {
        FNavigation.Forward();
        RefreshHistoryButtons();
    });
    // Views the history moves to are activated through ActivateView.
    FNavigation.SetOnActivateView([this](console::TView* view) { ActivateView(view); });

    on(acCloseView, [this] { CloseView(ActiveView()); });
    on(acCloseOtherViews, [this] { CloseOtherViews(); });
    on(acMakeViewPersistent, [this] {
        console::TView* view = ActiveView();
        // Only views not of normal type can be made persistent; a normal view or no view is left
        // alone.
        if (!view || view->ViewType() == console::vtNormal)
            return;
        view->MakePersistent();
        UpdateCloseViewAction();
    });
    // Moves the active tab by delta with wrap-around. Adding count keeps the sum non-negative, and
    // no active page counts as index 0. With 4 tabs: from 3, +1 gives (3+1+4)%4 = 0; from 0, -1
    // gives 3.
    const auto step = [this](int delta) {
        const int count = FViewPageControl->PageCount();
        if (count == 0)
            return;
        const int index = FViewPageControl->ActivePageIndex();
        FViewPageControl->SetActivePageIndex(((index < 0 ? 0 : index) + delta + count) % count);
    };
    on(acNextView, [step] { step(1); });
    on(acPreviousView, [step] { step(-1); });
    // Qt has already flipped the check mark. With no view, UpdateViewFiltersAction puts it back,
    // disabled and unchecked. Otherwise the view's rules follow the mark and the view is reloaded
    // under a wait cursor.
    on(acViewFiltersEnabled, [this] {
        console::TView* view = ActiveView();
        if (!view) {
            UpdateViewFiltersAction();
            return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        view->SetRulesEnabled(FActions[acViewFiltersEnabled]->isChecked());
        view->ReloadAll();
        QApplication::restoreOverrideCursor();
        UpdateViewFiltersAction();
    });
    for (const auto& [id, column] : kColumnActions) {
        // Copied out, because a lambda cannot capture a structured binding before C++20.
        const int c = column;
        connect(FActions[id], &QAction::toggled, this,
                [this, c](bool checked) { FProject->ViewManager()->SetShowColumn(c, checked); });
    }
    // A QActionGroup is exclusive by default, so at most one time format shows as checked.
    auto* timeFormats = new QActionGroup(this);
    for (const auto& [id, format] : kTimeFormatActions) {
        const console::TTimeFormat f = format;
        timeFormats->addAction(FActions[id]);
        on(id, [this, f] { FProject->ViewManager()->SetTimeFormat(f); });
    }
    connect(FActions[acAutoScrollViews], &QAction::toggled, this,
            [this](bool checked) { FProject->ViewManager()->SetAutoScroll(checked); });
    on(acAbout, [this] { ShowAbout(); });
}

// Builds the menu bar and the popups; in each id list, -1 stands for a separator. TMainCommands
// looks up its menus and anchor items by the object names set here, so renaming one moves its
// commands or drops them.
void TMainForm::CreateMenus() {
    VL_METHOD();
    const auto add = [this](QMenu* menu, std::initializer_list<int> ids) {
        for (int id : ids) {
            if (id < 0)
                menu->addSeparator();
            else
                menu->addAction(FActions[static_cast<size_t>(id)]);
        }
    };
    FRecentMenu = new QMenu(QStringLiteral("Open &Recent"), this);
    FRecentMenu->setObjectName(QStringLiteral("RecentMenu"));
    // The recent files submenu hangs off the Open Recent action; UpdateRecentMenus fills it.
    FActions[acOpenRecent]->setMenu(FRecentMenu);

    // Items the command groups of TMainCommands go in front of: Insert Comment before
    // Insert Separator, Edit Title before the colours, the searches before Backward, Browse
    // History before the jumps, printing before Exit, Configure Tools before the builder.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    add(file, {acOpenLogFile, acOpenRecent, acSaveLogFile, acSaveCustomLogFile, acReloadLastLogFile, -1,
               acSortPackets, acExportLog, acForwardLog, acSendLog, -1, acTcpServerEnabled,
               acPipeServerEnabled, acIgnorePackets, acConnectionLog, -1, acHideToTray, -1, acExit});

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    add(edit, {acCopy, acInsertSeparator, acInsertResetCallstack, acSetBackgroundColor, acDelete, -1, acSaveProject,
               acDeleteProject, -1, acAutoViewRules, acAutoViewRulesEnabled, acApplyBuiltinRule, -1, acClear,
               acResetConsole});

    QMenu* navigate = menuBar()->addMenu(QStringLiteral("&Navigate"));
    navigate->setObjectName(QStringLiteral("NavigateMenu"));
    add(navigate, {acBackward, acForward, acJumpToMatchingEntry, acJumpToMethodStart, acJumpToMethodEnd, -1,
                   acNavigateFirst, acNavigatePrevious, acNavigateLogEntryType, acNavigateNext, acNavigateLast, -1,
                   acJumpToProcessEntry, acJumpToThreadEntry, -1, acToggleBookmark, acGotoBookmark});

    FColumnsMenu = new QMenu(QStringLiteral("Log Entr&y Details"), this);
    FColumnsMenu->setObjectName(QStringLiteral("LogEntryDetailsMenu"));
    add(FColumnsMenu, {acShowID, -1, acShowApplication, acShowSession, acShowHostname, acShowProcessId,
                       acShowThreadId, acShowTime, -1, acTimeAsTimestamp, acTimeAsDifference, acTimeAsOffset});
    // The columns menu is reached through Log Entry Details and, from a view's header, as a popup
    // of its own.
    FActions[acLogEntryDetails]->setMenu(FColumnsMenu);
    auto* autoScroll = new QMenu(QStringLiteral("A&uto Scroll"), this);
    autoScroll->setObjectName(QStringLiteral("AutoScrollMenu"));
    add(autoScroll, {acAutoScrollViews, acAutoScrollProcessFlow});
    FActions[acAutoScroll]->setMenu(autoScroll);

    // The docks' toggles come first (AddDockPanel), then the toolbox commands
    // (AddToolboxCommand); empty sections leave no double separator.
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    view->setSeparatorsCollapsible(true);
    FViewMenu = view;
    FDockPanelsSeparator = view->addSeparator();
    FDockPanelsSeparator->setObjectName(QStringLiteral("DockPanelsSeparator"));
    FToolboxCommandsEnd = view->addSeparator();
    FToolboxCommandsEnd->setObjectName(QStringLiteral("ToolboxCommandsSeparator"));
    add(view, {acNewView, acEditView, acCloseView, acCloseOtherViews, acCloneView, -1, acViewFiltersEnabled, -1,
               acCreateView, acLogEntryDetails, acAutoScroll});

    // Configure Tools and the tools themselves follow with TMainCommands.
    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("ToolsMenu"));
    add(tools, {acOptions, acConfigurationBuilder});
    FBuilderSeparator = tools->addSeparator();
    // The builder's separator shows only when the builder command does.
    FBuilderSeparator->setVisible(FActions[acConfigurationBuilder]->isVisible());

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    add(help, {acVarloHelp, -1, acMakerWebSite, acVarloOnline, acHaveAQuestion, acCheckForUpdates, -1, acAbout});

    // Filled afresh by ViewsMenu on each use.
    FViewsMenu = new QMenu(this);
    FViewsMenu->setObjectName(QStringLiteral("ViewsMenu"));
    FViewTabsPopup = new QMenu(this);
    FViewTabsPopup->setObjectName(QStringLiteral("ViewTabsPopupMenu"));
    add(FViewTabsPopup, {acNewView, acEditView, acCloseView, acCloseOtherViews, acCloneView, -1,
                         acViewFiltersEnabled});

    // The popup of a view's rows; TMainCommands places some of its commands here in front of named
    // items.
    FRowsPopup = new QMenu(this);
    FRowsPopup->setObjectName(QStringLiteral("ViewRowsPopupMenu"));
    add(FRowsPopup, {acCopy, acInsertSeparator, acDelete, acClearLogEntries, -1, acToggleBookmark, acGotoBookmark,
                     -1, acNewView, acEditView, acCloseView, acCloseOtherViews, acCloneView, -1,
                     acViewFiltersEnabled, -1, acCreateView, acLogEntryDetails, -1, acResetConsole});
    FRowsPopup->insertMenu(FActions[acDelete], FColorPopup);
}

void TMainForm::CreateToolBar() {
    VL_METHOD();
    // Its commands are the bar manager's (TMainCommands, MainCommandsBars.cpp).
    QToolBar* bar = addToolBar(QStringLiteral("Main"));
    bar->setObjectName(QStringLiteral("MainToolBar"));
    bar->setIconSize(QSize(16, 16)); // the size the pictures are drawn for
}

// The tray menu offers Restore, its default item, and Exit; a double click on the icon restores
// the window only when it is hidden.
void TMainForm::CreateTrayIcon() {
    VL_METHOD();
    FTrayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/ui/VarloConsole.svg")), this);
    FTrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    FTrayIcon->setToolTip(QStringLiteral("Varlo"));
    FTrayMenu = new QMenu(this);
    FTrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    FTrayMenu->addAction(FActions[acRestore]);
    FTrayMenu->setDefaultAction(FActions[acRestore]);
    FTrayMenu->addSeparator();
    FTrayMenu->addAction(FActions[acExit]);
    FTrayIcon->setContextMenu(FTrayMenu);
    connect(FTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick && !isVisible())
            RestoreApp();
    });
}

bool TMainForm::TrayAvailable() const {
    VL_METHOD();
    // FTrayAvailable is a function set in the constructor; an empty one counts as no tray.
    return FTrayAvailable && FTrayAvailable();
}

void TMainForm::HideApp() {
    VL_METHOD();
    if (!TrayAvailable()) {
        // Without a notification area nothing would bring a hidden window back.
        showMinimized();
        return;
    }
    FTrayIcon->setVisible(true);
    hide();
}

void TMainForm::RestoreApp() {
    VL_METHOD();
    show();
    // The minimised flag is cleared, so a window hidden while minimised comes back normal.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    // The icon is hidden again unless the settings keep it always shown.
    if (!FConfig.TrayAlwaysShow())
        FTrayIcon->setVisible(false);
}

void TMainForm::SetOnSaveCustomLogFile(std::function<void()> handler) {
    VL_METHOD();
    FOnSaveCustomLogFile = std::move(handler);
    // The action is enabled exactly while a handler is set; an empty handler disables it again.
    FActions[acSaveCustomLogFile]->setEnabled(static_cast<bool>(FOnSaveCustomLogFile));
}

// Maps the view manager's and the project's events onto the tabs, the status bar and the
// selection; the destructor clears each of these again.
void TMainForm::WireViews() {
    VL_METHOD();
    console::TViewManager& views = *FProject->ViewManager();
    views.SetOnViewAdded([this](console::TView& view) {
        // A view that already has a tab gets no second one.
        if (TabIndexOf(&view) < 0)
            CreateViewTab(view);
    });
    views.SetOnViewChange([this](console::TView& view) {
        const int index = TabIndexOf(&view);
        // A renamed view updates its tab's caption; views without a tab are ignored.
        if (index >= 0)
            FViewPageControl->GetPages(index)->SetTabCaption(view.Title());
    });
    views.SetOnLogEntryCount([this](console::TView& view) {
        // Only the active view's count is shown.
        if (&view == ActiveView())
            ShowLogEntryCount();
    });
    views.SetOnBeforeDelete([this](console::TView& view) {
        // Deleting the sheet also deletes the view widget, which is its child. The loop breaks
        // right after the erase, because the iterator is invalid from then on.
        FNavigation.BeforeDeleteView(view);
        RefreshHistoryButtons();
        for (auto it = FViewWidgets.begin(); it != FViewWidgets.end(); ++it) {
            if (it->first == &view) {
                QWidget* sheet = it->second->parentWidget();
                // Out of the list first: the page control's change event looks the view up.
                FViewWidgets.erase(it);
                delete sheet;
                break;
            }
        }
    });
    views.SetOnAfterDelete([this] {
        // After the delete, the active tab decides the active view, and then navigation learns
        // which view is active now.
        ViewPageControlChange();
        FNavigation.AfterDeleteView(ActiveView());
        RefreshHistoryButtons();
    });
    views.SetOnActiveViewChange([this](console::TView* view) {
        const int index = TabIndexOf(view);
        // Switches tabs only when the view's tab is not already the active one.
        if (index >= 0 && index != FViewPageControl->ActivePageIndex())
            FViewPageControl->SetActivePageIndex(index);
    });
    views.SetOnChange([this](console::TViewManager&) { ViewsChange(); });
    views.SetOnSelection([this](console::TView& view, bool forced) { ViewSelection(view, forced); });
    views.SetAutoScroll(FConfig.AutoScroll());
    FActions[acAutoScrollViews]->setChecked(FConfig.AutoScroll());

    FProject->SetOnClearAll([this](console::TProject&) {
        // Everything is gone: the numbers start at 1 again and the pooled names go.
        inhouse::TOstrelStringPool::Clear();
        console::TLogEntryIDManager::Reset();
        setWindowTitle(console::kMainFormCaption);
        FLastSelectedLogEntry = nullptr;
        FSelection.Clear();
    });
    // The sort empties and refills the views: nothing may go on showing an old row's entry.
    FProject->SetOnBeforeSort([this](console::TProject&) {
        FLastSelectedLogEntry = nullptr;
        FSelection.Clear();
    });
    // After the sort, everything tied to the selection and the close-view actions is refreshed.
    FProject->SetOnAfterSort([this](console::TProject&) { UpdateConsole(true); });

    FViewPageControl->SetOnChange([this] { ViewPageControlChange(); });
    FViewPageControl->SetOnCanCloseTab([this](bool& canClose) {
        const console::TView* view = ActiveView();
        // The answer comes from the active view's close rules; with no active view, the tab cannot
        // close.
        canClose = view && CanCloseView(*view);
    });
    FViewPageControl->SetOnCloseClick([this](int index) {
        // Finds the view whose widget sits on the clicked page; an index out of range does
        // nothing.
        if (index >= 0 && index < FViewPageControl->PageCount()) {
            for (const auto& [view, widget] : FViewWidgets)
                if (widget->parentWidget() == FViewPageControl->GetPages(index)) {
                    CloseView(view);
                    return;
                }
        }
    });
    // The page control's menu button lists every view.
    FViewPageControl->SetOnMenuClick([this] { Popup(ViewsMenu()); });
}

// The sheet is made without a parent, and AddPage puts it into the page control. Before the first
// show no font is applied here, because showEvent schedules UpdateAreaFonts, which applies the
// font to every widget.
void TMainForm::CreateViewTab(console::TView& view) {
    VL_METHOD();
    auto* sheet = new inhouse::TOstrelTabSheet;
    sheet->SetTabCaption(view.Title());
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* widget = new TViewWidget(sheet);
    widget->setObjectName(QStringLiteral("ViewWidget"));
    widget->SetView(&view);
    // Light row colours would hide the light text of the dark style.
    widget->SetDarken([](const QColor& color) {
        return inhouse::ToQColor(GetAppearanceManager().DarkenColorIfDarkStyle(inhouse::FromQColor(color)));
    });
    // A right click in the rows shows the rows' popup; in the header it shows the columns menu.
    connect(widget, &TViewWidget::PopupMenuRequested, this, [this] { Popup(FRowsPopup); });
    connect(widget, &TViewWidget::HeaderPopupMenuRequested, this, [this] { Popup(FColumnsMenu); });
    layout->addWidget(widget);
    FViewWidgets.emplace_back(&view, widget);
    FViewPageControl->AddPage(sheet);
    FollowAppearance(*widget, *sheet);
    if (FFirstShown)
        ApplyViewFont(*widget);
}

int TMainForm::TabIndexOf(const console::TView* view) const {
    VL_METHOD();
    // Gives -1 for a view with no tab. The cast relies on each widget's parent being the tab sheet
    // that CreateViewTab made.
    for (const auto& [v, widget] : FViewWidgets)
        if (v == view)
            return static_cast<inhouse::TOstrelTabSheet*>(widget->parentWidget())->PageIndex();
    return -1;
}

console::TView* TMainForm::ActiveView() const {
    return FProject ? FProject->ViewManager()->ActiveView() : nullptr;
}

void TMainForm::ActivateView(console::TView* view) {
    VL_METHOD();
    // A null view, or one the view manager no longer holds, is ignored. The tab is switched before
    // the manager's active view is set.
    if (!view || FProject->ViewManager()->IndexOf(view) < 0)
        return;
    const int index = TabIndexOf(view);
    if (index >= 0)
        FViewPageControl->SetActivePageIndex(index);
    FProject->ViewManager()->SetActiveView(view);
}

TViewWidget* TMainForm::ActiveViewWidget() const {
    const console::TView* active = ActiveView();
    for (const auto& [view, widget] : FViewWidgets)
        if (view == active)
            return widget;
    return nullptr;
}

QMenu* TMainForm::ViewsMenu() {
    VL_METHOD();
    // Rebuilt on every call; clear() deletes the old items the menu owns, and their connections go
    // with them.
    FViewsMenu->clear();
    const console::TViewManager& views = *FProject->ViewManager();
    for (int i = 0; i < views.Count(); ++i) {
        console::TView* view = &views.Views(i);
        // Titles come from outside: no mnemonics.
        QAction* item = FViewsMenu->addAction(QString(view->Title()).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // Each & is doubled: a title "A&B" becomes "A&&B" and shows as A&B.
        item->setCheckable(true);
        // The active view carries the check mark.
        item->setChecked(view == views.ActiveView());
        SetHint(item, QStringLiteral("Activate View|Activate the view"));
        if (const TSharedDataModule* shared = SharedDataModule())
            item->setIcon(shared->ViewImageList().Icon(console::ViewTypeImageIndex(view->ViewType())));
        connect(item, &QAction::triggered, this, [this, view] { ActivateView(view); });
    }
    return FViewsMenu;
}

void TMainForm::ViewPageControlChange() {
    VL_METHOD();
    // While closing, tab changes caused by the teardown are logged and ignored.
    if (FClosing) {
        console::SelfLog("Main", console::skWarning, QStringLiteral("Closing.."));
        return;
    }
    const inhouse::TOstrelTabSheet* page = FViewPageControl->ActivePage();
    // The active tab decides the active view; with no active page, the view manager's active view
    // stays as it is.
    for (const auto& [view, widget] : FViewWidgets)
        if (page && widget->parentWidget() == page) {
            FProject->ViewManager()->SetActiveView(view);
            break;
        }
    // Navigation, toolboxes, the count and the dependent actions then follow the new active view.
    FNavigation.ActiveViewChanged(ActiveView());
    FToolBoxDocks->ActiveViewChanged(ActiveView());
    ShowLogEntryCount();
    UpdateConsole(true);
    RefreshHistoryButtons();
}

void TMainForm::ViewsChange() {
    VL_METHOD();
    if (FClosing) {
        console::SelfLog("Main", console::skWarning, QStringLiteral("Closing.."));
        return;
    }
    UpdateViewFiltersAction();
    UpdateCloseViewAction();
    ShowLogEntryCount();
}

void TMainForm::ViewSelection(console::TView& view, bool forced) {
    VL_METHOD();
    // Selections in views other than the active one, and any made during closing, are ignored.
    if (FClosing || &view != ActiveView())
        return;
    console::TLogEntry* entry = view.ActiveLogEntry();
    // A full update runs when forced, when the entry changed, or when UpdateConsole ran since the
    // last full update; otherwise only the details and the count are refreshed.
    if (forced || entry != FLastSelectedLogEntry || FUpdatedSinceViewSelection) {
        FLastSelectedLogEntry = entry;
        if (entry && entry->LogEntryType() == console::ltAdjacentVirtualFileReference) {
            // Followed once: the retyped entry shows as a used reference.
            const QString id = cloud::TAdjacentVirtualFileReferenceHelper::GetId(*entry);
            // The entry is retyped before the request, so selecting it again requests nothing.
            // FRequestVirtualFile, when set, takes the request instead of the cloud integration.
            entry->SetLogEntryTypeValue(console::ltInactiveAdjacentVirtualFileReference);
            if (FRequestVirtualFile)
                FRequestVirtualFile(id);
            else
                FCloudIntegration->RequestFile(id);
            if (TViewWidget* widget = ActiveViewWidget())
                widget->viewport()->update();
        }
        // UpdateConsole sets FUpdatedSinceViewSelection. Clearing it right afterwards means only
        // updates from elsewhere force the next full update.
        UpdateConsole(false);
        FUpdatedSinceViewSelection = false;
    } else {
        UpdateDetails();
    }
}

// Refreshes everything tied to the active view's selection. The close-view actions are updated
// only on request, since CloseViewStates depends on the views and not on the selection.
void TMainForm::UpdateConsole(bool updateCloseViewAction) {
    UpdateViewer();
    UpdateDetails();
    UpdateViewFiltersAction();
    if (updateCloseViewAction)
        UpdateCloseViewAction();
    UpdateEntryActions();
    if (FCommands)
        FCommands->UpdateSensitiveActions();
    FUpdatedSinceViewSelection = true;
}

void TMainForm::UpdateViewer() {
    const console::TView* view = ActiveView();
    // With no view nothing is selected, and whatever follows the selection is cleared.
    FSelection.Select(view ? view->ActiveLogEntry() : nullptr);
}

void TMainForm::UpdateDetails() {
    FToolBoxDocks->SelectionOnlyChanged();
    ShowLogEntryCount();
}

void TMainForm::UpdateViewFiltersAction() {
    const console::TView* view = ActiveView();
    FActions[acViewFiltersEnabled]->setEnabled(view != nullptr);
    // Unchecked as well as disabled when there is no view.
    FActions[acViewFiltersEnabled]->setChecked(view && view->RulesEnabled());
}

bool TMainForm::CanCloseView(const console::TView& view) const {
    VL_METHOD();
    return console::CanCloseView(view, *FProject->ViewManager());
}

void TMainForm::UpdateCloseViewAction() {
    VL_METHOD();
    // One computation decides all three actions and the tabs' close buttons.
    const console::TCloseViewStates states = console::CloseViewStates(*FProject->ViewManager());
    FActions[acCloseView]->setEnabled(states.CloseView);
    FActions[acCloseOtherViews]->setEnabled(states.CloseOtherViews);
    FActions[acMakeViewPersistent]->setEnabled(states.MakeViewPersistent);
    FViewPageControl->UpdateCanCloseTab();
}

void TMainForm::CloseView(console::TView* view) {
    VL_METHOD();
    // Null, and views that CanCloseView rejects, are left open.
    if (view && CanCloseView(*view))
        FProject->DeleteView(view);
}

void TMainForm::CloseOtherViews() {
    VL_METHOD();
    console::TView* active = ActiveView();
    // The action's enabled state, kept by UpdateCloseViewAction, decides whether the other views
    // may be closed.
    if (!active || !FActions[acCloseOtherViews]->isEnabled())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    console::TViewManager& views = *FProject->ViewManager();
    FProject->BeginUpdate();
    // Deleting from the end keeps the indexes still to visit valid; BeginUpdate and EndUpdate
    // bracket the deletes as one change.
    for (int i = views.Count() - 1; i >= 0; --i)
        if (&views.Views(i) != active)
            views.Delete(i);
    FProject->EndUpdate();
    QApplication::restoreOverrideCursor();
}

void TMainForm::RefreshHistoryButtons() {
    VL_METHOD();
    FActions[acBackward]->setEnabled(FNavigation.CanGoBackward());
    FActions[acForward]->setEnabled(FNavigation.CanGoForward());
    if (FCommands)
        FCommands->UpdateHistoryActions();
}

void TMainForm::ProjectLoadLogFile(const QString& fileName) {
    VL_METHOD();
    // The file joins the recent list, becomes the file Reload loads, and shows in the caption.
    console::AddRecentFile(FReopenList, fileName);
    UpdateRecentMenus();
    FLastLogFile = fileName;
    FActions[acReloadLastLogFile]->setEnabled(true);
    ShowLoadedFileInCaption(fileName);
}

void TMainForm::ShowLoadedFileInCaption(const QString& fileName) {
    VL_METHOD();
    setWindowTitle(console::LoadedFileCaption(windowTitle(), fileName));
}

void TMainForm::UpdateRecentMenus() {
    VL_METHOD();
    FRecentMenu->clear();
    // Each item captures its own path, so it opens that file even after the list changes.
    for (const QString& file : FReopenList) {
        QAction* item = FRecentMenu->addAction(QString(file).replace(QLatin1Char('&'), QStringLiteral("&&")));
        SetHint(item, QStringLiteral("Reopen|Reopen the selected file"));
        connect(item, &QAction::triggered, this, [this, file] { OpenFiles({file}); });
    }
    FActions[acOpenRecent]->setEnabled(!FReopenList.isEmpty());
    FToolBoxDocks->Tasks().UpdateRecentLogFiles(FReopenList);
    // Every tool bar holding the Open action gets the recent list as its drop-down.
    for (QToolBar* bar : findChildren<QToolBar*>())
        if (auto* open = qobject_cast<QToolButton*>(bar->widgetForAction(FActions[acOpenLogFile]))) {
            // No drop-down while there is nothing to reopen.
            open->setMenu(FReopenList.isEmpty() ? nullptr : FRecentMenu);
            open->setPopupMode(FReopenList.isEmpty() ? QToolButton::DelayedPopup : QToolButton::MenuButtonPopup);
        }
}

void TMainForm::OpenLogFile() {
    VL_METHOD();
    inhouse::TFileDialogRequest request;
    request.Parent = this;
    request.Caption = QStringLiteral("Open Log File");
    request.Filter = kLogFileFilter;
    request.DefaultSuffix = QStringLiteral("vlg");
    const QStringList files = inhouse::Dialogs().GetOpenFileNames(request);
    // An empty list means the dialog was cancelled.
    if (!files.isEmpty())
        OpenFiles(files);
}

void TMainForm::OpenFiles(const QStringList& files) {
    VL_METHOD();
    if (files.isEmpty())
        return;
    // Without a file opener, the user is told and nothing loads.
    if (!FFileOpener) {
        inhouse::Dialogs().ShowMessageBox(inhouse::mtInformation,
                                          QStringLiteral("Opening log files is not available in this build."), 0);
        return;
    }
    console::TActionHold hold(*FProject);
    FFileOpener->OpenFiles(files);
}

void TMainForm::SaveLogFile() {
    VL_METHOD();
    inhouse::TFileDialogRequest request;
    request.Parent = this;
    request.Caption = QStringLiteral("Save Log File");
    request.Filter = kLogFileFilter;
    request.DefaultSuffix = QStringLiteral("vlg");
    const QString file = inhouse::Dialogs().GetSaveFileName(request);
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    console::TActionHold hold(*FProject);
    try {
        // Errors thrown while the progress window is built or the file is saved are shown in an
        // error box.
        TProgressWindow progress(this);
        console::TLogFiles files(*FProject, progress);
        files.SaveLogFile(file);
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TMainForm::ReloadLastLogFile() {
    VL_METHOD();
    if (FLastLogFile.isEmpty())
        return;
    const QString file = FLastLogFile;
    console::TActionHold hold(*FProject);
    // Everything is cleared before the reload, under the same action hold.
    FProject->ClearAll();
    // An empty project: no reset question.
    OpenFiles({file});
}

bool TMainForm::DropFiles(const QStringList& files) {
    VL_METHOD();
    // Returns false when the intake refuses files; an empty list still counts as handled.
    if (!FIntake->AcceptDragFiles())
        return false;
    if (!files.isEmpty())
        OpenFiles(files);
    return true;
}

namespace {

QStringList LocalFiles(const QMimeData* data) {
    QStringList files;
    // Only local file URLs count; null data gives an empty list.
    if (data)
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    // A drag is accepted only while the intake accepts files and the drag carries at least one
    // local file.
    if (FIntake->AcceptDragFiles() && !LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty() || !FIntake->AcceptDragFiles())
        return;
    event->acceptProposedAction();
    // The load runs its own message loop: not inside the drag source's drop.
    QMetaObject::invokeMethod(this, [this, files] { DropFiles(files); }, Qt::QueuedConnection);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Everything below runs on the first show only.
    if (FFirstShown)
        return;
    FFirstShown = true;
    UpdateCloudStatus();
    // The fonts are applied on the next event loop pass.
    QTimer::singleShot(0, this, &TMainForm::UpdateAreaFonts);
    StartupProgress(QStringLiteral("Loading toolbox settings ..."));
    // The layout is loaded before the last project.
    LoadWindowLayout();
    LoadLastProject();
    // Only now does choosing a project load it.
    connect(FProjectComboBox, &QComboBox::currentIndexChanged, this, [this] {
        // FUpdatingProjectCombo also keeps refills of the box from loading a project.
        if (!FUpdatingProjectCombo)
            LoadChosenProject();
    });
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Runs once, the first time the window becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !FFirstActivated) {
        FFirstActivated = true;
        // History recording starts with the first activation.
        FNavigation.FirstActivation();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The close goes ahead when exiting, when the settings do not ask to minimise instead, or when
    // there is no tray. Otherwise the project may be cleared, as the settings say, the window goes
    // to the tray, and the close is ignored.
    if (FExiting || !FConfig.TrayMinimizeInsteadClose() || !TrayAvailable()) {
        console::SelfLog("Main", console::skMessage, QStringLiteral("CanClose: true"));
        event->accept();
        return;
    }
    console::SelfLog("Main", console::skMessage, QStringLiteral("CanClose: false"));
    if (FConfig.ResetOnMinimize())
        FProject->ClearAll();
    HideApp();
    event->ignore();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FViewPageControl && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A right click above the pages' content area lands on the tab strip; it opens the tabs'
        // popup and the event is consumed.
        if (mouse->button() == Qt::RightButton && mouse->position().y() < FViewPageControl->Rules().ContentTop()) {
            Popup(FViewTabsPopup);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::PromptProjectName(const QString& caption, const QStringList& names, bool dropDownList,
                                  QString& name) {
    VL_METHOD();
    // A set FProjectPrompt takes over the dialog entirely.
    if (FProjectPrompt)
        return FProjectPrompt(caption, names, dropDownList, name);
    TProjectEditForm form(this);
    form.setWindowTitle(caption);
    form.SetDropDownList(dropDownList);
    if (dropDownList)
        form.SetHelpContext(94);
    form.ProjectComboBox()->addItems(names);
    form.ProjectComboBox()->setCurrentText(name);
    // Cancel returns false and leaves name untouched.
    if (form.exec() != QDialog::Accepted)
        return false;
    name = form.ProjectName();
    return true;
}

void TMainForm::FillProjectComboBox(const QString& selectName) {
    VL_METHOD();
    // Filling the box is not the user's choice: nothing loads meanwhile.
    FUpdatingProjectCombo = true;
    FProjectComboBox->clear();
    FProjectComboBox->addItem(kNoProject);
    for (const console::TProjectEntry& entry : FProjectManager->Projects())
        FProjectComboBox->addItem(entry.Name);
    int index = 0;
    // The search starts at 1, so <None> is never matched by name, and no match selects <None>; if
    // two items match, the later one wins.
    for (int i = 1; i < FProjectComboBox->count(); ++i)
        if (FProjectComboBox->itemText(i) == selectName)
            index = i;
    FProjectComboBox->setCurrentIndex(index);
    FUpdatingProjectCombo = false;
    // Delete Project is usable only while projects exist.
    FActions[acDeleteProject]->setEnabled(!FProjectManager->Projects().empty());
}

void TMainForm::SaveProject() {
    VL_METHOD();
    QStringList names;
    FProjectManager->AddProjectList(names);
    // The shown project's name is the default; with <None> shown, the prompt starts empty.
    QString name = FProjectComboBox->currentIndex() > 0 ? FProjectComboBox->currentText() : QString();
    if (!PromptProjectName(QStringLiteral("Save Project"), names, false, name))
        return;
    name = name.trimmed();
    // Never a path: the name becomes a file name in the projects folder.
    const QString error = console::ProjectNameError(name);
    if (!error.isEmpty()) {
        inhouse::Dialogs().ShowErrorBox(error);
        return;
    }
    try {
        // A save error is shown and leaves the box unchanged.
        FProjectManager->SaveProject(name);
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    // The box is refilled with the saved project selected.
    FillProjectComboBox(name);
}

void TMainForm::DeleteProject() {
    VL_METHOD();
    QStringList names;
    FProjectManager->AddProjectList(names);
    if (names.isEmpty())
        return;
    const QString shown = FProjectComboBox->currentIndex() > 0 ? FProjectComboBox->currentText() : QString();
    // Preselects the shown project, or the first one when <None> is shown. For example, with
    // projects A and B and B shown, deleting B selects <None> and deleting A keeps B.
    QString name = shown.isEmpty() ? names.first() : shown;
    if (!PromptProjectName(QStringLiteral("Delete Project"), names, true, name))
        return;
    FProjectManager->DeleteProject(name);
    // The shown project stays selected unless it was the one deleted.
    FillProjectComboBox(shown == name ? QString() : shown);
}

void TMainForm::LoadChosenProject() {
    VL_METHOD();
    // Index 0 is <None>, and a negative index means an empty box; neither loads anything.
    if (FProjectComboBox->currentIndex() <= 0) {
        console::SelfLog("Main", console::skMessage, QStringLiteral("No project to load"));
        return;
    }
    try {
        FProjectManager->LoadProject(FProjectComboBox->currentText());
    } catch (const std::exception& e) {
        // The refresh below runs after a failed load too.
        ShowError(e);
    }
    // The loaded project's active view becomes the navigation's starting view.
    FNavigation.SetPreviousView(ActiveView());
    ShowLogEntryCount();
    UpdateConsole(true);
}

void TMainForm::LoadLastProject() {
    VL_METHOD();
    if (ProjectsFolderOf(FConfig).isEmpty())
        return;
    const QString last = FConfig.LastProject();
    try {
        // A named last project is selected in the box and loaded if its file exists, and it stays
        // selected even without a file. With no name or <None>, the last session file is loaded if
        // present.
        if (!last.isEmpty() && last != kNoProject) {
            FillProjectComboBox(last);
            const QString file = FProjectManager->FileNameOf(last);
            if (QFile::exists(file))
                FProjectManager->LoadProjectFromFile(file);
        } else if (QFile::exists(FProjectManager->LastSessionFile())) {
            FillProjectComboBox(QString());
            FProjectManager->LoadProjectFromFile(FProjectManager->LastSessionFile());
        }
    } catch (const std::exception& e) {
        ShowError(e);
    }
    FNavigation.SetPreviousView(ActiveView());
}

void TMainForm::SaveLastSession() {
    VL_METHOD();
    if (!ProjectsFolderOf(FConfig).isEmpty()) {
        try {
            // The session file is written before the settings; a failure is only logged, since
            // this runs from Shutdown and SessionEnding.
            FProjectManager->SaveProjectToFile(FProjectManager->LastSessionFile());
        } catch (const std::exception& e) {
            console::SelfLog("Main", console::skWarning, QString::fromUtf8(e.what()));
        }
    }
    const console::TViewManager& views = *FProject->ViewManager();
    FConfig.SetColumnID(views.ShowColumn(console::vcID));
    FConfig.SetColumnAppName(views.ShowColumn(console::vcApplication));
    FConfig.SetColumnSession(views.ShowColumn(console::vcSession));
    FConfig.SetColumnHostName(views.ShowColumn(console::vcHostname));
    FConfig.SetColumnProcessId(views.ShowColumn(console::vcProcessId));
    FConfig.SetColumnThreadId(views.ShowColumn(console::vcThreadId));
    FConfig.SetColumnTime(views.ShowColumn(console::vcTime));
    FConfig.SetTimeFormat(views.TimeFormat());
    FConfig.SetAutoScroll(FActions[acAutoScrollViews]->isChecked());
    FConfig.SetNavigateLogEntryType(FNavigateLogEntryType);
    FConfig.SetIgnorePackets(FActions[acIgnorePackets]->isChecked());
    FConfig.SetAutoViewRulesEnabled(FAutoViewRulesEnabled);
    // The box's current text is stored, <None> included; LoadLastProject treats <None> as no
    // project.
    FConfig.SetLastProject(FProjectComboBox->currentText());
    try {
        // Failures from here on are only logged; a throw before SaveToFile leaves the settings
        // file unwritten.
        FConfig.SaveUtf8Strings(QStringLiteral("OpenHistory"), FReopenList);
        FToolBoxDocks->Done(FConfig);
        FConfig.SaveToFile();
    } catch (const std::exception& e) {
        console::SelfLog("Main", console::skWarning, QString::fromUtf8(e.what()));
    }
}

void TMainForm::ApplyColumnSettings() {
    VL_METHOD();
    // Ordered as kColumnActions: entry i of both belongs to the same column.
    const bool shown[] = {FConfig.ColumnID(),        FConfig.ColumnAppName(),  FConfig.ColumnSession(),
                          FConfig.ColumnHostName(),  FConfig.ColumnProcessId(), FConfig.ColumnThreadId(),
                          FConfig.ColumnTime()};
    console::TViewManager& views = *FProject->ViewManager();
    for (size_t i = 0; i < std::size(kColumnActions); ++i) {
        views.SetShowColumn(kColumnActions[i].second, shown[i]);
        FActions[kColumnActions[i].first]->setChecked(shown[i]);
    }
    views.SetTimeFormat(FConfig.TimeFormat());
    for (const auto& [id, format] : kTimeFormatActions)
        FActions[id]->setChecked(format == FConfig.TimeFormat());
}

void TMainForm::LoadServers() {
    VL_METHOD();
    // std::exchange sets the flag and returns its old value, so only the first call goes on.
    if (std::exchange(FServersLoaded, true))
        return;
    StartupProgress(QStringLiteral("Initializing TCP server ..."));
    // A custom port from the command line starts the server even when the settings do not ask for
    // it.
    if (FConfig.TcpListenOnStartup() || FCommandLine.UseCustomTcpPort) {
        try {
            SetTcpServerEnabled(true);
        } catch (const std::exception& e) {
            console::SelfLog("Main", console::skError, QString::fromUtf8(e.what()));
            // A failed start is logged and noted in the message panel, with no dialog.
            FStatusBar->ShowMessagePanel(QStringLiteral("Could not start the TCP server"));
        }
    }
    StartupProgress(QStringLiteral("Initializing pipe server ..."));
    if (FConfig.PipeListenOnStartup() || FCommandLine.UseCustomPipeName) {
        try {
            SetPipeServerEnabled(true);
        } catch (const std::exception& e) {
            console::SelfLog("Main", console::skError, QString::fromUtf8(e.what()));
            FStatusBar->ShowMessagePanel(QStringLiteral("Could not start the pipe server"));
        }
    }
}

void TMainForm::SetTcpServerEnabled(bool enabled) {
    VL_METHOD();
    // A request for the current state changes nothing and skips the resync below.
    if (enabled == FTcpServerEnabled) {
        console::SelfLog("Main", console::skWarning, QStringLiteral("Not changed"));
        return;
    }
    // Its destructor runs on every way out, a throw from SetActive included. It syncs the flag,
    // the check mark and the panel with whether the listener is really active.
    struct TSync {
        TMainForm& Form;
        ~TSync() {
            Form.FTcpServerEnabled = Form.FTcpListener->Active();
            Form.FActions[acTcpServerEnabled]->setChecked(Form.FTcpServerEnabled);
            Form.UpdateTcpListenerStatus();
        }
    } sync{*this};
    if (enabled) {
        int port = FConfig.TcpPort();
        if (FCommandLine.UseCustomTcpPort) {
            port = FCommandLine.CustomTcpPort;
            FCommandLine.UseCustomTcpPort = false; // the first start only
        }
        FTcpListener->SetPort(static_cast<uint16_t>(port));
        FTcpListener->SetEnablePacketSizeLimit(FConfig.TcpEnablePacketSizeLimit());
        FTcpListener->SetPacketSizeLimit(static_cast<uint32_t>(FConfig.TcpPacketSizeLimit()));
        QStringList local;
        // With all interfaces chosen, no local address list is collected.
        if (!FConfig.TcpUseAllInterfaces())
            for (const std::string& address : platform::LocalAddresses())
                local << QString::fromStdString(address);
        FTcpListener->SetAddresses(
            console::TcpBindAddresses(FConfig.TcpUseAllInterfaces(), FConfig.TcpInterfaces(), local));
        FTcpListener->SetLogEnabled(true);
        FTcpListener->SetOnLog([this](const QString& text, console::TConnectionLogType type, const QString& client) {
            FConnectionLog.SynchronizedAdd(text, type, client);
        });
        FTcpListener->SetOnClientChanged([this](console::TReceptionServer&) {
            // Queued on the window, so ClientChanged runs on the window's thread whichever thread
            // reports the change.
            QMetaObject::invokeMethod(this, [this] { ClientChanged(true); }, Qt::QueuedConnection);
        });
        FTcpListener->SetActive(true);
    } else {
        FTcpListener->SetLogEnabled(false);
        // The events are detached before the listener stops.
        FTcpListener->SetOnClientChanged(nullptr);
        FTcpListener->SetActive(false);
    }
}

// Works as SetTcpServerEnabled does; the pipe name from the command line is used once, in place of
// the port.
void TMainForm::SetPipeServerEnabled(bool enabled) {
    VL_METHOD();
    if (enabled == FPipeServerEnabled) {
        console::SelfLog("Main", console::skWarning, QStringLiteral("Not changed"));
        return;
    }
    struct TSync {
        TMainForm& Form;
        ~TSync() {
            Form.FPipeServerEnabled = Form.FPipeServer->Active();
            Form.FActions[acPipeServerEnabled]->setChecked(Form.FPipeServerEnabled);
            Form.UpdatePipeServerStatus();
        }
    } sync{*this};
    if (enabled) {
        QString name = FConfig.PipeName();
        if (FCommandLine.UseCustomPipeName) {
            name = FCommandLine.CustomPipeName;
            FCommandLine.UseCustomPipeName = false;
        }
        FPipeServer->SetPipeName(name);
        FPipeServer->SetLogEnabled(true);
        FPipeServer->SetOnLog([this](const QString& text, console::TConnectionLogType type, const QString& client) {
            FConnectionLog.SynchronizedAdd(text, type, client);
        });
        FPipeServer->SetOnClientChanged([this](console::TReceptionServer&) {
            QMetaObject::invokeMethod(this, [this] { ClientChanged(false); }, Qt::QueuedConnection);
        });
        FPipeServer->SetActive(true);
    } else {
        FPipeServer->SetLogEnabled(false);
        FPipeServer->SetOnClientChanged(nullptr);
        FPipeServer->SetActive(false);
    }
}

// Errors from starting are logged and shown with the port; errors from stopping pass on to the
// caller.
void TMainForm::ApplyTcpServerEnabled(bool enabled) {
    VL_METHOD();
    try {
        SetTcpServerEnabled(enabled);
    } catch (const std::exception& e) {
        if (!enabled)
            throw;
        console::SelfLog("Main", console::skError, QString::fromUtf8(e.what()));
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("Could not start the TCP server. Please make sure no other "
                                                       "process is listening on the same port (%1).")
                                            .arg(FTcpListener->Port()));
    }
}

void TMainForm::ApplyPipeServerEnabled(bool enabled) {
    VL_METHOD();
    try {
        SetPipeServerEnabled(enabled);
    } catch (const std::exception& e) {
        if (!enabled)
            throw;
        console::SelfLog("Main", console::skError, QString::fromUtf8(e.what()));
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("Could not start the pipe server. Please make sure no other "
                                                       "process listens on the same named pipe (\"%1\").")
                                            .arg(FPipeServer->PipeName()));
    }
}

void TMainForm::RestartTcpServer() {
    VL_METHOD();
    // A stop and then a start, so the start reads the current settings again.
    ApplyTcpServerEnabled(false);
    ApplyTcpServerEnabled(true);
}

void TMainForm::RestartPipeServer() {
    VL_METHOD();
    ApplyPipeServerEnabled(false);
    ApplyPipeServerEnabled(true);
}

void TMainForm::SetOnShowOptions(std::function<void(int page)> handler) {
    VL_METHOD();
    FOnShowOptions = std::move(handler);
    // Options, TCP Options and Pipe Options are enabled exactly while a handler is set.
    for (TActionId id : {acOptions, acTcpOptions, acPipeOptions})
        FActions[id]->setEnabled(static_cast<bool>(FOnShowOptions));
}

void TMainForm::SetAutoViewRulesEnabled(bool enabled) {
    VL_METHOD();
    FAutoViewRulesEnabled = enabled;
    if (console::TAutoViewRuleManager* rules = FProject->AutoViewRules())
        rules->SetEnabled(enabled);
    FActions[acAutoViewRulesEnabled]->setChecked(enabled);
    // Disabled rules grey the panel's text, and the panel then shows the current count.
    FStatusBar->AutoViewRules().SetTextGreyed(!enabled);
    AutoViewRulesCountChange();
}

void TMainForm::AutoViewRulesCountChange() {
    VL_METHOD();
    if (FClosing) {
        console::SelfLog("Main", console::skWarning, QStringLiteral("Closing.."));
        return;
    }
    const console::TAutoViewRuleManager* rules = FProject->AutoViewRules();
    // A project without a rule manager counts as having zero rules.
    const console::TServerStatus status =
        console::AutoViewRulesStatus(FAutoViewRulesEnabled, rules ? rules->Count() : 0);
    FStatusBar->AutoViewRules().Show(status.ImageIndex, status.Label, status.Hint);
}

void TMainForm::CreateStatusBar() {
    VL_METHOD();
    // Builds a status panel popup from action ids, with -1 for a separator. The actions are the
    // same objects as in the menus, so their check marks agree.
    const auto popup = [this](const QString& name, std::initializer_list<int> ids) {
        auto* menu = new QMenu(this);
        menu->setObjectName(name);
        for (int id : ids) {
            if (id < 0)
                menu->addSeparator();
            else
                menu->addAction(FActions[static_cast<size_t>(id)]);
        }
        return menu;
    };
    FTcpPopup = popup(QStringLiteral("TcpStatusPopupMenu"),
                      {acTcpOptions, -1, acTcpServerEnabled, acIgnorePackets, -1, acConnectionLog});
    FPipePopup = popup(QStringLiteral("PipeStatusPopupMenu"),
                       {acPipeOptions, -1, acPipeServerEnabled, acIgnorePackets, -1, acConnectionLog});
    FAutoViewRulesPopup =
        popup(QStringLiteral("AutoViewRulesStatusPopupMenu"), {acAutoViewRules, acAutoViewRulesEnabled});
    FStatusBar->Tcp().SetOnPopup([this] { Popup(FTcpPopup); });
    // A double click on a panel triggers its options or rules action.
    FStatusBar->Tcp().SetOnDoubleClick([this] { FActions[acTcpOptions]->trigger(); });
    FStatusBar->Pipes().SetOnPopup([this] { Popup(FPipePopup); });
    FStatusBar->Pipes().SetOnDoubleClick([this] { FActions[acPipeOptions]->trigger(); });
    FStatusBar->AutoViewRules().SetOnPopup([this] { Popup(FAutoViewRulesPopup); });
    FStatusBar->AutoViewRules().SetOnDoubleClick([this] { FActions[acAutoViewRules]->trigger(); });
}

void TMainForm::Shutdown() {
    VL_METHOD();
    // Runs once; the destructor's call is then a no-op.
    if (FShutDown)
        return;
    FShutDown = true;
    FClosing = true;
    FIntake->SetClosing(true);
    // Events first, so no connection thread reaches the window while the servers stop.
    FTcpListener->SetOnClientChanged(nullptr);
    FTcpListener->SetOnLog(nullptr);
    FPipeServer->SetOnClientChanged(nullptr);
    FPipeServer->SetOnLog(nullptr);
    // The dispatcher stops and loses its dispatch callback before the servers are switched off.
    FDispatcher.Stop();
    FDispatcher.SetOnDispatch(nullptr);
    FTcpListener->SetActive(false);
    FPipeServer->SetActive(false);
    FCloudIntegration->SetOnLoadingStateChanged(nullptr);
    FCloudIntegration->SetOnRequestFailed(nullptr);
    FCloudIntegration.reset(); // waits for its listeners
    // The session is saved only after the dispatcher and the servers have stopped.
    SaveSession();
    FTrayIcon->setVisible(false);
}

void TMainForm::SaveSession() {
    VL_METHOD();
    // Saves the layout first, then the session and settings, then the tools.
    SaveWindowLayout();
    SaveLastSession();
    if (FCommands)
        FCommands->SaveTools();
}

void TMainForm::SessionEnding() {
    VL_METHOD();
    FExiting = true;
    // The session manager may end the process without another word.
    if (!FShutDown)
        SaveSession();
}

void TMainForm::EndSession() {
    VL_METHOD();
    // FExiting is set first, so closeEvent accepts the close instead of hiding the window to the
    // tray.
    FExiting = true;
    close();
    // Written now: the process may end before the event loop returns.
    Shutdown();
    QuitEventLoop();
}

void TMainForm::UpdateTcpListenerStatus() {
    VL_METHOD();
    // The panel's picture, label and hint come from ServerStatus, using the enabled state, the
    // ignore state and the client count.
    const console::TServerStatus status =
        console::ServerStatus(QStringLiteral("TCP"), FTcpServerEnabled, FActions[acIgnorePackets]->isChecked(),
                              FTcpListener->ClientCount());
    FStatusBar->Tcp().Show(status.ImageIndex, status.Label, status.Hint);
}

void TMainForm::UpdatePipeServerStatus() {
    VL_METHOD();
    const console::TServerStatus status =
        console::ServerStatus(QStringLiteral("Pipes"), FPipeServerEnabled, FActions[acIgnorePackets]->isChecked(),
                              FPipeServer->ClientCount());
    FStatusBar->Pipes().Show(status.ImageIndex, status.Label, status.Hint);
}

void TMainForm::ClientChanged(bool tcp) {
    VL_METHOD();
    // A change queued before the server was switched off is ignored.
    if (tcp ? !FTcpServerEnabled : !FPipeServerEnabled)
        return;
    // An image index of -1 keeps the panel's picture and updates only the text and the hint.
    const console::TServerStatus status =
        console::ClientChangedStatus(tcp ? QStringLiteral("TCP") : QStringLiteral("Pipes"),
                                     tcp ? FTcpListener->ClientCount() : FPipeServer->ClientCount());
    (tcp ? FStatusBar->Tcp() : FStatusBar->Pipes()).Show(-1, status.Label, status.Hint);
}

void TMainForm::ShowLogEntryCount() {
    const console::TView* view = ActiveView();
    // With no view the bar reads "0 of 0 log entries".
    const int count = view ? view->LogEntryCount() : 0;
    const int selected = view ? view->Rows().SelectedCount() : 0;
    FStatusBar->ShowLogEntryCount(selected, count);
}

QString TMainForm::TcpStatusText() const {
    VL_METHOD();
    return FStatusBar->Tcp().Text();
}

QString TMainForm::PipeStatusText() const {
    VL_METHOD();
    return FStatusBar->Pipes().Text();
}

QString TMainForm::CloudStatusText() const {
    VL_METHOD();
    return FStatusBar->Cloud().Text();
}

QString TMainForm::CloudStatusHint() const {
    VL_METHOD();
    return FStatusBar->Cloud().Hint();
}

QString TMainForm::MessageText() const {
    VL_METHOD();
    return FStatusBar->MessageText();
}

void TMainForm::ShowCloudStatus(const cloud::TCloudStatus& status) {
    VL_METHOD();
    FStatusBar->Cloud().Show(status.ImageIndex, status.Label, status.Hint);
}

void TMainForm::UpdateCloudStatus() {
    VL_METHOD();
    // The panel reflects only whether a write key is set.
    ShowCloudStatus(cloud::CloudKeysStatus(!FConfig.WriteKey().isEmpty()));
}

void TMainForm::ApplyViewFont(TViewWidget& widget) {
    VL_METHOD();
    QFont font = widget.font();
    SetAreaFont(FConfig, QStringLiteral("General_Views"), font);
    widget.setFont(font);
}

// Applies the settings' fonts to every view widget, every log entry viewer and the toolbox docks.
void TMainForm::UpdateAreaFonts() {
    VL_METHOD();
    for (const auto& [view, widget] : FViewWidgets)
        ApplyViewFont(*widget);
    TLogEntryViewerManager& viewers = FViewerToolBox->Viewers();
    for (int i = 0; i < viewers.Count(); ++i)
        viewers.Viewers(i)->UpdateFont(FConfig);
    FToolBoxDocks->UpdateFonts(FConfig);
}

void TMainForm::SetCloudBrowser(TCloudIntegrationForm* browser) {
    VL_METHOD();
    FCloudBrowser = browser;
    // A null browser detaches the browser, and the cloud integration, if it still exists, drops
    // the regions.
    if (!browser) {
        // The regions belong to the browser; the reader is gone once the console has shut down.
        if (FCloudIntegration)
            FCloudIntegration->SetRegions(nullptr);
        return;
    }
    cloud::TVirtualFileSelectionController& viewer = browser->VirtualFileSelectionViewer().Controller();
    // The browser's regions and access keys go to the cloud integration.
    FCloudIntegration->SetRegions(&viewer.Regions());
    FCloudIntegration->SetWriteKey(viewer.AccessWriteKey());
    FCloudIntegration->SetReadKey(viewer.AccessReadKey());
    viewer.SetOnViewerCardDoubleClick([this, &viewer](cloud::TVirtualFileItem*) {
        FCloudIntegration->RequestFile(viewer.CurrentFileId());
    });
    // New keys from the browser are applied, stored in the settings and saved at once; a save
    // error is shown.
    viewer.SetOnViewerAccessKeysChanged([this](const QString& writeKey, const QString& readKey) {
        FCloudIntegration->SetWriteKey(writeKey);
        FCloudIntegration->SetReadKey(readKey);
        FConfig.SetWriteKey(writeKey);
        FConfig.SetReadKey(readKey);
        try {
            FConfig.SaveToFile();
        } catch (const std::exception& e) {
            ShowError(e);
        }
        UpdateCloudStatus();
    });
    viewer.SetOnCloudRequestError(
        [this](const QString& message) { ShowCloudStatus(cloud::CloudRequestErrorStatus(message)); });
    // These replace the handlers set in the constructor and also update the browser's caption
    // while it exists.
    FCloudIntegration->SetOnLoadingStateChanged(
        [this](cloud::TCloudIntegrationListener*, cloud::TVirtualFileLoadingState state) {
            DoOnCloudIntegrationLoadingStateChanged(state);
            if (FCloudBrowser)
                FCloudBrowser->SetLoadingCaption(cloud::CloudLoadingStatus(state).Caption);
        });
    // Nothing loads or waits for packets after a failed request.
    FCloudIntegration->SetOnRequestFailed([this](const QString&) {
        UpdateCloudStatus();
        if (FCloudBrowser)
            FCloudBrowser->SetLoadingCaption(QString());
    });
    // The Open Cloud Browser action is made only once; later calls end here, after the rewiring
    // above.
    if (findChild<QAction*>(QStringLiteral("OpenCloudBrowserAction")))
        return;
    // Shown in the File menu and on the bar: nothing else reaches the browser window.
    auto* open = new QAction(QStringLiteral("Open Cloud Browser..."), this);
    open->setObjectName(QStringLiteral("OpenCloudBrowserAction"));
    open->setProperty("category", QStringLiteral("File"));
    SetHint(open, QStringLiteral("Open Cloud Browser|Browse the logs stored in the cloud"));
    connect(open, &QAction::triggered, this, [this] {
        if (FCloudBrowser)
            FCloudBrowser->Restore();
    });
    addAction(open); // a command of the list: the bar manager puts it on the main tool bar
    ApplyActionPictures();
    // In the File menu it goes in front of Save Log File.
    if (auto* file = menuBar()->findChild<QMenu*>(QStringLiteral("FileMenu")))
        file->insertAction(FActions[acSaveLogFile], open);
    // The second, simpler browser: hidden and in no menu; made on its first use.
    addAction(CreateOpenCloudBrowser2Action(*this, FConfig));
}

void TMainForm::DoOnCloudIntegrationLoadingStateChanged(const cloud::TVirtualFileLoadingState& state) {
    VL_METHOD();
    ShowCloudStatus(cloud::CloudLoadingStatus(state));
}

QString TMainForm::CountText() const {
    VL_METHOD();
    return FStatusBar->CountText();
}

void TMainForm::ShowAbout() {
    VL_METHOD();
    TAboutForm::Show(this);
}

void TMainForm::ShowConnectionLog() {
    VL_METHOD();
    // Without FFormatTime, times show as numbers with six decimals, e.g. 12.5 as 12.500000.
    auto format = FFormatTime ? FFormatTime : [](varlo::TVlDateTime time) { return QString::number(time, 'f', 6); };
    TLogForm form(FConnectionLog, format, FConfig, this);
    // Entries that arrive while the dialog is open are added to it as they come. The callback is
    // cleared after exec because it refers to the local form.
    FConnectionLog.SetOnNewLogEntry([&form](const console::TConnectionLogEntry& entry) { form.AddLogEntry(entry); });
    form.exec();
    FConnectionLog.SetOnNewLogEntry(nullptr);
}

} // namespace ui
