#include "console/PacketListChoiceUnit.h"

#include "console/ViewUnit.h"

namespace console {

bool HasFocusedLogEntry(const TView* activeView) { return activeView && activeView->ActiveLogEntry(); }

TPacketListChoice::TPacketListChoice(const TBuildPacketListOptions& options, bool selectedLogEntriesEnabled)
    : FLogEntries(options.LogEntries), FWatches(options.Watches), FProcessFlow(options.ProcessFlow),
      FDetails(options.LogEntryDetails == ldCurrentView || options.LogEntryDetails == ldSelected
                   ? TLogEntryDetails(options.LogEntryDetails)
                   : ldAll),
      FSelectedLogEntriesEnabled(selectedLogEntriesEnabled) {
    FDetails = Details();
}

TLogEntryDetails TPacketListChoice::Details() const {
    return FDetails == ldSelected && !SelectedEnabled() ? ldAll : FDetails;
}

TBuildPacketListOptions TPacketListChoice::Options() const {
    return {FLogEntries, FWatches, FProcessFlow, Details()};
}

} // namespace console
