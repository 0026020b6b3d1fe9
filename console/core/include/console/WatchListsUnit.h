// What the watches toolbox shows: "Latest", the value received last of every watch name,
// kept current as watches arrive, and "Selected", the value each name had when a given
// log entry arrived. Both are sorted by name (ASCII letters folded).
//
// Latest: one row per series of the store; the series keeps its row in its
// sdWatchesToolbox slot, so a new watch finds its row without a search. Inside an update
// bracket, changes are gathered and told once at EndUpdate (one changed range, and new
// rows inserted at the end, then one re-sort). A changed row carries a mark that
// ExpireMarks clears once its change is a second old (the clock is injectable).
//
// Selected: for every series, the last watch whose packet index is not greater than the
// entry's, by a binary search in the series (its watches are in store order).
//
// Main thread. One Latest list per store (the series keep its rows). A Latest list refers to the store's
// series and watches: Clear it when the store clears (it subscribes itself while attached) and Detach it
// before the store goes.
#pragma once

#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <vector>

#include "console/WatchStoreUnit.h"

namespace console {

class TLogEntry;

// Case-insensitive, ordinal, only ASCII letters folded.
bool WatchNameLess(const QString& a, const QString& b);

class TLatestWatches {
public:
    struct TRow {
        TWatch* Watch;
        bool Changed = false;
        int64_t ChangeTime = 0; // ms of the clock
        int32_t Index = -1;     // position in the sorted list; -1 while pending
    };
    // Tells a model what changed; every call comes after the change is made, except the
    // "before" ones.
    class IListener {
    public:
        virtual ~IListener() = default;
        virtual void BeforeInsert(int first, int last) = 0;
        virtual void AfterInsert() = 0;
        virtual void BeforeSort() = 0;
        virtual void AfterSort() = 0;
        virtual void RowsChanged(int first, int last) = 0;
        virtual void BeforeReset() = 0;
        virtual void AfterReset() = 0;
    };
    using TClock = std::function<int64_t()>;
    static constexpr int64_t kMarkMs = 1000;

    TLatestWatches();
    ~TLatestWatches() {
        FListener = nullptr; // a listener may be gone already
        Detach();
    }
    TLatestWatches(const TLatestWatches&) = delete;
    TLatestWatches& operator=(const TLatestWatches&) = delete;

    // Subscribes to the store's watch and clear events and shows what it holds.
    void Attach(TWatchManager& store);
    void Detach();

    void AddWatch(TWatch& watch);
    void Clear();
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    int Count() const { return static_cast<int>(FRows.size()); }
    const TRow& Row(int index) const { return *FRows.at(static_cast<size_t>(index)); }
    // Clears the marks of rows changed a second or more ago.
    void ExpireMarks();
    int ChangedCount() const { return static_cast<int>(FChangedRows.size()); }

    void SetListener(IListener* listener) { FListener = listener; }
    void SetClock(TClock clock);

private:
    void WatchEvent(void* sender, inhouse::TEventArgs& args);
    void ClearEvent(void* sender, inhouse::TEventArgs& args);
    void ChangeNode(TRow& row, TWatch& watch);
    void Flush();
    void Renumber(int from);

    TWatchManager* FStore = nullptr;
    std::deque<TRow> FRowStore;
    std::vector<TRow*> FRows;    // sorted by name
    std::vector<TRow*> FPending; // added inside the bracket, not yet in FRows
    std::vector<TRow*> FChangedRows;
    int FUpdateCount = 0;
    int FDirtyLow = -1, FDirtyHigh = -1;
    IListener* FListener = nullptr;
    TClock FClock;
};

class TSelectedWatches {
public:
    // Empty, then for every name the watch it had when the entry arrived; empty for none.
    void Fill(TWatchManager& store, const TLogEntry* entry);
    void Clear() { FWatches.clear(); }
    int Count() const { return static_cast<int>(FWatches.size()); }
    TWatch* Watch(int index) const { return FWatches.at(static_cast<size_t>(index)); }

private:
    std::vector<TWatch*> FWatches;
};

// "Name = Value" of each watch in order, each line ending with CR LF.
QString WatchesCopyText(const std::vector<const TWatch*>& watches);

} // namespace console
