// The start page's quick search over a view of 10,000,000 rows, driven as Enter in its
// search box drives it (the toolbox asks the main window, which searches in slices from the
// event loop). A 1 ms timer beside it measures the longest time the main thread did not
// answer. Goals: the first hit (at row 1,000,000) shows in under 100 ms, and no stall of
// the window reaches 100 ms, also while a search walks all rows to a hit at the very end
// or to no hit at all. There is no other implementation to compare with.
// Run from a Release build without sanitizers.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "console/ConfigUnit.h"
#include "console/IntakeUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/TasksToolBoxUnit.h"
#include "ui/ToolBoxDocksUnit.h"

namespace {

using namespace console;

constexpr int kRows = 10'000'000;
constexpr int kEarlyHit = 1'000'000;
constexpr int kLastRow = kRows - 1;

std::unique_ptr<TLogEntry> Entry(TLogEntryType type, const QString& title) {
    auto entry = std::make_unique<TLogEntry>();
    entry->SetLogEntryTypeValue(type);
    entry->SetTitle(title);
    return entry;
}

// A window whose active view holds 10,000,000 rows of 1,000 distinct entries, with
// "needle" at kEarlyHit and "haystack end" in the last row.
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
        Last = Entry(ltMessage, QStringLiteral("the haystack end"));
        TView& view = *Form->Project().ViewManager()->ActiveView();
        view.BeginUpdate();
        for (int i = 0; i < kRows; ++i)
            view.AddLogEntry(i == kEarlyHit  ? *Needle
                             : i == kLastRow ? *Last
                                             : *Entries[static_cast<size_t>(i % 1000)]);
        view.EndUpdate();
    }
    inhouse::TScriptedDialogs Dialogs; // "not found" is answered, never shown
    QTemporaryDir Dir;
    TPacketDispatcher Dispatcher;
    TConfigFile Config;
    std::unique_ptr<ui::TMainForm> Form;
    std::vector<std::unique_ptr<TLogEntry>> Entries;
    std::unique_ptr<TLogEntry> Needle;
    std::unique_ptr<TLogEntry> Last;
};

TBigConsole& Big() {
    static TBigConsole* console = new TBigConsole; // built once for all cases, kept to the end
    return *console;
}

// range(0): 0 a hit at row 1,000,000, 1 a hit in the last row, 2 no hit.
void BM_QuickSearch10M(benchmark::State& state) {
    TBigConsole& big = Big();
    ui::TMainCommands& commands = big.Form->Commands();
    ui::TTasksToolBox& tasks = big.Form->ToolBoxDocks().Tasks();
    const QString texts[] = {QStringLiteral("needle"), QStringLiteral("haystack end"), QStringLiteral("nowhere")};
    tasks.QuickSearchBox()->setEditText(texts[state.range(0)]);
    double stall = 0;
    bool found = false;
    for (auto _ : state) {
        tasks.ResetSearch(); // each round is a new search from the top
        bool done = false;
        commands.SetOnSearchDone([&](TViewSearch::TState result) {
            done = true;
            found = result == TViewSearch::ssFound;
        });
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
        tasks.QuickSearch(); // Enter in the box
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        probe.stop();
        commands.SetOnSearchDone(nullptr);
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["found"] = found ? 1 : 0;
    state.counters["rows"] = big.Form->Project().ViewManager()->ActiveView()->LogEntryCount();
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
