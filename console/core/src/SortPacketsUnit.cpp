/*
 * Re-sorts every stored packet of a project, then rebuilds the views, watches and process flow
 * from the sorted order. Progress is reported through an optional status callback. On entry the
 * project gets BeforeSort and BeginUpdate; on exit it gets EndUpdate, then AfterSort.
 */
#include "console/SortPacketsUnit.h"

#include <QElapsedTimer>

#include "console/LogEntryUnit.h"
#include "console/ProjectUnit.h"
#include "console/SelfLogHookUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("SortPackets");

namespace console {

namespace {

// What the views and the two stores show of the stored packets.
void ClearShownPackets(TProject& project) {
    project.Views().ClearLogEntries();
    project.Watches().Clear();
    project.ProcessFlowManager().Clear();
}

} // namespace

void SortProjectPackets(TProject& project, const TSortStatus& status) {
    VL_METHOD();
    auto report = [&status](const char* stage, int percent) {
        // An empty status callback means no progress is reported.
        if (status)
            status(QString::fromLatin1(stage), percent);
    };
    QElapsedTimer timer;
    timer.start();
    report("", 0);
    project.BeforeSort();
    project.BeginUpdate();
    // Its destructor runs EndUpdate, then AfterSort, whenever the scope is left, including by an
    // exception from a later step.
    struct TEndUpdate {
        TProject& Project;
        ~TEndUpdate() {
            Project.EndUpdate();
            Project.AfterSort();
        }
    } endUpdate{project};

    report("Clearing views...", 0);
    project.Views().ClearLogEntries();
    report("Clearing views...", 10);
    report("Clearing toolboxes...", 10);
    project.Watches().Clear();
    project.ProcessFlowManager().Clear();
    report("Clearing toolboxes...", 20);
    report("Sorting packets...", 20);
    TPacketManager& store = project.Packets();
    store.Sort();
    report("Sorting packets...", 70);
    report("Readding packets...", 70);
    // Live packets that came in while a status painted are stored and shown already:
    // shown once more they would stand twice in the views.
    ClearShownPackets(project);
    // Packets are re-added in sorted order and dispatched by PacketType. The casts rely on that
    // type matching the packet's class; packets of other types stay stored but are not shown.
    for (int32_t i = 0; i < store.Count(); ++i) {
        TPacket* packet = store.Packets(i);
        switch (packet->PacketType()) {
        case ptLogEntry: project.Views().NewLogEntry(*static_cast<TLogEntry*>(packet)); break;
        case ptWatch: project.Watches().Add(static_cast<TWatch*>(packet)); break;
        case ptProcessFlow: project.ProcessFlowManager().Add(static_cast<TProcessFlowEntry*>(packet)); break;
        default: break;
        }
    }
    report("Finished.", 100);
    SelfLog("SortPackets", skMessage,
            QStringLiteral("Sorted %1 packets in %2 ms").arg(store.Count()).arg(timer.elapsed()));
}

} // namespace console
