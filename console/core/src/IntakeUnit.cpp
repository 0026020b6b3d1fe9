/*
 * Moves queued packets from the dispatcher into the project in one update bracket, and reports
 * AcceptDragFiles() through FOnAcceptDragFiles whenever the hold count or the processing flag
 * changes. It also builds status texts for servers, clients and AutoView rules.
 */
#include "console/IntakeUnit.h"

#include <vector>

#include "console/ProjectUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Intake");

namespace console {

void TPacketIntake::AcceptChanged() {
    VL_METHOD();
    if (FOnAcceptDragFiles)
        FOnAcceptDragFiles(AcceptDragFiles());
}

void TPacketIntake::LockForAction(bool locked) {
    VL_METHOD();
    // Holds nest: each lock adds one and each unlock removes one, but an unlock at zero is ignored
    // so the count never goes negative.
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
        // Packets are taken under the queue lock. Stopping at a control command while
        // BlockControlCommands() holds leaves it and everything after it queued, so their order is
        // kept.
        while (TPacket* next = FDispatcher.Peek()) {
            if (BlockControlCommands() && next->PacketType() == ptControlCommand)
                break;
            batch.push_back(FDispatcher.Dequeue());
        }
    }
    // Runs on every way out of the loop, including an exception from NewPacket. It closes the
    // update bracket, clears the flag and reports the acceptance again.
    struct TEnd {
        TPacketIntake& Intake;
        ~TEnd() {
            Intake.FProject.EndUpdate();
            Intake.FProcessingPackets = false;
            Intake.AcceptChanged();
        }
    };
    // BeginUpdate comes before TEnd exists, so EndUpdate is only ever paired with a BeginUpdate
    // that returned.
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
    // The first field is 1 when disabled, 2 when ignoring and 0 otherwise. For example "TCP" with
    // 3 clients gives "TCP: 3" and "TCP enabled (3 clients)".
    return {ignoring ? 2 : 0, QStringLiteral("%1: %2").arg(name).arg(clients), hint};
}

TServerStatus ClientChangedStatus(const QString& name, int clients) {
    const QString hint = clients == 1 ? QStringLiteral("%1 enabled (1 client)").arg(name)
                                      : QStringLiteral("%1 enabled (%2 clients)").arg(name).arg(clients);
    // Unlike ServerStatus, this always uses -1 as the first field and puts a space before the
    // colon.
    return {-1, QStringLiteral("%1 : %2").arg(name).arg(clients), hint};
}

TServerStatus AutoViewRulesStatus(bool enabled, int count) {
    if (!enabled)
        return {95, QStringLiteral("AutoView rules: -"), QStringLiteral("AutoView rules disabled")};
    if (count == 1)
        return {5, QStringLiteral("AutoView rule: 1"), QStringLiteral("1 AutoView rule active")};
    return {5, QStringLiteral("AutoView rules: %1").arg(count), QStringLiteral("%1 AutoView rules active").arg(count)};
}

} // namespace console
