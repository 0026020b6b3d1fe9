// What the call-stack toolbox lists: the method entries that enclose a row of a view,
// innermost first, taken from the view's nesting. The row's own entry is not listed.
//
// Contract: each item keeps its title as a copy, so painting never reads an entry; the
// entry pointer is only handed back for a jump, which compares it with the view's rows
// (the list is refilled on every selection change, and emptied when entries go).
#pragma once

#include <QString>
#include <vector>

#include "console/LogEntryUnit.h"
#include "console/ViewRowsUnit.h"

namespace console {

class TCallstackChain {
public:
    struct TItem {
        const TLogEntry* Entry;
        QString Title;
    };

    // Every ancestor of the row, from its parent up to the top level.
    void Fill(const TViewRows& rows, TRowIndex row);
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    const TItem& Item(int index) const { return FItems.at(static_cast<size_t>(index)); }
    // The titles of the indexes in order, each followed by CR LF.
    QString CopyText(const std::vector<int>& indexes) const;

private:
    std::vector<TItem> FItems;
};

} // namespace console
