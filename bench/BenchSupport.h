// What the benchmarks share: a counting global allocator (include this header from
// exactly one file of a benchmark program), the message the logging benchmarks write
// in its two forms, the loops that log it through varlo and through spdlog, and the
// caller-side latency measurement of the asynchronous paths.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "varlo/VlSession.h"

#ifdef VARLO_HAVE_SPDLOG
#include <spdlog/spdlog.h>
#endif

#include "../library/tests/allocations/CountingNew.h"

namespace bench {
// Every allocation of the process, and those of the calling thread.
using varlo_test::gAllocations;
using varlo_test::tAllocations;

inline constexpr int64_t kMessages = 1000000;
// The message as a user writes it: a title with one integer argument (varlo's format
// form, spdlog's "{}"), and the same title written out (the plain form).
inline constexpr const char* kFormat = "Processed request %d in the worker pool";
inline constexpr const char* kSpdlogFormat = "Processed request {} in the worker pool";
inline constexpr const char* kTitle = "Processed request 1234567 in the worker pool";
// The argument runs from here, so the formatted title has kTitle's length.
inline constexpr int kFirstRequest = 1000000;
// Allocations are counted after this many messages of each thread (the steady state).
inline constexpr int64_t kWarmup = 1000;

enum TForm : int64_t { fmPlain = 0, fmFormat = 1 };

inline const char* FormName(int64_t form) {
    return form == fmFormat ? "format" : "plain";
}

inline std::string BenchFile(const char* name) {
    return "/tmp/varlo-bench-" + std::to_string(::getpid()) + "-" + name;
}

struct TVarloFixture {
    explicit TVarloFixture(const std::string& connections) : Core("BenchApp") {
        Core.SetConnections(connections);
        Core.SetEnabled(true);
        Session = Core.AddSession("Main");
    }
    varlo::TVarlo Core;
    varlo::TVlSession* Session;
};

// Counts the calling thread's allocations after the warm-up messages and reports them
// per message (averaged over the threads of the run).
class TAllocationCounter {
public:
    explicit TAllocationCounter(int64_t warmup = kWarmup) : FWarmup(warmup) {}
    void Tick() {
        if (++FCount == FWarmup)
            FBefore = tAllocations;
    }
    void Report(benchmark::State& state) const {
        const double steady = FCount > FWarmup ? static_cast<double>(FCount - FWarmup) : 1.0;
        const double allocations = FCount >= FWarmup ? static_cast<double>(tAllocations - FBefore) : 0.0;
        state.counters["allocs_per_msg"] =
            benchmark::Counter(allocations / steady, benchmark::Counter::kAvgThreads);
    }

private:
    int64_t FWarmup;
    int64_t FCount = 0;
    size_t FBefore = 0;
};

// Logs the message in the form of state.range(0) through the session: every thread of
// the run the same number of messages, allocations counted per thread after warmup
// messages.
template <class Log> void LogLoop(benchmark::State& state, Log&& log, int64_t warmup = kWarmup) {
    TAllocationCounter counter(warmup);
    int request = kFirstRequest;
    for (auto _ : state) {
        log(request++);
        counter.Tick();
    }
    counter.Report(state);
    state.SetItemsProcessed(state.iterations());
}

inline void LogVarlo(varlo::TVlSession& session, int64_t form, int request) {
    if (form == fmFormat)
        session.LogMessage(kFormat, request);
    else
        session.LogMessage(kTitle);
}

#ifdef VARLO_HAVE_SPDLOG
inline void LogSpdlog(spdlog::logger& logger, int64_t form, int request) {
    if (form == fmFormat)
        logger.info(kSpdlogFormat, request);
    else
        logger.info(kTitle);
}
#endif

// Logs through a protocol writing fileName: thread 0 of the run sets up the logging
// object for all threads and removes the file afterwards.
inline void LogToFile(benchmark::State& state, const char* protocol, const char* fileName,
                      const std::string& options) {
    static TVarloFixture* shared = nullptr;
    static std::string file;
    if (state.thread_index() == 0) {
        file = BenchFile(fileName);
        shared = new TVarloFixture(std::string(protocol) + "(filename=\"" + file + "\"" + options + ")");
    }
    const int64_t form = state.range(0);
    LogLoop(state, [&](int request) { LogVarlo(*shared->Session, form, request); });
    if (state.thread_index() == 0) {
        delete shared;
        shared = nullptr;
        ::unlink(file.c_str());
    }
    state.SetLabel(FormName(form));
}

// Caller-side latency of every call of every thread (median and p99 over all of them)
// and the throughput of the whole run, the final drain included. Thread 0 calls setup
// before and drain after the others' loops; bursts > 0 pauses after every `burst`
// calls long enough for the worker to empty the queue, so it never fills.
class TAsyncRun {
public:
    template <class Setup, class Log, class Drain>
    void Run(benchmark::State& state, int64_t burst, Setup&& setup, Log&& log, Drain&& drain) {
        const int index = state.thread_index();
        if (index == 0) {
            FLatencies.assign(static_cast<size_t>(state.threads()), {});
            for (auto& latencies : FLatencies)
                latencies.reserve(static_cast<size_t>(state.max_iterations));
            setup();
            FStart = std::chrono::steady_clock::now();
        }
        TAllocationCounter counter;
        int request = kFirstRequest;
        int64_t inBurst = 0;
        for (auto _ : state) {
            if (burst > 0 && ++inBurst > burst) {
                inBurst = 1;
                std::this_thread::sleep_for(std::chrono::microseconds(kPauseMicroseconds));
            }
            // Written only by this thread, read by thread 0 after the end-of-loop barrier.
            std::vector<int64_t>& latencies = FLatencies[static_cast<size_t>(index)];
            const auto before = std::chrono::steady_clock::now();
            log(request++);
            latencies.push_back((std::chrono::steady_clock::now() - before).count());
            counter.Tick();
        }
        counter.Report(state);
        state.SetItemsProcessed(state.iterations());
        if (index != 0)
            return;
        drain();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
        std::vector<int64_t> all;
        for (auto& latencies : FLatencies)
            all.insert(all.end(), latencies.begin(), latencies.end());
        std::sort(all.begin(), all.end());
        state.counters["median_ns"] = static_cast<double>(all[all.size() / 2]);
        state.counters["p99_ns"] = static_cast<double>(all[all.size() * 99 / 100]);
        if (burst == 0)
            state.counters["msgs_per_s"] = static_cast<double>(all.size()) / seconds;
        FLatencies.clear();
    }

    // A burst of 100 messages takes a few tens of microseconds to write out.
    static constexpr int kPauseMicroseconds = 200;

private:
    std::vector<std::vector<int64_t>> FLatencies;
    std::chrono::steady_clock::time_point FStart;
};

} // namespace bench
