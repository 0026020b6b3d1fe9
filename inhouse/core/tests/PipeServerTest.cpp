/*
 * Runs a TOstrelPipeServer on a local socket named inhouse inside a temporary runtime directory
 * and checks the order of its handler calls. The fixture records each call under a mutex and wakes
 * waiters, so tests wait up to ten seconds for a given number of calls. The execute handler echoes
 * what it reads until Read returns zero or less, then throws if the read was cancelled. Tests
 * cover a client that leaves, a stop during a blocked read, a restart on the same name and a
 * second server on a name already taken.
 */
#include "inhouse/OstrelPipeServerUnit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <vector>

#include "platform/LocalSocket.h"

namespace {

using namespace inhouse;

// Records the handlers' calls; execute reads until the stream fails.
class OstrelPipeServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Ignores SIGPIPE so that writing to a socket the client has closed returns an error
        // instead of ending the test process.
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(FRuntime.isValid());
        // The socket file lives in the temporary directory; TearDown sets the default back.
        platform::SetLocalSocketRuntimeDirectory(FRuntime.path().toStdString());
        FServer.SetOnConnect([this](TOstrelPipeClient&) { Record("connect"); });
        FServer.SetOnExecute([this](TOstrelPipeClient& client) {
            // The client stream cannot seek, so Seek reports -1.
            EXPECT_EQ(client.IOHandler().Seek(0, 0), -1);
            char buffer[16];
            int64_t got;
            while ((got = client.IOHandler().Read(buffer, sizeof(buffer))) > 0)
                client.IOHandler().Write(buffer, static_cast<size_t>(got));
            Record("read " + std::to_string(got));
            if (client.IOHandler().Canceled())
                throw std::runtime_error("cancelled");
        });
        FServer.SetOnError([this](const std::exception& e) { Record(std::string("error ") + e.what()); });
        FServer.SetOnDisconnect([this](TOstrelPipeClient&) { Record("disconnect"); });
        FServer.SetActive(true);
    }
    void TearDown() override {
        FServer.SetActive(false);
        platform::SetLocalSocketRuntimeDirectory(std::nullopt);
    }
    void Record(const std::string& call) {
        std::lock_guard guard(FLock);
        FCalls.push_back(call);
        FChanged.notify_all();
    }
    bool WaitForCalls(size_t count) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FCalls.size() >= count; });
    }
    platform::Socket Connect() {
        return platform::Socket::ConnectUnix(platform::LocalSocketPath("inhouse"), 5000);
    }

    QTemporaryDir FRuntime;
    TOstrelPipeServer FServer{"inhouse"};
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::string> FCalls;
};

TEST_F(OstrelPipeServer, AClientThatLeavesRunsConnectExecuteDisconnect) {
    {
        platform::Socket client = Connect();
        client.SendAll("ping", 4);
        char echo[4];
        client.ReceiveExact(echo, 4);
        EXPECT_EQ(std::string(echo, 4), "ping");
    }
    ASSERT_TRUE(WaitForCalls(3));
    // The client's close ends the read with -1, and no error is recorded.
    EXPECT_EQ(FCalls, (std::vector<std::string>{"connect", "read -1", "disconnect"}));
}

TEST_F(OstrelPipeServer, StoppingCancelsABlockedReadAndWaitsForTheClient) {
    platform::Socket client = Connect();
    ASSERT_TRUE(WaitForCalls(1));
    FServer.SetActive(false); // returns only once the client thread has ended
    EXPECT_FALSE(FServer.Active());
    // Stopping cancels the blocked Read, which returns -1. The handler then throws, and OnError
    // sees that before the disconnect.
    EXPECT_EQ(FCalls, (std::vector<std::string>{"connect", "read -1", "error cancelled", "disconnect"}));
    // Started again on the same name.
    FServer.SetActive(true);
    platform::Socket again = Connect();
    EXPECT_TRUE(WaitForCalls(5));
}

TEST_F(OstrelPipeServer, ASecondServerOnTheSameNameFails) {
    TOstrelPipeServer second("inhouse");
    // Binding a name that is already served throws, and the second server stays inactive.
    EXPECT_THROW(second.SetActive(true), platform::LocalSocketError);
    EXPECT_FALSE(second.Active());
    platform::Socket client = Connect(); // the first still serves
    EXPECT_TRUE(WaitForCalls(1));
}

} // namespace
