/*
 * Checks that HostName matches gethostname, that ThreadId is nonzero and different on another
 * thread, that ProcessId equals getpid, and that ExecutablePath names this test binary.
 */
#include "platform/System.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

TEST(System, HostNameIsTheWholeName) {
    char buffer[256] = {};
    // Passing one byte less than the buffer keeps the final zero, so the buffer is always
    // terminated.
    ASSERT_EQ(gethostname(buffer, sizeof buffer - 1), 0);
    EXPECT_EQ(platform::HostName(), buffer);
}

TEST(System, ThreadIdsDifferBetweenThreads) {
    uint32_t main = platform::ThreadId();
    uint32_t other = 0;
    std::thread([&] { other = platform::ThreadId(); }).join();
    EXPECT_NE(main, 0u);
    EXPECT_NE(other, 0u);
    EXPECT_NE(main, other);
    EXPECT_EQ(platform::ProcessId(), static_cast<uint32_t>(getpid()));
}

TEST(System, ExecutablePathNamesThisTest) {
    EXPECT_NE(platform::ExecutablePath().find("platform_tests"), std::string::npos);
}
