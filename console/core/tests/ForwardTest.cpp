// Forwarding stored packets to a console: a second console core's real TCP listener on
// loopback, and raw peers that answer wrongly, stop in the middle or never answer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "ReceptionTestSupport.h"
#include "console/ForwardUnit.h"
#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/TcpListenerUnit.h"
#include "platform/Socket.h"

namespace {

using namespace console;
using namespace reception_test;

// Pumps the event loop when the forward lets it run; the hook plays the user or the peer.
class TPumpingProgress final : public IProgress {
public:
    // Runs after each event pump, letting a test act at a chosen point of the forward: stop the
    // listener, set Cancel, or count polls.
    std::function<void()> OnProcessMessages;
    bool Cancel = false;
    int Ends = 0;
    int64_t Position = 0;
    void BeginProgress(const QString&, const QString&, int64_t) override {}
    // Position keeps the last progress value, which tests use as the index the forward has
    // reached.
    void UpdateProgress(int64_t value, int64_t) override { Position = value; }
    void UpdateSubMessage(const QString&) override {}
    bool CancelClicked() const override { return Cancel; }
    void ProcessMessages() override {
        QCoreApplication::processEvents();
        if (OnProcessMessages)
            OnProcessMessages();
    }
    void EndProgress() override { ++Ends; }
};

std::vector<std::unique_ptr<TPacket>> Packets(int count) {
    std::vector<std::unique_ptr<TPacket>> packets;
    for (int i = 0; i < count; ++i) {
        // Every tenth packet (indices 9, 19 and so on) is a watch, so the stream mixes both kinds.
        // The others are messages titled with their index, with times one day apart.
        if (i % 10 == 9) {
            auto watch = std::make_unique<TWatch>();
            watch->SetName(QStringLiteral("w%1").arg(i));
            watch->SetValue(QStringLiteral("v"));
            packets.push_back(std::move(watch));
            continue;
        }
        auto entry = std::make_unique<TLogEntry>();
        entry->SetLogEntryTypeValue(ltMessage);
        entry->SetTitle(QString::number(i));
        entry->SetOrigin(QStringLiteral("app"), QStringLiteral("host"), QStringLiteral("Main"));
        entry->SetTime(45000.5 + i);
        packets.push_back(std::move(entry));
    }
    return packets;
}

// ForwardLog takes plain pointers, so the vector of owners must outlive the call.
std::vector<TPacket*> Raw(const std::vector<std::unique_ptr<TPacket>>& packets) {
    std::vector<TPacket*> list;
    for (const auto& packet : packets)
        list.push_back(packet.get());
    return list;
}

// The receiving console: a listener whose packets reach a project on the main thread.
class ForwardToConsole : public ::testing::Test {
protected:
    void SetUp() override {
        // Writing to a socket the peer has closed would raise SIGPIPE and end the process.
        // Ignoring the signal lets the failed write surface as an error instead.
        std::signal(SIGPIPE, SIG_IGN);
        EnsureApplication();
        // The dispatcher hands over what the listener received, and this moves it into FReceiver.
        // Tests therefore see packets only after events are pumped.
        FDispatcher.SetOnDispatch([this](TPacketDispatcher& d) {
            for (auto& packet : d.TakeAll())
                FReceiver.NewPacket(std::move(packet));
        });
        FDispatcher.Start();
        // Port 0 lets the system pick a free port; BoundPort returns the one chosen.
        FListener.SetPort(0);
        FListener.SetActive(true);
    }
    // Undoes SetUp in reverse order, stopping the listener before the dispatcher it feeds.
    void TearDown() override {
        FListener.SetActive(false);
        FDispatcher.Stop();
    }
    QStringList ReceivedTitles() const {
        QStringList titles;
        // Packets() is not const, hence the casts in this const helper. Entries are identified by
        // title and watches by name.
        for (int32_t i = 0; i < const_cast<TProject&>(FReceiver).Packets().Count(); ++i) {
            TPacket* packet = const_cast<TProject&>(FReceiver).Packets().Packets(i);
            titles << (packet->PacketType() == ptLogEntry ? static_cast<TLogEntry*>(packet)->Title()
                                                          : static_cast<TWatch*>(packet)->Name());
        }
        return titles;
    }
    // Builds the expected titles of the first count packets in the same way as ReceivedTitles, so
    // the two lists compare directly.
    static QStringList Titles(const std::vector<std::unique_ptr<TPacket>>& packets, size_t count) {
        QStringList titles;
        for (size_t i = 0; i < count; ++i)
            titles << (packets[i]->PacketType() == ptLogEntry ? static_cast<TLogEntry&>(*packets[i]).Title()
                                                              : static_cast<TWatch&>(*packets[i]).Name());
        return titles;
    }

    TPacketDispatcher FDispatcher;
    TProject FReceiver;
    TTcpListener FListener{FDispatcher};
    TPumpingProgress FProgress;
};

TEST_F(ForwardToConsole, EveryPacketArrivesInOrder) {
    const auto packets = Packets(300);
    TLogForwarder forwarder(FProgress);
    // The return value is the number forwarded: all 300, with progress ended once.
    EXPECT_EQ(forwarder.ForwardLog(Raw(packets), QStringLiteral("127.0.0.1"), FListener.BoundPort()), 300);
    EXPECT_FALSE(forwarder.Cancelled());
    EXPECT_EQ(FProgress.Ends, 1);
    // Arrival is asynchronous, so events are pumped until all 300 are stored before the order is
    // compared.
    ASSERT_TRUE(PumpUntil([&] { return FReceiver.Packets().Count() == 300; }));
    EXPECT_EQ(ReceivedTitles(), Titles(packets, packets.size()));
}

TEST_F(ForwardToConsole, AReceiverStoppingInTheMiddleGetsWhatTheCountSays) {
    const auto packets = Packets(400);
    TLogForwarder forwarder(FProgress);
    forwarder.SetTicks([tick = int64_t(0)]() mutable { return tick += 100; }); // progress at every packet
    // By the packet the forward has reached, not by calls: the connect and banner waits
    // poll too, and more often on a slow machine.
    FProgress.OnProcessMessages = [&] {
        // The Active check makes this fire once; later pumps at position 50 find the listener
        // already off.
        if (FProgress.Position == 50 && FListener.Active())
            FListener.SetActive(false); // the receiving console goes away mid-list
    };
    try {
        forwarder.ForwardLog(Raw(packets), QStringLiteral("127.0.0.1"), FListener.BoundPort());
        FAIL() << "the forward did not fail";
    } catch (const EForwardError& e) {
        // The exact count depends on how much the stopped listener had already taken, so only a
        // range is checked.
        EXPECT_GE(e.Forwarded(), 40);
        EXPECT_LT(e.Forwarded(), 400);
        EXPECT_TRUE(
            e.Message().endsWith(QStringLiteral("(%1 of 400 packets were forwarded)").arg(e.Forwarded())))
            << e.Message().toStdString();
        // Every packet the count reports must have arrived at the receiving project, in order.
        PumpUntil([&] { return FReceiver.Packets().Count() >= e.Forwarded(); });
        EXPECT_EQ(ReceivedTitles(), Titles(packets, static_cast<size_t>(e.Forwarded())));
    }
    EXPECT_EQ(FProgress.Ends, 1);
}

TEST(Forward, NoListenerGivesTheConnectError) {
    EnsureApplication();
    // Binding port 0 and then closing gives a port that was free a moment ago and has no listener
    // now.
    platform::ListeningSocket probe;
    probe.ListenTcpLoopback(0);
    const uint16_t port = probe.Port();
    probe.Close(); // nothing listens there now
    TPumpingProgress progress;
    TLogForwarder forwarder(progress);
    try {
        // An empty list still connects first, so the connect error appears with zero forwarded.
        forwarder.ForwardLog({}, QStringLiteral("127.0.0.1"), port);
        FAIL() << "no error";
    } catch (const EForwardError& e) {
        EXPECT_TRUE(e.Message().startsWith(
            QStringLiteral("Could not connect to host 127.0.0.1 at port %1: ").arg(port)))
            << e.Message().toStdString();
        EXPECT_EQ(e.Forwarded(), 0);
    }
    EXPECT_EQ(progress.Ends, 1);
}

// A peer on loopback that sends a banner, reads the client's, then answers each packet
// with answer (none: never answers).
class TRawPeer {
public:
    // The peer thread accepts one connection and exchanges banners, then reads packets until it is
    // stopped or a socket error ends it.
    explicit TRawPeer(std::string answer) : FAnswer(std::move(answer)) {
        FListening.ListenTcpLoopback(0);
        FThread = std::thread([this] {
            platform::Socket socket = FListening.Accept(10000);
            // A closed socket means no client came before the wait ended, so the thread just
            // returns.
            if (!socket.IsOpen())
                return;
            socket.SetTimeout(10000);
            try {
                socket.SendLine("peer banner");
                Banner = socket.ReceiveLine();
                char header[6];
                while (!FStop) {
                    socket.ReceiveExact(header, 6);
                    // The six-byte header carries the body length in bytes 2 to 5, least
                    // significant byte first. Bytes 0 and 1 are not read here.
                    const int32_t size = int32_t(uint8_t(header[2])) | int32_t(uint8_t(header[3])) << 8 |
                                         int32_t(uint8_t(header[4])) << 16 |
                                         int32_t(uint8_t(header[5])) << 24;
                    std::vector<char> body(static_cast<size_t>(size));
                    socket.ReceiveExact(body.data(), body.size());
                    ++Received;
                    // An empty answer makes the peer stay silent after each packet.
                    if (!FAnswer.empty())
                        socket.SendAll(FAnswer.data(), FAnswer.size());
                }
            } catch (const platform::SocketError&) {
            }
        });
    }
    ~TRawPeer() {
        // FStop only ends the loop between packets. Interrupt is there to wake a thread still
        // blocked in Accept, so join can return.
        FStop = true;
        FListening.Interrupt();
        FThread.join();
    }
    uint16_t Port() const { return FListening.Port(); }

    std::string Banner;
    // Atomic because the peer thread writes it while the test thread reads it.
    std::atomic<int> Received{0};

private:
    std::string FAnswer;
    std::atomic<bool> FStop{false};
    platform::ListeningSocket FListening;
    std::thread FThread;
};

TEST(Forward, AWrongAnswerStopsAfterTheFirstPacket) {
    EnsureApplication();
    // Any answer other than the expected acknowledgement is a protocol error after the first
    // packet.
    TRawPeer peer("NO");
    const auto packets = Packets(5);
    TPumpingProgress progress;
    TLogForwarder forwarder(progress);
    try {
        forwarder.ForwardLog(Raw(packets), QStringLiteral("127.0.0.1"), peer.Port());
        FAIL() << "no error";
    } catch (const EForwardError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Protocol Error: Invalid packet awnser")));
        // The first packet was sent but never acknowledged, so none counts as forwarded.
        EXPECT_EQ(e.Forwarded(), 0);
    }
    EXPECT_EQ(peer.Received.load(), 1);
    // The forwarder's own banner reached the peer unchanged.
    EXPECT_EQ(peer.Banner, kConsoleBanner);
}

TEST(Forward, CancelWhileWaitingForAnAnswerStopsAtOnce) {
    EnsureApplication();
    TRawPeer peer(""); // takes packets, never answers
    const auto packets = Packets(5);
    TPumpingProgress progress;
    // Cancel is set once the peer holds the first packet, while the forwarder waits for an answer
    // that never comes.
    progress.OnProcessMessages = [&] {
        if (peer.Received.load() == 1)
            progress.Cancel = true;
    };
    TLogForwarder forwarder(progress);
    // A cancel returns the count instead of throwing.
    EXPECT_EQ(forwarder.ForwardLog(Raw(packets), QStringLiteral("127.0.0.1"), peer.Port()), 0);
    EXPECT_TRUE(forwarder.Cancelled());
    EXPECT_EQ(peer.Received.load(), 1);
}

// A peer that takes the connection and then does only what its test asks: send a banner,
// read ours, and never read again.
class TSilentPeer {
public:
    // With sendsBanner false the client is left waiting for a banner. With true it gets past the
    // banners to a peer that never reads.
    explicit TSilentPeer(bool sendsBanner) {
        FListening.ListenTcpLoopback(0);
        FThread = std::thread([this, sendsBanner] {
            platform::Socket socket = FListening.Accept(10000);
            if (!socket.IsOpen())
                return;
            socket.SetTimeout(10000);
            try {
                if (sendsBanner) {
                    socket.SendLine("peer banner");
                    socket.ReceiveLine();
                }
                // Keeps the connection open without reading until the destructor sets FStop.
                std::unique_lock lock(FLock);
                FStopped.wait(lock, [this] { return FStop; });
            } catch (const platform::SocketError&) {
            }
        });
    }
    ~TSilentPeer() {
        {
            // FStop is set under the lock, so the waiting thread cannot miss the notify between
            // its check and its wait.
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FStopped.notify_all();
        FListening.Interrupt();
        FThread.join();
    }
    uint16_t Port() const { return FListening.Port(); }

private:
    std::mutex FLock;
    std::condition_variable FStopped;
    bool FStop = false;
    platform::ListeningSocket FListening;
    std::thread FThread;
};

// Waiting for a banner that doesn't come, and sending a packet far larger than the socket
// buffers to a peer that doesn't read, keep the message loop running and stop on Cancel
// (the time-out is far off: a wait that blocks would end with its error instead).
TEST(Forward, CancelWhileWaitingForTheBannerOrForThePeerToReadStopsAtOnce) {
    EnsureApplication();
    std::vector<std::unique_ptr<TPacket>> big;
    auto entry = std::make_unique<TLogEntry>();
    entry->SetLogEntryTypeValue(ltBinary);
    // 64 MiB is far more than the socket buffers hold, so the send cannot finish while the peer
    // never reads.
    constexpr int32_t kSize = 64 * 1024 * 1024;
    entry->SetDataBlock(std::make_unique<uint8_t[]>(kSize), kSize);
    big.push_back(std::move(entry));
    for (bool sendsBanner : {false, true}) {
        SCOPED_TRACE(sendsBanner);
        TSilentPeer peer(sendsBanner);
        TPumpingProgress progress;
        int calls = 0;
        // The third pump sets Cancel, whichever wait is running at the time.
        progress.OnProcessMessages = [&] { progress.Cancel = ++calls >= 3; };
        TLogForwarder forwarder(progress);
        forwarder.SetTimeout(10000);
        int64_t forwarded = -1;
        try {
            // Any error here would mean a wait ran to its time-out instead of noticing Cancel.
            forwarded = forwarder.ForwardLog(Raw(big), QStringLiteral("127.0.0.1"), peer.Port());
        } catch (const EForwardError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(forwarded, 0);
        EXPECT_TRUE(forwarder.Cancelled());
        EXPECT_EQ(progress.Ends, 1);
    }
}

// A connect that hangs (a host that doesn't answer, a slow resolver) keeps the message loop
// running and stops on Cancel; the connect left behind ends on its own.
TEST(Forward, CancelWhileConnectingStopsAtOnce) {
    EnsureApplication();
    // The gate is shared with the connector, so it stays alive for the connect thread after the
    // test body ends. It holds the connect until the test opens it.
    struct TGate {
        std::mutex Lock;
        std::condition_variable Opened;
        bool Open = false;
    };
    auto gate = std::make_shared<TGate>();
    TPumpingProgress progress;
    int calls = 0;
    progress.OnProcessMessages = [&] { progress.Cancel = ++calls >= 3; };
    TLogForwarder forwarder(progress);
    // The connector blocks until the gate opens and then fails, like a connect that hangs and only
    // errors late.
    forwarder.SetConnector([gate](const std::string&, uint16_t, int) -> platform::Socket {
        std::unique_lock lock(gate->Lock);
        gate->Opened.wait(lock, [&] { return gate->Open; });
        throw platform::SocketError(platform::SocketError::skTimeout, "late");
    });
    // The connector never reaches the network, so the host and port only need to be well-formed.
    EXPECT_EQ(forwarder.ForwardLog({}, QStringLiteral("192.0.2.1"), 4228), 0);
    EXPECT_TRUE(forwarder.Cancelled());
    // Exactly three pumps ran, so the cancel on the third ended the wait at once.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(progress.Ends, 1);
    {
        // Opening the gate lets the abandoned connect finish and throw on its own.
        std::lock_guard lock(gate->Lock);
        gate->Open = true;
    }
    gate->Opened.notify_all();
}

// Without Cancel each of those waits ends after the time-out with its own error.
TEST(Forward, APeerThatNeverSendsItsBannerTimesOut) {
    EnsureApplication();
    TSilentPeer peer(false);
    TPumpingProgress progress;
    TLogForwarder forwarder(progress);
    // With a time-out of 1000 and a fake clock advancing 100 per tick, the banner wait gives up
    // after about ten ticks.
    forwarder.SetTimeout(1000);
    forwarder.SetTicks([tick = int64_t(0)]() mutable { return tick += 100; });
    try {
        forwarder.ForwardLog({}, QStringLiteral("127.0.0.1"), peer.Port());
        FAIL() << "no error";
    } catch (const EForwardError& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("The receiving Console did not send its banner in time")))
            << e.Message().toStdString();
    }
}

} // namespace
