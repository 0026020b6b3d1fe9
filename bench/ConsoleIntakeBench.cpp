// The console's live intake with its main window up (offscreen): four library clients
// send typical entries over TCP as fast as the console's reception throttle lets them,
// into a project of 10 views whose rules spread the entries. Compared with the goals:
// the main thread's time per batch under 10 ms (mean and worst), no entry lost, and
// under 300 heap bytes per stored entry (mallinfo2, counted as ConsoleReaderBench does,
// here with the views' rows and everything else the window keeps per entry).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/ConfigUnit.h"
#include "console/ProjectUnit.h"
#include "console/TcpListenerUnit.h"
#include "console/ViewUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/MainUnit.h"
#include "ui/SharedUnit.h"
#include "varlo/VlSession.h"

namespace {

using namespace console;

constexpr int kClients = 4;

// The calling thread's CPU time: a batch whose wall time far exceeds it waited for a CPU.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Nine views beside "All Log Entries", each taking a different share.
void AddViews(TViewManager& views) {
    const auto add = [&views](const char* title) -> TViewRules& {
        return views.Add(QString::fromLatin1(title), vtNormal).Rules();
    };
    TViewRules& problems = add("Problems");
    problems.SetLogEntryTypeFilterHides(false);
    problems.LogEntryTypeFilter() = {ltWarning, ltError};
    TViewRules& orders = add("Orders");
    orders.SetFilterTitle(true);
    orders.SetTitle(QStringLiteral("order"));
    TViewRules& regex = add("Region west");
    regex.SetFilterTitle(true);
    regex.SetUseRegexTitle(true);
    regex.SetTitle(QStringLiteral("region (west|north) \\d*7\\b"));
    for (int c = 0; c < 2; ++c) {
        TViewRules& app = add(c == 0 ? "Client 0" : "Client 1");
        app.SetFilterApplication(true);
        app.SetApplication(QStringLiteral("client%1").arg(c));
    }
    TViewRules& database = add("Database");
    database.SetFilterSession(true);
    database.SetSession(QStringLiteral("Database"));
    TViewRules& methods = add("Methods");
    methods.SetLogEntryTypeFilterHides(false);
    methods.LogEntryTypeFilter() = {ltEnterMethod, ltLeaveMethod};
    TViewRules& quiet = add("Without debug");
    quiet.LogEntryTypeFilter() = {ltDebug, ltVerbose};
    TViewRules& threads = add("Odd threads");
    threads.SetFilterThread(true);
    threads.SetThreadId(QStringLiteral("re:[13579]$"));
}

// One client's share: ten log entries a round, two of them a method's enter and leave.
int64_t Send(const std::string& connections, int client, int rounds) {
    varlo::TVarlo core("client" + std::to_string(client));
    core.SetOnError([](varlo::TVarloCore&, const std::exception&) {});
    core.SetConnections(connections);
    core.SetEnabled(true);
    varlo::TVlSession* main = core.AddSession("Main", true);
    varlo::TVlSession* database = core.AddSession("Database", true);
    int64_t sent = 0;
    for (int i = 0; i < rounds; ++i) {
        main->EnterMethod("TOrderService.Process");
        main->LogMessage("Processing order %d for customer %d in region west %d", i, i % 977, i % 20);
        database->LogDebug("SELECT * FROM orders WHERE id = %d", i);
        main->LogVerbose("Cache hit for customer %d", i % 977);
        if (i % 10 == 0)
            main->LogWarning("Stock low for item %d in region north", i % 131);
        else
            main->LogMessage("Stock reserved for item %d", i % 131);
        if (i % 50 == 0)
            main->LogError("Payment gateway timed out for order %d", i);
        else
            database->LogMessage("Committed transaction %d", i);
        database->LogMessage("Order %d stored in %d ms", i, i % 40);
        main->LogMessage("Invoice queued for order %d", i);
        main->LogMessage("Customer %d notified", i % 977);
        main->LeaveMethod("TOrderService.Process");
        sent += 10;
    }
    core.SetEnabled(false);
    return sent;
}

void BM_LiveIntakeIntoTenViews(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    std::vector<double> batchMs;
    int64_t sent = 0, stored = 0;
    double bytesPerEntry = 0, storeBytesPerEntry = 0, seconds = 0, maxCpuMs = 0;
    int32_t maxEntries = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        TConfigFile config(dir.filePath(QStringLiteral("Config.ini")), dir.path());
        config.SetFollowSystemStyle(false);
        config.SetTcpPort(0);
        config.SetTcpListenOnStartup(true);
        config.SetPipeListenOnStartup(false);
        config.SetIgnorePackets(false);
        config.SetAutoScroll(true);
        ui::TAppearanceManager appearance(config, [] { return false; });
        ui::TSharedDataModule shared(config, appearance);
        TPacketDispatcher dispatcher;
        auto form = std::make_unique<ui::TMainForm>(TCommandLine::Parse({}, {}), config, dispatcher);
        form->LoadServers();
        AddViews(*form->Project().ViewManager());
        form->show();
        QApplication::processEvents();
        // The window's own intake, timed: every batch the dispatcher hands the main thread.
        batchMs.clear();
        maxCpuMs = 0;
        maxEntries = 0;
        TView& all = form->Project().ViewManager()->Views(0);
        dispatcher.SetOnDispatch([&](TPacketDispatcher&) {
            const int32_t entriesBefore = all.LogEntryCount();
            const double cpuBefore = ThreadCpuMs();
            QElapsedTimer timer;
            timer.start();
            form->Intake().DispatchPackets();
            batchMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            maxCpuMs = std::max(maxCpuMs, ThreadCpuMs() - cpuBefore);
            maxEntries = std::max(maxEntries, all.LogEntryCount() - entriesBefore);
        });
        const std::string connections =
            "tcp(host=127.0.0.1, port=" + std::to_string(form->TcpListener().BoundPort()) + ", timeout=30000)";

        const size_t heapBefore = mallinfo2().uordblks;
        QElapsedTimer wall;
        wall.start();
        std::atomic<int64_t> sentNow{0};
        std::atomic<int> finished{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&, c] {
                sentNow += Send(connections, c, rounds);
                ++finished;
            });
        const int64_t expected = int64_t{kClients} * rounds * 10;
        // Sent entries are answered one by one, so once the clients are done every entry
        // is at the console; allow the dispatcher a few rounds to hand the rest over.
        QElapsedTimer idle;
        idle.start();
        int64_t last = -1;
        while (finished.load() < kClients || (all.LogEntryCount() < expected && idle.elapsed() < 5000)) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (all.LogEntryCount() != last) {
                last = all.LogEntryCount();
                idle.restart();
            }
        }
        seconds = double(wall.nsecsElapsed()) / 1e9;
        for (auto& t : clients)
            t.join();
        QApplication::processEvents();
        sent = sentNow.load();
        stored = all.LogEntryCount();
        bytesPerEntry = stored ? double(mallinfo2().uordblks - heapBefore) / double(stored) : 0;
        // What the packet store alone keeps: the views' rows go, the entries stay.
        for (int v = 0; v < form->Project().ViewManager()->Count(); ++v)
            form->Project().ViewManager()->Views(v).ClearLogEntries();
        storeBytesPerEntry = stored ? double(mallinfo2().uordblks - heapBefore) / double(stored) : 0;
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
    double total = 0, worst = 0;
    for (double ms : batchMs) {
        total += ms;
        worst = std::max(worst, ms);
    }
    state.counters["batches"] = double(batchMs.size());
    state.counters["batch_mean_ms"] = batchMs.empty() ? 0 : total / double(batchMs.size());
    state.counters["batch_max_ms"] = worst;
    state.counters["batch_max_cpu_ms"] = maxCpuMs; // the worst batch's own CPU time, without preemption
    state.counters["batch_max_entries"] = maxEntries;
    state.counters["entries_sent"] = double(sent);
    state.counters["entries_lost"] = double(sent - stored);
    state.counters["bytes_per_stored_entry"] = bytesPerEntry;
    state.counters["store_bytes_per_entry"] = storeBytesPerEntry;
    state.counters["entries_per_s"] = seconds > 0 ? double(stored) / seconds : 0;
    if (sent != stored)
        std::fprintf(stderr, "ConsoleIntakeBench: %lld entries sent, %lld stored\n", static_cast<long long>(sent),
                     static_cast<long long>(stored));
}
// 10,000 rounds: 100,000 entries from each client, 400,000 in all.
BENCHMARK(BM_LiveIntakeIntoTenViews)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
