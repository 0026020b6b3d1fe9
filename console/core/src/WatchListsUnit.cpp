/*
 * Keeps the viewer's watch lists. TLatestWatches mirrors a TWatchManager with one row per series,
 * found again through the series' sdWatchesToolbox data slot, holding the latest watch, kept
 * sorted by WatchNameLess, and marked as changed until ExpireMarks clears marks older than
 * kMarkMs. New rows wait in FPending and changes widen a dirty index range until Flush reports
 * both to the listener in one batch, either at once or at the outermost EndUpdate.
 * TSelectedWatches collects, per series, the watch in force at a chosen log entry.
 */
#include "console/WatchListsUnit.h"

#include <algorithm>

#include "console/LogEntryUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("WatchLists");

namespace console {

namespace {

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool RowLess(const TLatestWatches::TRow* a, const TLatestWatches::TRow* b) {
    return WatchNameLess(a->Watch->Name(), b->Watch->Name());
}

} // namespace

// Orders names ignoring ASCII case only, code unit by code unit; on a shared prefix the shorter
// name comes first, so "ab" sorts before "AB c" and "abc" before "ABD".
bool WatchNameLess(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = FoldAscii(a[i].unicode()), y = FoldAscii(b[i].unicode());
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

TLatestWatches::TLatestWatches() : FClock(SteadyMs) {
    VL_METHOD();
}

// A null clock restores the steady millisecond clock.
void TLatestWatches::SetClock(TClock clock) {
    FClock = clock ? std::move(clock) : TClock(SteadyMs);
}

// Drops any previous store first, then loads the store's current watches as one batch so rows are
// flushed once at EndUpdate.
void TLatestWatches::Attach(TWatchManager& store) {
    VL_METHOD();
    Detach();
    FStore = &store;
    store.OnWatch().Add(inhouse::TEventHandler::Of<&TLatestWatches::WatchEvent>(this));
    store.OnClear().Add(inhouse::TEventHandler::Of<&TLatestWatches::ClearEvent>(this));
    BeginUpdate();
    for (int32_t i = 0; i < store.Count(); ++i)
        AddWatch(*store.Watches(i));
    EndUpdate();
}

void TLatestWatches::Detach() {
    VL_METHOD();
    if (!FStore)
        return;
    FStore->OnWatch().Remove(inhouse::TEventHandler::Of<&TLatestWatches::WatchEvent>(this));
    FStore->OnClear().Remove(inhouse::TEventHandler::Of<&TLatestWatches::ClearEvent>(this));
    // Clear runs while FStore is still set so it can unlink the rows from their series.
    Clear();
    FStore = nullptr;
}

void TLatestWatches::WatchEvent(void*, inhouse::TEventArgs& args) {
    if (TWatch* watch = static_cast<TWatchEventArgs&>(args).Watch)
        AddWatch(*watch);
}

void TLatestWatches::ClearEvent(void*, inhouse::TEventArgs&) {
    Clear();
}

// Reuses the row linked to the watch's series; otherwise makes a row owned by FRowStore, links it
// to the series and queues it. A watch without a series always gets a new row.
void TLatestWatches::AddWatch(TWatch& watch) {
    TWatchSeries* series = watch.Series();
    TRow* row = series ? static_cast<TRow*>(series->Data(sdWatchesToolbox)) : nullptr;
    if (!row) {
        row = &FRowStore.emplace_back(TRow{&watch});
        if (series)
            series->SetData(sdWatchesToolbox, row);
        FPending.push_back(row);
    }
    ChangeNode(*row, watch);
    if (FUpdateCount == 0)
        Flush();
}

// Points the row at its newest watch and restarts its mark; the Changed flag keeps each row in
// FChangedRows only once. Only rows already placed (Index 0 or more) widen the dirty range.
void TLatestWatches::ChangeNode(TRow& row, TWatch& watch) {
    row.Watch = &watch;
    row.ChangeTime = FClock();
    if (!row.Changed) {
        row.Changed = true;
        FChangedRows.push_back(&row);
    }
    if (row.Index >= 0) {
        FDirtyLow = FDirtyLow < 0 ? row.Index : std::min(FDirtyLow, row.Index);
        FDirtyHigh = std::max(FDirtyHigh, row.Index);
    }
}

void TLatestWatches::EndUpdate() {
    // Calls beyond the matching BeginUpdate do nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Flush();
}

void TLatestWatches::Renumber(int from) {
    for (size_t i = static_cast<size_t>(from); i < FRows.size(); ++i)
        FRows[i]->Index = static_cast<int32_t>(i);
}

void TLatestWatches::Flush() {
    // Existing rows are repainted before the pending ones are inserted, while their indices still
    // hold.
    if (FDirtyLow >= 0) {
        const int low = FDirtyLow, high = FDirtyHigh;
        FDirtyLow = FDirtyHigh = -1;
        if (FListener)
            FListener->RowsChanged(low, high);
    }
    if (FPending.empty())
        return;
    const int first = Count();
    if (FListener)
        FListener->BeforeInsert(first, first + static_cast<int>(FPending.size()) - 1);
    FRows.insert(FRows.end(), FPending.begin(), FPending.end());
    FPending.clear();
    Renumber(first);
    if (FListener) {
        FListener->AfterInsert();
        FListener->BeforeSort();
    }
    // The old rows are sorted already: sort the new tail and merge.
    std::stable_sort(FRows.begin() + first, FRows.end(), RowLess);
    // Sorting only the new rows and merging them in avoids resorting the whole list.
    std::inplace_merge(FRows.begin(), FRows.begin() + first, FRows.end(), RowLess);
    // The merge moves rows, so every Index is reset.
    Renumber(0);
    if (FListener)
        FListener->AfterSort();
}

void TLatestWatches::Clear() {
    VL_METHOD();
    if (FListener)
        FListener->BeforeReset();
    // Unlinks rows from their series so later AddWatch calls do not find rows that are about to be
    // freed.
    if (FStore) {
        for (TRow* row : FRows)
            if (TWatchSeries* series = row->Watch->Series())
                series->SetData(sdWatchesToolbox, nullptr);
        for (TRow* row : FPending)
            if (TWatchSeries* series = row->Watch->Series())
                series->SetData(sdWatchesToolbox, nullptr);
    }
    // FRows, FPending and FChangedRows hold pointers into FRowStore, so they are emptied along
    // with it.
    FRows.clear();
    FPending.clear();
    FChangedRows.clear();
    FRowStore.clear();
    FDirtyLow = FDirtyHigh = -1;
    if (FListener)
        FListener->AfterReset();
}

// Drops the mark of each row changed kMarkMs or more ago: a row changed at time t keeps its mark
// until FClock() reaches t + kMarkMs.
void TLatestWatches::ExpireMarks() {
    const int64_t now = FClock();
    int low = -1, high = -1;
    std::erase_if(FChangedRows, [&](TRow* row) {
        if (now - row->ChangeTime < kMarkMs)
            return false;
        row->Changed = false;
        if (row->Index >= 0) {
            low = low < 0 ? row->Index : std::min(low, row->Index);
            high = std::max(high, row->Index);
        }
        return true;
    });
    // One repaint for all rows whose mark went.
    if (FListener && low >= 0)
        FListener->RowsChanged(low, high);
}

// For each series, picks the last watch whose Index is at most the entry's Index, using
// upper_bound, so each series' watches must be in ascending Index order. Example: watches at 3, 7
// and 12 with entry 9 pick 7, while entry 2 picks none. The picks are then ordered by name.
void TSelectedWatches::Fill(TWatchManager& store, const TLogEntry* entry) {
    VL_METHOD();
    FWatches.clear();
    if (!entry || store.Count() == 0)
        return;
    const int32_t index = entry->Index();
    store.ForEachSeries([&](TWatchSeries& series) {
        const std::vector<TWatch*>& watches = series.Watches();
        auto after = std::upper_bound(watches.begin(), watches.end(), index,
                                      [](int32_t i, const TWatch* w) { return i < w->Index(); });
        if (after != watches.begin())
            FWatches.push_back(*(after - 1));
    });
    std::stable_sort(FWatches.begin(), FWatches.end(),
                     [](const TWatch* a, const TWatch* b) { return WatchNameLess(a->Name(), b->Name()); });
}

QString WatchesCopyText(const std::vector<const TWatch*>& watches) {
    VL_METHOD();
    QString text;
    for (const TWatch* watch : watches)
        text += QStringLiteral("%1 = %2\r\n").arg(watch->Name(), watch->Value());
    return text;
}

} // namespace console
