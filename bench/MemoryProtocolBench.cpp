// The memory protocol ("mem()", its default 2 MB of history, about 16,000 of these
// packets) against spdlog's ringbuffer_sink_mt keeping the last 16,384 messages, both
// behind a synchronous logger, the message of BenchSupport.h in its two forms (form 0:
// plain title, 1: format string), 1 and 4 threads, 1,000,000 messages in all. The
// history is full after about 16,000 messages, so the steady state evicts one old
// message for every new one.
// Counter allocs_per_msg: heap allocations of the calling thread per message after
// 50,000 messages of each thread (once the history is full).
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchSupport.h"
#include "varlo/VlSession.h"

#ifdef VARLO_HAVE_SPDLOG
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#endif

using namespace bench;

namespace {

constexpr int64_t kFullHistory = 50000;

void BM_VarloMem(benchmark::State& state) {
    static std::unique_ptr<TVarloFixture> fixture;
    if (state.thread_index() == 0)
        fixture = std::make_unique<TVarloFixture>("mem()");
    const int64_t form = state.range(0);
    LogLoop(state, [&](int request) { LogVarlo(*fixture->Session, form, request); }, kFullHistory);
    if (state.thread_index() == 0)
        fixture.reset();
    state.SetLabel(FormName(form));
}
BENCHMARK(BM_VarloMem)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(1)->Iterations(kMessages)->UseRealTime();
BENCHMARK(BM_VarloMem)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(4)->Iterations(kMessages / 4)->UseRealTime();

#ifdef VARLO_HAVE_SPDLOG
void BM_SpdlogRingbuffer(benchmark::State& state) {
    static std::shared_ptr<spdlog::logger> logger;
    if (state.thread_index() == 0)
        logger = std::make_shared<spdlog::logger>("ring", std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16384));
    const int64_t form = state.range(0);
    LogLoop(state, [&](int request) { LogSpdlog(*logger, form, request); }, kFullHistory);
    if (state.thread_index() == 0)
        logger.reset();
    state.SetLabel(FormName(form));
}
BENCHMARK(BM_SpdlogRingbuffer)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(1)->Iterations(kMessages)->UseRealTime();
BENCHMARK(BM_SpdlogRingbuffer)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(4)->Iterations(kMessages / 4)->UseRealTime();
#endif

} // namespace
