#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "varlo/VlAuto.h"

using namespace varlo;

namespace {

TEST(AutoInstanceTest, StartsDisabledWithThePipeAndTheStoredMainSession) {
    TVarlo& instance = VlInstance();
    EXPECT_FALSE(instance.Enabled());
    EXPECT_EQ(instance.AppName(), "varlo_tests");
    EXPECT_EQ(instance.Connections(), "pipe(reconnect=true, reconnect.interval=1s)");
    ASSERT_EQ(instance.ProtocolCount(), 1u);
    EXPECT_EQ(instance.Protocol(0)->Name(), "pipe");
    EXPECT_EQ(instance.GetSession("Main"), &VlMain());
    EXPECT_EQ(VlMain().Name(), "Main");
    EXPECT_EQ(VlMain().Parent(), &instance);
}

TEST(AutoInstanceTest, EveryThreadGetsTheSameInstance) {
    std::vector<TVlSession*> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &VlMain(); });
    for (auto& thread : threads)
        thread.join();
    for (TVlSession* session : seen)
        EXPECT_EQ(session, &VlMain());
}

// Logs through the automatic session from a static destructor that runs after the
// instance was shut down (it was constructed before the instance).
struct LateLogger {
    ~LateLogger() {
        VlMain().LogMessage("late");
        TVlSession& main = VlMain();
        VlInstance().SetEnabled(true);
        main.LogMessage("after");
        main.EnterMethod("Exit");
    }
};

[[noreturn]] void LogThroughExit() {
    static LateLogger late;
    VlInstance().SetConnections("mem()");
    VlInstance().SetEnabled(true);
    VlMain().LogMessage("before exit");
    std::exit(3);
}

TEST(AutoInstanceTest, LoggingDuringAndAfterStaticDestructionIsHarmless) {
    // A fresh process, so that the late logger is constructed before the instance.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LogThroughExit(), testing::ExitedWithCode(3), "");
}

} // namespace
