// The console's main window: the views as tabs (one TViewWidget each), the action list
// with its menus, tool bar and popups, the project combo box, the tray icon, the status
// bar with the server panels, and the TCP and local-socket servers fed into the active
// project through the dispatcher. Reception never blocks the main thread: batches and
// client changes arrive queued, and stopping the servers never waits on it.
//
// The window owns the project manager and its active project, the view history and the
// recent-files list; what they decide lives in console_core (HistoryUnit,
// MainFormRulesUnit, ProjectFileUnit), the window only wires and shows it.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "console/CommandLineUnit.h"
#include "console/ConnectionLogUnit.h"
#include "console/HistoryUnit.h"
#include "console/IntakeUnit.h"
#include "console/LogEntryUnit.h"
#include "console/SelectionUnit.h"

class QAction;
class QComboBox;
class QDockWidget;
class QMenu;
class QSystemTrayIcon;

namespace console {
class TConfigFile;
class TLogEntry;
class TPipeServer;
class TProject;
class TProjectManager;
class TTcpListener;
class TView;
class TViewCategory;
} // namespace console

namespace cloud {
class TCloudIntegration;
struct TCloudStatus;
struct TVirtualFileLoadingState;
} // namespace cloud

namespace inhouse {
class TOstrelAutoHideDocks;
class TOstrelPageControl;
} // namespace inhouse

namespace ui {

class TCloudIntegrationForm;
class TMainCommands;
class TMainStatusBar;
class TToolBoxDocks;
class TViewDialogs;
class TViewWidget;
class TViewerToolBox;

// One command of the action list: its object name, category, caption, hint
// ("short|long") and shortcut.
struct TActionInfo {
    const char* Name;
    const char* Category;
    const char* Caption;
    const char* Hint;
    const char* ShortCut;
    bool Checkable;
};

// Opens log files into the console; the project-file work plugs in here.
class IFileOpener {
public:
    virtual ~IFileOpener() = default;
    virtual void OpenFiles(const QStringList& files) = 0;
};

class TMainForm final : public QMainWindow {
    Q_OBJECT
public:
    // The action list; each action's object name is its caption's name ("CloseViewAction").
    enum TActionId : uint8_t {
        acOpenLogFile,
        acOpenRecent,
        acSaveLogFile,
        acSaveCustomLogFile,
        acExportLog,
        acSendLog,
        acForwardLog,
        acReloadLastLogFile,
        acTcpServerEnabled,
        acPipeServerEnabled,
        acIgnorePackets,
        acConnectionLog,
        acTcpOptions,
        acPipeOptions,
        acHideToTray,
        acExit,
        acRestore,
        acSaveProject,
        acDeleteProject,
        acAutoViewRules,
        acAutoViewRulesEnabled,
        acSortPackets,
        acBackward,
        acForward,
        acCloseView,
        acCloseOtherViews,
        acMakeViewPersistent,
        acNewView,
        acEditView,
        acCloneView,
        acNextView,
        acPreviousView,
        acViewFiltersEnabled,
        acShowID,
        acShowApplication,
        acShowSession,
        acShowHostname,
        acShowProcessId,
        acShowThreadId,
        acShowTime,
        acTimeAsTimestamp,
        acTimeAsDifference,
        acTimeAsOffset,
        acAutoScrollViews,
        acAbout,
        // Edit menu (MainCommandsEdit.cpp, table kEditActions)
        acCopy,
        acInsertSeparator,
        acInsertResetCallstack,
        acSetBackgroundColor,
        acColorTransparent,
        acColor1,
        acColor12 = acColor1 + 11,
        acDelete,
        acApplyBuiltinRule,
        acApplySessionRule,
        acApplyApplicationRule,
        acApplyHostnameRule,
        acApplyProcessRule,
        acApplyThreadRule,
        acClear,
        acClearCurrentView,
        acClearLogEntries,
        acClearAutoViews,
        acClearWatches,
        acClearProcessFlow,
        acResetConsole,
        acClearViewRules,
        // Navigate menu (MainCommandsNavigate.cpp, table kNavigateActions)
        acJumpToMatchingEntry,
        acJumpToMethodStart,
        acJumpToMethodEnd,
        acNavigateFirst,
        acNavigatePrevious,
        acNavigateLogEntryType,
        acNavigateTypeFirst,
        acNavigateTypeLast = acNavigateTypeFirst + 25,
        acNavigateNext,
        acNavigateLast,
        acJumpToProcessEntry,
        acJumpToThreadEntry,
        acToggleBookmark,
        acToggleBookmark0,
        acToggleBookmark9 = acToggleBookmark0 + 9,
        acGotoBookmark,
        acGotoBookmark0,
        acGotoBookmark9 = acGotoBookmark0 + 9,
        // View, Tools and Help menus (MainCommandsMenus.cpp, table kMenuActions)
        acCreateView,
        acCreateSessionView,
        acCreateApplicationView,
        acCreateHostnameView,
        acCreateProcessView,
        acCreateThreadView,
        acLogEntryDetails,
        acAutoScroll,
        acAutoScrollProcessFlow,
        acCreateViewFromProcess,
        acCreateViewFromThread,
        acOptions,
        acConfigurationBuilder,
        acVarloHelp,
        acMakerWebSite,
        acVarloOnline,
        acHaveAQuestion,
        acCheckForUpdates,
        acCount
    };

    // Asks for a project name: caption, the names to offer, a drop-down list (pick one)
    // or an editable box (type one), and the preset / chosen name. False on Cancel.
    using TProjectPrompt = std::function<bool(const QString& caption, const QStringList& names,
                                              bool dropDownList, QString& name)>;

    TMainForm(const console::TCommandLine& commandLine, console::TConfigFile& config,
              console::TPacketDispatcher& dispatcher, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Starts the servers the settings switch on, once (the constructor does); a failure
    // shows in the status bar.
    void LoadServers();
    // Stops intake and both servers (also from the destructor) and saves the last
    // session; never blocks on the main thread.
    void Shutdown();

    // Switch a server; a failure to start goes to the caller.
    void SetTcpServerEnabled(bool enabled);
    void SetPipeServerEnabled(bool enabled);
    // The same from a command: a failure to start shows the error box, the console goes on.
    void ApplyTcpServerEnabled(bool enabled);
    void ApplyPipeServerEnabled(bool enabled);
    void RestartTcpServer();
    void RestartPipeServer();
    bool AutoViewRulesEnabled() const { return FAutoViewRulesEnabled; }
    void SetAutoViewRulesEnabled(bool enabled);
    bool TcpServerEnabled() const { return FTcpServerEnabled; }
    bool PipeServerEnabled() const { return FPipeServerEnabled; }
    console::TTcpListener& TcpListener() { return *FTcpListener; }
    console::TPipeServer& PipeServer() { return *FPipeServer; }
    console::TProject& Project() { return *FProject; }
    console::TProjectManager& ProjectManager() { return *FProjectManager; }
    console::TPacketIntake& Intake() { return *FIntake; }
    console::TConnectionLogList& ConnectionLog() { return FConnectionLog; }
    const console::TViewNavigation& ViewNavigation() const { return FNavigation; }

    QAction* Action(TActionId id) const { return FActions[id]; }
    QComboBox* ProjectComboBox() const { return FProjectComboBox; }
    QSystemTrayIcon* TrayIcon() const { return FTrayIcon; }
    const QStringList& RecentFiles() const { return FReopenList; }
    const QString& LastLogFile() const { return FLastLogFile; }

    QString TcpStatusText() const;
    QString PipeStatusText() const;
    QString CloudStatusText() const;
    QString CloudStatusHint() const;
    QString CountText() const;
    // The message panel: a server that could not start at start-up, or the current hint.
    QString MessageText() const;
    TMainStatusBar& StatusBarPanels() const { return *FStatusBar; }
    // Docks a panel (it keeps its object name) and gives it its toggle in the View menu;
    // every toolbox of the window comes in through here.
    void AddDockPanel(QDockWidget* dock, Qt::DockWidgetArea area);
    TViewWidget* ActiveViewWidget() const;
    // Toolboxes follow the selected entry through this.
    console::TSelectionHandOver& Selection() { return FSelection; }
    TViewerToolBox& ViewerToolBox() { return *FViewerToolBox; }
    // The details, call-stack, watches and process-flow toolboxes.
    TToolBoxDocks& ToolBoxDocks() { return *FToolBoxDocks; }

    void SetFileOpener(IFileOpener* opener) { FFileOpener = opener; }
    IFileOpener* FileOpener() const { return FFileOpener; }
    // How dates are shown (the settings' time format).
    void SetTimeFormatter(std::function<QString(varlo::TVlDateTime)> format) {
        FFormatTime = std::move(format);
    }
    // The options dialog on a page (4 TCP, 5 pipes); "TCP &Options..." and "Pipe &Options..."
    // stay disabled while there is none.
    void SetOnShowOptions(std::function<void(int page)> handler);
    // "Save &Custom Log File..." runs this; the action is disabled while there is none.
    void SetOnSaveCustomLogFile(std::function<void()> handler);
    // The project-name prompt (the project edit form when unset).
    void SetProjectPrompt(TProjectPrompt prompt) { FProjectPrompt = std::move(prompt); }
    // The cloud reader that streams stored logs into the console.
    cloud::TCloudIntegration& CloudIntegration() { return *FCloudIntegration; }
    // Who follows a next-file reference the user selects (the cloud reader when unset).
    void SetVirtualFileRequester(std::function<void(const QString& id)> requester) {
        FRequestVirtualFile = std::move(requester);
    }
    // The cloud browser window (created at start, not owned): its regions and keys go to
    // the cloud reader, a card double click streams that file, changed keys are saved,
    // failed requests show in the cloud panel; "Open Cloud Browser..." shows it.
    void SetCloudBrowser(TCloudIntegrationForm* browser);
    TCloudIntegrationForm* CloudBrowser() const { return FCloudBrowser; }
    // The cloud reader's loading state, shown in the cloud panel.
    void DoOnCloudIntegrationLoadingStateChanged(const cloud::TVirtualFileLoadingState& state);
    // Whether the cloud is on follows the keys.
    void UpdateCloudStatus();
    // The views and the viewers take the fonts of their font areas (at the first show and
    // after the options changed them).
    void UpdateAreaFonts();
    // Whether the desktop has a notification area (tests stand in for the desktop).
    void SetTrayAvailable(std::function<bool()> available) { FTrayAvailable = std::move(available); }

    // Loads the files into the active project under the action hold; the reset question
    // comes before the first file when the project holds packets.
    void OpenFiles(const QStringList& files);
    // Dropped files open through the opener, but not while the project is held for an
    // action; false when refused.
    bool DropFiles(const QStringList& files);
    // The project's event after a log file was loaded: recent list, caption, reload.
    void ProjectLoadLogFile(const QString& fileName);
    // The caption's part of it: the file's name added to the caption.
    void ShowLoadedFileInCaption(const QString& fileName);

    // The menu of the page control's menu button and the tabs' popup, built anew each time.
    QMenu* ViewsMenu();
    QMenu* ViewTabsPopupMenu() const { return FViewTabsPopup; }
    QMenu* RecentMenu() const { return FRecentMenu; }
    QMenu* ViewMenu() const { return FViewMenu; }
    // The status bar panels' popups.
    QMenu* TcpPopupMenu() const { return FTcpPopup; }
    QMenu* PipePopupMenu() const { return FPipePopup; }
    QMenu* AutoViewRulesPopupMenu() const { return FAutoViewRulesPopup; }

    void HideApp();
    void RestoreApp();
    // Whether the user's docking layout was accepted and restored at the first show.
    bool DockingLayoutLoaded() const { return FDockingLayoutLoaded; }
    // Locked toolboxes can't be moved or floated by the user (MainLayoutUnit.cpp).
    bool ToolboxesLocked() const { return FToolboxesLocked; }
    void SetToolboxesLocked(bool locked);
    // Every dock back where the delivered default layout places it; the lock stays as it is.
    void ResetToolboxes();
    // The check mark of each dock's toggle: on while the dock is visible or auto-hidden.
    void RefreshToolboxStates();
    // Unpinned docks, their strips and sliding panels.
    inhouse::TOstrelAutoHideDocks& AutoHideDocks() const { return *FAutoHideDocks; }
    // The desktop session ends (the session manager asks for the data, or a termination
    // request came): from now on closing really exits, never hides to the tray; the layout,
    // the settings and the last session are written at once.
    void SessionEnding();
    // Ends the console as "&Exit" does, then quits the application.
    void EndSession();

    // A new action of the list, owned by the window, its shortcut working without menus.
    QAction* CreateAction(const TActionInfo& info);
    // Lock Toolboxes, Reset Toolboxes and the like: into the View menu behind the docks'
    // toggles.
    void AddToolboxCommand(QAction* action);
    // The pictures of the actions (the main tool bar shows them beside their text).
    void ApplyActionPictures();
    // The type First, Previous, Next and Last look for.
    console::TLogEntryType NavigateLogEntryType() const { return FNavigateLogEntryType; }
    void SetNavigateLogEntryType(console::TLogEntryType type);
    QMenu* ViewRowsPopupMenu() const { return FRowsPopup; }
    QMenu* ColumnsPopupMenu() const { return FColumnsMenu; }
    QMenu* TrayPopupMenu() const { return FTrayMenu; }
    // The colours with the captions of the row popup and the colour button.
    QMenu* BackgroundColorPopupMenu() const { return FColorPopup; }
    // The Configuration Builder's program (found beside the console unless replaced).
    void SetBuilderProgram(const QString& program);

    // The command groups kept in files of their own (comments, find, tools, printing).
    TMainCommands& Commands() { return *FCommands; }
    // The view and auto-view rule dialogs of the project's commands.
    TViewDialogs& ViewDialogs() { return *FViewDialogs; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TMainCommands;
    void CreateActions();
    // The action tables of the menus whose handlers live in files of their own
    // (MainCommandsEdit.cpp, MainCommandsNavigate.cpp, MainCommandsMenus.cpp), each in
    // TActionId order from its first id; the Connect functions wire them and build their
    // submenus.
    static const TActionInfo kEditActions[];
    static const TActionInfo kNavigateActions[];
    static const TActionInfo kMenuActions[];
    void ConnectEditActions();
    void ConnectNavigateActions();
    void ConnectMenuActions();
    // The toolboxes' own commands, once the docks exist.
    void ConnectToolBoxes();
    QMenu* SubMenu(TActionId holder, const QString& name, TActionId first, TActionId last);
    void CopyToClipboard();
    void DeleteSelected();
    void InsertMarkerEntry(console::TLogEntryType type);
    void SetSelectedBackgroundColor(varlo::TVlColor color);
    void ClearStore(TActionId id);
    void ResetConsole();
    void ApplyBuiltinRule(TActionId id);
    void JumpToProcessFlowEntry(bool thread);
    void CreateViewFromProcessFlow(bool thread);
    void UpdateEntryActions();
    void UpdateBookmarkActions();
    void UpdateProcessFlowActions();
    void LaunchBuilder();
    void CreateMenus();
    void CreateToolBar();
    void CreateTrayIcon();
    void CreateStatusBar();
    void WireViews();
    void CreateViewTab(console::TView& view);
    int TabIndexOf(const console::TView* view) const;
    console::TView* ActiveView() const;
    void ActivateView(console::TView* view);

    void ViewPageControlChange();
    void ViewsChange();
    void ViewSelection(console::TView& view, bool forced);
    void UpdateConsole(bool updateCloseViewAction);
    void UpdateViewer();
    void UpdateDetails();
    void UpdateCloseViewAction();
    bool CanCloseView(const console::TView& view) const;
    void CloseView(console::TView* view);
    void CloseOtherViews();
    void RefreshHistoryButtons();
    void UpdateViewFiltersAction();
    void UpdateRecentMenus();

    void OpenLogFile();
    void SaveLogFile();
    void ReloadLastLogFile();
    void SaveProject();
    void DeleteProject();
    void LoadChosenProject();
    void FillProjectComboBox(const QString& selectName);
    bool PromptProjectName(const QString& caption, const QStringList& names, bool dropDownList,
                           QString& name);
    void LoadLastProject();
    void SaveLastSession();
    bool TrayAvailable() const;
    void ApplyColumnSettings();
    // Placement, docks and column widths: restored at the first show, saved at shutdown
    // (MainLayoutUnit.cpp).
    void LoadWindowLayout();
    void SaveWindowLayout();
    bool RestoreDefaultDockingLayout();
    // What shutdown saves, while the console runs on.
    void SaveSession();

    void UpdateTcpListenerStatus();
    void UpdatePipeServerStatus();
    void ClientChanged(bool tcp);
    void ShowLogEntryCount();
    void AutoViewRulesCountChange();
    void ShowCloudStatus(const cloud::TCloudStatus& status);
    void ApplyViewFont(TViewWidget& widget);
    void ShowAbout();
    void ShowConnectionLog();

    console::TConfigFile& FConfig;
    console::TPacketDispatcher& FDispatcher;
    console::TCommandLine FCommandLine;
    std::unique_ptr<console::TProject> FProject;
    std::unique_ptr<TViewDialogs> FViewDialogs; // the project's view commands open these
    std::unique_ptr<console::TProjectManager> FProjectManager;
    std::unique_ptr<console::TPacketIntake> FIntake;
    std::unique_ptr<console::TTcpListener> FTcpListener;
    std::unique_ptr<console::TPipeServer> FPipeServer;
    console::TConnectionLogList FConnectionLog;
    console::TSelectionHandOver FSelection;
    console::TViewNavigation FNavigation;
    TViewerToolBox* FViewerToolBox;
    std::unique_ptr<TToolBoxDocks> FToolBoxDocks;
    bool FTcpServerEnabled = false;
    bool FPipeServerEnabled = false;
    bool FShutDown = false;
    bool FClosing = false;
    bool FExiting = false;
    bool FFirstShown = false;
    bool FServersLoaded = false;
    bool FFirstActivated = false;
    bool FUpdatingProjectCombo = false;
    bool FUpdatedSinceViewSelection = false;
    const console::TLogEntry* FLastSelectedLogEntry = nullptr;
    std::unique_ptr<cloud::TCloudIntegration> FCloudIntegration;
    std::function<void(const QString&)> FRequestVirtualFile;
    TCloudIntegrationForm* FCloudBrowser = nullptr;
    QStringList FReopenList;
    QString FLastLogFile;
    inhouse::TOstrelPageControl* FViewPageControl;
    std::vector<std::pair<console::TView*, TViewWidget*>> FViewWidgets;
    std::array<QAction*, acCount> FActions{};
    QMenu* FRecentMenu = nullptr;
    QMenu* FViewMenu = nullptr;
    QAction* FDockPanelsSeparator = nullptr;
    QMenu* FTcpPopup = nullptr;
    QMenu* FPipePopup = nullptr;
    QMenu* FAutoViewRulesPopup = nullptr;
    QMenu* FViewsMenu = nullptr;
    QMenu* FViewTabsPopup = nullptr;
    QMenu* FColumnsMenu = nullptr;
    QMenu* FTrayMenu = nullptr;
    QMenu* FRowsPopup = nullptr;
    QMenu* FColorPopup = nullptr;
    QMenu* FNavigateTypeMenu = nullptr;
    QAction* FToolboxCommandsEnd = nullptr;
    QAction* FBuilderSeparator = nullptr;
    console::TLogEntryType FNavigateLogEntryType = console::ltMessage;
    QString FBuilderProgram;
    QComboBox* FProjectComboBox = nullptr;
    QSystemTrayIcon* FTrayIcon = nullptr;
    TMainStatusBar* FStatusBar;
    bool FAutoViewRulesEnabled = false;
    std::function<void(int)> FOnShowOptions;
    IFileOpener* FFileOpener = nullptr;
    std::function<QString(varlo::TVlDateTime)> FFormatTime;
    std::function<void()> FOnSaveCustomLogFile;
    TProjectPrompt FProjectPrompt;
    std::function<bool()> FTrayAvailable;
    std::unique_ptr<TMainCommands> FCommands;
    bool FDockingLayoutLoaded = false;
    bool FToolboxesLocked = true;
    inhouse::TOstrelAutoHideDocks* FAutoHideDocks = nullptr;
    // The layout the window is built with: docks the default layout does not name keep
    // their place from it.
    QByteArray FDesignedDockingState;
};

} // namespace ui
