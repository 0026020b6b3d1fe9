/*
 * Tests the TCP log protocol against a fake console that listens on a local port. They cover the
 * banner and log-header handshake, the order and wire format of entries, and what a console that
 * closes, stays silent or restarts does to a write. They also cover reconnect timing, backlog and
 * async modes, the bare TCP client's misuse errors, and option parsing. The fixture starts the
 * console in SetUp and gives every protocol that console's port, a 5000 ms timeout and a fake
 * clock, so reconnect intervals pass only when a test advances the clock. Failures are read
 * through ProtocolErrorOf, where an empty string means the call reported nothing.
 */
#include "varlo/VlTcpProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>

#include "FakeConsole.h"
#include "LiveProtocolSupport.h"
#include "varlo/Varlo.Core.h"

namespace {

using namespace varlo;
using namespace varlo_test;

// Both a console that drops the socket instead of answering and a silent console past the timeout
// report this text.
constexpr const char* kClosed = "Socket connection has been unexpectedly closed";

class TcpProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_DFL); // a send without MSG_NOSIGNAL would end the test binary
        FConsole.Start();
    }

    // Extra options, such as reconnect or backlog settings, go in the second string after the
    // fixed port and timeout.
    std::unique_ptr<TVlTcpProtocol> Make(const std::string& options = "") {
        return MakeProtocol<TVlTcpProtocol>("port=" + std::to_string(FConsole.Port()) + ", timeout=5000",
                                            options, FClock);
    }
    std::vector<std::string> Titles() const { return LogEntryTitles(FConsole); }

    TFakeConsole FConsole{TFakeConsole::ftTcp};
    // The protocol measures reconnect intervals on this clock, so the tests advance time
    // explicitly.
    TFakeClock FClock;
};

TEST_F(TcpProtocol, HandshakeSendsBannerAndLogHeaderAndWaitsForTheAnswer) {
    auto protocol = Make();
    // Connect returns only after the answer to the log header: the packet is recorded by then.
    protocol->Connect();
    ASSERT_TRUE(protocol->Connected());
    EXPECT_EQ(FConsole.ClientBanners(), std::vector<std::string>{"Varlo Pellan Library v$VLVERSION\n"});
    std::vector<TFakePacket> packets = FConsole.Packets();
    // The banner is a text line, not a packet, so the log header is the only packet recorded after
    // the handshake.
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].Type, kWireLogHeader);
    EXPECT_EQ(LogHeaderContent(packets[0]), "hostname=host\r\nappname=app\r\n");
}

TEST_F(TcpProtocol, PacketsArriveInOrderInTheWireFormat) {
    auto protocol = Make();
    protocol->Connect();
    auto first = MakeMessage("first");
    auto second = MakeMessage(std::string(20000, 'x')); // larger than the 8 KiB buffer
    protocol->WritePacket(*first);
    protocol->WritePacket(*second);
    std::vector<TFakePacket> packets = FConsole.Packets();
    // Three packets arrive: the handshake's log header plus the two entries. The 20000-byte body
    // arrives whole as one packet.
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1].Type, kWireLogEntry);
    EXPECT_EQ(packets[1].Body, WireBody(*first));
    EXPECT_EQ(packets[2].Body, WireBody(*second));
}

TEST_F(TcpProtocol, AnswerInTwoPiecesCompletesTheWrite) {
    auto protocol = Make();
    protocol->Connect();
    // With fbSplitAnswer the console sends each answer in two pieces. A write must read until the
    // answer is complete, and all three writes still use the single connection.
    FConsole.SetBehaviour(TFakeConsole::fbSplitAnswer);
    for (const char* title : {"a", "b", "c"})
        EXPECT_EQ(ProtocolErrorOf([&] { protocol->WritePacket(*MakeMessage(title)); }), "");
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(FConsole.ConnectionCount(), 1u);
}

TEST_F(TcpProtocol, ConsoleClosingInsteadOfAnsweringFailsTheWrite) {
    auto protocol = Make();
    protocol->Connect();
    FConsole.SetBehaviour(TFakeConsole::fbClose);
    std::string name;
    // The optional second argument receives the name of the protocol that failed.
    EXPECT_EQ(ProtocolErrorOf([&] { protocol->WritePacket(*MakeMessage("lost")); }, &name), kClosed);
    EXPECT_EQ(name, "tcp");
    EXPECT_FALSE(protocol->Connected());
    // Without reconnect the protocol stays down: later packets are dropped quietly.
    FConsole.SetBehaviour(TFakeConsole::fbNormal);
    // Sixty seconds would exceed any reconnect interval. Even so, without reconnect=true no new
    // connection is opened, and the count stays at 1.
    FClock.Advance(60000);
    EXPECT_EQ(ProtocolErrorOf([&] { protocol->WritePacket(*MakeMessage("dropped")); }), "");
    EXPECT_EQ(FConsole.ConnectionCount(), 1u);
}

TEST_F(TcpProtocol, WithReconnectTheNextPacketOpensANewConnection) {
    auto protocol = Make("reconnect=true");
    protocol->Connect();
    FConsole.SetBehaviour(TFakeConsole::fbClose);
    EXPECT_EQ(ProtocolErrorOf([&] { protocol->WritePacket(*MakeMessage("lost")); }), kClosed);
    FConsole.SetBehaviour(TFakeConsole::fbNormal);
    EXPECT_EQ(ProtocolErrorOf([&] { protocol->WritePacket(*MakeMessage("after")); }), "");
    ASSERT_EQ(FConsole.ConnectionCount(), 2u);
    std::vector<TFakePacket> packets = FConsole.Packets();
    ASSERT_EQ(packets.size(), 4u); // header, lost, header, after
    // The new connection starts with a fresh log header and a second banner. The lost entry is not
    // resent.
    EXPECT_EQ(packets[2].Connection, 2u);
    EXPECT_EQ(packets[2].Type, kWireLogHeader);
    EXPECT_EQ(LogEntryTitle(packets[3]), "after");
    EXPECT_EQ(FConsole.ClientBanners().size(), 2u);
}

TEST_F(TcpProtocol, ReconnectsAtMostOncePerInterval) {
    FConsole.SetBehaviour(TFakeConsole::fbClose); // every attempt fails after the banner
    auto protocol = Make("reconnect=true, reconnect.interval=10");
    EXPECT_EQ(ProtocolErrorOf([&] { protocol->Connect(); }), kClosed); // reported once
    // Wait until the console has registered the first attempt, so the counts below are stable.
    ASSERT_TRUE(FConsole.WaitForConnections(1));

    struct Step {
        uint32_t advanceMs;
        size_t connections;
    } steps[] = {{1000, 1}, {8000, 1}, {1000, 2}, {9999, 2}, {1, 3}};
    for (const Step& step : steps) {
        FClock.Advance(step.advanceMs);
        EXPECT_EQ(ProtocolErrorOf([&] { protocol->WritePacket(*MakeMessage("x")); }), "");
        EXPECT_EQ(FConsole.ConnectionCount(), step.connections);
    }
    FConsole.SetBehaviour(TFakeConsole::fbNormal);
    // A further full interval with a normal console lets the next write reconnect and deliver.
    FClock.Advance(10000);
    protocol->WritePacket(*MakeMessage("delivered"));
    EXPECT_TRUE(protocol->Connected());
    EXPECT_EQ(Titles().back(), "delivered");
}

TEST_F(TcpProtocol, RestartedConsoleOnTheSamePortIsReachedAgain) {
    auto protocol = Make("reconnect=true");
    protocol->Connect();
    protocol->WritePacket(*MakeMessage("before"));
    uint16_t port = FConsole.Port();
    FConsole.Stop();
    // The entry written while the console is down fails with some error. Its exact text is not
    // fixed here.
    EXPECT_EQ(ProtocolErrorOf([&] { protocol->WritePacket(*MakeMessage("in flight")); }).empty(), false);
    FConsole.Start();
    // The restart must reuse the port, since the protocol still dials the old one.
    ASSERT_EQ(FConsole.Port(), port);
    protocol->WritePacket(*MakeMessage("after"));
    // "in flight" is gone, and "after" arrives over a new connection.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"before", "after"}));
}

TEST_F(TcpProtocol, SilentConsoleFailsTheWriteAfterTheTimeout) {
    // The handshake before the silence needs the same time-out: room for a loaded machine.
    auto protocol = Make("timeout=1000");
    protocol->Connect();
    // fbSilent keeps the socket open but never answers. After the 1000 ms timeout the write
    // reports the same closed message, well inside the 5 s bound.
    FConsole.SetBehaviour(TFakeConsole::fbSilent);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ProtocolErrorOf([&] { protocol->WritePacket(*MakeMessage("unanswered")); }), kClosed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(protocol->Connected());
}

TEST_F(TcpProtocol, SilentHandshakeFailsTheConnectAfterTheTimeout) {
    // The console never answers the log header, so Connect must give up after 100 ms rather than
    // hang.
    FConsole.SetSilentHandshake(true);
    auto protocol = Make("timeout=100");
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(ProtocolErrorOf([&] { protocol->Connect(); }), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(protocol->Connected());
}

TEST_F(TcpProtocol, BacklogWithoutKeepOpenConnectsForEachFlush) {
    // Entries are held back until one of error level arrives. The warning below does not trigger a
    // flush.
    auto protocol = Make("backlog.enabled=true, backlog.flushon=error");
    protocol->Connect(); // the transport opens only for a flush
    EXPECT_EQ(FConsole.ConnectionCount(), 0u);
    for (const char* title : {"m1", "m2", "m3"})
        protocol->WritePacket(*MakeMessage(title));
    protocol->WritePacket(*MakeMessage("w", lvWarning));
    EXPECT_EQ(FConsole.ConnectionCount(), 0u);
    protocol->WritePacket(*MakeMessage("e1", lvError));
    // The error entry flushes the four held entries ahead of itself, in the order they were
    // written.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"m1", "m2", "m3", "w", "e1"}));
    // Without a keep-open option the connection closes again after each flush.
    EXPECT_TRUE(FConsole.WaitForDisconnects());

    // The console restarts between flushes; the next flush reaches it all the same.
    FConsole.Stop();
    FConsole.Start();
    protocol->WritePacket(*MakeMessage("m4"));
    protocol->WritePacket(*MakeMessage("e2", lvError));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"m1", "m2", "m3", "w", "e1", "m4", "e2"}));
    // Each flush opened its own connection: two flushes, two connections.
    EXPECT_EQ(FConsole.ConnectionCount(), 2u);
}

TEST_F(TcpProtocol, AsyncProtocolReportsAFailureInsteadOfRaisingAndDrainsOnDisconnect) {
    // The mutex guards the list because the async protocol may call the handler from its own
    // thread.
    auto protocol = Make("async.enabled=true, reconnect=true");
    std::mutex lock;
    std::vector<std::string> errors;
    protocol->SetOnError([&](TVlProtocol&, const EVlProtocolError& e) {
        std::lock_guard guard(lock);
        errors.push_back(e.what());
    });
    protocol->Connect();
    for (int i = 0; i < 5; ++i)
        protocol->WritePacket(*MakeMessage("m" + std::to_string(i)));
    protocol->Disconnect(); // runs what is queued before the transport closes
    EXPECT_EQ(Titles(), (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));

    FConsole.SetBehaviour(TFakeConsole::fbClose);
    protocol->Connect();
    // In async mode the failure does not raise here. It reaches the handler, which is checked only
    // after Disconnect has drained the queue.
    EXPECT_NO_THROW(protocol->WritePacket(*MakeMessage("fails")));
    protocol->Disconnect();
    std::lock_guard guard(lock);
    EXPECT_NE(std::find(errors.begin(), errors.end(), kClosed), errors.end());
}

// Runs the same scenario synchronously and with async enabled. The core builds its protocol from
// the connection string and reports a lost console through its error handler instead of stopping
// logging.
TEST(TcpProtocolInCore, AConsoleThatWentAwayIsAnErrorEventAndLoggingGoesOn) {
    std::signal(SIGPIPE, SIG_DFL);
    for (const char* mode : {"", ", async.enabled=true"}) {
        SCOPED_TRACE(mode);
        TFakeConsole console(TFakeConsole::ftTcp);
        console.Start();
        TVarloCore core("app");
        std::mutex lock;
        std::vector<std::string> errors;
        core.SetOnError([&](TVarloCore&, const std::exception& e) {
            std::lock_guard guard(lock);
            errors.push_back(e.what());
        });
        core.SetConnections("tcp(port=" + std::to_string(console.Port()) + ", timeout=5000, reconnect=true" +
                            mode + ")");
        core.SetEnabled(true);
        core.SendLogEntry(*MakeMessage("before"));
        // Two packets means the connection is up and "before" has been delivered, so stopping the
        // console now cuts an established link.
        ASSERT_TRUE(console.WaitForPackets(2)); // log header and "before"
        console.Stop();
        core.SendLogEntry(*MakeMessage("lost"));
        console.Start();
        core.SendLogEntry(*MakeMessage("after"));
        // Asynchronously "lost" may still reach the restarted console, and a disable while
        // the protocol fails drops what is queued: wait for "after" first.
        EXPECT_TRUE(console.WaitForPacketsThat([](const std::vector<TFakePacket>& packets) {
            return !packets.empty() && packets.back().Type == kWireLogEntry &&
                   LogEntryTitle(packets.back()) == "after";
        }));
        core.SetEnabled(false);
        std::vector<std::string> titles = LogEntryTitles(console);
        // Only the synchronous run guarantees exactly these two titles. Both runs check the first
        // and last title.
        if (mode[0] == 0) {
            EXPECT_EQ(titles, (std::vector<std::string>{"before", "after"}));
        }
        ASSERT_GE(titles.size(), 2u);
        EXPECT_EQ(titles.front(), "before");
        EXPECT_EQ(titles.back(), "after");
        std::lock_guard guard(lock);
        EXPECT_NE(std::find(errors.begin(), errors.end(), kClosed), errors.end());
    }
}

TEST(TcpClient, MisuseFailsWithItsMessage) {
    TFakeConsole console(TFakeConsole::ftTcp);
    console.Start();
    TVlTcpClient client("127.0.0.1", console.Port(), 5000);
    auto messageOf = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const EVarloError& e) {
            return e.what();
        }
        return {};
    };
    char c;
    // Before Connect, Receive and Send fail with the same message, while SetTimeout fails on the
    // missing handle.
    EXPECT_EQ(messageOf([&] { client.Receive(&c, 1); }), "No socket connection established");
    EXPECT_EQ(messageOf([&] { client.Send("x", 1); }), "No socket connection established");
    EXPECT_EQ(messageOf([&] { client.SetTimeout(100); }), "Invalid socket handle");
    client.Connect(0);
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.ReceiveLn(), TFakeConsole::kBanner); // CR LF removed
    // A second Connect on a connected client fails instead of replacing the socket.
    EXPECT_EQ(messageOf([&] { client.Connect(0); }), "Connection already established");
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
}

TEST(TcpProtocolOptions, DefaultsAndOptionText) {
    TVlTcpProtocol protocol;
    protocol.Initialize("");
    EXPECT_EQ(protocol.Host(), "127.0.0.1");
    EXPECT_EQ(protocol.Port(), 4228);
    EXPECT_EQ(protocol.Timeout(), 30000);
    std::string text = protocol.OptionText();
    EXPECT_NE(text.find("caption=\"tcp\", host=\"127.0.0.1\", port=\"4228\", timeout=\"30000\""),
              std::string::npos)
        << text;
}

TEST(TcpProtocolOptions, OutOfRangeValuesAreRefused) {
    // These are values over 65535, too large to parse, negative, with trailing text, and with a
    // hex prefix. Each fails with the same message naming the value and the protocol.
    for (const char* port : {"70000", "99999999999", "-1", "4228x", "0x10"}) {
        TVlTcpProtocol protocol;
        try {
            protocol.Initialize(std::string("port=") + port);
            ADD_FAILURE() << port << " accepted as " << protocol.Port();
        } catch (const EVarloError& e) {
            EXPECT_EQ(e.what(), "Invalid port " + std::string(port) + " for protocol \"tcp\"");
        }
    }
    TVlTcpProtocol protocol;
    // pipename is not a tcp option, so the whole option string is refused.
    EXPECT_THROW(protocol.Initialize("port=4228, pipename=x"), EVarloError);
    TVlTcpProtocol blank;
    // A port given as a blank string falls back to the default 4228 instead of failing.
    blank.Initialize("port=\" \", host=h");
    EXPECT_EQ(blank.Port(), 4228);
}

TEST(TcpProtocolOptions, RefusedConnectIsReportedWithTheProtocol) {
    uint16_t port;
    {
        TFakeConsole console(TFakeConsole::ftTcp);
        console.Start();
        port = console.Port();
    }
    TVlTcpProtocol protocol;
    protocol.Initialize("port=" + std::to_string(port) + ", timeout=2000");
    std::string name;
    std::string message = ProtocolErrorOf([&] { protocol.Connect(); }, &name);
    EXPECT_NE(message.find("Connection refused"), std::string::npos) << message;
    EXPECT_EQ(name, "tcp");
    // A refused connect leaves the protocol marked as failed as well as raising.
    EXPECT_TRUE(protocol.Failed());
}

} // namespace
