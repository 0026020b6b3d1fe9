// The console's packet reader from memory on typical log entries (60-character
// title, short names, no data), compared with memcpy of the same bytes; and the heap
// memory a stored log entry holds once read (names interned, titles unique).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <memory>
#include <vector>

#include "console/LogEntryUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"

using namespace console;

namespace {

// Each benchmark reads this many entries per iteration, and the per-entry counters divide by it.
constexpr int kEntries = 10000;

// Appends count serialized entries to one buffer, so the reader can consume them back to back.
QByteArray TypicalLog(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        TLogEntry entry;
        entry.SetLogEntryType(100);
        entry.SetViewerId(0);
        entry.SetAppName(QStringLiteral("OrderService"));
        entry.SetSession(QStringLiteral("Main"));
        entry.SetHostname(QStringLiteral("build-host-01"));
        // 60 characters, unique per entry.
        entry.SetTitle(QStringLiteral("Order %1 processed for customer account in region west")
                           .arg(i, 7, 10, QChar('0')));
        entry.SetProcessId(4242);
        entry.SetThreadId(4243);
        entry.SetTime(45000.0 + i / 86400.0);
        entry.SaveToBytes(bytes);
    }
    return bytes;
}

struct TPool {
    // A TPool instance scopes the global string pool: it is initialized on construction and shut
    // down on destruction.
    TPool() { inhouse::TOstrelStringPool::Initialize(262144); }
    ~TPool() { inhouse::TOstrelStringPool::Shutdown(); }
};

void BM_ReadLogEntriesFromMemory(benchmark::State& state) {
    TPool pool;
    const QByteArray bytes = TypicalLog(kEntries);
    for (auto _ : state) {
        // A new reader each iteration restarts reading at the buffer's start.
        TMemoryReader reader(bytes.constData(), size_t(bytes.size()));
        for (int i = 0; i < kEntries; ++i) {
            // Each packet is destroyed at the end of the loop body; DoNotOptimize keeps the read
            // from being discarded.
            auto packet = TPacketFactory::GetPacketFromStream(reader, true, int64_t(bytes.size()));
            benchmark::DoNotOptimize(packet.get());
        }
        // The pool is cleared outside the timed part, so only reading is measured.
        state.PauseTiming();
        inhouse::TOstrelStringPool::Clear(); // unique titles would grow the pool forever
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["bytes_per_packet"] = double(bytes.size()) / kEntries;
}
BENCHMARK(BM_ReadLogEntriesFromMemory)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State& state) {
    const QByteArray bytes = TypicalLog(kEntries);
    std::vector<char> target(size_t(bytes.size()));
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.constData(), size_t(bytes.size()));
        // ClobberMemory forces the copy to count as observable, so it is not optimized away.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

// Heap bytes in use (chunks with their overhead) per stored entry.
void BM_MemoryPerStoredLogEntry(benchmark::State& state) {
    const QByteArray bytes = TypicalLog(kEntries);
    for (auto _ : state) {
        // Created inside the loop, so each of the three iterations starts with an empty pool.
        TPool pool;
        std::vector<std::unique_ptr<TPacket>> store;
        // The store's buffer is reserved before the first heap reading, so its size stays out of
        // the difference.
        store.reserve(kEntries);
        // mallinfo2's uordblks is glibc's count of heap bytes in allocated chunks.
        size_t before = mallinfo2().uordblks;
        TMemoryReader reader(bytes.constData(), size_t(bytes.size()));
        for (int i = 0; i < kEntries; ++i) {
            store.push_back(TPacketFactory::GetPacketFromStream(reader, true, int64_t(bytes.size())));
        }
        size_t withPool = mallinfo2().uordblks;
        // Clearing the pool frees the interned strings, so the next reading leaves only the
        // entries themselves.
        inhouse::TOstrelStringPool::Clear();
        size_t entriesOnly = mallinfo2().uordblks;
        // sizeof(void*) adds each entry's unique_ptr slot in the store, which was allocated before
        // the first reading.
        state.counters["bytes_per_entry_with_pool"] = double(withPool - before) / kEntries + sizeof(void*);
        state.counters["bytes_per_entry"] = double(entriesOnly - before) / kEntries + sizeof(void*);
        state.counters["sizeof_TLogEntry"] = double(sizeof(TLogEntry));
    }
}
BENCHMARK(BM_MemoryPerStoredLogEntry)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
