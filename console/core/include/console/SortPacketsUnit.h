// Sorting all stored packets of a project by time: the views are emptied, the watch and
// process-flow stores cleared, the store sorted (TPacketManager::Sort) and every packet
// handed back in the new order (auto-view rules are not run again). The stages report
// their text and percentage (the caller may let the event loop run there: packets that
// arrive meanwhile end up shown once). The project's before-sort event comes first, the
// update bracket and the after-sort event close on every way out. The caller holds the
// project for the action. Main thread.
#pragma once

#include <QString>
#include <functional>

namespace console {

class TProject;

// stage: "Clearing views...", ..., "Finished."; percent 0..100.
using TSortStatus = std::function<void(const QString& stage, int percent)>;

void SortProjectPackets(TProject& project, const TSortStatus& status = {});

} // namespace console
