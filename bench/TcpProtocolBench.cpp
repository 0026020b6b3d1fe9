// The synchronous TCP protocol against the physical limit of a protocol that waits
// for every answer: a plain ping-pong over loopback that sends the same number of
// bytes per packet and reads a 2-byte answer, with a server that reads and answers
// just as the fake console does (one buffered receive, one 2-byte send per packet).
//
// BM_TcpProtocolSync/N: TVlTcpProtocol::WritePacket of a log entry with an N-character
// title (40: 115 bytes on the wire) to the tests' fake console on 127.0.0.1.
// BM_PingPongLimit/N: raw send/recv of as many bytes and a 2-byte answer. Compare
// items_per_second at the same N; the goal is >= 80 %.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../library/tests/FakeConsole.cpp"
#include "platform/Socket.h"
#include "varlo/VlFormatter.h"
#include "varlo/VlPackets.h"
#include "varlo/VlTcpProtocol.h"

namespace {

using namespace varlo;

// A log entry whose title has titleLength characters (40: 115 bytes on the wire).
TVlPacketRef<TVlLogEntry> Entry(size_t titleLength) {
    auto entry = MakePacket<TVlLogEntry>(ltMessage, viTitle);
    std::string title = "Processing request 4711 for user account";
    title.resize(titleLength, '.');
    entry->SetTitle(title);
    entry->SetAppName("BenchApp");
    entry->SetSessionName("Main");
    entry->SetHostName("buildhost");
    entry->SetTimestamp(45000.5);
    entry->SetLevel(lvMessage);
    return entry;
}

size_t WireSize(const TVlPacket& packet) {
    TVlBinaryFormatter formatter;
    return static_cast<size_t>(formatter.Compile(packet));
}

void BM_TcpProtocolSync(benchmark::State& state) {
    varlo_test::TFakeConsole console(varlo_test::TFakeConsole::ftTcp);
    console.SetRecordBodies(false);
    console.Start();
    TVlTcpProtocol protocol;
    protocol.Initialize("port=" + std::to_string(console.Port()) + ", timeout=5000");
    protocol.SetNames("buildhost", "BenchApp");
    protocol.Connect();
    if (!protocol.Connected()) {
        state.SkipWithError("connect failed");
        return;
    }
    auto entry = Entry(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        protocol.WritePacket(*entry);
    state.SetItemsProcessed(state.iterations());
    state.counters["packet_bytes"] = static_cast<double>(WireSize(*entry));
    protocol.Disconnect();
}
BENCHMARK(BM_TcpProtocolSync)->Arg(40)->Arg(4000)->Arg(32000)->UseRealTime();

void BM_PingPongLimit(benchmark::State& state) {
    const size_t size = WireSize(*Entry(static_cast<size_t>(state.range(0))));
    platform::ListeningSocket listener;
    listener.ListenTcpLoopback(0);
    std::thread server([&] {
        platform::Socket peer = listener.Accept(5000);
        std::vector<uint8_t> buffer(64 * 1024);
        size_t have = 0;
        for (;;) {
            while (have < size) {
                ssize_t n = recv(peer.Handle(), buffer.data() + have, buffer.size() - have, 0);
                if (n <= 0)
                    return;
                have += static_cast<size_t>(n);
            }
            std::memmove(buffer.data(), buffer.data() + size, have - size);
            have -= size;
            if (send(peer.Handle(), "OK", 2, MSG_NOSIGNAL) != 2)
                return;
        }
    });
    platform::Socket client = platform::Socket::ConnectTcp("127.0.0.1", listener.Port(), 5000);
    std::vector<uint8_t> packet(size, 'x');
    for (auto _ : state) {
        if (send(client.Handle(), packet.data(), size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
            state.SkipWithError("send failed");
            break;
        }
        char answer[2];
        size_t got = 0;
        while (got < 2) {
            ssize_t n = recv(client.Handle(), answer + got, 2 - got, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["packet_bytes"] = static_cast<double>(size);
    client.Close();
    server.join();
}
BENCHMARK(BM_PingPongLimit)->Arg(40)->Arg(4000)->Arg(32000)->UseRealTime();

} // namespace
