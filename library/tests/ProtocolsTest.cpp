/*
 * Tests the behaviour that all protocols share, through a fake protocol registered under "fake"
 * whose TFakeState records connects, disconnects, dispatches and each written line and can be made
 * to fail or hold writes. A fixture builds protocols from option strings through
 * TVlProtocolFactory and feeds them an atomic tick count, so reconnect intervals follow the test
 * instead of real time. The synchronous tests cover level filtering, the backlog and its flush
 * level, reconnect timing, errors and option text; the asynchronous ones check that the scheduler
 * keeps order, bounds its queue in bytes, drops or throttles, and reports errors on its own
 * thread. The last group checks TVlDeferredWakes, which postpones waking a sleeping worker until a
 * scope ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FakeProtocol.h"
#include "varlo/VlProtocols.h"
#include "varlo/VlWire.h"

using namespace varlo;
using namespace varlo::test;

namespace {

// Each test gets a freshly registered fake protocol state, and every protocol it makes reads time
// from Ticks, which starts at 1000.
class ProtocolsTest : public ::testing::Test {
protected:
    std::unique_ptr<TVlProtocol> Make(std::string_view options) {
        auto protocol = TVlProtocolFactory::GetProtocol("fake", options);
        // Ticks is read from whatever thread asks for the time, so it is atomic.
        protocol->SetTickSource([this] { return Ticks.load(); });
        return protocol;
    }
    // What was written, log headers left out.
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        // Takes a copy of the written lines, which the async worker may still be appending to.
        for (auto& line : State->WrittenCopy())
            if (line.rfind("header:", 0) != 0)
                titles.push_back(line);
        return titles;
    }
    void Write(TVlProtocol& protocol, TVlLevel level, std::string_view title) {
        auto entry = MakeEntry(level, title);
        protocol.WritePacket(*entry);
    }

    std::shared_ptr<TFakeState> State = RegisterFakeProtocol();
    std::atomic<uint32_t> Ticks{1000};
};

using Lines = std::vector<std::string>;

TEST_F(ProtocolsTest, PacketsBelowTheLevelAreDropped) {
    // With level=message the debug entry never reaches the fake, so only "message" is written.
    auto protocol = Make("level=message");
    protocol->Connect();
    Write(*protocol, lvDebug, "debug");
    Write(*protocol, lvMessage, "message");
    EXPECT_EQ(Titles(), Lines({"message"}));
}

TEST_F(ProtocolsTest, BacklogHoldsUntilTheFlushLevelThenWritesInOrder) {
    // Entries are held until one at the flush level arrives; keepopen keeps the connection between
    // flushes.
    auto protocol = Make("backlog.enabled=true, backlog.keepopen=true");
    protocol->Connect();
    Lines expected;
    for (int i = 0; i < 10; ++i) {
        Write(*protocol, lvMessage, "m" + std::to_string(i));
        expected.push_back("m" + std::to_string(i));
    }
    // A warning is below the default flush level, error, so it is held like the messages.
    Write(*protocol, lvWarning, "warning");
    auto command = MakePacket<TVlControlCommand>(ccClearAll);
    protocol->WritePacket(*command);
    // Neither the warning nor the control command triggered a flush, so nothing is written yet.
    EXPECT_TRUE(Titles().empty());
    Write(*protocol, lvError, "error");
    // The error flushes everything held in arrival order and then writes itself; the fake writes
    // the command as "control".
    expected.insert(expected.end(), {"warning", "control", "error"});
    EXPECT_EQ(Titles(), expected);
}

TEST_F(ProtocolsTest, BacklogWithoutKeepOpenConnectsForEachFlush) {
    auto protocol = Make("backlog.enabled=true");
    protocol->Connect();
    // Without keepopen Connect opens nothing; a connection is made only to flush.
    EXPECT_EQ(State->Connects, 0); // nothing to keep open
    Write(*protocol, lvMessage, "a");
    Write(*protocol, lvError, "b");
    Write(*protocol, lvError, "c");
    EXPECT_EQ(Titles(), Lines({"a", "b", "c"}));
    // The first error flushes "a" and "b" in one connection, the second writes "c" in another: two
    // connects and two disconnects.
    EXPECT_EQ(State->Connects, 2);
    EXPECT_EQ(State->Disconnects, 2);
    EXPECT_FALSE(protocol->Connected());
}

TEST_F(ProtocolsTest, FullBacklogLosesItsOldestPackets) {
    // Each entry counts 48 + title length + 12 bytes: 1024 bytes hold 7 of 140.
    auto protocol = Make("backlog=1, backlog.keepopen=true");
    protocol->Connect();
    for (int i = 0; i < 8; ++i)
        Write(*protocol, lvMessage, std::string(79, 'x') + std::to_string(i));
    EXPECT_EQ(protocol->BacklogCount(), 7u);
    Write(*protocol, lvError, "flush");
    const Lines titles = Titles();
    ASSERT_EQ(titles.size(), 8u);
    // Eight lines in all, the seven held plus "flush", and the oldest surviving one ends in '1'
    // because entry 0 was dropped.
    EXPECT_EQ(titles.front().back(), '1');
}

TEST_F(ProtocolsTest, LegacyBacklogOption) {
    struct Case {
        const char* options;
        bool held;
    };
    // The backlog=N and keepopen options are also accepted in place of backlog.enabled and
    // backlog.keepopen; with backlog=0 nothing is held.
    for (const Case& c : {Case{"backlog=64, keepopen=true", true}, Case{"backlog=0", false}}) {
        SCOPED_TRACE(c.options);
        State->Written.clear();
        auto protocol = Make(c.options);
        protocol->Connect();
        Write(*protocol, lvMessage, "m");
        EXPECT_EQ(Titles().empty(), c.held);
        EXPECT_EQ(protocol->BacklogCount(), c.held ? 1u : 0u);
    }
}

TEST_F(ProtocolsTest, ReconnectAtMostOncePerInterval) {
    auto protocol = Make("reconnect=true, reconnect.interval=10");
    State->FailConnect = true;
    EXPECT_THROW(protocol->Connect(), EVlProtocolError);
    EXPECT_EQ(State->ConnectAttempts, 1);
    // Writes every 1000 ticks from 1000 to 29000 with a 10-second interval, so attempts come due
    // only at 11000 and 21000.
    for (uint32_t t = 1000; t < 30000; t += 1000) {
        Ticks = t;
        Write(*protocol, lvMessage, "dropped");
    }
    // Attempts at 11000 and 21000 only, each failing quietly.
    EXPECT_EQ(State->ConnectAttempts, 3);
    State->FailConnect = false;
    // The next due attempt at 31000 succeeds, and the entry that triggered it is written.
    Ticks = 31000;
    Write(*protocol, lvMessage, "sent");
    EXPECT_EQ(Titles(), Lines({"sent"}));
    EXPECT_FALSE(protocol->Failed());
}

TEST_F(ProtocolsTest, WithoutReconnectAFailedConnectDropsEverything) {
    auto protocol = Make("");
    State->FailConnect = true;
    EXPECT_THROW(protocol->Connect(), EVlProtocolError);
    State->FailConnect = false;
    // Without reconnect, a failed connect makes the protocol drop even a fatal entry without
    // trying to connect again.
    Write(*protocol, lvFatal, "dropped");
    EXPECT_EQ(State->ConnectAttempts, 1);
    EXPECT_TRUE(Titles().empty());
}

TEST_F(ProtocolsTest, FailedWriteRaisesProtocolErrorWithNameAndOptionsAndLosesBacklog) {
    auto protocol = Make("backlog.enabled=true, backlog.keepopen=true, caption=Main");
    protocol->Connect();
    Write(*protocol, lvMessage, "held");
    // The fake fails any write whose title starts with "held", so the backlog flush triggered by
    // the error fails.
    State->FailWritePrefix = "held";
    try {
        Write(*protocol, lvError, "error");
        FAIL() << "no error";
    } catch (const EVlProtocolError& e) {
        EXPECT_STREQ(e.what(), "write failed");
        EXPECT_EQ(e.ProtocolName(), "fake");
        EXPECT_NE(e.ProtocolOptions().find("caption=\"Main\""), std::string::npos);
    }
    // After the failure the held entries are gone and the protocol is marked failed.
    EXPECT_EQ(protocol->BacklogCount(), 0u);
    EXPECT_TRUE(protocol->Failed());
}

TEST_F(ProtocolsTest, OptionTextListsTheCommonOptionsInOrder) {
    // Sizes are given in KB and intervals in seconds: 1mb becomes 1024 and 2 becomes 2000 ms;
    // every option is listed quoted, common ones first.
    auto protocol = Make("reconnect.interval=2, async.queue=1mb, level=warning");
    EXPECT_EQ(static_cast<TFakeProtocol&>(*protocol).OptionText(),
              "async.enabled=\"false\", async.clearondisconnect=\"false\", async.queue=\"1024\", "
              "async.throttle=\"true\", backlog.enabled=\"false\", backlog.flushon=\"error\", "
              "backlog.keepopen=\"false\", backlog.queue=\"2048\", level=\"warning\", reconnect=\"false\", "
              "reconnect.interval=\"2000\", caption=\"fake\"");
}

TEST_F(ProtocolsTest, OptionAndProtocolErrors) {
    try {
        TVlProtocolFactory::GetProtocol("fake", "Colour=red");
        FAIL();
    } catch (const EVarloError& e) {
        // The rejected option's name appears in lower case in the message.
        EXPECT_STREQ(e.what(), "Option \"colour\" not available for protocol \"fake\"");
    }
    try {
        TVlProtocolFactory::GetProtocol(" Nope ", "");
        FAIL();
    } catch (const EVarloError& e) {
        // Protocol names are matched ignoring case and surrounding blanks, as " FAKE " shows, yet
        // the message quotes the name as given.
        EXPECT_STREQ(e.what(), "Protocol \" Nope \" not found");
    }
    EXPECT_NO_THROW(TVlProtocolFactory::GetProtocol(" FAKE ", "extra=1"));
}

TEST_F(ProtocolsTest, RegisteringANameAgainReplacesTheClass) {
    auto second = RegisterFakeProtocol();
    auto protocol = TVlProtocolFactory::GetProtocol("fake", "");
    protocol->Connect();
    // The factory builds the class registered last, so the new state sees the connect and the old
    // one does not.
    EXPECT_EQ(second->Connects, 1);
    EXPECT_EQ(State->Connects, 0);
}

TEST_F(ProtocolsTest, DispatchReachesAConnectedProtocolOnly) {
    auto protocol = Make("");
    auto* command = new TVlProtocolCommand(7, nullptr);
    protocol->Dispatch(*command);
    // Before Connect the command is not handed to the protocol at all.
    EXPECT_EQ(State->Dispatches, 0);
    protocol->Connect();
    protocol->Dispatch(*command);
    EXPECT_EQ(State->Dispatches, 1);
    // The test's one reference from new is released; the protocol keeps none of its own after
    // Dispatch.
    command->Release();
}

// --- asynchronous ----------------------------------------------------------------------

TEST_F(ProtocolsTest, AsyncWritesOnTheSchedulerInOrder) {
    auto protocol = Make("async.enabled=true");
    protocol->Connect();
    Lines expected;
    for (int i = 0; i < 100; ++i) {
        Write(*protocol, lvMessage, std::to_string(i));
        expected.push_back(std::to_string(i));
    }
    // Disconnect runs whatever is queued before it disconnects, so all 100 entries are in the fake
    // by then.
    protocol->Disconnect();
    EXPECT_EQ(Titles(), expected);
    EXPECT_EQ(State->Disconnects, 1);
}

TEST_F(ProtocolsTest, AsyncDropsAndReportsAPacketLargerThanTheQueue) {
    auto protocol = Make("async.enabled=true, async.queue=1");
    protocol->Connect();
    try {
        // 48 + 2000 = 2048 bytes cannot fit the 1024-byte queue at all, so it is dropped and
        // reported at once.
        Write(*protocol, lvMessage, std::string(2000, 'x'));
        ADD_FAILURE() << "not reported";
    } catch (const EVlProtocolError& e) {
        EXPECT_STREQ(e.what(), "The packet (2048 bytes) is larger than async.queue (1024 bytes)");
        EXPECT_EQ(e.ProtocolName(), "fake");
    }
    // The protocol is not failed by the drop: the next small entry goes through.
    Write(*protocol, lvMessage, "small");
    protocol->Disconnect();
    EXPECT_EQ(Titles(), Lines({"small"}));
}

TEST_F(ProtocolsTest, AsyncWithoutThrottleLosesTheOldestInsteadOfBlocking) {
    auto protocol = Make("async.enabled=true, async.throttle=false, async.queue=1");
    protocol->Connect();
    State->WaitForWritten(1); // the log header
    // Holding makes the worker block inside its write of "first", so what follows piles up in the
    // queue.
    State->SetHold(true);
    Write(*protocol, lvMessage, "first");
    State->WaitForHeldWrite();
    // 1024 bytes hold 4 queued entries of 48 + 192 + 12 bytes.
    for (int i = 0; i < 10; ++i)
        Write(*protocol, lvMessage, std::string(191, 'x') + std::to_string(i));
    EXPECT_EQ(protocol->Scheduler()->QueuedCount(), 4u);
    // Without throttling, each write that finds the queue full pushes out the oldest queued entry,
    // so six of ten are lost.
    EXPECT_EQ(protocol->Scheduler()->DroppedPackets(), 6u);
    State->SetHold(false);
    protocol->Disconnect();
    const Lines titles = Titles();
    ASSERT_EQ(titles.size(), 5u);
    EXPECT_EQ(titles[0], "first");
    // The survivors are the last four, ending in 6 through 9.
    EXPECT_EQ(titles[1].back(), '6');
    EXPECT_EQ(titles[4].back(), '9');
}

TEST_F(ProtocolsTest, AsyncDisconnectWritesOrClearsWhatIsQueued) {
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        // Each round registers a fresh state so counts from the first round do not carry over.
        State = RegisterFakeProtocol();
        auto protocol =
            Make(clear ? "async.enabled=true, async.clearondisconnect=true" : "async.enabled=true");
        protocol->Connect();
        State->WaitForWritten(1);
        State->SetHold(true);
        Write(*protocol, lvMessage, "first");
        State->WaitForHeldWrite();
        for (int i = 0; i < 5; ++i)
            Write(*protocol, lvMessage, "queued");
        TVlScheduler* scheduler = protocol->Scheduler();
        std::thread disconnecting([&] { protocol->Disconnect(); });
        // Release the held write once Disconnect has queued its command (after clearing).
        const size_t queued = clear ? 1u : 6u;
        while (scheduler->QueuedCount() != queued)
            std::this_thread::yield();
        State->SetHold(false);
        disconnecting.join();
        // With clearing only "first", which was already being written, reaches the fake; otherwise
        // all six do.
        EXPECT_EQ(Titles().size(), clear ? 1u : 6u);
        EXPECT_EQ(State->Disconnects, 1);
    }
}

TEST_F(ProtocolsTest, AsyncErrorsGoToTheErrorEventOnTheSchedulerThread) {
    auto protocol = Make("async.enabled=true");
    std::vector<std::string> errors;
    bool onScheduler = false;
    protocol->SetOnError([&](TVlProtocol&, const EVlProtocolError& e) {
        errors.push_back(e.what());
        onScheduler = VlOnSchedulerThread();
    });
    State->FailConnect = true;
    // In async mode Connect runs on the worker, so its failure goes to the error event instead of
    // being raised.
    EXPECT_NO_THROW(protocol->Connect());
    EXPECT_NO_THROW(Write(*protocol, lvMessage, "dropped"));
    protocol->Disconnect();
    // Only the connect failure is reported; the later write on a failed protocol adds nothing.
    EXPECT_EQ(errors, Lines({"connect refused"}));
    EXPECT_TRUE(onScheduler);
}

TEST_F(ProtocolsTest, FailingAsyncProtocolWakesWritersWaitingOnAFullQueue) {
    auto protocol = Make("async.enabled=true, async.queue=1");
    std::atomic<bool> writerDone{false};
    std::mutex lock;
    std::condition_variable done;
    // The handler keeps the scheduler from draining until the waiting writer got through;
    // only the wake-up on failure can let it through.
    protocol->SetOnError([&](TVlProtocol&, const EVlProtocolError&) {
        std::unique_lock guard(lock);
        EXPECT_TRUE(done.wait_for(guard, std::chrono::seconds(20), [&] { return writerDone.load(); }));
    });
    protocol->Connect();
    State->WaitForWritten(1); // the log header
    State->SetHold(true);
    // "fails" is held in the fake's write; it is made to fail once the fifth writer waits.
    Write(*protocol, lvMessage, "fails");
    State->WaitForHeldWrite();
    // Four 252-byte entries fill the 1024-byte queue, so a fifth must wait for room.
    for (int i = 0; i < 4; ++i)
        Write(*protocol, lvMessage, std::string(192, 'x'));
    std::thread writer([&] {
        Write(*protocol, lvMessage, std::string(192, 'y')); // waits: the queue is full
        {
            std::lock_guard guard(lock);
            writerDone = true;
        }
        done.notify_all();
    });
    // Spins until the writer thread is actually blocked on the full queue.
    while (protocol->Scheduler()->WaitingWriters() == 0)
        std::this_thread::yield();
    {
        // The fail prefix is read by the worker thread, so it is set under the state's lock.
        std::lock_guard guard(State->Lock);
        State->FailWritePrefix = "fails";
    }
    State->SetHold(false);
    // The writer returns only if the failure woke it; otherwise the handler's 20-second wait times
    // out and fails its check.
    writer.join();
    protocol->Disconnect();
    EXPECT_TRUE(writerDone);
}

// --- wake-ups deferred to the end of a scope -------------------------------------------

class DeferredWakesTest : public ProtocolsTest {
protected:
    // An asynchronous protocol whose worker has written the log header and sleeps.
    std::unique_ptr<TVlProtocol> MakeSleeping(std::string_view options) {
        auto protocol = Make(options);
        protocol->Connect();
        State->WaitForWritten(1);
        // Waits until the worker thread blocks, so any later write must wake it.
        EXPECT_TRUE(WaitUntilAsleep(State->WriteThread));
        return protocol;
    }
};

TEST_F(DeferredWakesTest, TheSleepingWorkerWakesWhenTheScopeEnds) {
    auto protocol = MakeSleeping("async.enabled=true");
    {
        TVlDeferredWakes wakes;
        Write(*protocol, lvMessage, "a");
        Write(*protocol, lvMessage, "b");
        // Inside the scope both entries are queued but the worker is not woken yet.
        EXPECT_EQ(protocol->Scheduler()->QueuedCount(), 2u);
    }
    // Three lines: the header from MakeSleeping plus "a" and "b", written once the scope ended.
    State->WaitForWritten(3);
    EXPECT_EQ(Titles(), Lines({"a", "b"}));
    // Without a scope of the caller's, the protocol's own one wakes the worker.
    ASSERT_TRUE(WaitUntilAsleep(State->WriteThread));
    Write(*protocol, lvMessage, "c");
    State->WaitForWritten(4);
    EXPECT_EQ(Titles(), Lines({"a", "b", "c"}));
}

// The core's way: the scope travels with its packets and is nobody's until one of them
// defers a wake-up; a packet that doesn't carry it wakes the worker at once meanwhile.
TEST_F(DeferredWakesTest, ACarriedScopeCollectsTheWakeUpsOfThePacketsThatCarryIt) {
    auto protocol = MakeSleeping("async.enabled=true");
    {
        // A carried scope belongs to no thread until a packet carrying it defers a wake-up.
        TVlDeferredWakes wakes(vlCarriedWakes);
        Write(*protocol, lvMessage, "alone");
        // "alone" does not carry the scope, so it woke the worker at once and was written.
        State->WaitForWritten(2);
        ASSERT_TRUE(WaitUntilAsleep(State->WriteThread));
        for (const char* title : {"carried 1", "carried 2"}) {
            auto entry = MakeEntry(lvMessage, title);
            TVlPacketItem item(*entry);
            item.SetWakes(&wakes);
            protocol->WriteItem(item);
        }
        // Joined the thread with the first: a packet without it waits for its end too.
        Write(*protocol, lvMessage, "after");
        // After the first carried packet the scope belongs to this thread, so "after" is also held
        // until the scope ends.
        EXPECT_EQ(protocol->Scheduler()->QueuedCount(), 3u);
    }
    // Five lines: the header, "alone", two carried entries and "after", in the order written.
    State->WaitForWritten(5);
    EXPECT_EQ(Titles(), Lines({"alone", "carried 1", "carried 2", "after"}));
    protocol->Disconnect();
}

TEST_F(DeferredWakesTest, ASchedulerFreedWhileTheScopeOwesItsWakeUpIsLeftAlone) {
    auto protocol = MakeSleeping("async.enabled=true");
    {
        TVlDeferredWakes wakes;
        Write(*protocol, lvMessage, "queued");
        // Disconnect writes the queued entry and frees the scheduler while the scope still owes it
        // a wake-up.
        protocol->Disconnect(); // runs what is queued and frees the scheduler
        EXPECT_EQ(Titles(), Lines({"queued"}));
    } // a wake-up of the freed scheduler here is a use after free
    EXPECT_EQ(State->Disconnects, 1);
}

TEST_F(DeferredWakesTest, WhatTheCallerWaitsForWakesTheWorkerAtOnce) {
    // A dispatch waits for the worker; a throttled writer waits for room in a queue that
    // only the sleeping worker can empty.
    for (bool dispatch : {true, false}) {
        SCOPED_TRACE(dispatch);
        State = RegisterFakeProtocol();
        // A 1024-byte queue, so ten 252-byte entries cannot all be queued while the worker sleeps.
        auto protocol = MakeSleeping("async.enabled=true, async.queue=1");
        // A dispatch or a throttled write inside the scope must wake the worker at once, or this
        // would hang.
        ExpectNoDeadlock([&] {
            TVlDeferredWakes wakes;
            Write(*protocol, lvMessage, "deferred");
            if (dispatch) {
                auto* command = new TVlProtocolCommand(1, nullptr);
                protocol->Dispatch(*command);
                command->Release();
            } else {
                for (int i = 0; i < 10; ++i) // 1024 bytes hold 4 of them
                    Write(*protocol, lvMessage, std::string(191, 'x') + std::to_string(i));
            }
        });
        protocol->Disconnect();
        // The dispatch case writes only "deferred"; the other writes it plus ten throttled
        // entries, 11 lines.
        EXPECT_EQ(Titles().size(), dispatch ? 1u : 11u);
        EXPECT_EQ(State->Dispatches, dispatch ? 1 : 0);
    }
}

} // namespace

TEST_F(ProtocolsTest, DispatchWhileAnotherThreadDisconnectsAndConnects) {
    // Dispatch must not read the scheduler after releasing the protocol lock: Disconnect
    // may have taken it meanwhile.
    auto protocol = Make("async.enabled=true");
    protocol->Connect();
    std::atomic<bool> done{false};
    // Keeps disconnecting and reconnecting, replacing the scheduler, while the main thread
    // dispatches.
    std::thread switcher([&] {
        while (!done) {
            protocol->Disconnect();
            protocol->Connect();
        }
    });
    for (int i = 0; i < 3000; ++i) {
        auto* command = new TVlProtocolCommand(1, nullptr);
        protocol->Dispatch(*command);
        command->Release();
    }
    done = true;
    switcher.join();
    protocol->Disconnect();
    // More than one connect shows the switcher really ran while the dispatches went on.
    EXPECT_GT(State->Connects, 1);
}
