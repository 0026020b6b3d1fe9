/*
 * Tests the graph in two layers. TGraphModel keeps each series' points in time order and picks a
 * per-series scale. It also maps times onto a grid of resolution points and pixels, and drives the
 * scroll bar, hit tests and hint texts. The TOstrelGraph widget paints a model into an image.
 * Times are in days, so a minute is 1/1440, and in these tests each resolution point takes 40
 * pixels. The widget tests compare pixels, or compare a cached or summarised paint with one made
 * afresh or by walking every point.
 */
#include "WidgetTestApp.h"
#include "inhouse/OstrelGraphUnit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>
#include <limits>
#include <vector>

using namespace inhouse;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDay = 45000; // 2023-03-15
constexpr double kMinute = 1.0 / 1440;
constexpr double kSecond = 1.0 / 86400;

// Reads the values in stored order, which is the time order the model keeps.
std::vector<double> ValuesOf(const TSeries& series) {
    std::vector<double> values;
    for (int64_t i = 0; i < series.Count(); ++i)
        values.push_back(series.Values(i).Value);
    return values;
}

} // namespace

// Each case fills a fresh series and checks the scale the model picks; the trailing comments give
// the arithmetic. A subnormal value must still give a finite scale and a finite scaled value.
TEST(TGraphModel, ScaleTable) {
    const struct {
        std::vector<double> Values;
        double Scale;
    } cases[] = {
        {{5, 50, 250}, 0.1},  // 250 × 0.1 = 25
        {{0.5, 3}, 10},       // 3 × 10 = 30
        {{-500}, 0.01},       // -500 × 0.01 = -5
        {{100}, 1},           //
        {{0}, 1},             //
        {{-1}, 10},           // largest 1 → 10, -10 stays above -20
        {{1, -300}, 0.01},    // largest 300 → 0.1, then -30 < -20 → 0.01
        {{kNaN, kInf, 5}, 10} // the non-finite ones are ignored
    };
    for (const auto& c : cases) {
        TGraphModel graph;
        TSeries* series = graph.Add("s", 0);
        for (double v : c.Values)
            series->Add(kDay, v);
        EXPECT_DOUBLE_EQ(series->Scale(), c.Scale) << c.Values.back();
    }
    TGraphModel graph;
    TSeries* tiny = graph.Add("tiny", 0);
    tiny->Add(kDay, 5e-324);
    EXPECT_TRUE(std::isfinite(tiny->Scale())) << "a subnormal value must not scale to infinity";
    EXPECT_TRUE(std::isfinite(tiny->ScaledValue(0)));
}

TEST(TGraphModel, NonFiniteAndOutOfRangeInputIsIgnored) {
    TGraphModel graph;
    TSeries* series = graph.Add("s", 0);
    // Non-finite times or values, and a time as far out as 1e300, are refused with false. A
    // refused point must not start the graph's time range.
    EXPECT_FALSE(series->Add(kNaN, 1));
    EXPECT_FALSE(series->Add(kInf, 1));
    EXPECT_FALSE(series->Add(-kInf, 1));
    EXPECT_FALSE(series->Add(kDay, kNaN));
    EXPECT_FALSE(series->Add(kDay, -kInf));
    EXPECT_FALSE(series->Add(1e300, 1));
    EXPECT_EQ(series->Count(), 0);
    EXPECT_FALSE(graph.FirstTimeSet()) << "the time range saw none of them";
    EXPECT_TRUE(series->Add(kDay, 1));
    EXPECT_EQ(series->Count(), 1);
}

TEST(TGraphModel, PointsAreKeptInTimeOrderAndEqualTimesInArrivalOrder) {
    TGraphModel graph;
    TSeries* series = graph.Add("s", 0);
    // Values name the arrival order.
    series->Add(kDay + 2, 1);
    series->Add(kDay + 2, 2);
    series->Add(kDay + 1, 3); // older than all: first
    series->Add(kDay + 2, 4); // arrives while a late point waits
    series->Add(kDay + 3, 5);
    series->Add(kDay + 1, 6);
    // Each point goes after every stored point whose time is not later than its own. So 3 and then
    // 6 at +1 go before the +2 points, and 4 joins after 2.
    EXPECT_EQ(ValuesOf(*series), (std::vector<double>{3, 6, 1, 2, 4, 5}));
    // 7 at +2 goes after 4 and before 5 at +3; 8 at kDay goes first.
    series->Add(kDay + 2, 7);
    series->Add(kDay, 8);
    EXPECT_EQ(ValuesOf(*series), (std::vector<double>{8, 3, 6, 1, 2, 4, 7, 5}));
}

// Ten minutes from the first point to the last make 10 resolution points, and 200 pixels show 5 of
// them. At 800 pixels 20 would fit, so the scroll bar turns off and the view returns to the start.
TEST(TGraphModel, ScrollBarOverTenMinutesInTwoHundredPixels) {
    TGraphModel graph;
    graph.SetResolution(grMinutes);
    graph.SetClientWidth(200);
    TSeries* series = graph.Add("s", 0);
    series->Add(kDay, 1);
    series->Add(kDay + 10 * kMinute, 2);
    EXPECT_EQ(graph.ResolutionPointCount(), 10);
    EXPECT_EQ(graph.VisiblePoints(), 5);
    const TGraphScrollBarState& bar = graph.ScrollBar();
    EXPECT_TRUE(bar.Enabled);
    EXPECT_EQ(bar.Maximum, 5) << "positions 0..5 with a page of 5 points cover 10 points";
    EXPECT_EQ(bar.PageStep, 5);
    EXPECT_EQ(graph.Scroll(99), 5) << "limited to total - visible";
    EXPECT_EQ(graph.FirstVisibleResolutionPoint(), 5);
    EXPECT_NEAR(graph.FirstVisibleResolutionPointTime(), kDay + 5 * kMinute, 1e-9);
    graph.SetClientWidth(800);
    EXPECT_FALSE(graph.ScrollBar().Enabled);
    EXPECT_EQ(graph.FirstVisibleResolutionPoint(), 0);
}

// 1e8 days at one point a second give about 8.64e12 points, past 2^40. Each scroll bar step covers
// Unit points, so scrolling to Maximum lands within Unit points of the last full page. The point
// at kDay lies so far left that TimeToX clamps it to 10000 points, −400000 pixels.
TEST(TGraphModel, ABogusTimestampNeedsSixtyFourBitsAndStaysScrollable) {
    TGraphModel graph;
    graph.SetResolution(grSeconds);
    graph.SetClientWidth(1600);
    TSeries* series = graph.Add("s", 0);
    series->Add(kDay, 1);
    series->Add(kDay + 1e8, 2); // 274,000 years later
    const int64_t total = graph.ResolutionPointCount();
    EXPECT_GT(total, int64_t{1} << 40);
    EXPECT_NEAR(static_cast<double>(total), 1e8 * 86400, 1e5);
    const TGraphScrollBarState bar = graph.ScrollBar();
    ASSERT_TRUE(bar.Enabled);
    EXPECT_GT(bar.Unit, 1);
    EXPECT_GT(bar.Maximum, 0);
    EXPECT_EQ(graph.Scroll(bar.Maximum), bar.Maximum);
    EXPECT_GE(graph.FirstVisibleResolutionPoint(), total - graph.VisiblePoints() - bar.Unit);
    EXPECT_LE(graph.FirstVisibleResolutionPoint(), total - graph.VisiblePoints());
    // The last point is in view; the first lies far before it and is not drawn.
    const auto [begin, end] = graph.DrawnRange(*series);
    EXPECT_EQ(begin, 1);
    EXPECT_EQ(end, 2);
    EXPECT_EQ(graph.TimeToX(kDay, graph.FirstVisibleResolutionPointTime()), -10000 * 40);
}

// Scrolled 10 points in, adding a point 7 minutes before the first moves the grid start back 7
// points. The first visible point becomes 17 but still names the same time.
TEST(TGraphModel, EarlierPointsKeepTheViewOnTheSameTimes) {
    TGraphModel graph;
    graph.SetResolution(grMinutes);
    graph.SetClientWidth(200);
    TSeries* series = graph.Add("s", 0);
    series->Add(kDay, 1);
    series->Add(kDay + 20 * kMinute, 1);
    graph.Scroll(10);
    const double shown = graph.FirstVisibleResolutionPointTime();
    series->Add(kDay - 7 * kMinute, 1);
    EXPECT_EQ(graph.FirstVisibleResolutionPoint(), 17);
    EXPECT_NEAR(graph.FirstVisibleResolutionPointTime(), shown, 1e-9);
}

// 1845 seconds is 30.75 minutes, which the minute grid turns into 31. At hours, two hours make 2
// points, fewer than the 10 visible, so the view is clamped to 0. An unknown resolution throws and
// leaves the resolution as it was.
TEST(TGraphModel, ChangingTheResolutionKeepsTheFirstVisibleTime) {
    TGraphModel graph;
    graph.SetResolution(grSeconds);
    graph.SetClientWidth(400); // 10 points
    TSeries* series = graph.Add("s", 0);
    series->Add(kDay, 1);
    series->Add(kDay + 2 * 3600 * kSecond, 1); // two hours
    graph.Scroll(1845);                        // 30 minutes 45 seconds in
    graph.SetResolution(grMinutes);
    EXPECT_EQ(graph.FirstVisibleResolutionPoint(), 31) << "as near to the same time as the grid allows";
    graph.SetResolution(grHours);
    EXPECT_EQ(graph.ResolutionPointCount(), 2);
    EXPECT_EQ(graph.FirstVisibleResolutionPoint(), 0) << "the view cannot start past total - visible";
    EXPECT_THROW(graph.SetResolution(static_cast<TGraphResolution>(7)), EOstrelGraphError);
    EXPECT_EQ(graph.Resolution(), grHours);
}

// Eleven points over ten minutes make 10 resolution points with 5 visible, so auto-scroll starts
// the view at 5. A point at minute 30 makes 30 and moves the view to 25 at once, and the scroll
// bar is told to take the new position.
TEST(TGraphModel, AutoScrollFollowsTheNewestPoint) {
    TGraphModel graph;
    graph.SetResolution(grMinutes);
    graph.SetClientWidth(200);
    graph.SetAutoScroll(true);
    TSeries* series = graph.Add("s", 0);
    for (int i = 0; i <= 10; ++i)
        series->Add(kDay + i * kMinute, i);
    EXPECT_EQ(graph.FirstVisibleResolutionPoint(), 5);
    series->Add(kDay + 30 * kMinute, 1);
    EXPECT_EQ(graph.FirstVisibleResolutionPoint(), 25) << "the newest point is in view at once";
    EXPECT_TRUE(graph.ScrollBar().SetPosition);
}

// Update brackets nest. The inner EndUpdate returns false and reports nothing; only the outer one
// returns true and fires one repaint and one scroll bar update for all 100 points.
TEST(TGraphModel, UpdateBracketsHoldBackRepaintsAndTheScrollBar) {
    TGraphModel graph;
    graph.SetClientWidth(200);
    int repaints = 0, bars = 0;
    graph.SetOnChanged([&] { ++repaints; });
    graph.SetOnScrollBar([&](const TGraphScrollBarState&) { ++bars; });
    graph.BeginUpdate();
    graph.BeginUpdate();
    TSeries* series = graph.Add("s", 0);
    for (int i = 0; i < 100; ++i)
        series->Add(kDay + i, i);
    EXPECT_FALSE(graph.EndUpdate());
    EXPECT_EQ(repaints + bars, 0);
    EXPECT_TRUE(graph.EndUpdate());
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(bars, 1);
    EXPECT_TRUE(graph.ScrollBar().Enabled);
}

// GridStep is 50 up to 150 pixels, 20 up to 300, 10 up to 600 and 5 above. In these cases ValueToY
// puts zero at round(5/6 of the height) and 100 at row 0, linear in between, and clamps rows to 0
// through height − 1.
TEST(TGraphModel, GeometryTables) {
    const struct {
        int Height, Step;
    } steps[] = {{100, 50}, {140, 50}, {150, 50}, {151, 20}, {300, 20}, {301, 10}, {600, 10}, {601, 5}};
    for (const auto& c : steps)
        EXPECT_EQ(TGraphModel::GridStep(c.Height), c.Step) << c.Height;

    const struct {
        double Value;
        int Height, Y;
    } ys[] = {
        {0, 120, 100},    {100, 120, 0}, {50, 120, 50}, {-20, 120, 119}, // 120 is past the plot: its last row
        {-10, 120, 110},  {50, 100, 41}, // zero at round(83.3); 83 - round(41.7)
        {12.5, 240, 175},                // 200 - round(25)
        {0.25, 2, 2 - 1},                // tiny plots stay inside
    };
    for (const auto& c : ys)
        EXPECT_EQ(TGraphModel::ValueToY(c.Value, c.Height), c.Y) << c.Value << " in " << c.Height;

    EXPECT_EQ(TGraphModel::PlotHeight(400, 17, 1.0), 360);
    EXPECT_EQ(TGraphModel::PlotHeight(400, 17, 1.5), 349);

    TGraphModel graph;
    graph.SetResolution(grMinutes);
    graph.SetClientWidth(200);
    // 2.5 minutes at 40 pixels a minute give x 100; times far off are clamped to 10000 points
    // either way.
    EXPECT_EQ(graph.TimeToX(kDay + 2.5 * kMinute, kDay), 100);
    EXPECT_EQ(graph.TimeToX(kDay - 1e6, kDay), -400000) << "clamped to 10000 points";
    EXPECT_EQ(graph.TimeToX(kDay + 1e6, kDay), 400000);
    EXPECT_DOUBLE_EQ(graph.FloorToResolution(kDay + 2.5 * kMinute), kDay + 2 * kMinute);
    EXPECT_DOUBLE_EQ(graph.CeilToResolution(kDay + 2.5 * kMinute), kDay + 3 * kMinute);
    graph.SetResolution(grSeconds);
    // kDay − 7 minutes has no exact double in days, since 7/1440 is not a binary fraction.
    // Flooring and ceiling at seconds must absorb that error rather than move a whole second.
    const double onGrid = kDay - 7 * kMinute;
    EXPECT_NEAR(graph.FloorToResolution(onGrid), onGrid, 1e-9)
        << "rounding noise must not floor a second away";
    EXPECT_NEAR(graph.CeilToResolution(onGrid), onGrid, 1e-9);
}

TEST(TGraphModel, HitTestTable) {
    // Minutes from kDay; the earliest point is at 0, where the view starts. In a plot 120
    // pixels high, value v (scale 1) lies at y = 100 - v and minute m at x = 40 m.
    const int h = 120;
    // Each case builds a minute-resolution graph 400 pixels wide and expects the series and
    // time-ordered index hit, or −1 for none. A point 3 pixels off hits and one 4 off does not.
    // With points at minutes 0 and 0.05 each one pixel from the mouse, index 0 is the hit. With
    // two series at the same spot, series 0 is the hit.
    const struct {
        const char* What;
        std::vector<std::vector<std::pair<double, double>>> Series;
        QPoint Mouse;
        int SeriesIndex;
        int64_t Index;
    } cases[] = {
        {"empty graph", {}, {0, 0}, -1, -1},
        {"empty series", {{}}, {0, 100}, -1, -1},
        {"single point, exactly", {{{0, 50}}}, {0, 50}, 0, 0},
        {"single point, 3 pixels off", {{{0, 50}}}, {3, 47}, 0, 0},
        {"single point, 4 pixels off", {{{0, 50}}}, {4, 50}, -1, -1},
        {"a point further on", {{{0, 10}, {2, 50}}}, {78, 52}, 0, 1},
        {"out of order: the time order counts", {{{1, 50}, {0.05, 50}, {0, 50}}}, {1, 50}, 0, 0},
        {"second of two in one column", {{{0, 80}, {0.01, 50}}}, {0, 50}, 0, 1},
        {"series in order", {{{0, 50}}, {{0, 50}}}, {0, 50}, 0, 0},
        {"second series", {{{0, 20}}, {{0, 50}}}, {0, 50}, 1, 0},
        {"non-finite values are not there", {{{0, kNaN}, {0, kInf}}}, {0, 100}, -1, -1},
    };
    for (const auto& c : cases) {
        TGraphModel graph;
        graph.SetResolution(grMinutes);
        graph.SetClientWidth(400);
        for (const auto& points : c.Series) {
            TSeries* series = graph.Add("s", 0);
            for (const auto& [minutes, value] : points)
                series->Add(kDay + minutes * kMinute, value);
        }
        const std::optional<TGraphHit> hit = graph.HitTest(c.Mouse, h);
        EXPECT_EQ(hit ? hit->Series : -1, c.SeriesIndex) << c.What;
        EXPECT_EQ(hit ? hit->Index : -1, c.Index) << c.What;
    }
}

// Scrolled 10 points in, 200 pixels show minutes 10 to 15. The drawn range runs from index 10 up
// to but not including 17, so it takes in point 16 just past the right edge. A mouse at x −40
// would reach point 9, which lies before the view.
TEST(TGraphModel, PointsBeforeTheViewAreNotHit) {
    TGraphModel graph;
    graph.SetResolution(grMinutes);
    graph.SetClientWidth(200);
    TSeries* series = graph.Add("s", 0);
    for (int i = 0; i <= 20; ++i)
        series->Add(kDay + i * kMinute, 50);
    graph.Scroll(10);
    const auto [begin, end] = graph.DrawnRange(*series);
    EXPECT_EQ(begin, 10);
    EXPECT_EQ(end, 17) << "up to the first point beyond the width, which ends the drawing";
    const int h = 120;
    EXPECT_EQ(graph.HitTest(QPoint(0, 50), h)->Index, 10);
    EXPECT_FALSE(graph.HitTest(QPoint(-40, 50), h));
}

// The series name is passed through as given, markup and all, and the time text comes from the
// installed formatter. Without a formatter the model formats the time itself, and a time as large
// as 9e8 comes out as a plain number.
TEST(TGraphModel, HintTexts) {
    TGraphModel graph;
    TSeries* series = graph.Add("<b>Queue</b> length", 0);
    series->Add(kDay + 0.5, 2.5);
    graph.SetOnFormatDateTime(
        [](QString& text, varlo::TVlDateTime time) { text = QString::number(time, 'f', 1); });
    // Asks for the texts of series 0, point 0.
    const TGraphHintTexts texts = graph.HintTexts({0, 0, {}});
    EXPECT_EQ(texts.SeriesName, "<b>Queue</b> length");
    EXPECT_EQ(texts.Value, "2.5");
    EXPECT_EQ(texts.Time, "45000.5");
    graph.SetOnFormatDateTime(nullptr);
    EXPECT_FALSE(graph.FormatDateTime(kDay).isEmpty());
    EXPECT_EQ(graph.FormatDateTime(9e8), "900000000") << "past the calendar: the number";
}

// For a 100 by 50 hint the cases give a window 106 wide, 24 below the cursor. Past the right edge
// it moves left to 1600 − 100 − 11 = 1489; past the bottom it goes above the cursor, at 950 − 50 −
// 10 = 890.
TEST(TGraphModel, HintWindowStaysOnTheMonitor) {
    const QRect monitor(0, 0, 1600, 1000);
    const struct {
        QPoint Cursor;
        QRect Expected;
    } cases[] = {
        {{100, 100}, {100, 124, 106, 50}},
        {{1550, 100}, {1600 - 100 - 11, 124, 106, 50}}, // past the right edge
        {{100, 950}, {100, 950 - 50 - 10, 106, 50}},    // past the bottom: above the cursor
    };
    for (const auto& c : cases)
        EXPECT_EQ(HintWindowRect(c.Cursor, QSize(100, 50), monitor), c.Expected)
            << c.Cursor.x() << "," << c.Cursor.y();
}

// Two series 30 days apart give 30 resolution points at the resolution in force. Deleting the
// early one rebuilds the first time from the late one, which is renumbered to index 0. Clearing
// that last series leaves no first time and resets its scale to 1.
TEST(TGraphModel, DeletingAndClearingRebuildTheTimeRange) {
    TGraphModel graph;
    graph.SetClientWidth(200);
    TSeries* early = graph.Add("early", 0);
    TSeries* late = graph.Add("late", 0);
    early->Add(kDay, 1);
    late->Add(kDay + 30, 1);
    EXPECT_EQ(graph.ResolutionPointCount(), 30);
    graph.Delete(early->Index());
    EXPECT_EQ(graph.Count(), 1);
    EXPECT_DOUBLE_EQ(graph.FirstResolutionPointTime(), kDay + 30);
    EXPECT_EQ(graph.IndexOf(late), 0);
    late->Clear();
    EXPECT_FALSE(graph.FirstTimeSet());
    EXPECT_DOUBLE_EQ(late->Scale(), 1);
    graph.Clear();
    EXPECT_EQ(graph.Count(), 0);
    EXPECT_FALSE(graph.ScrollBar().Enabled);
}

namespace {

// A 400 by 200 graph at minute resolution, shown so its scroll bar is laid out.
class Graph : public ::testing::Test {
protected:
    void SetUp() override {
        FGraph.resize(400, 200);
        FGraph.SetResolution(grMinutes);
        FGraph.show(); // delivers the resize that lays out the scroll bar
    }

    // Paints into an image the widget's size minus the scroll bar's height.
    QImage Painted() {
        QImage image(FGraph.width(), FGraph.height() - FGraph.ScrollBar()->height(),
                     QImage::Format_ARGB32_Premultiplied);
        FGraph.Paint(image);
        return image;
    }

    // Sends a move event straight to the graph with no button held, so hint tracking runs without
    // a real cursor.
    void MoveMouse(QPoint point) {
        QMouseEvent move(QEvent::MouseMove, point, FGraph.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&FGraph, &move);
    }

    // Members are built in declaration order, so the application exists before the widget below is
    // made.
    QApplication& FApp = WidgetTestApp();
    TOstrelGraph FGraph;
};

} // namespace

// The point at minute 2 lands at x 80. Its square covers x 80 and 81 on rows y and y+1 and does
// not reach 83. Two points 2 minutes apart need fewer than the 10 points that fit, so the scroll
// bar is off.
TEST_F(Graph, PaintsAPointAsASquareInItsColour) {
    TSeries* series = FGraph.Add("s", 0x0000FFu); // red
    series->Add(kDay, 0);                         // view starts here: x 0
    series->Add(kDay + 2 * kMinute, 50);          // x 80
    const int h = FGraph.PlotHeight();
    const QImage image = Painted();
    // The row is computed as the model does it, from the value times the series' scale.
    const int y = TGraphModel::ValueToY(50 * series->Scale(), h);
    EXPECT_EQ(image.pixelColor(80, y), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(81, y + 1), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(83, y), QColor(255, 0, 0)) << "the square ends at x + 2";
    EXPECT_EQ(image.pixelColor(200, 5), QColor(255, 255, 255)) << "the plot background";
    EXPECT_EQ(FGraph.ScrollBar()->isEnabled(), false);
}

// Only checks that painting completes for an empty graph, an empty series, a NaN point and a
// widget too small for a plot.
TEST_F(Graph, PaintsEmptyAndDegenerateGraphs) {
    Painted();
    TSeries* series = FGraph.Add("s", 0);
    Painted();
    series->Add(kDay, kNaN);
    series->Add(kDay, 1);
    Painted();
    FGraph.resize(30, 10); // no plot left
    Painted();
    SUCCEED();
}

// Scrolled to the end of about 8.64e12 second points, painting must touch only the points in view.
TEST_F(Graph, ABogusTimestampPaintsOnlyWhatIsInView) {
    TSeries* series = FGraph.Add("s", 0x00FF00u);
    FGraph.SetResolution(grSeconds);
    series->Add(kDay, 1);
    series->Add(kDay + 1e8, 2);
    FGraph.ScrollBar()->setValue(FGraph.ScrollBar()->maximum());
    EXPECT_EQ(FGraph.ScrollBar()->value(), FGraph.ScrollBar()->maximum());
    Painted(); // returns at once; a loop over the empty time would not
    SUCCEED();
}

// A mouse 2 right of the point and 3 above it is within reach and shows the hint with the raw
// series name and value. Ten pixels off hides it, and a Leave event hides it even over the point.
TEST_F(Graph, TheHintFollowsTheMouse) {
    TSeries* series = FGraph.Add("<i>Jobs</i>", 0);
    series->Add(kDay, 0);
    series->Add(kDay + 2 * kMinute, 50);
    const QPoint point(80, TGraphModel::ValueToY(50 * series->Scale(), FGraph.PlotHeight()));
    MoveMouse(point + QPoint(2, -3));
    EXPECT_TRUE(FGraph.HintVisible());
    EXPECT_EQ(FGraph.HintTexts().SeriesName, "<i>Jobs</i>");
    EXPECT_EQ(FGraph.HintTexts().Value, "50");
    MoveMouse(point + QPoint(10, 0));
    EXPECT_FALSE(FGraph.HintVisible());
    MoveMouse(point);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&FGraph, &leave);
    EXPECT_FALSE(FGraph.HintVisible());
}

// Thirty-one minutes of points make 30 resolution points, with 10 visible at 400 pixels, so the
// bar runs from 0 to 20 in pages of 10. With auto-scroll on, a point at minute 31 makes 31 points
// and pushes the bar to 21.
TEST_F(Graph, TheScrollBarPagesThroughTime) {
    TSeries* series = FGraph.Add("s", 0);
    for (int i = 0; i <= 30; ++i)
        series->Add(kDay + i * kMinute, i);
    QScrollBar* bar = FGraph.ScrollBar();
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->maximum(), 30 - 10);
    EXPECT_EQ(bar->pageStep(), 10);
    bar->setValue(7);
    EXPECT_EQ(FGraph.Model().FirstVisibleResolutionPoint(), 7);
    FGraph.SetAutoScroll(true);
    series->Add(kDay + 31 * kMinute, 1);
    EXPECT_EQ(bar->value(), 21);
}

namespace {

// Three series over a quarter of an hour at minute resolution; saved as a PNG when
// VARLO_SCREENSHOT_DIR names a folder.
QImage Screenshot(TOstrelGraph& graph, const char* name) {
    // Samples every 10 seconds over 15 minutes inside one update bracket. The mouse at x 200 is
    // minute 5, which is sample 30 at 300 seconds, and it sits on that load sample's row so the
    // hint opens.
    graph.resize(1000, 320);
    graph.show();
    graph.SetResolution(grMinutes);
    TSeries* load = graph.Add("CPU load", 0x0000C8u);
    TSeries* queue = graph.Add("Queue <b>length</b>", 0x00A000u);
    TSeries* latency = graph.Add("Latency", 0xC86400u);
    graph.BeginUpdate();
    for (int i = 0; i <= 15 * 60; i += 10) {
        const double t = kDay + i * kSecond;
        load->Add(t, 50 + 40 * std::sin(i / 90.0));
        queue->Add(t, (i % 300) * 3.0);
        latency->Add(t, -0.5 + std::cos(i / 200.0) * 2);
    }
    graph.EndUpdate();
    const QPoint mouse(40 * 5, TGraphModel::ValueToY(load->ScaledValue(30), graph.PlotHeight()));
    QMouseEvent move(QEvent::MouseMove, mouse, graph.mapToGlobal(mouse), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&graph, &move);
    QImage image = graph.grab().toImage();
    // Saves nothing unless the variable names a folder; the hint is found as a visible top-level
    // widget flagged as a tooltip.
    if (const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR"); !dir.isEmpty()) {
        image.save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
        QWidget* hint = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowFlags().testFlag(Qt::ToolTip))
                hint = w;
        if (hint)
            hint->grab().save(QString::fromLocal8Bit(dir) + "/" + name + "-hint.png");
    }
    return image;
}

} // namespace

// The same scene is painted with the default colours and with dark ones; a pixel near the top
// middle shows each background.
TEST_F(Graph, PaintsTheLightAndTheDarkAppearance) {
    const QImage light = Screenshot(FGraph, "graph-light");
    EXPECT_TRUE(FGraph.HintVisible());
    TOstrelGraph dark;
    dark.SetGraphBackgroundColor(0x1E1E1Eu);
    dark.SetFooterColor(0x302D2Du);
    dark.SetGraphLineColor(0x403C3Cu);
    dark.SetGraphFontColor(0xB4B4B4u);
    dark.SetFooterFontColor(0xB4B4B4u);
    const QImage darkImage = Screenshot(dark, "graph-dark");
    EXPECT_EQ(light.pixelColor(500, 2), QColor(255, 255, 255));
    EXPECT_EQ(darkImage.pixelColor(500, 2), QColor(0x1E, 0x1E, 0x1E));
}

TEST_F(Graph, RepaintsAfterNewPointsMatchAGraphPaintedAfresh) {
    // The painter keeps what it made of the points in view; each step below must paint as a
    // graph that only ever saw the final points.
    TSeries* series = FGraph.Add("s", 0x0000FFu);
    std::vector<std::pair<double, double>> points;
    const auto add = [&](double time, double value) {
        series->Add(time, value);
        points.emplace_back(time, value);
    };
    // Builds a new graph of the same size and resolution from all points so far and compares its
    // paint with FGraph's.
    const auto expectFresh = [&](const char* step) {
        TOstrelGraph fresh;
        fresh.resize(FGraph.size());
        fresh.SetResolution(FGraph.Resolution());
        fresh.show();
        TSeries* copy = fresh.Add("s", 0x0000FFu);
        for (const auto& [time, value] : points)
            copy->Add(time, value);
        QImage image(Painted().size(), QImage::Format_ARGB32_Premultiplied);
        fresh.Paint(image);
        EXPECT_EQ(Painted(), image) << step;
    };
    for (int i = 0; i < 200; ++i) // many points to a column
        add(kDay + i * kSecond, 40 + (i % 7));
    expectFresh("first paint");
    expectFresh("the same view again");
    add(kDay + 200 * kSecond, 10); // into the last column
    add(kDay + 3 * kMinute, 45);   // a column of its own
    expectFresh("points appended");
    add(kDay + 30 * kSecond, 90); // a late point, between stored ones
    expectFresh("a late point");
    add(kDay + 4 * kMinute, 900); // the scale changes
    expectFresh("a new scale");
    // A new resolution maps the same points onto another grid, and the paint must follow.
    FGraph.SetResolution(grSeconds);
    expectFresh("another resolution");
    series->Clear();
    points.clear();
    add(kDay, 5);
    expectFresh("cleared and refilled");
}

TEST_F(Graph, AColdPaintFromTheSummariesMatchesAWalkOverEveryPoint) {
    // Runs of points that fall into one pixel column are drawn from their summaries; what
    // they paint must be what visiting every point paints, whether a run's values fill their
    // range (a slow wave), jump between far levels (a square wave) or scatter (noise).
    TOstrelGraph walk;
    // This graph visits every point and is the reference for FGraph.
    walk.SetWalkEveryPoint(true);
    std::vector<std::pair<TOstrelGraph*, std::vector<TSeries*>>> graphs{{&FGraph, {}}, {&walk, {}}};
    for (auto& [graph, series] : graphs) {
        graph->resize(400, 700); // a tall plot, so that neighbouring values lie rows apart
        graph->show();
        series = {graph->Add("wave", 0x0000FFu), graph->Add("square", 0x00A000u),
                  graph->Add("noise", 0xC86400u)};
    }
    const auto add = [&](double time, int s, double value) {
        for (auto& [graph, series] : graphs)
            series[static_cast<size_t>(s)]->Add(time, value);
    };
    // A linear congruential generator seeded with 1, so the noise and the late points are the same
    // on every run; the shift drops the low bits.
    uint32_t random = 1;
    const auto noise = [&] { return (random = random * 1664525u + 1013904223u) >> 8; };
    constexpr int kPoints = 30'000; // over ten minutes: a few blocks to a column at hours
    // 30000 points spread evenly over 600 seconds go into all three series.
    for (int i = 0; i < kPoints; ++i) {
        const double t = kDay + 600 * kSecond * i / kPoints;
        add(t, 0, 50 + 40 * std::sin(i / 700.0));
        add(t, 1, (i / 100) % 2 != 0 ? 20 : 80);
        add(t, 2, static_cast<double>(noise() % 1000) / 10);
    }
    // 500 late points at random times within the span go to the three series in turn, alternating
    // 5 and 95 so they stand out from their neighbours.
    for (int i = 0; i < 500; ++i) // late points, merged between the stored ones
        add(kDay + 600 * kSecond * static_cast<double>(noise() % kPoints) / kPoints, i % 3,
            i % 2 != 0 ? 5 : 95);
    // The image leaves out the scroll bar, as Painted does.
    const QSize size(400, 700 - FGraph.ScrollBar()->height());
    // Each resolution puts a different number of points in a column; the two graphs must paint the
    // same at all four.
    for (const TGraphResolution resolution : {grSeconds, grMinutes, grHours, grDays}) {
        QImage fast(size, QImage::Format_ARGB32_Premultiplied);
        QImage slow(size, QImage::Format_ARGB32_Premultiplied);
        FGraph.SetResolution(resolution);
        walk.SetResolution(resolution);
        FGraph.Paint(fast);
        walk.Paint(slow);
        EXPECT_EQ(fast, slow) << "resolution " << int(resolution);
    }
    // Scrolled half way at seconds: the view begins inside a run and a block.
    for (auto& [graph, series] : graphs) {
        // Both graphs scroll to half the bar's maximum, so they start at the same point inside a
        // run.
        graph->SetResolution(grSeconds);
        graph->ScrollBar()->setValue(graph->ScrollBar()->maximum() / 2);
    }
    QImage fast(size, QImage::Format_ARGB32_Premultiplied);
    QImage slow(size, QImage::Format_ARGB32_Premultiplied);
    FGraph.Paint(fast);
    walk.Paint(slow);
    EXPECT_EQ(fast, slow) << "scrolled";
}
