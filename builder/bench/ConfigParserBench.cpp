// Loading configuration files of N sessions (three lines each) with the builder's
// parser, compared with the library's reader alone on the same file: both must grow
// linearly with N (the reported complexity), the parser's share being the sessions.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "builder/ConfigParser.h"
#include "builder/Utf8.h"

using namespace builder;

namespace {

QString SessionsFile(const QTemporaryDir& folder, int sessions) {
    const QString name = folder.filePath(QStringLiteral("bench.vlk"));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    file.write("\xEF\xBB\xBF"
               "Connections = pipe(), tcp(port=\"4229\")\r\nEnabled = True\r\n");
    for (int i = 0; i < sessions; ++i) {
        const QByteArray prefix = "Session.Module" + QByteArray::number(i);
        file.write(prefix + ".Active = True\r\n" + prefix + ".Color = 0x00ff00\r\n" + prefix +
                   ".Level = Warning\r\n");
    }
    return name;
}

void BM_ParserLoad(benchmark::State& state) {
    const QTemporaryDir folder;
    const QString name = SessionsFile(folder, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TVlConfigParser parser;
        parser.LoadFromFile(name);
        benchmark::DoNotOptimize(parser.Sessions().Count());
    }
    state.SetComplexityN(state.range(0));
}

void BM_LibraryReaderLoad(benchmark::State& state) {
    const QTemporaryDir folder;
    const std::string name = ToUtf8(SessionsFile(folder, static_cast<int>(state.range(0))));
    for (auto _ : state) {
        varlo::TVlConfiguration items;
        items.LoadFromFile(name);
        benchmark::DoNotOptimize(items.Count());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_ParserLoad)->RangeMultiplier(4)->Range(256, 16384)->Complexity(benchmark::oN);
BENCHMARK(BM_LibraryReaderLoad)->RangeMultiplier(4)->Range(256, 16384)->Complexity(benchmark::oN);
