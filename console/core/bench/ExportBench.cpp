// Exporting, forwarding and sorting stored packets.
//
// BM_Export/F: 1,000,000 typical log entries exported to a file in each format (0 HTML,
// 1 XML, 2 CSV in UTF-16) through TLogExporter; the goal is at least 500,000 entries a
// second with flat memory (peak_rss_growth_mb: the growth of the peak resident set during
// the export, which stays near zero when nothing is collected per entry).
// BM_Forward: 100,000 entries forwarded by TLogForwarder over loopback to the fake console
// of the TCP protocol benchmarks, against BM_LibraryClient: the library's TCP protocol
// sending the same entries to the same peer (the loopback rate bench/TcpProtocolBench
// measures); the goal is at least 80 % of its items_per_second.
// BM_Sort: TPacketManager::Sort of 10,000,000 packets in a shuffled time order; the goal
// is under 2 s.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <random>
#include <sys/resource.h>

#include "BenchEntries.h"
#include "console/ExporterUnit.h"
#include "console/ForwardUnit.h"
#include "console/LogEntryUnit.h"
#include "console/LogFileUnit.h"
#include "console/PacketStoreUnit.h"
#include "console/ProjectUnit.h"
#include "../../../library/tests/FakeConsole.cpp"
#include "varlo/VlPackets.h"
#include "varlo/VlTcpProtocol.h"

using namespace console;

namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "ExportBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::unique_ptr<TLogEntry> Entry(int64_t i) {
    auto entry = std::make_unique<TLogEntry>();
    entry->SetLogEntryTypeValue(i % 10 == 0 ? ltWarning : ltMessage);
    entry->SetTitle(QStringLiteral("Processing request %1 for user account").arg(i));
    entry->SetOrigin(QStringLiteral("OrderService"), QStringLiteral("buildhost"),
                     i % 2 ? QStringLiteral("Main") : QStringLiteral("Database"));
    entry->SetProcessId(4711);
    entry->SetThreadId(static_cast<uint32_t>(1 + i % 4));
    entry->SetTime(45000.5 + double(i) / 86400000.0);
    return bench_entries::AsReceived(*entry);
}

TProject& ExportProject() {
    static TProject* project = [] {
        auto* p = new TProject(nullptr);
        for (int64_t i = 0; i < 1000000; ++i)
            p->Packets().Add(Entry(i));
        return p;
    }();
    return *project;
}

void BM_Export(benchmark::State& state) {
    EnsureApplication();
    TProject& project = ExportProject();
    QTemporaryDir dir;
    const auto format = TFormatType(state.range(0));
    const QString target = format == ftHtml ? dir.filePath("html/") : dir.filePath("out.txt");
    TNoProgress progress;
    double growth = 0;
    for (auto _ : state) {
        const long before = PeakRssKb();
        TLogExporter exporter(project, progress);
        exporter.SetImagesFolder(dir.filePath("no-images"));
        if (!exporter.ExportLog(TBuildPacketListOptions{}, format, ceUnicode, target))
            state.SkipWithError("cancelled");
        growth = double(PeakRssKb() - before) / 1024.0;
    }
    state.SetItemsProcessed(state.iterations() * project.Packets().Count());
    state.counters["peak_rss_growth_mb"] = growth;
}
BENCHMARK(BM_Export)->Arg(ftHtml)->Arg(ftXml)->Arg(ftCsv)->Unit(benchmark::kMillisecond)->Iterations(2);

class TQuietProgress final : public IProgress {
public:
    void BeginProgress(const QString&, const QString&, int64_t) override {}
    void UpdateProgress(int64_t, int64_t) override {}
    void UpdateSubMessage(const QString&) override {}
    bool CancelClicked() const override { return false; }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    void EndProgress() override {}
};

constexpr int kForwardEntries = 100000;

// Both sides send to the fake console of the TCP protocol benchmarks, which reads each
// packet and answers "OK" at once.
void BM_Forward(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    EnsureApplication();
    varlo_test::TFakeConsole console(varlo_test::TFakeConsole::ftTcp);
    console.SetRecordBodies(false);
    console.Start();
    std::vector<std::unique_ptr<TPacket>> owned;
    std::vector<TPacket*> packets;
    for (int i = 0; i < kForwardEntries; ++i) {
        owned.push_back(Entry(i));
        packets.push_back(owned.back().get());
    }
    TQuietProgress progress;
    for (auto _ : state) {
        TLogForwarder forwarder(progress);
        forwarder.ForwardLog(packets, QStringLiteral("127.0.0.1"), console.Port());
    }
    state.SetItemsProcessed(state.iterations() * kForwardEntries);
}
BENCHMARK(BM_Forward)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LibraryClient(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    varlo_test::TFakeConsole console(varlo_test::TFakeConsole::ftTcp);
    console.SetRecordBodies(false);
    console.Start();
    std::vector<varlo::TVlPacketRef<varlo::TVlLogEntry>> entries;
    for (int i = 0; i < kForwardEntries; ++i) {
        auto entry = varlo::MakePacket<varlo::TVlLogEntry>(varlo::ltMessage, varlo::viTitle);
        entry->SetTitle("Processing request " + std::to_string(i) + " for user account");
        entry->SetAppName("OrderService");
        entry->SetSessionName(i % 2 ? "Main" : "Database");
        entry->SetHostName("buildhost");
        entry->SetTimestamp(45000.5);
        entries.push_back(std::move(entry));
    }
    for (auto _ : state) {
        varlo::TVlTcpProtocol protocol;
        protocol.Initialize("port=" + std::to_string(console.Port()) + ", timeout=5000");
        protocol.Connect();
        for (const auto& entry : entries)
            protocol.WritePacket(*entry);
        protocol.Disconnect();
    }
    state.SetItemsProcessed(state.iterations() * kForwardEntries);
}
BENCHMARK(BM_LibraryClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Sort(benchmark::State& state) {
    const int64_t count = state.range(0);
    std::vector<double> times(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        times[size_t(i)] = 45000.5 + double(i) / 86400000.0;
    std::shuffle(times.begin(), times.end(), std::mt19937_64(42));
    for (auto _ : state) {
        state.PauseTiming();
        TPacketManager store;
        for (double time : times) {
            auto entry = std::make_unique<TLogEntry>();
            entry->SetTime(time);
            store.Add(std::move(entry));
        }
        state.ResumeTiming();
        store.Sort();
        state.PauseTiming();
        store.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Sort)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
