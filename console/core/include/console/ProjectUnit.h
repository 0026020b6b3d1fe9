// The project: the console's log store and the one place where a received packet
// enters the console (NewPacket), with the control commands and clear operations and the
// commands on views and stored log entries. It owns every stored packet, the watch and
// process-flow stores, the instance counter, the views with their category tree and the
// auto-view rules. Intake and clearing reach views and rules through the interfaces
// below, so tests can put recorders in their place; the view commands need the real ones
// and do nothing without them. Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "console/ControlCommandUnit.h"
#include "console/InstanceCounterUnit.h"
#include "console/PacketStoreUnit.h"
#include "console/ProcessFlowStoreUnit.h"
#include "console/WatchStoreUnit.h"

namespace console {

class TAutoViewRuleManager;
class TBuiltinAutoViewRuleManager;
class TLogEntry;
class TView;
class TViewCategory;
class TViewManager;
class TViewRules;
class TMarkerManager;
struct TBuildPacketListOptions;
enum TViewType : uint8_t;

// The project's views as its intake and clear operations need them.
class IProjectViews {
public:
    virtual ~IProjectViews() = default;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Every view checks its rules and may add a row.
    virtual void NewLogEntry(TLogEntry& entry) = 0;
    virtual void ClearLogEntries() = 0;
    // The active view only; the packets stay stored.
    virtual void ClearCurrentView() = 0;
    // Each inside one update bracket, from the last view to the first.
    virtual void DeleteAutoViews() = 0;
    virtual void DeleteProcessAndThreadViews() = 0;
    virtual void DeleteVolatileViews() = 0;
    // The selection event of the active view with no log entry (toolboxes empty).
    virtual void SelectNoLogEntry() = 0;
    // All views and all categories below the root.
    virtual void Clear() = 0;
};

// The auto-view rules and the built-in rules alike.
class IAutoViewRules {
public:
    virtual ~IAutoViewRules() = default;
    virtual void NewLogEntry(TLogEntry& entry) = 0;
    virtual void ResetTriggers() = 0;
    virtual void Clear() = 0;
};

// What the view edit dialog is given and gives back on OK.
struct TViewEditData {
    QString Caption;
    int HelpContext = 0;
    QString Name;
    TViewCategory* Category = nullptr;
    TViewCategory* RootCategory = nullptr;
    std::unique_ptr<TViewRules> Rules;       // a copy; the dialog edits it
    std::unique_ptr<TMarkerManager> Markers; // a copy; the dialog edits it
    TInstanceCounter* InstanceCounter = nullptr;
    TLogEntry* ActiveLogEntry = nullptr;

    TViewEditData();
    ~TViewEditData();
};

// The dialogs the view commands open; the console's windows implement it.
class IViewDialogs {
public:
    virtual ~IViewDialogs() = default;
    // True on OK: data then holds the result.
    virtual bool EditView(TViewEditData& data) = 0;
    virtual void EditAutoViews(TAutoViewRuleManager& rules, TViewCategory& rootCategory,
                               TInstanceCounter& counter) = 0;
};

class TProject {
public:
    using TProjectEvent = std::function<void(TProject&)>;

    // With the real view manager, category tree and rule managers.
    TProject();
    // With the given parts in their place (missing ones act as empty); the view commands
    // then do nothing.
    explicit TProject(std::unique_ptr<IProjectViews> views, std::unique_ptr<IAutoViewRules> autoViewRules = nullptr,
                      std::unique_ptr<IAutoViewRules> builtinAutoViewRules = nullptr);
    ~TProject();
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    void NewPacket(std::unique_ptr<TPacket> packet);
    void BeginUpdate();
    void EndUpdate();
    // Fired around a sort of the store (SortProjectPackets), the after event also when it fails.
    void BeforeSort();
    void AfterSort();
    void LockForAction(bool locked);
    void CallCommand(TControlCommandType command);

    void ClearLogEntries();
    void ClearWatches();
    void ClearAutoViews();
    void ClearProcessFlow();
    void ClearVolatileViews();
    void ClearCurrentView();
    void ClearAll();
    void Clear();

    // View commands.
    void CreateView(TViewType AViewType);
    void NewView(TViewCategory* ACategory);
    void EditView(TView* AView);
    void CloneView();
    void DeleteView(TView* AView);
    void EditAutoViews();
    TView* FindProcessIdView(uint32_t processId) const;
    TView* FindThreadIdView(uint32_t processId, uint32_t threadId) const;
    TView* FindSessionView(const QString& session) const;
    TView* FindApplicationView(const QString& application) const;
    TView* FindHostnameView(const QString& hostname) const;
    // Deletes the active view's selected log entries from the project.
    void Delete();
    // Into the store at the entry's Index (clamped to the store).
    void InsertLogEntry(std::unique_ptr<TLogEntry> entry);
    void SetViewDialogs(IViewDialogs* dialogs) { FViewDialogs = dialogs; }
    // Appends the chosen stored packets to the list in store order: log entries (all, the
    // active view's, or its selected rows' by the options), watches, process-flow entries.
    void BuildPacketList(const TBuildPacketListOptions& options, std::vector<TPacket*>& list) const;

    TPacketManager& Packets() { return FPackets; }
    // None when other parts were given.
    TViewManager* ViewManager() const { return FViewManager; }
    TAutoViewRuleManager* AutoViewRules() const { return FAutoViewRuleManager; }
    TBuiltinAutoViewRuleManager* BuiltinAutoViewRules() const { return FBuiltinRules; }
    TViewCategory* RootCategory() const { return FRootCategory.get(); }
    TView* ActiveView() const;
    TInstanceCounter& InstanceCounter() { return FInstanceCounter; }
    TWatchManager& Watches() { return FWatches; }
    TProcessFlowManager& ProcessFlowManager() { return FProcessFlowManager; }
    IProjectViews& Views() { return *FViews; }
    QStringList& FilesToDelete() { return FFilesToDelete; }

    void SetOnBeginUpdate(TProjectEvent handler) { FOnBeginUpdate = std::move(handler); }
    void SetOnEndUpdate(TProjectEvent handler) { FOnEndUpdate = std::move(handler); }
    void SetOnClearAll(TProjectEvent handler) { FOnClearAll = std::move(handler); }
    void SetOnBeforeSort(TProjectEvent handler) { FOnBeforeSort = std::move(handler); }
    void SetOnAfterSort(TProjectEvent handler) { FOnAfterSort = std::move(handler); }
    void SetOnLockForAction(std::function<void(bool)> handler) { FOnLockForAction = std::move(handler); }
    // The hourglass: true while a clear works, false afterwards (also on failure).
    void SetOnBusy(std::function<void(bool)> handler) { FOnBusy = std::move(handler); }

private:
    template <class F> void Busy(F&& work);
    void ConnectCounter();
    void CategoryDeleted(TViewCategory& category);
    // The first view, in the manager's order, that is no auto view and filters as asked.
    TView* FindView(const std::function<bool(const TViewRules&)>& filtersFor) const;
    // Runs the view edit dialog; true on OK.
    bool RunViewDialog(TViewEditData& data);
    static void FillViewDialog(TViewEditData& data, TView& view, const QString& caption, int helpContext);
    TView& AddEditedView(TViewEditData& data);

    TInstanceCounter FInstanceCounter;
    TPacketManager FPackets;
    std::unique_ptr<TViewCategory> FRootCategory;
    TViewManager* FViewManager = nullptr;
    TAutoViewRuleManager* FAutoViewRuleManager = nullptr;
    TBuiltinAutoViewRuleManager* FBuiltinRules = nullptr;
    IViewDialogs* FViewDialogs = nullptr;
    std::unique_ptr<IProjectViews> FViews;
    TProcessFlowManager FProcessFlowManager;
    std::unique_ptr<IAutoViewRules> FAutoViewRules;
    std::unique_ptr<IAutoViewRules> FBuiltinAutoViewRules;
    TWatchManager FWatches;
    QStringList FFilesToDelete;

    TProjectEvent FOnBeginUpdate;
    TProjectEvent FOnEndUpdate;
    TProjectEvent FOnClearAll;
    TProjectEvent FOnBeforeSort;
    TProjectEvent FOnAfterSort;
    std::function<void(bool)> FOnLockForAction;
    std::function<void(bool)> FOnBusy;
};

// The project is held for an action from construction to destruction.
class TActionHold {
public:
    explicit TActionHold(TProject& project) : FProject(project) { FProject.LockForAction(true); }
    ~TActionHold() { FProject.LockForAction(false); }
    TActionHold(const TActionHold&) = delete;
    TActionHold& operator=(const TActionHold&) = delete;

private:
    TProject& FProject;
};

} // namespace console
