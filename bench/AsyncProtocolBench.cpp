// The asynchronous binary file protocol (async.enabled=true, 8 KB write buffer, the
// default 2 MB queue, writers wait when it is full) against spdlog's async_logger (a
// queue of 8192 messages, one worker, block when full, basic_file_sink_mt), the message
// of BenchSupport.h in its two forms (form 0: plain title, 1: format string):
// - burst 0: every thread logs without pause, 1,000,000 messages in all: caller-side
//   latency of each call (median_ns, p99_ns over every call of every thread) and
//   msgs_per_s over the whole run including the final drain.
// - burst 100: 100 messages, then a pause of 200 us in which the worker empties the
//   queue, so it never fills: the latency a caller sees in normal operation.
// Counter allocs_per_msg: heap allocations of the calling thread per message.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "BenchSupport.h"
#include "varlo/VlSession.h"

#ifdef VARLO_HAVE_SPDLOG
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

using namespace bench;

namespace {

TAsyncRun gRun;

void BM_VarloAsync(benchmark::State& state) {
    const int64_t form = state.range(0);
    static std::unique_ptr<TVarloFixture> fixture;
    static std::string file;
    gRun.Run(
        state, state.range(1),
        [&] {
            file = BenchFile("async.vlg");
            fixture = std::make_unique<TVarloFixture>("file(filename=\"" + file +
                                                      "\", buffer=8, async.enabled=true)");
        },
        [&](int request) { LogVarlo(*fixture->Session, form, request); },
        [&] {
            fixture->Core.SetEnabled(false); // runs what is queued, then joins the worker
            fixture.reset();
            ::unlink(file.c_str());
        });
    state.SetLabel(FormName(form));
}

constexpr int64_t kBurstMessages = kMessages / 5;

void AsyncArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"form", "burst"})->UseRealTime();
}

BENCHMARK(BM_VarloAsync)->Apply(AsyncArgs)->Args({fmPlain, 0})->Args({fmFormat, 0})->Threads(1)->Iterations(kMessages);
BENCHMARK(BM_VarloAsync)->Apply(AsyncArgs)->Args({fmPlain, 0})->Args({fmFormat, 0})->Threads(4)->Iterations(kMessages / 4);
BENCHMARK(BM_VarloAsync)->Apply(AsyncArgs)->Args({fmPlain, 100})->Args({fmFormat, 100})->Threads(1)->Iterations(kBurstMessages);
BENCHMARK(BM_VarloAsync)->Apply(AsyncArgs)->Args({fmPlain, 100})->Args({fmFormat, 100})->Threads(4)->Iterations(kBurstMessages / 4);

#ifdef VARLO_HAVE_SPDLOG
void BM_SpdlogAsync(benchmark::State& state) {
    const int64_t form = state.range(0);
    static std::shared_ptr<spdlog::details::thread_pool> pool;
    static std::shared_ptr<spdlog::async_logger> logger;
    static std::string file;
    gRun.Run(
        state, state.range(1),
        [&] {
            file = BenchFile("spdlog-async.log");
            pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
            auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, true);
            logger = std::make_shared<spdlog::async_logger>("async", sink, pool,
                                                            spdlog::async_overflow_policy::block);
        },
        [&](int request) { LogSpdlog(*logger, form, request); },
        [&] {
            logger.reset(); // the pool's destructor drains the queue and joins its worker
            pool.reset();
            ::unlink(file.c_str());
        });
    state.SetLabel(FormName(form));
}
BENCHMARK(BM_SpdlogAsync)->Apply(AsyncArgs)->Args({fmPlain, 0})->Args({fmFormat, 0})->Threads(1)->Iterations(kMessages);
BENCHMARK(BM_SpdlogAsync)->Apply(AsyncArgs)->Args({fmPlain, 0})->Args({fmFormat, 0})->Threads(4)->Iterations(kMessages / 4);
BENCHMARK(BM_SpdlogAsync)->Apply(AsyncArgs)->Args({fmPlain, 100})->Args({fmFormat, 100})->Threads(1)->Iterations(kBurstMessages);
BENCHMARK(BM_SpdlogAsync)->Apply(AsyncArgs)->Args({fmPlain, 100})->Args({fmFormat, 100})->Threads(4)->Iterations(kBurstMessages / 4);
#endif

} // namespace
