#include "console/IntakeUnit.h"

#include <vector>

#include "console/ProjectUnit.h"

namespace console {

void TPacketIntake::AcceptChanged() {
    if (FOnAcceptDragFiles)
        FOnAcceptDragFiles(AcceptDragFiles());
}

void TPacketIntake::LockForAction(bool locked) {
    if (locked) {
        ++FHoldCount;
    } else if (FHoldCount > 0) {
        --FHoldCount;
    }
    AcceptChanged();
}

void TPacketIntake::DispatchPackets() {
    if (FClosing)
        return;
    FProcessingPackets = true;
    AcceptChanged();
    std::vector<std::unique_ptr<TPacket>> batch;
    {
        std::lock_guard lock(FDispatcher.QueueLock());
        while (TPacket* next = FDispatcher.Peek()) {
            if (BlockControlCommands() && next->PacketType() == ptControlCommand)
                break;
            batch.push_back(FDispatcher.Dequeue());
        }
    }
    struct TEnd {
        TPacketIntake& Intake;
        ~TEnd() {
            Intake.FProject.EndUpdate();
            Intake.FProcessingPackets = false;
            Intake.AcceptChanged();
        }
    };
    FProject.BeginUpdate();
    TEnd end{*this};
    for (auto& packet : batch) {
        if (FOnPacket)
            FOnPacket();
        FProject.NewPacket(std::move(packet));
    }
}

TServerStatus ServerStatus(const QString& name, bool enabled, bool ignoring, int clients) {
    if (!enabled)
        return {1, name + QStringLiteral(": -"), name + QStringLiteral(" disabled")};
    const QString hint = clients == 1 ? QStringLiteral("%1 enabled (1 client)").arg(name)
                                      : QStringLiteral("%1 enabled (%2 clients)").arg(name).arg(clients);
    return {ignoring ? 2 : 0, QStringLiteral("%1: %2").arg(name).arg(clients), hint};
}

TServerStatus ClientChangedStatus(const QString& name, int clients) {
    const QString hint = clients == 1 ? QStringLiteral("%1 enabled (1 client)").arg(name)
                                      : QStringLiteral("%1 enabled (%2 clients)").arg(name).arg(clients);
    return {-1, QStringLiteral("%1 : %2").arg(name).arg(clients), hint};
}

} // namespace console
