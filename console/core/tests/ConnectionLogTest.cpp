/*
 * Tests for the connection log list. In the first test, four worker threads add entries through
 * SynchronizedAdd while the main thread keeps locking, clearing and unlocking the list. It checks
 * that the new-entry callback sees every entry, always on the main thread, and that NewLogEntry is
 * null once the list is cleared. The second test reads back one added entry under the lock and
 * checks its fields.
 */
#include "console/ConnectionLogUnit.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <thread>

#include "ReceptionTestSupport.h"

namespace {

using namespace console;
using namespace reception_test;

TEST(ConnectionLog, AddsFromManyThreadsWhileTheMainThreadClearsAndGetsCopies) {
    EnsureApplication();
    TConnectionLogList log;
    std::atomic<int> seen{0};
    bool onMain = true;
    Qt::HANDLE mainThread = QThread::currentThreadId();
    log.SetOnNewLogEntry([&](const TConnectionLogEntry& entry) {
        // This stays true only while every callback call runs on the thread that started the test;
        // one call from a worker turns it false for good.
        onMain = onMain && QThread::currentThreadId() == mainThread;
        EXPECT_EQ(entry.Title, "Client connected: x"); // a copy, alive after any Clear
        seen.fetch_add(1);
    });
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                log.SynchronizedAdd("Client connected: x", clConnect, "127.0.0.1:1");
            finished.fetch_add(1);
        });
    // The log window clears meanwhile; neither side blocks the other.
    EXPECT_TRUE(PumpUntil([&] {
        log.Lock();
        log.Clear();
        log.Unlock();
        // The pump ends only once all 4 workers have returned and the callback has counted 4 × 200
        // = 800 entries, so the test passes only if no Clear loses an entry before it is reported.
        return finished.load() == kThreads && seen.load() == kThreads * kEach;
    }));
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(onMain);
    EXPECT_EQ(log.NewLogEntry(), nullptr); // cleared with the list
}

TEST(ConnectionLog, EntriesCarryTypeClientAndLocalNow) {
    TConnectionLogList log;
    double before = ConnectionLogNow();
    log.SynchronizedAdd("Discarded packet: too big", clWarning, "pipe");
    log.Lock();
    ASSERT_EQ(log.Count(), 1);
    TConnectionLogEntry& entry = log.Items(0);
    EXPECT_EQ(entry.LogType, clWarning);
    EXPECT_EQ(entry.Client, "pipe");
    // Date counts days, so 1.0 / 24 is one hour: the entry's time must fall between the reading
    // taken before the add and an hour after it.
    EXPECT_GE(entry.Date, before);
    EXPECT_LT(entry.Date - before, 1.0 / 24);
    // NewLogEntry points at the stored entry itself, not at a copy.
    EXPECT_EQ(log.NewLogEntry(), &entry);
    log.Unlock();
    EXPECT_GT(before, 40000.0); // days since 1899-12-30
}

} // namespace
