// The toolboxes that follow the selection, in the console's main window (offscreen), over a
// project of 1,000 threads in 10 processes, 1,000,000 method entries nested ten deep (with
// 50,000 messages at the deepest level) and 1,000,000 watches of 1,000 names spread through them.
// Compared with the goals: a selection change updates the details, call-stack, watches
// ("Selected" page shown, the costlier one) and process-flow toolboxes, and repaints, in
// under 50 ms; a batch of 1,000 watches keeps "Latest" current in under 5 ms of main-thread
// time (the batch's intake, the toolbox's update and the repaint).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/ConfigUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/MainUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "ui/WatchesToolBoxUnit.h"

namespace {

using namespace console;

// Names that the watches are drawn from: 1,000,000 watches over 1,000 names gives about 1,000
// values per name.
constexpr int kNames = 1000;
constexpr int kMethodEntries = 1000000;
constexpr int kWatches = 1000000;
constexpr int kDepth = 10;

// CPU time consumed by the calling thread only, in milliseconds, so time the thread spends blocked
// or waiting is not counted.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Median, 99th percentile and worst of the measured times, as counters.
void ReportSpread(benchmark::State& state, std::vector<double> times, const std::string& unit) {
    // The vector is taken by value, so sorting never reorders the caller's samples; with no
    // samples no counters are set.
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["p50_" + unit] = times[times.size() / 2];
    // Index is size*99/100, e.g. 200 samples give index 198 and 300 give 297.
    state.counters["p99_" + unit] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["max_" + unit] = times.back();
}

// Member order matters: Dir, Config and Dispatcher are declared before Form, so they are built
// first and destroyed after the window that uses them.
struct TBenchConsole {
    QTemporaryDir Dir;
    std::unique_ptr<TConfigFile> Config;
    std::unique_ptr<ui::TAppearanceManager> Appearance;
    std::unique_ptr<ui::TSharedDataModule> Shared;
    TPacketDispatcher Dispatcher;
    std::unique_ptr<ui::TMainForm> Form;
    std::vector<QString> Names;
    std::vector<TRowIndex> DeepRows; // messages at the deepest level
    // Fixed seed, so every run picks the same watch names in the same order.
    std::mt19937 Random{42};

    TBenchConsole() {
        Config = std::make_unique<TConfigFile>(Dir.filePath(QStringLiteral("Config.ini")), Dir.path());
        Config->SetFollowSystemStyle(false);
        // Listening on TCP and pipes is turned off, so the window opens no sockets and receives
        // only the packets fed below.
        Config->SetTcpListenOnStartup(false);
        Config->SetPipeListenOnStartup(false);
        Appearance = std::make_unique<ui::TAppearanceManager>(*Config, [] { return false; });
        Shared = std::make_unique<ui::TSharedDataModule>(*Config, *Appearance);
        Form = std::make_unique<ui::TMainForm>(TCommandLine::Parse({}, {}), *Config, Dispatcher);
        Form->resize(1600, 1000);
        Form->show();
        // Lets the shown window lay out and paint before the project is filled.
        QApplication::processEvents();
        // Zero-padded to four digits: "Watch 0000" to "Watch 0999".
        for (int n = 0; n < kNames; ++n)
            Names.push_back(QStringLiteral("Watch %1").arg(n, 4, 10, QLatin1Char('0')));
        Fill();
        QApplication::processEvents();
    }

    void Fill() {
        TProject& project = Form->Project();
        project.BeginUpdate();
        // 10 processes with 100 thread-enter packets each: the 1,000 threads.
        for (uint32_t p = 0; p < 10; ++p) {
            project.NewPacket(Flow(pfEnterProcess, QStringLiteral("Process %1").arg(p), p, 0));
            for (uint32_t t = 0; t < 100; ++t)
                project.NewPacket(Flow(pfEnterThread, QStringLiteral("Thread %1").arg(t), p, t));
        }
        project.EndUpdate();
        int methods = 0, watches = 0, depth = 0;
        bool entering = true;
        // kMethodEntries / kWatches is 1, so a watch follows every enter or leave packet.
        const int watchEvery = kMethodEntries / kWatches; // one watch per method entry
        while (methods < kMethodEntries) {
            project.BeginUpdate();
            // Each update bracket takes 10,000 packets, which is 500 whole cycles, so every
            // bracket starts and ends at depth 0.
            for (int i = 0; i < 10000 && methods < kMethodEntries; ++i) {
                if (entering) {
                    project.NewPacket(Entry(ltEnterMethod, QStringLiteral("Method %1").arg(depth)));
                    // On reaching depth 10, one message is logged at the deepest level and the
                    // walk turns to leaving.
                    if (++depth == kDepth) {
                        project.NewPacket(Entry(ltMessage, QStringLiteral("Deep message")));
                        entering = false;
                    }
                } else {
                    // The leave title uses depth-1 to match the name of the enter at that level.
                    project.NewPacket(Entry(ltLeaveMethod, QStringLiteral("Method %1").arg(depth - 1)));
                    entering = --depth == 0;
                }
                // Enters and leaves both count, so one cycle is 20 counts and the loop runs 50,000
                // cycles, giving 50,000 deep messages.
                ++methods;
                if (methods % watchEvery == 0 && watches < kWatches) {
                    project.NewPacket(Watch(Names[static_cast<size_t>(Random() % kNames)], watches));
                    ++watches;
                }
            }
            project.EndUpdate();
        }
        // Collects the rows of the active view that hold a message, i.e. the deepest-level rows.
        const TViewRows& rows = Form->Project().ActiveView()->Rows();
        for (TRowIndex r = 0; r < rows.Count(); ++r)
            if (rows.Entry(r)->LogEntryType() == ltMessage)
                DeepRows.push_back(r);
    }

    static std::unique_ptr<TProcessFlowEntry> Flow(TProcessFlowType type, const QString& title, uint32_t p,
                                                   uint32_t t) {
        auto entry = std::make_unique<TProcessFlowEntry>();
        entry->SetProcessFlowType(type);
        entry->SetTitle(title);
        entry->SetProcessId(p);
        entry->SetThreadId(t);
        entry->SetHostName(QStringLiteral("host"));
        entry->SetTime(45000.0);
        return entry;
    }
    static std::unique_ptr<TLogEntry> Entry(TLogEntryType type, const QString& title) {
        auto entry = std::make_unique<TLogEntry>();
        entry->SetLogEntryTypeValue(type);
        entry->SetTitle(title);
        entry->SetOrigin(QStringLiteral("app"), QStringLiteral("host"), QStringLiteral("Main"));
        entry->SetTime(45000.0);
        return entry;
    }
    static std::unique_ptr<TWatch> Watch(const QString& name, int value) {
        auto watch = std::make_unique<TWatch>();
        watch->SetName(name);
        watch->SetValue(QString::number(value));
        return watch;
    }
};

// Built on first call and shared by both benchmarks.
TBenchConsole& Console() {
    static TBenchConsole* console = new TBenchConsole; // kept to the end: building it takes long
    return *console;
}

void BM_SelectionChangeUpdatesTheFourToolboxes(benchmark::State& state) {
    TBenchConsole& console = Console();
    // Page 1, which the benchmark measures as the "Selected" page.
    console.Form->ToolBoxDocks().Watches().SetPageIndex(1);
    TView& view = *console.Form->Project().ActiveView();
    size_t next = 0;
    std::vector<double> times;
    // The page's first paint is not a selection change.
    view.SelectOnly(console.DeepRows.back());
    QApplication::processEvents();
    for (auto _ : state) {
        // Far apart, so each change moves the view and refills every list.
        const TRowIndex row = console.DeepRows[next];
        // Steps by size/7+1 with wraparound; with 50,000 rows that is 7,143 rows per step, so
        // consecutive selections are far apart.
        next = (next + console.DeepRows.size() / 7 + 1) % console.DeepRows.size();
        QElapsedTimer timer;
        timer.start();
        // The measured time covers the selection change and the event processing that repaints the
        // toolboxes.
        view.SelectOnly(row);
        QApplication::processEvents(); // the repaints
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    ReportSpread(state, times, "ms");
    state.counters["rows"] = view.LogEntryCount();
    state.counters["watches"] = console.Form->Project().Watches().Count();
    // Reports how many rows the "Selected" page lists after the last change.
    state.counters["selected_rows"] = console.Form->ToolBoxDocks().Watches().Selected().Count();
}
BENCHMARK(BM_SelectionChangeUpdatesTheFourToolboxes)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_WatchBatchKeepsLatestCurrent(benchmark::State& state) {
    TBenchConsole& console = Console();
    // Page 0, the "Latest" page.
    console.Form->ToolBoxDocks().Watches().SetPageIndex(0);
    TProject& project = console.Form->Project();
    std::vector<std::unique_ptr<TWatch>> batch;
    std::vector<double> cpuTimes;
    int value = 0;
    QApplication::processEvents(); // the page's first paint
    for (auto _ : state) {
        // Building the batch is excluded from the timing; only intake, update and repaint are
        // measured.
        state.PauseTiming();
        batch.clear();
        for (int i = 0; i < 1000; ++i)
            batch.push_back(
                TBenchConsole::Watch(console.Names[static_cast<size_t>(console.Random() % kNames)], ++value));
        state.ResumeTiming();
        const double cpu = ThreadCpuMs();
        project.BeginUpdate();
        for (auto& watch : batch)
            project.NewPacket(std::move(watch));
        project.EndUpdate();
        QApplication::processEvents(); // the repaint of the changed rows
        // Difference of thread CPU time taken before the bracket and after the repaint, i.e.
        // main-thread work for this one batch.
        cpuTimes.push_back(ThreadCpuMs() - cpu);
    }
    ReportSpread(state, cpuTimes, "cpu_ms");
}
BENCHMARK(BM_WatchBatchKeepsLatestCurrent)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
