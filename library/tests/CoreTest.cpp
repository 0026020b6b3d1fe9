/*
 * Tests the logging core, TVarlo, against fake protocols registered through RegisterFakeProtocol.
 * Each fake's shared TFakeState records connects, disconnects, dispatches and written lines, and
 * can be told to fail or to hold a write. The CoreTest fixture collects the text of every error
 * reported through the core's error event and creates a stored session named "Main". Titles drops
 * the "header:" lines that the fake writes. The tests cover connection validation, enabling,
 * filtering, error forwarding, asynchronous protocols and lock ordering between scheduler and
 * logging threads. CoreConfigurationTest writes configuration files into a temporary directory for
 * loading.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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
        // Collects protocol errors that the core reports through this event instead of throwing,
        // so tests can compare them as text.
        Core.SetOnError([this](TVarloCore&, const std::exception& e) { Errors.push_back(e.what()); });
        // The second argument stores the session under its name. The session added without it is
        // not found by GetSession.
        Session = Core.AddSession("Main", true);
    }
    Lines Titles() {
        Lines titles;
        for (auto& line : State->WrittenCopy())
            if (line.rfind("header:", 0) != 0)
                titles.push_back(line);
        return titles;
    }

    // Declared before Core, so the fake is registered before the core is built. Members are
    // destroyed in reverse order, so this state outlives the core.
    std::shared_ptr<TFakeState> State = RegisterFakeProtocol();
    TVarlo Core{"App"};
    TVlSession* Session = nullptr;
    Lines Errors;
};

TEST_F(CoreTest, InvalidConnectionsLeaveNoProtocolAndRaise) {
    Core.SetConnections("fake()");
    ASSERT_EQ(Core.ProtocolCount(), 1u);
    // The cases are an unclosed parenthesis, an unknown protocol and an unknown option. A failing
    // SetConnections leaves no protocol at all, not the previous ones, and an empty Connections
    // string.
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
    // Setting connections does not connect them. SetEnabled(true) connects each protocol once, and
    // calling it again adds nothing.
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
    // Two first connects, two on re-enabling and one for the new protocol add up to 5.
    EXPECT_EQ(State->Connects, 5);
}

TEST_F(CoreTest, EntriesCarryTheNamesAndReachEveryProtocolAndTheEvent) {
    Core.SetConnections("fake(), fake()");
    Core.SetEnabled(true);
    Lines seen;
    Core.SetOnLogEntry([&](TVarloCore&, const TVlLogEntry& entry) {
        seen.push_back(entry.AppName() + "|" + entry.HostName() + "|" + entry.SessionName());
    });
    Session->LogMessage("hello");
    EXPECT_EQ(Titles(), Lines({"hello", "hello"}));
    // Each protocol writes the entry, but the event fires once per entry.
    EXPECT_EQ(seen, Lines({"App|" + platform::HostName() + "|Main"}));
    EXPECT_FALSE(platform::HostName().empty());
}

TEST_F(CoreTest, FilterCancelDropsThePacketAndTheEvent) {
    Core.SetConnections("fake()");
    Core.SetEnabled(true);
    // Setting cancel drops the packet before any protocol writes it and before the log entry
    // event.
    Core.SetOnFilter([](TVarloCore&, TVlPacket& packet, bool& cancel) {
        cancel = static_cast<TVlLogEntry&>(packet).Title() == "secret";
    });
    int events = 0;
    Core.SetOnLogEntry([&](TVarloCore&, const TVlLogEntry&) { ++events; });
    Session->LogMessage("secret");
    Session->LogMessage("public");
    EXPECT_EQ(Titles(), Lines({"public"}));
    EXPECT_EQ(events, 1);
}

TEST_F(CoreTest, ProtocolErrorsReachTheErrorEventAndLoggingGoesOn) {
    Core.SetConnections("fake(reconnect=true), fake()");
    Core.SetEnabled(true);
    // Both protocols fail on titles starting with "bad". Each reports "write failed" through the
    // error event, and nothing is thrown to the caller.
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
    // Replaces the fixture's handler for this test.
    Core.SetOnError([&](TVarloCore&, const std::exception& e) {
        ++reports;
        Session->LogWarning(std::string("handled: ") + e.what());
        Session->LogMessage("bad again"); // fails too: dropped, not recursing
    });
    // The handler's warning is written. Its failing second message is dropped without another
    // report, so reports stays at 1.
    Session->LogMessage("bad");
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(Titles(), Lines({"handled: write failed"}));
}

TEST_F(CoreTest, AsyncProtocolErrorsAreForwardedAndMakePacketsThreadSafe) {
    // An asynchronous protocol makes the core multi-threaded and its entries thread safe. The
    // connect failure is reported through the error event by the time disabling returns.
    Core.SetConnections("fake(async.enabled=true)");
    EXPECT_TRUE(Core.IsMultiThreaded());
    bool threadSafe = false;
    Core.SetOnLogEntry([&](TVarloCore&, const TVlLogEntry& entry) { threadSafe = entry.ThreadSafe(); });
    State->FailConnect = true;
    Core.SetEnabled(true);
    Session->LogMessage("x");
    Core.SetEnabled(false);
    EXPECT_EQ(Errors, Lines({"connect refused"}));
    EXPECT_TRUE(threadSafe);
}

TEST_F(CoreTest, StoppingAnAsyncProtocolWhoseErrorHandlerTakesTheCoreLockReturns) {
    // The handler runs on the scheduler thread while another thread stops that thread;
    // Dispatch takes the core lock even while the core is disabled.
    for (bool disable : {true, false}) {
        SCOPED_TRACE(disable ? "disabling" : "replacing the connections");
        Core.SetConnections("fake(async.enabled=true)");
        Core.SetEnabled(true);
        Lines errors;
        bool handled = false;
        Core.SetOnError([&](TVarloCore&, const std::exception& e) {
            errors.push_back(e.what());
            Session->LogMessage("from handler");
            Core.Dispatch("fake", 1, nullptr);
            handled = true;
        });
        State->FailDisconnect = true;
        // Both ways of stopping the scheduler thread are tried: disabling, and replacing the
        // connections. In each, the failing disconnect runs a handler that logs and dispatches
        // through the core.
        ExpectNoDeadlock([&] {
            if (disable)
                Core.SetEnabled(false);
            else
                Core.SetConnections("fake()");
        });
        EXPECT_EQ(errors, Lines({"disconnect failed"}));
        EXPECT_TRUE(handled);
        // Cleared so that the final disable does not report the failure again.
        State->FailDisconnect = false;
        Core.SetEnabled(false);
    }
}

TEST_F(CoreTest, AsyncDispatchWhoseErrorHandlerLogsReturns) {
    // Dispatch waits for the scheduler thread, whose handler logs through the core.
    Core.SetConnections("fake(async.enabled=true), fake()");
    Core.SetEnabled(true);
    State->FailDispatch = true;
    Core.SetOnError([&](TVarloCore&, const std::exception& e) {
        Session->LogMessage(std::string("handled: ") + e.what());
    });
    ExpectNoDeadlock([&] { Core.Dispatch("fake", 1, nullptr); });
    // The dispatch is counted once although it fails. Both protocols write the handler's message,
    // which gives two titles.
    EXPECT_EQ(State->Dispatches, 1);
    Core.SetEnabled(false);
    EXPECT_EQ(Titles(), Lines({"handled: dispatch failed", "handled: dispatch failed"}));
}

TEST_F(CoreTest, SchedulerThreadWaitingForTheCoreLockSleeps) {
    // A synchronous protocol holds a logging thread (and the core lock) in a write while
    // the asynchronous one fails and its handler logs: the scheduler thread must sleep
    // on the lock, not spin.
    std::shared_ptr<TFakeState> held = RegisterFakeProtocol("held");
    // level=warning limits "held" to warnings, so it records the logger's warning and the
    // handler's warning but not "bad".
    Core.SetConnections("fake(async.enabled=true), held(level=warning)");
    Core.SetEnabled(true);
    // Waits for the asynchronous protocol's header, so its scheduler thread has already written
    // once.
    State->WaitForWritten(1);
    std::atomic<uint32_t> handlerThread{0};
    Core.SetOnError([&](TVarloCore&, const std::exception& e) {
        handlerThread = platform::ThreadId();
        Session->LogWarning(std::string("handled: ") + e.what());
    });
    State->FailWritePrefix = "bad";
    State->SetHold(true);
    Session->LogMessage("bad"); // waits in the scheduler thread's write
    held->SetHold(true);
    std::thread logger([&] { Session->LogWarning("hold"); });
    held->WaitForHeldWrite();
    State->SetHold(false); // now "bad" fails
    while (handlerThread == 0)
        std::this_thread::yield();
    char state = '?';
    // Polls the handler thread up to 2000 times, 1 ms apart, until its state reads 'S', sleeping.
    // A spinning thread would never reach that state.
    for (int i = 0; i < 2000 && state != 'S'; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state = ThreadState(handlerThread);
    }
    EXPECT_EQ(state, 'S');
    held->SetHold(false);
    logger.join();
    Core.SetEnabled(false);
    // The handler's warning comes after the logger's, because it could only enter once the logger
    // released the core lock.
    EXPECT_EQ(held->WrittenCopy(), Lines({"header:App", "hold", "handled: write failed"}));
}

TEST_F(CoreTest, LoggingGoesOnWhileAnotherThreadChangesConnectionsAndEnabled) {
    // Every entry is whole, reaches the event read-only, and nothing is reported:
    // sanitizers catch a protocol freed or a scheduler reset under a writer.
    Core.SetConnections("fake(async.enabled=true), fake()");
    Core.SetEnabled(true);
    std::atomic<int> events{0};
    Core.SetOnLogEntry([&](TVarloCore&, const TVlLogEntry& entry) {
        if (entry.Title().rfind("t", 0) == 0)
            ++events;
    });
    std::atomic<bool> done{false};
    std::thread changer([&] {
        // The three strings cycle through asynchronous options, a one-entry queue and a plain
        // synchronous protocol. Schedulers are therefore created, changed and dropped while the
        // loggers write.
        const char* connections[] = {"fake(async.enabled=true, async.throttle=false), fake()",
                                     "fake(async.enabled=true, async.queue=1)", "fake()"};
        for (int i = 0; !done; ++i) {
            Core.SetEnabled(i % 2 == 0);
            Core.SetConnections(connections[i % 3]);
            Core.Dispatch("fake", 1, nullptr);
            Core.SetEnabled(true);
        }
    });
    std::vector<std::thread> loggers;
    constexpr int kThreads = 4, kEntries = 300;
    for (int t = 0; t < kThreads; ++t)
        loggers.emplace_back([&, t] {
            for (int i = 0; i < kEntries; ++i)
                Session->LogMessage("t" + std::to_string(t) + "-" + std::to_string(i));
        });
    for (auto& logger : loggers)
        logger.join();
    done = true;
    changer.join();
    Core.SetEnabled(false);
    EXPECT_EQ(Errors, Lines());
    EXPECT_GT(events.load(), 0);
    // Every line written is either a header or a whole title from one of the loggers.
    for (const std::string& line : State->WrittenCopy())
        EXPECT_TRUE(line == "header:App" || line.rfind("t", 0) == 0) << line;
}

TEST_F(CoreTest, ThreadsLoggingInBurstsReachBothProtocolsWholeAndInOneOrder) {
    // Each burst starts with the asynchronous worker asleep, so its wake-up comes after
    // the core lock: nothing may be lost or reordered against the synchronous protocol.
    std::shared_ptr<TFakeState> sync = RegisterFakeProtocol("sync");
    Core.SetConnections("fake(async.enabled=true), sync()");
    Core.SetEnabled(true);
    State->WaitForWritten(1);
    constexpr int kThreads = 4, kBursts = 3, kEntries = 200;
    for (int burst = 0; burst < kBursts; ++burst) {
        // Each burst must start with the asynchronous write thread asleep, otherwise the test
        // stops here.
        ASSERT_TRUE(WaitUntilAsleep(State->WriteThread));
        std::vector<std::thread> loggers;
        for (int t = 0; t < kThreads; ++t)
            loggers.emplace_back([&, t] {
                for (int i = 0; i < kEntries; ++i)
                    Session->LogMessage("t" + std::to_string(t) + "-" + std::to_string(burst * kEntries + i));
            });
        for (auto& logger : loggers)
            logger.join();
        // One header plus every entry so far: after the first burst, 1 + 1 * 4 * 200 = 801 lines.
        State->WaitForWritten(1 + static_cast<size_t>((burst + 1) * kThreads * kEntries));
    }
    Core.SetEnabled(false);
    EXPECT_EQ(Errors, Lines());
    const Lines written = Titles();
    // The synchronous protocol's order is the reference. The asynchronous one must match it
    // exactly once its header is removed by Titles.
    Lines expected = sync->WrittenCopy();
    expected.erase(expected.begin()); // its log header
    EXPECT_EQ(written, expected);
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : written) {
        // The thread number is the single digit after "t", which works because kThreads is 4. Each
        // thread's numbers must appear consecutively from 0.
        const int t = line[1] - '0';
        EXPECT_EQ(line, "t" + std::to_string(t) + "-" + std::to_string(next[static_cast<size_t>(t)]++));
    }
    // Every thread's 3 * 200 = 600 entries arrived.
    EXPECT_EQ(next, std::vector<int>(kThreads, kBursts * kEntries));
}

TEST_F(CoreTest, AppNameChangeReachesTheNextLogHeader) {
    Core.SetConnections("fake()");
    Core.SetEnabled(true);
    // The new name appears only in the header written by the next connect, after disabling and
    // enabling again.
    Core.SetAppName("Renamed");
    Core.SetEnabled(false);
    Core.SetEnabled(true);
    EXPECT_EQ(State->WrittenCopy(), Lines({"header:App", "header:Renamed"}));
}

TEST_F(CoreTest, DispatchFindsTheProtocolByCaption) {
    Core.SetConnections("fake(caption=Audit)");
    Core.SetEnabled(true);
    // Captions are matched ignoring case, so "audit" finds "Audit".
    Core.Dispatch("audit", 1, nullptr);
    EXPECT_EQ(State->Dispatches, 1);
    // An unknown caption is reported through the error event instead of being thrown.
    Core.Dispatch("other", 1, nullptr);
    EXPECT_EQ(Errors, Lines({"No protocol found with the specified caption"}));
}

TEST_F(CoreTest, VariablesAreExpandedButTheStringIsKeptUnexpanded) {
    Core.SetVariable("cap", "Expanded");
    // Variables are expanded when the protocols are created, while Connections returns the string
    // exactly as it was set.
    Core.SetConnections("fake(caption=$cap$)");
    EXPECT_EQ(Core.Protocol(0)->Caption(), "Expanded");
    EXPECT_EQ(Core.Connections(), "fake(caption=$cap$)");
}

TEST_F(CoreTest, SessionsAreStoredByNameIgnoringCase) {
    EXPECT_EQ(Core.GetSession("MAIN"), Session);
    TVlSession* unstored = Core.AddSession("Other");
    EXPECT_EQ(Core.GetSession("Other"), nullptr);
    // Renaming a stored session moves it to the new name, and the old name no longer finds it.
    Session->SetName("Renamed");
    EXPECT_EQ(Core.GetSession("renamed"), Session);
    EXPECT_EQ(Core.GetSession("Main"), nullptr);
    // Deleting the unstored session leaves only Main.
    Core.DeleteSession(unstored);
    EXPECT_EQ(Core.Sessions().Count(), 1u);
}

} // namespace

namespace {

class CoreConfigurationTest : public CoreTest {
protected:
    CoreConfigurationTest() {
        char pattern[] = "/tmp/varlo-config-XXXXXX";
        // mkdtemp creates a unique directory and fills in the X's. The destructor removes the
        // directory recursively.
        Dir = mkdtemp(pattern);
    }
    ~CoreConfigurationTest() override { std::filesystem::remove_all(Dir); }
    std::string File(const std::string& text) {
        // Every call rewrites the same app.vlk.
        const std::string path = Dir + "/app.vlk";
        std::ofstream(path) << text;
        return path;
    }
    std::string Dir;
};

TEST_F(CoreConfigurationTest, DisabledFirstSoNewProtocolsStayDisconnected) {
    Core.SetConnections("fake()");
    Core.SetEnabled(true);
    // "enabled = false" is applied before the new connections, so the new protocol is never
    // connected. The counts are the one earlier connect and its one disconnect.
    Core.LoadConfiguration(File("enabled = false\nconnections = fake(caption=new)\nlevel = warning\n"));
    EXPECT_FALSE(Core.Enabled());
    EXPECT_EQ(State->Connects, 1);
    EXPECT_EQ(State->Disconnects, 1);
    EXPECT_EQ(Core.Protocol(0)->Caption(), "new");
    EXPECT_EQ(Core.Level(), lvWarning);
}

TEST_F(CoreConfigurationTest, WithoutConnectionsTheProtocolsStay) {
    Core.SetConnections("fake(caption=old)");
    // The value keeps everything after the first "=", so the app name becomes "a=b".
    Core.LoadConfiguration(File("appname = a=b\nenabled = true\n"));
    EXPECT_TRUE(Core.Enabled());
    EXPECT_EQ(Core.Protocol(0)->Caption(), "old");
    EXPECT_EQ(Core.AppName(), "a=b");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(CoreConfigurationTest, LoadConnectionsReportsProblemsAndChangesNothing) {
    Core.SetConnections("fake(caption=old)");
    // A missing file and a file without connections each report an error and leave the protocols
    // as they were.
    Core.LoadConnections(Dir + "/missing.vlk");
    Core.LoadConnections(File("enabled = true\n"));
    ASSERT_EQ(Errors.size(), 2u);
    EXPECT_EQ(Errors[1], "A connections string doesn't exist in the supplied file");
    EXPECT_EQ(Core.Protocol(0)->Caption(), "old");
    // An invalid string is applied as SetConnections would: no protocol is left.
    Core.LoadConnections(File("connections = fake(\n"));
    EXPECT_EQ(Errors.size(), 3u);
    EXPECT_EQ(Core.ProtocolCount(), 0u);
    // The failed string also leaves the core disabled. A valid LoadConnections then enables it
    // with the new protocol.
    EXPECT_FALSE(Core.Enabled());
    Core.LoadConnections(File("connections = fake(caption=new)\n"));
    EXPECT_TRUE(Core.Enabled());
    EXPECT_EQ(Core.Protocol(0)->Caption(), "new");
}

TEST_F(CoreConfigurationTest, MissingFileNamesTheFile) {
    const std::string missing = Dir + "/missing.vlk";
    std::string fileName;
    Core.SetOnError([&](TVarloCore&, const std::exception& e) {
        // The handler receives an EVlLoadConfigurationError that carries the missing file's name.
        if (auto* error = dynamic_cast<const EVlLoadConfigurationError*>(&e))
            fileName = error->FileName();
    });
    Core.LoadConfiguration(missing);
    EXPECT_EQ(fileName, missing);
}

TEST_F(CoreConfigurationTest, SessionSettingsApplyToStoredAndLaterSessions) {
    TVlSession* database = Core.AddSession("Database", true);
    // Session names in keys ignore case and may contain dots, as "a.b" shows. "loud" is not a
    // level name, so Main and the session defaults end up with lvDebug.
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
    // Colours are read with their byte order reversed: 0x0000FF becomes 0xFF0000, while 0x00FF00
    // stays the same.
    EXPECT_EQ(ab->Color(), 0xFF0000u);
    TVlSession* other = Core.AddSession("Other");
    // "Other" is not stored by name but still takes the session defaults.
    EXPECT_EQ(other->Color(), 0x00FF00u);
    TVlSession* renamed = Core.AddSession("Later", true);
    // Renaming a session to a configured name, matched ignoring case, applies that name's settings
    // and stores the session under it.
    renamed->SetName("database");
    EXPECT_EQ(renamed->Level(), lvWarning);
    EXPECT_EQ(Core.GetSession("Database"), renamed);
}

} // namespace
