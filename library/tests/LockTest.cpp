#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "varlo/VlLock.h"

using namespace varlo;

namespace {

// Four threads take the lock (twice, as it is recursive) around a plain counter; now and
// then a holder keeps it long enough for the others to stop spinning and sleep, so
// both the spinning and the sleeping hand-over are used. A lost wake-up hangs, a broken
// exclusion loses increments (and is a race the thread sanitizer reports).
TEST(LockTest, ThreadsTakeItInTurnAndSleepersWake) {
    TVlLock lock;
    int64_t counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard outer(lock);
                std::lock_guard inner(lock);
                ++counter;
                if (i % 5000 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, int64_t{kThreads} * kRounds);
}

TEST(LockTest, TryLockFailsWhileAnotherThreadHoldsIt) {
    TVlLock lock;
    lock.lock();
    bool taken = true;
    std::thread([&] { taken = lock.try_lock(); }).join();
    EXPECT_FALSE(taken);
    EXPECT_TRUE(lock.try_lock()); // its holder takes it again
    lock.unlock();
    lock.unlock();
    std::thread([&] {
        taken = lock.try_lock();
        if (taken)
            lock.unlock();
    }).join();
    EXPECT_TRUE(taken);
}

} // namespace
