// The project's watch store: every stored watch in order, grouped by name into
// series (names compared trimmed and ignoring case), with multicast events for each
// new watch and before the store empties. It owns the series, not the watches.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "console/WatchesUnit.h"
#include "inhouse/OstrelEventsUnit.h"
#include "inhouse/OstrelHashesUnit.h"

namespace console {

enum TWatchesSeriesData : uint8_t { sdWatchesToolbox, sdWatchesGraphToolbox };

class TWatchSeries {
public:
    explicit TWatchSeries(QString name) : FName(std::move(name)) {}

    const QString& Name() const { return FName; }
    const std::vector<TWatch*>& Watches() const { return FWatches; }
    void Add(TWatch* watch) { FWatches.push_back(watch); }
    // Each toolbox's own object for the series; the store never looks at it.
    void* Data(TWatchesSeriesData slot) const { return FData[slot]; }
    void SetData(TWatchesSeriesData slot, void* value) { FData[slot] = value; }

private:
    QString FName;
    std::vector<TWatch*> FWatches;
    void* FData[2] = {nullptr, nullptr};
};

class TWatchEventArgs final : public inhouse::TEventArgs {
public:
    TWatch* Watch = nullptr;
};

class TWatchManager {
public:
    TWatchManager();

    void Add(TWatch* watch);
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(FWatches.size()); }
    TWatch* Watches(int32_t index) const { return FWatches.at(static_cast<size_t>(index)); }
    void SetWatches(int32_t index, TWatch* watch) { FWatches.at(static_cast<size_t>(index)) = watch; }
    // None when no watch of that name is stored.
    TWatchSeries* Series(const QString& name) { return FSeries.Get(name); }
    void GetSeriesNames(QStringList& names);
    // Calls f with every series, in the hash's iteration order.
    template <class F> void ForEachSeries(F&& f) {
        FSeries.Restart();
        while (FSeries.Next())
            f(*FSeries.CurrentValue());
    }
    // Cleared, then the latest watch of every name.
    void BuildLatestWatchesList(std::vector<TWatch*>& list) { BuildLatestWatchesList(FWatches, list); }
    // The same over any watches in order; they are only read.
    static void BuildLatestWatchesList(const std::vector<TWatch*>& watches, std::vector<TWatch*>& list);

    inhouse::TEvent& OnWatch() { return FOnWatch; }
    inhouse::TEvent& OnClear() { return FOnClear; }

private:
    std::vector<TWatch*> FWatches;
    inhouse::TOstrelObjectHash<TWatchSeries> FSeries{true};
    TWatchEventArgs FArgs;
    inhouse::TEvent FOnWatch{this};
    inhouse::TEvent FOnClear{this};
};

} // namespace console
