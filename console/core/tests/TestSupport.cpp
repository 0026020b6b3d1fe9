/*
 * Builds log entry bodies for the packet tests and registers a global gtest environment that sets
 * up the string pool before any test runs and shuts it down after all of them.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "inhouse/OstrelStringPoolUnit.h"

namespace testing_support {

Bytes LogEntryBody(uint32_t wireType, const std::string& app, const std::string& session,
                   const std::string& title, const std::string& host, const std::string& data, double time,
                   uint32_t color, uint32_t processId, uint32_t threadId) {
    // The fixed header comes first: the wire type, a zero, the five string lengths, the process
    // and thread ids, the time and the color. The string bytes follow in the same order as their
    // lengths, so a reader can slice them by the counted sizes.
    Bytes b;
    b.U32(wireType).I32(0).U32(uint32_t(app.size())).U32(uint32_t(session.size()));
    b.U32(uint32_t(title.size())).U32(uint32_t(host.size())).U32(uint32_t(data.size()));
    b.U32(processId).U32(threadId).F64(time).U32(color);
    b.Str(app).Str(session).Str(title).Str(host).Str(data);
    return b;
}

namespace {
// The main thread interns like the console's main thread does.
class PoolEnvironment : public ::testing::Environment {
public:
    void SetUp() override { inhouse::TOstrelStringPool::Initialize(4096); }
    void TearDown() override { inhouse::TOstrelStringPool::Shutdown(); }
};
// The registration runs at static initialisation, so every test binary that links this file gets
// the pool, and gtest takes ownership of the pointer.
const auto* const kPool = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);
} // namespace

} // namespace testing_support
