// Reception throughput: one library TCP client into the project, compared with a
// plain 2-byte ping-pong over loopback (the round-trip limit of an answered packet);
// and four local-socket clients into the project. The main thread pumps the event
// loop that runs the dispatcher's batches, as the console's main window does.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <thread>

#include "console/PipeServerUnit.h"
#include "console/ProjectUnit.h"
#include "console/TcpListenerUnit.h"
#include "platform/LocalSocket.h"
#include "varlo/VlPackets.h"
#include "varlo/VlPipeProtocol.h"
#include "varlo/VlTcpProtocol.h"

namespace {

using namespace console;

// Creates the application once and keeps argc and argv in statics, because Qt requires them to
// stay valid while the application lives. Ignoring SIGPIPE makes a write to a closed peer fail
// with an error instead of ending the process.
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "ReceptionBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
}

// Each benchmark builds one entry and writes that same object on every send.
varlo::TVlPacketRef<varlo::TVlLogEntry> Message() {
    auto entry = varlo::MakePacket<varlo::TVlLogEntry>(varlo::ltMessage, varlo::viTitle);
    entry->SetTitle("a typical log entry title of some length");
    entry->SetSessionName("Main");
    entry->SetAppName("bench");
    entry->SetHostName("host");
    return entry;
}

// Batch handler into a project; records the longest batch of at least 1,000 packets per 1,000.
struct TIntake {
    TProject Project;
    double WorstMsPer1000 = 0;
    void Attach(TPacketDispatcher& dispatcher) {
        // Each dispatch takes every queued packet and adds it inside one BeginUpdate/EndUpdate
        // pair. The timer covers the take, the adds and the update.
        dispatcher.SetOnDispatch([this](TPacketDispatcher& d) {
            QElapsedTimer timer;
            timer.start();
            std::vector<std::unique_ptr<TPacket>> taken = d.TakeAll();
            Project.BeginUpdate();
            for (auto& packet : taken)
                Project.NewPacket(std::move(packet));
            Project.EndUpdate();
            // Only batches of 1,000 or more count, scaled to 1,000 packets. For example, 2,500
            // packets in 5 ms give 5 × 1000 / 2500 = 2 ms.
            if (taken.size() >= 1000)
                WorstMsPer1000 =
                    std::max(WorstMsPer1000, timer.nsecsElapsed() / 1e6 * 1000.0 / static_cast<double>(taken.size()));
            // The store would grow without bound over the run.
            if (Project.Packets().Count() > 200000)
                Project.ClearAll();
        });
    }
};

// Each processEvents call waits at most 5 ms, so done is checked again at least that often. Since
// done is polled while other threads run, it should read only atomics.
void PumpUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A raw loopback socket, with no console in between, answers each 2 bytes with "OK". The time per
// iteration is one bare round trip.
void BM_PingPong2Bytes(benchmark::State& state) {
    platform::ListeningSocket listener;
    // Port 0 lets the system choose a free port, which Port() then reports.
    listener.ListenTcpLoopback(0);
    std::thread server([&] {
        platform::Socket s = listener.Accept(10000);
        char b[2];
        // The server loop can end only through an exception, so the client is closed before the
        // join; otherwise the join would not return.
        try {
            for (;;) {
                s.ReceiveExact(b, 2);
                s.SendAll("OK", 2);
            }
        } catch (...) {
        }
    });
    platform::Socket client = platform::Socket::ConnectTcp("127.0.0.1", listener.Port(), 5000);
    char b[2];
    for (auto _ : state) {
        client.SendAll("PP", 2);
        client.ReceiveExact(b, 2);
    }
    client.Close();
    server.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PingPong2Bytes)->UseRealTime();

// The iteration ends once the sender has written its 2,000 packets, not once they are stored. The
// dispatcher may still hold packets when the main thread stops pumping.
void BM_TcpClientIntoProject(benchmark::State& state) {
    EnsureApplication();
    TPacketDispatcher dispatcher;
    TIntake intake;
    intake.Attach(dispatcher);
    dispatcher.Start();
    TTcpListener listener(dispatcher);
    listener.SetPort(0);
    listener.SetActive(true);
    varlo::TVlTcpProtocol protocol;
    // BoundPort gives the port the system picked for port 0.
    protocol.Initialize("port=" + std::to_string(listener.BoundPort()) + ", timeout=5000");
    protocol.SetNames("host", "bench");
    protocol.Connect();
    auto entry = Message();
    constexpr int kBlock = 2000;
    for (auto _ : state) {
        std::atomic<bool> sent{false};
        // Each iteration uses one protocol object from a new thread. The join before the next
        // iteration starts keeps the threads from overlapping on it.
        std::thread sender([&] {
            for (int i = 0; i < kBlock; ++i)
                protocol.WritePacket(*entry);
            sent.store(true);
        });
        PumpUntil([&] { return sent.load(); });
        sender.join();
    }
    // Teardown runs client first, then listener, then dispatcher.
    protocol.Disconnect();
    listener.SetActive(false);
    dispatcher.Stop();
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["worst_ms_per_1000"] = intake.WorstMsPer1000;
}
BENCHMARK(BM_TcpClientIntoProject)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FourPipeClientsIntoProject(benchmark::State& state) {
    EnsureApplication();
    QTemporaryDir runtime;
    // The pipe's socket files go into a temporary folder. It is reset to nullopt before the
    // benchmark returns.
    platform::SetLocalSocketRuntimeDirectory(runtime.path().toStdString());
    TPacketDispatcher dispatcher;
    TIntake intake;
    intake.Attach(dispatcher);
    dispatcher.Start();
    TPipeServer server(dispatcher);
    server.SetPipeName("benchpipe");
    server.SetActive(true);
    constexpr int kClients = 4;
    constexpr int kBlock = 5000;
    std::vector<std::unique_ptr<varlo::TVlPipeProtocol>> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.push_back(std::make_unique<varlo::TVlPipeProtocol>());
        clients.back()->Initialize("pipename=benchpipe");
        clients.back()->SetNames("host", "bench");
        clients.back()->Connect();
    }
    auto entry = Message();
    int64_t stored = 0;
    for (auto _ : state) {
        std::atomic<int> done{0};
        std::vector<std::thread> senders;
        for (auto& client : clients)
            senders.emplace_back([&, p = client.get()] {
                for (int i = 0; i < kBlock; ++i)
                    p->WritePacket(*entry);
                done.fetch_add(1);
            });
        // Until the console has taken in everything sent: it must keep up.
        PumpUntil([&] { return done.load() == kClients && dispatcher.Count() == 0; });
        for (auto& sender : senders)
            sender.join();
        // Each iteration adds 4 × 5,000 = 20,000 packets, and this total becomes the items
        // processed.
        stored += kClients * kBlock;
    }
    for (auto& client : clients)
        client->Disconnect();
    server.SetActive(false);
    dispatcher.Stop();
    platform::SetLocalSocketRuntimeDirectory(std::nullopt);
    state.SetItemsProcessed(stored);
    state.counters["worst_ms_per_1000"] = intake.WorstMsPer1000;
}
BENCHMARK(BM_FourPipeClientsIntoProject)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
