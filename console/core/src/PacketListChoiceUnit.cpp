/*
 * Holds the user's choice of which packet kinds to list and how much log-entry detail to include.
 * A detail level it can't honour falls back to ldAll.
 */
#include "console/PacketListChoiceUnit.h"

#include "console/ViewUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("PacketListChoice");

namespace console {

bool HasFocusedLogEntry(const TView* activeView) {
    VL_METHOD();
    return activeView && activeView->ActiveLogEntry();
}

// Any detail level other than current view or selected becomes ldAll. The body then also turns
// "selected" into ldAll when selection is disabled.
TPacketListChoice::TPacketListChoice(const TBuildPacketListOptions& options, bool selectedLogEntriesEnabled)
    : FLogEntries(options.LogEntries), FWatches(options.Watches), FProcessFlow(options.ProcessFlow),
      FDetails(options.LogEntryDetails == ldCurrentView || options.LogEntryDetails == ldSelected
                   ? TLogEntryDetails(options.LogEntryDetails)
                   : ldAll),
      FSelectedLogEntriesEnabled(selectedLogEntriesEnabled) {
    VL_METHOD();
    FDetails = Details();
}

TLogEntryDetails TPacketListChoice::Details() const {
    VL_METHOD();
    // Selected details need selected entries to be enabled; without them, all entries are used.
    return FDetails == ldSelected && !SelectedEnabled() ? ldAll : FDetails;
}

TBuildPacketListOptions TPacketListChoice::Options() const {
    VL_METHOD();
    return {FLogEntries, FWatches, FProcessFlow, Details()};
}

} // namespace console
