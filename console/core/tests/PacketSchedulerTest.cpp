/*
 * Tests TPacketScheduler, which passes each packet to a shared TPacketDispatcher and puts fast
 * senders or senders facing a full queue to sleep. They also cover the dispatcher's batching
 * rounds, ignore mode and failure handling. The fixture's TFakeTiming is shared with the
 * dispatcher, so sleeps are counted and time moves only by Advance or during waits instead of
 * really passing. The last two tests run a real dispatcher thread that hands batches to the main
 * thread through Qt's event loop.
 */
#include "console/PacketSchedulerUnit.h"

#include <gtest/gtest.h>

#include <QThread>
#include <mutex>
#include <thread>

#include "ReceptionTestSupport.h"
#include "console/ControlCommandUnit.h"
#include "console/SelfLogHookUnit.h"

namespace {

using namespace console;
using namespace reception_test;

class PacketScheduler : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    // Takes every waiting packet as the main window's intake does.
    std::vector<std::unique_ptr<TPacket>> Drain() { return FDispatcher.TakeAll(); }

    std::shared_ptr<TFakeTiming> FTiming = std::make_shared<TFakeTiming>();
    // The dispatcher shares FTiming, so every sleep and wait it makes is visible to the tests.
    TPacketDispatcher FDispatcher{FTiming};
};

TEST_F(PacketScheduler, FastSenderSleepsOnceMoreThanTheThresholdCameSinceItsLastCheck) {
    struct TCase {
        int Clients;
        int Threshold;
    };
    // The threshold is 500 divided by the client count: 500, 250 and 166 (integer division) for 1
    // to 3 clients.
    for (TCase c : {TCase{1, 500}, TCase{2, 250}, TCase{3, 166}}) {
        SCOPED_TRACE(c.Clients);
        for (int i = 0; i < c.Clients; ++i)
            FDispatcher.IncrementClientCount();
        TPacketScheduler scheduler(FDispatcher);
        // The first check only starts the measurement.
        for (int i = 0; i <= c.Threshold; ++i)
            scheduler.Schedule(MakeEntry("x"));
        Drain(); // stays below the full mark
        int before = FTiming->Sleeps();
        for (int i = 0; i < c.Threshold; ++i)
            scheduler.Schedule(MakeEntry("x"));
        // Time never advances, so all packets count as arriving at once. Threshold packets after
        // the starting check do not sleep, and the next one does, exactly once.
        EXPECT_EQ(FTiming->Sleeps(), before);
        scheduler.Schedule(MakeEntry("x"));
        EXPECT_EQ(FTiming->Sleeps(), before + 1);
        // The scheduler keeps nothing itself; every packet has already gone on to the dispatcher.
        EXPECT_EQ(scheduler.Count(), 0);
        Drain();
        // Removes this case's clients so the next case starts again from zero.
        for (int i = 0; i < c.Clients; ++i)
            FDispatcher.DecrementClientCount();
    }
}

TEST_F(PacketScheduler, SenderSlowerThanOnePerMillisecondIsNotSlowed) {
    FDispatcher.IncrementClientCount();
    TPacketScheduler scheduler(FDispatcher);
    // At one packet every 2 ms the rate stays below one per millisecond, so 990 packets cause no
    // sleep.
    for (int i = 0; i < 990; ++i) {
        FTiming->Advance(2);
        scheduler.Schedule(MakeEntry("x"));
    }
    EXPECT_EQ(FTiming->Sleeps(), 0);
}

TEST_F(PacketScheduler, EveryPacketThatFindsTheQueueFullSleeps) {
    FDispatcher.IncrementClientCount();
    TPacketScheduler scheduler(FDispatcher);
    for (int i = 0; i < 999; ++i) {
        FTiming->Advance(10); // slow: no rate sleeps
        scheduler.Schedule(MakeEntry("x"));
    }
    EXPECT_EQ(FTiming->Sleeps(), 0);
    // The 1000th and the 1001st packets each find the queue full and each sleep once. Both are
    // still queued, as the count shows.
    scheduler.Schedule(MakeEntry("x"));
    scheduler.Schedule(MakeEntry("x"));
    EXPECT_EQ(FTiming->Sleeps(), 2);
    EXPECT_EQ(FDispatcher.Count(), 1001); // never dropped
    // A null packet is accepted and adds nothing.
    scheduler.Schedule(nullptr);
    EXPECT_EQ(FDispatcher.Count(), 1001);
}

TEST_F(PacketScheduler, TakeAllDrainsInOrderOrStopsBeforeAPacketTheIntakeHoldsBack) {
    TPacketScheduler scheduler(FDispatcher);
    scheduler.Schedule(MakeEntry("first"));
    scheduler.Schedule(std::make_unique<TControlCommand>());
    scheduler.Schedule(MakeEntry("after"));
    auto isCommand = [](const TPacket& packet) { return packet.PacketType() == ptControlCommand; };

    // TakeAll with a predicate stops before the first packet it matches and leaves that packet
    // queued. Only "first" comes out, and a second call returns nothing while the command heads
    // the queue.
    std::vector<std::unique_ptr<TPacket>> before = FDispatcher.TakeAll(isCommand);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(static_cast<TLogEntry&>(*before[0]).Title(), "first");
    EXPECT_EQ(FDispatcher.Count(), 2);
    EXPECT_TRUE(FDispatcher.TakeAll(isCommand).empty()); // the command still waits first

    std::vector<std::unique_ptr<TPacket>> rest = FDispatcher.TakeAll();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0]->PacketType(), ptControlCommand);
    EXPECT_EQ(static_cast<TLogEntry&>(*rest[1]).Title(), "after");
    EXPECT_EQ(FDispatcher.Count(), 0);
    EXPECT_EQ(FDispatcher.Peek(), nullptr);
}

TEST_F(PacketScheduler, RoundDispatchesOnSignalAndAfterALullButKeepsCollectingWhilePacketsArrive) {
    int dispatched = 0;
    FDispatcher.SetOnDispatch([&](TPacketDispatcher& d) {
        ++dispatched;
        EXPECT_EQ(&d, &FDispatcher);
        Drain();
    });
    TPacketScheduler scheduler(FDispatcher);
    FDispatcher.IncrementClientCount();

    // Nothing waits: no dispatch.
    EXPECT_TRUE(FDispatcher.DispatchRound());
    EXPECT_EQ(dispatched, 0);

    // A packet arrives during each wait: the batch grows up to a second.
    FTiming->OnWait = [&] { scheduler.Schedule(MakeEntry("x")); };
    int rounds = 0;
    while (dispatched == 0 && rounds < 100) {
        FDispatcher.DispatchRound();
        ++rounds;
    }
    EXPECT_EQ(dispatched, 1);
    EXPECT_EQ(rounds, 9); // with the empty round's slice: a second since the start
    FTiming->OnWait = nullptr;

    // A lull of one slice closes the batch.
    scheduler.Schedule(MakeEntry("x"));
    FDispatcher.DispatchRound();
    EXPECT_EQ(dispatched, 2);

    // A disconnecting client signals: dispatched without waiting for a lull.
    FTiming->OnWait = [&] {
        scheduler.Schedule(MakeEntry("last"));
        FDispatcher.Signal();
    };
    FDispatcher.DispatchRound();
    EXPECT_EQ(dispatched, 3);
}

TEST_F(PacketScheduler, IgnoredPacketsAreFreedAndNeverDispatched) {
    int dispatched = 0;
    FDispatcher.SetOnDispatch([&](TPacketDispatcher&) { ++dispatched; });
    // In ignore mode scheduled packets are freed at once, so even a signalled round finds nothing
    // to dispatch.
    FDispatcher.SetIgnorePackets(true);
    TPacketScheduler scheduler(FDispatcher);
    scheduler.Schedule(MakeEntry("x"));
    FDispatcher.Signal();
    FDispatcher.DispatchRound();
    EXPECT_EQ(dispatched, 0);
    EXPECT_EQ(FDispatcher.Count(), 0);
}

TEST_F(PacketScheduler, AFailingBatchIsSelfLoggedAndTheNextOneIsDispatched) {
    std::vector<QString> errors;
    std::mutex lock;
    SetSelfLogHandler([&](std::string_view, TSelfLogKind kind, const QString& text) {
        std::lock_guard guard(lock);
        if (kind == skError)
            errors.push_back(text);
    });
    int calls = 0;
    // The first dispatch throws, and the round self-logs the message as skError. The second batch
    // is still dispatched, so the failure does not stop later rounds.
    FDispatcher.SetOnDispatch([&](TPacketDispatcher&) {
        Drain();
        if (++calls == 1)
            throw EConsoleError("view rule failed");
    });
    TPacketScheduler scheduler(FDispatcher);
    for (int batch = 0; batch < 2; ++batch) {
        scheduler.Schedule(MakeEntry("x"));
        FDispatcher.Signal();
        FDispatcher.DispatchRound();
    }
    // The handler captures errors and lock by reference, so it is removed before they go out of
    // scope.
    SetSelfLogHandler(nullptr);
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains("view rule failed"));
}

TEST(PacketDispatcherThread, BatchesReachTheMainThreadInOrder) {
    EnsureApplication();
    TPacketDispatcher dispatcher;
    std::vector<QString> titles;
    Qt::HANDLE mainThread = QThread::currentThreadId();
    bool onMain = true;
    // The callback records whether it ever ran on another thread than the test's main thread, and
    // collects titles in arrival order.
    dispatcher.SetOnDispatch([&](TPacketDispatcher& d) {
        onMain = onMain && QThread::currentThreadId() == mainThread;
        for (auto& packet : d.TakeAll())
            titles.push_back(static_cast<TLogEntry&>(*packet).Title());
    });
    dispatcher.Start();
    std::thread sender([&] {
        TPacketScheduler scheduler(dispatcher);
        dispatcher.IncrementClientCount();
        for (int i = 0; i < 300; ++i)
            scheduler.Schedule(MakeEntry(QString::number(i)));
        // Dropping the client and signalling ends the last batch without waiting for a lull.
        dispatcher.DecrementClientCount();
        dispatcher.Signal();
    });
    // PumpUntil processes events, which is what lets the dispatcher's calls reach the main thread.
    EXPECT_TRUE(PumpUntil([&] { return titles.size() == 300; }));
    sender.join();
    dispatcher.Stop();
    EXPECT_TRUE(onMain);
    ASSERT_EQ(titles.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(titles[static_cast<size_t>(i)], QString::number(i));
}

TEST(PacketDispatcherThread, StopWithABatchWaitingForTheMainThreadReturnsAndNothingIsDispatched) {
    EnsureApplication();
    int dispatched = 0;
    {
        TPacketDispatcher dispatcher;
        dispatcher.SetOnDispatch([&](TPacketDispatcher&) { ++dispatched; });
        dispatcher.Start();
        // Holding the dispatcher's lock while enqueuing 1500 packets directly passes the full mark
        // in one step.
        dispatcher.Lock();
        for (int i = 0; i < 1500; ++i) // over the mark: the loop wakes at once
            dispatcher.Enqueue(MakeEntry("x"));
        dispatcher.Unlock();
        // The main thread does not pump: the dispatcher waits on it, and the stop
        // must not wait on the dispatcher's call.
        ASSERT_TRUE(WaitWithoutPumping([&] { return dispatcher.WaitsForMainThread(); }));
        dispatcher.Stop();
        EXPECT_FALSE(dispatcher.WaitsForMainThread());
        EXPECT_FALSE(dispatcher.Running());
        QCoreApplication::processEvents();
        // The queued packets are freed with the dispatcher (the sanitizer checks).
    }
    // Processing events after the dispatcher is destroyed proves that no queued dispatch call runs
    // late.
    QCoreApplication::processEvents();
    EXPECT_EQ(dispatched, 0);
}

} // namespace
