/*
 * Holds one log view: the rows of entries that pass its TViewRules, their selection, bookmarks,
 * scroll position, columns and marker colours, plus searches and jumps over those rows. Entries
 * arrive through AddLogEntry, either singly or all at once through ReloadAll. ReloadAll records
 * the top, active, selected and bookmarked entries before rebuilding the rows and restores them
 * afterwards by entry pointer. BeginUpdate and EndUpdate bracket bulk changes so the count
 * callback and the listener fire once at the end. Marker colours on shared entries are keyed by
 * the view's GUID key and removed when the rows go.
 */
#include "console/ViewUnit.h"
#include "console/ViewSearchUnit.h"

#include <algorithm>
#include <cmath>

#include "console/DateTimeFormatUnit.h"
#include "console/PacketStoreUnit.h"
#include "console/UtilsUnit.h"
#include "console/ViewStreamUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelRegexUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("View");

namespace console {

namespace {

constexpr int kDefaultNodeHeight = 20;

QString NewGuid() {
    // The braced GUID becomes the view's key, which identifies its colours on entries shared with
    // other views.
    return QLatin1Char('{') + TUtils::CreateGuid() + QLatin1Char('}');
}

QString DefaultTime(varlo::TVlDateTime value) {
    return FormatTimestamp(QStringLiteral("dd.mm.yyyy hh:nn:ss.uuuuuu"), value);
}

QString DefaultSpan(double days) {
    // Differences come in days, and 86400000 ms per day turns 0.5 days into "43200000.000 ms".
    return QString::number(days * 86400000.0, 'f', 3) + QStringLiteral(" ms");
}

} // namespace

int ViewTypeImageIndex(TViewType type) {
    VL_METHOD();
    return 2 + static_cast<int>(type);
}

int LogEntryTypeImageIndex(TLogEntryType type) {
    static constexpr std::array<int, kLogEntryTypeCount> kImages{
        23, // ltUnknown
        14, // ltSeparator
        3,  // ltEnterMethod
        4,  // ltLeaveMethod
        0,  // ltMessage
        1,  // ltWarning
        2,  // ltError
        5,  // ltInternalError
        12, // ltComment
        13, // ltVariableValue
        7,  // ltCheckpoint
        15, // ltText
        6,  // ltBinary
        8,  // ltGraphic
        11, // ltSource
        10, // ltObject
        9,  // ltWebContent
        17, // ltSystem
        16, // ltMemoryStatistic
        18, // ltDatabaseResult
        19, // ltDatabaseStructure
        20, // ltResetCallstack
        21, // ltDebug
        22, // ltVerbose
        24, // ltFatal
        25, // ltConditional
        26, // ltAssert
        37, // ltAdjacentVirtualFileReference
        0,  // ltCloudProtocolError
        -1, // ltInactiveAdjacentVirtualFileReference
        -1, // ltVirtualFileSummary
    };
    // Any type at or past kLogEntryTypeCount gets -1.
    return type < kLogEntryTypeCount ? kImages[type] : -1;
}

const char* ViewColumnCaption(int column) {
    VL_METHOD();
    static constexpr const char* kCaptions[kViewColumnCount] = {
        "Title", "ID", "Application", "Session", "Hostname", "Process ID", "Thread ID", "Time"};
    // A column outside the caption table gets an empty caption.
    return column >= 0 && column < kViewColumnCount ? kCaptions[column] : "";
}

int32_t TViewRecord::MinStreamSize(int32_t version) {
    VL_METHOD();
    // The 4 is the length field of the title string.
    return 4 + TViewRules::MinStreamSize(version) + TMarkerManager::MinStreamSize(version);
}

TViewRecord TViewRecord::Read(TViewStreamReader& stream, int32_t version) {
    VL_METHOD();
    TViewRecord record;
    record.Title = stream.ReadString(version);
    record.Rules = std::make_unique<TViewRules>();
    record.Rules->LoadFromStream(stream, version);
    // Markers appear in the stream only from version 2. Older records leave Markers null, and
    // ApplyRecord then keeps the view's current markers.
    if (version >= 2) {
        record.Markers = std::make_unique<TMarkerManager>();
        record.Markers->LoadFromStream(stream, version);
    }
    return record;
}

TView::TView(TPacketManager* packets)
    : FKey(NewGuid()), FPackets(packets), FFormatTime(DefaultTime), FFormatTimeDiff(DefaultSpan) {
    VL_METHOD();
}

// Marker colours are set only when FMarkers exists, so without it there is nothing to remove. The
// owner's callback runs before the listener is told.
TView::~TView() {
    VL_METHOD();
    // Closing: the whole project goes, entries included.
    if (FMarkers && !FClosing)
        RemoveColorsFromRows();
    // The owner's delete callback runs before the listener hears of it.
    if (FOnDelete)
        FOnDelete(*this);
    if (FListener)
        FListener->ViewDestroyed();
}

void TView::RemoveColorsFromRows() {
    VL_METHOD();
    // A view's colour is only ever left in the entries it holds as rows.
    for (TRowIndex r = 0; r < FRows.Count(); ++r)
        FRows.Entry(r)->ClearColor(FKey);
}

// Title and type changes go to the category and the owner callback, not to the listener.
void TView::SetTitle(const QString& value) {
    VL_METHOD();
    FTitle = value;
    InvalidateView();
}

void TView::SetViewType(TViewType value) {
    VL_METHOD();
    FViewType = value;
    InvalidateView();
}

// Created on first use, and until then AddLogEntry sets no colours.
TMarkerManager& TView::Markers() {
    VL_METHOD();
    if (!FMarkers)
        FMarkers = std::make_unique<TMarkerManager>();
    return *FMarkers;
}

// Suppressed while BeginUpdate holds the lock, and EndUpdate calls it once.
void TView::Changed() {
    if (!FUpdateLocked && FListener)
        FListener->ViewChanged();
}

void TView::InvalidateView() {
    VL_METHOD();
    if (FCategory)
        FCategory->ViewChanged(*this);
    if (FOnChange)
        FOnChange(*this);
}

void TView::MakePersistent() {
    VL_METHOD();
    FViewType = vtNormal;
    InvalidateView();
}

void TView::AddLogEntry(TLogEntry& ALogEntry) {
    // A rejected entry has this view's colour cleared, so a colour from an earlier pass under
    // other rules does not stay.
    if (!FRules.Check(ALogEntry)) {
        ALogEntry.ClearColor(FKey);
        return;
    }
    // FChanged tells EndUpdate to scroll to the end when auto-scroll is on.
    FChanged = true;
    FRows.Append(&ALogEntry);
    if (!FUpdateLocked && FOnLogEntryCount)
        FOnLogEntryCount(*this);
    if (FMarkers)
        FMarkers->SetColor(ALogEntry, FKey);
    Changed();
}

void TView::BeginUpdate() {
    VL_METHOD();
    FUpdateLocked = true;
}

// The lock is a flag, not a counter, so one EndUpdate unlocks however many BeginUpdate calls came
// before.
void TView::EndUpdate() {
    VL_METHOD();
    FUpdateLocked = false;
    if (FOnLogEntryCount)
        FOnLogEntryCount(*this);
    if (FAutoScroll && FChanged) {
        ScrollToEnd();
        FChanged = false;
    }
    Changed();
}

void TView::ClearLogEntries() {
    VL_METHOD();
    // Colours come off before the rows are forgotten, because only the rows lead to those entries.
    if (FMarkers)
        RemoveColorsFromRows();
    FRows.Clear();
    FTopLine = 0;
    FChanged = true;
    if (!FUpdateLocked && FOnLogEntryCount)
        FOnLogEntryCount(*this);
    Changed();
}

// Rules and markers are reset, but the rows are not rebuilt here.
void TView::ClearFilters() {
    VL_METHOD();
    FRules.Clear();
    if (FMarkers)
        FMarkers->Clear();
}

// Records entry pointers rather than row numbers, because a reload renumbers rows. An entry marked
// for deletion counts as gone and is recorded as null.
TView::TReloadState TView::RememberState() {
    VL_METHOD();
    TReloadState state;
    auto live = [](TLogEntry* entry) { return entry && !entry->MarkedForDeletion() ? entry : nullptr; };
    state.HadRows = FRows.LineCount() > 0;
    // Starts at the top line clamped into range and walks down to the first live entry; Top stays
    // null if there is none.
    if (state.HadRows) {
        // The first line from the top whose entry stays.
        for (TLineIndex line = std::clamp(FTopLine, 0, FRows.LineCount() - 1); line < FRows.LineCount(); ++line) {
            if ((state.Top = live(FRows.Entry(FRows.LineRow(line)))))
                break;
        }
    }
    for (TRowIndex row : FRows.SelectedRows()) {
        if (TLogEntry* entry = live(FRows.Entry(row))) {
            // The selection mark lives on the entry itself, so ReloadEnd restores the selection in
            // its single pass without searching a list.
            entry->SetMarkedForSelection(true);
            state.Selected.push_back(entry);
        }
    }
    if (ActiveRow() != kNoRow)
        state.Active = live(FRows.Entry(ActiveRow()));
    for (int i = 0; i < TViewRows::kBookmarkCount; ++i) {
        const TRowIndex row = FRows.Bookmark(i);
        state.Bookmarks[static_cast<size_t>(i)] = row != kNoRow ? live(FRows.Entry(row)) : nullptr;
    }
    return state;
}

void TView::ReloadAll() {
    VL_METHOD();
    ReloadAll(RememberState());
}

// Feeds every log-entry packet through AddLogEntry under the update lock, so the current rules
// decide again which entries become rows.
void TView::ReloadAll(const TReloadState& state) {
    VL_METHOD();
    ReloadBegin();
    if (FPackets) {
        for (int32_t i = 0; i < FPackets->Count(); ++i) {
            TPacket* packet = FPackets->Packets(i);
            if (packet->PacketType() == ptLogEntry)
                AddLogEntry(*static_cast<TLogEntry*>(packet));
        }
    }
    ReloadEnd(state);
}

void TView::ReloadBegin() {
    VL_METHOD();
    // Auto-scroll is off while reloading so that ReloadEnd alone sets the scroll position. It and
    // the lock state are restored there.
    FReloadAutoScroll = FAutoScroll;
    FAutoScroll = false;
    FReloadWasLocked = FUpdateLocked;
    FUpdateLocked = true;
    // The old rows' entries may be gone already: only forget them.
    FRows.Clear();
}

// One pass maps the recorded entries back to their new rows. The first row holding an entry wins
// for top and active, and a bookmark is placed only if its slot is still empty.
void TView::ReloadEnd(const TReloadState& state) {
    VL_METHOD();
    TRowIndex topRow = kNoRow;
    TRowIndex activeRow = kNoRow;
    for (TRowIndex r = 0; r < FRows.Count(); ++r) {
        TLogEntry* entry = FRows.Entry(r);
        if (entry == state.Top && topRow == kNoRow)
            topRow = r;
        if (entry == state.Active && activeRow == kNoRow)
            activeRow = r;
        if (entry->MarkedForSelection()) {
            FRows.SetSelected(r, true);
            entry->SetMarkedForSelection(false);
        }
        for (int i = 0; i < TViewRows::kBookmarkCount; ++i)
            if (state.Bookmarks[static_cast<size_t>(i)] == entry && FRows.Bookmark(i) == kNoRow)
                FRows.SetBookmark(i, r);
    }
    FRows.SetFocused(activeRow);
    // The scroll goes to the recorded top if its entry survived; otherwise it goes to the end,
    // with the active row brought into view.
    if (topRow != kNoRow) {
        FRows.MakeVisible(topRow);
        SetTopLine(FRows.LineOf(topRow));
    } else {
        ScrollToEnd();
        if (activeRow != kNoRow) {
            FRows.MakeVisible(activeRow);
            ScrollIntoView(FRows.LineOf(activeRow));
        }
    }
    // Marks on entries this view no longer shows.
    for (TLogEntry* entry : state.Selected)
        entry->SetMarkedForSelection(false);
    // Clearing FChanged before EndUpdate stops the reload from forcing a scroll to the end.
    FChanged = false;
    // If the caller already held the update lock, it stays held and the caller's own EndUpdate
    // finishes the update.
    if (!FReloadWasLocked)
        EndUpdate();
    FAutoScroll = FReloadAutoScroll;
    // After a reload the selection is always reported, with force set.
    FireSelection(true);
}

// The title is set directly, so InvalidateView runs once at the end rather than once per field.
void TView::ApplyRecord(TViewRecord&& record) {
    VL_METHOD();
    FTitle = record.Title;
    FRules.Assign(*record.Rules);
    if (record.Markers)
        Markers().Assign(*record.Markers);
    InvalidateView();
}

void TView::LoadFromStream(TViewStreamReader& stream, int32_t version) {
    VL_METHOD();
    ApplyRecord(TViewRecord::Read(stream, version));
}

void TView::SaveToStream(TViewStreamWriter& stream) const {
    VL_METHOD();
    stream.WriteString(FTitle);
    FRules.SaveToStream(stream);
    // A view without markers still writes a default marker block, so every record has the layout
    // TViewRecord::Read expects.
    if (FMarkers) {
        FMarkers->SaveToStream(stream);
    } else {
        TMarkerManager().SaveToStream(stream);
    }
}

TRowIndex TView::ActiveRow() const {
    // Without a selection no row is active, even if a focused row remains.
    return FRows.SelectedCount() > 0 ? FRows.Focused() : kNoRow;
}

TLogEntry* TView::ActiveLogEntry() const {
    const TRowIndex row = ActiveRow();
    return row != kNoRow ? FRows.Entry(row) : nullptr;
}

void TView::FireSelection(bool force) {
    if (FOnSelection)
        FOnSelection(*this, force);
}

// Makes the row the only selection and the focus, then makes it visible and scrolls its line into
// view. Callers add Changed and FireSelection themselves.
void TView::Select(TRowIndex row) {
    FRows.ClearSelection();
    FRows.SetSelected(row, true);
    FRows.SetFocused(row);
    FRows.MakeVisible(row);
    ScrollIntoView(FRows.LineOf(row));
}

void TView::SelectOnly(TRowIndex row) {
    VL_METHOD();
    if (row < 0 || row >= FRows.Count())
        return;
    Select(row);
    Changed();
    FireSelection(false);
}

void TView::SetRowSelected(TRowIndex row, bool selected) {
    VL_METHOD();
    FRows.SetSelected(row, selected);
    Changed();
    FireSelection(false);
}

void TView::SelectLines(TLineIndex from, TLineIndex to, TRowIndex focus) {
    VL_METHOD();
    if (from > to)
        std::swap(from, to);
    from = std::max(from, 0);
    to = std::min(to, FRows.LineCount() - 1);
    FRows.ClearSelection();
    for (TLineIndex line = from; line <= to; ++line)
        FRows.SetSelected(FRows.LineRow(line), true);
    FRows.SetFocused(focus);
    if (focus != kNoRow)
        ScrollIntoView(FRows.LineOf(focus));
    Changed();
    FireSelection(false);
}

void TView::SetFocusedRow(TRowIndex row) {
    VL_METHOD();
    FRows.SetFocused(row);
    Changed();
    FireSelection(false);
}

void TView::ClearSelection() {
    VL_METHOD();
    FRows.ClearSelection();
    Changed();
    FireSelection(false);
}

void TView::SetExpanded(TRowIndex row, bool expanded) {
    VL_METHOD();
    if (row < 0 || row >= FRows.Count() || FRows.Expanded(row) == expanded)
        return;
    FRows.SetExpanded(row, expanded);
    // Expanding or collapsing changes the line count, so the top line is clamped again.
    SetTopLine(FTopLine);
    if (!FUpdateLocked && FOnCollapse)
        FOnCollapse(*this);
    Changed();
}

QString TView::SelectedTitlesText() const {
    VL_METHOD();
    QString text;
    for (TRowIndex row : FRows.SelectedRows())
        text += FRows.Entry(row)->Title() + QStringLiteral("\r\n");
    return text;
}

void TView::SetTopLine(TLineIndex line) {
    // The top can go no further than the start of a full last page: 100 lines at 30 per page allow
    // 0 to 70, and fewer lines than a page pin it at 0.
    const TLineIndex last = std::max(0, FRows.LineCount() - FPageLines);
    const TLineIndex top = std::clamp(line, 0, last);
    if (top == FTopLine)
        return;
    FTopLine = top;
    Changed();
}

void TView::SetPageLines(int32_t lines) {
    // At least one line per page, which keeps the arithmetic in ScrollIntoView sensible.
    lines = std::max(1, lines);
    if (lines == FPageLines)
        return;
    FPageLines = lines;
    SetTopLine(FTopLine);
}

void TView::ScrollIntoView(TLineIndex line) {
    if (line < 0)
        return;
    if (line < FTopLine)
        SetTopLine(line);
    else if (line >= FTopLine + FPageLines)
        SetTopLine(line - FPageLines + 1);
}

void TView::ScrollToEnd() {
    VL_METHOD();
    // Passing the line count lets SetTopLine clamp it to the start of the last full page.
    SetTopLine(FRows.LineCount());
}

bool TView::Search(const TFindRec& rec, TRowIndex start) {
    VL_METHOD();
    TViewSearch search(FRows, rec, start);
    const TViewSearch::TState state = search.RunToEnd();
    if (state == TViewSearch::ssInvalidPattern)
        throw inhouse::EOstrelRegexException(search.ErrorText()); // the caller reports it
    if (state == TViewSearch::ssFound) {
        ShowFoundRow(search.FoundRow());
        return true;
    }
    // A miss is reported in an information message box, and the call returns false.
    ReportNotFound(rec.Title);
    return false;
}

void TView::ShowFoundRow(TRowIndex row) {
    VL_METHOD();
    if (row < 0 || row >= FRows.Count())
        return;
    Select(row);
    Changed();
    FireSelection(false);
    if (FListener)
        FListener->FocusRows();
}

void TView::ReportNotFound(const QString& title) {
    VL_METHOD();
    inhouse::Dialogs().ShowMessageBox(inhouse::mtInformation, QStringLiteral("Search string '%1' not found.").arg(title),
                                      0);
}

bool TView::FindLogEntry(const TFindRec& ARec, bool AAlwaysFromSelected) {
    VL_METHOD();
    return Search(ARec, TViewSearch::StartRow(FRows, ARec, AAlwaysFromSelected, ActiveRow()));
}

bool TView::Find(const TFindRec& ARec) {
    VL_METHOD();
    return FindLogEntry(ARec, false);
}

bool TView::FindNext(const TFindRec& ARec) {
    VL_METHOD();
    return FindLogEntry(ARec, true);
}

bool TView::FindPrev(const TFindRec& ARec) {
    VL_METHOD();
    // Runs the same request in reverse, always starting next to the selected row.
    TFindRec inverted = ARec;
    inverted.DirectionForward = !ARec.DirectionForward;
    return FindLogEntry(inverted, true);
}

void TView::Navigate(TNavigateAction ANavigateAction, TLogEntryType ALogEntryType) {
    VL_METHOD();
    const TRowIndex active = ActiveRow();
    // With no rows nothing moves and the listener is not asked to focus.
    if (FRows.Count() == 0)
        return;
    TRowIndex start = 0;
    int step = 1;
    switch (ANavigateAction) {
    case naFirst:
        start = 0;
        break;
    case naLast:
        start = FRows.Count() - 1;
        step = -1;
        break;
    case naNext:
        // Next and previous start one step past the active row. With no active row both start at
        // row 0, so previous can only test row 0.
        start = active == kNoRow ? 0 : active + 1;
        break;
    case naPrevious:
        start = active == kNoRow ? 0 : active - 1;
        step = -1;
        break;
    }
    // Stops at the first row of the wanted type. If none is found the selection stays as it was,
    // but the rows are still focused.
    for (TRowIndex r = start; r >= 0 && r < FRows.Count(); r += step) {
        if (FRows.Entry(r)->LogEntryType() == ALogEntryType) {
            Select(r);
            Changed();
            FireSelection(false);
            break;
        }
    }
    if (FListener)
        FListener->FocusRows();
}

void TView::ToggleBookmark(int index) {
    VL_METHOD();
    const TRowIndex active = ActiveRow();
    if (active == kNoRow || index < 0 || index >= TViewRows::kBookmarkCount)
        return;
    // Toggling the bookmark already on this row clears it. Otherwise the bookmark BookmarkOf finds
    // on the row is cleared first, then this index is set.
    if (FRows.Bookmark(index) == active) {
        FRows.SetBookmark(index, kNoRow);
    } else {
        const int other = FRows.BookmarkOf(active);
        if (other >= 0)
            FRows.SetBookmark(other, kNoRow);
        FRows.SetBookmark(index, active);
    }
    Changed();
}

void TView::GotoBookmark(int index) {
    VL_METHOD();
    if (index < 0 || index >= TViewRows::kBookmarkCount || FRows.Bookmark(index) == kNoRow)
        return;
    Select(FRows.Bookmark(index));
    Changed();
    FireSelection(false);
}

void TView::ClearBookmark(int index) {
    VL_METHOD();
    if (index < 0 || index >= TViewRows::kBookmarkCount)
        return;
    FRows.SetBookmark(index, kNoRow);
    Changed();
}

TRowIndex TView::GetMatchingNode(TRowIndex row) const {
    if (row < 0 || row >= FRows.Count())
        return kNoRow;
    const TLogEntryType type = FRows.Entry(row)->LogEntryType();
    // An enter node matches its next sibling when that sibling is a leave node, and a leave node
    // matches its previous sibling when that is an enter node. Any other case gives kNoRow.
    if (type == ltEnterMethod) {
        const TRowIndex next = FRows.NextSibling(row);
        return next != kNoRow && FRows.Entry(next)->LogEntryType() == ltLeaveMethod ? next : kNoRow;
    }
    if (type == ltLeaveMethod) {
        const TRowIndex previous = FRows.PreviousSibling(row);
        return previous != kNoRow && FRows.Entry(previous)->LogEntryType() == ltEnterMethod ? previous : kNoRow;
    }
    return kNoRow;
}

bool TView::JumpTo(TRowIndex row) {
    VL_METHOD();
    if (row == kNoRow)
        return false;
    SelectOnly(row);
    if (FListener)
        FListener->FocusRows();
    return true;
}

bool TView::JumpToMatchingNode() {
    VL_METHOD();
    return JumpTo(GetMatchingNode(ActiveRow()));
}

bool TView::JumpToMethodStart() {
    VL_METHOD();
    const TRowIndex active = ActiveRow();
    return active != kNoRow && JumpTo(FRows.Parent(active));
}

bool TView::JumpToMethodEnd() {
    VL_METHOD();
    const TRowIndex active = ActiveRow();
    // The method end is the leave node that matches the enclosing enter node.
    return active != kNoRow && FRows.Parent(active) != kNoRow && JumpTo(GetMatchingNode(FRows.Parent(active)));
}

bool TView::JumpToParent(const TLogEntry* ALogEntry) {
    VL_METHOD();
    // Only ancestors of the focused row are searched, nearest first.
    const TRowIndex focused = FRows.Focused();
    for (TRowIndex r = focused == kNoRow ? kNoRow : FRows.Parent(focused); r != kNoRow; r = FRows.Parent(r))
        if (FRows.Entry(r) == ALogEntry)
            return JumpTo(r);
    return false;
}

bool TView::JumpToLogEntry(const TLogEntry* ALogEntry) {
    VL_METHOD();
    for (TRowIndex r = 0; r < FRows.Count(); ++r)
        if (FRows.Entry(r) == ALogEntry)
            return JumpTo(r);
    return false;
}

QString TView::CellText(TLineIndex line, int column) const {
    if (line < 0 || line >= FRows.LineCount())
        return {};
    const TRowIndex row = FRows.LineRow(line);
    const TLogEntry& entry = *FRows.Entry(row);
    QString text;
    switch (column) {
    case vcTitle:
        if (entry.LogEntryType() == ltInactiveAdjacentVirtualFileReference)
            return {};
        // A collapsed method with children shows its child count, for example "Init (4)".
        if (entry.LogEntryType() == ltEnterMethod && !FRows.Expanded(row) && FRows.ChildCount(row) > 0)
            text = QStringLiteral("%1 (%2)").arg(entry.Title()).arg(FRows.ChildCount(row));
        else
            text = entry.Title();
        break;
    case vcID:
        text = QString::number(entry.ID());
        break;
    case vcApplication:
        text = entry.AppName();
        break;
    case vcSession:
        text = entry.Session();
        break;
    case vcHostname:
        text = entry.Hostname();
        break;
    case vcProcessId:
        text = QString::number(entry.ProcessId());
        break;
    case vcThreadId:
        text = QString::number(entry.ThreadId());
        break;
    case vcTime:
        if (FTimeFormat == tfTimestamp || line == 0) {
            text = FFormatTime(entry.Time());
        } else {
            const TRowIndex base = FRows.LineRow(FTimeFormat == tfDifference ? line - 1 : 0);
            text = FFormatTimeDiff(entry.Time() - FRows.Entry(base)->Time());
        }
        break;
    default:
        return {};
    }
    return TUtils::StreamlineDisplayString(text);
}

varlo::TVlColor TView::RowColor(TRowIndex row) const {
    return RowColorOf(*FRows.Entry(row), FMarkers.get(), FKey);
}

void TView::SetColumnVisible(int column, bool visible) {
    VL_METHOD();
    // The title column cannot be hidden. A newly shown column takes its width from the callback,
    // or 50 without one.
    if (column <= vcTitle || column >= kViewColumnCount)
        return;
    FColumnVisible[static_cast<size_t>(column)] = visible;
    if (visible) {
        int width = 50;
        if (FOnGetColumnWidth)
            FOnGetColumnWidth(column, width);
        FColumnWidth[static_cast<size_t>(column)] = width;
    }
    Changed();
}

void TView::SetColumnSize(int column, int width) {
    VL_METHOD();
    if (column < 0 || column >= kViewColumnCount || !ColumnVisible(column))
        return;
    // Widths below 50 are raised to 50.
    FColumnWidth[static_cast<size_t>(column)] = std::max(50, width);
    Changed();
}

void TView::UserResizedColumn(int column, int width) {
    VL_METHOD();
    if (column < 0 || column >= kViewColumnCount)
        return;
    FColumnWidth[static_cast<size_t>(column)] = std::max(50, width);
    if (FOnColumnResize)
        FOnColumnResize(*this, column, FColumnWidth[static_cast<size_t>(column)]);
    Changed();
}

// The last visible column after the title, or the title when only it is shown.
int TView::AutoSizeColumn() const {
    for (int c = kViewColumnCount - 1; c > 0; --c)
        if (ColumnVisible(c))
            return c;
    return vcTitle;
}

int TView::RowHeight() const {
    if (FScaleFactor == 1.0)
        return kDefaultNodeHeight;
    // The scaled height is rounded up to a multiple of 5: scale 1.5 gives 30, and 1.3 gives 26,
    // which rounds up to 30.
    int height = static_cast<int>(kDefaultNodeHeight * FScaleFactor);
    if (height % 5 != 0)
        height += 5 - height % 5;
    return height;
}

void TView::SetTimeFormat(TTimeFormat value) {
    VL_METHOD();
    FTimeFormat = value;
    Changed();
}

void TView::SetTimeFormatters(std::function<QString(varlo::TVlDateTime)> time, std::function<QString(double)> span) {
    VL_METHOD();
    // An empty function falls back to the matching default formatter.
    FFormatTime = time ? std::move(time) : DefaultTime;
    FFormatTimeDiff = span ? std::move(span) : DefaultSpan;
    Changed();
}

} // namespace console
