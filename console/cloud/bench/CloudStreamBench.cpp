// Typical log entries streamed through TLS from a local fake packet sender into the
// cloud listener (handshake, "OK" per packet, packet reader, scheduler queue), in
// chunks of 100 entries. The dispatcher's throttle sleeps are left out, so the figure
// is what the stream and the reader sustain, not what the console's views take.
// Goal: 500,000 entries a second.
#include <benchmark/benchmark.h>

#include <chrono>

#include "CloudTestSupport.h"
#include "cloud/CloudIntegrationUnit.h"

using namespace cloud;
using namespace cloud_test;

namespace {

class TNoThrottle : public console::TDispatchTiming {
public:
    void Sleep(uint32_t) override {}
};

void BM_CloudStreamEntries(benchmark::State& state) {
    constexpr int kPerChunk = 100;
    const int chunks = static_cast<int>(state.range(0)) / kPerChunk;
    std::vector<QByteArray> entries;
    for (int i = 0; i < kPerChunk; ++i)
        entries.push_back(EntryBytes(0, QStringLiteral("Processing order %1 of customer 4711").arg(i)));
    const QByteArray chunk = ChunkBytes(entries);
    QByteArray stream;
    for (int i = 0; i < chunks; ++i) stream += chunk;
    stream += EntryBytes(300, "next", "id=n\nside=NEXT");
    for (auto _ : state) {
        TFakePacketSender sender("localhost", [&](TSenderSide& side, int) {
            side.ReadLine();
            side.Write("banner\r\n");
            side.ReadLine();
            side.Write(stream);
            side.Read(2 * static_cast<size_t>(chunks + 1));
            side.CloseNotify();
        });
        console::TPacketDispatcher dispatcher(std::make_shared<TNoThrottle>());
        std::atomic<bool> done{false};
        int64_t drained = 0;
        std::thread drain([&] {
            // As the console takes them: the whole queue at once, freed outside the lock.
            while (!done.load()) {
                std::vector<std::unique_ptr<console::TPacket>> batch = dispatcher.TakeAll();
                drained += static_cast<int64_t>(batch.size());
                if (batch.empty())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        TCloudIntegrationListener listener("KEY", "f", 0, 0, "localhost", sender.Port(), dispatcher, nullptr);
        listener.Start();
        listener.WaitFor();
        done = true;
        drain.join();
        dispatcher.Lock();
        while (dispatcher.Dequeue()) ++drained;
        dispatcher.Unlock();
        if (drained != static_cast<int64_t>(chunks) * kPerChunk) state.SkipWithError("entries lost");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CloudStreamEntries)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
