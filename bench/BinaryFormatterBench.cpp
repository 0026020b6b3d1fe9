// The binary formatter on a typical log entry: a 40-character title, short names,
// no data. Reports packets and bytes per second and the heap allocations made after
// warm-up (expected: none). There is nothing external to compare with: the figure
// to beat is the 50 ns per entry budget of the logging path.
#include "BenchSupport.h"
#include "varlo/VlFormatter.h"
#include "varlo/VlPackets.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

using bench::gAllocations;

namespace {

using namespace varlo;

TVlPacketRef<TVlLogEntry> TypicalEntry() {
    auto entry = MakePacket<TVlLogEntry>(ltMessage, viTitle);
    entry->SetAppName("BenchApp");
    entry->SetSessionName("Main");
    entry->SetHostName("buildhost");
    entry->SetTitle("Connection to the order database is back"); // 40 characters
    entry->SetTimestamp(46000.25);
    return entry;
}

// Runs one formatter step per iteration after a warm-up and reports throughput
// and the allocations the loop made.
template <class Step> void Run(benchmark::State& state, TVlLogEntry& entry, Step step) {
    TVlBinaryFormatter formatter;
    TVlMemoryStream out;
    const int64_t packetBytes = formatter.Compile(entry);
    step(formatter, out); // warm-up: scratch and output reach their size
    out.SetPosition(0);
    const size_t before = gAllocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        step(formatter, out);
        out.SetPosition(0);
        benchmark::DoNotOptimize(out.Memory());
        benchmark::ClobberMemory();
    }
    const size_t allocations = gAllocations.load(std::memory_order_relaxed) - before;
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * packetBytes);
    state.counters["allocs"] = static_cast<double>(allocations);
    state.counters["packet_bytes"] = static_cast<double>(packetBytes);
}

void BM_CompileLogEntry(benchmark::State& state) {
    auto entry = TypicalEntry();
    Run(state, *entry,
        [&](TVlBinaryFormatter& f, TVlMemoryStream&) { benchmark::DoNotOptimize(f.Compile(*entry)); });
}
BENCHMARK(BM_CompileLogEntry);

void BM_FormatLogEntry(benchmark::State& state) {
    auto entry = TypicalEntry();
    Run(state, *entry, [&](TVlBinaryFormatter& f, TVlMemoryStream& out) { f.Format(*entry, out); });
}
BENCHMARK(BM_FormatLogEntry);

// As a protocol writes when the core has an asynchronous protocol: under the packet lock.
void BM_FormatThreadSafeLogEntry(benchmark::State& state) {
    auto entry = TypicalEntry();
    entry->SetThreadSafe(true);
    Run(state, *entry, [&](TVlBinaryFormatter& f, TVlMemoryStream& out) {
        TVlPacketLock lock(*entry);
        f.Format(*entry, out);
    });
}
BENCHMARK(BM_FormatThreadSafeLogEntry);

} // namespace
