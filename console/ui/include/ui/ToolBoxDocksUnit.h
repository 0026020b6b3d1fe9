// The dock panels of the toolboxes that follow the active view's selected entry (details,
// call stack, watches), the process-flow and watches graph toolboxes, the categories tree and the
// start page ("Tasks"), created beside the viewer's dock and wired to the project's stores, its
// update brackets, the selection hand-over and, for the start page, the window's loading and searching.
//
// Contract: the main window creates this once its project and hand-over exist, calls
// SelectionOnlyChanged when only the selection (not the entry) changed, and Detach before
// the project goes: the toolboxes then forget every store, entry and view. Main thread.
#pragma once

#include <QString>
#include <functional>

class QDockWidget;
class QMainWindow;
class QWidget;

namespace console {
class TConfigFile;
class TProject;
class TSelectionHandOver;
class TView;
} // namespace console

namespace ui {

class TCallstackToolBox;
class TCategoriesToolBox;
class TDetailsToolBox;
class TProcessFlowToolBox;
class TTasksToolBox;
class TWatchesGraphToolbox;
class TWatchesToolBox;

class TToolBoxDocks {
public:
    // The docks' object names, which the persisted layout relies on.
    static inline const QString kDetailsDock = QStringLiteral("DetailsDock");
    static inline const QString kCallStackDock = QStringLiteral("CallStackDock");
    static inline const QString kWatchesDock = QStringLiteral("WatchesDock");
    static inline const QString kProcessFlowDock = QStringLiteral("ProcessFlowDock");
    static inline const QString kCategoriesDock = QStringLiteral("CategoriesDock");
    static inline const QString kStartPageDock = QStringLiteral("StartPageDock");
    static inline const QString kWatchesGraphDock = QStringLiteral("WatchesGraphDock");

    TToolBoxDocks(QMainWindow& window, console::TProject& project, console::TSelectionHandOver& selection,
                  const console::TConfigFile& config);
    ~TToolBoxDocks();
    TToolBoxDocks(const TToolBoxDocks&) = delete;
    TToolBoxDocks& operator=(const TToolBoxDocks&) = delete;

    // Where the console's code puts the docks (the delivered default layout is made from
    // it): the start page tabbed with the details and call stack on the right, the viewer
    // with the watches below them, the categories and process flow auto-hidden on the
    // left, the watches graph auto-hidden at the bottom.
    void ArrangeDefault();
    static constexpr int kDefaultSideWidth = 330;
    static constexpr int kDefaultDetailsHeight = 320;
    static constexpr int kDefaultViewerHeight = 280;
    static constexpr int kDefaultCategoriesExtent = 260;
    static constexpr int kDefaultProcessFlowExtent = 440;
    static constexpr int kDefaultGraphExtent = 320;

    void SelectionOnlyChanged();
    // The active tab changed: the categories tree focuses that view's row.
    void ActiveViewChanged(console::TView* view);
    // A view the user picked in the categories tree is to become the active tab.
    void SetOnActivateView(std::function<void(console::TView*)> handler) {
        FOnActivateView = std::move(handler);
    }
    // Each change of the categories tree's focused row, after the view was activated.
    void SetOnCategoriesTreeChange(std::function<void()> handler) {
        FOnCategoriesTreeChange = std::move(handler);
    }
    void Done(console::TConfigFile& config);
    void UpdateFonts(const console::TConfigFile& config);
    void InvalidateTrees();
    void Detach();

    TDetailsToolBox& Details() const { return *FDetails; }
    TCallstackToolBox& Callstack() const { return *FCallstack; }
    TWatchesToolBox& Watches() const { return *FWatches; }
    TProcessFlowToolBox& ProcessFlow() const { return *FProcessFlow; }
    TCategoriesToolBox& Categories() const { return *FCategories; }
    // The start page; the main window shows its recent files in it.
    TTasksToolBox& Tasks() const { return *FTasks; }
    TWatchesGraphToolbox& WatchesGraph() const { return *FWatchesGraph; }

private:
    QDockWidget* AddDock(const QString& title, const QString& name, QWidget* content, int area);
    void AddStartPage();

    QMainWindow& FWindow;
    console::TProject* FProject;
    console::TSelectionHandOver* FSelection;
    TDetailsToolBox* FDetails;
    TCallstackToolBox* FCallstack;
    TWatchesToolBox* FWatches;
    TProcessFlowToolBox* FProcessFlow;
    TCategoriesToolBox* FCategories;
    std::function<void(console::TView*)> FOnActivateView;
    std::function<void()> FOnCategoriesTreeChange;
    TTasksToolBox* FTasks = nullptr;
    TWatchesGraphToolbox* FWatchesGraph;
};

} // namespace ui
