// The main window's find over a view of 10,000,000 rows and printing to PDF.
//
// Find runs in slices from the event loop; a 1 ms timer beside it measures the longest
// time the main thread did not answer. Goals: the first hit (at row 1,000,000) shows in
// under 100 ms; a search that walks all 10,000,000 rows (no hit) ends in under 2 s; the
// longest stall stays under 100 ms. Printing 100,000 rows as a PDF: under 30 s.
// Run from a Release build without sanitizers.
#include <benchmark/benchmark.h>

#include <QPrinter>
#include <QTemporaryDir>

#include "BigConsoleBench.h"
#include "console/PrintLayoutUnit.h"
#include "ui/PrintUnit.h"

namespace {

using namespace console;
using bench::MakeEntry;

constexpr int kRows = 10'000'000;
constexpr int kHitRow = 1'000'000;

// 10,000,000 rows with "needle" at kHitRow.
bench::TBigConsole& Big() {
    static auto* console =
        new bench::TBigConsole(kRows, {{kHitRow, QStringLiteral("the needle in the haystack")}});
    return *console; // built once for both cases, kept to the end
}

void BM_Find10M(benchmark::State& state) {
    bench::TBigConsole& big = Big();
    ui::TMainCommands& commands = big.Form->Commands();
    TView& view = big.View();
    TFindRec rec;
    rec.Title = state.range(0) ? QStringLiteral("needle") : QStringLiteral("nowhere");
    rec.Origin = foStart;
    double stall = 0;
    for (auto _ : state)
        bench::TimeSearch(
            state, commands, [&] { commands.StartSearch(view, rec, false); }, stall);
    state.counters["longest_stall_ms"] = stall;
    state.counters["rows"] = view.LogEntryCount();
}
BENCHMARK(BM_Find10M)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("hit")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_Print100kToPdf(benchmark::State& state) {
    std::vector<std::unique_ptr<TLogEntry>> entries;
    TViewRows rows;
    for (int i = 0; i < 100'000; ++i) {
        const TLogEntryType type = i % 10 == 0 ? ltEnterMethod : i % 10 == 9 ? ltLeaveMethod : ltMessage;
        entries.push_back(
            MakeEntry(type, QStringLiteral("Processing order %1 for customer %2").arg(i).arg(i % 97)));
        rows.Append(entries.back().get());
    }
    QTemporaryDir dir;
    TConfigFile config(dir.filePath("Config.ini"), dir.path());
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("print.pdf"));
        benchmark::DoNotOptimize(ui::PrintEntries(printer, PrintAllEntries(rows), ui::PrintFont(config)));
    }
    state.counters["pages"] = ui::PrintMetricsFor(*std::make_unique<QPrinter>(QPrinter::HighResolution).get(),
                                                  ui::PrintFont(config))
                                  .Pages(100'000);
}
BENCHMARK(BM_Print100kToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
