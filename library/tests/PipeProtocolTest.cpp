/*
 * Tests the pipe protocol against a fake console listening on a local socket in a private runtime
 * directory, with a fake clock for reconnect timing. Each fixture test creates a TVlPipeProtocol
 * through MakeProtocol with the test pipe name, connects, writes packets, and checks what the
 * console received: the client banner, then a log header, then the entries. Other tests cover
 * reconnecting after the console comes and goes, a console closing mid-handshake, refusing a
 * socket directory open to other users or a listener run by another user, async errors sent to the
 * error event, and pipe names that could not form a socket address.
 */
#include "varlo/VlPipeProtocol.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FakeConsole.h"
#include "LiveProtocolSupport.h"

namespace {

using namespace varlo;
using namespace varlo_test;

constexpr const char* kPipeName = "test-console";

// Members are built in declaration order: the runtime directory first, then the console whose
// socket lives in it, then the clock; they are destroyed in reverse.
class PipeProtocol : public ::testing::Test {
protected:
    // Restores the default SIGPIPE action, so a write into a closed socket would end the process
    // unless the protocol itself keeps SIGPIPE from being raised.
    void SetUp() override { std::signal(SIGPIPE, SIG_DFL); }

    std::unique_ptr<TVlPipeProtocol> Make(const std::string& options = "") {
        return MakeProtocol<TVlPipeProtocol>(std::string("pipename=") + kPipeName, options, FClock);
    }
    std::vector<std::string> Titles() const { return LogEntryTitles(FConsole); }

    TRuntimeDir FRuntime; // before the console: the console's socket lives in it
    TFakeConsole FConsole{TFakeConsole::ftPipe, kPipeName};
    TFakeClock FClock;
};

TEST_F(PipeProtocol, HandshakeThenPacketsWithoutAnswers) {
    FConsole.Start();
    EXPECT_EQ(FConsole.Path(), FRuntime.SocketDir() + "/" + kPipeName);
    auto protocol = Make();
    protocol->Connect();
    auto entry = MakeMessage("hello");
    protocol->WritePacket(*entry);
    // Two packets: the log header the protocol sends on connecting, then the one entry.
    ASSERT_TRUE(FConsole.WaitForPackets(2));
    EXPECT_EQ(FConsole.ClientBanners(), std::vector<std::string>{"Varlo Pellan Library v$VLVERSION\n"});
    std::vector<TFakePacket> packets = FConsole.Packets();
    EXPECT_EQ(packets[0].Type, kWireLogHeader);
    EXPECT_EQ(LogHeaderContent(packets[0]), "hostname=host\r\nappname=app\r\n");
    EXPECT_EQ(packets[1].Type, kWireLogEntry);
    EXPECT_EQ(packets[1].Body, WireBody(*entry));
}

TEST_F(PipeProtocol, ReconnectWithoutConsoleReportsOnceThenConnectsWhenDue) {
    auto protocol = Make("reconnect=true, reconnect.interval=1");
    // The failed Connect is the only call that reports; later failed attempts stay quiet.
    EXPECT_NE(ProtocolErrorOf([&] { protocol->Connect(); }), ""); // the one report
    FClock.Advance(500);
    // 500 ms into a 1000 ms interval no attempt is made and nothing is reported.
    EXPECT_EQ(ProtocolErrorOf([&] { protocol->WritePacket(*MakeMessage("too early")); }), "");
    FClock.Advance(500);
    // At 1000 ms an attempt is due and fails quietly because no console is listening yet.
    EXPECT_EQ(ProtocolErrorOf([&] { protocol->WritePacket(*MakeMessage("no console")); }), "");
    FConsole.Start();
    FClock.Advance(500); // a quiet attempt just failed: the interval starts again
    EXPECT_EQ(ProtocolErrorOf([&] { protocol->WritePacket(*MakeMessage("not due")); }), "");
    // The attempt at 1000 ms restarted the interval, so at 1500 ms nothing connected even though
    // the console is up.
    EXPECT_EQ(FConsole.ConnectionCount(), 0u);
    FClock.Advance(500);
    protocol->WritePacket(*MakeMessage("delivered"));
    // At 2000 ms the attempt succeeds: a header plus "delivered"; the earlier messages are not
    // kept.
    ASSERT_TRUE(FConsole.WaitForPackets(2));
    EXPECT_EQ(Titles(), std::vector<std::string>{"delivered"});
}

TEST_F(PipeProtocol, ConsoleThatWentAwayFailsTheWriteAndIsReachedAfterRestart) {
    FConsole.Start();
    auto protocol = Make("reconnect=true");
    protocol->Connect();
    protocol->WritePacket(*MakeMessage("before"));
    ASSERT_TRUE(FConsole.WaitForPackets(2));
    FConsole.Stop();
    // Writes into a closed local socket fail (EPIPE) without SIGPIPE ending the process.
    std::string error;
    // Tries up to three writes and stops at the first one that reports an error.
    for (int i = 0; i < 3 && error.empty(); ++i)
        error = ProtocolErrorOf([&] { protocol->WritePacket(*MakeMessage("lost")); });
    EXPECT_NE(error, "");
    FConsole.Start();
    protocol->WritePacket(*MakeMessage("after"));
    // Four packets: a header and an entry for each of the two connections.
    ASSERT_TRUE(FConsole.WaitForPackets(4));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(FConsole.ConnectionCount(), 2u);
}

TEST_F(PipeProtocol, ConsoleClosingDuringTheHandshakeFailsTheConnect) {
    // The console stays silent after accepting, so Connect is still waiting in the handshake when
    // the connection is dropped.
    FConsole.SetSilentHandshake(true);
    FConsole.Start();
    auto protocol = Make();
    std::thread closer([&] {
        FConsole.WaitForConnections(1);
        FConsole.DropConnections();
    });
    EXPECT_EQ(ProtocolErrorOf([&] { protocol->Connect(); }), "Pipe connection has been unexpectedly closed");
    closer.join();
    EXPECT_FALSE(protocol->Connected());
}

TEST_F(PipeProtocol, SocketDirectoryOpenToOthersIsRefusedBeforeTheBanner) {
    FConsole.Start();
    // Opens the socket directory to other users; the protocol must refuse it before sending its
    // banner.
    ASSERT_EQ(chmod(FRuntime.SocketDir().c_str(), 0755), 0);
    auto protocol = Make();
    EXPECT_NE(ProtocolErrorOf([&] { protocol->Connect(); }).find("accessible to other users"),
              std::string::npos);
    FConsole.WaitForDisconnects();
    EXPECT_TRUE(FConsole.ClientBanners().empty());
}

TEST_F(PipeProtocol, PeerOfAnotherUserGetsNothing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    platform::EnsureLocalSocketDirectory();
    std::string path = platform::LocalSocketPath(kPipeName);
    // Bound by us, listening as "nobody": the kernel reports the listener's user to clients.
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The child writes one byte to this pipe once it listens, so the parent connects only after
    // that.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child takes uid and gid 65534 before listening; exit 2 means that setup step failed.
        if (setgid(65534) != 0 || setuid(65534) != 0 || listen(listener, 1) != 0)
            _exit(2);
        char go = 1;
        if (write(ready[1], &go, 1) != 1)
            _exit(2);
        int client = accept(listener, nullptr, nullptr);
        if (client < 0)
            _exit(2);
        pollfd pfd{client, POLLIN, 0};
        if (poll(&pfd, 1, 10000) != 1)
            _exit(4);
        char c;
        // Exit 0 if the client closed without sending a byte, 3 if it sent data, 4 if nothing
        // arrived within 10 seconds.
        _exit(read(client, &c, 1) == 0 ? 0 : 3); // 0: closed without a byte
    }
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1);
    auto protocol = Make();
    EXPECT_NE(ProtocolErrorOf([&] { protocol->Connect(); }).find("runs as another user"), std::string::npos);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's listener received data";
    close(listener);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(PipeProtocol, AsyncFailuresGoToTheErrorEvent) {
    auto protocol = Make("async.enabled=true");
    std::mutex lock;
    std::vector<std::string> errors;
    protocol->SetOnError([&](TVlProtocol&, const EVlProtocolError& e) {
        // The handler runs on the scheduler's thread, so the vector is shared with the test thread
        // and guarded.
        std::lock_guard guard(lock);
        errors.push_back(e.ProtocolName());
    });
    EXPECT_NO_THROW(protocol->Connect()); // no console: reported, not raised
    EXPECT_NO_THROW(protocol->WritePacket(*MakeMessage("dropped")));
    // Disconnect waits for the worker, so every error it reports is in the vector before it is
    // read.
    protocol->Disconnect();
    std::lock_guard guard(lock);
    // One report in all, from the failed connect; the write after it raises no second error.
    EXPECT_EQ(errors, std::vector<std::string>{"pipe"});
}

TEST_F(PipeProtocol, ANameTooLongForASocketAddressFailsTheConnectWithItsReason) {
    // sun_path holds 108 bytes with the terminating zero.
    const std::string directory = platform::LocalSocketDirectory() + "/";
    // Fills the path to 107 bytes, the most sun_path holds with the terminating zero.
    const std::string longest(107 - directory.size(), 'p');
    TVlPipeProtocol fits;
    fits.Initialize("pipename=" + longest);
    EXPECT_EQ(fits.SocketPath(), directory + longest);
    TVlPipeProtocol tooLong;
    // One more character makes 108 bytes, which leaves no room for the terminating zero.
    tooLong.Initialize("pipename=" + longest + "p");
    try {
        tooLong.SocketPath();
        FAIL() << "no error";
    } catch (const EVarloError& e) {
        EXPECT_EQ(std::string(e.what()), "Socket path \"" + directory + longest + "p\" is too long");
    }
    // Connecting fails with the same reason.
    try {
        // Connect raises a protocol error whose message contains the path error's reason.
        tooLong.Connect();
        FAIL() << "connected";
    } catch (const EVlProtocolError& e) {
        EXPECT_NE(std::string(e.what()).find("\" is too long"), std::string::npos) << e.what();
    }
}

TEST(PipeProtocolOptions, NamesThatCouldBePathsAreRefused) {
    // Names that contain a slash, a space or "..", or are "..", are rejected in Initialize.
    for (const char* options : {"pipename=../other", "pipename=a/b", "pipename=\"a b\"", "pipename=.."}) {
        TVlPipeProtocol protocol;
        EXPECT_THROW(protocol.Initialize(options), EVarloError) << options;
    }
    TVlPipeProtocol protocol;
    protocol.Initialize("");
    // Without options the pipe name defaults to "varlo", and OptionText lists it quoted.
    EXPECT_EQ(protocol.PipeName(), "varlo");
    EXPECT_NE(protocol.OptionText().find("pipename=\"varlo\""), std::string::npos) << protocol.OptionText();
}

} // namespace
