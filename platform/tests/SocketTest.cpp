/*
 * Tests the platform Socket and ListeningSocket wrappers over TCP loopback, Unix socket pairs and
 * Unix socket paths, covering socket options, large transfers, timeouts, interruption, line
 * reading and the SocketError kind each failure reports. Pair builds a connected pair,
 * WaitUntilConsumed splits one sender's data into separate arrivals, and KindOf turns a throwing
 * call into its error kind so a test can compare kinds. Every test creates and closes its own
 * sockets. The Unix listener tests use a fixture that gives each test a fresh temporary directory.
 */
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::ListeningSocket;
using platform::Socket;
using platform::SocketError;

// A connected pair of Unix stream sockets wrapped as Sockets.
std::pair<Socket, Socket> Pair(int timeoutMs = 0) {
    int fds[2];
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    return {Socket(fds[0], timeoutMs), Socket(fds[1], timeoutMs)};
}

// Waits (bounded) until the peer has read everything this Unix socket sent, so that
// the next send arrives as a separate piece.
void WaitUntilConsumed(int fd) {
    // Polls up to 5000 times, 1 ms apart, so the wait is bounded at about five seconds. It returns
    // early when SIOCOUTQ reports no unsent bytes or when the ioctl fails.
    for (int i = 0; i < 5000; ++i) {
        int unread = 0;
        if (ioctl(fd, SIOCOUTQ, &unread) != 0 || unread == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Returns the kind of the SocketError that f throws. If f throws nothing, the test is marked
// failed, and skSystem is returned only so the function has a value.
SocketError::TKind KindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const SocketError& e) {
        return e.Kind();
    }
    ADD_FAILURE() << "no SocketError";
    return SocketError::skSystem;
}

TEST(Socket, TcpRoundTripWithSafeOptions) {
    ListeningSocket listener;
    // Port 0 lets the kernel pick a free loopback port, which Port() then reports.
    listener.ListenTcpLoopback(0);
    ASSERT_NE(listener.Port(), 0);
    Socket client = Socket::ConnectTcp("127.0.0.1", listener.Port(), 2000);
    Socket server = listener.Accept(2000);
    ASSERT_TRUE(server.IsOpen());

    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(getsockopt(client.Handle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_EQ(noDelay, 1);
    EXPECT_TRUE(fcntl(client.Handle(), F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(server.Handle(), F_GETFD) & FD_CLOEXEC);

    std::string big(1 << 20, 'x'); // larger than the socket buffers: the send must loop
    // The reader runs on its own thread because 1 MiB fills both socket buffers. Without a
    // concurrent reader, SendAll would block for good.
    std::thread reader([&] {
        std::string got(big.size(), '\0');
        server.ReceiveExact(got.data(), got.size());
        EXPECT_EQ(got, big);
        server.SendAll("OK", 2);
    });
    client.SendAll(big.data(), big.size());
    char answer[2];
    client.ReceiveExact(answer, 2);
    reader.join();
    EXPECT_EQ(std::string(answer, 2), "OK");
}

TEST(Socket, RefusedConnectFailsWithTheSystemError) {
    uint16_t port;
    {
        ListeningSocket listener;
        listener.ListenTcpLoopback(0);
        port = listener.Port();
    }
    try {
        Socket::ConnectTcp("127.0.0.1", port, 2000);
        FAIL() << "connected to a closed port";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.Kind(), SocketError::skSystem);
        EXPECT_EQ(e.Error(), ECONNREFUSED);
    }
    // Names under the .invalid domain never resolve, so this failure is reported as skResolve
    // rather than skSystem.
    EXPECT_EQ(KindOf([] { Socket::ConnectTcp("no such host.invalid", 1, 2000); }), SocketError::skResolve);
}

TEST(Socket, ConnectToAFullBacklogIsBoundedByTheTimeout) {
    // A listener that never accepts: once its queue is full the kernel drops new SYNs,
    // and retries them for about two minutes. A connect must give up after its own
    // timeout (a second); a minute tells the two apart without doubt.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of 0 gives the smallest accept queue, so it fills after only a few connects.
    ASSERT_EQ(listen(fd, 0), 0);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const uint16_t port = ntohs(address.sin_port);
    std::vector<Socket> filling;
    std::string timedOut;
    // At most 64 connects, each on its own thread so a hang can be detected. The loop stops at the
    // first one that fails.
    for (int i = 0; i < 64 && timedOut.empty(); ++i) {
        std::packaged_task<Socket()> connect([port] { return Socket::ConnectTcp("127.0.0.1", port, 1000); });
        std::future<Socket> result = connect.get_future();
        std::thread thread(std::move(connect));
        if (result.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
            std::fprintf(stderr, "The connect outlived its timeout\n");
            // A std::thread that is still joinable calls std::terminate when destroyed, so the
            // process exits directly instead.
            std::_Exit(1); // its thread can't be joined
        }
        thread.join();
        try {
            // Connects that succeed are kept open in filling so the accept queue stays full.
            filling.push_back(result.get());
        } catch (const SocketError& e) {
            EXPECT_EQ(e.Kind(), SocketError::skTimeout) << e.what();
            timedOut = e.what();
        }
    }
    close(fd);
    if (timedOut.empty())
        GTEST_SKIP() << "this kernel completed every handshake; nothing to wait for";
    EXPECT_EQ(timedOut, "Connecting to 127.0.0.1:" + std::to_string(port) + " timed out");
}

TEST(Socket, AHandleWhoseTimeoutCantBeSetIsClosed) {
    int fds[2];
    // A pipe end is not a socket, so the constructor's attempt to set a timeout on it fails. The
    // test then expects the constructor to have closed the handle: fcntl reports EBADF.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0); // no socket: setting a time-out fails
    EXPECT_EQ(KindOf([&] { Socket socket(fds[0], 1000); }), SocketError::skSystem);
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    close(fds[1]);
}

TEST(Socket, SendToAClosedPeerFailsWithoutSigpipe) {
    std::signal(SIGPIPE, SIG_DFL); // a send without MSG_NOSIGNAL would end this test binary
    auto [a, b] = Pair();
    b.Close();
    // Several sends are made, so the test does not depend on which one first sees the peer's
    // close.
    EXPECT_EQ(KindOf([&] {
                  for (int i = 0; i < 3; ++i)
                      a.SendAll("data", 4);
              }),
              SocketError::skSystem);
}

TEST(Socket, ReceiveTimesOut) {
    // A 30 ms timeout with nothing ever sent means each of the three receive calls must give up
    // with skTimeout.
    auto [a, b] = Pair(30);
    char c;
    EXPECT_EQ(KindOf([&] { a.ReceiveSome(&c, 1); }), SocketError::skTimeout);
    EXPECT_EQ(KindOf([&] { a.ReceiveExact(&c, 1); }), SocketError::skTimeout);
    EXPECT_EQ(KindOf([&] { a.ReceiveLine(); }), SocketError::skTimeout);
}

TEST(Socket, ExactReadCompletesFromTwoPieces) {
    auto [a, b] = Pair(5000);
    // The writer sends "K" only after "O" has been read, so ReceiveExact has to loop over two
    // separate arrivals.
    std::thread writer([&b = b] {
        b.SendAll("O", 1);
        WaitUntilConsumed(b.Handle());
        b.SendAll("K", 1);
    });
    char answer[2] = {};
    a.ReceiveExact(answer, 2);
    writer.join();
    EXPECT_EQ(std::string(answer, 2), "OK");
}

TEST(Socket, ExactReadFailsWhenThePeerClosesEarly) {
    auto [a, b] = Pair(5000);
    b.SendAll("O", 1);
    b.Close();
    char answer[2];
    // The peer sent one byte of the two requested and then closed, so the short read is reported
    // as skClosed.
    EXPECT_EQ(KindOf([&] { a.ReceiveExact(answer, 2); }), SocketError::skClosed);
}

// A CR right before the LF is dropped from the line. Bytes after the LF stay buffered and are
// returned by the next read. For example, "banner\nOK" gives the line "banner" and then "OK".
TEST(Socket, LinesEndAtLfAndKeepWhatFollows) {
    struct Case {
        std::string sent;
        std::string line;
        std::string rest;
    } cases[] = {
        {"Console v4\n", "Console v4", ""},
        {"Console v4\r\n", "Console v4", ""},
        {"\n", "", ""},
        {"banner\nOK", "banner", "OK"},
    };
    for (const Case& c : cases) {
        auto [a, b] = Pair(5000);
        b.SendAll(c.sent.data(), c.sent.size());
        EXPECT_EQ(a.ReceiveLine(), c.line);
        std::string rest(c.rest.size(), '\0');
        // An empty rest asks for zero bytes, which must return at once.
        a.ReceiveExact(rest.data(), rest.size());
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(Socket, OverlongOrUnfinishedLinesFail) {
    {
        auto [a, b] = Pair(5000);
        std::string endless(Socket::kMaxLineLength, 'x');
        b.SendAll(endless.data(), endless.size());
        EXPECT_EQ(KindOf([&a = a] { a.ReceiveLine(); }), SocketError::skLineTooLong);
    }
    {
        auto [a, b] = Pair(5000);
        std::string longest(Socket::kMaxLineLength - 1, 'x');
        longest += '\n';
        b.SendAll(longest.data(), longest.size());
        EXPECT_EQ(a.ReceiveLine().size(), Socket::kMaxLineLength - 1);
    }
    {
        auto [a, b] = Pair(5000);
        b.SendAll("half a line", 11);
        b.Close();
        // A partial line with no LF before the peer closes is reported as skClosed, not returned
        // as a line.
        EXPECT_EQ(KindOf([&a = a] { a.ReceiveLine(); }), SocketError::skClosed);
    }
}

TEST(Socket, InterruptStopsABlockedRead) {
    auto [a, b] = Pair(0); // no timeout: only Interrupt ends the read
    SocketError::TKind kind = SocketError::skSystem;
    std::thread reader([&kind, &a = a] {
        char c;
        kind = KindOf([&] { a.ReceiveSome(&c, 1); });
    });
    // Interrupt may run before or after the reader blocks; the test expects skInterrupted either
    // way. Afterwards, sends on the same socket fail with skInterrupted too.
    a.Interrupt();
    reader.join();
    EXPECT_EQ(kind, SocketError::skInterrupted);
    EXPECT_EQ(KindOf([&a = a] { a.SendAll("x", 1); }), SocketError::skInterrupted);
}

TEST(Socket, ClosedSocketReportsAnInvalidHandle) {
    Socket s;
    // A default-constructed Socket has no handle, so both setting a timeout and reading report
    // skSystem.
    EXPECT_EQ(KindOf([&] { s.SetTimeout(10); }), SocketError::skSystem);
    char c;
    EXPECT_EQ(KindOf([&] { s.ReceiveSome(&c, 1); }), SocketError::skSystem);
}

TEST(ListeningSocket, AcceptTimesOutOrIsInterrupted) {
    ListeningSocket listener;
    listener.ListenTcpLoopback(0);
    // When no client connects, Accept with a timeout returns a socket that is not open rather than
    // throwing.
    EXPECT_FALSE(listener.Accept(10).IsOpen());
    std::thread stopper([&] { listener.Interrupt(); });
    // Accept(0) waits without a timeout; only the Interrupt from the other thread can end it.
    EXPECT_EQ(KindOf([&] { listener.Accept(0); }), SocketError::skInterrupted);
    stopper.join();
}

class UnixListener : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, which is why the pattern's own buffer is passed to
        // it.
        std::string pattern = (std::filesystem::temp_directory_path() / "h7a-sock-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
        FPath = FDir + "/console";
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }
    std::string FDir, FPath;
};

TEST_F(UnixListener, SocketFileIsPrivateAndRemovedOnClose) {
    ListeningSocket listener;
    listener.ListenUnix(FPath);
    struct stat st {};
    ASSERT_EQ(lstat(FPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Only the owner may read or write the socket file, so other users cannot connect to it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Socket client = Socket::ConnectUnix(FPath, 1000);
    Socket server = listener.Accept(1000);
    client.SendLine("hello");
    EXPECT_EQ(server.ReceiveLine(), "hello");
    // Closing the listener deletes its socket file, so a later connect to that path fails with
    // skSystem.
    listener.Close();
    EXPECT_NE(lstat(FPath.c_str(), &st), 0);
    EXPECT_EQ(KindOf([&] { Socket::ConnectUnix(FPath, 1000); }), SocketError::skSystem);
}

TEST_F(UnixListener, CloseLeavesASocketThatReplacedOurs) {
    ListeningSocket first;
    first.ListenUnix(FPath);
    ASSERT_EQ(unlink(FPath.c_str()), 0);
    ListeningSocket second;
    // The second listener binds a new socket at the path the first one's file was unlinked from.
    // Closing the first must leave this file in place, and a third bind to the now-occupied path
    // must fail.
    second.ListenUnix(FPath);
    first.Close();
    EXPECT_NO_THROW(Socket::ConnectUnix(FPath, 1000));
    EXPECT_EQ(KindOf([&] {
                  ListeningSocket third;
                  third.ListenUnix(FPath);
              }),
              SocketError::skSystem);
}

} // namespace
