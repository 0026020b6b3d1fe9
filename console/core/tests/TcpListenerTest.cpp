/*
 * Tests the TCP listener end to end over loopback. Real sockets and client-library connections
 * send packets that pass through the listener into a TPacketDispatcher, and then into a TProject
 * on the main thread. The fixture wires the dispatcher to the project and records the listener's
 * connection log. The tests pump the main thread until the expected packets or log lines appear.
 * They cover ordering across concurrent clients, the packet size limit, malformed and cut-off
 * input, banner handling, shutdown under load, and which addresses get bound.
 */
#include "console/TcpListenerUnit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <mutex>
#include <thread>

#include "ReceptionTestSupport.h"
#include "TestSupport.h"
#include "console/ProjectUnit.h"
#include "varlo/VlPackets.h"
#include "varlo/VlTcpProtocol.h"

namespace {

using namespace console;
using namespace reception_test;
using testing_support::Bytes;

struct TLogLine {
    QString Text;
    TConnectionLogType Type;
    QString Client;
};

// A listener on an ephemeral loopback port whose packets reach a project on the
// main thread through a running dispatcher, with its connection log recorded.
class TcpListener : public ::testing::Test {
protected:
    void SetUp() override {
        // SIGPIPE is ignored so that writes to a socket closed by the other side fail with an
        // error instead of ending the process.
        std::signal(SIGPIPE, SIG_IGN);
        EnsureApplication();
        // Each dispatch moves every queued packet into the project within one
        // BeginUpdate/EndUpdate pair.
        FDispatcher.SetOnDispatch([this](TPacketDispatcher& d) {
            std::vector<std::unique_ptr<TPacket>> taken = d.TakeAll();
            FProject.BeginUpdate();
            for (auto& packet : taken)
                FProject.NewPacket(std::move(packet));
            FProject.EndUpdate();
        });
        FDispatcher.Start();
        // Port 0 lets the system pick a free port, and BoundPort reports it afterwards.
        FListener.SetPort(0);
        // Log lines are appended under FLogLock because the test thread reads FLog while the
        // listener is running.
        FListener.SetOnLog([this](const QString& text, TConnectionLogType type, const QString& client) {
            std::lock_guard guard(FLogLock);
            FLog.push_back({text, type, client});
        });
        FListener.SetActive(true);
    }
    void TearDown() override {
        // The listener is deactivated before the dispatcher stops, so no connection hands packets
        // to a stopped dispatcher.
        FListener.SetActive(false);
        FDispatcher.Stop();
    }

    std::vector<TLogLine> Log() {
        std::lock_guard guard(FLogLock);
        // Returns a copy, so callers can iterate without holding the lock.
        return FLog;
    }
    bool LogHas(const QString& text, TConnectionLogType type) {
        for (const TLogLine& line : Log())
            if (line.Text == text && line.Type == type)
                return true;
        return false;
    }
    int CountLog(TConnectionLogType type) {
        int n = 0;
        for (const TLogLine& line : Log())
            n += line.Type == type;
        return n;
    }
    std::vector<QString> Titles() {
        std::vector<QString> titles;
        for (int32_t i = 0; i < FProject.Packets().Count(); ++i)
            if (FProject.Packets().Packets(i)->PacketType() == ptLogEntry)
                titles.push_back(static_cast<TLogEntry*>(FProject.Packets().Packets(i))->Title());
        return titles;
    }
    // A raw client past the handshake.
    platform::Socket Connect(const std::string& banner = "raw client") {
        // The handshake is the console sending its banner line and the client answering with one
        // line of its own.
        platform::Socket socket = platform::Socket::ConnectTcp("127.0.0.1", FListener.BoundPort(), 5000);
        EXPECT_EQ(socket.ReceiveLine(), kConsoleBanner);
        socket.SendLine(banner);
        return socket;
    }
    static void ExpectOk(platform::Socket& socket) {
        // The console answers each packet it reads with the two bytes "OK".
        char answer[2] = {};
        socket.ReceiveExact(answer, 2);
        EXPECT_EQ(std::string(answer, 2), "OK");
    }
    static Bytes Entry(const std::string& title) {
        // Packet type 4 carrying a log entry body, the type that Titles later finds as ptLogEntry.
        return Bytes().Packet(4, testing_support::LogEntryBody(4, "app", "Main", title, "host"));
    }

    TPacketDispatcher FDispatcher;
    TProject FProject;
    TTcpListener FListener{FDispatcher};
    std::mutex FLogLock;
    std::vector<TLogLine> FLog;
};

std::unique_ptr<varlo::TVlTcpProtocol> LibraryClient(uint16_t port, const std::string& app) {
    auto protocol = std::make_unique<varlo::TVlTcpProtocol>();
    // The protocol is configured from an options string holding the port and a 5000 timeout.
    protocol->Initialize("port=" + std::to_string(port) + ", timeout=5000");
    protocol->SetNames("host", app);
    return protocol;
}

varlo::TVlPacketRef<varlo::TVlLogEntry> Message(const std::string& title, const std::string& app) {
    auto entry = varlo::MakePacket<varlo::TVlLogEntry>(varlo::ltMessage, varlo::viTitle);
    entry->SetTitle(title);
    entry->SetSessionName("Main");
    entry->SetAppName(app);
    entry->SetHostName("host");
    entry->SetColor(varlo::clDefaultColor);
    return entry;
}

TEST_F(TcpListener, SeveralLibraryClientsDeliverEveryPacketInOrderAndAreLogged) {
    constexpr int kClients = 4;
    constexpr int kPackets = 200;
    std::vector<std::thread> senders;
    for (int c = 0; c < kClients; ++c)
        senders.emplace_back([this, c] {
            std::string app = "app" + std::to_string(c);
            auto protocol = LibraryClient(FListener.BoundPort(), app);
            protocol->Connect();
            for (int i = 0; i < kPackets; ++i)
                protocol->WritePacket(*Message(std::to_string(i), app));
            protocol->Disconnect();
        });
    for (auto& sender : senders)
        sender.join();
    // The senders finish before the main thread pumps, so all 800 packets are delivered through
    // dispatches on this thread.
    ASSERT_TRUE(PumpUntil([&] { return FProject.Packets().Count() == kClients * kPackets; }));
    // Packets from different apps may interleave. Within each app the titles must run 0, 1, 2 and
    // so on, which next checks per app.
    std::map<QString, int> next;
    for (int32_t i = 0; i < FProject.Packets().Count(); ++i) {
        auto* entry = static_cast<TLogEntry*>(FProject.Packets().Packets(i));
        EXPECT_EQ(entry->Title(), QString::number(next[entry->AppName()]++))
            << entry->AppName().toStdString();
    }
    EXPECT_EQ(next.size(), static_cast<size_t>(kClients));
    EXPECT_TRUE(PumpUntil([&] { return CountLog(clDisconnect) == kClients; }));
    EXPECT_EQ(CountLog(clConnect), kClients);
    // The client-library handshake line appears in the log as the connect text.
    EXPECT_TRUE(LogHas("Client connected: Varlo Pellan Library v$VLVERSION", clConnect));
    EXPECT_TRUE(Log().front().Client.startsWith("127.0.0.1:"));
    EXPECT_EQ(FListener.ClientCount(), 0);
    EXPECT_EQ(FDispatcher.ClientCount(), 0);
}

TEST_F(TcpListener, OverSizePacketIsAnsweredAndSkippedAndTheNextIsRead) {
    FListener.SetActive(false);
    FListener.SetEnablePacketSizeLimit(true);
    // The limit is changed while inactive and then reactivated, so it is in force when the client
    // connects.
    FListener.SetPacketSizeLimit(100);
    FListener.SetActive(true);
    platform::Socket socket = Connect();
    // The string payload of 101 characters exceeds the 100-byte limit. It is still answered with
    // OK and then skipped.
    Bytes big = Bytes().Packet(4, Bytes().Str(std::string(101, 'x')));
    socket.SendAll(big.Data().constData(), static_cast<size_t>(big.Size()));
    ExpectOk(socket);
    Bytes next = Entry("next");
    socket.SendAll(next.Data().constData(), static_cast<size_t>(next.Size()));
    ExpectOk(socket);
    ASSERT_TRUE(PumpUntil([&] { return Titles() == std::vector<QString>{"next"}; }));
    EXPECT_EQ(CountLog(clWarning), 1);
    // The warning text gives the offending size, 101.
    EXPECT_TRUE(Log()[1].Text.startsWith("Discarded packet: ")) << Log()[1].Text.toStdString();
    EXPECT_TRUE(Log()[1].Text.contains("101"));
}

TEST_F(TcpListener, SizeLimitSetWhileAClientIsConnectedAppliesToItsNextPacket) {
    platform::Socket socket = Connect();
    Bytes big = Entry(std::string(200, 'x'));
    socket.SendAll(big.Data().constData(), static_cast<size_t>(big.Size()));
    ExpectOk(socket);
    ASSERT_TRUE(PumpUntil([&] { return Titles().size() == 1; }));
    // Set on this thread while the connection's thread reads.
    FListener.SetPacketSizeLimit(100);
    FListener.SetEnablePacketSizeLimit(true);
    socket.SendAll(big.Data().constData(), static_cast<size_t>(big.Size()));
    ExpectOk(socket);
    EXPECT_TRUE(PumpUntil([&] { return CountLog(clWarning) == 1; }));
    // Turning the limit off lets the same oversized packet through, and the warning count stays at
    // 1.
    FListener.SetEnablePacketSizeLimit(false);
    socket.SendAll(big.Data().constData(), static_cast<size_t>(big.Size()));
    ExpectOk(socket);
    EXPECT_TRUE(PumpUntil([&] { return Titles().size() == 2; }));
    EXPECT_EQ(CountLog(clWarning), 1);
}

TEST_F(TcpListener, MalformedPacketEndsOnlyThatClient) {
    platform::Socket good = Connect("good");
    platform::Socket bad = Connect("bad");
    Bytes header = Entry("first");
    good.SendAll(header.Data().constData(), static_cast<size_t>(header.Size()));
    ExpectOk(good);
    // A packet header of type 4 with a negative length of -5.
    Bytes negative = Bytes().U16(4).I32(-5);
    bad.SendAll(negative.Data().constData(), static_cast<size_t>(negative.Size()));
    char byte;
    // A read of 0 bytes means the console closed this connection.
    EXPECT_EQ(bad.ReceiveSome(&byte, 1), 0u); // closed by the console
    Bytes second = Entry("second");
    good.SendAll(second.Data().constData(), static_cast<size_t>(second.Size()));
    ExpectOk(good);
    ASSERT_TRUE(PumpUntil([&] { return Titles().size() == 2; }));
    EXPECT_EQ(Titles(), (std::vector<QString>{"first", "second"}));
    EXPECT_EQ(CountLog(clError), 1);
    EXPECT_TRUE(PumpUntil([&] { return CountLog(clDisconnect) == 1; }));
    // The good client is still connected, and only the bad one was counted as disconnected with an
    // error.
    EXPECT_EQ(FListener.ClientCount(), 1);
}

TEST_F(TcpListener, LogHeaderIsAnsweredButNotQueuedAndAVanishedClientIsLogged) {
    platform::Socket socket = Connect();
    // A type 7 header packet gets its OK answer but adds nothing to the project.
    Bytes header = Bytes().Packet(7, Bytes().Str("hostname=h\r\nappname=a\r\n"));
    socket.SendAll(header.Data().constData(), static_cast<size_t>(header.Size()));
    ExpectOk(socket);
    Bytes half = Entry("cut");
    // Half an entry followed by a close counts as a plain disconnect, not an error.
    socket.SendAll(half.Data().constData(), static_cast<size_t>(half.Size() / 2));
    socket.Close(); // in mid-packet
    ASSERT_TRUE(PumpUntil([&] { return CountLog(clDisconnect) == 1; }));
    EXPECT_EQ(FProject.Packets().Count(), 0);
    EXPECT_EQ(CountLog(clError), 0);
    EXPECT_EQ(FDispatcher.ClientCount(), 0);
}

TEST_F(TcpListener, OverlongOrMissingBannerLineDisconnectsWithoutCounting) {
    {
        platform::Socket socket = platform::Socket::ConnectTcp("127.0.0.1", FListener.BoundPort(), 5000);
        EXPECT_EQ(socket.ReceiveLine(), kConsoleBanner);
        // kMaxBannerLength + 1 characters with no line end exceed the banner limit, and the
        // console closes the socket.
        std::string line(kMaxBannerLength + 1, 'b');
        socket.SendAll(line.data(), line.size());
        char byte;
        EXPECT_EQ(socket.ReceiveSome(&byte, 1), 0u);
    }
    FListener.SetActive(false);
    // With a 50 ms banner timeout, a client that never sends a banner line is closed.
    FListener.SetBannerTimeout(50);
    FListener.SetActive(true);
    platform::Socket silent = platform::Socket::ConnectTcp("127.0.0.1", FListener.BoundPort(), 5000);
    EXPECT_EQ(silent.ReceiveLine(), kConsoleBanner);
    char byte;
    EXPECT_EQ(silent.ReceiveSome(&byte, 1), 0u); // closed after the time-out
    // Connections that fail the handshake are never logged as connected or counted as clients.
    EXPECT_EQ(CountLog(clConnect), 0);
    EXPECT_EQ(FListener.ClientCount(), 0);
    EXPECT_EQ(FDispatcher.ClientCount(), 0);
}

TEST_F(TcpListener, StoppingUnderFullLoadWithABatchInFlightNeverDeadlocks) {
    std::atomic<bool> run{true};
    std::vector<std::thread> senders;
    std::atomic<int> connected{0};
    for (int c = 0; c < 3; ++c)
        senders.emplace_back([&, c] {
            auto protocol = LibraryClient(FListener.BoundPort(), "load" + std::to_string(c));
            try {
                protocol->Connect();
                connected.fetch_add(1);
                for (int i = 0; i < 100000 && run.load(); ++i)
                    protocol->WritePacket(*Message("x", "load"));
            } catch (const std::exception&) {
            }
        });
    // Waits until all three senders are connected and the dispatcher holds queued packets.
    bool loaded = PumpUntil([&] { return connected.load() == 3 && FDispatcher.Count() > 0; });
    // From now on the main thread does not pump: a batch waits for it while the
    // senders go on.
    bool inFlight = loaded && WaitWithoutPumping([&] { return FDispatcher.WaitsForMainThread(); });
    // Shutdown runs while the senders are still writing and a batch is waiting for the main
    // thread. Both calls must return without the main thread pumping.
    FListener.SetActive(false);
    FDispatcher.Stop();
    // The senders are stopped only after shutdown, so the load lasts through it.
    run.store(false);
    for (auto& sender : senders)
        sender.join();
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(inFlight);
    EXPECT_EQ(FListener.ClientCount(), 0);
    EXPECT_EQ(FDispatcher.ClientCount(), 0);
}

struct TBindCase {
    const char* Name;
    bool UseAll;
    QStringList Interfaces;
    QStringList Expected;
};

TEST(TcpBindAddresses, FollowTheSettings) {
    const QStringList local{"127.0.0.1", "192.168.5.7", "::1"};
    const TBindCase cases[] = {
        {"all interfaces ignore the list", true, {"192.168.5.7"}, {"0.0.0.0"}},
        {"listed local addresses, in order", false, {"192.168.5.7", "127.0.0.1"}, {"192.168.5.7", "127.0.0.1"}},
        {"an address the machine lacks is skipped", false, {"10.9.9.9", "192.168.5.7"}, {"192.168.5.7"}},
        {"loopback counts even when not listed locally", false, {"127.0.0.1"}, {"127.0.0.1"}},
        {"IPv6 local address", false, {"::1"}, {"::1"}},
        {"duplicates bind once", false, {"127.0.0.1", "127.0.0.1"}, {"127.0.0.1"}},
        {"empty list stays on loopback", false, {}, {"127.0.0.1"}},
        {"nothing usable stays on loopback", false, {"10.9.9.9", "garbage"}, {"127.0.0.1"}},
    };
    for (const TBindCase& c : cases)
        EXPECT_EQ(TcpBindAddresses(c.UseAll, c.Interfaces, local), c.Expected) << c.Name;
}

bool Answers(const std::string& address, uint16_t port) {
    try {
        platform::Socket socket = platform::Socket::ConnectTcp(address, port, 5000);
        // Answering means a connection succeeds and the console's banner line arrives.
        return socket.ReceiveLine() == kConsoleBanner;
    } catch (const platform::SocketError&) {
        return false;
    }
}

TEST(TcpListenerBinding, ListensOnEachGivenAddressOnOnePortAndNowhereElse) {
    std::signal(SIGPIPE, SIG_IGN);
    TPacketDispatcher dispatcher;
    TTcpListener listener(dispatcher);
    listener.SetPort(0);
    listener.SetAddresses({"127.0.0.1", "127.0.0.2"});
    listener.SetActive(true);
    const uint16_t port = listener.BoundPort();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(Answers("127.0.0.1", port));
    EXPECT_TRUE(Answers("127.0.0.2", port));
    // Nothing listens on an address that was not given, even though it is a loopback address.
    EXPECT_FALSE(Answers("127.0.0.3", port));
    listener.SetActive(false);
    // Once inactive, the listener no longer answers on any address it had bound.
    EXPECT_FALSE(Answers("127.0.0.2", port));
}

TEST(TcpListenerBinding, OnlyTheSecondLoopbackAddress) {
    TPacketDispatcher dispatcher;
    TTcpListener listener(dispatcher);
    listener.SetPort(0);
    listener.SetAddresses({"127.0.0.2"});
    listener.SetActive(true);
    EXPECT_TRUE(Answers("127.0.0.2", listener.BoundPort()));
    EXPECT_FALSE(Answers("127.0.0.1", listener.BoundPort()));
}

TEST(TcpListenerBinding, AFailedAddressLeavesNothingListening) {
    TPacketDispatcher dispatcher;
    TTcpListener listener(dispatcher);
    listener.SetPort(0);
    listener.SetAddresses({"127.0.0.1", "not-an-address"});
    // The second address cannot be used, so activation throws. The address that did bind is
    // released, and BoundPort goes back to 0.
    EXPECT_THROW(listener.SetActive(true), platform::SocketError);
    EXPECT_FALSE(listener.Active());
    EXPECT_EQ(listener.BoundPort(), 0);
}

} // namespace
