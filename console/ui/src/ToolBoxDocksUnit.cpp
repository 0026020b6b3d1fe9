/*
 * Builds the main window's tool box docks and ties them to a project. The constructor creates each
 * tool box, wraps it in a named QDockWidget and lays the docks out. It hands the boxes the
 * project's watches, process flow manager and root category, along with callbacks that read the
 * active view at call time. The project's begin and end update notifications are fanned out to the
 * watches, graph and process flow boxes, and three boxes are registered with the selection
 * hand-over. Detach, which the destructor also calls, undoes that wiring and clears FProject,
 * after which SelectionOnlyChanged, ActiveViewChanged and Detach itself do nothing.
 */
#include "ui/ToolBoxDocksUnit.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>

#include "console/ConfigUnit.h"
#include "console/ProjectUnit.h"
#include "console/SelectionUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelAutoHideUnit.h"
#include "ui/CallstackToolBoxUnit.h"
#include "ui/CategoriesToolBoxUnit.h"
#include "ui/DetailsToolBoxUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/ProcessFlowToolBoxUnit.h"
#include "ui/TasksToolBoxUnit.h"
#include "ui/WatchesGraphToolboxUnit.h"
#include "ui/WatchesToolBoxUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ToolBoxDocks");

namespace ui {

TToolBoxDocks::TToolBoxDocks(QMainWindow& window, console::TProject& project,
                             console::TSelectionHandOver& selection, const console::TConfigFile& config)
    : FWindow(window), FProject(&project), FSelection(&selection) {
    VL_METHOD();
    // Tool boxes are created without a parent; AddDock reparents each into its dock, which is a
    // child of the window.
    FProcessFlow = new TProcessFlowToolBox;
    FDetails = new TDetailsToolBox;
    FCallstack = new TCallstackToolBox;
    FWatches = new TWatchesToolBox;
    FCategories = new TCategoriesToolBox;
    FWatchesGraph = new TWatchesGraphToolbox;
    AddDock(QStringLiteral("View Categories"), kCategoriesDock, FCategories, Qt::LeftDockWidgetArea);
    AddDock(QStringLiteral("Process Flow"), kProcessFlowDock, FProcessFlow, Qt::LeftDockWidgetArea);
    AddDock(QStringLiteral("Watches"), kWatchesDock, FWatches, Qt::RightDockWidgetArea);
    AddDock(QStringLiteral("Details"), kDetailsDock, FDetails, Qt::RightDockWidgetArea);
    AddDock(QStringLiteral("Call Stack"), kCallStackDock, FCallstack, Qt::RightDockWidgetArea);
    AddDock(QStringLiteral("Watches Graph"), kWatchesGraphDock, FWatchesGraph, Qt::BottomDockWidgetArea);
    // Must run before the Init loop below, which includes FTasks, and before ArrangeDefault, which
    // looks the start page dock up by name.
    AddStartPage();
    ArrangeDefault();

    // Reads FProject on every call instead of capturing the project, so after Detach sets FProject
    // to null the sources return null rather than reach the project.
    const auto activeView = [this]() -> const console::TView* {
        return FProject ? FProject->ActiveView() : nullptr;
    };
    FDetails->SetActiveViewSource(activeView);
    FCallstack->SetActiveViewSource(activeView);
    FCallstack->SetOnJumpToLogEntry([this](const console::TLogEntry& entry) {
        if (console::TView* view = FProject ? FProject->ActiveView() : nullptr)
            view->JumpToParent(&entry); // the view's rows take the focus
    });
    // Returns null when no project or no view is active, so the watches box must handle a missing
    // entry.
    FWatches->SetOnGetActiveLogEntry([this]() -> const console::TLogEntry* {
        const console::TView* view = FProject ? FProject->ActiveView() : nullptr;
        return view ? view->ActiveLogEntry() : nullptr;
    });
    FWatches->SetWatches(&project.Watches());
    FWatchesGraph->SetWatches(&project.Watches());
    FProcessFlow->SetProcessFlowManager(&project.ProcessFlowManager());
    FProcessFlow->SetAutoScroll(config.ProcessFlowAutoScroll());
    // The end handler below closes the three boxes in reverse order, so each box's update nests
    // inside the previous one's.
    project.SetOnBeginUpdate([this](console::TProject&) {
        FWatches->BeginUpdate();
        FWatchesGraph->BeginUpdate();
        FProcessFlow->BeginUpdate();
    });
    project.SetOnEndUpdate([this](console::TProject&) {
        FProcessFlow->EndUpdate();
        FWatchesGraph->EndUpdate();
        FWatches->EndUpdate();
    });
    FCategories->SetRootCategory(project.RootCategory());
    // Activates the focused item's view only when the item carries one; the tree-change callback
    // runs either way.
    FCategories->SetOnChange([this] {
        if (console::TView* view = FCategories->FocusedItem().View; view && FOnActivateView)
            FOnActivateView(view);
        if (FOnCategoriesTreeChange)
            FOnCategoriesTreeChange();
    });
    // Each box is initialized through its base; FCallstack is not in this list and gets no Init
    // from the config here.
    for (TToolBoxBaseFrame* toolbox :
         {static_cast<TToolBoxBaseFrame*>(FCategories), static_cast<TToolBoxBaseFrame*>(FWatchesGraph),
          static_cast<TToolBoxBaseFrame*>(FProcessFlow), static_cast<TToolBoxBaseFrame*>(FWatches),
          static_cast<TToolBoxBaseFrame*>(FDetails), static_cast<TToolBoxBaseFrame*>(FTasks)})
        toolbox->Init(config);
    // Only these three boxes receive selection notifications; Detach removes the same three.
    selection.Add(*FCallstack);
    selection.Add(*FWatches);
    selection.Add(*FDetails);
}

TToolBoxDocks::~TToolBoxDocks() {
    VL_METHOD();
    // Detach returns at once if the docks were already detached.
    Detach();
}

QDockWidget* TToolBoxDocks::AddDock(const QString& title, const QString& name, QWidget* content, int area) {
    VL_METHOD();
    auto* dock = new QDockWidget(title, &FWindow);
    // The object name is what ArrangeDefault finds the dock by, and what QMainWindow's saveState
    // and restoreState key docks on.
    dock->setObjectName(name);
    content->setParent(dock);
    dock->setWidget(content);
    const auto dockArea = static_cast<Qt::DockWidgetArea>(area);
    // On a TMainForm the panel goes through AddDockPanel; any other QMainWindow receives it
    // directly.
    if (auto* form = qobject_cast<TMainForm*>(&FWindow))
        form->AddDockPanel(dock, dockArea); // with its toggle in the View menu
    else
        FWindow.addDockWidget(dockArea, dock);
    return dock;
}

void TToolBoxDocks::AddStartPage() {
    VL_METHOD();
    FTasks = new TTasksToolBox;
    FTasks->SetButtonHeight(TTasksToolBox::kDefaultButtonHeight);
    FTasks->SetQuickSearchPanelHeight(TTasksToolBox::kDefaultQuickSearchHeight);
    // Parented to FTasks, so the menu is destroyed with the start page.
    auto* cards = new QMenu(FTasks);
    cards->setObjectName(QStringLiteral("HelpCardsMenu"));
    for (QAction* action : FTasks->CardActions())
        cards->addAction(action);
    FTasks->SetPopupMenu(cards);
    AddDock(QStringLiteral("Tasks"), kStartPageDock, FTasks, Qt::RightDockWidgetArea);
    auto* form = qobject_cast<TMainForm*>(&FWindow);
    // Without a TMainForm the start page gets no find, quick search or file-open callbacks.
    if (!form)
        return;
    // The window's commands exist only after the docks: they are looked up per request.
    FTasks->SetOnShowFindWindow([form] { form->Commands().Action(TMainCommands::cmFind)->trigger(); });
    FTasks->SetOnQuickSearchFind([form](const QString& text) { form->Commands().QuickSearchFind(text); });
    FTasks->SetOnQuickSearchFindNext([form] { form->Commands().QuickSearchFindNext(); });
    FTasks->SetOnLoadLogFile([form](const QString& file) { form->OpenFiles({file}); });
}

void TToolBoxDocks::ArrangeDefault() {
    VL_METHOD();
    QMainWindow& w = FWindow;
    // findChild returns null for a name with no dock; the loop below skips such docks, and the
    // viewer branch handles a missing viewer.
    const auto dock = [&w](const QString& name) { return w.findChild<QDockWidget*>(name); };
    QDockWidget* tasks = dock(kStartPageDock);
    QDockWidget* details = dock(kDetailsDock);
    QDockWidget* stack = dock(kCallStackDock);
    QDockWidget* viewer = dock(QStringLiteral("ViewerDock"));
    QDockWidget* watches = dock(kWatchesDock);
    QDockWidget* categories = dock(kCategoriesDock);
    QDockWidget* flow = dock(kProcessFlowDock);
    QDockWidget* graph = dock(kWatchesGraphDock);
    auto* form = qobject_cast<TMainForm*>(&w);
    inhouse::TOstrelAutoHideDocks* autoHide = form ? &form->AutoHideDocks() : nullptr;
    // Each dock is first taken off auto-hide, docked and shown, so the layout below starts from a
    // known state whatever the user had done.
    for (QDockWidget* d : {tasks, details, stack, viewer, watches, categories, flow, graph}) {
        if (!d)
            continue;
        if (autoHide)
            autoHide->SetAutoHidden(d, false);
        d->setFloating(false);
        d->show();
    }
    // The views keep most of the window. Beside them the start page, which a first start
    // shows, in front of what the selected entry shows: its details and call stack above,
    // its data and watches below. The rest waits on the edges' strips.
    w.addDockWidget(Qt::RightDockWidgetArea, tasks);
    if (viewer) {
        // The viewer goes below the start page, with watches tabbed behind it and the viewer in
        // front.
        w.splitDockWidget(tasks, viewer, Qt::Vertical);
        w.tabifyDockWidget(viewer, watches);
        viewer->raise();
    } else {
        // Without a viewer dock, watches take the place below the start page.
        w.splitDockWidget(tasks, watches, Qt::Vertical);
    }
    // Details and call stack share the start page's tab group, with the start page raised in
    // front.
    w.tabifyDockWidget(tasks, details);
    w.tabifyDockWidget(details, stack);
    tasks->raise();
    w.addDockWidget(Qt::LeftDockWidgetArea, categories);
    w.addDockWidget(Qt::LeftDockWidgetArea, flow);
    w.addDockWidget(Qt::BottomDockWidgetArea, graph);
    // The side column's width is set through the start page, its split height through the start
    // page and whichever dock sits below it.
    w.resizeDocks({tasks}, {kDefaultSideWidth}, Qt::Horizontal);
    w.resizeDocks({tasks, viewer ? viewer : watches}, {kDefaultDetailsHeight, kDefaultViewerHeight},
                  Qt::Vertical);
    if (autoHide) {
        // The left docks collapse to the edge strip, each with its own extent for when it slides
        // out.
        autoHide->SetAutoHidden(categories, true, kDefaultCategoriesExtent);
        autoHide->SetAutoHidden(flow, true, kDefaultProcessFlowExtent);
        // The graph wants width: it comes up over the views from below.
        autoHide->SetAutoHidden(graph, true, kDefaultGraphExtent);
    }
}

void TToolBoxDocks::SelectionOnlyChanged() {
    if (!FProject)
        return;
    const console::TView* view = FProject->ActiveView();
    // Passes null when no view is active.
    FDetails->ShowLogEntry(view ? view->ActiveLogEntry() : nullptr);
}

void TToolBoxDocks::ActiveViewChanged(console::TView* view) {
    VL_METHOD();
    // Keeps the categories tree's focus on the newly active view; a null view or a detached
    // project leaves the tree unchanged.
    if (FProject && view)
        FCategories->FocusItem({nullptr, view});
}

// Five boxes store their state; the call stack and start page are not asked to.
void TToolBoxDocks::Done(console::TConfigFile& config) {
    VL_METHOD();
    FCategories->Done(config);
    FWatchesGraph->Done(config);
    FProcessFlow->Done(config);
    FWatches->Done(config);
    FDetails->Done(config);
}

void TToolBoxDocks::UpdateFonts(const console::TConfigFile& config) {
    VL_METHOD();
    FCallstack->UpdateFont(config);
    FCategories->UpdateFont(config);
    FDetails->UpdateFont(config);
    FTasks->UpdateFont(config);
    FProcessFlow->UpdateFont(config);
    FWatches->UpdateFont(config);
    FWatchesGraph->UpdateFont(config);
}

void TToolBoxDocks::InvalidateTrees() {
    VL_METHOD();
    FDetails->InvalidateTree();
    FCategories->InvalidateTree();
    FProcessFlow->InvalidateTree();
    FWatches->InvalidateTree();
    FWatchesGraph->InvalidateTree();
}

void TToolBoxDocks::Detach() {
    VL_METHOD();
    if (!FProject)
        return;
    // Removes the same three boxes the constructor added, in reverse order.
    FSelection->Remove(*FDetails);
    FSelection->Remove(*FWatches);
    FSelection->Remove(*FCallstack);
    // Clears the project's callbacks so the project no longer calls into these boxes once
    // detached.
    FProject->SetOnBeginUpdate(nullptr);
    FProject->SetOnEndUpdate(nullptr);
    FCategories->SetOnChange(nullptr);
    FCategories->SetRootCategory(nullptr);
    FDetails->Clear();
    FCallstack->Clear();
    FWatches->SetWatches(nullptr);
    FWatchesGraph->SetWatches(nullptr);
    FProcessFlow->SetProcessFlowManager(nullptr);
    // Marks the docks as detached; later calls to Detach return early.
    FProject = nullptr;
}

} // namespace ui
