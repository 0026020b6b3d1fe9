// What the watches graph toolbox shows, without its widgets: the graphed watch names
// (entries), each with one of twelve colours, its statistics and its series in the graph.
//
// Contract:
// - An entry's series is made once, when the entry is added, and filled from the store's
//   watches of its name; each watch that arrives later adds one point. Only adding an
//   entry or renaming it to another watch fills a series again.
// - A store series keeps its entry in its sdWatchesGraphToolbox slot; the entries clear
//   that slot whenever the entry or the store lets go of the other.
// - The graph itself is reached through IWatchesGraphPlot, so this needs no widgets.
// - Main thread; the store raises its events on it.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "console/ProjectFileUnit.h"
#include "console/WatchStoreUnit.h"
#include "varlo/VlTypes.h"

namespace console {

struct TWatchesGraphColor {
    const char* Name;
    varlo::TVlColor SeriesColor; // red in the low byte
    varlo::TVlColor SwatchColor;
};

inline constexpr int kWatchesGraphColorCount = 12;
// An index out of 0-11 gives the first colour.
const TWatchesGraphColor& WatchesGraphColor(int index);

// The number a watch's value text stands for: the text before the first "(", commas read
// as decimal points, blanks around it allowed, nothing else. None when not convertible
// (also for NAN and the infinities, which a graph cannot show).
std::optional<double> WatchesGraphValueOf(const QString& text);
// The point a watch gives: an integer or float watch with a time from 1990 to 2050 and a
// convertible value; values below 1E-10 in size become 0.
std::optional<double> PlottableWatchValue(const TWatch& watch);

// One series of the graph; destroying it removes it from the graph.
class IWatchesGraphSeries {
public:
    virtual ~IWatchesGraphSeries() = default;
    virtual void SetLook(const QString& name, varlo::TVlColor color) = 0;
    virtual void Add(varlo::TVlDateTime time, double value) = 0;
    virtual void Clear() = 0;
    // The power of ten the graph scales the series by.
    virtual double Scale() const = 0;
};

class IWatchesGraphPlot {
public:
    virtual ~IWatchesGraphPlot() = default;
    virtual std::unique_ptr<IWatchesGraphSeries> AddSeries(const QString& name, varlo::TVlColor color) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

class TWatchesGraphEntry {
public:
    TWatchesGraphEntry(QString name, int32_t colorIndex, varlo::TVlColor color)
        : FName(std::move(name)), FColorIndex(colorIndex), FColor(color) {}

    const QString& Name() const { return FName; }
    int32_t ColorIndex() const { return FColorIndex; }
    varlo::TVlColor Color() const { return FColor; }
    varlo::TVlColor SwatchColor() const { return WatchesGraphColor(FColorIndex).SwatchColor; }
    double Max() const { return FMax; }
    double Min() const { return FMin; }
    double Mean() const { return FMean; }
    double Sum() const { return FSum; }
    int32_t Count() const { return FCount; }
    bool HasInvalidValues() const { return FHasInvalidValues; }
    IWatchesGraphSeries* GraphSeries() const { return FGraphSeries.get(); }

    void ClearStatistics();
    void Update(double value);
    // "min..max (Avg: mean)", 5 significant digits of the user's locale.
    QString StatisticsText() const;
    // The series' scale factor as the platform writes floats.
    QString ScaleText() const;

private:
    friend class TWatchesGraphEntries;

    QString FName;
    int32_t FColorIndex;
    varlo::TVlColor FColor;
    std::unique_ptr<IWatchesGraphSeries> FGraphSeries;
    double FMax = -std::numeric_limits<double>::infinity();
    double FMin = std::numeric_limits<double>::infinity();
    double FMean = 0;
    double FSum = 0;
    int32_t FCount = 0;
    bool FHasInvalidValues = false;
};

class TWatchesGraphEntries final : public IProjectGraphEntries {
public:
    // Tells a list model what changed; the "before" calls come before the change.
    class IListener {
    public:
        virtual ~IListener() = default;
        virtual void BeforeInsert(int row) = 0;
        virtual void AfterInsert() = 0;
        virtual void BeforeRemove(int row) = 0;
        virtual void AfterRemove() = 0;
        virtual void RowsChanged(int first, int last) = 0;
    };

    explicit TWatchesGraphEntries(IWatchesGraphPlot& plot);
    ~TWatchesGraphEntries() override;
    TWatchesGraphEntries(const TWatchesGraphEntries&) = delete;
    TWatchesGraphEntries& operator=(const TWatchesGraphEntries&) = delete;

    // The active project's store (none detaches, before the store goes): subscribes to its
    // watch and clear events and fills the entries from it.
    void SetWatches(TWatchManager* watches);
    TWatchManager* Watches() const { return FWatches; }

    int Count() const { return static_cast<int>(FEntries.size()); }
    TWatchesGraphEntry& Entry(int row) const { return *FEntries.at(static_cast<size_t>(row)); }
    int IndexOf(const TWatchesGraphEntry* entry) const;
    // By name, trimmed and ignoring case; none when absent.
    TWatchesGraphEntry* Find(const QString& name) const;

    // A new entry with the trimmed name and the colour of the index; its series is filled
    // from the store.
    TWatchesGraphEntry& AddEntry(const QString& name, int32_t colorIndex);
    // As read from a project: the colour as stored.
    TWatchesGraphEntry& AddEntry(const QString& name, int32_t colorIndex, varlo::TVlColor color);
    // New name and colour; another watch name (beyond letter case) refills the series.
    void EditEntry(TWatchesGraphEntry& entry, const QString& name, int32_t colorIndex);
    void DeleteEntry(TWatchesGraphEntry& entry);
    void DeleteAll();
    // The store empties: every entry keeps its name with an empty series.
    void Clear();
    void AddWatch(TWatch& watch);

    // The smallest colour index no entry uses; a random one when all are used.
    int32_t FindNextColor() const;
    void SetRandom(std::function<int32_t()> random) { FRandom = std::move(random); }
    // The names of the store's series without an entry, plus the own entry's, sorted.
    QStringList NamesWithoutEntry(const TWatchesGraphEntry* own = nullptr) const;
    // The dialog's check: the same name it started with (oldName, empty when adding), or
    // one no entry has.
    bool IsValidName(const QString& name, const QString& oldName) const;
    // Two lines per entry: "name xscale" and the statistics, each ending with CR LF.
    static QString CopyText(const std::vector<const TWatchesGraphEntry*>& entries);

    void BeginUpdate();
    void EndUpdate();

    void SaveToStream(TViewStreamWriter& stream) const override;
    std::function<void()> LoadFromStream(TViewStreamReader& stream, int32_t version) override;

    void SetListener(IListener* listener) { FListener = listener; }

private:
    void WatchEvent(void* sender, inhouse::TEventArgs& args);
    void ClearEvent(void* sender, inhouse::TEventArgs& args);
    void FillEntryWatches(TWatchesGraphEntry& entry);
    void AddWatchValue(TWatchesGraphEntry& entry, const TWatch& watch);
    void ReleaseSlot(const QString& name);
    void RowChanged(const TWatchesGraphEntry& entry);

    IWatchesGraphPlot& FPlot;
    TWatchManager* FWatches = nullptr;
    std::vector<std::unique_ptr<TWatchesGraphEntry>> FEntries;
    inhouse::TOstrelObjectHash<TWatchesGraphEntry> FByName{false}; // fuzzy; FEntries owns
    std::function<int32_t()> FRandom;
    IListener* FListener = nullptr;
    int FUpdateCount = 0;
    int FDirtyLow = -1, FDirtyHigh = -1;
};

} // namespace console
