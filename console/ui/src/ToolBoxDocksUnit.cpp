#include "ui/ToolBoxDocksUnit.h"

#include <QDockWidget>
#include <QMainWindow>

#include "console/ConfigUnit.h"
#include "console/ProjectUnit.h"
#include "console/SelectionUnit.h"
#include "console/ViewUnit.h"
#include "ui/CallstackToolBoxUnit.h"
#include "ui/DetailsToolBoxUnit.h"
#include "ui/MainUnit.h"
#include "ui/ProcessFlowToolBoxUnit.h"
#include "ui/WatchesGraphToolboxUnit.h"
#include "ui/WatchesToolBoxUnit.h"

namespace ui {

TToolBoxDocks::TToolBoxDocks(QMainWindow& window, console::TProject& project,
                             console::TSelectionHandOver& selection, const console::TConfigFile& config)
    : FWindow(window), FProject(&project), FSelection(&selection) {
    FProcessFlow = new TProcessFlowToolBox;
    FDetails = new TDetailsToolBox;
    FCallstack = new TCallstackToolBox;
    FWatches = new TWatchesToolBox;
    FWatchesGraph = new TWatchesGraphToolbox;
    // Processes and watches on the left, the selected entry's details and call stack on
    // the right, the viewer below the views.
    QDockWidget* flow =
        AddDock(QStringLiteral("Process Flow"), kProcessFlowDock, FProcessFlow, Qt::LeftDockWidgetArea);
    QDockWidget* watches = AddDock(QStringLiteral("Watches"), kWatchesDock, FWatches, Qt::LeftDockWidgetArea);
    QDockWidget* details =
        AddDock(QStringLiteral("Details"), kDetailsDock, FDetails, Qt::RightDockWidgetArea);
    QDockWidget* stack =
        AddDock(QStringLiteral("Call Stack"), kCallStackDock, FCallstack, Qt::RightDockWidgetArea);
    // The graph wants width: below the views, beside the viewer.
    QDockWidget* graph =
        AddDock(QStringLiteral("Watches Graph"), kWatchesGraphDock, FWatchesGraph, Qt::BottomDockWidgetArea);
    if (auto* viewer = window.findChild<QDockWidget*>(QStringLiteral("ViewerDock")))
        window.splitDockWidget(viewer, graph, Qt::Horizontal);
    // Room for the entry list and a plot with its value labels.
    window.resizeDocks({graph}, {320}, Qt::Vertical);
    // Narrow enough that the views keep most of a 1000-pixel window.
    window.resizeDocks({flow, details}, {360, 280}, Qt::Horizontal);
    window.resizeDocks({flow, watches, details, stack}, {280, 320, 340, 260}, Qt::Vertical);

    const auto activeView = [this]() -> const console::TView* {
        return FProject ? FProject->ActiveView() : nullptr;
    };
    FDetails->SetActiveViewSource(activeView);
    FCallstack->SetActiveViewSource(activeView);
    FCallstack->SetOnJumpToLogEntry([this](const console::TLogEntry& entry) {
        if (console::TView* view = FProject ? FProject->ActiveView() : nullptr)
            view->JumpToParent(&entry); // the view's rows take the focus
    });
    FWatches->SetOnGetActiveLogEntry([this]() -> const console::TLogEntry* {
        const console::TView* view = FProject ? FProject->ActiveView() : nullptr;
        return view ? view->ActiveLogEntry() : nullptr;
    });
    FWatches->SetWatches(&project.Watches());
    FWatchesGraph->SetWatches(&project.Watches());
    FProcessFlow->SetProcessFlowManager(&project.ProcessFlowManager());
    FProcessFlow->SetAutoScroll(config.ProcessFlowAutoScroll());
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
    for (TToolBoxBaseFrame* toolbox :
         {static_cast<TToolBoxBaseFrame*>(FWatchesGraph), static_cast<TToolBoxBaseFrame*>(FProcessFlow),
          static_cast<TToolBoxBaseFrame*>(FWatches), static_cast<TToolBoxBaseFrame*>(FDetails)})
        toolbox->Init(config);
    selection.Add(*FCallstack);
    selection.Add(*FWatches);
    selection.Add(*FDetails);
}

TToolBoxDocks::~TToolBoxDocks() {
    Detach();
}

QDockWidget* TToolBoxDocks::AddDock(const QString& title, const QString& name, QWidget* content, int area) {
    auto* dock = new QDockWidget(title, &FWindow);
    dock->setObjectName(name);
    content->setParent(dock);
    dock->setWidget(content);
    const auto dockArea = static_cast<Qt::DockWidgetArea>(area);
    if (auto* form = qobject_cast<TMainForm*>(&FWindow))
        form->AddDockPanel(dock, dockArea); // with its toggle in the View menu
    else
        FWindow.addDockWidget(dockArea, dock);
    return dock;
}

void TToolBoxDocks::SelectionOnlyChanged() {
    if (!FProject)
        return;
    const console::TView* view = FProject->ActiveView();
    FDetails->ShowLogEntry(view ? view->ActiveLogEntry() : nullptr);
}

void TToolBoxDocks::Done(console::TConfigFile& config) {
    FWatchesGraph->Done(config);
    FProcessFlow->Done(config);
    FWatches->Done(config);
    FDetails->Done(config);
}

void TToolBoxDocks::UpdateFonts(const console::TConfigFile& config) {
    FCallstack->UpdateFont(config);
    FDetails->UpdateFont(config);
    FProcessFlow->UpdateFont(config);
    FWatches->UpdateFont(config);
    FWatchesGraph->UpdateFont(config);
}

void TToolBoxDocks::InvalidateTrees() {
    FDetails->InvalidateTree();
    FProcessFlow->InvalidateTree();
    FWatches->InvalidateTree();
    FWatchesGraph->InvalidateTree();
}

void TToolBoxDocks::Detach() {
    if (!FProject)
        return;
    FSelection->Remove(*FDetails);
    FSelection->Remove(*FWatches);
    FSelection->Remove(*FCallstack);
    FProject->SetOnBeginUpdate(nullptr);
    FProject->SetOnEndUpdate(nullptr);
    FDetails->Clear();
    FCallstack->Clear();
    FWatches->SetWatches(nullptr);
    FWatchesGraph->SetWatches(nullptr);
    FProcessFlow->SetProcessFlowManager(nullptr);
    FProject = nullptr;
}

} // namespace ui
