// The project: the console's log store and the one place where a received packet
// enters the console (NewPacket), with the control commands and clear operations.
// It owns every stored packet, the watch and process-flow stores and the instance
// counter. Views and auto-view rules are reached through the interfaces below; the
// project owns what it is given. Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "console/ControlCommandUnit.h"
#include "console/InstanceCounterUnit.h"
#include "console/PacketStoreUnit.h"
#include "console/ProcessFlowStoreUnit.h"
#include "console/WatchStoreUnit.h"

namespace console {

class TLogEntry;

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

class TProject {
public:
    using TProjectEvent = std::function<void(TProject&)>;

    // Missing parts act as empty ones.
    TProject(std::unique_ptr<IProjectViews> views = nullptr,
             std::unique_ptr<IAutoViewRules> autoViewRules = nullptr,
             std::unique_ptr<IAutoViewRules> builtinAutoViewRules = nullptr);
    ~TProject();
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    void NewPacket(std::unique_ptr<TPacket> packet);
    void BeginUpdate();
    void EndUpdate();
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

    TPacketManager& Packets() { return FPackets; }
    TInstanceCounter& InstanceCounter() { return FInstanceCounter; }
    TWatchManager& Watches() { return FWatches; }
    TProcessFlowManager& ProcessFlowManager() { return FProcessFlowManager; }
    IProjectViews& Views() { return *FViews; }
    QStringList& FilesToDelete() { return FFilesToDelete; }

    void SetOnBeginUpdate(TProjectEvent handler) { FOnBeginUpdate = std::move(handler); }
    void SetOnEndUpdate(TProjectEvent handler) { FOnEndUpdate = std::move(handler); }
    void SetOnClearAll(TProjectEvent handler) { FOnClearAll = std::move(handler); }
    void SetOnLockForAction(std::function<void(bool)> handler) { FOnLockForAction = std::move(handler); }
    // The hourglass: true while a clear works, false afterwards (also on failure).
    void SetOnBusy(std::function<void(bool)> handler) { FOnBusy = std::move(handler); }

private:
    template <class F> void Busy(F&& work);
    void ConnectCounter();

    TInstanceCounter FInstanceCounter;
    TPacketManager FPackets;
    std::unique_ptr<IProjectViews> FViews;
    TProcessFlowManager FProcessFlowManager;
    std::unique_ptr<IAutoViewRules> FAutoViewRules;
    std::unique_ptr<IAutoViewRules> FBuiltinAutoViewRules;
    TWatchManager FWatches;
    QStringList FFilesToDelete;

    TProjectEvent FOnBeginUpdate;
    TProjectEvent FOnEndUpdate;
    TProjectEvent FOnClearAll;
    std::function<void(bool)> FOnLockForAction;
    std::function<void(bool)> FOnBusy;
};

} // namespace console
