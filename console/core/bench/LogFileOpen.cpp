// One log-file open as a whole process, for timing and peak memory from outside (time -v,
// taskset): the console's load of a binary log into a project with the main window's
// "All Log Entries" view, or the peer's, indexing the same entries as a text log the way a
// line-oriented viewer opens a file (1 MiB block reads, every line start recorded).
//
//   LogFileOpen write FOLDER ENTRIES    plain.vlg, encrypted.vlg and text.txt in FOLDER
//   LogFileOpen open FILE [THREADS]     loads (THREADS decoding threads, 0: one per usable CPU)
//   LogFileOpen index FILE              indexes the text log
//   LogFileOpen empty                   starts as open does and loads nothing
// Prints the entries or lines and the seconds the open took, and ends at once: what a
// viewer frees when it closes the file is not part of opening it. Encrypted files take the
// key they were written with.
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchLogFiles.h"
#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"
#include "varlo/VlStreams.h"

using namespace console;

namespace {

class TKey final : public ISecretKeyAsker {
public:
    bool AskSecretKey(TSecretKeyEntry& entry) override {
        entry.Text = QString::fromLatin1(bench_files::kKey);
        return true;
    }
};

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Usage() {
    std::fputs("usage: LogFileOpen write FOLDER ENTRIES | open FILE [THREADS] | index FILE | empty\n",
               stderr);
    return 2;
}

// The project as the console makes it for a log: the main thread's pool and the main view.
struct TConsoleProject {
    TConsoleProject() {
        inhouse::TOstrelStringPool::Initialize(262144);
        TViewManager& views = *Project->ViewManager();
        views.SetActiveView(&views.Add(QStringLiteral("All Log Entries"), vtNormal));
    }
    std::unique_ptr<TProject> Project = std::make_unique<TProject>();
};

int Open(const char* file, int threads) {
    TConsoleProject console;
    TNoProgress progress;
    TKey key;
    const auto start = std::chrono::steady_clock::now();
    TLogFiles files(*console.Project, progress, &key);
    files.SetLoadThreads(threads);
    files.LoadLogFile(QString::fromLocal8Bit(file), false);
    const double seconds = Since(start);
    std::printf("entries=%d seconds=%.3f\n", console.Project->Packets().Count(), seconds);
    // The process ends here: what the console frees at exit is not part of the open.
    std::fflush(stdout);
    std::_Exit(0);
}

int Index(const char* file) {
    const auto start = std::chrono::steady_clock::now();
    constexpr size_t kBlock = size_t{1} << 20;
    std::vector<char> block(kBlock);
    const std::vector<int64_t> starts = bench_files::IndexTextLines(file, block);
    std::printf("entries=%zu seconds=%.3f\n", starts.size(), Since(start));
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    try {
        if (command == "write" && argc == 4) {
            const std::string folder = argv[2];
            const int64_t entries = std::stoll(argv[3]);
            bench_files::WriteFile(folder + "/plain.vlg", entries, bench_files::fkPlain);
            bench_files::WriteFile(folder + "/encrypted.vlg", entries, bench_files::fkEncrypted);
            bench_files::WriteFile(folder + "/text.txt", entries, bench_files::fkText);
            return 0;
        }
        if (command == "open" && (argc == 3 || argc == 4))
            return Open(argv[2], argc == 4 ? std::atoi(argv[3]) : 0);
        if (command == "index" && argc == 3)
            return Index(argv[2]);
        if (command == "empty" && argc == 2) {
            TConsoleProject console;
            std::printf("entries=0 seconds=0\n");
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "LogFileOpen: %s\n", e.what());
        return 1;
    }
    return Usage();
}
