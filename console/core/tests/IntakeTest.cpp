/*
 * Checks TPacketIntake, which takes packets queued in a TPacketDispatcher into a TProject. Nested
 * LockForAction holds block control commands and switch drag-file accepting off until the
 * outermost release. Closing stops dispatch, and a hold makes a dispatched batch stop at the first
 * control command. It also checks the label, hint and image index texts from ServerStatus,
 * ClientChangedStatus and AutoViewRulesStatus.
 */
#include "console/IntakeUnit.h"

#include <gtest/gtest.h>

#include "ReceptionTestSupport.h"
#include "console/ControlCommandUnit.h"
#include "console/LogEntryUnit.h"
#include "console/ProjectUnit.h"

namespace {

using namespace console;

class Intake : public ::testing::Test {
protected:
    Intake() {
        // The callback keeps the last accept flag, so each test reads whether drops are switched
        // on.
        FIntake.SetOnAcceptDragFiles([this](bool accept) { FAccept = accept; });
    }
    void Feed(std::unique_ptr<TPacket> packet) {
        // Packets are enqueued under the dispatcher's own queue lock, as DispatchPackets takes
        // them from that queue.
        std::lock_guard lock(FDispatcher.QueueLock());
        FDispatcher.Enqueue(std::move(packet));
    }
    void FeedCommand() {
        auto command = std::make_unique<TControlCommand>();
        command->SetCommandType(ccClearLog);
        Feed(std::move(command));
    }
    // Only log entry packets in the project are counted, so a clear command that reaches the
    // project adds nothing to the count.
    int Entries() {
        int count = 0;
        for (int32_t i = 0; i < FProject.Packets().Count(); ++i)
            count += FProject.Packets().Packets(i)->PacketType() == ptLogEntry;
        return count;
    }

    TPacketDispatcher FDispatcher;
    TProject FProject;
    // Members are built in declaration order, so the intake must come after the dispatcher and the
    // project it takes by reference.
    TPacketIntake FIntake{FDispatcher, FProject};
    bool FAccept = true;
};

TEST_F(Intake, NestedHoldsReleaseOnlyAtTheOutermostEnd) {
    FIntake.LockForAction(true);
    FIntake.LockForAction(true);
    FIntake.LockForAction(false);
    // Two holds and one release leave one hold open.
    EXPECT_TRUE(FIntake.BlockControlCommands());
    EXPECT_FALSE(FAccept);
    FIntake.LockForAction(false);
    EXPECT_FALSE(FIntake.BlockControlCommands());
    EXPECT_TRUE(FAccept);
    FIntake.LockForAction(false); // an unmatched release does not go negative
    FIntake.LockForAction(true);
    EXPECT_TRUE(FIntake.BlockControlCommands());
}

TEST_F(Intake, ABatchDuringAHoldStopsBeforeTheCommandAndKeepsDropsOff) {
    Feed(reception_test::MakeEntry("before"));
    FeedCommand();
    Feed(reception_test::MakeEntry("after"));
    FIntake.LockForAction(true);
    // The hold stops the batch before the clear command: only "before" reaches the project and two
    // packets stay queued.
    FIntake.DispatchPackets();
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(FDispatcher.Count(), 2);
    EXPECT_FALSE(FAccept);
    FIntake.LockForAction(false);
    EXPECT_TRUE(FAccept);
    FIntake.DispatchPackets(); // the clear runs first, then the entry behind it
    // The clear removes "before", then "after" is added, which leaves one entry.
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(FDispatcher.Count(), 0);
}

TEST_F(Intake, ClosingTakesNothing) {
    Feed(reception_test::MakeEntry("x"));
    FIntake.SetClosing(true);
    FIntake.DispatchPackets();
    // Closing leaves the packet in the queue.
    EXPECT_EQ(FDispatcher.Count(), 1);
}

TEST(ServerStatus, Texts) {
    struct {
        bool Enabled, Ignoring;
        int Clients, Image;
        const char *Label, *Hint;
    } cases[] = {
        {false, true, 3, 1, "TCP: -", "TCP disabled"},
        {true, false, 0, 0, "TCP: 0", "TCP enabled (0 clients)"},
        {true, true, 1, 2, "TCP: 1", "TCP enabled (1 client)"},
        {true, false, 7, 0, "TCP: 7", "TCP enabled (7 clients)"},
    };
    for (const auto& c : cases) {
        // When disabled, the label shows "-" and the image is 1 whatever the client count. When
        // enabled, the image is 2 while ignoring and 0 otherwise. The hint says "client" only for
        // one client.
        const TServerStatus status = ServerStatus("TCP", c.Enabled, c.Ignoring, c.Clients);
        EXPECT_EQ(status.ImageIndex, c.Image);
        EXPECT_EQ(status.Label, c.Label);
        EXPECT_EQ(status.Hint, c.Hint);
    }
    // This label spaces the colon differently from ServerStatus.
    EXPECT_EQ(ClientChangedStatus("Pipes", 1).Label, "Pipes : 1");
    EXPECT_EQ(ClientChangedStatus("Pipes", 2).Hint, "Pipes enabled (2 clients)");
}

TEST(AutoViewRulesStatus, Texts) {
    struct {
        bool Enabled;
        int Count, Image;
        const char *Label, *Hint;
    } cases[] = {
        {false, 4, 95, "AutoView rules: -", "AutoView rules disabled"},
        {true, 0, 5, "AutoView rules: 0", "0 AutoView rules active"},
        {true, 1, 5, "AutoView rule: 1", "1 AutoView rule active"},
        {true, 12, 5, "AutoView rules: 12", "12 AutoView rules active"},
    };
    for (const auto& c : cases) {
        // Disabled rules use image 95 and enabled rules image 5. With a count of one, both the
        // label and the hint use the singular "rule".
        const TServerStatus status = AutoViewRulesStatus(c.Enabled, c.Count);
        EXPECT_EQ(status.ImageIndex, c.Image);
        EXPECT_EQ(status.Label, c.Label);
        EXPECT_EQ(status.Hint, c.Hint);
    }
}

} // namespace
