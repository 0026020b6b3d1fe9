// Loading log files of typical entries (plain and encrypted) into a project with the main
// window's "All Log Entries" view, against reading the same bytes from the page cache and
// against indexing the same entries written as a text log the way a line-oriented viewer
// opens a file, and the peak resident memory each loaded entry takes. Two sizes: 500,000
// entries for quick runs and 8,400,000 (about 1.2 GB), on every usable CPU and on one.
//
// The files are written once by the library's file and text protocols into a temporary
// folder that is removed when the program ends; the large ones are skipped when the disk
// lacks space.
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
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "BenchLogFiles.h"
#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"
#include "varlo/VlStreams.h"

using namespace console;

namespace {

constexpr int64_t kQuickEntries = 500000;
constexpr int64_t kLargeEntries = 8400000;
// Disk needed for the three large files and room to spare.
constexpr int64_t kLargeDiskBytes = int64_t{5} << 30;

class TKey final : public ISecretKeyAsker {
public:
    bool AskSecretKey(TSecretKeyEntry& entry) override {
        entry.Text = QString::fromLatin1(bench_files::kKey);
        return true;
    }
};

using bench_files::fkEncrypted;
using bench_files::fkPlain;
using bench_files::fkText;
using bench_files::WriteFile;

int64_t FileSize(const std::string& name) {
    return QFile(QString::fromStdString(name)).size();
}

struct TFilePair {
    std::string Plain;
    std::string Encrypted;
    std::string Text;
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
    std::string Path(const char* name) const {
        return (FFolder.path() + QLatin1Char('/') + name).toStdString();
    }

    void Make(TFilePair& pair, bool large) {
        if (!FFolder.isValid()) {
            pair.Skipped = "cannot create a temporary folder";
            return;
        }
        const int64_t entries = large ? kLargeEntries : kQuickEntries;
        if (large) {
            struct statvfs disk {};
            const QByteArray folder = QFile::encodeName(FFolder.path());
            if (statvfs(folder.constData(), &disk) != 0 ||
                int64_t(disk.f_bavail) * int64_t(disk.f_frsize) < kLargeDiskBytes) {
                pair.Skipped = "not enough disk space for the large files in " + folder.toStdString();
                return;
            }
        }
        pair.Plain = Path(large ? "large-plain.vlg" : "quick-plain.vlg");
        pair.Encrypted = Path(large ? "large-encrypted.vlg" : "quick-encrypted.vlg");
        pair.Text = Path(large ? "large.txt" : "quick.txt");
        try {
            WriteFile(pair.Plain, entries, fkPlain);
            WriteFile(pair.Encrypted, entries, fkEncrypted);
            WriteFile(pair.Text, entries, fkText);
            pair.Entries = entries;
        } catch (const std::exception& e) {
            QFile::remove(QString::fromStdString(pair.Plain));
            QFile::remove(QString::fromStdString(pair.Encrypted));
            QFile::remove(QString::fromStdString(pair.Text));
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

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double LoadAverage() {
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    return load;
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
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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
    double cpuSeconds = 0;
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
        const double cpuBefore = ProcessCpuSeconds();
        TLogFiles files(*project, progress, &key);
        files.SetLoadThreads(static_cast<int>(state.range(1)));
        files.LoadLogFile(name, false);
        loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuSeconds += ProcessCpuSeconds() - cpuBefore;

        state.PauseTiming();
        const int64_t count = project->Packets().Count();
        if (count != pair.Entries)
            state.SkipWithError("not every entry loaded");
        perEntry =
            std::max(perEntry, double(StatusKiB("VmHWM") - before) / double(std::max<int64_t>(count, 1)));
        project.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * pair.Entries);
    state.SetBytesProcessed(state.iterations() * FileSize(file));
    state.counters["entries"] = double(pair.Entries);
    state.counters["peak_resident_bytes_per_entry"] = perEntry;
    // The last load against the fastest of three reads of the same file.
    state.counters["x_page_cache_read"] = loadSeconds / readSeconds;
    state.counters["load_average"] = LoadAverage();
    // The CPU time of every thread of the load, per entry.
    state.counters["cpu_ns_per_entry"] = cpuSeconds * 1e9 / double(state.iterations() * pair.Entries);
}

void BM_LoadPlainLogFile(benchmark::State& state) {
    Load(state, false);
}
void BM_LoadEncryptedLogFile(benchmark::State& state) {
    Load(state, true);
}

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

// The peer: the same entries as a text log, opened as a line-oriented viewer opens a file:
// read in large blocks, the start of every line recorded.
void BM_IndexTextLines(benchmark::State& state) {
    const TFilePair& pair = Files().Pair(state.range(0) != 0);
    if (!pair.Entries) {
        state.SkipWithError(pair.Skipped.c_str());
        return;
    }
    ReadSeconds(pair.Text); // into the page cache
    constexpr size_t kBlock = size_t{1} << 20;
    std::vector<char> block(kBlock);
    double perEntry = 0;
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        ResetPeakResident();
        const int64_t before = StatusKiB("VmRSS");
        state.ResumeTiming();

        std::vector<int64_t> starts = bench_files::IndexTextLines(pair.Text, block);
        lines = static_cast<int64_t>(starts.size());

        state.PauseTiming();
        perEntry =
            std::max(perEntry, double(StatusKiB("VmHWM") - before) / double(std::max<int64_t>(lines, 1)));
        starts = {};
        state.ResumeTiming();
    }
    if (lines != pair.Entries)
        state.SkipWithError("not one line per entry");
    state.SetItemsProcessed(state.iterations() * pair.Entries);
    state.SetBytesProcessed(state.iterations() * FileSize(pair.Text));
    state.counters["peak_resident_bytes_per_entry"] = perEntry;
    state.counters["load_average"] = LoadAverage();
}

} // namespace

// Arguments: 0 for 500,000 entries, 1 for 8,400,000; decoding threads (0: one per usable
// CPU, 1: the loading thread alone).
BENCHMARK(BM_ReadPlainBytes)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexTextLines)
    ->ArgName("large")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_LoadPlainLogFile)
    ->ArgNames({"large", "threads"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_LoadEncryptedLogFile)
    ->ArgNames({"large", "threads"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_IndexTextLines)
    ->ArgName("large")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_LoadPlainLogFile)
    ->ArgNames({"large", "threads"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_LoadEncryptedLogFile)
    ->ArgNames({"large", "threads"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
