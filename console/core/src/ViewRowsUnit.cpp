/*
 * Keeps the rows of a log view as a tree built from enter-method and leave-method entries. Each
 * appended entry records its parent row and its depth, a method that gets children gets a
 * child-count slot, and FLines lists the rows that are in sight. FAllLines with an empty FLines
 * stands for "every row is a line", so a fully expanded view needs no line list. SetExpanded and
 * MakeVisible edit FLines in place and then refresh which open methods show their next children.
 * Selection is a flag per row plus a count and a row range that bounds the flags, so the selection
 * queries scan only that range.
 */
#include "console/ViewRowsUnit.h"

#include <algorithm>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ViewRows");

namespace console {

// A leave entry pops its method before the row is placed, so it gets the depth of its enter row
// and the same parent. A reset entry closes every open method. A method's first child is always
// the row right after its enter row, so slots go into FChildCounts in row order, which
// ChildCount's binary search needs. Depth is capped at kMaxDepth.
TRowIndex TViewRows::Append(TLogEntry* entry) {
    const TLogEntryType type = entry->LogEntryType();
    if (type == ltLeaveMethod) {
        if (!FOpen.empty())
            FOpen.pop_back();
    } else if (type == ltResetCallstack) {
        FOpen.clear();
    }
    const TRowIndex row = Count();
    const TRowIndex parent = OpenMethod();
    if (parent != kNoRow && !HasChildren(parent)) {
        // The first child opens its method's node: it is in sight when the method is.
        FChildCounts.push_back({parent, 0});
        Rec(parent).DepthFlags |= kExpanded | kHasChildren;
        FOpen.back().ChildrenVisible = FOpen.size() < 2 || FOpen[FOpen.size() - 2].ChildrenVisible;
        FOpen.back().CountSlot = static_cast<uint32_t>(FChildCounts.size() - 1);
    }
    const uint32_t depth = std::min<uint32_t>(static_cast<uint32_t>(FOpen.size()), kMaxDepth);
    FEntries.push_back(entry);
    FRecords.push_back({parent, depth});
    // A hidden row forces an explicit line list holding rows 0 to row-1, which leaves this row
    // out. A row in sight is appended only when the list is already explicit.
    if (!ChildrenVisibleAtTop()) {
        if (FAllLines)
            MaterializeLines(row); // the rows before this one
    } else if (!FAllLines) {
        FLines.push_back(row);
    }
    if (parent != kNoRow)
        ++FChildCounts[FOpen.back().CountSlot].Count;
    if (type == ltEnterMethod) {
        // Children of a new method show once its first child expands it.
        FOpen.push_back({row, false});
    }
    return row;
}

void TViewRows::Clear() {
    VL_METHOD();
    FEntries = {};
    FRecords = {};
    FChildCounts = {};
    FAllLines = true;
    FLines = {};
    FOpen.clear();
    FFocused = kNoRow;
    FSelectedCount = 0;
    FSelectedLow = 0;
    FSelectedHigh = -1;
    ClearBookmarks();
}

// Binary search for the last slot whose Row is not above row. It relies on FChildCounts being
// sorted by row.
uint32_t TViewRows::ChildCount(TRowIndex row) const {
    if (!HasChildren(row))
        return 0;
    size_t low = 0;
    size_t high = FChildCounts.size();
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        if (FChildCounts[middle].Row <= row)
            low = middle;
        else
            high = middle;
    }
    return FChildCounts[low].Count;
}

// A subtree is the run of rows after row that are deeper than it. The scan stops at the first row
// that is not deeper, or at Count().
TRowIndex TViewRows::SubtreeEnd(TRowIndex row) const {
    const uint32_t depth = Depth(row);
    TRowIndex end = row + 1;
    if (!HasChildren(row))
        return end;
    while (end < Count() && Depth(end) > depth)
        ++end;
    return end;
}

TRowIndex TViewRows::NextSibling(TRowIndex row) const {
    const TRowIndex end = SubtreeEnd(row);
    return end < Count() && Rec(end).Parent == Rec(row).Parent ? end : kNoRow;
}

// Scans backward. The first row at the same depth is a sibling only if it has the same parent.
// Meeting a shallower row first means row is its parent's first child.
TRowIndex TViewRows::PreviousSibling(TRowIndex row) const {
    const uint32_t depth = Depth(row);
    for (TRowIndex r = row - 1; r >= 0; --r) {
        const uint32_t d = Depth(r);
        if (d == depth)
            return Rec(r).Parent == Rec(row).Parent ? r : kNoRow;
        if (d < depth)
            return kNoRow;
    }
    return kNoRow;
}

// Builds the identity list, so for example count 3 gives [0, 1, 2], and switches to the explicit
// list.
void TViewRows::MaterializeLines(TRowIndex count) {
    FLines.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < FLines.size(); ++i)
        FLines[i] = static_cast<TRowIndex>(i);
    FAllLines = false;
}

TLineIndex TViewRows::LineOf(TRowIndex row) const {
    if (FAllLines)
        return row >= 0 && row < Count() ? row : -1;
    auto it = std::lower_bound(FLines.begin(), FLines.end(), row);
    return it != FLines.end() && *it == row ? static_cast<TLineIndex>(it - FLines.begin()) : -1;
}

// Collapsing a parent while every row is a line first builds the full identity list. Collapsing
// erases the subtree's lines after row. Expanding reinserts the subtree's rows and skips the
// subtree of any collapsed child: with 0 holding 1 and 2, and 2 collapsed over 3, expanding 0
// inserts 1 and 2 only. When row is not in sight, only its flag changes.
void TViewRows::SetExpanded(TRowIndex row, bool expanded) {
    TRowRecord& rec = Rec(row);
    if (((rec.DepthFlags & kExpanded) != 0) == expanded)
        return;
    if (expanded)
        rec.DepthFlags |= kExpanded;
    else
        rec.DepthFlags &= ~kExpanded;
    const bool parent = (rec.DepthFlags & kHasChildren) != 0;
    if (!expanded && FAllLines && parent) {
        MaterializeLines(Count());
    }
    const TLineIndex line = FAllLines ? -1 : LineOf(row);
    if (line >= 0 && parent) {
        const auto at = FLines.begin() + line + 1;
        if (!expanded) {
            const TRowIndex end = SubtreeEnd(row);
            auto stop = std::lower_bound(at, FLines.end(), end);
            FLines.erase(at, stop);
        } else {
            std::vector<TRowIndex> shown;
            const TRowIndex end = SubtreeEnd(row);
            for (TRowIndex r = row + 1; r < end;) {
                shown.push_back(r);
                r = (HasChildren(r) && !Expanded(r)) ? SubtreeEnd(r) : r + 1;
            }
            FLines.insert(at, shown.begin(), shown.end());
            // Once every row is a line again, the list is dropped in favour of FAllLines.
            if (FLines.size() == FEntries.size()) {
                FAllLines = true;
                FLines = {};
            }
        }
    }
    RecomputeOpenVisibility();
}

void TViewRows::MakeVisible(TRowIndex row) {
    std::vector<TRowIndex> ancestors;
    for (TRowIndex p = Parent(row); p != kNoRow; p = Parent(p))
        ancestors.push_back(p);
    // Outermost first, so each expansion inserts into lines already in sight.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        SetExpanded(*it, true);
}

// Runs from the outermost open method inward. Each method shows its children only if it is
// expanded and every enclosing method also shows its children.
void TViewRows::RecomputeOpenVisibility() {
    bool visible = true;
    for (TOpenMethod& open : FOpen) {
        // A method's row shows when its parent shows children; its children show when it
        // also is expanded.
        visible = visible && Expanded(open.Row);
        open.ChildrenVisible = visible;
    }
}

// Unselecting a row does not shrink FSelectedLow and FSelectedHigh, so the range can be wider than
// the selection. The queries below therefore test each row's flag.
void TViewRows::SetSelected(TRowIndex row, bool selected) {
    TRowRecord& rec = Rec(row);
    if (((rec.DepthFlags & kSelected) != 0) == selected)
        return;
    if (selected) {
        rec.DepthFlags |= kSelected;
        if (FSelectedCount++ == 0) {
            FSelectedLow = FSelectedHigh = row;
        } else {
            FSelectedLow = std::min(FSelectedLow, row);
            FSelectedHigh = std::max(FSelectedHigh, row);
        }
    } else {
        rec.DepthFlags &= ~kSelected;
        --FSelectedCount;
    }
}

void TViewRows::ClearSelection() {
    if (FSelectedCount > 0) {
        for (TRowIndex r = FSelectedLow; r <= FSelectedHigh && r < Count(); ++r)
            Rec(r).DepthFlags &= ~kSelected;
    }
    FSelectedCount = 0;
    FSelectedLow = 0;
    FSelectedHigh = -1;
}

std::vector<TRowIndex> TViewRows::SelectedRows() const {
    std::vector<TRowIndex> rows;
    if (FSelectedCount == 0)
        return rows;
    rows.reserve(static_cast<size_t>(FSelectedCount));
    for (TRowIndex r = FSelectedLow; r <= FSelectedHigh && r < Count(); ++r)
        if (Selected(r))
            rows.push_back(r);
    return rows;
}

TRowIndex TViewRows::FirstSelected() const {
    if (FSelectedCount > 0)
        for (TRowIndex r = FSelectedLow; r <= FSelectedHigh && r < Count(); ++r)
            if (Selected(r))
                return r;
    return kNoRow;
}

TRowIndex TViewRows::LastSelected() const {
    if (FSelectedCount > 0)
        for (TRowIndex r = std::min(FSelectedHigh, Count() - 1); r >= FSelectedLow; --r)
            if (Selected(r))
                return r;
    return kNoRow;
}

// kNoRow never matches, so empty bookmark slots are not reported.
int TViewRows::BookmarkOf(TRowIndex row) const {
    for (int i = 0; i < kBookmarkCount; ++i)
        if (FBookmarks[static_cast<size_t>(i)] == row && row != kNoRow)
            return i;
    return -1;
}

// Counts the capacity of FLines and FOpen rather than their size, so reserved but unused storage
// is included.
size_t TViewRows::MemoryUsed() const {
    return FEntries.ResidentBytes() + FRecords.ResidentBytes() + FChildCounts.ResidentBytes() +
           FLines.capacity() * sizeof(TRowIndex) + FOpen.capacity() * sizeof(TOpenMethod);
}

} // namespace console
