/*
 * Lists the ancestors of a view row, nearest parent first up to the top, each with its entry and
 * title. It also joins chosen item titles into CRLF-terminated text for copying.
 */
#include "console/CallstackChainUnit.h"

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CallstackChain");

namespace console {

void TCallstackChain::Fill(const TViewRows& rows, TRowIndex row) {
    FItems.clear();
    if (row < 0 || row >= rows.Count())
        return;
    // The walk starts at the row's parent, so the row itself is never in the chain.
    for (TRowIndex r = rows.Parent(row); r != kNoRow; r = rows.Parent(r))
        FItems.push_back({rows.Entry(r), rows.Entry(r)->Title()});
}

QString TCallstackChain::CopyText(const std::vector<int>& indexes) const {
    VL_METHOD();
    QString text;
    for (int index : indexes)
        if (index >= 0 && index < Count())
            text += Item(index).Title + QStringLiteral("\r\n");
    return text;
}

} // namespace console
