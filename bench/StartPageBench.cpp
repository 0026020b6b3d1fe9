// The start page's quick search over a view of 10,000,000 rows, driven as Enter in its
// search box drives it (the toolbox asks the main window, which searches in slices from the
// event loop). A 1 ms timer beside it measures the longest time the main thread did not
// answer. Goals: the first hit (at row 1,000,000) shows in under 100 ms, and no stall of
// the window reaches 100 ms, also while a search walks all rows to a hit at the very end
// or to no hit at all. There is no other implementation to compare with.
// Run from a Release build without sanitizers.
#include <benchmark/benchmark.h>

#include <QComboBox>

#include "BigConsoleBench.h"
#include "ui/TasksToolBoxUnit.h"
#include "ui/ToolBoxDocksUnit.h"

namespace {

using namespace console;

constexpr int kRows = 10'000'000;

// "needle" at row 1,000,000, "haystack end" in the last row.
bench::TBigConsole& Big() {
    static auto* console =
        new bench::TBigConsole(kRows, {{1'000'000, QStringLiteral("the needle in the haystack")},
                                       {kRows - 1, QStringLiteral("the haystack end")}});
    return *console; // built once for all cases, kept to the end
}

// range(0): 0 a hit at row 1,000,000, 1 a hit in the last row, 2 no hit.
void BM_QuickSearch10M(benchmark::State& state) {
    bench::TBigConsole& big = Big();
    ui::TMainCommands& commands = big.Form->Commands();
    ui::TTasksToolBox& tasks = big.Form->ToolBoxDocks().Tasks();
    const QString texts[] = {QStringLiteral("needle"), QStringLiteral("haystack end"),
                             QStringLiteral("nowhere")};
    tasks.QuickSearchBox()->setEditText(texts[state.range(0)]);
    double stall = 0;
    bool found = false;
    for (auto _ : state) {
        tasks.ResetSearch(); // each round is a new search from the top
        found = bench::TimeSearch(
                    state, commands, [&] { tasks.QuickSearch(); }, stall) == TViewSearch::ssFound;
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["found"] = found ? 1 : 0;
    state.counters["rows"] = big.View().LogEntryCount();
}
BENCHMARK(BM_QuickSearch10M)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("case")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
