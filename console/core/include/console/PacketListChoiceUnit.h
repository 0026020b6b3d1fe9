// The selection part that the export, send, save-custom and forward dialogs share: which
// kinds of stored packets an operation takes and, of the log entries, all, the active
// view's or its selected ones. The dialogs show this state; the rules live here so they
// are tested without a display.
//
// "Selected Log Entries" is offered only while log entries are included and the active
// view has a focused log entry; chosen while not offered, it falls back to "All Log
// Entries". A stored choice out of range reads as "All Log Entries".
#pragma once

#include "console/ConfigUnit.h"

namespace console {

class TView;

// Whether the view has a focused log entry, which "Selected Log Entries" needs.
bool HasFocusedLogEntry(const TView* activeView);

class TPacketListChoice {
public:
    TPacketListChoice() = default;
    TPacketListChoice(const TBuildPacketListOptions& options, bool selectedLogEntriesEnabled);

    bool LogEntries() const { return FLogEntries; }
    void SetLogEntries(bool value) { FLogEntries = value; }
    bool Watches() const { return FWatches; }
    void SetWatches(bool value) { FWatches = value; }
    bool ProcessFlow() const { return FProcessFlow; }
    void SetProcessFlow(bool value) { FProcessFlow = value; }
    // The chosen radio button, as it stands (see Details for the effective one).
    TLogEntryDetails ChosenDetails() const { return FDetails; }
    void SetChosenDetails(TLogEntryDetails value) { FDetails = value; }
    bool SelectedLogEntriesEnabled() const { return FSelectedLogEntriesEnabled; }

    // The three radio buttons follow the log entries box.
    bool DetailsEnabled() const { return FLogEntries; }
    bool SelectedEnabled() const { return FLogEntries && FSelectedLogEntriesEnabled; }
    // The chosen details with the fallback applied.
    TLogEntryDetails Details() const;
    // At least one of the three kinds is included (OK needs that).
    bool HasDetail() const { return FLogEntries || FWatches || FProcessFlow; }
    TBuildPacketListOptions Options() const;

private:
    bool FLogEntries = true;
    bool FWatches = false;
    bool FProcessFlow = false;
    TLogEntryDetails FDetails = ldAll;
    bool FSelectedLogEntriesEnabled = false;
};

} // namespace console
