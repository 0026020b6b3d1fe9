// Loading log files of typical entries (plain and encrypted) against reading the same
// bytes from the page cache; the resident memory each loaded entry takes.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>
#include <string>
#include <unistd.h>

#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"
#include "varlo/VlFileProtocol.h"
#include "varlo/VlPackets.h"
#include "varlo/VlStreams.h"

using namespace console;

namespace {

constexpr int kEntries = 500000;

class TNoProgress final : public IProgress {
public:
    void BeginProgress(const QString&, const QString&, int64_t) override {}
    void UpdateProgress(int64_t, int64_t) override {}
    void UpdateSubMessage(const QString&) override {}
    bool CancelClicked() const override { return false; }
    void ProcessMessages() override {}
    void EndProgress() override {}
};

class TKey final : public ISecretKeyAsker {
public:
    bool AskSecretKey(TSecretKeyEntry& entry) override {
        entry.Text = QStringLiteral("bench key");
        return true;
    }
};

std::string MakeFile(bool encrypted) {
    // The capacity the console's reception threads use.
    static bool pool = [] {
        inhouse::TOstrelStringPool::Initialize(262144);
        return true;
    }();
    (void)pool;
    const std::string name = std::string("/tmp/varlo-logfile-bench-") + (encrypted ? "e" : "p") + "-" +
                             std::to_string(getpid()) + ".vlg";
    std::string options = "filename=\"" + name + "\", buffer=\"1MB\"";
    if (encrypted)
        options += ", encrypt=true, key=\"bench key\"";
    auto protocol = varlo::TVlProtocolFactory::GetProtocol("file", options);
    protocol->Connect();
    for (int i = 0; i < kEntries; ++i) {
        auto entry = varlo::MakePacket<varlo::TVlLogEntry>(varlo::ltMessage, varlo::viTitle);
        entry->SetAppName("OrderService");
        entry->SetSessionName(i % 2 ? "Main" : "Database");
        entry->SetHostName("build-host-01");
        entry->SetTitle("Processed order " + std::to_string(i) + " for customer " + std::to_string(i % 977));
        entry->SetTimestamp(45000.0 + i / 86400000.0);
        protocol->WritePacket(*entry);
    }
    protocol->Disconnect();
    return name;
}

const std::string& File(bool encrypted) {
    static const std::string plain = MakeFile(false);
    static const std::string cipher = MakeFile(true);
    return encrypted ? cipher : plain;
}

int64_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return int64_t{resident} * sysconf(_SC_PAGESIZE);
}

void Load(benchmark::State& state, bool encrypted) {
    const QString name = QString::fromStdString(File(encrypted));
    TNoProgress progress;
    TKey key;
    double perEntry = 0;
    for (auto _ : state) {
        const int64_t before = ResidentBytes();
        auto project = std::make_unique<TProject>(nullptr);
        TLogFiles files(*project, progress, &key);
        files.LoadLogFile(name, false);
        // The first load grows the heap; later ones reuse what the previous one freed.
        perEntry = std::max(perEntry, double(ResidentBytes() - before) / project->Packets().Count());
        if (project->Packets().Count() != kEntries)
            state.SkipWithError("not every entry loaded");
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * QFile(name).size());
    state.counters["resident_bytes_per_entry"] = perEntry;
}

void BM_LoadPlainLogFile(benchmark::State& state) { Load(state, false); }
void BM_LoadEncryptedLogFile(benchmark::State& state) { Load(state, true); }

// The floor: the same bytes read in 16 KiB pieces from the page cache.
void BM_ReadPlainBytes(benchmark::State& state) {
    const std::string& name = File(false);
    std::vector<char> buffer(16384);
    int64_t total = 0;
    for (auto _ : state) {
        varlo::TVlFileStream file(name, varlo::TVlFileStream::fmOpenRead);
        total = 0;
        while (size_t n = file.Read(buffer.data(), buffer.size()))
            total += static_cast<int64_t>(n);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * total);
}

} // namespace

BENCHMARK(BM_ReadPlainBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlainLogFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadEncryptedLogFile)->Unit(benchmark::kMillisecond)->Iterations(3);
