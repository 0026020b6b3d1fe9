#include "platform/SocketServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using platform::ServerConnection;
using platform::Socket;
using platform::SocketServer;

// UndefinedBehaviorSanitizer checks an object's type through a pipe the first time
// it meets the type, which fails while the descriptor table is full: the message of
// an error reported then is read unchecked, and the loop's own check is made once
// beforehand.
__attribute__((no_sanitize("vptr"))) std::string MessageOf(const std::exception& error) {
    return error.what();
}
__attribute__((noinline)) platform::SocketError::TKind KindOf(const platform::SocketError& error) {
    return error.Kind();
}

// A server on a Unix socket in a private directory whose handlers record what they
// see: each served connection reads its first byte, answers it and waits for the end.
class SocketServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        char pattern[] = "/tmp/socketserver-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FDirectory = pattern;
        FPath = FDirectory + "/s";
        FServer.Listener().ListenUnix(FPath);
    }
    void TearDown() override {
        FServer.Stop();
        std::filesystem::remove_all(FDirectory);
    }
    void Start() {
        SocketServer::THandlers handlers;
        handlers.Serve = [this](ServerConnection& connection) {
            Socket& socket = connection.Connection();
            char byte = 0;
            size_t got = socket.ReceiveSome(&byte, 1);
            Record(FServed, got == 1 ? std::string(1, byte) : std::string("(end)"));
            try {
                if (got == 1)
                    socket.SendAll(&byte, 1);
                while (socket.ReceiveSome(&byte, 1) > 0) {
                }
            } catch (const platform::SocketError&) {
                // The peer left first, or the server stops.
            }
        };
        handlers.Error = [this](const std::exception& error) { Record(FErrors, MessageOf(error)); };
        FServer.Start(std::move(handlers));
    }
    void Record(std::vector<std::string>& list, std::string item) {
        std::lock_guard guard(FLock);
        list.push_back(std::move(item));
        FChanged.notify_all();
    }
    // Bounded wait until list holds count items; the list then.
    std::vector<std::string> WaitFor(std::vector<std::string>& list, size_t count) {
        std::unique_lock lock(FLock);
        FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return list.size() >= count; });
        return list;
    }
    std::vector<std::string> Served() { return WaitFor(FServed, 0); }
    sockaddr_un Address() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        FPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
        return address;
    }
    Socket Connect() { return Socket::ConnectUnix(FPath, 5000); }
    // Sends one byte and waits for it to come back: the connection is being served.
    static void Ping(Socket& socket, char byte) {
        socket.SendAll(&byte, 1);
        char echo = 0;
        socket.ReceiveExact(&echo, 1);
        EXPECT_EQ(echo, byte);
    }

    std::string FDirectory;
    std::string FPath;
    SocketServer FServer;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::string> FServed;
    std::vector<std::string> FErrors;
};

TEST_F(SocketServerTest, APeerThatLeftWithoutSendingGetsNoThreadButOneThatSentIsServed) {
    // Queued before the loop runs, so each has left by the time it is accepted.
    for (int i = 0; i < 3; ++i)
        Connect().Close();
    {
        Socket sentThenLeft = Connect();
        sentThenLeft.SendAll("a", 1);
    }
    Start();
    Socket last = Connect();
    Ping(last, 'b');
    WaitFor(FServed, 2); // the one that sent may still be starting: a stop now would cancel its read
    FServer.Stop();      // every connection thread has ended
    std::vector<std::string> served = Served();
    std::sort(served.begin(), served.end());
    EXPECT_EQ(served, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(WaitFor(FErrors, 0).empty());
}

TEST_F(SocketServerTest, StopCancelsConnectionsInABlockedReadAndWaitsForThem) {
    Start();
    Socket first = Connect();
    Socket second = Connect();
    Ping(first, '1');
    Ping(second, '2');
    FServer.Stop();
    EXPECT_FALSE(FServer.Running());
    EXPECT_EQ(FServer.ConnectionCount(), 0u);
    char byte;
    EXPECT_EQ(first.ReceiveSome(&byte, 1), 0u);
    EXPECT_EQ(second.ReceiveSome(&byte, 1), 0u);
}

TEST_F(SocketServerTest, RunningOutOfDescriptorsPausesAcceptingAndTheQueuedClientIsServedLater) {
    Start();
    KindOf(platform::SocketError(platform::SocketError::skSystem, "seen once"));
    // The client's descriptor exists before the table is filled; connecting needs no other.
    int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit lowered = original;
    lowered.rlim_cur = std::min<rlim_t>(original.rlim_cur, 4096);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> filling;
    for (int fd; (fd = dup(client)) >= 0;)
        filling.push_back(fd);
    sockaddr_un address = Address();
    int connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::vector<std::string> errors = WaitFor(FErrors, 1);
    for (int fd : filling)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &original);
    ASSERT_EQ(connected, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("accept"), std::string::npos) << errors[0];

    Socket queued(client, 5000);
    Ping(queued, 'q');
    Socket later = Connect();
    Ping(later, 'l');
    EXPECT_EQ(Served(), (std::vector<std::string>{"q", "l"}));
    EXPECT_EQ(WaitFor(FErrors, 0).size(), 1u); // one report for the whole streak
}

TEST_F(SocketServerTest, AClientWhoseThreadCannotStartIsClosedAndReportedAndTheNextIsServed) {
    Start();
    // Every new thread now asks for a stack larger than the address space.
    pthread_attr_t original;
    ASSERT_EQ(pthread_getattr_default_np(&original), 0);
    pthread_attr_t huge;
    ASSERT_EQ(pthread_getattr_default_np(&huge), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, size_t{1} << 47), 0);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    Socket refused = Connect();
    std::vector<std::string> errors = WaitFor(FErrors, 1);
    pthread_setattr_default_np(&original);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&original);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Cannot start a thread"), std::string::npos) << errors[0];
    char byte;
    EXPECT_EQ(refused.ReceiveSome(&byte, 1), 0u); // closed by the server

    Socket next = Connect();
    Ping(next, 'n');
    EXPECT_EQ(Served(), (std::vector<std::string>{"n"}));
}

} // namespace
