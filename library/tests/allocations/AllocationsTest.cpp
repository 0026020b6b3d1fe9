// Heap allocations of a log call on the calling thread, counted by a replaced global
// operator new (which is why this is a program of its own): after a warm-up, logging
// through each kind of protocol allocates nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "CountingNew.h"
#include "varlo/VlMethodScope.h"
#include "varlo/VlSession.h"

VL_UNIT_SESSION("Allocations");

using varlo_test::tAllocations;

using namespace varlo;
namespace fs = std::filesystem;

namespace {

class AllocationsTest : public ::testing::TestWithParam<const char*> {
protected:
    AllocationsTest() {
        char pattern[] = "/tmp/varlo-allocations-XXXXXX";
        Dir = mkdtemp(pattern);
    }
    ~AllocationsTest() override { fs::remove_all(Dir); }
    // The connections of the parameter, with $dir$ for the test's folder.
    std::string Connections() const {
        std::string text = GetParam();
        const std::string key = "$dir$";
        for (size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), Dir.string());
        return text;
    }
    fs::path Dir;
};

TEST_P(AllocationsTest, LogCallsAllocateNothingOnceWarm) {
    TVarlo core("AllocationsApp");
    core.SetConnections(Connections());
    core.SetEnabled(true);
    TVlSession* session = core.AddSession("Main");
    const auto log = [&](int i) {
        if (i % 2 == 0)
            session->LogMessage("Processed request %d in the worker pool", i);
        else
            session->LogMessage("Processed request 1234567 in the worker pool");
    };
    // Long enough to fill the memory protocol's history once.
    for (int i = 0; i < 5000; ++i)
        log(i);
    const size_t before = tAllocations;
    for (int i = 0; i < 20000; ++i)
        log(i);
    EXPECT_EQ(tAllocations - before, 0u);
    core.SetEnabled(false);
}

int ScopedWork(int i) {
    VL_METHOD();
    return i * 3;
}

TEST(MethodScopeAllocationsTest, AScopeWithTheInstanceOffAllocatesNothing) {
    ASSERT_FALSE(VlInstance().Enabled());
    int sum = ScopedWork(1);
    const size_t before = tAllocations;
    for (int i = 0; i < 1000; ++i)
        sum += ScopedWork(i);
    EXPECT_EQ(tAllocations - before, 0u);
    EXPECT_GT(sum, 0);
}

INSTANTIATE_TEST_SUITE_P(Protocols, AllocationsTest,
                         ::testing::Values("file(filename=\"$dir$/a.vlg\", buffer=8)",
                                           "file(filename=\"$dir$/a.vlg\")",
                                           "text(filename=\"$dir$/a.txt\", buffer=8)", "mem(maxsize=64)",
                                           "file(filename=\"$dir$/a.vlg\", async.enabled=true)",
                                           "mem(maxsize=64, async.enabled=true)",
                                           "file(filename=\"$dir$/a.vlg\", async.enabled=true, "
                                           "async.throttle=false, async.queue=16)",
                                           "file(filename=\"$dir$/s.vlg\"), mem(maxsize=64), "
                                           "file(filename=\"$dir$/a.vlg\", async.enabled=true)"));

} // namespace
