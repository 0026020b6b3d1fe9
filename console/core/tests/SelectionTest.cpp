/*
 * Checks that TSelectionHandOver gives each selected entry to every follower it holds. A follower
 * whose ShowLogEntry throws gets the exception's text through ShowLogEntryError, and the others
 * still see the entry. Clear shows no entry to the followers that are still added.
 */
#include "console/SelectionUnit.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ReceptionTestSupport.h"
#include "console/LogEntryUnit.h"

namespace {

using namespace console;

// When built to throw, it throws only for an entry titled "bad". A successful show clears any
// earlier error, which is how recovery on the next entry is seen.
class TFollower final : public ISelectionFollower {
public:
    explicit TFollower(bool throws) : FThrows(throws) {}
    void ShowLogEntry(TLogEntry* entry) override {
        if (FThrows && entry && entry->Title() == "bad")
            throw std::runtime_error("cannot decode");
        Shown = entry;
        Error.clear();
    }
    void ShowLogEntryError(TLogEntry* entry, const QString& message) override {
        Shown = entry;
        Error = message;
    }
    TLogEntry* Shown = nullptr;
    QString Error;

private:
    bool FThrows;
};

TEST(SelectionHandOver, AFollowerThatFailsShowsItsErrorAndTheOthersFollow) {
    TSelectionHandOver handOver;
    TFollower failing(true), other(false);
    handOver.Add(failing);
    handOver.Add(other);
    auto bad = reception_test::MakeEntry("bad");
    auto good = reception_test::MakeEntry("good");
    // The failing follower is still told which entry it failed on, together with the exception's
    // message.
    handOver.Select(bad.get());
    EXPECT_EQ(failing.Error, "cannot decode");
    EXPECT_EQ(failing.Shown, bad.get());
    EXPECT_EQ(other.Shown, bad.get());
    EXPECT_TRUE(other.Error.isEmpty());
    handOver.Select(good.get()); // the failed follower recovers on the next entry
    EXPECT_EQ(failing.Shown, good.get());
    EXPECT_TRUE(failing.Error.isEmpty());
    // Once other is removed, Clear reaches only the failing follower, so other keeps showing good.
    handOver.Remove(other);
    handOver.Clear();
    EXPECT_EQ(failing.Shown, nullptr);
    EXPECT_EQ(other.Shown, good.get());
}

} // namespace
