// What a format-string call costs against a plain title, through a session into a core
// without protocols (so only building, formatting and handing out the packet count),
// the format engine and the thread-locale settings on their own, and the format form
// through the buffered binary file protocol under the process locale C against
// de_DE.UTF-8 (goal: at least 0.9 times the C figure).
#include <clocale>
#include <string>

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
    LogLoop(state, [&](int request) { LogVarlo(*fixture.Session, fmPlain, request); });
}

void BM_SessionFormatTitle(benchmark::State& state) {
    TNoProtocolCore fixture;
    LogLoop(state, [&](int request) { LogVarlo(*fixture.Session, fmFormat, request); });
}

void BM_FormatEngineOnly(benchmark::State& state) {
    const varlo::TVlFormatSettings& settings = varlo::VlInvariantSettings();
    int request = kFirstRequest;
    for (auto _ : state)
        benchmark::DoNotOptimize(varlo::VlFormat(settings, kFormat, request++));
    state.SetItemsProcessed(state.iterations());
}

void BM_ThreadLocaleSettings(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(varlo::TVlFormatSettings::FromThreadLocale());
    state.SetItemsProcessed(state.iterations());
}

// locale 0: "C", 1: "de_DE.UTF-8" as the process locale (setlocale) for the whole run.
void BM_FileFormatLocale(benchmark::State& state) {
    const bool german = state.range(0) == 1;
    if (german && std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        state.SkipWithError("the locale de_DE.UTF-8 is not installed");
        return;
    }
    const std::string file = BenchFile("locale.vlg");
    {
        TVarloFixture fixture("file(filename=\"" + file + "\", buffer=8)");
        LogLoop(state, [&](int request) { LogVarlo(*fixture.Session, fmFormat, request); });
    }
    std::setlocale(LC_ALL, "C");
    ::unlink(file.c_str());
    state.SetLabel(german ? "de_DE.UTF-8" : "C");
}

BENCHMARK(BM_SessionPlainTitle);
BENCHMARK(BM_SessionFormatTitle);
BENCHMARK(BM_FormatEngineOnly);
BENCHMARK(BM_ThreadLocaleSettings);
BENCHMARK(BM_FileFormatLocale)->ArgName("locale")->Arg(0)->Arg(1)->Iterations(kMessages)->UseRealTime();

} // namespace
