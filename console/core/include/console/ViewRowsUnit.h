// The rows of one view without widgets: the accepted entries in arrival order, nested by
// method enter and leave, with the flat list of the rows in sight (the "lines").
//
// Rows are kept in tree order, which is arrival order: a new row is always the last child
// of the open method, and the open method's subtree is always the tail of the rows. So a
// row's subtree is the run of rows after it with a greater depth, a new row is appended,
// and a new visible row is appended to the lines. Appending costs O(1); expanding or
// collapsing a row costs its subtree plus one move of the lines behind it.
//
// Memory: an entry pointer (8 bytes) and an 8-byte record per row, and 8 bytes more for each
// row with children (its count), kept in large blocks so that growing never doubles or moves
// them; the lines cost nothing while every row is in sight (the usual case) and 4 bytes a
// line once a collapsed row hides some.
//
// Row indexes (TRowIndex) and line indexes (positions among the visible rows) are both
// int32; functions say which one they take. -1 means none.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/LargeBlockArray.h"
#include "console/LogEntryUnit.h"

namespace console {

using TRowIndex = int32_t;
using TLineIndex = int32_t;
inline constexpr int32_t kNoRow = -1;

class TViewRows {
public:
    static constexpr int kBookmarkCount = 10;
    static constexpr uint32_t kMaxDepth = (1u << 24) - 1;

    // Appends a row for the entry by the nesting rules: a leave entry first closes the open
    // method, a reset-call-stack entry closes all; the row becomes the last child of the
    // open method, which is expanded when this is its first child; an enter entry opens
    // its row as the new open method.
    TRowIndex Append(TLogEntry* entry);
    void Clear();

    int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
    TLogEntry* Entry(TRowIndex row) const { return FEntries[static_cast<size_t>(row)]; }
    TRowIndex Parent(TRowIndex row) const { return Rec(row).Parent; }
    uint32_t ChildCount(TRowIndex row) const;
    uint32_t Depth(TRowIndex row) const { return Rec(row).DepthFlags & kMaxDepth; }
    bool Expanded(TRowIndex row) const { return (Rec(row).DepthFlags & kExpanded) != 0; }
    bool Selected(TRowIndex row) const { return (Rec(row).DepthFlags & kSelected) != 0; }
    // One past the last row of the row's subtree.
    TRowIndex SubtreeEnd(TRowIndex row) const;
    // The next sibling, or none.
    TRowIndex NextSibling(TRowIndex row) const;
    TRowIndex PreviousSibling(TRowIndex row) const;
    TRowIndex OpenMethod() const { return FOpen.empty() ? kNoRow : FOpen.back().Row; }

    void SetExpanded(TRowIndex row, bool expanded);

    // The visible rows.
    int32_t LineCount() const { return FAllLines ? Count() : static_cast<int32_t>(FLines.size()); }
    TRowIndex LineRow(TLineIndex line) const { return FAllLines ? line : FLines[static_cast<size_t>(line)]; }
    // The line of a visible row, or -1 when it is hidden under a collapsed ancestor.
    TLineIndex LineOf(TRowIndex row) const;
    // Expands every collapsed ancestor of the row.
    void MakeVisible(TRowIndex row);

    // Selection and focus. The focused row need not be selected.
    TRowIndex Focused() const { return FFocused; }
    void SetFocused(TRowIndex row) { FFocused = row; }
    void SetSelected(TRowIndex row, bool selected);
    void ClearSelection();
    int32_t SelectedCount() const { return FSelectedCount; }
    // The selected rows in tree order.
    std::vector<TRowIndex> SelectedRows() const;
    // The first and the last selected row in tree order, or none.
    TRowIndex FirstSelected() const;
    TRowIndex LastSelected() const;

    // Bookmarks 0 to 9: the row or none; a row holds at most one (the caller keeps that).
    TRowIndex Bookmark(int index) const { return FBookmarks[static_cast<size_t>(index)]; }
    void SetBookmark(int index, TRowIndex row) { FBookmarks[static_cast<size_t>(index)] = row; }
    // The bookmark on a row, or -1.
    int BookmarkOf(TRowIndex row) const;
    void ClearBookmarks() { FBookmarks.fill(kNoRow); }

    // Bytes the rows and lines take, counting what the vectors hold in reserve.
    size_t MemoryUsed() const;

private:
    static constexpr uint32_t kExpanded = 1u << 24;
    static constexpr uint32_t kSelected = 1u << 25;
    static constexpr uint32_t kHasChildren = 1u << 26;

    struct TRowRecord {
        TRowIndex Parent;
        uint32_t DepthFlags; // depth in the low 24 bits, then the flags
    };
    static_assert(sizeof(TRowRecord) == 8);

    // The child count of a row with children. Rows get their first child in row order (a
    // method still open when a later one opens is its ancestor), so these stay sorted.
    struct TChildCount {
        TRowIndex Row;
        uint32_t Count;
    };

    // One open method: its row, whether a row added under it is visible, and its child count
    // once it has children.
    struct TOpenMethod {
        TRowIndex Row;
        bool ChildrenVisible;
        uint32_t CountSlot = 0;
    };

    const TRowRecord& Rec(TRowIndex row) const { return FRecords[static_cast<size_t>(row)]; }
    TRowRecord& Rec(TRowIndex row) { return FRecords[static_cast<size_t>(row)]; }
    bool HasChildren(TRowIndex row) const { return (Rec(row).DepthFlags & kHasChildren) != 0; }
    bool ChildrenVisibleAtTop() const { return FOpen.empty() || FOpen.back().ChildrenVisible; }
    void RecomputeOpenVisibility();
    // From "every row is a line" to an explicit list: the first count rows.
    void MaterializeLines(TRowIndex count);

    TLargeBlockArray<TLogEntry*> FEntries;
    TLargeBlockArray<TRowRecord> FRecords;
    TLargeBlockArray<TChildCount> FChildCounts; // ascending rows
    bool FAllLines = true;                      // every row is in sight; FLines is then empty
    std::vector<TRowIndex> FLines;              // ascending
    std::vector<TOpenMethod> FOpen;             // the path of open methods, outermost first
    TRowIndex FFocused = kNoRow;
    int32_t FSelectedCount = 0;
    TRowIndex FSelectedLow = 0; // every selected row lies in [low, high]
    TRowIndex FSelectedHigh = -1;
    std::array<TRowIndex, kBookmarkCount> FBookmarks{kNoRow, kNoRow, kNoRow, kNoRow, kNoRow,
                                                     kNoRow, kNoRow, kNoRow, kNoRow, kNoRow};
};

} // namespace console
