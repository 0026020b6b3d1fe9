// The graph control on the watches graph's largest loads: painting a million points in view
// into a 1,600 x 400 image, as one series and as 50, against the budget of one 60 Hz frame
// (16 ms); and adding a million points in time order and in random order, through the
// control as the watches toolbox feeds it (in an update bracket, and one by one).
#include "inhouse/OstrelGraphUnit.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace inhouse;

namespace {

constexpr int kPoints = 1'000'000;
constexpr double kStart = 45000;
constexpr double kSecond = 1.0 / 86400;
constexpr int kWidth = 1600;
constexpr int kHeight = 400;

// A million points spread over the 40 seconds that 1,600 pixels show, values a noisy wave.
std::vector<TValue> Points(bool shuffled) {
    std::vector<TValue> points;
    points.reserve(kPoints);
    std::mt19937 random(42);
    std::uniform_real_distribution<double> noise(-5, 5);
    for (int i = 0; i < kPoints; ++i) {
        const double t = kStart + 40.0 * kSecond * i / kPoints;
        points.push_back({t, 50 + 40 * std::sin(i / 5000.0) + noise(random)});
    }
    if (shuffled)
        std::shuffle(points.begin(), points.end(), random);
    return points;
}

void BM_GraphPaint(benchmark::State& state) {
    const int seriesCount = static_cast<int>(state.range(0));
    TOstrelGraph graph;
    graph.SetResolution(grSeconds);
    graph.resize(kWidth, kHeight + graph.ScrollBar()->sizeHint().height());
    graph.show();
    const std::vector<TValue> points = Points(false);
    graph.BeginUpdate();
    std::vector<TSeries*> series;
    for (int s = 0; s < seriesCount; ++s)
        series.push_back(
            graph.Add(QStringLiteral("Series %1").arg(s), 0x102030u * static_cast<uint32_t>(s + 1)));
    for (size_t i = 0; i < points.size(); ++i)
        series[i % series.size()]->Add(points[i].Time,
                                       points[i].Value + static_cast<double>(i % series.size()));
    graph.EndUpdate();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        graph.Paint(image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["points"] = kPoints;
    state.counters["series"] = seriesCount;
    if (const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR"); !dir.isEmpty())
        image.save(QStringLiteral("%1/graph-bench-%2.png").arg(QString::fromLocal8Bit(dir)).arg(seriesCount));
}
BENCHMARK(BM_GraphPaint)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_GraphAdd(benchmark::State& state) {
    const bool shuffled = state.range(0) != 0;
    const bool bracketed = state.range(1) != 0;
    const std::vector<TValue> points = Points(shuffled);
    for (auto _ : state) {
        TOstrelGraph graph;
        graph.SetResolution(grSeconds);
        graph.resize(kWidth, kHeight);
        TSeries* series = graph.Add(QStringLiteral("Series"), 0);
        if (bracketed)
            graph.BeginUpdate();
        for (const TValue& point : points)
            series->Add(point.Time, point.Value);
        if (bracketed)
            graph.EndUpdate();
        benchmark::DoNotOptimize(series->SortedValues().size()); // a late point's sort counts
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_GraphAdd)
    ->ArgNames({"shuffled", "bracketed"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace
