/*
 * Builds a flat tree over the rows of a log view, in row order, and answers navigation and filter
 * queries on it. Each node holds its log entry and the index of the enclosing method-enter node.
 * Build tracks the open method as it goes: an enter node becomes the parent of the rows that
 * follow, and a leave node closes it and sits beside its enter, so MatchingMethod can pair the two
 * as siblings. A parent always comes before its children, so FilterTime can decide visibility in
 * one forward pass. SearchRangeDays and SearchRangeTexts are two parallel tables that use the same
 * index.
 */
#include "console/GotoUnit.h"

#include <QStringList>
#include <cmath>

#include "console/ViewRulesUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Goto");

namespace console {

// Methods and Times both call this; with methodsOnly, rows other than enter, leave and
// reset-callstack are skipped. Example without methodsOnly: Enter A, Message, Leave A gives node 0
// (parent -1), node 1 (parent 0) and node 2 (parent -1).
TGotoTree TGotoTree::Build(const TViewRows& rows, bool methodsOnly) {
    TGotoTree tree;
    int32_t parent = -1;
    bool haveMin = false;
    for (TRowIndex row = 0; row < rows.Count(); ++row) {
        TLogEntry* entry = rows.Entry(row);
        const TLogEntryType type = entry->LogEntryType();
        int32_t at = parent;
        // The leave first pops to the enclosing level, so it gets the same parent as its enter; an
        // unmatched leave at top level stays at -1.
        if (type == ltLeaveMethod) {
            if (parent >= 0)
                parent = tree.FNodes[static_cast<size_t>(parent)].Parent;
            at = parent;
        } else if (type == ltResetCallstack) {
            parent = -1;
            at = -1;
        } else if (type != ltEnterMethod && methodsOnly) {
            continue;
        }
        tree.FNodes.push_back({entry, at});
        if (type == ltEnterMethod)
            parent = static_cast<int32_t>(tree.FNodes.size()) - 1;
        // With methodsOnly, reset-callstack nodes are kept for structure but are not counted as
        // available.
        if (!methodsOnly || type == ltEnterMethod || type == ltLeaveMethod)
            ++tree.FAvailable;
        // FMinDate is the earliest time among the nodes kept; when no node is kept, it is never
        // assigned.
        if (!haveMin || entry->Time() < tree.FMinDate) {
            tree.FMinDate = entry->Time();
            haveMin = true;
        }
    }
    return tree;
}

TGotoTree TGotoTree::Methods(const TViewRows& rows) {
    VL_METHOD();
    return Build(rows, true);
}

TGotoTree TGotoTree::Times(const TViewRows& rows) {
    VL_METHOD();
    return Build(rows, false);
}

// target and range are in days (86400e6 microseconds per day). A node is visible only if its
// parent is, so a method hidden by time hides its whole body. A range of 0 makes the limit 0, and
// then no row passes.
int32_t TGotoTree::FilterTime(double target, double range, std::vector<bool>& visible) const {
    VL_METHOD();
    // Compared in whole microseconds, so a row exactly one range away is outside.
    const auto micros = [](double days) { return std::llround(std::fabs(days) * 86400e6); };
    const long long limit = micros(range);
    visible.assign(FNodes.size(), false);
    int32_t count = 0;
    for (size_t i = 0; i < FNodes.size(); ++i) {
        const TGotoNode& node = FNodes[i];
        const bool parentVisible = node.Parent < 0 || visible[static_cast<size_t>(node.Parent)];
        visible[i] = parentVisible && micros(node.Entry->Time() - target) < limit;
        count += visible[i] ? 1 : 0;
    }
    return count;
}

int32_t TGotoTree::FilterMethods(const QString& text, std::vector<bool>& enabled, int32_t& disabled) const {
    VL_METHOD();
    // The pattern is lowered and stripped of leading and trailing spaces and control codes (code
    // 32 or below) before matching; an empty pattern enables every node.
    QString pattern = LowerAscii(text);
    qsizetype from = 0;
    qsizetype to = pattern.size();
    while (from < to && pattern[from].unicode() <= 32)
        ++from;
    while (to > from && pattern[to - 1].unicode() <= 32)
        --to;
    pattern = pattern.mid(from, to - from);
    enabled.assign(FNodes.size(), false);
    int32_t count = 0;
    disabled = 0;
    for (size_t i = 0; i < FNodes.size(); ++i) {
        const TLogEntry& entry = *FNodes[i].Entry;
        // Reset-callstack nodes stay disabled and count neither as enabled nor as disabled.
        if (entry.LogEntryType() == ltResetCallstack)
            continue;
        enabled[i] = pattern.isEmpty() || ContainsLowerAscii(entry.Title(), pattern);
        (enabled[i] ? count : disabled) += 1;
    }
    return count;
}

// enabled must have at least Count() elements, as FilterMethods makes it.
bool TGotoTree::Acceptable(int32_t node, const std::vector<bool>& enabled) const {
    return node >= 0 && node < Count() && enabled[static_cast<size_t>(node)] &&
           FNodes[static_cast<size_t>(node)].Entry->LogEntryType() != ltResetCallstack;
}

int32_t TGotoTree::NextSibling(int32_t node) const {
    if (node < 0 || node >= Count())
        return -1;
    const int32_t parent = FNodes[static_cast<size_t>(node)].Parent;
    for (int32_t i = node + 1; i < Count(); ++i) {
        const int32_t p = FNodes[static_cast<size_t>(i)].Parent;
        if (p == parent)
            return i;
        if (p < node)
            return -1; // neither below this node nor a sibling: the parent's subtree ended
    }
    return -1;
}

int32_t TGotoTree::PreviousSibling(int32_t node) const {
    if (node < 0 || node >= Count())
        return -1;
    const int32_t parent = FNodes[static_cast<size_t>(node)].Parent;
    // Siblings lie after the shared parent, so the scan stops there; for top-level nodes (parent
    // -1) it runs back to the first node.
    for (int32_t i = node - 1; i > parent; --i)
        if (FNodes[static_cast<size_t>(i)].Parent == parent)
            return i;
    return -1;
}

int32_t TGotoTree::EnclosingStart(int32_t node) const {
    return node >= 0 && node < Count() ? FNodes[static_cast<size_t>(node)].Parent : -1;
}

// The end of the enclosing method is the sibling after its enter node, which Build makes that
// method's leave when one exists.
int32_t TGotoTree::EnclosingEnd(int32_t node) const {
    const int32_t start = EnclosingStart(node);
    return start >= 0 ? NextSibling(start) : -1;
}

// In the Build example, node 0 maps to 2 and node 2 maps to 0. A node that is neither enter nor
// leave, or whose sibling is of the wrong type, gives -1.
int32_t TGotoTree::MatchingMethod(int32_t node) const {
    VL_METHOD();
    if (node < 0 || node >= Count())
        return -1;
    const TLogEntryType type = FNodes[static_cast<size_t>(node)].Entry->LogEntryType();
    const auto is = [this](int32_t n, TLogEntryType t) {
        return n >= 0 && FNodes[static_cast<size_t>(n)].Entry->LogEntryType() == t;
    };
    if (type == ltEnterMethod) {
        const int32_t next = NextSibling(node);
        return is(next, ltLeaveMethod) ? next : -1;
    }
    if (type == ltLeaveMethod) {
        const int32_t previous = PreviousSibling(node);
        return is(previous, ltEnterMethod) ? previous : -1;
    }
    return -1;
}

// Index i matches entry i of SearchRangeTexts; both hold 13 entries, from one second to 30 days
// ("1 Month"). Any other index gives 0.0.
double SearchRangeDays(int index) {
    VL_METHOD();
    constexpr double s = 1.0 / 86400.0;
    static constexpr double kRanges[] = {s,        15 * s,   30 * s,       60 * s,        900 * s,
                                         1800 * s, 3600 * s, 6 * 3600 * s, 12 * 3600 * s, 1.0,
                                         7.0,      14.0,     30.0};
    return index >= 0 && index < static_cast<int>(std::size(kRanges)) ? kRanges[index] : 0.0;
}

const QStringList& SearchRangeTexts() {
    VL_METHOD();
    static const QStringList texts{
        QStringLiteral("1 Second "), QStringLiteral("15 Seconds"), QStringLiteral("30 Seconds"),
        QStringLiteral("1 Minute"),  QStringLiteral("15 Minutes"), QStringLiteral("30 Minutes"),
        QStringLiteral("1 Hour"),    QStringLiteral("6 Hours"),    QStringLiteral("12 Hours"),
        QStringLiteral("1 Day"),     QStringLiteral("7 Days"),     QStringLiteral("14 Days"),
        QStringLiteral("1 Month")};
    return texts;
}

} // namespace console
