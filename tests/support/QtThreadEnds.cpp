// Linked into the test programs whose tests run Qt's threads (those on the shared widget
// application, the cloud reader's): once the tests have ended (and the application is gone:
// this environment, registered first, is torn down last), the threads Qt ended for them are
// waited for.
#include "QtThreadEnds.h"

#include <gtest/gtest.h>

namespace {

struct TQtThreadEnds : ::testing::Environment {
    void TearDown() override {
        EXPECT_TRUE(varlo_test::EndGlobalPoolThreads()) << "a thread of Qt's pool did not end";
        EXPECT_TRUE(varlo_test::WaitForNetworkManagerThreadsToEnd())
            << "a network manager outlived the tests";
    }
};

[[maybe_unused]] ::testing::Environment* const threadEnds =
    ::testing::AddGlobalTestEnvironment(new TQtThreadEnds); // owned by GoogleTest

} // namespace
