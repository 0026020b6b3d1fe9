/*
 * Runs a TPipeServer on a Unix socket in a temporary runtime directory and checks what clients
 * receive and which packets reach a TProject. SetUp connects the dispatcher so each dispatch moves
 * every taken packet into FProject. It also records each server log line and its type under
 * FLogLock, because Log() copies the list while the server may still be adding to it. Clients
 * connect either through the library pipe protocol or through raw sockets that read the banner and
 * send a name line, and tests then wait with PumpUntil. TearDown switches the server off, stops
 * the dispatcher and resets the runtime directory.
 */
#include "console/PipeServerUnit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <csignal>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "ReceptionTestSupport.h"
#include "TestSupport.h"
#include "console/ProjectUnit.h"
#include "console/TcpListenerUnit.h"
#include "platform/LocalSocket.h"
#include "varlo/VlPackets.h"
#include "varlo/VlPipeProtocol.h"

namespace {

using namespace console;
using namespace reception_test;
using testing_support::Bytes;

class PipeServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Writing to a socket whose peer has closed would raise SIGPIPE and end the test run.
        // Ignoring the signal turns that into an ordinary write error.
        std::signal(SIGPIPE, SIG_IGN);
        EnsureApplication();
        ASSERT_TRUE(FRuntime.isValid());
        // Socket paths then resolve inside the temporary directory, so LocalSocketPath("testpipe")
        // points there.
        platform::SetLocalSocketRuntimeDirectory(FRuntime.path().toStdString());
        FDispatcher.SetOnDispatch([this](TPacketDispatcher& d) {
            for (auto& packet : d.TakeAll())
                FProject.NewPacket(std::move(packet));
        });
        FDispatcher.Start();
        FServer.SetPipeName("testpipe");
        FServer.SetLogEnabled(true);
        FServer.SetOnLog([this](const QString& text, TConnectionLogType type, const QString& client) {
            std::lock_guard guard(FLogLock);
            FLog.push_back(text);
            // Every log line must name the pipe as the client.
            EXPECT_EQ(client, "testpipe");
            FTypes.push_back(type);
        });
        FServer.SetActive(true);
    }
    void TearDown() override {
        FServer.SetActive(false);
        FDispatcher.Stop();
        platform::SetLocalSocketRuntimeDirectory(std::nullopt);
    }
    std::vector<QString> Log() {
        std::lock_guard guard(FLogLock);
        return FLog;
    }
    int Count(const QString& prefix) {
        int n = 0;
        for (const QString& line : Log())
            n += line.startsWith(prefix);
        return n;
    }
    // The server sends its banner line first. The line sent back becomes the client's name in
    // "Client connected: ..." log lines.
    platform::Socket Connect(const std::string& bannerLine) {
        platform::Socket socket = platform::Socket::ConnectUnix(platform::LocalSocketPath("testpipe"), 5000);
        EXPECT_EQ(socket.ReceiveLine(), kConsoleBanner);
        socket.SendAll(bannerLine.data(), bannerLine.size());
        return socket;
    }
    // Casts every stored packet to TLogEntry, so it is only valid in tests that send log entries
    // alone.
    std::vector<QString> Titles() {
        std::vector<QString> titles;
        for (int32_t i = 0; i < FProject.Packets().Count(); ++i)
            titles.push_back(static_cast<TLogEntry*>(FProject.Packets().Packets(i))->Title());
        return titles;
    }

    QTemporaryDir FRuntime;
    TPacketDispatcher FDispatcher;
    TProject FProject;
    TPipeServer FServer{FDispatcher};
    std::mutex FLogLock;
    std::vector<QString> FLog;
    std::vector<TConnectionLogType> FTypes;
};

// Three threads each send 300 entries numbered 0 to 299 under their own app name. Packets from
// different clients may interleave, but each app's titles must still count up from 0.
TEST_F(PipeServer, SeveralLibraryClientsDeliverEveryPacketInOrder) {
    constexpr int kClients = 3;
    constexpr int kPackets = 300;
    std::vector<std::thread> senders;
    for (int c = 0; c < kClients; ++c)
        senders.emplace_back([c] {
            std::string app = "app" + std::to_string(c);
            varlo::TVlPipeProtocol protocol;
            protocol.Initialize("pipename=testpipe");
            protocol.SetNames("host", app);
            protocol.Connect();
            for (int i = 0; i < kPackets; ++i) {
                auto entry = varlo::MakePacket<varlo::TVlLogEntry>(varlo::ltMessage, varlo::viTitle);
                entry->SetTitle(std::to_string(i));
                entry->SetSessionName("Main");
                entry->SetAppName(app);
                entry->SetHostName("host");
                protocol.WritePacket(*entry);
            }
            protocol.Disconnect();
        });
    for (auto& sender : senders)
        sender.join();
    ASSERT_TRUE(PumpUntil([&] { return FProject.Packets().Count() == kClients * kPackets; }));
    std::map<QString, int> next;
    for (int32_t i = 0; i < FProject.Packets().Count(); ++i) {
        auto* entry = static_cast<TLogEntry*>(FProject.Packets().Packets(i));
        // A missing app name starts at 0 in the map, and each entry must carry the next number for
        // its app.
        EXPECT_EQ(entry->Title(), QString::number(next[entry->AppName()]++));
    }
    // Disconnects may be logged after the packets are stored, so the test waits for them.
    EXPECT_TRUE(PumpUntil([&] { return Count("Client disconnected") == kClients; }));
    EXPECT_EQ(Count("Client connected: Varlo Pellan Library v$VLVERSION"), kClients);
    EXPECT_EQ(FServer.ClientCount(), 0);
}

TEST_F(PipeServer, BannerIsTrimmedAndAMalformedPacketEndsOnlyItsClient) {
    // "good\r\n" must show up in the log as plain "good", with the carriage return trimmed.
    platform::Socket good = Connect("good\r\n");
    platform::Socket bad = Connect("bad\n");
    Bytes first = Bytes().Packet(4, testing_support::LogEntryBody(4, "app", "Main", "first", "host"));
    good.SendAll(first.Data().constData(), static_cast<size_t>(first.Size()));
    // A tag-4 header that declares a body size of -1. The server must close this connection, so
    // the read below sees end of stream and returns 0.
    Bytes negative = Bytes().U16(4).I32(-1);
    bad.SendAll(negative.Data().constData(), static_cast<size_t>(negative.Size()));
    char byte;
    EXPECT_EQ(bad.ReceiveSome(&byte, 1), 0u);
    Bytes second = Bytes().Packet(4, testing_support::LogEntryBody(4, "app", "Main", "second", "host"));
    good.SendAll(second.Data().constData(), static_cast<size_t>(second.Size()));
    ASSERT_TRUE(PumpUntil([&] { return Titles().size() == 2; }));
    EXPECT_EQ(Titles(), (std::vector<QString>{"first", "second"}));
    EXPECT_EQ(Count("Client connected: good"), 1);
    EXPECT_EQ(Count("Client connected: good\r"), 0);
    // The malformed packet ended only the bad client; the good one keeps delivering and is still
    // counted.
    EXPECT_EQ(FServer.ClientCount(), 1);
}

// One client is idle and one stopped halfway through a packet. Both must be gone when
// SetActive(false) returns, which is checked without waiting.
TEST_F(PipeServer, SwitchingOffEndsConnectedClientsEvenInMidPacket) {
    platform::Socket idle = Connect("idle\n");
    platform::Socket half = Connect("half\n");
    Bytes packet = Bytes().Packet(4, testing_support::LogEntryBody(4, "app", "Main", "cut", "host"));
    half.SendAll(packet.Data().constData(), static_cast<size_t>(packet.Size() / 2));
    ASSERT_TRUE(PumpUntil([&] { return Count("Client connected") == 2; }));
    FServer.SetActive(false);
    EXPECT_FALSE(FServer.Active());
    EXPECT_EQ(Count("Client disconnected"), 2);
    EXPECT_EQ(FServer.ClientCount(), 0);
    EXPECT_EQ(FDispatcher.ClientCount(), 0);
}

TEST_F(PipeServer, ASecondServerOnTheNameFailsAndAStaleSocketIsReplaced) {
    TPipeServer second(FDispatcher);
    second.SetPipeName("testpipe");
    // The name is already served by FServer, so activation throws and the second server stays
    // inactive.
    EXPECT_ANY_THROW(second.SetActive(true));
    EXPECT_FALSE(second.Active());

    // A socket file left behind by a server that died.
    FServer.SetActive(false);
    std::string path = platform::LocalSocketPath("testpipe");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most size - 1 bytes into the zeroed address keeps sun_path terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The bound socket is closed without ever listening, which leaves a socket file that nobody
    // answers. Activation must replace it and serve the banner.
    close(fd);
    EXPECT_NO_THROW(second.SetActive(true));
    platform::Socket client = platform::Socket::ConnectUnix(path, 5000);
    EXPECT_EQ(client.ReceiveLine(), kConsoleBanner);
}

} // namespace
