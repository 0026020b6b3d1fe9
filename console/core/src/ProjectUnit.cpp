#include "console/ProjectUnit.h"

#include <QDir>
#include <QFileInfo>

#include "console/LogEntryUnit.h"

namespace console {

namespace {
class TNoViews final : public IProjectViews {
public:
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void NewLogEntry(TLogEntry&) override {}
    void ClearLogEntries() override {}
    void ClearCurrentView() override {}
    void DeleteAutoViews() override {}
    void DeleteProcessAndThreadViews() override {}
    void DeleteVolatileViews() override {}
    void SelectNoLogEntry() override {}
    void Clear() override {}
};

class TNoRules final : public IAutoViewRules {
public:
    void NewLogEntry(TLogEntry&) override {}
    void ResetTriggers() override {}
    void Clear() override {}
};
} // namespace

TProject::TProject(std::unique_ptr<IProjectViews> views, std::unique_ptr<IAutoViewRules> autoViewRules,
                   std::unique_ptr<IAutoViewRules> builtinAutoViewRules)
    : FViews(views ? std::move(views) : std::make_unique<TNoViews>()),
      FAutoViewRules(autoViewRules ? std::move(autoViewRules) : std::make_unique<TNoRules>()),
      FBuiltinAutoViewRules(builtinAutoViewRules ? std::move(builtinAutoViewRules)
                                                 : std::make_unique<TNoRules>()) {
    FPackets.SetOnAdd([this](TPacket& packet) { FInstanceCounter.PacketAdd(packet); });
    ConnectCounter();
}

void TProject::ConnectCounter() {
    FPackets.SetOnDelete([this](TPacket& packet) { FInstanceCounter.PacketDelete(packet); });
}

TProject::~TProject() {
    FOnClearAll = nullptr;
    for (const QString& name : FFilesToDelete) {
        QFileInfo info(name);
        if (info.exists())
            QFile::remove(name);
        QDir().rmdir(info.absolutePath());
    }
    // The stores point into the packets: empty them before the packets go.
    FWatches.Clear();
    FProcessFlowManager.Clear();
    FPackets.SetOnDelete(nullptr);
    FPackets.Clear();
}

template <class F> void TProject::Busy(F&& work) {
    if (FOnBusy)
        FOnBusy(true);
    try {
        work();
    } catch (...) {
        if (FOnBusy)
            FOnBusy(false);
        throw;
    }
    if (FOnBusy)
        FOnBusy(false);
}

void TProject::NewPacket(std::unique_ptr<TPacket> packet) {
    if (!packet)
        return;
    switch (packet->PacketType()) {
    case ptControlCommand:
        CallCommand(static_cast<TControlCommand&>(*packet).CommandType());
        return;
    case ptWatch: {
        auto* watch = static_cast<TWatch*>(packet.get());
        FPackets.Add(std::move(packet));
        FWatches.Add(watch);
        return;
    }
    case ptProcessFlow: {
        auto* entry = static_cast<TProcessFlowEntry*>(packet.get());
        FPackets.Add(std::move(packet));
        FProcessFlowManager.Add(entry);
        return;
    }
    case ptLogEntry: {
        auto* entry = static_cast<TLogEntry*>(packet.get());
        FPackets.Add(std::move(packet));
        FViews->NewLogEntry(*entry);
        FAutoViewRules->NewLogEntry(*entry);
        return;
    }
    default:
        return; // a chunk that got here: not stored
    }
}

void TProject::BeginUpdate() {
    if (FOnBeginUpdate)
        FOnBeginUpdate(*this);
    FViews->BeginUpdate();
}

void TProject::EndUpdate() {
    FViews->EndUpdate();
    if (FOnEndUpdate)
        FOnEndUpdate(*this);
}

void TProject::LockForAction(bool locked) {
    if (FOnLockForAction)
        FOnLockForAction(locked);
}

void TProject::CallCommand(TControlCommandType command) {
    switch (command) {
    case ccClearLog:
        ClearLogEntries();
        break;
    case ccClearWatches:
        ClearWatches();
        break;
    case ccClearAutoViews:
        ClearAutoViews();
        break;
    case ccClearAll:
        ClearAll();
        break;
    case ccClearProcessFlow:
        ClearProcessFlow();
        break;
    }
}

void TProject::ClearLogEntries() {
    Busy([this] {
        FInstanceCounter.Clear();
        FViews->ClearLogEntries();
        // The counter is empty already.
        FPackets.SetOnDelete(nullptr);
        try {
            FPackets.ClearLogEntries();
        } catch (...) {
            ConnectCounter();
            throw;
        }
        ConnectCounter();
        FViews->SelectNoLogEntry();
    });
}

void TProject::ClearWatches() {
    Busy([this] {
        FWatches.Clear();
        FPackets.ClearWatches();
    });
}

void TProject::ClearAutoViews() {
    Busy([this] {
        FViews->DeleteAutoViews();
        FAutoViewRules->ResetTriggers();
        FBuiltinAutoViewRules->ResetTriggers();
    });
}

void TProject::ClearProcessFlow() {
    Busy([this] {
        FViews->DeleteProcessAndThreadViews();
        FProcessFlowManager.Clear();
        FPackets.ClearProcessFlow();
    });
}

void TProject::ClearVolatileViews() {
    Busy([this] {
        FViews->DeleteVolatileViews();
        FAutoViewRules->ResetTriggers();
        FBuiltinAutoViewRules->ResetTriggers();
    });
}

void TProject::ClearCurrentView() {
    Busy([this] {
        FViews->ClearCurrentView();
        FViews->SelectNoLogEntry();
    });
}

void TProject::ClearAll() {
    ClearLogEntries();
    ClearVolatileViews();
    ClearProcessFlow();
    ClearWatches();
    if (FOnClearAll)
        FOnClearAll(*this);
}

void TProject::Clear() {
    FViews->Clear();
    FAutoViewRules->Clear();
    FBuiltinAutoViewRules->ResetTriggers();
}

} // namespace console
