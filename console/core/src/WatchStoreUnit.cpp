#include "console/WatchStoreUnit.h"

namespace console {

TWatchManager::TWatchManager() {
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
    inhouse::TEventArgs args;
    FOnClear.Invoke(args);
    for (TWatch* watch : FWatches)
        watch->SetSeries(nullptr);
    FWatches.clear();
    FSeries.Clear();
}

void TWatchManager::GetSeriesNames(QStringList& names) {
    FSeries.Restart();
    while (FSeries.Next())
        names.append(FSeries.CurrentValue()->Name());
}

void TWatchManager::BuildLatestWatchesList(const std::vector<TWatch*>& watches, std::vector<TWatch*>& list) {
    list.clear();
    inhouse::TOstrelObjectHash<TWatch> latest(false);
    latest.SetMode(inhouse::hmFuzzy);
    for (TWatch* watch : watches)
        latest.Put(watch->Name(), watch);
    latest.Restart();
    while (latest.Next())
        list.push_back(latest.CurrentValue());
}

} // namespace console
