// The dock panels of the toolboxes that follow the active view's selected entry (details,
// call stack, watches), the process-flow and the watches graph toolboxes, created beside the viewer's dock and
// wired to the project's stores, its update brackets and the selection hand-over.
//
// Contract: the main window creates this once its project and hand-over exist, calls
// SelectionOnlyChanged when only the selection (not the entry) changed, and Detach before
// the project goes: the toolboxes then forget every store, entry and view. Main thread.
#pragma once

#include <QString>

class QDockWidget;
class QMainWindow;
class QWidget;

namespace console {
class TConfigFile;
class TProject;
class TSelectionHandOver;
} // namespace console

namespace ui {

class TCallstackToolBox;
class TDetailsToolBox;
class TProcessFlowToolBox;
class TWatchesGraphToolbox;
class TWatchesToolBox;

class TToolBoxDocks {
public:
    // The docks' object names, which the persisted layout relies on.
    static inline const QString kDetailsDock = QStringLiteral("DetailsDock");
    static inline const QString kCallStackDock = QStringLiteral("CallStackDock");
    static inline const QString kWatchesDock = QStringLiteral("WatchesDock");
    static inline const QString kProcessFlowDock = QStringLiteral("ProcessFlowDock");
    static inline const QString kWatchesGraphDock = QStringLiteral("WatchesGraphDock");

    TToolBoxDocks(QMainWindow& window, console::TProject& project, console::TSelectionHandOver& selection,
                  const console::TConfigFile& config);
    ~TToolBoxDocks();
    TToolBoxDocks(const TToolBoxDocks&) = delete;
    TToolBoxDocks& operator=(const TToolBoxDocks&) = delete;

    void SelectionOnlyChanged();
    void Done(console::TConfigFile& config);
    void UpdateFonts(const console::TConfigFile& config);
    void InvalidateTrees();
    void Detach();

    TDetailsToolBox& Details() const { return *FDetails; }
    TCallstackToolBox& Callstack() const { return *FCallstack; }
    TWatchesToolBox& Watches() const { return *FWatches; }
    TProcessFlowToolBox& ProcessFlow() const { return *FProcessFlow; }
    TWatchesGraphToolbox& WatchesGraph() const { return *FWatchesGraph; }

private:
    QDockWidget* AddDock(const QString& title, const QString& name, QWidget* content, int area);

    QMainWindow& FWindow;
    console::TProject* FProject;
    console::TSelectionHandOver* FSelection;
    TDetailsToolBox* FDetails;
    TCallstackToolBox* FCallstack;
    TWatchesToolBox* FWatches;
    TProcessFlowToolBox* FProcessFlow;
    TWatchesGraphToolbox* FWatchesGraph;
};

} // namespace ui
