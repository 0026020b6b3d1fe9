// The lists of the go-to dialogs without widgets: the rows of a view nested as methods
// nest, and the two filters (by time around a target, by a text in method titles).
//
// Nesting: an enter-method entry becomes a child of the current parent and the new
// parent; a leave-method entry first goes back to the parent's parent and is added
// there; a reset-call-stack entry is added at the top level and resets the parent; any
// other entry (the time list only) is added under the current parent.
#pragma once

#include <QString>
#include <vector>

#include "console/ViewRowsUnit.h"

namespace console {

struct TGotoNode {
    TLogEntry* Entry;
    int32_t Parent; // index of the parent node, -1 at the top level
};

class TGotoTree {
public:
    // Only the method entries (enter, leave, reset call stack).
    static TGotoTree Methods(const TViewRows& rows);
    // Every row.
    static TGotoTree Times(const TViewRows& rows);

    const std::vector<TGotoNode>& Nodes() const { return FNodes; }
    int32_t Count() const { return static_cast<int32_t>(FNodes.size()); }
    // The rows the match label counts: every row, or the enter and leave rows.
    int32_t AvailableNodes() const { return FAvailable; }
    // The earliest timestamp, 0 without rows.
    double MinDate() const { return FMinDate; }

    // Go to time: a row is visible when its time lies strictly less than range (days)
    // from the target and its parent is visible. Returns the visible count.
    int32_t FilterTime(double target, double range, std::vector<bool>& visible) const;
    // Go to method: with a pattern (ASCII-lowered, trimmed of codes up to 32) a row is
    // enabled when its lowered title contains it; reset-call-stack rows are never counted
    // and never enabled. Returns the enabled count; disabled gets the others.
    int32_t FilterMethods(const QString& text, std::vector<bool>& enabled, int32_t& disabled) const;
    // The node after (or before) this one under the same parent, -1 for none.
    int32_t NextSibling(int32_t node) const;
    int32_t PreviousSibling(int32_t node) const;
    // Ctrl+Shift+S, E and M of the method list: the enclosing method's enter row, its
    // leave row (the sibling after the enter row), and an enter row's leave row or a
    // leave row's enter row. -1 when there is none.
    int32_t EnclosingStart(int32_t node) const;
    int32_t EnclosingEnd(int32_t node) const;
    int32_t MatchingMethod(int32_t node) const;
    // A row the method list may focus: enabled and no reset-call-stack row.
    bool Acceptable(int32_t node, const std::vector<bool>& enabled) const;

private:
    static TGotoTree Build(const TViewRows& rows, bool methodsOnly);
    std::vector<TGotoNode> FNodes;
    int32_t FAvailable = 0;
    double FMinDate = 0;
};

// The half-width of each choice of the time dialog's search range in days (index 0 to
// 12), 0 for no choice; and the choices' texts.
double SearchRangeDays(int index);
const QStringList& SearchRangeTexts();
inline constexpr int kDefaultSearchRange = 9;

} // namespace console
