// The text protocol with its default pattern "[%timestamp%] %level%: %title%" against
// spdlog with the equivalent pattern "[%Y-%m-%d %H:%M:%S.%e] %l: %v", the message of
// BenchSupport.h in its two forms (argument 0: plain title, 1: format string) through
// the whole logging path (session, core, protocol, text formatter, file in /tmp), 1 and
// 4 threads, 1,000,000 messages in all:
// - BM_VarloText: an 8 KB write buffer, like the stdio buffer of spdlog's basic_logger_mt;
//   BM_VarloTextFlushEach: the protocol's default, one write to the file per line.
// - BM_SpdlogText: basic_logger_mt with the pattern above.
// - BM_TextFormatterCompile: the formatter alone (one line laid out), for reference.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "BenchSupport.h"
#include "varlo/VlSession.h"
#include "varlo/VlTextProtocol.h"

#ifdef VARLO_HAVE_SPDLOG
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

using namespace bench;

namespace {

void BM_VarloText(benchmark::State& state) {
    LogToFile(state, "text", "text.txt", ", buffer=8");
}
void BM_VarloTextFlushEach(benchmark::State& state) {
    LogToFile(state, "text", "text.txt", "");
}

BENCHMARK(BM_VarloText)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(1)->Iterations(kMessages)->UseRealTime();
BENCHMARK(BM_VarloText)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(4)->Iterations(kMessages / 4)->UseRealTime();
BENCHMARK(BM_VarloTextFlushEach)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(1)->Iterations(kMessages / 4)->UseRealTime();
BENCHMARK(BM_VarloTextFlushEach)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(4)->Iterations(kMessages / 16)->UseRealTime();

void BM_TextFormatterCompile(benchmark::State& state) {
    varlo::TVlTextFormatter formatter;
    auto entry = varlo::MakePacket<varlo::TVlLogEntry>(varlo::ltMessage, varlo::viTitle);
    entry->SetTitle(kTitle);
    entry->SetTimestamp(46000.5);
    for (auto _ : state) {
        entry->SetTimestamp(entry->Timestamp() + 1.0 / 86400000.0);
        benchmark::DoNotOptimize(formatter.Compile(*entry));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextFormatterCompile);

#ifdef VARLO_HAVE_SPDLOG
std::shared_ptr<spdlog::logger> gSpdlog;
std::string gFile;

void BM_SpdlogText(benchmark::State& state) {
    if (state.thread_index() == 0) {
        gFile = BenchFile("spdlog-text.log");
        gSpdlog = spdlog::basic_logger_mt("text", gFile, true);
        gSpdlog->set_pattern("[%Y-%m-%d %H:%M:%S.%e] %l: %v");
    }
    const int64_t form = state.range(0);
    LogLoop(state, [&](int request) { LogSpdlog(*gSpdlog, form, request); });
    if (state.thread_index() == 0) {
        gSpdlog->flush();
        gSpdlog.reset();
        spdlog::drop("text");
        ::unlink(gFile.c_str());
    }
    state.SetLabel(FormName(form));
}
BENCHMARK(BM_SpdlogText)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(1)->Iterations(kMessages)->UseRealTime();
BENCHMARK(BM_SpdlogText)->ArgName("form")->Arg(fmPlain)->Arg(fmFormat)->Threads(4)->Iterations(kMessages / 4)->UseRealTime();
#endif

} // namespace
