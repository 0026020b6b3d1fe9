// The main window's find over a view of 10,000,000 rows and printing to PDF.
//
// Find runs in slices from the event loop; a 1 ms timer beside it measures the longest
// time the main thread did not answer. Goals: the first hit (at row 1,000,000) shows in
// under 100 ms; a search that walks all 10,000,000 rows (no hit) ends in under 2 s; the
// longest stall stays under 100 ms. Printing 100,000 rows as a PDF: under 30 s.
// Run from a Release build without sanitizers.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include "console/ConfigUnit.h"
#include "console/IntakeUnit.h"
#include "console/PrintLayoutUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/PrintUnit.h"

namespace {

using namespace console;

constexpr int kRows = 10'000'000;
constexpr int kHitRow = 1'000'000;

std::unique_ptr<TLogEntry> Entry(TLogEntryType type, const QString& title) {
    auto entry = std::make_unique<TLogEntry>();
    entry->SetLogEntryTypeValue(type);
    entry->SetTitle(title);
    return entry;
}

// A window whose active view holds 10,000,000 rows of 1,000 distinct entries and one
// entry with "needle" at kHitRow.
struct TBigConsole {
    TBigConsole() : Config(Dir.filePath("Config.ini"), Dir.path()) {
        Config.Load();
        Config.SetTcpListenOnStartup(false);
        Config.SetPipeListenOnStartup(false);
        Form = std::make_unique<ui::TMainForm>(TCommandLine::Parse({}, {}), Config, Dispatcher);
        for (int i = 0; i < 1000; ++i)
            Entries.push_back(
                Entry(i % 10 == 0   ? ltEnterMethod
                      : i % 10 == 9 ? ltLeaveMethod
                                    : ltMessage,
                      QStringLiteral("Processing order %1 for customer %2 in warehouse").arg(i).arg(i % 97)));
        Needle = Entry(ltMessage, QStringLiteral("the needle in the haystack"));
        TView& view = *Form->Project().ViewManager()->ActiveView();
        view.BeginUpdate();
        for (int i = 0; i < kRows; ++i)
            view.AddLogEntry(i == kHitRow ? *Needle : *Entries[static_cast<size_t>(i % 1000)]);
        view.EndUpdate();
    }
    QTemporaryDir Dir;
    TPacketDispatcher Dispatcher;
    TConfigFile Config;
    std::unique_ptr<ui::TMainForm> Form;
    std::vector<std::unique_ptr<TLogEntry>> Entries;
    std::unique_ptr<TLogEntry> Needle;
};

TBigConsole& Big() {
    static TBigConsole* console = new TBigConsole; // built once for both cases, kept to the end
    return *console;
}

void BM_Find10M(benchmark::State& state) {
    TBigConsole& big = Big();
    ui::TMainCommands& commands = big.Form->Commands();
    TView& view = *big.Form->Project().ViewManager()->ActiveView();
    TFindRec rec;
    rec.Title = state.range(0) ? QStringLiteral("needle") : QStringLiteral("nowhere");
    rec.Origin = foStart;
    double stall = 0;
    for (auto _ : state) {
        bool done = false;
        commands.SetOnSearchDone([&](TViewSearch::TState) { done = true; });
        QElapsedTimer gap;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
            stall = std::max(stall, static_cast<double>(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        QElapsedTimer clock;
        clock.start();
        gap.start();
        probe.start();
        commands.StartSearch(view, rec, false);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        probe.stop();
        commands.SetOnSearchDone(nullptr);
    }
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
            Entry(type, QStringLiteral("Processing order %1 for customer %2").arg(i).arg(i % 97)));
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
