/*
 * Turns watch values into graph series: each entry names a watch, owns a plot series and keeps
 * min, max and mean statistics of the values it plotted. TWatchesGraphEntries owns the entries and
 * listens to a TWatchManager's watch and clear events. It routes each new watch to its entry
 * through a pointer cached in the watch series' data slot, falling back to a lookup by name.
 * Row-change notices to the listener are gathered between BeginUpdate and EndUpdate, which also
 * bracket the plot's own updates. The entry list is saved to a view stream and loaded through a
 * function returned for later use.
 */
#include "console/WatchesGraphEntriesUnit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "console/SelfLogHookUnit.h"
#include "console/ViewStreamUnit.h"
#include "console/WatchListsUnit.h"
#include "inhouse/OstrelSafeFormatUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("WatchesGraphToolBox");

namespace console {

namespace {

constexpr varlo::TVlColor Rgb(uint32_t r, uint32_t g, uint32_t b) {
    // Packs the channels as 0x00BBGGRR, red in the low byte.
    return r | (g << 8) | (b << 16);
}

// Each palette slot holds a display name, the series colour and a paler companion colour, indexed
// 0 to kWatchesGraphColorCount - 1.
constexpr TWatchesGraphColor kColors[kWatchesGraphColorCount] = {
    {"Olive (Color 1)", Rgb(222, 230, 0), Rgb(255, 255, 154)},
    {"Lime (Color 2)", Rgb(150, 194, 9), Rgb(235, 255, 154)},
    {"Green (Color 3)", Rgb(11, 183, 28), Rgb(178, 255, 154)},
    {"Turquoise (Color 4)", Rgb(11, 124, 183), Rgb(154, 228, 255)},
    {"Blue (Color 5)", Rgb(11, 69, 183), Rgb(154, 196, 255)},
    {"Navy (Color 6)", Rgb(39, 11, 183), Rgb(162, 154, 255)},
    {"Purple (Color 7)", Rgb(125, 11, 183), Rgb(213, 154, 255)},
    {"Fuchsia (Color 8)", Rgb(183, 11, 103), Rgb(255, 154, 217)},
    {"Red (Color 9)", Rgb(230, 19, 0), Rgb(255, 154, 158)},
    {"Orange (Color 10)", Rgb(230, 95, 0), Rgb(255, 192, 154)},
    {"Ochre (Color 11)", Rgb(230, 146, 0), Rgb(255, 215, 154)},
    {"Gold (Color 12)", Rgb(230, 192, 0), Rgb(255, 235, 154)},
};

// 1990-01-01 to 2050-01-01 in days since 1899-12-30.
constexpr double kFirstPlottableTime = 32874;
constexpr double kLastPlottableTime = 54789;
constexpr double kZeroBelow = 1E-10;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Lower-cases only ASCII A to Z after trimming, so "  Speed" and "SPEED" compare equal while other
// letters keep their case.
QString FoldedName(const QString& name) {
    QString folded = name.trimmed();
    for (QChar& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return folded;
}

} // namespace

const TWatchesGraphColor& WatchesGraphColor(int index) {
    // An index outside the palette falls back to the first colour instead of reading past the
    // table.
    return kColors[index >= 0 && index < kWatchesGraphColorCount ? index : 0];
}

std::optional<double> WatchesGraphValueOf(const QString& text) {
    // Accepts text like "3,5 (ms)": the part from '(' on is dropped, the comma becomes a point and
    // blanks are trimmed, leaving "3.5".
    QString number = text;
    if (const qsizetype bracket = number.indexOf(u'('); bracket >= 0)
        number.truncate(bracket);
    number.replace(u',', u'.');
    std::string s = number.toStdString();
    // A text of blanks only, or one that is empty after the cut at '(', is not a number.
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    const size_t last = s.find_last_not_of(' ');
    s = s.substr(first, last - first + 1);

    // sign, digits, fraction, exponent: nothing else, so that from_chars (which would also
    // take "inf", "nan" and hexadecimal forms) sees only the grammar we accept.
    size_t i = 0;
    // The sign is taken off here and applied at the end, because from_chars does not accept a
    // leading '+'.
    bool negative = false;
    if (s[i] == '+' || s[i] == '-')
        negative = s[i++] == '-';
    const size_t start = i;
    size_t digits = 0, integerDigits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++digits, ++integerDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    // A bare "." or a lone sign has no digits and was rejected above; an 'e' must be followed by
    // at least one digit.
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negativeExponent = s[i++] == '-';
        if (i >= s.size() || !IsDigit(s[i]))
            return std::nullopt;
        while (i < s.size() && IsDigit(s[i])) {
            // Capping at 100000 keeps the running value from overflowing a long on a very long
            // exponent, while still deciding the sign of integerDigits + exponent below.
            exponent = std::min(exponent * 10 + (s[i] - '0'), 100000L);
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    // Any trailing character, such as "12abc" or "1.2.3", rejects the whole text.
    if (i != s.size())
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(s.data() + start, s.data() + s.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small to hold is as good as zero; too large is not a number we can show.
        if (static_cast<long>(integerDigits) + exponent < 0)
            return 0.0;
        return std::nullopt;
    }
    if (result.ec != std::errc() || result.ptr != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> PlottableWatchValue(const TWatch& watch) {
    // Only integer and float watches that carry a time can be plotted.
    if ((watch.WatchType() != wtInteger && watch.WatchType() != wtFloat) || !watch.HasTime())
        return std::nullopt;
    const double time = watch.Timestamp();
    // Written as a negated range test so that a NaN time is rejected as well.
    if (!(time >= kFirstPlottableTime && time <= kLastPlottableTime))
        return std::nullopt;
    std::optional<double> value = WatchesGraphValueOf(watch.Value());
    // Values below 1E-10 in magnitude are shown as exactly 0, so rounding noise does not set the
    // minimum or the mean.
    if (value && std::fabs(*value) < kZeroBelow)
        value = 0.0;
    return value;
}

void TWatchesGraphEntry::ClearStatistics() {
    // Starting max at minus infinity and min at plus infinity lets the first Update set both to
    // its value.
    FMax = -std::numeric_limits<double>::infinity();
    FMin = std::numeric_limits<double>::infinity();
    FMean = 0;
    FSum = 0;
    FCount = 0;
}

void TWatchesGraphEntry::Update(double value) {
    FMax = std::max(FMax, value);
    FMin = std::min(FMin, value);
    ++FCount;
    FSum += value;
    // The mean is recomputed from the running sum: after 2 and 4, FSum is 6, FCount is 2 and FMean
    // is 3.
    FMean = FSum / FCount;
}

QString TWatchesGraphEntry::StatisticsText() const {
    // With no values the min and max are still infinite, so a fixed text stands in for them.
    if (FCount < 1)
        return QStringLiteral("0..0 (Avg: 0)");
    return QStringLiteral("%1..%2 (Avg: %3)")
        .arg(inhouse::FloatToStrThreadSafe(5, FMin), inhouse::FloatToStrThreadSafe(5, FMax),
             inhouse::FloatToStrThreadSafe(5, FMean));
}

QString TWatchesGraphEntry::ScaleText() const {
    // An entry without a plot series reports scale 1.
    return inhouse::FloatToStrThreadSafe(15, FGraphSeries ? FGraphSeries->Scale() : 1.0);
}

TWatchesGraphEntries::TWatchesGraphEntries(IWatchesGraphPlot& plot) : FPlot(plot) {
    VL_METHOD();
    FByName.SetMode(inhouse::hmFuzzy);
    // One generator is shared by all instances and seeded once, on the first call; it only picks a
    // colour when the whole palette is in use.
    FRandom = [] {
        static std::mt19937 generator{std::random_device{}()};
        return static_cast<int32_t>(
            std::uniform_int_distribution<int>(0, kWatchesGraphColorCount - 1)(generator));
    };
}

TWatchesGraphEntries::~TWatchesGraphEntries() {
    VL_METHOD();
    // The listener is dropped first, so the clearing done by SetWatches(nullptr) sends no row
    // notices during destruction.
    FListener = nullptr;
    SetWatches(nullptr);
}

void TWatchesGraphEntries::SetWatches(TWatchManager* watches) {
    VL_METHOD();
    // Unsubscribe and Clear run while FWatches still points at the old store, so Clear can release
    // that store's series slots.
    if (FWatches) {
        FWatches->OnWatch().Remove(inhouse::TEventHandler::Of<&TWatchesGraphEntries::WatchEvent>(this));
        FWatches->OnClear().Remove(inhouse::TEventHandler::Of<&TWatchesGraphEntries::ClearEvent>(this));
        // The entries stay; their points came from the store that goes.
        Clear();
    }
    // Null detaches the entries from any store; they keep their names and colours but hold no
    // points.
    FWatches = watches;
    if (!watches)
        return;
    watches->OnWatch().Add(inhouse::TEventHandler::Of<&TWatchesGraphEntries::WatchEvent>(this));
    watches->OnClear().Add(inhouse::TEventHandler::Of<&TWatchesGraphEntries::ClearEvent>(this));
    // Each existing entry pulls in the values its named series already holds, with one batched row
    // notice at the end.
    BeginUpdate();
    for (const auto& entry : FEntries)
        FillEntryWatches(*entry);
    EndUpdate();
}

int TWatchesGraphEntries::IndexOf(const TWatchesGraphEntry* entry) const {
    // Linear search by address; returns -1 for an entry not owned here.
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].get() == entry)
            return static_cast<int>(i);
    return -1;
}

TWatchesGraphEntry* TWatchesGraphEntries::Find(const QString& name) const {
    // The name index's Get is not const, hence the cast; the name is trimmed to match how entries
    // store theirs.
    return const_cast<inhouse::TOstrelObjectHash<TWatchesGraphEntry>&>(FByName).Get(name.trimmed());
}

TWatchesGraphEntry& TWatchesGraphEntries::AddEntry(const QString& name, int32_t colorIndex) {
    VL_METHOD();
    return AddEntry(name, colorIndex, WatchesGraphColor(colorIndex).SeriesColor);
}

TWatchesGraphEntry& TWatchesGraphEntries::AddEntry(const QString& name, int32_t colorIndex,
                                                   varlo::TVlColor color) {
    VL_METHOD();
    // Only the index is clamped; the colour given is kept, so a colour loaded from a stream
    // survives even if it differs from the palette.
    if (colorIndex < 0 || colorIndex >= kWatchesGraphColorCount)
        colorIndex = 0;
    auto owned = std::make_unique<TWatchesGraphEntry>(name.trimmed(), colorIndex, color);
    TWatchesGraphEntry& entry = *owned;
    entry.FGraphSeries = FPlot.AddSeries(entry.FName, color);
    // The listener is told the new row index, which equals the old count, before the entry is
    // appended.
    if (FListener)
        FListener->BeforeInsert(Count());
    FEntries.push_back(std::move(owned));
    // With duplicate names the first entry keeps the name index, so watches looked up by name
    // reach that one.
    if (!FByName.Contains(entry.FName))
        FByName.Add(entry.FName, &entry);
    if (FListener)
        FListener->AfterInsert();
    // A new entry immediately shows the values the store already has for its name.
    FillEntryWatches(entry);
    return entry;
}

void TWatchesGraphEntries::EditEntry(TWatchesGraphEntry& entry, const QString& name, int32_t colorIndex) {
    VL_METHOD();
    const QString oldName = entry.FName;
    entry.FName = name.trimmed();
    // Editing resets the colour to the palette colour of the index, dropping any custom colour the
    // entry had.
    entry.FColorIndex = colorIndex >= 0 && colorIndex < kWatchesGraphColorCount ? colorIndex : 0;
    entry.FColor = WatchesGraphColor(entry.FColorIndex).SeriesColor;
    entry.FGraphSeries->SetLook(entry.FName, entry.FColor);
    // A real rename, not just a change of case or blanks, empties the entry and refills it from
    // the series of the new name.
    if (FoldedName(oldName) != FoldedName(entry.FName)) {
        BeginUpdate();
        entry.ClearStatistics();
        entry.FHasInvalidValues = false;
        entry.FGraphSeries->Clear();
        // The old series lets go first: the new name's series may be the same one only
        // when the names fold alike, which this branch excludes.
        ReleaseSlot(oldName);
        // The name index is only changed when it points at this entry, so a duplicate entry never
        // removes the owner's mapping.
        if (FByName.Get(oldName) == &entry)
            FByName.Remove(oldName);
        if (!FByName.Contains(entry.FName))
            FByName.Add(entry.FName, &entry);
        FillEntryWatches(entry);
        EndUpdate();
    } else if (FByName.Get(oldName) == &entry) {
        FByName.Rename(oldName, entry.FName);
    }
    RowChanged(entry);
}

void TWatchesGraphEntries::DeleteEntry(TWatchesGraphEntry& entry) {
    VL_METHOD();
    const int row = IndexOf(&entry);
    // An entry that is not in the list is ignored.
    if (row < 0)
        return;
    // The series' cached pointer is cleared before the entry is destroyed, so a later watch of
    // that name is not routed to a deleted entry.
    ReleaseSlot(entry.FName);
    if (FByName.Get(entry.FName) == &entry)
        FByName.Remove(entry.FName);
    if (FListener)
        FListener->BeforeRemove(row);
    std::unique_ptr<TWatchesGraphEntry> owned = std::move(FEntries[static_cast<size_t>(row)]);
    FEntries.erase(FEntries.begin() + row);
    owned.reset(); // the series leaves the graph with it
    // Rows gathered in a bracket moved: tell them all at its end.
    if (FDirtyLow >= 0) {
        FDirtyLow = 0;
        FDirtyHigh = Count() - 1;
    }
    if (FListener)
        FListener->AfterRemove();
}

void TWatchesGraphEntries::DeleteAll() {
    VL_METHOD();
    BeginUpdate();
    while (!FEntries.empty())
        DeleteEntry(*FEntries.back());
    EndUpdate();
}

void TWatchesGraphEntries::Clear() {
    VL_METHOD();
    BeginUpdate();
    // Entries stay with their names and colours; only their points, statistics, invalid-value flag
    // and series slot are reset.
    for (const auto& entry : FEntries) {
        entry->ClearStatistics();
        entry->FHasInvalidValues = false;
        entry->FGraphSeries->Clear();
        ReleaseSlot(entry->FName);
        RowChanged(*entry);
    }
    EndUpdate();
}

// Only a TWatchEventArgs carrying a watch is accepted; anything else is logged and ignored.
void TWatchesGraphEntries::WatchEvent(void*, inhouse::TEventArgs& args) {
    auto* watchArgs = dynamic_cast<TWatchEventArgs*>(&args);
    if (!watchArgs || !watchArgs->Watch) {
        SelfLog("WatchesGraphToolBox", skError, QStringLiteral("AEventArgs invalid"));
        return;
    }
    AddWatch(*watchArgs->Watch);
}

void TWatchesGraphEntries::ClearEvent(void*, inhouse::TEventArgs&) {
    Clear();
}

void TWatchesGraphEntries::AddWatch(TWatch& watch) {
    TWatchSeries* series = watch.Series();
    // The series slot caches the entry found on the first watch of a name, so later watches skip
    // the name lookup.
    auto* entry = series ? static_cast<TWatchesGraphEntry*>(series->Data(sdWatchesGraphToolbox)) : nullptr;
    if (!entry)
        entry = Find(watch.Name());
    // A watch whose name no entry shows is ignored.
    if (!entry)
        return;
    if (series)
        series->SetData(sdWatchesGraphToolbox, entry);
    AddWatchValue(*entry, watch);
}

void TWatchesGraphEntries::FillEntryWatches(TWatchesGraphEntry& entry) {
    VL_METHOD();
    // Without a store, or before any watch of that name has arrived, there is nothing to fill.
    TWatchSeries* series = FWatches ? FWatches->Series(entry.FName) : nullptr;
    if (!series)
        return;
    // Claims the series slot so that watches arriving later go straight to this entry.
    series->SetData(sdWatchesGraphToolbox, &entry);
    FPlot.BeginUpdate();
    for (const TWatch* watch : series->Watches())
        AddWatchValue(entry, *watch);
    FPlot.EndUpdate();
}

void TWatchesGraphEntries::AddWatchValue(TWatchesGraphEntry& entry, const TWatch& watch) {
    if (const std::optional<double> value = PlottableWatchValue(watch)) {
        entry.Update(*value);
        entry.FGraphSeries->Add(watch.Timestamp(), *value);
    } else {
        // A value that cannot be plotted is counted only as a warning flag; it adds nothing to the
        // statistics or the graph.
        entry.FHasInvalidValues = true;
    }
    // The statistics (and maybe the warning) changed.
    RowChanged(entry);
}

void TWatchesGraphEntries::ReleaseSlot(const QString& name) {
    if (!FWatches)
        return;
    // Only this view's slot is cleared; a name that has no series yet leaves nothing to release.
    if (TWatchSeries* series = FWatches->Series(name))
        series->SetData(sdWatchesGraphToolbox, nullptr);
}

void TWatchesGraphEntries::RowChanged(const TWatchesGraphEntry& entry) {
    if (!FListener)
        return;
    const int row = IndexOf(&entry);
    if (row < 0)
        return;
    // Outside a bracket the row is reported at once; inside one, only the lowest and highest
    // touched rows are kept.
    if (FUpdateCount == 0) {
        FListener->RowsChanged(row, row);
        return;
    }
    // Example: rows 3 then 1 changed inside a bracket give FDirtyLow 1 and FDirtyHigh 3, reported
    // as one range at the end.
    FDirtyLow = FDirtyLow < 0 ? row : std::min(FDirtyLow, row);
    FDirtyHigh = std::max(FDirtyHigh, row);
}

int32_t TWatchesGraphEntries::FindNextColor() const {
    // Indexes outside the palette are skipped and do not mark a slot as used.
    bool used[kWatchesGraphColorCount] = {};
    for (const auto& entry : FEntries)
        if (entry->FColorIndex >= 0 && entry->FColorIndex < kWatchesGraphColorCount)
            used[entry->FColorIndex] = true;
    for (int32_t i = 0; i < kWatchesGraphColorCount; ++i)
        if (!used[i])
            return i;
    // With every colour taken a random one is used, clamped in case FRandom is replaced by one
    // that returns out of range.
    return std::clamp<int32_t>(FRandom(), 0, kWatchesGraphColorCount - 1);
}

QStringList TWatchesGraphEntries::NamesWithoutEntry(const TWatchesGraphEntry* own) const {
    VL_METHOD();
    QStringList names;
    if (FWatches)
        FWatches->ForEachSeries([&](TWatchSeries& series) {
            if (!Find(series.Name()))
                names << series.Name();
        });
    // The edited entry's own name is added back, so an edit dialog can still offer it.
    if (own)
        names << own->FName;
    // Sorted with WatchNameLess, the same ordering used for watch names elsewhere.
    std::sort(names.begin(), names.end(), WatchNameLess);
    return names;
}

bool TWatchesGraphEntries::IsValidName(const QString& name, const QString& oldName) const {
    const QString folded = FoldedName(name);
    // A name is free when it folds to the entry's current name, or when no entry answers to it.
    return folded == FoldedName(oldName) || !Find(folded);
}

QString TWatchesGraphEntries::CopyText(const std::vector<const TWatchesGraphEntry*>& entries) {
    VL_METHOD();
    QString text;
    for (const TWatchesGraphEntry* entry : entries) {
        // Each entry gives two CRLF-ended lines: its name with the scale, then its statistics.
        text += entry->Name() + QStringLiteral(" x") + entry->ScaleText() + QStringLiteral("\r\n");
        text += entry->StatisticsText() + QStringLiteral("\r\n");
    }
    return text;
}

void TWatchesGraphEntries::BeginUpdate() {
    // Brackets nest; only the outermost one resets the gathered range.
    if (FUpdateCount++ == 0)
        FDirtyLow = FDirtyHigh = -1;
    FPlot.BeginUpdate();
}

void TWatchesGraphEntries::EndUpdate() {
    FPlot.EndUpdate();
    // Inner EndUpdate calls only close the plot's bracket; the outermost one reports the gathered
    // rows.
    if (--FUpdateCount > 0)
        return;
    // The range is sent only if rows were touched and it still fits the current count.
    if (FListener && FDirtyLow >= 0 && FDirtyHigh < Count())
        FListener->RowsChanged(FDirtyLow, FDirtyHigh);
    FDirtyLow = FDirtyHigh = -1;
}

void TWatchesGraphEntries::SaveToStream(TViewStreamWriter& stream) const {
    VL_METHOD();
    // Layout per entry, after the count: colour index, colour, name; LoadFromStream reads the same
    // order.
    stream.WriteInt32(Count());
    for (const auto& entry : FEntries) {
        stream.WriteInt32(entry->FColorIndex);
        stream.WriteInt32(static_cast<int32_t>(entry->FColor));
        stream.WriteString(entry->FName);
    }
}

std::function<void()> TWatchesGraphEntries::LoadFromStream(TViewStreamReader& stream, int32_t version) {
    VL_METHOD();
    struct TRead {
        QString Name;
        int32_t ColorIndex;
        varlo::TVlColor Color;
    };
    std::vector<TRead> read;
    // colour index, colour and the name's length at least.
    const int32_t count = stream.ReadCount(12);
    read.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        TRead entry;
        entry.ColorIndex = stream.ReadInt32();
        entry.Color = static_cast<varlo::TVlColor>(stream.ReadInt32());
        entry.Name = stream.ReadString(version);
        read.push_back(std::move(entry));
    }
    // Nothing changes until the returned function runs, so a read that fails partway leaves the
    // current entries as they were. The function captures this and must run while the object
    // lives.
    return [this, read = std::move(read)] {
        DeleteAll();
        BeginUpdate();
        for (const TRead& entry : read)
            AddEntry(entry.Name, entry.ColorIndex, entry.Color);
        EndUpdate();
    };
}

} // namespace console
