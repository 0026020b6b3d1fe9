// The main window's intake of received batches and the hold of long actions.
//
// The hold is counted: nested holds release control commands and dropped files only
// when the outermost one ends. A batch taken during a hold ends before the first
// control command (that command and everything behind it wait for a later batch) and
// leaves dropped files off. Runs on the main thread only.
#pragma once

#include <QString>
#include <functional>

#include "console/PacketSchedulerUnit.h"

namespace console {

class TProject;

class TPacketIntake {
public:
    TPacketIntake(TPacketDispatcher& dispatcher, TProject& project) : FDispatcher(dispatcher), FProject(project) {}

    void LockForAction(bool locked);
    bool BlockControlCommands() const { return FHoldCount > 0; }
    bool AcceptDragFiles() const { return FHoldCount == 0 && !FProcessingPackets; }
    // Fired whenever AcceptDragFiles may have changed, with its value.
    void SetOnAcceptDragFiles(std::function<void(bool)> handler) { FOnAcceptDragFiles = std::move(handler); }
    // Before each packet is fed (the tray restore rules hook in here).
    void SetOnPacket(std::function<void()> handler) { FOnPacket = std::move(handler); }

    // The dispatcher's OnDispatch: takes the waiting packets and feeds them to the project
    // inside one update bracket. Nothing is taken once closing.
    void DispatchPackets();
    void SetClosing(bool value) { FClosing = value; }
    bool Closing() const { return FClosing; }

private:
    void AcceptChanged();

    TPacketDispatcher& FDispatcher;
    TProject& FProject;
    int FHoldCount = 0;
    bool FProcessingPackets = false;
    bool FClosing = false;
    std::function<void(bool)> FOnAcceptDragFiles;
    std::function<void()> FOnPacket;
};

struct TServerStatus {
    int ImageIndex;
    QString Label;
    QString Hint;
};

// The full refresh of a server panel; name is "TCP" or "Pipes".
TServerStatus ServerStatus(const QString& name, bool enabled, bool ignoring, int clients);
// The texts after a client came or went (a blank before the colon); image unchanged.
TServerStatus ClientChangedStatus(const QString& name, int clients);
// The auto-view rules panel: image 5 with the rules on, 95 with them off.
TServerStatus AutoViewRulesStatus(bool enabled, int count);

} // namespace console
