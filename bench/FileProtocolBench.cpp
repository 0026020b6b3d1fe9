// The binary file protocol against spdlog, the message of BenchSupport.h in its two
// forms (argument 0: plain title, 1: format string with one integer) written to a file
// in /tmp through the whole logging path (session, core, protocol, formatter, file):
// - BM_VarloFile / BM_SpdlogBasicMt: the synchronous protocol with an 8 KB write buffer
//   (like the stdio buffer of spdlog's basic_logger_mt) against basic_logger_mt, 1 and
//   4 threads, 1,000,000 messages in all. BM_VarloFileFlushEach: the protocol's default,
//   one write to the file for every packet.
// - BM_FilteredOut*: a call whose level the session filters out (goal < 2 ns, no
//   allocation), against spdlog's.
// Counter allocs_per_msg: heap allocations of the calling thread per message after
// 1,000 warm-up messages of each thread.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "BenchSupport.h"
#include "varlo/VlSession.h"

#ifdef VARLO_HAVE_SPDLOG
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

using namespace bench;

namespace {

void BM_VarloFile(benchmark::State& state) {
    LogToFile(state, "file", "sync.vlg", ", buffer=8");
}
void BM_VarloFileFlushEach(benchmark::State& state) {
    LogToFile(state, "file", "sync.vlg", "");
}

BENCHMARK(BM_VarloFile)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(1)->Iterations(kMessages)->UseRealTime();
BENCHMARK(BM_VarloFile)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(4)->Iterations(kMessages / 4)->UseRealTime();
BENCHMARK(BM_VarloFileFlushEach)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(1)->Iterations(kMessages / 4)->UseRealTime();
BENCHMARK(BM_VarloFileFlushEach)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(4)->Iterations(kMessages / 16)->UseRealTime();

void BM_FilteredOut(benchmark::State& state) {
    TVarloFixture fixture("file(filename=\"" + BenchFile("filtered.vlg") + "\")");
    fixture.Session->SetLevel(varlo::lvWarning);
    const int64_t form = state.range(0);
    const size_t before = gAllocations.load();
    int request = kFirstRequest;
    for (auto _ : state)
        LogVarlo(*fixture.Session, form, request++);
    state.counters["allocs"] = static_cast<double>(gAllocations.load() - before);
    state.SetLabel(FormName(form));
    ::unlink(BenchFile("filtered.vlg").c_str());
}
BENCHMARK(BM_FilteredOut)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat);

#ifdef VARLO_HAVE_SPDLOG
std::shared_ptr<spdlog::logger> gSpdlog;
std::string gFile;

void BM_SpdlogBasicMt(benchmark::State& state) {
    if (state.thread_index() == 0) {
        gFile = BenchFile("spdlog-sync.log");
        gSpdlog = spdlog::basic_logger_mt("sync", gFile, true);
    }
    const int64_t form = state.range(0);
    LogLoop(state, [&](int request) { LogSpdlog(*gSpdlog, form, request); });
    if (state.thread_index() == 0) {
        gSpdlog->flush();
        gSpdlog.reset();
        spdlog::drop("sync");
        ::unlink(gFile.c_str());
    }
    state.SetLabel(FormName(form));
}
BENCHMARK(BM_SpdlogBasicMt)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(1)->Iterations(kMessages)->UseRealTime();
BENCHMARK(BM_SpdlogBasicMt)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(4)->Iterations(kMessages / 4)->UseRealTime();

void BM_SpdlogFilteredOut(benchmark::State& state) {
    auto logger = spdlog::basic_logger_mt("filtered", BenchFile("spdlog-filtered.log"), true);
    logger->set_level(spdlog::level::warn);
    const int64_t form = state.range(0);
    int request = kFirstRequest;
    for (auto _ : state)
        LogSpdlog(*logger, form, request++);
    state.SetLabel(FormName(form));
    spdlog::drop("filtered");
    ::unlink(BenchFile("spdlog-filtered.log").c_str());
}
BENCHMARK(BM_SpdlogFilteredOut)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat);
#endif

} // namespace
