// A view of 10,000,000 rows in its widget: jumping to any place and painting a screenful
// (the goal: under 16 ms, one frame). Compared with painting the same screenful of a
// 100-row view, which shows that the cost does not grow with the rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <random>

#include "console/ViewUnit.h"
#include "ui/ViewWidgetUnit.h"

namespace {

using namespace console;

QApplication& App() {
    static int argc = 1;
    static char name[] = "ViewWidgetBench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void BM_JumpAndPaintScreenful(benchmark::State& state) {
    App();
    const int rows = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<TLogEntry>> entries;
    static const TLogEntryType kTypes[] = {ltEnterMethod, ltMessage, ltWarning, ltError, ltLeaveMethod, ltDebug};
    for (int i = 0; i < 600; ++i) {
        auto entry = std::make_unique<TLogEntry>();
        entry->SetLogEntryTypeValue(kTypes[i % 6]);
        entry->SetTitle(QStringLiteral("Row title number %1 with some text").arg(i));
        entry->SetOrigin("app", "host", "Main");
        entries.push_back(std::move(entry));
    }
    TView view;
    view.Markers().Add("w").SetColor(0x009AEBFF);
    view.Markers().Markers(0).Rules().SetFilterTitle(true);
    view.Markers().Markers(0).Rules().SetTitle("7");
    view.BeginUpdate();
    for (int i = 0; i < rows; ++i)
        view.AddLogEntry(*entries[static_cast<size_t>(i % 600)]);
    view.EndUpdate();
    ui::TViewWidget widget;
    widget.resize(1600, 1000);
    widget.SetView(&view);
    QImage image(widget.viewport()->size(), QImage::Format_RGB32);
    std::mt19937 random(42);
    for (auto _ : state) {
        view.SetTopLine(static_cast<int>(random() % static_cast<uint32_t>(view.Rows().LineCount())));
        widget.viewport()->render(&image);
    }
    state.counters["lines_in_sight"] = view.PageLines();
}
BENCHMARK(BM_JumpAndPaintScreenful)->Arg(100)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

} // namespace
