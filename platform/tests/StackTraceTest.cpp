#include "platform/StackTrace.h"

#include <gtest/gtest.h>

namespace {

// Not inlined, so that it is a frame of its own.
[[gnu::noinline]] std::vector<std::string> TraceFromHere(int skip) {
    std::vector<std::string> lines = platform::CurrentStackTrace(skip);
    asm volatile("" ::: "memory");
    return lines;
}

TEST(StackTrace, OnlyWhileTrackingIsOn) {
    ASSERT_FALSE(platform::StackTrackingActive());
    EXPECT_TRUE(platform::CurrentStackTrace().empty());
    EXPECT_FALSE(platform::StopStackTracking());
    ASSERT_TRUE(platform::StartStackTracking(true));
    EXPECT_TRUE(platform::StackTrackingActive());
    const std::vector<std::string> lines = platform::CurrentStackTrace();
    EXPECT_GE(lines.size(), 2u);
    EXPECT_LE(lines.size(), 64u);
    EXPECT_TRUE(platform::StopStackTracking());
    EXPECT_FALSE(platform::StackTrackingActive());
    EXPECT_TRUE(platform::CurrentStackTrace().empty());
}

TEST(StackTrace, SkipDropsTheInnermostFrames) {
    ASSERT_TRUE(platform::StartStackTracking(true));
    const std::vector<std::string> all = TraceFromHere(0);
    const std::vector<std::string> skipped = TraceFromHere(1);
    platform::StopStackTracking();
    ASSERT_GE(all.size(), 3u);
    ASSERT_EQ(skipped.size() + 1, all.size());
    // The frames above the helper are the same; only their return addresses in this test differ.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.end()),
              std::vector<std::string>(skipped.begin() + 2, skipped.end()));
}

TEST(StackTrace, CookedModeDemanglesCppNames) {
    ASSERT_TRUE(platform::StartStackTracking(false));
    const std::vector<std::string> lines = TraceFromHere(0);
    platform::StopStackTracking();
    ASSERT_FALSE(lines.empty());
    // The first frame names its module; nothing mangled is left where a name was found.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("(_Z"), std::string::npos) << line;
}

} // namespace
