// The watches graph toolbox's graph over 10 watch series at 1,000 values a second for 10
// simulated minutes (6,000,000 points), fed through the toolbox's entries one second of
// watches per update bracket, as the console's packet batches arrive. Compared with the
// goals: painting the graph (1,600 x 400, auto scroll on, so the newest page shows) under
// 16 ms at each of the four resolutions, and at most 16 bytes of memory per stored point
// (the heap the points take, measured with mallinfo2, over the number of points). Three
// cases: a repaint of the same view (an expose, the hint), a paint after one more second of
// watches (10,000 points; auto scroll follows them), and a cold paint after another view.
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
    int Seconds = 0;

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
        while (Seconds < kSeconds)
            AddSecond();
        BytesPerPoint = double(HeapInUse() - before) / (double(kSeries) * kPerSecond * kSeconds);
    }

    // One second of watches of every series, in one update bracket as a packet batch.
    void AddSecond() {
        console::TWatchesGraphEntries& entries = Toolbox.Entries();
        entries.BeginUpdate();
        for (int i = 0; i < kPerSecond; ++i) {
            const int ms = Seconds * kPerSecond + i;
            const double time = kStart + ms * kMillisecond;
            for (int s = 0; s < kSeries; ++s)
                entries.Entry(s).GraphSeries()->Add(time, 50 + 40 * std::sin(ms / 2000.0 + s) + s);
        }
        entries.EndUpdate();
        ++Seconds;
    }
};

// Made once and left to the process's end: widgets may not outlive the application.
TFilledGraph& Filled() {
    static auto* filled = new TFilledGraph;
    return *filled;
}

enum TPaintCase { pcRepaint, pcAfterNewSecond, pcCold };

void BM_WatchesGraphPaint(benchmark::State& state) {
    TFilledGraph& filled = Filled();
    const auto resolution = static_cast<inhouse::TGraphResolution>(state.range(0));
    const auto paintCase = static_cast<TPaintCase>(state.range(1));
    const auto other = static_cast<inhouse::TGraphResolution>((resolution + 1) % 4);
    filled.Toolbox.SetGraphResolution(resolution);
    inhouse::TOstrelGraph& graph = *filled.Toolbox.Graph();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    graph.Paint(image);
    for (auto _ : state) {
        if (paintCase != pcRepaint) {
            state.PauseTiming();
            if (paintCase == pcAfterNewSecond) {
                filled.AddSecond();
            } else {
                // Another view in between: what the painter kept no longer applies.
                filled.Toolbox.SetGraphResolution(other);
                graph.Paint(image);
                filled.Toolbox.SetGraphResolution(resolution);
            }
            state.ResumeTiming();
        }
        graph.Paint(image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["bytes_per_point"] = filled.BytesPerPoint;
    state.counters["points"] = double(kSeries) * kPerSecond * filled.Seconds;
    if (const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR"); !dir.isEmpty())
        image.save(QStringLiteral("%1/watches-graph-bench-%2.png")
                       .arg(QString::fromLocal8Bit(dir))
                       .arg(state.range(0)));
}
BENCHMARK(BM_WatchesGraphPaint)
    ->ArgNames({"resolution", "case"})
    ->ArgsProduct({{inhouse::grSeconds, inhouse::grMinutes, inhouse::grHours, inhouse::grDays},
                   {pcRepaint, pcCold, pcAfterNewSecond}})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace
