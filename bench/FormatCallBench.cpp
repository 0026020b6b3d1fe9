// What a format-string call costs against a plain title, through a session into a core
// without protocols (so only building, formatting and handing out the packet count),
// and the two pieces on their own: the format engine and reading the calling thread's
// locale into format settings, which every format-string call does.
#include "BenchSupport.h"
#include "varlo/VlFormat.h"
#include "varlo/VlSession.h"

using namespace bench;

namespace {

struct TNoProtocolCore {
    TNoProtocolCore() : Core("BenchApp") {
        Core.SetEnabled(true);
        Session = Core.AddSession("Main");
    }
    varlo::TVarlo Core;
    varlo::TVlSession* Session;
};

void BM_SessionPlainTitle(benchmark::State& state) {
    TNoProtocolCore fixture;
    for (auto _ : state)
        fixture.Session->LogMessage("Processed request 12345 for user alice in 42 ms");
    state.SetItemsProcessed(state.iterations());
}

void BM_SessionFormatTitle(benchmark::State& state) {
    TNoProtocolCore fixture;
    for (auto _ : state)
        fixture.Session->LogMessage("Processed request %d for user %s in %d ms", 12345, "alice", 42);
    state.SetItemsProcessed(state.iterations());
}

void BM_FormatEngineOnly(benchmark::State& state) {
    const varlo::TVlFormatSettings& settings = varlo::VlInvariantSettings();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            varlo::VlFormat(settings, "Processed request %d for user %s in %d ms", 12345, "alice", 42));
    state.SetItemsProcessed(state.iterations());
}

void BM_ThreadLocaleSettings(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(varlo::TVlFormatSettings::FromThreadLocale());
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SessionPlainTitle);
BENCHMARK(BM_SessionFormatTitle);
BENCHMARK(BM_FormatEngineOnly);
BENCHMARK(BM_ThreadLocaleSettings);

} // namespace
