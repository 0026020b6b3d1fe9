/*
 * Plots time series as points on a grid of resolution points (seconds, minutes, hours or days),
 * with a horizontal scroll bar over time and a hint showing the value under the mouse. TSeries
 * keeps in-order values in a TValueStore and late ones in a pending list that is merged on the
 * next read. TGraphModel tracks the overall time range, the first visible point and the scroll bar
 * state, and reports changes through its change and scroll bar callbacks. TOstrelGraph paints into
 * a bitmap. For each series it turns the points in view into pixel columns, kept in a
 * TSeriesPaintCache so a repaint lays out only new points, and writes their squares and joining
 * lines through TSpanWriter.
 */
#include "inhouse/OstrelGraphUnit.h"

#include "inhouse/OstrelMonitorUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "inhouse/OstrelSafeFormatUnit.h"
#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlMethodScope.h"

#include <QFontMetrics>
#include <QImage>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVector>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

VL_UNIT_SESSION("WatchesGraph");

namespace inhouse {

namespace {

// Offsets from the reference are clamped to this many resolution points before they become pixels,
// so a far-off time cannot push x out of range.
constexpr double kMaxPointsFromReference = 10000;
// Points outside the client area are pinned at most this many pixels beyond either edge.
constexpr int kDrawMargin = 10;
// The scroll bar has at most 2^30 steps; longer ranges make each step worth several points (see
// RecalculateScrollbar).
constexpr int64_t kScrollSteps = int64_t{1} << 30;

// Round half to even, saturated into the 64-bit range (NaN gives 0). Painting rounds a few
// million times a frame: below 2^51 adding and taking away 1.5 * 2^52 rounds in the FPU's
// (default, to nearest even) mode without a library call.
inline int64_t RoundToInt64(double value) {
    // Only NaN compares unequal to itself.
    if (!(value == value))
        return 0;
    // Example: 2.5 + 1.5 * 2^52 lands where doubles are spaced 1 apart, so it rounds to the even
    // neighbour, and subtracting again gives 2; 3.5 gives 4.
    if (std::fabs(value) < 0x1p51) {
        constexpr double magic = 0x1.8p52;
        return static_cast<int64_t>((value + magic) - magic);
    }
    // Beyond 2^51 the value is clamped to plus or minus 4e18, inside the int64 range, so the cast
    // is defined; nearbyint rounds in the current rounding mode.
    constexpr double limit = 4.0e18;
    return static_cast<int64_t>(std::nearbyint(std::clamp(value, -limit, limit)));
}

// Saturates instead of wrapping: 2^40 gives the largest int, and -2^40 gives the smallest.
inline int ClampToInt(int64_t value) {
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A time that lies on the grid (a whole minute, say) divides into a whole number only up to
// rounding noise; snap that noise away so that it neither floors nor ceils to the next point.
double PointsOnGrid(double points) {
    // Example: 59.99999999999999 lies within four epsilons of 60, so it becomes 60 and
    // FloorToResolution returns 60 points rather than 59; 59.5 stays as it is.
    const double whole = std::nearbyint(points);
    return std::fabs(points - whole) <= std::fabs(points) * 4 * std::numeric_limits<double>::epsilon()
               ? whole
               : points;
}

// The coordinate rules, inlined into the painter's loop over a million points.
// perDay: resolution points per day (86400, 1440, 24, 1), exact where 1/86400 days is not,
// and a multiplication where the painter cannot afford a division per point.
inline int64_t PointTimeToX(double time, double reference, double perDay) {
    // Example at minutes (perDay 1440): a time 3 minutes after the reference gives 3 points and so
    // 3 * kPixelsPerPoint pixels. A time 20 days after it is first clamped to 10000 points.
    const double points =
        std::clamp((time - reference) * perDay, -kMaxPointsFromReference, kMaxPointsFromReference);
    return RoundToInt64(points * TGraphModel::kPixelsPerPoint);
}

// The clamp keeps x non-decreasing in time, which the binary searches in DrawnRange and HitTest
// rely on.
inline int PointDrawX(double time, double reference, double perDay, int width) {
    return static_cast<int>(std::clamp<int64_t>(PointTimeToX(time, reference, perDay), -kDrawMargin,
                                                int64_t{width} + kDrawMargin));
}

// 120 value units over the plot's height, zero at 100 of them from the top; a value at or
// below the bottom lands on the last row. Rounding halves to even is symmetric, so
// zero - round(u * v) is also zero + round(u * |v|) for negative v.
struct TValueRows {
    // Example: a plot 240 high gives Unit 2 and Zero 200. Value 50 maps to row 100 and 100 to row
    // 0; -20 maps to 240, which becomes the last row, 239; 110 maps to -20, which stays negative
    // for callers to clamp.
    explicit TValueRows(int plotHeight)
        : Height(plotHeight), Unit(plotHeight / 120.0), Zero(RoundToInt64(Unit * 100)) {
    }
    int Y(double scaledValue) const {
        const int64_t y = Zero - RoundToInt64(Unit * scaledValue);
        return y >= Height ? Height - 1 : ClampToInt(y);
    }
    int Height;
    double Unit;
    int64_t Zero;
};

// Strict ordering, so stable_sort keeps equal times in arrival order.
bool ByTime(const TValue& a, const TValue& b) {
    return a.Time < b.Time;
}

} // namespace

// Throws EOstrelGraphError for any value outside the four resolutions, which SetResolution uses as
// validation.
double ResolutionDays(TGraphResolution resolution) {
    switch (resolution) {
    case grSeconds:
        return 1.0 / 86400;
    case grMinutes:
        return 1.0 / 1440;
    case grHours:
        return 1.0 / 24;
    case grDays:
        return 1.0;
    }
    throw EOstrelGraphError("Unsupported graph resolution");
}

namespace {

// The reciprocal of ResolutionDays as an exact whole number, multiplied in the paint loop instead
// of dividing by an inexact day fraction.
double PointsPerDay(TGraphResolution resolution) {
    switch (resolution) {
    case grSeconds:
        return 86400;
    case grMinutes:
        return 1440;
    case grHours:
        return 24;
    case grDays:
        return 1;
    }
    throw EOstrelGraphError("Unsupported graph resolution");
}

} // namespace

// The pixel columns the painter made of a series' points in view, so that a repaint over the
// same view visits only the columns, and new points extend the last column and what follows.
// Valid for one view (reference time, resolution, scale, plot size) and one edition of the
// points; the range begins at First.
struct TSeriesPaintCache {
    // One pixel column: its x, the unclamped y of the first and last point for the joining lines,
    // and the clamped row range it covers.
    struct TColumn {
        int X;
        int FirstY; // the first and last point's y, before clamping to the plot
        int LastY;
        int MinRow;
        int MaxRow;
        // Index in the sorted values of the column's first point.
        int64_t FirstIndex;
    };
    // Everything the columns depend on; any difference discards them. Edition changes whenever the
    // values are reordered or cleared, and First is the first drawn index of the view.
    struct TKey {
        double Reference = 0;
        double PerDay = 0;
        double Scale = 0;
        int Height = -1;
        int Width = -1;
        uint64_t Edition = 0;
        int64_t First = -1;
        bool operator==(const TKey&) const = default;
    };
    TKey Key;
    int64_t End = 0;  // the points summed up: [Key.First, End)
    size_t Words = 0; // row bits per column
    std::vector<TColumn> Columns;
    // Words 64-bit words per column, one bit per plot row, stored column after column in the order
    // of Columns.
    std::vector<uint64_t> Rows;

    // Empties the columns for a new key; End restarts at First, so the next paint lays out from
    // the first drawn point.
    void Reset(const TKey& key, size_t words) {
        Key = key;
        End = key.First;
        Words = words;
        Columns.clear();
        Rows.clear();
    }
};

// ---- TValueStore ----

namespace {

// Rounds up to the nearest float at or above the value, so a gap stored as a float is never
// smaller than the exact one. A cast that lands below the double moves one float up; anything
// above the float range, and NaN, gives infinity.
float RoundUpToFloat(double value) {
    if (!(value <= std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    float rounded = static_cast<float>(value);
    if (static_cast<double>(rounded) < value)
        rounded = std::nextafter(rounded, std::numeric_limits<float>::infinity());
    return rounded;
}

} // namespace

// The stored gap is the smaller of the open summary's Step and its whole spread, rounded up so
// fillsItsRange never underestimates it; the offsets are narrowed to 16 bits.
TValueStore::TSummary TValueStore::Close(const TOpenSummary& open) {
    return {static_cast<uint16_t>(open.MinOffset), static_cast<uint16_t>(open.MaxOffset),
            RoundUpToFloat(std::min(open.Step, open.Max - open.Min))};
}

// ---- TSeries ----

TSeries::TSeries(TGraphModel* graph, QString name, varlo::TVlColor color)
    : FGraph(graph), FName(std::move(name)), FColor(color) {
}

TSeries::~TSeries() = default;

// Created on first use from a const method, so painting can keep columns on a const series; Clear
// drops it.
TSeriesPaintCache& TSeries::PaintCache() const {
    if (!FPaintCache)
        FPaintCache = std::make_unique<TSeriesPaintCache>();
    return *FPaintCache;
}

// Renaming or recolouring only requests a repaint; no time or scale state changes.
void TSeries::SetName(const QString& name) {
    FName = name;
    FGraph->UpdateGraph();
}

void TSeries::SetColor(varlo::TVlColor color) {
    FColor = color;
    FGraph->UpdateGraph();
}

// Linear in the number of series; -1 once the model no longer holds this one.
int TSeries::Index() const {
    return FGraph->IndexOf(this);
}

bool TSeries::Add(varlo::TVlDateTime time, double value) {
    // Rejects infinite or NaN times and values, and times beyond kGraphTimeLimit, returning false
    // without touching any state.
    if (!std::isfinite(time) || !std::isfinite(value) || std::fabs(time) > kGraphTimeLimit)
        return false;
    // The series keeps its raw first and last times; the model floors and ceils them to the grid.
    if (!FFirstTimeSet || time < FFirstResolutionPointTime)
        FFirstResolutionPointTime = time;
    if (!FLastTimeSet || time > FLastResolutionPointTime)
        FLastResolutionPointTime = time;
    FFirstTimeSet = FLastTimeSet = true;
    CalculateScale(value);
    // Set before the time is inspected, so that the scroll bar it recalculates already
    // follows this point.
    FGraph->FAutoScrollNeeded = true;
    FGraph->InspectTime(time);
    // A point goes straight into the sorted store only while nothing is pending and it is not
    // older than the last stored time. After one late point, every later point waits in FPending
    // until Merge, which keeps the store sorted.
    if (FPending.empty() && (FValues.empty() || time >= FValues.back().Time))
        FValues.push_back({time, value});
    else
        FPending.push_back({time, value});
    FGraph->UpdateGraph();
    return true;
}

void TSeries::Merge() const {
    if (FPending.empty())
        return;
    // A new edition invalidates every paint cache built on the old order.
    ++FEdition;
    std::stable_sort(FPending.begin(), FPending.end(), ByTime);
    // Into fresh blocks; on equal times the earlier arrivals (already stored) stay first.
    TValueStore merged;
    size_t stored = 0, late = 0;
    while (stored < FValues.size() && late < FPending.size())
        merged.push_back(FPending[late].Time < FValues[stored].Time ? FPending[late++] : FValues[stored++]);
    for (; stored < FValues.size(); ++stored)
        merged.push_back(FValues[stored]);
    for (; late < FPending.size(); ++late)
        merged.push_back(FPending[late]);
    FValues = std::move(merged);
    // Swapping with an empty vector releases the pending capacity, which clear() would keep.
    std::vector<TValue>().swap(FPending);
}

// Merges first, so the index refers to the sorted order; the index is not range-checked.
const TValue& TSeries::Values(int64_t index) const {
    Merge();
    return FValues[static_cast<size_t>(index)];
}

const TValueStore& TSeries::SortedValues() const {
    Merge();
    return FValues;
}

// Forgets values, pending points, the paint cache and the scale. With reInspect false, the model's
// time range stays as it was until the caller re-inspects.
void TSeries::Clear(bool reInspect) {
    FValues.clear();
    std::vector<TValue>().swap(FPending);
    ++FEdition;
    FPaintCache.reset();
    ResetScale();
    FFirstTimeSet = FLastTimeSet = false;
    FFirstResolutionPointTime = FLastResolutionPointTime = 0;
    if (reInspect)
        FGraph->ReInspectTime();
}

void TSeries::ResetScale() {
    FScale = 1;
    FLargestScaleValue = 0;
    FSmallestMinusScaleValue = 0;
}

// Picks a power of ten b so that the largest magnitude seen times b lands in [10, 100] and the
// most negative value times b stays at or above -20, the range the grid shows. Example: values up
// to 2500 give b = 0.01 (25), and a largest of 3 gives b = 10 (30). A most negative value of -500
// pushes b to 0.01, so it plots at -5.
void TSeries::CalculateScale(double value) {
    FLargestScaleValue = std::max(FLargestScaleValue, std::fabs(value));
    FSmallestMinusScaleValue = std::min(FSmallestMinusScaleValue, value);
    double b = 1;
    if (FLargestScaleValue > 0) {
        bool divided = false;
        while (FLargestScaleValue * b > 100) {
            b /= 10;
            divided = true;
        }
        // Bounded, so that a value near the smallest double cannot scale to infinity.
        if (!divided)
            while (FLargestScaleValue * b < 10 && b < 1e300)
                b *= 10;
    }
    if (FSmallestMinusScaleValue < 0)
        while (FSmallestMinusScaleValue * b < -20)
            b /= 10;
    FScale = b;
}

// ---- TGraphModel ----

TGraphModel::TGraphModel() = default;

// The callbacks are cleared before the series go, so no listener is notified during teardown.
TGraphModel::~TGraphModel() {
    VL_METHOD();
    FOnChanged = nullptr;
    FOnScrollBar = nullptr;
    FClearing = true;
    FSeries.clear();
}

TSeries* TGraphModel::Add(const QString& name, varlo::TVlColor color) {
    VL_METHOD();
    // The model owns the series; the returned pointer stays valid until that series is deleted or
    // the model is cleared.
    FSeries.push_back(std::make_unique<TSeries>(this, name, color));
    UpdateGraph();
    return FSeries.back().get();
}

// Out-of-range indices are ignored. The series is destroyed only after it has left the list, and
// then the time range is rebuilt from the remaining series unless Clear is running.
void TGraphModel::Delete(int index) {
    VL_METHOD();
    if (index < 0 || index >= Count())
        return;
    std::unique_ptr<TSeries> series = std::move(FSeries[static_cast<size_t>(index)]);
    FSeries.erase(FSeries.begin() + index);
    series.reset();
    if (!FClearing)
        ReInspectTime();
}

void TGraphModel::Clear() {
    VL_METHOD();
    // Deleting from the back with FClearing set skips re-inspection for each series; the range and
    // the view are reset once afterwards.
    FClearing = true;
    while (!FSeries.empty())
        Delete(Count() - 1);
    FClearing = false;
    FFirstVisibleResolutionPoint = 0;
    FFirstVisibleResolutionPointTime = 0;
    FFirstResolutionPointTime = FLastResolutionPointTime = 0;
    FFirstTimeSet = FLastTimeSet = false;
    RecalculateScrollbar(true);
    UpdateGraph();
}

int TGraphModel::IndexOf(const TSeries* series) const {
    for (size_t i = 0; i < FSeries.size(); ++i)
        if (FSeries[i].get() == series)
            return static_cast<int>(i);
    return -1;
}

// While FUpdateCounter is above zero, UpdateGraph and RecalculateScrollbar do nothing. The
// outermost EndUpdate repaints, resynchronises the scroll bar and returns true; surplus calls
// never take the counter below zero.
bool TGraphModel::EndUpdate() {
    if (FUpdateCounter > 0)
        --FUpdateCounter;
    if (FUpdateCounter > 0)
        return false;
    UpdateGraph();
    RecalculateScrollbar(true);
    return true;
}

void TGraphModel::SetResolution(TGraphResolution resolution) {
    VL_METHOD();
    // Validates first, so an unknown value throws here, before FResolution changes.
    inhouse::ResolutionDays(resolution); // refuses values out of the enumeration
    FResolution = resolution;
    // The range is floored again to the new grid, around the same first visible time.
    ReInspectTime();
    UpdateGraph();
}

// Example at minutes: a time worth 630.4 minute points truncates to 630, giving 630 / 1440 days.
double TGraphModel::FloorToResolution(double time) const {
    const double days = ResolutionDays();
    return days * std::trunc(PointsOnGrid(time / days));
}

// Same as the floor but rounding up: 630.4 points gives 631.
double TGraphModel::CeilToResolution(double time) const {
    const double days = ResolutionDays();
    return days * std::ceil(PointsOnGrid(time / days));
}

int64_t TGraphModel::ResolutionPointCount() const {
    // Both ends lie on the grid, so the quotient is a whole number up to noise, which the rounding
    // removes.
    return RoundToInt64((FLastResolutionPointTime - FFirstResolutionPointTime) / ResolutionDays());
}

// Widens the model's range to take in one new time. When the start moves earlier, the first
// visible index grows by the points added in front, so the view stays on the same time: a start
// moved back by 5 points turns visible index 3 into 8.
void TGraphModel::InspectTime(double time) {
    const double days = ResolutionDays();
    if (!FFirstTimeSet || time < FFirstResolutionPointTime) {
        const double old = FFirstResolutionPointTime;
        FFirstResolutionPointTime = FloorToResolution(time);
        if (FFirstTimeSet) {
            const int64_t moved = RoundToInt64((old - FFirstResolutionPointTime) / days);
            FFirstVisibleResolutionPoint = std::max<int64_t>(FFirstVisibleResolutionPoint + moved, 0);
        } else {
            FFirstVisibleResolutionPoint = 0;
        }
        FFirstVisibleResolutionPointTime =
            FFirstResolutionPointTime + static_cast<double>(FFirstVisibleResolutionPoint) * days;
        FFirstTimeSet = true;
    }
    if (!FLastTimeSet || time > FLastResolutionPointTime) {
        FLastResolutionPointTime = CeilToResolution(time);
        FLastTimeSet = true;
    }
    RecalculateScrollbar(true);
}

// Rebuilds the range from the raw first and last times of every series. The view is then put back
// on the grid point nearest the old first visible time, but never before the start.
void TGraphModel::ReInspectTime() {
    const double days = ResolutionDays();
    const double visibleTime = FFirstVisibleResolutionPointTime;
    FFirstTimeSet = FLastTimeSet = false;
    FFirstResolutionPointTime = FLastResolutionPointTime = 0;
    for (const auto& series : FSeries) {
        if (!series->TimesSet())
            continue;
        const double first = FloorToResolution(series->FirstTime());
        const double last = CeilToResolution(series->LastTime());
        if (!FFirstTimeSet || first < FFirstResolutionPointTime)
            FFirstResolutionPointTime = first;
        if (!FLastTimeSet || last > FLastResolutionPointTime)
            FLastResolutionPointTime = last;
        FFirstTimeSet = FLastTimeSet = true;
    }
    FFirstVisibleResolutionPoint =
        std::max<int64_t>(RoundToInt64((visibleTime - FFirstResolutionPointTime) / days), 0);
    FFirstVisibleResolutionPointTime =
        FFirstResolutionPointTime + static_cast<double>(FFirstVisibleResolutionPoint) * days;
    RecalculateScrollbar(true);
    UpdateGraph();
}

void TGraphModel::SetClientWidth(int width) {
    // A negative width counts as zero.
    FClientWidth = std::max(width, 0);
    RecalculateScrollbar(true);
}

void TGraphModel::RecalculateScrollbar(bool sync) {
    // Deferred while an update is open; EndUpdate runs it afterwards.
    if (FUpdateCounter > 0)
        return;
    const int64_t visible = VisiblePoints();
    const int64_t total = ResolutionPointCount();
    // A view that would run past the end is pulled back so the last page is full, or to 0 when
    // everything fits.
    if (total < visible + FFirstVisibleResolutionPoint) {
        FFirstVisibleResolutionPoint = std::max<int64_t>(total - visible, 0);
        FFirstVisibleResolutionPointTime =
            FFirstResolutionPointTime + static_cast<double>(FFirstVisibleResolutionPoint) * ResolutionDays();
    }
    TGraphScrollBarState state;
    state.Enabled = visible < total;
    if (state.Enabled) {
        // One scroll step covers Unit points, so the maximum fits an int: 3e9 points with 100
        // visible give Unit 3 and Maximum 999999966.
        state.Unit = std::max<int64_t>(1, (total + kScrollSteps - 1) / kScrollSteps);
        state.Maximum = ClampToInt((total - visible) / state.Unit);
        state.PageStep = ClampToInt(std::max<int64_t>(visible / state.Unit, 1));
        // Auto-scroll jumps to the last page once for each added point (Add sets
        // FAutoScrollNeeded) and always moves the bar; otherwise the bar is moved only when sync
        // asks for it.
        if (FAutoScroll && FAutoScrollNeeded) {
            FFirstVisibleResolutionPoint = total - visible;
            FFirstVisibleResolutionPointTime =
                FFirstResolutionPointTime +
                static_cast<double>(FFirstVisibleResolutionPoint) * ResolutionDays();
            FAutoScrollNeeded = false;
            state.SetPosition = true;
        } else {
            state.SetPosition = sync;
        }
        state.Position = ClampToInt(FFirstVisibleResolutionPoint / state.Unit);
    }
    // Kept so Scroll can convert bar positions back to points with the same Unit.
    FScrollBar = state;
    if (FOnScrollBar)
        FOnScrollBar(state);
}

// Turns a bar position into a first visible point, clamped to the last full page: position 10 with
// Unit 3 is point 30. Returns the position that point maps back to, so the caller can correct the
// bar. sync is false, so a bar being dragged is not moved under the user.
int TGraphModel::Scroll(int position) {
    const int64_t total = ResolutionPointCount();
    const int64_t visible = VisiblePoints();
    const int64_t points = std::clamp<int64_t>(static_cast<int64_t>(position) * FScrollBar.Unit, 0,
                                               std::max<int64_t>(total - visible, 0));
    FFirstVisibleResolutionPoint = points;
    FFirstVisibleResolutionPointTime =
        FFirstResolutionPointTime + static_cast<double>(points) * ResolutionDays();
    RecalculateScrollbar(false);
    UpdateGraph();
    return ClampToInt(FFirstVisibleResolutionPoint / FScrollBar.Unit);
}

int64_t TGraphModel::TimeToX(double time, double reference) const {
    return PointTimeToX(time, reference, PointsPerDay(FResolution));
}

int TGraphModel::DrawX(double time) const {
    return PointDrawX(time, FFirstVisibleResolutionPointTime, PointsPerDay(FResolution), FClientWidth);
}

int TGraphModel::PlotHeight(int clientHeight, int scrollBarHeight, double scale) {
    return clientHeight - static_cast<int>(RoundToInt64(scale * kFooterHeight)) - scrollBarHeight - 1;
}

int TGraphModel::ValueToY(double scaledValue, int plotHeight) {
    return TValueRows(plotHeight).Y(scaledValue);
}

// Example: a plot 240 high uses step 20, giving grid lines at 0, 20, ..., 100 and none below zero,
// because the negative lines stop before -20. A plot 700 high uses 5, which adds -5, -10 and -15.
int TGraphModel::GridStep(int plotHeight) {
    if (plotHeight < 151)
        return 50;
    if (plotHeight < 301)
        return 20;
    if (plotHeight < 601)
        return 10;
    return 5;
}

// Runs from the first point at or after the first visible time to the first point past the right
// edge, that one included, so a line can leave the plot. Both searches need DrawX to be
// non-decreasing over sorted times, which the clamped rounding keeps.
std::pair<int64_t, int64_t> TGraphModel::DrawnRange(const TSeries& series) const {
    const TValueStore& values = series.SortedValues();
    const double first = FFirstVisibleResolutionPointTime;
    const auto begin = std::partition_point(values.begin(), values.end(),
                                            [first](const TValue& v) { return v.Time < first; });
    const auto beyond = std::partition_point(
        begin, values.end(), [this](const TValue& v) { return DrawX(v.Time) <= FClientWidth; });
    const auto end = beyond == values.end() ? beyond : beyond + 1;
    return {begin - values.begin(), end - values.begin()};
}

// Series are tried in index order and points from left to right, so the first series with a point
// within kHintRadius on both axes wins. A binary search skips the points left of the hit box.
std::optional<TGraphHit> TGraphModel::HitTest(QPoint point, int plotHeight) const {
    for (int s = 0; s < Count(); ++s) {
        const TSeries& series = *Series(s);
        const TValueStore& values = series.SortedValues();
        const auto [begin, end] = DrawnRange(series);
        const auto from =
            std::partition_point(values.begin() + begin, values.begin() + end,
                                 [&](const TValue& v) { return DrawX(v.Time) < point.x() - kHintRadius; });
        for (auto it = from; it != values.begin() + end; ++it) {
            const int x = DrawX(it->Time);
            if (x > point.x() + kHintRadius)
                break;
            const int y = ValueToY(it->Value * series.Scale(), plotHeight);
            if (std::abs(y - point.y()) <= kHintRadius)
                return TGraphHit{s, it - values.begin(), QPoint(x, y)};
        }
    }
    return std::nullopt;
}

// A FOnFormatDateTime handler replaces the formatting entirely. Otherwise the "c" format is used
// with the thread's settings, and a format that throws falls back to the number itself with 15
// digits.
QString TGraphModel::FormatDateTime(varlo::TVlDateTime time) const {
    QString text;
    if (FOnFormatDateTime) {
        FOnFormatDateTime(text, time);
        return text;
    }
    try {
        return QString::fromStdString(varlo::FormatDateTime("c", time, ThreadFormatSettings()));
    } catch (const std::exception&) {
        return FloatToStrThreadSafe(15, time);
    }
}

// The hit's index refers to the sorted values, which Values merges into before reading.
TGraphHintTexts TGraphModel::HintTexts(const TGraphHit& hit) const {
    const TSeries& series = *Series(hit.Series);
    const TValue& value = series.Values(hit.Index);
    return {series.Name(), FloatToStrThreadSafe(15, value.Value), FormatDateTime(value.Time)};
}

void TGraphModel::UpdateGraph() const {
    // Suppressed while an update is open.
    if (FUpdateCounter == 0 && FOnChanged)
        FOnChanged();
}

// Places the hint 24 pixels below the cursor, pulled left or flipped above when it would cross the
// monitor's right or bottom edge. Example: right edge 1920, cursor at x 1900, text 100 wide: 1900
// + 106 > 1920, so x = 1920 - 100 - 11 = 1809. An empty monitor rectangle means no adjustment.
QRect HintWindowRect(QPoint cursor, QSize textSize, const QRect& monitor) {
    int x = cursor.x();
    int y = cursor.y() + 24;
    const int width = textSize.width() + 6;
    const int height = textSize.height();
    if (!monitor.isEmpty()) {
        const int right = monitor.x() + monitor.width();
        const int bottom = monitor.y() + monitor.height();
        if (x + width > right)
            x = right - textSize.width() - 11;
        if (y + height > bottom)
            y = cursor.y() - height - 10;
    }
    return QRect(x, y, width, height);
}

// ---- TValueHintWindow ----

class TValueHintWindow : public QWidget {
public:
    // A parentless, frameless tooltip window that does not take activation and ignores the mouse,
    // so showing it leaves focus with the graph.
    TValueHintWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void SetTexts(const TGraphHintTexts& texts) {
        FTexts = texts;
        update();
    }
    const TGraphHintTexts& Texts() const {
        return FTexts;
    }

    // Width of the widest of the three lines, with the name measured in bold; height of three bold
    // lines plus 8 pixels.
    QSize TextSize() const {
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics metrics(font());
        const int width =
            std::max({boldMetrics.horizontalAdvance(FTexts.SeriesName),
                      metrics.horizontalAdvance(FTexts.Value), metrics.horizontalAdvance(FTexts.Time)});
        return QSize(width, 3 * boldMetrics.height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
        painter.setPen(palette().color(QPalette::ToolTipText));
        // Three equal bands, each 2 pixels short of a third, starting 2 pixels in.
        const int line = height() / 3 - 2;
        QFont bold = font();
        bold.setBold(true);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        painter.setFont(bold);
        painter.drawText(QRect(2, 2, width() - 4, line), flags, FTexts.SeriesName);
        painter.setFont(font());
        painter.drawText(QRect(2, 2 + line, width() - 4, line), flags, FTexts.Value);
        painter.drawText(QRect(2, 2 + 2 * line, width() - 4, line), flags, FTexts.Time);
    }

private:
    TGraphHintTexts FTexts;
};

// ---- TOstrelGraph ----

namespace {

// The opaque spans of one series, merged per pixel column before they are written: the
// squares of neighbouring columns overlap by three quarters, so writing each rectangle
// would touch every pixel four times. Spans arrive in increasing x (a column is only ever
// added to from x - 2 on), so a column is written as soon as nothing can reach it any
// more. 32-bit images of ratio 1 are written directly (a painter call per span would cost
// more than its pixels); others go through the painter.
class TSpanWriter {
public:
    // Writes directly only into an unscaled 32-bit image; every other image keeps FBits null and
    // goes through the painter. The limits are the smaller of the plot and the image.
    TSpanWriter(QImage& image, QPainter& painter, int width, int height)
        : FPainter(painter), FWidth(std::min(width, image.width())),
          FHeight(std::min(height, image.height())) {
        const QImage::Format format = image.format();
        if (image.devicePixelRatio() == 1 &&
            (format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_ARGB32 ||
             format == QImage::Format_RGB32)) {
            FBits = image.bits(); // the painter already holds the image, so this does not detach
            FStride = image.bytesPerLine();
        }
    }

    void Begin(const QColor& color) {
        FColor = color;
        // Alpha is forced to opaque, so the same word is correct for both premultiplied and
        // straight ARGB.
        FPixel = color.rgba() | 0xFF000000u;
    }

    // The rectangle [x0, x1) by [y0, y1).
    void Add(int x0, int x1, int y0, int y1) {
        // Clipped to the plot, rows to [0, FHeight) and columns to [0, FWidth), which Fill relies
        // on to stay inside the image.
        y0 = std::max(y0, 0);
        y1 = std::min(y1, FHeight);
        if (y0 >= y1)
            return;
        for (int x = std::max(x0, 0); x < std::min(x1, FWidth); ++x)
            Column(x).Add(y0, y1, *this);
    }

    // Writes the columns left of x.
    void FinishBefore(int x) {
        // Writes and retires every live column from the lowest one up to x - 1.
        for (; FLow <= FHigh && FLow < x; ++FLow) {
            TColumn& column = FRing[static_cast<size_t>(FLow) % kRing];
            if (column.X == FLow)
                column.Write(*this);
            column.X = -1;
        }
    }
    void Finish() {
        FinishBefore(std::numeric_limits<int>::max());
    }

private:
    // Columns in use lie within four of each other: those from x - 2 to x + 1 of the column
    // being laid out, so a ring of eight finds them without a search.
    static constexpr size_t kRing = 8;

    // The spans of one column, unordered until merged; kCapacity bounds it, so a column lives in
    // the ring without allocating.
    struct TColumn {
        static constexpr int kCapacity = 16;
        int X = -1;
        int Count = 0;
        std::array<std::pair<int, int>, kCapacity> Spans{};

        void Add(int y0, int y1, TSpanWriter& writer) {
            if (Count > 0) { // dense data: the new span mostly touches the last one
                auto& last = Spans[static_cast<size_t>(Count - 1)];
                // Touching counts as overlapping: [2, 5) and [5, 8) become [2, 8).
                if (y0 <= last.second && y1 >= last.first) {
                    last = {std::min(last.first, y0), std::max(last.second, y1)};
                    return;
                }
            }
            // When full, merging usually frees slots. If sixteen disjoint spans remain, they are
            // written now and the column starts over; this does no harm because every span between
            // two Begin calls has the same opaque colour.
            if (Count == kCapacity) {
                Merge();
                if (Count == kCapacity) // a column of scattered points: write what it has
                    Write(writer);
            }
            Spans[static_cast<size_t>(Count++)] = {y0, y1};
        }
        // Example: (5, 8), (1, 3), (2, 6) sort to (1, 3), (2, 6), (5, 8) and merge into the single
        // span (1, 8).
        void Merge() {
            // Insertion sort: a column holds a handful of spans, mostly in order already.
            for (int i = 1; i < Count; ++i)
                for (int j = i; j > 0 && Spans[static_cast<size_t>(j)] < Spans[static_cast<size_t>(j - 1)];
                     --j)
                    std::swap(Spans[static_cast<size_t>(j)], Spans[static_cast<size_t>(j - 1)]);
            int merged = 0;
            for (int i = 1; i < Count; ++i) {
                auto& last = Spans[static_cast<size_t>(merged)];
                const auto& next = Spans[static_cast<size_t>(i)];
                if (next.first <= last.second)
                    last.second = std::max(last.second, next.second);
                else
                    Spans[static_cast<size_t>(++merged)] = next;
            }
            // An empty column stays empty; otherwise merged is the index of the last kept span.
            Count = Count > 0 ? merged + 1 : 0;
        }
        void Write(TSpanWriter& writer) {
            if (Count > 1)
                Merge();
            for (int i = 0; i < Count; ++i)
                writer.Fill(X, Spans[static_cast<size_t>(i)].first, Spans[static_cast<size_t>(i)].second);
            Count = 0;
        }
    };

    // Returns the ring slot for x; if another column still holds it, that column is written first.
    // FLow and FHigh track the range of live columns for FinishBefore.
    TColumn& Column(int x) {
        TColumn& column = FRing[static_cast<size_t>(x) % kRing];
        if (column.X != x) {
            if (column.X >= 0) // cannot happen while spans come in order; stay correct anyway
                column.Write(*this);
            column.X = x;
            column.Count = 0;
            if (FLow > FHigh) {
                FLow = FHigh = x;
            } else {
                FLow = std::min(FLow, x);
                FHigh = std::max(FHigh, x);
            }
        }
        return column;
    }

    // Without direct access, each span is a one-pixel-wide fillRect; with it, one 32-bit store per
    // row down the column.
    void Fill(int x, int y0, int y1) {
        if (!FBits) {
            FPainter.fillRect(QRect(x, y0, 1, y1 - y0), FColor);
            return;
        }
        uchar* pixel = FBits + static_cast<qsizetype>(y0) * FStride + static_cast<qsizetype>(x) * 4;
        for (int y = y0; y < y1; ++y, pixel += FStride)
            *reinterpret_cast<uint32_t*>(pixel) = FPixel;
    }

    QPainter& FPainter;
    int FWidth;
    int FHeight;
    uchar* FBits = nullptr;
    qsizetype FStride = 0;
    QColor FColor;
    uint32_t FPixel = 0;
    std::array<TColumn, kRing> FRing{};
    int FLow = 0;
    // FLow greater than FHigh means there is no live column.
    int FHigh = -1;
};

} // namespace

TOstrelGraph::TOstrelGraph(QWidget* parent)
    : QWidget(parent), FScrollBar(new QScrollBar(Qt::Horizontal, this)),
      FValueHintWindow(std::make_unique<TValueHintWindow>()), FFooterColor(clBtnShadow),
      FGraphLineColor(clBtnFace), FGraphFontColor(clGrayText), FFooterFontColor(clGrayText) {
    VL_METHOD();
    // The bitmap covers everything above the scroll bar, and the scroll bar covers the rest, so Qt
    // need not clear the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Mouse moves without a pressed button drive the value hint.
    setMouseTracking(true);
    FScrollBar->setFocusPolicy(Qt::NoFocus);
    FScrollBar->setEnabled(false);
    FScrollBar->setRange(0, 0);
    connect(FScrollBar, &QScrollBar::valueChanged, this, &TOstrelGraph::ScrollBarMoved);
    // Model changes repaint only the area above the scroll bar; scroll bar changes go through
    // ApplyScrollBar.
    FModel.SetOnChanged([this] { update(0, 0, width(), height() - FScrollBar->height()); });
    FModel.SetOnScrollBar([this](const TGraphScrollBarState& state) { ApplyScrollBar(state); });
}

// Detaches the callbacks before the members are destroyed, so the model cannot reach a widget that
// is being torn down.
TOstrelGraph::~TOstrelGraph() {
    VL_METHOD();
    FModel.SetOnChanged(nullptr);
    FModel.SetOnScrollBar(nullptr);
}

void TOstrelGraph::EndUpdate() {
    FModel.EndUpdate();
}

// Equals the h that PaintGraph computes from the bitmap, so hit testing and painting agree on
// rows.
int TOstrelGraph::PlotHeight() const {
    return TGraphModel::PlotHeight(height(), FScrollBar->height(), 1.0);
}

// FSyncingScrollBar marks changes made from here, so the valueChanged signals they raise are not
// fed back into Scroll. The position is set only when the model asks for it and it differs.
void TOstrelGraph::ApplyScrollBar(const TGraphScrollBarState& state) {
    FSyncingScrollBar = true;
    FScrollBar->setEnabled(state.Enabled);
    if (state.Enabled) {
        FScrollBar->setRange(0, state.Maximum);
        FScrollBar->setPageStep(state.PageStep);
        if (state.SetPosition && FScrollBar->value() != state.Position)
            FScrollBar->setValue(state.Position);
    } else {
        FScrollBar->setRange(0, 0);
    }
    FSyncingScrollBar = false;
}

void TOstrelGraph::ScrollBarMoved(int position) {
    if (FSyncingScrollBar)
        return;
    // If the model clamped or rounded the position, the bar is moved to what is actually shown,
    // under the same guard.
    const int shown = FModel.Scroll(position);
    if (shown != position) {
        FSyncingScrollBar = true;
        FScrollBar->setValue(shown);
        FSyncingScrollBar = false;
    }
}

// Paints into any image, such as a snapshot; a null image is ignored.
void TOstrelGraph::Paint(QImage& image) {
    if (image.isNull())
        return;
    QPainter painter(&image);
    PaintGraph(painter, image);
}

void TOstrelGraph::paintEvent(QPaintEvent*) {
    const QSize size(width(), height() - FScrollBar->height());
    if (size.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // The bitmap is kept in device pixels and rebuilt only when the size or the pixel ratio
    // changes.
    if (FBitmap.size() != size * ratio) {
        FBitmap = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
        FBitmap.setDevicePixelRatio(ratio);
    }
    Paint(FBitmap);
    QPainter painter(this);
    painter.drawImage(0, 0, FBitmap);
    painter.end();
    // After a repaint, different points may lie under a cursor that has not moved, so the hint is
    // evaluated again.
    UpdateValueHint();
}

void TOstrelGraph::PaintGraph(QPainter& painter, QImage& image) {
    // Sizes are device-independent: with ratio 2, a bitmap 400 pixels high still gives h = 200 -
    // kFooterHeight - 1.
    const QSize size = image.deviceIndependentSize().toSize();
    const int width = size.width();
    const int h = size.height() - TGraphModel::kFooterHeight - 1;
    const QColor footer = ToQColor(FFooterColor);
    const QColor lineColor = ToQColor(FGraphLineColor);
    const QColor fontColor = ToQColor(FGraphFontColor);
    painter.fillRect(0, 0, width, std::max(h, 0), ToQColor(FGraphBackgroundColor));
    painter.fillRect(0, h, width, size.height() - h, footer);
    // Too short for a plot, so only the background and footer are drawn.
    if (h <= 0)
        return;

    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int step = TGraphModel::GridStep(h);
    // Labels need more than 104 rows; below that only the lines are drawn.
    const bool labels = h > 104;
    auto gridLine = [&](int value, const QColor& color) {
        const int y = TGraphModel::ValueToY(value, h);
        painter.setPen(color);
        painter.drawLine(0, y, width, y);
        if (labels) {
            // Negative labels take the line colour; the others take the font colour.
            painter.setPen(value < 0 ? lineColor : fontColor);
            painter.drawText(QRect(0, y + 2, width - 2, metrics.height()), Qt::AlignRight | Qt::AlignTop,
                             QString::number(value));
        }
    };
    for (int value = 0; value <= 100; value += step)
        gridLine(value, value == 0 ? ToQColor(clBtnShadow) : lineColor);
    for (int value = -step; value > -20; value -= step)
        gridLine(value, lineColor);
    painter.setPen(footer);
    painter.drawLine(0, h - 1, width, h - 1);
    if (FModel.FirstTimeSet() && labels) {
        painter.setPen(fontColor);
        painter.drawText(QRect(2, h - 2 - metrics.height(), width - 4, metrics.height()),
                         Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                         FModel.FormatDateTime(FModel.FirstVisibleResolutionPointTime()));
    }

    // A million points land on at most a few thousand pixel columns: each column becomes
    // one vertical span and the runs of its squares, written straight into the bitmap, and
    // one line to the next column (anti-aliased when it spans more than one column).
    painter.save();
    // The clip keeps the anti-aliased lines out of the footer; TSpanWriter clips its own spans to
    // h.
    painter.setClipRect(0, 0, width, h);
    TSpanWriter spans(image, painter, width, h);
    // Scratch row bits for one column, which flush sets back to zero as it reads them.
    std::vector<uint64_t> rows(static_cast<size_t>(h + 63) / 64);
    QVector<QLineF> lines;
    for (int s = 0; s < FModel.Count(); ++s) {
        const TSeries& series = *FModel.Series(s);
        const auto [begin, end] = FModel.DrawnRange(series);
        if (begin == end)
            continue;
        const TValueStore& values = series.SortedValues();
        const double scale = series.Scale();
        const double reference = FModel.FirstVisibleResolutionPointTime();
        const double perDay = PointsPerDay(FModel.Resolution());
        const int clientWidth = FModel.ClientWidth();
        const TValueRows valueRows(h);
        lines.clear();
        spans.Begin(ToQColor(series.Color()));
        int columnX = 0, minY = 0, maxY = 0;
        // Writes one column. It first retires the columns no square from here can reach, then adds
        // the vertical span between the column's highest and lowest rows and a 4-by-4 square
        // around each set row, joining rows at most 4 apart into one rectangle. Example at x = 50
        // with rows 10, 12 and 20: 10 and 12 join and 20 starts anew, giving [48, 52) by [8, 14)
        // and [48, 52) by [18, 22).
        auto flush = [&] {
            spans.FinishBefore(columnX - 2);
            spans.Add(columnX, columnX + 1, minY, maxY + 1);
            const int left = columnX - 2;
            const int right = columnX + 2;
            int runStart = -1, runEnd = -1;
            for (size_t w = static_cast<size_t>(minY) / 64; w <= static_cast<size_t>(maxY) / 64; ++w) {
                uint64_t bits = rows[w];
                rows[w] = 0;
                while (bits) {
                    const int y = static_cast<int>(w * 64) + std::countr_zero(bits);
                    bits &= bits - 1;
                    if (runStart >= 0 && y - runEnd <= 4) {
                        runEnd = y;
                        continue;
                    }
                    if (runStart >= 0)
                        spans.Add(left, right, runStart - 2, runEnd + 2);
                    runStart = runEnd = y;
                }
            }
            if (runStart >= 0)
                spans.Add(left, right, runStart - 2, runEnd + 2);
        };
        // Neighbouring columns are joined by two half spans that meet at the midpoint: y 10 to 20
        // gives rows 10 to 15 in the left column and 15 to 20 in the right. Wider gaps become
        // anti-aliased lines, drawn once the columns are laid out.
        auto join = [&](int x0, int y0, int x1, int y1) {
            if (x1 - x0 == 1) {
                // Between neighbouring columns the line is two half spans.
                const int middle = (y0 + y1) / 2;
                spans.Add(x0, x1, std::min(y0, middle), std::max(y0, middle) + 1);
                spans.Add(x1, x1 + 1, std::min(middle, y1), std::max(middle, y1) + 1);
            } else {
                lines.append(QLineF(x0, y0, x1, y1));
            }
        };
        // The point just before the view, when there is one, is joined to the first column so the
        // line enters from the left.
        const bool havePrevious = begin > 0;
        int previousX = 0, previousY = 0;
        if (havePrevious) {
            const TValue& previous = values[static_cast<size_t>(begin - 1)];
            previousX = PointDrawX(previous.Time, reference, perDay, clientWidth);
            previousY = valueRows.Y(previous.Value * scale);
        }
        // The columns: what the last paint made of the same view, extended by the points
        // that came since (which may add to the last column).
        TSeriesPaintCache& cache = series.PaintCache();
        const TSeriesPaintCache::TKey key{reference, perDay, scale, h, clientWidth, series.Edition(), begin};
        // A changed view, a shrunk range or a different word count empties the cache; otherwise
        // only the points from cache.End on are laid out.
        if (!(cache.Key == key) || cache.End > end || cache.Words != rows.size())
            cache.Reset(key, rows.size());
        const auto xOf = [&](int64_t i) __attribute__((always_inline)) {
            return PointDrawX(values[static_cast<size_t>(i)].Time, reference, perDay, clientWidth);
        };
        // Points arrive sorted, so x never decreases, and a new x opens a new column with its own
        // block of row words. FirstY and LastY stay unclamped for the joins, while rows are
        // clamped into the plot.
        const auto addPoint = [&](int64_t i, int x) __attribute__((always_inline)) {
            const int y = valueRows.Y(values[static_cast<size_t>(i)].Value * scale);
            const int row = std::clamp(y, 0, h - 1);
            if (cache.Columns.empty() || cache.Columns.back().X != x) {
                cache.Columns.push_back({x, y, y, row, row, i});
                cache.Rows.resize(cache.Rows.size() + cache.Words);
            }
            TSeriesPaintCache::TColumn& c = cache.Columns.back();
            c.MinRow = std::min(c.MinRow, row);
            c.MaxRow = std::max(c.MaxRow, row);
            c.LastY = y;
            cache.Rows[cache.Rows.size() - cache.Words + static_cast<size_t>(row) / 64] |= uint64_t{1}
                                                                                           << (row % 64);
        };
        // A run of points inside the column being laid out, from its summary where the summary
        // tells its pixels: squares 4 rows high leave no gap between rows up to 4 apart, so when
        // no two neighbouring values (in value order) are more than 4 rows apart, the run paints
        // as every row from its smallest to its largest value would. A run's rows differ by at
        // most gap * rows per unit + 1; the margin covers the rounding of the products.
        const double rowsPerUnit = valueRows.Unit * scale;
        // Example: a plot 240 high at scale 1 gives 2 rows per unit, so a run fills its range when
        // its gap is at most 1.25 value units.
        const auto fillsItsRange = [&](const TValueStore::TSummary& summary) {
            return rowsPerUnit * static_cast<double>(summary.Gap) <= 2.5;
        };
        // Marks every row from the run's highest value (smallest y) to its lowest; top 10 and
        // bottom 70 set bits 10 to 63 of word 0 and bits 0 to 6 of word 1. It is used only on an
        // existing column, whose FirstY therefore stays.
        const auto addRun = [&](int64_t start, int64_t count, const TValueStore::TSummary& summary) {
            TSeriesPaintCache::TColumn& c = cache.Columns.back();
            const int top = std::clamp(
                valueRows.Y(values[static_cast<size_t>(start + summary.MaxOffset)].Value * scale), 0, h - 1);
            const int bottom = std::clamp(
                valueRows.Y(values[static_cast<size_t>(start + summary.MinOffset)].Value * scale), 0, h - 1);
            c.MinRow = std::min(c.MinRow, top);
            c.MaxRow = std::max(c.MaxRow, bottom);
            c.LastY = valueRows.Y(values[static_cast<size_t>(start + count - 1)].Value * scale);
            uint64_t* bits = cache.Rows.data() + cache.Rows.size() - cache.Words;
            for (int w = top / 64; w <= bottom / 64; ++w) {
                uint64_t mask = ~uint64_t{0};
                if (w == top / 64)
                    mask &= ~uint64_t{0} << (top % 64);
                if (w == bottom / 64)
                    mask &= ~uint64_t{0} >> (63 - bottom % 64);
                bits[w] |= mask;
            }
        };
        // A run whose gap is too wide falls back to adding its points one by one, all in column x.
        const auto addSmallRun = [&](int64_t start, int x) {
            const auto& summary = values.RunSummary(static_cast<size_t>(start) >> TValueStore::kRunShift);
            if (!fillsItsRange(summary)) {
                for (int64_t j = start; j < start + static_cast<int64_t>(TValueStore::kRunSize); ++j)
                    addPoint(j, x);
            } else {
                addRun(start, TValueStore::kRunSize, summary);
            }
        };
        // A whole block or run that falls into the column of the point before it comes from
        // its summary (it lies in that column when its last point does); the points at a
        // column's edges one by one.
        const auto skipRuns = [&](int64_t i) -> int64_t {
            const int x = cache.Columns.back().X;
            const auto index = static_cast<size_t>(i);
            constexpr auto block = static_cast<int64_t>(TValueStore::kBlockSize);
            constexpr auto run = static_cast<int64_t>(TValueStore::kRunSize);
            // A whole block qualifies only when i starts a block, the block has a summary, it ends
            // within the drawn range and its last point is still in the current column. Because x
            // never decreases, every point in between is in that column too.
            if ((index & (TValueStore::kBlockSize - 1)) == 0 &&
                (index >> TValueStore::kBlockShift) < values.BlockSummaries().size() && i + block <= end &&
                xOf(i + block - 1) == x) {
                const auto& summary = values.BlockSummaries()[index >> TValueStore::kBlockShift];
                if (fillsItsRange(summary)) {
                    addRun(i, block, summary);
                } else {
                    for (int64_t r = 0; r < block; r += run)
                        addSmallRun(i + r, x);
                }
                return block;
            }
            // Otherwise a single run is tried under the same conditions; 0 tells the caller to
            // take point i on its own.
            if ((index >> TValueStore::kRunShift) < values.RunCount() && i + run <= end &&
                xOf(i + run - 1) == x) {
                addSmallRun(i, x);
                return run;
            }
            return 0;
        };
        const bool summaries = !FWalkEveryPoint;
        // Starts where the cached columns end. Summaries are tried only at run boundaries and once
        // a first column exists, and never when FWalkEveryPoint is set.
        for (int64_t i = cache.End; i < end;) {
            // Columns is not empty once a point was added, and its last column holds point i - 1.
            if (summaries && (static_cast<size_t>(i) & (TValueStore::kRunSize - 1)) == 0 &&
                !cache.Columns.empty()) {
                if (const int64_t skipped = skipRuns(i)) {
                    i += skipped;
                    continue;
                }
            }
            addPoint(i, xOf(i));
            ++i;
        }
        // The columns now cover [First, end), ready for the next paint.
        cache.End = end;

        // Copies a cached column's row words into the scratch rows that flush consumes.
        const auto load = [&](size_t index) {
            const TSeriesPaintCache::TColumn& c = cache.Columns[index];
            columnX = c.X;
            minY = c.MinRow;
            maxY = c.MaxRow;
            const uint64_t* bits = cache.Rows.data() + index * cache.Words;
            for (size_t w = static_cast<size_t>(minY) / 64; w <= static_cast<size_t>(maxY) / 64; ++w)
                rows[w] = bits[w];
        };
        // Each column is flushed before the join to the next one, so spans reach TSpanWriter in
        // increasing x, as it requires. The first column is joined to the point before the view
        // instead.
        for (size_t c = 0; c < cache.Columns.size(); ++c) {
            const TSeriesPaintCache::TColumn& current = cache.Columns[c];
            if (c == 0) {
                if (havePrevious)
                    join(previousX, previousY, current.X, current.FirstY);
            } else {
                load(c - 1);
                flush();
                join(cache.Columns[c - 1].X, cache.Columns[c - 1].LastY, current.X, current.FirstY);
            }
        }
        if (!cache.Columns.empty()) {
            load(cache.Columns.size() - 1);
            flush();
        }
        const QColor color = ToQColor(series.Color());
        if (!lines.isEmpty()) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(color, 1));
            painter.drawLines(lines);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        // Writes the columns still held for this series before the next series changes the colour.
        spans.Finish();
    }
    painter.restore();

    painter.setFont(font());
    // A footer tick every kPixelsPerPoint pixels, numbered from 1, one for each resolution point
    // from the left edge.
    for (int x = TGraphModel::kPixelsPerPoint, tick = 1; x <= width;
         x += TGraphModel::kPixelsPerPoint, ++tick) {
        painter.setPen(footer);
        painter.drawLine(x, h, x, h + 4);
        painter.setPen(ToQColor(FFooterFontColor));
        painter.drawText(QRect(x - 20, h + 6, 40, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                         QString::number(tick));
    }
}

void TOstrelGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scroll bar takes its preferred height along the bottom; the model is given the full
    // width.
    const int barHeight = FScrollBar->sizeHint().height();
    FScrollBar->setGeometry(0, height() - barHeight, width(), barHeight);
    FModel.SetClientWidth(width());
}

void TOstrelGraph::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    // Kept in widget coordinates for hit testing.
    FMousePos = event->position().toPoint();
    FMouseInControl = true;
    UpdateValueHint();
}

// Leaving the widget hides the hint.
void TOstrelGraph::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    FMouseInControl = false;
    UpdateValueHint();
}

bool TOstrelGraph::HintVisible() const {
    return FValueHintWindow->isVisible();
}

TGraphHintTexts TOstrelGraph::HintTexts() const {
    return FValueHintWindow->Texts();
}

// Hit testing uses PlotHeight, so rows match the painted ones, and no hit hides the window.
// Otherwise the window sits near the cursor in global coordinates, kept inside the cursor's
// monitor by HintWindowRect.
void TOstrelGraph::UpdateValueHint() {
    const std::optional<TGraphHit> hit =
        FMouseInControl ? FModel.HitTest(FMousePos, PlotHeight()) : std::optional<TGraphHit>();
    if (!hit) {
        FValueHintWindow->hide();
        return;
    }
    FValueHintWindow->SetTexts(FModel.HintTexts(*hit));
    const QPoint cursor = mapToGlobal(FMousePos);
    FValueHintWindow->setGeometry(
        HintWindowRect(cursor, FValueHintWindow->TextSize(), GetMonitorRect(cursor)));
    FValueHintWindow->show();
}

} // namespace inhouse
