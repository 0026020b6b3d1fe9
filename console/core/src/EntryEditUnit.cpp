/*
 * Builds new log entries from a selected one, copying its origin, process, thread, colour and
 * time, and checks comment text before such an entry is made. A comment keeps the selected entry's
 * index, while a marker takes the index after it. A few helpers decide which entries can be edited
 * and flatten a view-category tree into indented picker rows.
 */
#include "console/EntryEditUnit.h"

#include "console/ViewUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("EntryEdit");

namespace console {

QString EditTextError(const QString& text, bool allowNull) {
    VL_METHOD();
    // An empty return means no error; with allowNull any text passes, otherwise whitespace-only
    // text is rejected.
    if (allowNull || !text.trimmed().isEmpty())
        return {};
    return QStringLiteral("The message of a new comment cannot be empty.");
}

std::unique_ptr<TLogEntry> MakeComment(const TLogEntry& selected, const QString& text, bool useCurrentTime,
                                       varlo::TVlDateTime now) {
    VL_METHOD();
    auto entry = std::make_unique<TLogEntry>();
    entry->SetLogEntryTypeValue(ltComment);
    // Trimmed, matching the trimmed test in EditTextError.
    entry->SetTitle(text.trimmed());
    entry->SetOrigin(selected.AppName(), selected.Hostname(), selected.Session());
    entry->SetProcessId(selected.ProcessId());
    entry->SetThreadId(selected.ThreadId());
    entry->SetColorValue(selected.Color());
    // A comment reuses the selected entry's index and viewer id 0; MakeMarkerEntry uses index + 1
    // and a different viewer id.
    entry->SetIndex(selected.Index());
    entry->SetViewerId(0);
    // The current time is used only on request; otherwise the comment takes the selected entry's
    // time.
    entry->SetTime(useCurrentTime ? now : selected.Time());
    return entry;
}

std::unique_ptr<TLogEntry> MakeMarkerEntry(const TLogEntry& selected, TLogEntryType type) {
    VL_METHOD();
    auto entry = std::make_unique<TLogEntry>();
    entry->SetLogEntryTypeValue(type);
    entry->SetOrigin(selected.AppName(), selected.Hostname(), selected.Session());
    entry->SetProcessId(selected.ProcessId());
    entry->SetThreadId(selected.ThreadId());
    entry->SetColorValue(selected.Color());
    entry->SetIndex(selected.Index() + 1);
    entry->SetViewerId(0xFFFFFFFFu);
    entry->SetTime(selected.Time());
    return entry;
}

bool CanEditEntry(const TLogEntry* focused) {
    // Null, separator and reset-callstack entries cannot be edited.
    return focused && focused->LogEntryType() != ltSeparator && focused->LogEntryType() != ltResetCallstack;
}

QString TViewPickerRow::Text() const {
    VL_METHOD();
    // A row holds either a view or a category; a view takes precedence, and a row with neither
    // gives empty text.
    return View ? View->Title() : Category ? Category->Name() : QString();
}

namespace {
// Pre-order: the category first, then each subcategory's rows, then its views at depth + 1; a root
// with one subcategory and one view gives root 0, subcategory 1, view 1. Rows point into the tree
// and are valid only while it lives.
void AddRows(TViewCategory& category, int depth, std::vector<TViewPickerRow>& rows) {
    rows.push_back({&category, nullptr, depth});
    for (int i = 0; i < category.Count(); ++i)
        AddRows(category.SubCategories(i), depth + 1, rows);
    for (int i = 0; i < category.ViewCount(); ++i)
        rows.push_back({nullptr, category.Views(i), depth + 1});
}
} // namespace

std::vector<TViewPickerRow> ViewPickerRows(TViewCategory& root) {
    VL_METHOD();
    std::vector<TViewPickerRow> rows;
    AddRows(root, 0, rows);
    return rows;
}

} // namespace console
