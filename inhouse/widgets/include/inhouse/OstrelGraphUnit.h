// The time-series graph control: named series of numeric values over time, each drawn as
// small squares joined by anti-aliased lines in its own colour. The vertical axis shows each
// series scaled by a power of ten into -20 .. 100; the horizontal axis has 40 pixels per
// resolution point (a second, minute, hour or day). A horizontal scroll bar pages through
// time; a hint shows the series name, value and time of the point under the mouse.
//
// Contract:
// - GUI thread only. Points arrive in any order and are kept in time order; equal times
//   keep their arrival order.
// - Non-finite values and times (NaN, infinities) are ignored, and so are times beyond
//   kGraphTimeLimit days, far past any calendar. Point counts are 64-bit, coordinates are
//   computed in floating point and clamped, so a bogus time can neither overflow a count
//   nor make painting walk over empty time: painting only visits the points in view.
// - A repaint of an unchanged view visits only its pixel columns: the painter keeps, per
//   series, what it made of the points in view, and appended points extend it.
// - Names and hint texts are drawn as plain text.
// The scales, time grid, scroll range, coordinates and hit test live in TGraphModel, which
// needs no window; TOstrelGraph shows it.
#pragma once

#include "varlo/VlTypes.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QPainter;
class QScrollBar;

namespace inhouse {

class EOstrelGraphError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TGraphResolution : uint8_t { grSeconds, grMinutes, grHours, grDays };

// The length of one resolution point in days; EOstrelGraphError "Unsupported graph
// resolution" for any other value.
double ResolutionDays(TGraphResolution resolution);

inline constexpr double kGraphTimeLimit = 1e9;

struct TValue {
    varlo::TVlDateTime Time;
    double Value;
};

// A series' points in blocks of a fixed size: growing never moves what is stored, and the
// room left unused is at most one block (a vector's doubling leaves up to half of it).
// Every complete run of 64 points and every complete block has a summary, kept as points
// arrive, so that the painter draws a run that falls into one pixel column without visiting
// its points (8 bytes a run: 0.13 bytes a point).
class TValueStore {
public:
    static constexpr int kBlockShift = 12; // 4,096 points, 64 KiB a block
    static constexpr size_t kBlockSize = size_t{1} << kBlockShift;
    static constexpr int kRunShift = 6;
    static constexpr size_t kRunSize = size_t{1} << kRunShift;

    struct TSummary {
        uint16_t MinOffset; // where the smallest and the largest value lie, from the start
        uint16_t MaxOffset;
        // At least the widest gap between two values of the run with none between them:
        // the largest step between neighbours in time, or the whole range when smaller.
        float Gap;
    };

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TValue;
        using difference_type = std::ptrdiff_t;
        using pointer = const TValue*;
        using reference = const TValue&;

        const_iterator() = default;
        const_iterator(const TValueStore* store, difference_type index) : FStore(store), FIndex(index) {}
        reference operator*() const { return (*FStore)[static_cast<size_t>(FIndex)]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() { return ++FIndex, *this; }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++FIndex;
            return old;
        }
        const_iterator& operator--() { return --FIndex, *this; }
        const_iterator operator--(int) {
            const_iterator old = *this;
            --FIndex;
            return old;
        }
        const_iterator& operator+=(difference_type n) { return FIndex += n, *this; }
        const_iterator& operator-=(difference_type n) { return FIndex -= n, *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.FIndex - b.FIndex;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.FIndex == b.FIndex;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.FIndex <=> b.FIndex;
        }

    private:
        const TValueStore* FStore = nullptr;
        difference_type FIndex = 0;
    };

    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    const TValue& operator[](size_t index) const {
        return FBlocks[index >> kBlockShift]->Values[index & (kBlockSize - 1)];
    }
    const TValue& back() const { return (*this)[FSize - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, static_cast<std::ptrdiff_t>(FSize)}; }
    void push_back(const TValue& value) {
        if ((FSize & (kBlockSize - 1)) == 0 && (FSize >> kBlockShift) == FBlocks.size())
            FBlocks.push_back(std::make_unique_for_overwrite<TBlock>());
        TBlock& block = *FBlocks[FSize >> kBlockShift];
        block.Values[FSize & (kBlockSize - 1)] = value;
        const double step = FSize > 0 ? std::fabs(value.Value - FLastValue) : 0;
        FLastValue = value.Value;
        if (Summarize(FRun, kRunSize, value.Value, step))
            block.Runs[(FSize & (kBlockSize - 1)) >> kRunShift] = Close(FRun);
        if (Summarize(FBlock, kBlockSize, value.Value, step))
            FBlockSummaries.push_back(Close(FBlock));
        ++FSize;
    }
    // Frees every block.
    void clear() {
        std::vector<std::unique_ptr<TBlock>>().swap(FBlocks);
        std::vector<TSummary>().swap(FBlockSummaries);
        FSize = 0;
    }

    // The summaries of the complete runs and blocks, by run and block number.
    size_t RunCount() const { return FSize >> kRunShift; }
    const TSummary& RunSummary(size_t run) const {
        return FBlocks[run >> (kBlockShift - kRunShift)]->Runs[run & ((kBlockSize >> kRunShift) - 1)];
    }
    const std::vector<TSummary>& BlockSummaries() const { return FBlockSummaries; }

private:
    struct TOpenSummary {
        size_t MinOffset = 0;
        size_t MaxOffset = 0;
        double Min = 0;
        double Max = 0;
        double Step = 0;
    };
    // A block keeps the summaries of its runs (0.5 KiB beside its 64 KiB of points).
    struct TBlock {
        TValue Values[kBlockSize];
        TSummary Runs[kBlockSize >> kRunShift];
    };
    // Called for the new point at FSize, before it counts; inline, since it runs per point.
    // True when the point completes the run or block.
    bool Summarize(TOpenSummary& open, size_t size, double value, double step) {
        const size_t offset = FSize & (size - 1);
        if (offset == 0) {
            open = {0, 0, value, value, 0};
        } else {
            open.Step = std::max(open.Step, step);
            if (value < open.Min) {
                open.Min = value;
                open.MinOffset = offset;
            }
            if (value > open.Max) {
                open.Max = value;
                open.MaxOffset = offset;
            }
        }
        return offset == size - 1;
    }
    static TSummary Close(const TOpenSummary& open);

    std::vector<std::unique_ptr<TBlock>> FBlocks;
    size_t FSize = 0;
    double FLastValue = 0;
    TOpenSummary FRun;
    TOpenSummary FBlock;
    std::vector<TSummary> FBlockSummaries;
};

class TGraphModel;
struct TSeriesPaintCache;

class TSeries {
public:
    explicit TSeries(TGraphModel* graph, QString name, varlo::TVlColor color);
    ~TSeries();
    TSeries(const TSeries&) = delete;
    TSeries& operator=(const TSeries&) = delete;

    const QString& Name() const { return FName; }
    void SetName(const QString& name);
    varlo::TVlColor Color() const { return FColor; }
    void SetColor(varlo::TVlColor color);
    int Index() const;

    // False (and nothing changes) for a non-finite value or time, or a time out of range.
    bool Add(varlo::TVlDateTime time, double value);
    void Clear(bool reInspect = true);

    int64_t Count() const { return static_cast<int64_t>(FValues.size() + FPending.size()); }
    // In time order.
    const TValue& Values(int64_t index) const;
    const TValueStore& SortedValues() const;
    double Scale() const { return FScale; }
    double ScaledValue(int64_t index) const { return Values(index).Value * FScale; }
    bool TimesSet() const { return FFirstTimeSet; }
    varlo::TVlDateTime FirstTime() const { return FFirstResolutionPointTime; }
    varlo::TVlDateTime LastTime() const { return FLastResolutionPointTime; }
    // Changes whenever points already stored may have changed (not when points are appended).
    uint64_t Edition() const { return FEdition; }
    // What the last paint made of the points, owned by the control's painter.
    TSeriesPaintCache& PaintCache() const;

private:
    void CalculateScale(double value);
    void ResetScale();
    void Merge() const;

    TGraphModel* FGraph;
    QString FName;
    varlo::TVlColor FColor;
    // Points out of order wait in FPending until the next read; then they are sorted and
    // merged in one pass, so a million late points cost one sort instead of a million
    // insertions. While points wait, every new one waits too, which keeps arrival order.
    mutable TValueStore FValues;
    mutable std::vector<TValue> FPending;
    double FScale = 1;
    double FLargestScaleValue = 0;
    double FSmallestMinusScaleValue = 0;
    varlo::TVlDateTime FFirstResolutionPointTime = 0;
    varlo::TVlDateTime FLastResolutionPointTime = 0;
    bool FFirstTimeSet = false;
    bool FLastTimeSet = false;
    mutable uint64_t FEdition = 0;
    mutable std::unique_ptr<TSeriesPaintCache> FPaintCache;
};

struct TGraphScrollBarState {
    bool Enabled = false;
    // In scroll-bar steps of Unit points each (1 unless the range passes the int range).
    int Maximum = 0;
    int PageStep = 0;
    int Position = 0;
    int64_t Unit = 1;
    // Whether the scroll bar must be moved to Position (a sync, or an automatic scroll).
    bool SetPosition = false;
};

struct TGraphHit {
    int Series;
    int64_t Index; // in the series' time order
    QPoint Position;
};

struct TGraphHintTexts {
    QString SeriesName;
    QString Value;
    QString Time;
};

// The series, the time grid and the geometry of the plot.
class TGraphModel {
public:
    static constexpr int kPixelsPerPoint = 40;
    static constexpr int kFooterHeight = 22;
    static constexpr int kHintRadius = 3;

    TGraphModel();
    ~TGraphModel();
    TGraphModel(const TGraphModel&) = delete;
    TGraphModel& operator=(const TGraphModel&) = delete;

    TSeries* Add(const QString& name, varlo::TVlColor color);
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(FSeries.size()); }
    TSeries* Series(int index) const { return FSeries[static_cast<size_t>(index)].get(); }
    int IndexOf(const TSeries* series) const;

    void BeginUpdate() { ++FUpdateCounter; }
    // True when the counter came back to 0 (the owner then repaints and syncs the scroll bar).
    bool EndUpdate();
    bool InUpdate() const { return FUpdateCounter > 0; }

    TGraphResolution Resolution() const { return FResolution; }
    void SetResolution(TGraphResolution resolution);
    double ResolutionDays() const { return inhouse::ResolutionDays(FResolution); }
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool value) { FAutoScroll = value; }

    double FloorToResolution(double time) const;
    double CeilToResolution(double time) const;
    int64_t ResolutionPointCount() const;
    bool FirstTimeSet() const { return FFirstTimeSet; }
    bool LastTimeSet() const { return FLastTimeSet; }
    double FirstResolutionPointTime() const { return FFirstResolutionPointTime; }
    double LastResolutionPointTime() const { return FLastResolutionPointTime; }
    int64_t FirstVisibleResolutionPoint() const { return FFirstVisibleResolutionPoint; }
    double FirstVisibleResolutionPointTime() const { return FFirstVisibleResolutionPointTime; }

    void InspectTime(double time);
    void ReInspectTime();

    // The width the points are laid out in; resizing recalculates the scroll bar.
    int ClientWidth() const { return FClientWidth; }
    void SetClientWidth(int width);
    int64_t VisiblePoints() const { return FClientWidth / kPixelsPerPoint; }
    // Only while not in an update; the result goes to OnScrollBar.
    void RecalculateScrollbar(bool sync);
    const TGraphScrollBarState& ScrollBar() const { return FScrollBar; }
    // A scroll to that scroll-bar position; gives the position the scroll bar should show.
    int Scroll(int position);

    // The pixel x of a time against the first visible time, clamped to -10000 .. 10000 points.
    int64_t TimeToX(double time, double reference) const;
    // The x at which a point is drawn: TimeToX limited to -10 .. client width + 10.
    int DrawX(double time) const;
    static int PlotHeight(int clientHeight, int scrollBarHeight, double scale);
    static int ValueToY(double scaledValue, int plotHeight);
    static int GridStep(int plotHeight);

    // The series' points from the first visible time up to and including the first one
    // drawn beyond the client width: [first, last).
    std::pair<int64_t, int64_t> DrawnRange(const TSeries& series) const;
    // The first drawn point (series in order, points in time order) whose square of radius
    // 3 around its position holds the point.
    std::optional<TGraphHit> HitTest(QPoint point, int plotHeight) const;

    // How times are written: the handler when set, else the date-time text of the thread's
    // format settings (a value out of the calendar as a plain number).
    void SetOnFormatDateTime(std::function<void(QString& text, varlo::TVlDateTime time)> handler) {
        FOnFormatDateTime = std::move(handler);
    }
    QString FormatDateTime(varlo::TVlDateTime time) const;
    TGraphHintTexts HintTexts(const TGraphHit& hit) const;

    // Something to repaint (UpdateGraph); called only while not in an update.
    void SetOnChanged(std::function<void()> handler) { FOnChanged = std::move(handler); }
    void SetOnScrollBar(std::function<void(const TGraphScrollBarState&)> handler) {
        FOnScrollBar = std::move(handler);
    }
    void UpdateGraph() const;

private:
    friend class TSeries;
    void SeriesAdded();

    std::vector<std::unique_ptr<TSeries>> FSeries;
    TGraphResolution FResolution = grDays;
    bool FAutoScroll = false;
    bool FAutoScrollNeeded = false;
    int FUpdateCounter = 0;
    int FClientWidth = 0;
    double FFirstResolutionPointTime = -1;
    double FLastResolutionPointTime = -1;
    bool FFirstTimeSet = false;
    bool FLastTimeSet = false;
    int64_t FFirstVisibleResolutionPoint = 0;
    double FFirstVisibleResolutionPointTime = 0;
    TGraphScrollBarState FScrollBar;
    bool FClearing = false;
    std::function<void(QString&, varlo::TVlDateTime)> FOnFormatDateTime;
    std::function<void()> FOnChanged;
    std::function<void(const TGraphScrollBarState&)> FOnScrollBar;
};

// Where the hint window goes: 24 pixels below the cursor, moved into the monitor.
QRect HintWindowRect(QPoint cursor, QSize textSize, const QRect& monitor);

class TValueHintWindow;

class TOstrelGraph : public QWidget {
    Q_OBJECT
public:
    explicit TOstrelGraph(QWidget* parent = nullptr);
    ~TOstrelGraph() override;

    TGraphModel& Model() { return FModel; }
    const TGraphModel& Model() const { return FModel; }

    TSeries* Add(const QString& name, varlo::TVlColor color) { return FModel.Add(name, color); }
    void Delete(int index) { FModel.Delete(index); }
    void Clear() { FModel.Clear(); }
    int Count() const { return FModel.Count(); }
    TSeries* Series(int index) const { return FModel.Series(index); }
    int IndexOf(const TSeries* series) const { return FModel.IndexOf(series); }
    void BeginUpdate() { FModel.BeginUpdate(); }
    void EndUpdate();

    TGraphResolution Resolution() const { return FModel.Resolution(); }
    void SetResolution(TGraphResolution resolution) { FModel.SetResolution(resolution); }
    bool AutoScroll() const { return FModel.AutoScroll(); }
    void SetAutoScroll(bool value) { FModel.SetAutoScroll(value); }
    void SetOnFormatDateTime(std::function<void(QString& text, varlo::TVlDateTime time)> handler) {
        FModel.SetOnFormatDateTime(std::move(handler));
    }

    // The colour setters only store the value; the owner repaints.
    varlo::TVlColor FooterColor() const { return FFooterColor; }
    void SetFooterColor(varlo::TVlColor color) { FFooterColor = color; }
    varlo::TVlColor FooterFontColor() const { return FFooterFontColor; }
    void SetFooterFontColor(varlo::TVlColor color) { FFooterFontColor = color; }
    varlo::TVlColor GraphBackgroundColor() const { return FGraphBackgroundColor; }
    void SetGraphBackgroundColor(varlo::TVlColor color) { FGraphBackgroundColor = color; }
    varlo::TVlColor GraphFontColor() const { return FGraphFontColor; }
    void SetGraphFontColor(varlo::TVlColor color) { FGraphFontColor = color; }
    varlo::TVlColor GraphLineColor() const { return FGraphLineColor; }
    void SetGraphLineColor(varlo::TVlColor color) { FGraphLineColor = color; }

    QScrollBar* ScrollBar() const { return FScrollBar; }
    int PlotHeight() const;
    // Paints the area above the scroll bar into the image (its size is the client's).
    void Paint(QImage& image);
    bool HintVisible() const;
    TGraphHintTexts HintTexts() const;
    // Paints from every point in view rather than from the summaries of the runs that fall
    // into one pixel column: the slow way, which the fast one must match pixel for pixel.
    void SetWalkEveryPoint(bool value) { FWalkEveryPoint = value; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void PaintGraph(QPainter& painter, QImage& image);
    void ApplyScrollBar(const TGraphScrollBarState& state);
    void ScrollBarMoved(int position);
    void UpdateValueHint();

    TGraphModel FModel;
    QScrollBar* FScrollBar;
    QImage FBitmap; // painted off screen, then copied to the window
    std::unique_ptr<TValueHintWindow> FValueHintWindow;
    varlo::TVlColor FFooterColor;
    varlo::TVlColor FGraphBackgroundColor = 0xFFFFFFu;
    varlo::TVlColor FGraphLineColor;
    varlo::TVlColor FGraphFontColor;
    varlo::TVlColor FFooterFontColor;
    QPoint FMousePos;
    bool FMouseInControl = false;
    bool FSyncingScrollBar = false;
    bool FWalkEveryPoint = false;
};

} // namespace inhouse
