// The main window's edits of single log entries, without widgets: the comment inserted
// before the selected entry, the check of the text dialog, and which entries take them.
#pragma once

#include <QString>
#include <memory>

#include "console/LogEntryUnit.h"

namespace console {

class TViewCategory;
class TView;

// The error text of the text dialog's OK, empty when the text is taken: with allowNull
// everything is taken, otherwise the trimmed text must not be empty.
QString EditTextError(const QString& text, bool allowNull);

// A comment for the place before the selected entry: its origin, ids and colour, its
// packet index (so it goes in front of it), viewer id 0, the trimmed text as title, and
// the time now or the selected entry's time.
std::unique_ptr<TLogEntry> MakeComment(const TLogEntry& selected, const QString& text, bool useCurrentTime,
                                       varlo::TVlDateTime now);

// A separator or reset-call-stack entry for the place behind the selected entry: its
// origin, ids, colour and time, no title, its packet index + 1 and viewer id -1.
std::unique_ptr<TLogEntry> MakeMarkerEntry(const TLogEntry& selected, TLogEntryType type);

// Insert Comment and Edit Title take every focused entry but separators and
// reset-call-stack entries.
bool CanEditEntry(const TLogEntry* focused);

// One row of the view picker: a category or a view, with its depth under the root.
struct TViewPickerRow {
    TViewCategory* Category = nullptr; // set for a category row
    TView* View = nullptr;             // set for a view row
    int Depth = 0;
    QString Text() const;
};

// The category tree in display order: each category, then its sub-categories, then its
// views (as the categories toolbox shows it).
std::vector<TViewPickerRow> ViewPickerRows(TViewCategory& root);

} // namespace console
