// The binary file protocol against spdlog, writing the same message text to a file in
// /tmp, through the whole logging path (session, core, protocol, formatter, file):
// - BM_VarloFileSync / BM_SpdlogBasicMt: the synchronous protocol (an 8 KB write buffer,
//   like the stdio buffer of spdlog's basic_logger_mt) against basic_logger_mt, 1 and 4
//   threads, 1,000,000 messages in all. BM_VarloFileSyncFlushEach: the protocol's
//   default, a write to the file for every packet.
// - BM_VarloFileAsync / BM_SpdlogAsync: the asynchronous protocol (2 MB queue, writers
//   wait when it is full) against spdlog's async logger (one worker, a queue of 16384
//   messages, block when full): caller-side latency (median, p99, in ns) and throughput
//   including the final drain.
// - BM_FilteredOut*: a call whose level the session filters out (goal < 2 ns, no
//   allocation).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "varlo/VlSession.h"

#ifdef VARLO_HAVE_SPDLOG
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

using namespace bench;

namespace {

// Shared by the threads of one run; thread 0 sets it up and tears it down.
std::string gFile;

void BM_VarloFileSync(benchmark::State& state) {
    LogToFile(state, "file", "sync.vlg", ", buffer=8");
}
void BM_VarloFileSyncFlushEach(benchmark::State& state) {
    LogToFile(state, "file", "sync.vlg", "");
}

BENCHMARK(BM_VarloFileSync)->Threads(1)->Iterations(kMessages)->UseRealTime();
BENCHMARK(BM_VarloFileSync)->Threads(4)->Iterations(kMessages / 4)->UseRealTime();
BENCHMARK(BM_VarloFileSyncFlushEach)->Threads(1)->Iterations(kMessages)->UseRealTime();
BENCHMARK(BM_VarloFileSyncFlushEach)->Threads(4)->Iterations(kMessages / 4)->UseRealTime();

// Latency of each call into a preallocated array; throughput over the whole run.
template <class Log, class Drain> void MeasureAsync(benchmark::State& state, Log&& log, Drain&& drain) {
    std::vector<int64_t> latencies;
    latencies.reserve(static_cast<size_t>(kMessages));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto before = std::chrono::steady_clock::now();
        log();
        latencies.push_back((std::chrono::steady_clock::now() - before).count());
    }
    drain();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ns"] = static_cast<double>(latencies[latencies.size() / 2]);
    state.counters["p99_ns"] = static_cast<double>(latencies[latencies.size() * 99 / 100]);
    state.counters["msgs_per_s"] = static_cast<double>(latencies.size()) / seconds;
}

void BM_VarloFileAsync(benchmark::State& state) {
    const std::string file = BenchFile("async.vlg");
    auto* fixture = new TVarloFixture("file(filename=\"" + file + "\", buffer=8, async.enabled=true)");
    MeasureAsync(
        state, [&] { fixture->Session->LogMessage(kMessage); }, [&] { fixture->Core.SetEnabled(false); });
    delete fixture;
    ::unlink(file.c_str());
}
BENCHMARK(BM_VarloFileAsync)->Iterations(kMessages)->UseRealTime();

void BM_FilteredOut(benchmark::State& state) {
    TVarloFixture fixture("file(filename=\"" + BenchFile("filtered.vlg") + "\")");
    fixture.Session->SetLevel(varlo::lvWarning);
    const size_t before = gAllocations.load();
    for (auto _ : state)
        fixture.Session->LogMessage(kMessage);
    state.counters["allocs"] = static_cast<double>(gAllocations.load() - before);
    ::unlink(BenchFile("filtered.vlg").c_str());
}
BENCHMARK(BM_FilteredOut);

void BM_FilteredOutFormat(benchmark::State& state) {
    TVarloFixture fixture("file(filename=\"" + BenchFile("filtered.vlg") + "\")");
    fixture.Session->SetLevel(varlo::lvWarning);
    const size_t before = gAllocations.load();
    int64_t i = 0;
    for (auto _ : state)
        fixture.Session->LogMessage("Processed request %d for user %s", ++i, "alice");
    state.counters["allocs"] = static_cast<double>(gAllocations.load() - before);
    ::unlink(BenchFile("filtered.vlg").c_str());
}
BENCHMARK(BM_FilteredOutFormat);

#ifdef VARLO_HAVE_SPDLOG
std::shared_ptr<spdlog::logger> gSpdlog;

void BM_SpdlogBasicMt(benchmark::State& state) {
    if (state.thread_index() == 0) {
        gFile = BenchFile("spdlog-sync.log");
        gSpdlog = spdlog::basic_logger_mt("sync", gFile, true);
    }
    for (auto _ : state)
        gSpdlog->info(kMessage);
    if (state.thread_index() == 0) {
        gSpdlog->flush();
        gSpdlog.reset();
        spdlog::drop("sync");
        ::unlink(gFile.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpdlogBasicMt)->Threads(1)->Iterations(kMessages)->UseRealTime();
BENCHMARK(BM_SpdlogBasicMt)->Threads(4)->Iterations(kMessages / 4)->UseRealTime();

void BM_SpdlogAsync(benchmark::State& state) {
    const std::string file = BenchFile("spdlog-async.log");
    auto pool = std::make_shared<spdlog::details::thread_pool>(16384, 1);
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, true);
    auto logger =
        std::make_shared<spdlog::async_logger>("async", sink, pool, spdlog::async_overflow_policy::block);
    MeasureAsync(
        state, [&] { logger->info(kMessage); },
        [&] {
            logger.reset(); // the pool's destructor drains the queue and joins its worker
            pool.reset();
        });
    ::unlink(file.c_str());
}
BENCHMARK(BM_SpdlogAsync)->Iterations(kMessages)->UseRealTime();

void BM_SpdlogFilteredOut(benchmark::State& state) {
    auto logger = spdlog::basic_logger_mt("filtered", BenchFile("spdlog-filtered.log"), true);
    logger->set_level(spdlog::level::warn);
    for (auto _ : state)
        logger->info(kMessage);
    spdlog::drop("filtered");
    ::unlink(BenchFile("spdlog-filtered.log").c_str());
}
BENCHMARK(BM_SpdlogFilteredOut);
#endif

} // namespace
