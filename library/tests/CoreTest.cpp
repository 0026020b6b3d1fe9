#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FakeProtocol.h"
#include "platform/System.h"
#include "varlo/VlSession.h"

using namespace varlo;
using namespace varlo::test;

namespace {

using Lines = std::vector<std::string>;

class CoreTest : public ::testing::Test {
protected:
    CoreTest() {
        Core.SetOnError([this](TVarloCore&, const std::exception& e) { Errors.push_back(e.what()); });
        Session = Core.AddSession("Main", true);
    }
    Lines Titles() {
        Lines titles;
        for (auto& line : State->WrittenCopy())
            if (line.rfind("header:", 0) != 0)
                titles.push_back(line);
        return titles;
    }

    std::shared_ptr<TFakeState> State = RegisterFakeProtocol();
    TVarlo Core{"App"};
    TVlSession* Session = nullptr;
    Lines Errors;
};

TEST_F(CoreTest, InvalidConnectionsLeaveNoProtocolAndRaise) {
    Core.SetConnections("fake()");
    ASSERT_EQ(Core.ProtocolCount(), 1u);
    for (const char* text : {"fake(), fake(", "fake(), nope()", "fake(colour=red)"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Core.SetConnections(text), EVlInvalidConnectionsError);
        EXPECT_EQ(Core.ProtocolCount(), 0u);
        EXPECT_EQ(Core.Connections(), "");
    }
    try {
        Core.SetConnections("nope()");
    } catch (const EVlInvalidConnectionsError& e) {
        EXPECT_STREQ(e.what(), "Protocol \"nope\" not found");
    }
}

TEST_F(CoreTest, EnablingConnectsAndDisablingDisconnects) {
    Core.SetConnections("fake(), fake()");
    EXPECT_EQ(State->Connects, 0);
    Core.SetEnabled(true);
    Core.SetEnabled(true);
    EXPECT_EQ(State->Connects, 2);
    Core.SetEnabled(false);
    EXPECT_EQ(State->Disconnects, 2);
    // Connections applied to an enabled core connect at once.
    Core.SetEnabled(true);
    Core.SetConnections("fake()");
    EXPECT_EQ(State->Connects, 5);
}

TEST_F(CoreTest, EntriesCarryTheNamesAndReachEveryProtocolAndTheEvent) {
    Core.SetConnections("fake(), fake()");
    Core.SetEnabled(true);
    Lines seen;
    Core.SetOnLogEntry([&](TVarloCore&, TVlLogEntry& entry) {
        seen.push_back(entry.AppName() + "|" + entry.HostName() + "|" + entry.SessionName());
    });
    Session->LogMessage("hello");
    EXPECT_EQ(Titles(), Lines({"hello", "hello"}));
    EXPECT_EQ(seen, Lines({"App|" + platform::HostName() + "|Main"}));
    EXPECT_FALSE(platform::HostName().empty());
}

TEST_F(CoreTest, FilterCancelDropsThePacketAndTheEvent) {
    Core.SetConnections("fake()");
    Core.SetEnabled(true);
    Core.SetOnFilter([](TVarloCore&, TVlPacket& packet, bool& cancel) {
        cancel = static_cast<TVlLogEntry&>(packet).Title() == "secret";
    });
    int events = 0;
    Core.SetOnLogEntry([&](TVarloCore&, TVlLogEntry&) { ++events; });
    Session->LogMessage("secret");
    Session->LogMessage("public");
    EXPECT_EQ(Titles(), Lines({"public"}));
    EXPECT_EQ(events, 1);
}

TEST_F(CoreTest, ProtocolErrorsReachTheErrorEventAndLoggingGoesOn) {
    Core.SetConnections("fake(reconnect=true), fake()");
    Core.SetEnabled(true);
    State->FailWritePrefix = "bad";
    EXPECT_NO_THROW(Session->LogMessage("bad"));
    Session->LogMessage("good");
    EXPECT_EQ(Errors, Lines({"write failed", "write failed"}));
    // The reconnecting protocol comes back; the other stays down.
    EXPECT_EQ(Titles(), Lines({"good"}));
}

TEST_F(CoreTest, ErrorHandlerMayLogThroughTheSameCore) {
    Core.SetConnections("fake(reconnect=true)");
    Core.SetEnabled(true);
    State->FailWritePrefix = "bad";
    int reports = 0;
    Core.SetOnError([&](TVarloCore&, const std::exception& e) {
        ++reports;
        Session->LogWarning(std::string("handled: ") + e.what());
        Session->LogMessage("bad again"); // fails too: dropped, not recursing
    });
    Session->LogMessage("bad");
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(Titles(), Lines({"handled: write failed"}));
}

TEST_F(CoreTest, AsyncProtocolErrorsAreForwardedAndMakePacketsThreadSafe) {
    Core.SetConnections("fake(async.enabled=true)");
    EXPECT_TRUE(Core.IsMultiThreaded());
    bool threadSafe = false;
    Core.SetOnLogEntry([&](TVarloCore&, TVlLogEntry& entry) { threadSafe = entry.ThreadSafe(); });
    State->FailConnect = true;
    Core.SetEnabled(true);
    Session->LogMessage("x");
    Core.SetEnabled(false);
    EXPECT_EQ(Errors, Lines({"connect refused"}));
    EXPECT_TRUE(threadSafe);
}

TEST_F(CoreTest, DisablingWhileAnAsyncErrorHandlerLogsDoesNotDeadlock) {
    Core.SetConnections("fake(async.enabled=true)");
    Core.SetOnError([&](TVarloCore&, const std::exception&) { Session->LogMessage("from handler"); });
    Core.SetEnabled(true);
    Session->LogMessage("x");
    State->FailDisconnect = true;
    Core.SetEnabled(false); // the scheduler thread's handler can't have the core lock
    SUCCEED();
}

TEST_F(CoreTest, AppNameChangeReachesTheNextLogHeader) {
    Core.SetConnections("fake()");
    Core.SetEnabled(true);
    Core.SetAppName("Renamed");
    Core.SetEnabled(false);
    Core.SetEnabled(true);
    EXPECT_EQ(State->WrittenCopy(), Lines({"header:App", "header:Renamed"}));
}

TEST_F(CoreTest, DispatchFindsTheProtocolByCaption) {
    Core.SetConnections("fake(caption=Audit)");
    Core.SetEnabled(true);
    Core.Dispatch("audit", 1, nullptr);
    EXPECT_EQ(State->Dispatches, 1);
    Core.Dispatch("other", 1, nullptr);
    EXPECT_EQ(Errors, Lines({"No protocol found with the specified caption"}));
}

TEST_F(CoreTest, VariablesAreExpandedButTheStringIsKeptUnexpanded) {
    Core.SetVariable("cap", "Expanded");
    Core.SetConnections("fake(caption=$cap$)");
    EXPECT_EQ(Core.Protocol(0)->Caption(), "Expanded");
    EXPECT_EQ(Core.Connections(), "fake(caption=$cap$)");
}

TEST_F(CoreTest, SessionsAreStoredByNameIgnoringCase) {
    EXPECT_EQ(Core.GetSession("MAIN"), Session);
    TVlSession* unstored = Core.AddSession("Other");
    EXPECT_EQ(Core.GetSession("Other"), nullptr);
    Session->SetName("Renamed");
    EXPECT_EQ(Core.GetSession("renamed"), Session);
    EXPECT_EQ(Core.GetSession("Main"), nullptr);
    Core.DeleteSession(unstored);
    EXPECT_EQ(Core.Sessions().Count(), 1u);
}

} // namespace

namespace {

class CoreConfigurationTest : public CoreTest {
protected:
    CoreConfigurationTest() {
        char pattern[] = "/tmp/varlo-config-XXXXXX";
        Dir = mkdtemp(pattern);
    }
    ~CoreConfigurationTest() override { std::filesystem::remove_all(Dir); }
    std::string File(const std::string& text) {
        const std::string path = Dir + "/app.vlk";
        std::ofstream(path) << text;
        return path;
    }
    std::string Dir;
};

TEST_F(CoreConfigurationTest, DisabledFirstSoNewProtocolsStayDisconnected) {
    Core.SetConnections("fake()");
    Core.SetEnabled(true);
    Core.LoadConfiguration(File("enabled = false\nconnections = fake(caption=new)\nlevel = warning\n"));
    EXPECT_FALSE(Core.Enabled());
    EXPECT_EQ(State->Connects, 1);
    EXPECT_EQ(State->Disconnects, 1);
    EXPECT_EQ(Core.Protocol(0)->Caption(), "new");
    EXPECT_EQ(Core.Level(), lvWarning);
}

TEST_F(CoreConfigurationTest, WithoutConnectionsTheProtocolsStay) {
    Core.SetConnections("fake(caption=old)");
    Core.LoadConfiguration(File("appname = a=b\nenabled = true\n"));
    EXPECT_TRUE(Core.Enabled());
    EXPECT_EQ(Core.Protocol(0)->Caption(), "old");
    EXPECT_EQ(Core.AppName(), "a=b");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(CoreConfigurationTest, LoadConnectionsReportsProblemsAndChangesNothing) {
    Core.SetConnections("fake(caption=old)");
    Core.LoadConnections(Dir + "/missing.vlk");
    Core.LoadConnections(File("enabled = true\n"));
    ASSERT_EQ(Errors.size(), 2u);
    EXPECT_EQ(Errors[1], "A connections string doesn't exist in the supplied file");
    EXPECT_EQ(Core.Protocol(0)->Caption(), "old");
    // An invalid string is applied as SetConnections would: no protocol is left.
    Core.LoadConnections(File("connections = fake(\n"));
    EXPECT_EQ(Errors.size(), 3u);
    EXPECT_EQ(Core.ProtocolCount(), 0u);
    EXPECT_FALSE(Core.Enabled());
    Core.LoadConnections(File("connections = fake(caption=new)\n"));
    EXPECT_TRUE(Core.Enabled());
    EXPECT_EQ(Core.Protocol(0)->Caption(), "new");
}

TEST_F(CoreConfigurationTest, MissingFileNamesTheFile) {
    const std::string missing = Dir + "/missing.vlk";
    std::string fileName;
    Core.SetOnError([&](TVarloCore&, const std::exception& e) {
        if (auto* error = dynamic_cast<const EVlLoadConfigurationError*>(&e))
            fileName = error->FileName();
    });
    Core.LoadConfiguration(missing);
    EXPECT_EQ(fileName, missing);
}

TEST_F(CoreConfigurationTest, SessionSettingsApplyToStoredAndLaterSessions) {
    TVlSession* database = Core.AddSession("Database", true);
    Core.LoadConfiguration(File("Session.Database.Level = warning\n"
                                "session.a.b.color = 0x0000FF\n"
                                "session.Main.level = loud\n"
                                "session.Main.active = no\n"
                                "sessiondefaults.level = loud\n"
                                "sessiondefaults.color = 0x00FF00\n"));
    EXPECT_EQ(database->Level(), lvWarning);
    EXPECT_EQ(Session->Level(), lvDebug);
    EXPECT_FALSE(Session->Active());
    EXPECT_EQ(Core.SessionDefaults().Level(), lvDebug);
    TVlSession* ab = Core.AddSession("A.B", true);
    EXPECT_EQ(ab->Color(), 0xFF0000u);
    TVlSession* other = Core.AddSession("Other");
    EXPECT_EQ(other->Color(), 0x00FF00u);
    TVlSession* renamed = Core.AddSession("Later", true);
    renamed->SetName("database");
    EXPECT_EQ(renamed->Level(), lvWarning);
    EXPECT_EQ(Core.GetSession("Database"), renamed);
}

} // namespace
