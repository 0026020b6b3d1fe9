// Splits one comma-separated line into fields.
//
// Contract: blanks and control characters (codes up to 32) around unquoted fields are
// trimmed; a quoted field keeps its text with each doubled quote made single, and text
// between its closing quote and the next comma is dropped; an empty field between two
// commas is kept, an empty last field is not (so "a," gives one field); a line that is a
// lone double quote gives one empty field. Parse appends to the list; it never clears it.
#pragma once

#include <QString>
#include <QStringList>

namespace inhouse {

class TOstrelCsvParser {
public:
    static void Parse(const QString& text, QStringList& list);
};

} // namespace inhouse
