/*
 * Keeps every received watch in arrival order and groups watches by name into series, creating a
 * series on the first watch of a name. Listeners learn of each added watch through the watch event
 * and of a wipe through the clear event.
 */
#include "console/WatchStoreUnit.h"

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Watches");

namespace console {

TWatchManager::TWatchManager() {
    VL_METHOD();
    FSeries.SetMode(inhouse::hmFuzzy);
}

void TWatchManager::Add(TWatch* watch) {
    FWatches.push_back(watch);
    TWatchSeries* series = FSeries.Get(watch->Name());
    if (!series) {
        series = new TWatchSeries(watch->Name());
        FSeries.Add(watch->Name(), series);
    }
    watch->SetSeries(series);
    series->Add(watch);
    FArgs.Watch = watch;
    FOnWatch.Invoke(FArgs);
}

void TWatchManager::Clear() {
    VL_METHOD();
    inhouse::TEventArgs args;
    // Listeners run before anything is emptied, so they can still look up the series and watches
    // about to be dropped.
    FOnClear.Invoke(args);
    for (TWatch* watch : FWatches)
        watch->SetSeries(nullptr);
    FWatches.clear();
    FSeries.Clear();
}

void TWatchManager::GetSeriesNames(QStringList& names) {
    VL_METHOD();
    FSeries.Restart();
    while (FSeries.Next())
        names.append(FSeries.CurrentValue()->Name());
}

void TWatchManager::BuildLatestWatchesList(const std::vector<TWatch*>& watches, std::vector<TWatch*>& list) {
    VL_METHOD();
    list.clear();
    inhouse::TOstrelObjectHash<TWatch> latest(false);
    latest.SetMode(inhouse::hmFuzzy);
    // Put replaces an earlier value under the same name, so the list keeps only the last watch of
    // each name in the input.
    for (TWatch* watch : watches)
        latest.Put(watch->Name(), watch);
    latest.Restart();
    while (latest.Next())
        list.push_back(latest.CurrentValue());
}

} // namespace console
