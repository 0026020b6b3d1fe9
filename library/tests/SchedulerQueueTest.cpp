// The asynchronous queue with several writer threads entering it at once (written to
// the protocol directly, so no core lock orders them).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FakeProtocol.h"
#include "varlo/VlProtocols.h"

using namespace varlo;
using namespace varlo::test;

namespace {

using Lines = std::vector<std::string>;

constexpr int kThreads = 4;

// Thread t's i-th title: "t<t>-<i>:" and a filler that says how long it is.
std::string Title(int t, int i, size_t filler) {
    return "t" + std::to_string(t) + "-" + std::to_string(i) + ":" +
           std::string(filler, char('a' + (i + t) % 26));
}

int ThreadOf(const std::string& title) {
    return title[1] - '0';
}

int IndexOf(const std::string& title) {
    return std::stoi(title.substr(3, title.find(':') - 3));
}

class SchedulerQueueTest : public ::testing::Test {
protected:
    std::unique_ptr<TVlProtocol> Make(std::string_view options) {
        auto protocol = TVlProtocolFactory::GetProtocol("fake", options);
        protocol->Connect();
        State->WaitForWritten(1); // the log header
        return protocol;
    }
    // What was written, log headers left out, by writer thread.
    std::vector<Lines> ByThread() {
        std::vector<Lines> lines(kThreads);
        for (auto& line : State->WrittenCopy())
            if (line.rfind("t", 0) == 0)
                lines[static_cast<size_t>(ThreadOf(line))].push_back(line);
        return lines;
    }
    // Runs kThreads writers, each writing count titles made by title(t, i).
    template <class MakeTitle> void Writers(TVlProtocol& protocol, int count, MakeTitle title) {
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([&, t] {
                for (int i = 0; i < count; ++i) {
                    auto entry = MakeEntry(lvMessage, title(t, i));
                    protocol.WritePacket(*entry);
                }
            });
        for (auto& writer : writers)
            writer.join();
    }
    // Largest QueuedBytes seen while it runs (sampled on a thread of its own).
    class TSampler {
    public:
        explicit TSampler(TVlScheduler& scheduler)
            : FThread([this, &scheduler] {
                  while (!FDone) {
                      const int64_t bytes = scheduler.QueuedBytes();
                      FMax = std::max(FMax.load(), bytes);
                      std::this_thread::yield();
                  }
              }) {}
        int64_t Stop() {
            FDone = true;
            FThread.join();
            return FMax;
        }

    private:
        std::atomic<bool> FDone{false};
        std::atomic<int64_t> FMax{0};
        std::thread FThread;
    };

    std::shared_ptr<TFakeState> State = RegisterFakeProtocol();
};

TEST_F(SchedulerQueueTest, UnthrottledWritersKeepTheByteLimitAndLoseOnlyTheOldest) {
    auto protocol = Make("async.enabled=true, async.throttle=false, async.queue=4");
    TVlScheduler& scheduler = *protocol->Scheduler();
    State->SetHold(true);
    auto first = MakeEntry(lvMessage, "first");
    protocol->WritePacket(*first);
    State->WaitForHeldWrite(); // the worker takes nothing more meanwhile
    constexpr int kCount = 400;
    TSampler sampler(scheduler);
    Writers(*protocol, kCount, [](int t, int i) { return Title(t, i, static_cast<size_t>(i * 37 % 300)); });
    // Each queued packet counts its Size plus 12; one may still add its 12 at the limit.
    EXPECT_LE(sampler.Stop(), 4096 + 12);
    const size_t queued = scheduler.QueuedCount();
    EXPECT_EQ(queued + scheduler.DroppedPackets(), size_t{kThreads * kCount});
    EXPECT_GT(scheduler.DroppedPackets(), 0u);
    State->SetHold(false);
    protocol->Disconnect();

    // What is left is the newest packets: for every thread the end of its sequence.
    size_t written = 0;
    for (const Lines& lines : ByThread()) {
        written += lines.size();
        for (size_t k = 0; k < lines.size(); ++k)
            EXPECT_EQ(IndexOf(lines[k]), kCount - static_cast<int>(lines.size() - k)) << lines[k];
    }
    EXPECT_EQ(written, queued);
}

TEST_F(SchedulerQueueTest, ThrottledWritersWaitForRoomAndEveryPacketArrivesInOrder) {
    auto protocol = Make("async.enabled=true, async.queue=2");
    TVlScheduler& scheduler = *protocol->Scheduler();
    State->SetHold(true);
    auto first = MakeEntry(lvMessage, "first");
    protocol->WritePacket(*first);
    State->WaitForHeldWrite();
    constexpr int kCount = 300;
    TSampler sampler(scheduler);
    std::thread writers([&] { Writers(*protocol, kCount, [](int t, int i) { return Title(t, i, 200); }); });
    // The queue holds 7 of them (2048 bytes); every writer ends up waiting.
    while (scheduler.WaitingWriters() < size_t{kThreads})
        std::this_thread::yield();
    EXPECT_LE(scheduler.QueuedBytes(), 2048 + 12);
    State->SetHold(false);
    writers.join();
    EXPECT_LE(sampler.Stop(), 2048 + 12);
    EXPECT_EQ(scheduler.DroppedPackets(), 0u);
    protocol->Disconnect();
    for (const Lines& lines : ByThread()) {
        ASSERT_EQ(lines.size(), size_t{kCount});
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(IndexOf(lines[static_cast<size_t>(i)]), i);
    }
}

TEST_F(SchedulerQueueTest, RecordsOfEverySizeWrapTheRingWholeAndInEachThreadsOrder) {
    // 8 KB: the ring's smallest size (64 KB); records up to 4 KB go into it, larger
    // packets by reference.
    auto protocol = Make("async.enabled=true, async.queue=8");
    const size_t capacity = protocol->Scheduler()->Capacity();
    constexpr int kCount = 2500;
    const auto title = [](int t, int i) {
        const size_t filler = i % 97 == 0 ? 6000 : static_cast<size_t>((i * 131 + t * 17) % 700);
        return Title(t, i, filler);
    };
    Writers(*protocol, kCount, title);
    protocol->Disconnect();
    size_t bytes = 0;
    const std::vector<Lines> lines = ByThread();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(lines[static_cast<size_t>(t)].size(), size_t{kCount});
        for (int i = 0; i < kCount; ++i) {
            const std::string& line = lines[static_cast<size_t>(t)][static_cast<size_t>(i)];
            ASSERT_EQ(line, title(t, i));
            bytes += line.size();
        }
    }
    EXPECT_GT(bytes, 20 * capacity); // many times round
}

TEST_F(SchedulerQueueTest, WritersRacingDisconnectAndConnectNeverFollowTheDisconnect) {
    // With reconnect on, a packet run after the disconnect would open the transport again
    // behind Disconnect's back. Accepted packets arrive in each writer's order. The writers
    // pause between packets, so the worker keeps up and they enter the queue without
    // waiting for room, where the disconnect can come between their check and their
    // reservation.
    auto protocol = Make("async.enabled=true, reconnect=true");
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; !done && i < 50000; ++i) {
                auto entry = MakeEntry(lvMessage, Title(t, i, 10));
                protocol->WritePacket(*entry);
                std::this_thread::yield();
            }
        });
    constexpr int kCycles = 200;
    int reopened = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        protocol->Disconnect();
        {
            std::lock_guard lock(State->Lock);
            reopened += State->Connects != State->Disconnects;
        }
        protocol->Connect();
    }
    done = true;
    for (auto& writer : writers)
        writer.join();
    protocol->Disconnect();
    EXPECT_EQ(reopened, 0);
    const Lines written = State->WrittenCopy();
    EXPECT_EQ(std::count(written.begin(), written.end(), "header:"), kCycles + 1);
    EXPECT_EQ(State->Connects, kCycles + 1);
    EXPECT_EQ(State->Disconnects, kCycles + 1);
    for (const Lines& lines : ByThread())
        for (size_t k = 1; k < lines.size(); ++k)
            EXPECT_LT(IndexOf(lines[k - 1]), IndexOf(lines[k]));
}

} // namespace
