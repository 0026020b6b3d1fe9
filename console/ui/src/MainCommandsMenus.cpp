// The View menu's view and toolbox commands, the Tools menu's own entries and the Help
// menu; the docks' toggles.
#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <iterator>

#include "console/ConfigUnit.h"
#include "console/ConstUnit.h"
#include "console/ProcessFlowStoreUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewRulesUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelAutoHideUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelProcessUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/LogUnit.h"
#include "ui/MainUnit.h"
#include "ui/ProcessFlowToolBoxUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

// Wires the View, Tools and Help menu actions, the process flow toolbox and the dock panels to the
// main form. ConnectMenuActions connects the action table to handlers. ConnectToolBoxes hooks the
// process flow toolbox's callbacks and toolbar to the same actions, and UpdateProcessFlowActions
// enables the create-view actions only while the toolbox has an active process or thread.
// AddDockPanel registers each dock with the auto-hide panel and puts its toggle in the View menu
// before FDockPanelsSeparator, ordered by kDockToggles. ApplyActionPictures sets the icons,
// including the navigation and colour ones.
VL_UNIT_SESSION("MainCommandsMenus");

namespace ui {

// One row per action, in id order from acCreateView to acCheckForUpdates. The last field is true
// only for Auto Scroll Process Flow.
const TActionInfo TMainForm::kMenuActions[] = {
    {"CreateViewAction", "View", "Cre&ate View",
     "Create View|Create a view for the selected log entry's origin", "", false},
    {"CreateSessionViewAction", "View", "&Session View",
     "Session View|A view of the selected entry's session", "", false},
    {"CreateApplicationViewAction", "View", "&Application View",
     "Application View|A view of the selected entry's application", "", false},
    {"CreateHostnameViewAction", "View", "&Hostname View",
     "Hostname View|A view of the selected entry's host", "", false},
    {"CreateProcessViewAction", "View", "&Process View",
     "Process View|A view of the selected entry's process", "", false},
    {"CreateThreadViewAction", "View", "&Thread View", "Thread View|A view of the selected entry's thread",
     "", false},
    {"LogEntryDetailsAction", "View", "Log Entr&y Details",
     "Log Entry Details|Choose the columns of the views", "", false},
    {"AutoScrollAction", "View", "A&uto Scroll", "Auto Scroll|Choose what follows the newest entries", "",
     false},
    {"AutoScrollProcessFlowAction", "View", "Auto Scroll &Process Flow",
     "Auto Scroll Process Flow|Keep the newest processes and threads in sight", "", true},
    {"CreateViewFromProcessAction", "View", "Create View &from Process",
     "Create View from Process|A view of the selected process", "", false},
    {"CreateViewFromThreadAction", "View", "Create View from &Thread",
     "Create View from Thread|A view of the selected thread", "", false},
    {"OptionsAction", "Tools", "&Options...", "Options|Change the settings of the console", "Shift+Ctrl+O",
     false},
    {"ConfigurationBuilderAction", "Tools", "Configuration &Builder",
     "Configuration Builder|Start the Varlo Configuration Builder", "", false},
    {"VarloHelpAction", "Help", "Varlo &Help", "Varlo Help|Show the table of contents of the help", "",
     false},
    {"MakerWebSiteAction", "Help", "&Maltrey on the Web", "Maltrey on the Web|Open the maker's web site", "",
     false},
    {"VarloOnlineAction", "Help", "&Varlo Online", "Varlo Online|Open the product's web page", "", false},
    {"HaveAQuestionAction", "Help", "Have a &Question?", "Have a Question|Ask the makers a question", "",
     false},
    {"CheckForUpdatesAction", "Help", "&Check for Updates", "Check for Updates|Look for a newer version", "",
     false},
};

namespace {

const QString kProductWebPage = QStringLiteral("https://maltrey.example/varlo/");
const QString kReleasesPage = QStringLiteral("https://maltrey.example/varlo/releases/");

// The docks' toggles in menu order, by the docks' object names; other docks follow them.
struct TDockToggle {
    const char* Dock;
    const char* Caption;
    const char* ShortCut;
};
// A dock's index in this table is its toggle's rank in the View menu. Each listed toggle gets this
// caption and shortcut.
constexpr TDockToggle kDockToggles[] = {
    {"CategoriesDock", "View C&ategories", "F4"},
    {"CallStackDock", "&Call Stack", "F6"},
    {"DetailsDock", "&Details", "F7"},
    {"WatchesDock", "&Watches", "F9"},
    {"ViewerDock", "&Viewer", "F11"},
    {"StartPageDock", "Tas&ks", "Ctrl+F7"},
    {"ProcessFlowDock", "Process &Flow", "F8"},
    {"WatchesGraphDock", "Watches &Graph", "Ctrl+F9"},
};

// Returns the dock's index in kDockToggles, or the table's length for docks not listed, so
// unlisted docks sort after all listed ones. For example, DetailsDock gives 2 and an unknown dock
// gives 8.
int DockToggleRank(const QString& dock) {
    for (size_t i = 0; i < std::size(kDockToggles); ++i)
        if (dock == QLatin1String(kDockToggles[i].Dock))
            return static_cast<int>(i);
    return static_cast<int>(std::size(kDockToggles));
}

} // namespace

void TMainForm::ConnectMenuActions() {
    VL_METHOD();
    static_assert(std::size(kMenuActions) == acCheckForUpdates + 1 - acCreateView);
    const auto on = [this](int id, auto handler) {
        connect(FActions[static_cast<size_t>(id)], &QAction::triggered, this, handler);
    };
    SubMenu(acCreateView, QStringLiteral("CreateViewMenu"), acCreateSessionView, acCreateThreadView);
    // Each pair ties a create action to its view type, and the type is copied into the handler.
    for (const auto& [id, kind] : {std::pair{acCreateSessionView, console::vtSessionView},
                                   std::pair{acCreateApplicationView, console::vtApplicationView},
                                   std::pair{acCreateHostnameView, console::vtHostnameView},
                                   std::pair{acCreateProcessView, console::vtProcessView},
                                   std::pair{acCreateThreadView, console::vtThreadView}}) {
        const console::TViewType type = kind;
        on(id, [this, type] { FProject->CreateView(type); });
    }
    // The check state is set from the config before the toggled handler is connected, so this
    // setChecked neither writes the config back nor touches the toolbox.
    FActions[acAutoScrollProcessFlow]->setChecked(FConfig.ProcessFlowAutoScroll());
    connect(FActions[acAutoScrollProcessFlow], &QAction::toggled, this, [this](bool checked) {
        FToolBoxDocks->ProcessFlow().SetAutoScroll(checked);
        FConfig.SetProcessFlowAutoScroll(checked);
    });
    on(acCreateViewFromProcess, [this] { CreateViewFromProcessFlow(false); });
    on(acCreateViewFromThread, [this] { CreateViewFromProcessFlow(true); });

    // Options calls FOnShowOptions with 0 when it is set, and the action starts disabled.
    on(acOptions, [this] {
        if (FOnShowOptions)
            FOnShowOptions(0);
    });
    FActions[acOptions]->setEnabled(false);
    // Hides the builder action unless the configured program is an existing file.
    SetBuilderProgram(console::Constants().BuilderProgram);
    on(acConfigurationBuilder, [this] { LaunchBuilder(); });

    on(acVarloHelp, [] { TUiUtils::ShowHelp(0); });
    on(acMakerWebSite, [this] { TUiUtils::OpenUrl(this, kMakerWebSite); });
    on(acVarloOnline, [this] { TUiUtils::OpenUrl(this, kProductWebPage); });
    // Have a Question stays disabled and gets no handler.
    FActions[acHaveAQuestion]->setEnabled(false);
    on(acCheckForUpdates, [this] { TUiUtils::OpenUrl(this, kReleasesPage); });
}

// Must run after ConnectMenuActions, which set the auto scroll check from the config; the toolbox
// takes over that state here.
void TMainForm::ConnectToolBoxes() {
    VL_METHOD();
    TProcessFlowToolBox& flow = FToolBoxDocks->ProcessFlow();
    flow.SetAutoScroll(FActions[acAutoScrollProcessFlow]->isChecked());
    flow.SetOnChange([this] { UpdateProcessFlowActions(); });
    // A double click creates a thread view only when a thread is active.
    flow.SetOnTreeDblClick([this] {
        if (FToolBoxDocks->ProcessFlow().GetActiveThread())
            CreateViewFromProcessFlow(true);
    });
    // The toolbar shares the form's actions, so their handlers and enabled states apply there too.
    flow.SetToolBarActions({FActions[acCopy], FActions[acCreateViewFromProcess],
                            FActions[acCreateViewFromThread], FActions[acAutoScrollProcessFlow],
                            FActions[acClearProcessFlow]});
    UpdateProcessFlowActions();
}

// Stores the program and shows the action only for a non-empty path naming an existing file. The
// separator, if it exists yet, follows the action's visibility.
void TMainForm::SetBuilderProgram(const QString& program) {
    VL_METHOD();
    FBuilderProgram = program;
    const QFileInfo info(program);
    FActions[acConfigurationBuilder]->setVisible(!program.isEmpty() && info.isFile());
    if (FBuilderSeparator)
        FBuilderSeparator->setVisible(FActions[acConfigurationBuilder]->isVisible());
}

// An empty path or a failed start shows an error box.
void TMainForm::LaunchBuilder() {
    VL_METHOD();
    if (FBuilderProgram.isEmpty() || !inhouse::StartDetachedProcess(FBuilderProgram, {}))
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("Could not start the Varlo Configuration Builder."));
}

void TMainForm::UpdateProcessFlowActions() {
    VL_METHOD();
    const TProcessFlowToolBox& flow = FToolBoxDocks->ProcessFlow();
    FActions[acCreateViewFromProcess]->setEnabled(flow.GetActiveProcess() != nullptr);
    FActions[acCreateViewFromThread]->setEnabled(flow.GetActiveThread() != nullptr);
}

// Reuses the view already found for the process or thread. Otherwise it creates one titled with
// the title and id, for example "Thread worker (12)". The new view filters on the process id and,
// for a thread, also on the thread id; it goes under the root category and loads its rows.
void TMainForm::CreateViewFromProcessFlow(bool thread) {
    VL_METHOD();
    const TProcessFlowToolBox& flow = FToolBoxDocks->ProcessFlow();
    const console::TPfThread* pfThread = thread ? flow.GetActiveThread() : nullptr;
    const console::TPfProcess* pfProcess = thread ? nullptr : flow.GetActiveProcess();
    if (!pfThread && !pfProcess)
        return;
    console::TView* view = thread ? FProject->FindThreadIdView(pfThread->ProcessId(), pfThread->ThreadId())
                                  : FProject->FindProcessIdView(pfProcess->ProcessId());
    if (!view) {
        const QString title =
            thread ? QStringLiteral("Thread %1 (%2)").arg(pfThread->Title()).arg(pfThread->ThreadId())
                   : QStringLiteral("Process %1 (%2)").arg(pfProcess->Title()).arg(pfProcess->ProcessId());
        view = &FProject->ViewManager()->Add(title, thread ? console::vtThreadView : console::vtProcessView);
        console::TViewRules& rules = view->Rules();
        rules.SetFilterProcess(true);
        rules.SetProcessId(QString::number(thread ? pfThread->ProcessId() : pfProcess->ProcessId()));
        if (thread) {
            rules.SetFilterThread(true);
            rules.SetThreadId(QString::number(pfThread->ThreadId()));
        }
        FProject->RootCategory()->AddView(view);
        view->ReloadAll();
    }
    ActivateView(view);
}

void TMainForm::AddDockPanel(QDockWidget* dock, Qt::DockWidgetArea area) {
    VL_METHOD();
    dock->setParent(this);
    addDockWidget(area, dock);
    FAutoHideDocks->AddDock(dock); // its pin button
    QAction* toggle = dock->toggleViewAction();
    toggle->setObjectName(dock->objectName() + QStringLiteral("ToggleAction"));
    toggle->setProperty("category", QStringLiteral("View"));
    const int rank = DockToggleRank(dock->objectName());
    // Only listed docks get a caption, a shortcut and a form-level action.
    if (rank < static_cast<int>(std::size(kDockToggles))) {
        toggle->setText(QString::fromLatin1(kDockToggles[rank].Caption));
        toggle->setShortcut(QKeySequence(QString::fromLatin1(kDockToggles[rank].ShortCut)));
        addAction(toggle); // the shortcut works while the menu is closed
    }
    const QString title = dock->windowTitle();
    SetHint(toggle, title + QStringLiteral("|Show or hide the ") + title + QStringLiteral(" toolbox"));
    // Among the toggles in the table's order, the others behind them.
    QAction* before = FDockPanelsSeparator;
    // Scans the View menu up to the separator for the first toggle of higher rank and inserts
    // before it; otherwise before the separator. For example, a Viewer toggle (rank 4) goes before
    // Process Flow (rank 6). Unlisted docks (rank 8) go last, in the order they are added.
    for (QAction* item : FViewMenu->actions()) {
        if (item == FDockPanelsSeparator)
            break;
        const QString name = item->objectName();
        const QString suffix = QStringLiteral("ToggleAction");
        if (name.endsWith(suffix) && DockToggleRank(name.chopped(suffix.size())) > rank) {
            before = item;
            break;
        }
    }
    FViewMenu->insertAction(before, toggle);
}

void TMainForm::ApplyActionPictures() {
    VL_METHOD();
    const bool dark = GetAppearanceManager().IsDarkStyle();
    // Without a picture of its own an action keeps what it shows.
    for (QAction* action : actions()) {
        const QIcon icon = ActionPicture(action->objectName(), dark);
        if (!icon.isNull())
            action->setIcon(icon);
    }
    if (const TSharedDataModule* shared = SharedDataModule()) {
        for (int id = acNavigateTypeFirst; id <= acNavigateTypeLast; ++id) {
            QAction* action = FActions[static_cast<size_t>(id)];
            // Each navigation action's data holds the log entry type whose image it shows.
            const auto type = static_cast<console::TLogEntryType>(action->data().toInt());
            action->setIcon(shared->LogEntryImageList().Icon(console::LogEntryTypeImageIndex(type)));
        }
        // The colours show their swatch, in the Edit menu and in the popup.
        const QList<QAction*> items = FColorPopup->actions();
        // Index 0 is Transparent and gets no swatch. Swatch i - 1 goes to both action i and popup
        // item i. The size check stops at the end of the popup's items.
        for (int i = 1; i <= acColor12 - acColorTransparent && i < items.size(); ++i) {
            const QIcon swatch = shared->ColorImageList().Icon(i - 1);
            FActions[static_cast<size_t>(acColorTransparent + i)]->setIcon(swatch);
            items[i]->setIcon(swatch);
        }
    }
    SetNavigateLogEntryType(FNavigateLogEntryType);
}

// Toolbox commands go right before FToolboxCommandsEnd, so they keep the order in which they are
// added.
void TMainForm::AddToolboxCommand(QAction* action) {
    VL_METHOD();
    FViewMenu->insertAction(FToolboxCommandsEnd, action);
}

} // namespace ui
