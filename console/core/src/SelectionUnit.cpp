/*
 * Keeps a list of selection followers and tells each of them which log entry is selected.
 * Followers register with Add and Remove; Select records the entry and notifies them.
 */
#include "console/SelectionUnit.h"

#include <algorithm>
#include <exception>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Selection");

namespace console {

void TSelectionHandOver::Add(ISelectionFollower& follower) {
    VL_METHOD();
    // A follower added twice is still notified only once.
    if (std::find(FFollowers.begin(), FFollowers.end(), &follower) == FFollowers.end())
        FFollowers.push_back(&follower);
}

void TSelectionHandOver::Remove(ISelectionFollower& follower) {
    VL_METHOD();
    std::erase(FFollowers, &follower);
}

void TSelectionHandOver::Select(TLogEntry* entry) {
    FLastSelected = entry;
    const std::vector<ISelectionFollower*> followers = FFollowers; // a follower may remove itself
    for (ISelectionFollower* follower : followers) {
        // An exception from one follower is reported to that same follower and does not stop the
        // others from being notified.
        try {
            follower->ShowLogEntry(entry);
        } catch (const std::exception& e) {
            follower->ShowLogEntryError(entry, QString::fromUtf8(e.what()));
        } catch (...) {
            follower->ShowLogEntryError(entry, QStringLiteral("Unknown error"));
        }
    }
}

} // namespace console
