// The main thread's call from other threads: posts coalesce while one is pending.
#include "console/MainThreadCall.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>
#include <vector>

#include "ReceptionTestSupport.h"

namespace {

using namespace console;

TEST(MainThreadCall, ABurstFromManyThreadsCostsOneEventAndALaterPostAnother) {
    reception_test::EnsureApplication();
    int runs = 0;
    int taken = 0;
    std::atomic<int> posted{0};
    TMainThreadCall call([&] {
        ++runs;
        taken = posted.load(); // all of the burst is there for the one run
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                posted.fetch_add(1);
                call.Post();
            }
        });
    for (auto& thread : threads)
        thread.join();
    QCoreApplication::sendPostedEvents(&call);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(taken, 2000);
    call.Post();
    QCoreApplication::sendPostedEvents(&call);
    EXPECT_EQ(runs, 2);
    QCoreApplication::sendPostedEvents(&call);
    EXPECT_EQ(runs, 2);
}

} // namespace
