// What narrows a virtual-files query besides paging: the Time selector's ranges, the
// filter chips and their query parameters, the reset rule and the sort headers' orders.
// The cloud browser's windows only show these.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/CloudIntegrationRestUnit.h"
#include "cloud/VirtualFileLayoutUnit.h"

namespace cloud {

// The entries of the Time selector, by index.
const QStringList& TimeSelectorEntries();

struct TTimeRange {
    std::optional<int64_t> Min, Max; // Unix seconds (UTC); none for "All"
};
// The range of the Time selector's entry (an unknown index gives "All"). now carries the
// user's time zone: bounds are its local midnights (weeks begin on Monday), converted
// with the zone's offset at each bound.
TTimeRange TimeRangeForIndex(int index, const QDateTime& now = QDateTime::currentDateTime());

// One chip of the filter strip. It keeps its own copy of the layout item it was made
// from, so it survives a reload of the layout that frees that item.
struct TVirtualFileFilterChip {
    std::unique_ptr<TVirtualFileItem> Item;
    QString Text;          // the clicked item's full text
    QString TruncatedText; // its shortened text
    int32_t Height = 0;    // rounded up to an even number

    // The field's value recovered from Text by the formula's literal parts (label
    // chips); an edit-box chip answers nothing.
    QString FieldValue(const QString& fieldName) const;
    // What this chip adds to the query. Throws console::EConsoleError when a
    // timestamp chip's text is no date and time.
    TQueryParameters Parameters(const QLocale& locale = {}) const;
};

class TVirtualFileFilterChips {
public:
    // Adds a chip unless one with the same text exists (false then, nothing changed).
    // The clicked layout item becomes auto-sized and left-aligned for good.
    bool Add(TVirtualFileItem& clicked, const QString& text, const QString& truncatedText, int32_t height);
    void Remove(int index);
    void Clear() { FChips.clear(); }
    int Count() const { return static_cast<int>(FChips.size()); }
    const TVirtualFileFilterChip& Chip(int index) const { return FChips.at(static_cast<size_t>(index)); }
    // Every chip's parameters, in chip order; throws like the chip's.
    TQueryParameters Parameters(const QLocale& locale = {}) const;

private:
    std::vector<TVirtualFileFilterChip> FChips;
};

// The reset link acts only when a selector is off its first entry or a chip exists.
bool ResetChangesFilters(int appIdIndex, int timeIndex, int chipCount);

// A sort header's click: unsorted and descending become ascending, ascending descending.
TSortDirection NextSortDirection(TSortDirection direction);
// The items of a column's first row that get a sort header: sorted, with a field named.
std::vector<TVirtualFileItem*> SortHeaderItems(const TVirtualFileColumn& column);
// The "order" values: "DESC" per column while no header exists yet; then per header in
// column and item order "ASC" or "DESC".
QStringList OrderParameters(const TVirtualFileViewer& root, bool headersExist);

} // namespace cloud
