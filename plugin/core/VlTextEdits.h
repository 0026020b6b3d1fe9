// A set of replacements computed against one text and applied together.
//
// Contract: every edit names a range of the original text (0-based start, length) and the text
// that takes its place. Apply works from the highest position down, so no edit moves another's
// positions; an insertion at the start of a replaced range goes before it. Two edits whose ranges
// overlap, or two insertions at one place, make Apply raise EVlPluginError and leave the text as
// it was.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace varlo::plugin {

struct TVlEdit {
    int32_t Start = 0;
    int32_t Length = 0;
    QString Text;
};

class TVlTextEdits {
public:
    void Replace(int32_t start, int32_t length, const QString& text);
    void Insert(int32_t start, const QString& text) { Replace(start, 0, text); }
    bool IsEmpty() const { return FEdits.empty(); }
    const std::vector<TVlEdit>& Edits() const { return FEdits; }

    // The text with every edit applied; the original is untouched.
    QString Apply(const QString& text) const;

private:
    std::vector<TVlEdit> FEdits;
};

// 1-based line of a 0-based position (lines counted by line feeds).
int VlLineOfIndex(const QString& text, int32_t index);

} // namespace varlo::plugin
