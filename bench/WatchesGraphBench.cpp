// The watches graph toolbox's graph over 10 watch series at 1,000 values a second for 10
// simulated minutes (6,000,000 points), fed through the toolbox's entries one second of
// watches per update bracket, as the console's packet batches arrive. Compared with the
// goals: painting the graph (1,600 x 400, auto scroll on, so the newest page shows) under
// 16 ms at each of the four resolutions, and at most 16 bytes of memory per stored point
// (the heap the points take, measured with mallinfo2, over the number of points).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QScrollBar>

#include <malloc.h>

#include <cmath>
#include <memory>

#include "console/WatchesGraphEntriesUnit.h"
#include "inhouse/OstrelGraphUnit.h"
#include "ui/WatchesGraphToolboxUnit.h"

namespace {

constexpr int kSeries = 10;
constexpr int kPerSecond = 1000;
constexpr int kSeconds = 600;
constexpr double kStart = 46000; // a day in 2025
constexpr double kMillisecond = 1.0 / 86400000;
constexpr int kWidth = 1600;
constexpr int kHeight = 400;

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

struct TFilledGraph {
    ui::TWatchesGraphToolbox Toolbox;
    double BytesPerPoint = 0;

    TFilledGraph() {
        inhouse::TOstrelGraph& graph = *Toolbox.Graph();
        graph.setParent(nullptr); // painted on its own, at the benchmark's size
        graph.resize(kWidth, kHeight + graph.ScrollBar()->sizeHint().height());
        graph.show();
        Toolbox.SetGraphAutoScroll(true);
        console::TWatchesGraphEntries& entries = Toolbox.Entries();
        for (int s = 0; s < kSeries; ++s)
            entries.AddEntry(QStringLiteral("Series %1").arg(s), s);
        const size_t before = HeapInUse();
        for (int second = 0; second < kSeconds; ++second) {
            entries.BeginUpdate();
            for (int i = 0; i < kPerSecond; ++i) {
                const int ms = second * kPerSecond + i;
                const double time = kStart + ms * kMillisecond;
                for (int s = 0; s < kSeries; ++s)
                    entries.Entry(s).GraphSeries()->Add(time, 50 + 40 * std::sin(ms / 2000.0 + s) + s);
            }
            entries.EndUpdate();
        }
        BytesPerPoint = double(HeapInUse() - before) / (double(kSeries) * kPerSecond * kSeconds);
    }
};

// Made once and left to the process's end: widgets may not outlive the application.
TFilledGraph& Filled() {
    static auto* filled = new TFilledGraph;
    return *filled;
}

void BM_WatchesGraphPaint(benchmark::State& state) {
    TFilledGraph& filled = Filled();
    const auto resolution = static_cast<inhouse::TGraphResolution>(state.range(0));
    filled.Toolbox.SetGraphResolution(resolution);
    inhouse::TOstrelGraph& graph = *filled.Toolbox.Graph();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        graph.Paint(image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["bytes_per_point"] = filled.BytesPerPoint;
    state.counters["points"] = double(kSeries) * kPerSecond * kSeconds;
    if (const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR"); !dir.isEmpty())
        image.save(QStringLiteral("%1/watches-graph-bench-%2.png").arg(QString::fromLocal8Bit(dir)).arg(state.range(0)));
}
BENCHMARK(BM_WatchesGraphPaint)
    ->ArgName("resolution")
    ->DenseRange(inhouse::grSeconds, inhouse::grDays)
    ->Unit(benchmark::kMillisecond);

} // namespace
