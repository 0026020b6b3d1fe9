// The hand-over of the selected log entry to everything that follows it (viewer,
// toolboxes). Each follower is called in turn; one that throws on an entry shows its
// error for that entry and the others still get the entry.
#pragma once

#include <QString>
#include <vector>

namespace console {

class TLogEntry;

class ISelectionFollower {
public:
    virtual ~ISelectionFollower() = default;
    // entry is null when nothing is selected.
    virtual void ShowLogEntry(TLogEntry* entry) = 0;
    virtual void ShowLogEntryError(TLogEntry* entry, const QString& message) = 0;
};

class TSelectionHandOver {
public:
    void Add(ISelectionFollower& follower);
    void Remove(ISelectionFollower& follower);
    // Hands the entry to every follower, in the order they were added.
    void Select(TLogEntry* entry);
    TLogEntry* LastSelected() const { return FLastSelected; }
    // Forgets the last entry (it is about to be freed) and shows none.
    void Clear() { Select(nullptr); }

private:
    std::vector<ISelectionFollower*> FFollowers;
    TLogEntry* FLastSelected = nullptr;
};

} // namespace console
