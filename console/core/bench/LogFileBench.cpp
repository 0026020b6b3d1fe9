// Loading log files of typical entries (plain and encrypted) into a project with the main
// window's "All Log Entries" view, against reading the same bytes from the page cache, and
// the peak resident memory each loaded entry takes. Two sizes: 500,000 entries for quick
// runs and a file of 1 GiB (the goal: at least 1,000,000 entries a second and at most three
// times the time of the page-cache read).
//
// The files are written once by the library's file protocol into a temporary folder that
// is removed when the program ends; the 1 GiB pair is skipped when the disk lacks space.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"
#include "varlo/VlFileProtocol.h"
#include "varlo/VlPackets.h"
#include "varlo/VlStreams.h"

using namespace console;

namespace {

constexpr int64_t kQuickEntries = 500000;
constexpr int64_t kLargeBytes = int64_t{1} << 30;
// Room left on the disk beside the two large files.
constexpr int64_t kSpareBytes = int64_t{1} << 30;

class TKey final : public ISecretKeyAsker {
public:
    bool AskSecretKey(TSecretKeyEntry& entry) override {
        entry.Text = QStringLiteral("bench key");
        return true;
    }
};

void WriteFile(const std::string& name, int64_t entries, bool encrypted) {
    std::string options = "filename=\"" + name + "\", buffer=\"1MB\"";
    if (encrypted)
        options += ", encrypt=true, key=\"bench key\"";
    auto protocol = varlo::TVlProtocolFactory::GetProtocol("file", options);
    protocol->Connect();
    for (int64_t i = 0; i < entries; ++i) {
        auto entry = varlo::MakePacket<varlo::TVlLogEntry>(varlo::ltMessage, varlo::viTitle);
        entry->SetAppName("OrderService");
        entry->SetSessionName(i % 2 ? "Main" : "Database");
        entry->SetHostName("build-host-01");
        entry->SetTitle("Processed order " + std::to_string(i) + " for customer " + std::to_string(i % 977));
        entry->SetTimestamp(45000.0 + static_cast<double>(i) / 86400000.0);
        protocol->WritePacket(*entry);
    }
    protocol->Disconnect();
}

int64_t FileSize(const std::string& name) {
    return QFile(QString::fromStdString(name)).size();
}

struct TFilePair {
    std::string Plain;
    std::string Encrypted;
    int64_t Entries = 0;
    std::string Skipped; // why the pair is missing
};

// The benchmark files, made on first use; the folder goes when the program ends.
class TFiles {
public:
    TFiles() : FFolder(QDir::tempPath() + QStringLiteral("/varlo-logfile-bench-XXXXXX")) {
        // The capacity the console gives the main thread's pool at start-up.
        inhouse::TOstrelStringPool::Initialize(262144);
    }

    const TFilePair& Pair(bool large) {
        TFilePair& pair = large ? FLarge : FQuick;
        if (!pair.Entries && pair.Skipped.empty())
            Make(pair, large);
        return pair;
    }

private:
    std::string Path(const char* name) const { return (FFolder.path() + QLatin1Char('/') + name).toStdString(); }

    void Make(TFilePair& pair, bool large) {
        if (!FFolder.isValid()) {
            pair.Skipped = "cannot create a temporary folder";
            return;
        }
        int64_t entries = kQuickEntries;
        if (large) {
            const TFilePair& quick = Pair(false);
            if (!quick.Entries) {
                pair.Skipped = quick.Skipped;
                return;
            }
            // As many of the same entries as fill 1 GiB.
            const double perEntry = double(FileSize(quick.Plain) - 4) / double(quick.Entries);
            entries = static_cast<int64_t>(double(kLargeBytes) / perEntry) + 1;
            struct statvfs disk {};
            const QByteArray folder = QFile::encodeName(FFolder.path());
            if (statvfs(folder.constData(), &disk) != 0 ||
                int64_t(disk.f_bavail) * int64_t(disk.f_frsize) < 2 * kLargeBytes + kSpareBytes) {
                pair.Skipped = "not enough disk space for two 1 GiB files in " + folder.toStdString();
                return;
            }
        }
        pair.Plain = Path(large ? "large-plain.vlg" : "quick-plain.vlg");
        pair.Encrypted = Path(large ? "large-encrypted.vlg" : "quick-encrypted.vlg");
        try {
            WriteFile(pair.Plain, entries, false);
            WriteFile(pair.Encrypted, entries, true);
            pair.Entries = entries;
        } catch (const std::exception& e) {
            QFile::remove(QString::fromStdString(pair.Plain));
            QFile::remove(QString::fromStdString(pair.Encrypted));
            pair.Skipped = std::string("cannot write the files: ") + e.what();
        }
    }

    QTemporaryDir FFolder;
    TFilePair FQuick;
    TFilePair FLarge;
};

TFiles& Files() {
    static TFiles files;
    return files;
}

int64_t StatusKiB(const char* field) {
    int64_t value = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
                value = std::strtoll(line + length + 1, nullptr, 10);
                break;
            }
        std::fclose(f);
    }
    return value * 1024;
}

// Starts the peak-resident measure over from the current resident size.
void ResetPeakResident() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Reads the file in 16 KiB pieces, the loader's buffer size; returns the bytes read.
int64_t ReadAll(const std::string& name) {
    std::vector<char> buffer(16384);
    varlo::TVlFileStream file(name, varlo::TVlFileStream::fmOpenRead);
    int64_t total = 0;
    while (size_t n = file.Read(buffer.data(), buffer.size()))
        total += static_cast<int64_t>(n);
    benchmark::DoNotOptimize(total);
    return total;
}

double ReadSeconds(const std::string& name) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ReadAll(name);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void Load(benchmark::State& state, bool encrypted) {
    const TFilePair& pair = Files().Pair(state.range(0) != 0);
    if (!pair.Entries) {
        state.SkipWithError(pair.Skipped.c_str());
        return;
    }
    const std::string& file = encrypted ? pair.Encrypted : pair.Plain;
    const QString name = QString::fromStdString(file);
    // Warms the page cache too, so every load reads from memory.
    const double readSeconds = ReadSeconds(file);
    TNoProgress progress;
    TKey key;
    double perEntry = 0;
    double loadSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // What the console's "clear all" leaves: an empty pool and the heap given back.
        inhouse::TOstrelStringPool::Clear();
        malloc_trim(0);
        ResetPeakResident();
        const int64_t before = StatusKiB("VmRSS");
        auto project = std::make_unique<TProject>();
        TViewManager& views = *project->ViewManager();
        views.SetActiveView(&views.Add(QStringLiteral("All Log Entries"), vtNormal));
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        TLogFiles files(*project, progress, &key);
        files.LoadLogFile(name, false);
        loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        const int64_t count = project->Packets().Count();
        if (count != pair.Entries)
            state.SkipWithError("not every entry loaded");
        perEntry = std::max(perEntry, double(StatusKiB("VmHWM") - before) / double(std::max<int64_t>(count, 1)));
        project.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * pair.Entries);
    state.SetBytesProcessed(state.iterations() * FileSize(file));
    state.counters["entries"] = double(pair.Entries);
    state.counters["peak_resident_bytes_per_entry"] = perEntry;
    // The last load against the fastest of three reads of the same file.
    state.counters["x_page_cache_read"] = loadSeconds / readSeconds;
}

void BM_LoadPlainLogFile(benchmark::State& state) { Load(state, false); }
void BM_LoadEncryptedLogFile(benchmark::State& state) { Load(state, true); }

// The floor: the same bytes read in 16 KiB pieces from the page cache.
void BM_ReadPlainBytes(benchmark::State& state) {
    const TFilePair& pair = Files().Pair(state.range(0) != 0);
    if (!pair.Entries) {
        state.SkipWithError(pair.Skipped.c_str());
        return;
    }
    int64_t total = 0;
    for (auto _ : state)
        total = ReadAll(pair.Plain);
    state.SetItemsProcessed(state.iterations() * pair.Entries);
    state.SetBytesProcessed(state.iterations() * total);
}

} // namespace

// Argument: 0 for 500,000 entries, 1 for the 1 GiB files.
BENCHMARK(BM_ReadPlainBytes)->ArgName("gib")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlainLogFile)->ArgName("gib")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadEncryptedLogFile)->ArgName("gib")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadPlainLogFile)->ArgName("gib")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadEncryptedLogFile)->ArgName("gib")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
