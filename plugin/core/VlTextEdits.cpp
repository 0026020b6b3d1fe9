/*
 * Collects replacement edits made against one text and applies them in a single pass. Replace and
 * Insert only record edits. Apply first checks every range against the text, then sorts the edits
 * from the highest start down and rejects overlaps before it touches a copy. So either every edit
 * lands, or EVlPluginError is thrown and nothing changes.
 */
#include "VlTextEdits.h"

#include "VlTokenizer.h"

#include <algorithm>

namespace varlo::plugin {

void TVlTextEdits::Replace(int32_t start, int32_t length, const QString& text) {
    FEdits.push_back(TVlEdit{start, length, text});
}

int VlLineOfIndex(const QString& text, int32_t index) {
    const auto end = std::min<qsizetype>(index, text.size());
    return 1 + static_cast<int>(QStringView(text).left(end).count(u'\n'));
}

QString TVlTextEdits::Apply(const QString& text) const {
    std::vector<const TVlEdit*> order;
    order.reserve(FEdits.size());
    for (const auto& edit : FEdits) {
        if (edit.Start < 0 || edit.Length < 0 || edit.Start + edit.Length > text.size()) {
            throw EVlPluginError("A change lies outside the source text; the source was left unchanged.");
        }
        order.push_back(&edit);
    }
    // Starts are sorted in descending order, and at equal starts the longer range comes first. An
    // insertion (length 0) is therefore applied after the replacement at its position and lands in
    // front of the replaced text.
    std::sort(order.begin(), order.end(), [](const TVlEdit* a, const TVlEdit* b) {
        return a->Start != b->Start ? a->Start > b->Start : a->Length > b->Length;
    });
    // Checking sorted neighbours is enough: a lower edit clashes with the one above it when its
    // end passes that one's start, e.g. an edit at 2 of length 3 ends at 5 and clashes with one
    // starting at 4.
    for (size_t i = 1; i < order.size(); ++i) {
        const TVlEdit& higher = *order[i - 1];
        const TVlEdit& lower = *order[i];
        // At one position an insertion goes before a replaced range; two insertions there have
        // no defined order.
        const bool bothInsertAtOnePlace =
            lower.Start == higher.Start && lower.Length == 0 && higher.Length == 0;
        if (bothInsertAtOnePlace || lower.Start + lower.Length > higher.Start) {
            throw EVlPluginError(QStringLiteral("Changes overlap at line %1 (the routines could not be told "
                                                "apart there); the source was left unchanged.")
                                     .arg(VlLineOfIndex(text, higher.Start))
                                     .toStdString());
        }
    }
    QString result = text;
    for (const TVlEdit* edit : order) {
        // Working from the highest start down keeps every lower edit's start valid in the changing
        // result.
        result.replace(edit->Start, edit->Length, edit->Text);
    }
    return result;
}

} // namespace varlo::plugin
