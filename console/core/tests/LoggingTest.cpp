// The console's self-log: the argument, the connections, the filter, and that an
// encrypted file's key never reaches the log.
#include "console/LoggingUnit.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "LibraryLogWriter.h"
#include "console/LogEntryUnit.h"
#include "console/LogFileUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/ProjectUnit.h"
#include "console/SelfLogHookUnit.h"
#include "console/SortPacketsUnit.h"
#include "console/ViewUnit.h"
#include "platform/OsInfo.h"
#include "platform/StackTrace.h"
#include "varlo/VlAuto.h"
#include "varlo/VlFileProtocol.h"
#include "varlo/VlPackets.h"
#include "varlo/VlSession.h"

namespace {

using namespace console;

TEST(Logging, OnlySlashDebugInAnyCaseSwitchesDebugOn) {
    struct Case {
        const char* Argument;
        bool Debug;
    } cases[] = {{"/Debug", true}, {"/debug", true}, {"/DEBUG", true}, {"/debug:", false},
                 {"-debug", false}, {"Debug", false}, {"/Debugger", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsDebugArgument(c.Argument), c.Debug) << c.Argument;
}

TEST(Logging, ConnectionsNameTheRotatingFile) {
    EXPECT_EQ(SelfLogConnections("/c/Debug.vlg"),
              "file(append=\"true\", buffer=\"128KB\", filename=\"/c/Debug.vlg\", maxsize=\"5MB\", maxparts=\"5\")");
}

TEST(Logging, FilterDropsOnlyMethodEnterAndLeave) {
    for (auto type : {varlo::pfEnterMethod, varlo::pfLeaveMethod, varlo::pfEnterThread, varlo::pfEnterProcess}) {
        auto flow = varlo::MakePacket<varlo::TVlProcessFlow>(type);
        EXPECT_EQ(SelfLogFilterCancels(*flow), type == varlo::pfEnterMethod || type == varlo::pfLeaveMethod);
    }
    auto entry = varlo::MakePacket<varlo::TVlLogEntry>(varlo::ltEnterMethod, varlo::viTitle);
    EXPECT_FALSE(SelfLogFilterCancels(*entry));
}

class TOneKey final : public ISecretKeyAsker {
public:
    bool AskSecretKey(TSecretKeyEntry& entry) override {
        entry.Text = QStringLiteral("Tr0ub4dor&3xyz");
        return true;
    }
};

// Runs a real debug session around loading an encrypted file, then reads the raw self-log bytes to
// check the expected messages are there and the key text is not.
TEST(Logging, DebugRunLogsIntoTheFileAndNeverTheKey) {
    QTemporaryDir dir;
    const QString selfLog = dir.filePath("Debug.vlg");
    const QString encrypted = dir.filePath("e.vlg");
    {
        // The encrypted file is written and its protocol disconnected inside this block, before
        // InitLogging, so writing it cannot put the key into the self-log; only the load further
        // down could.
        auto protocol = varlo::TVlProtocolFactory::GetProtocol(
            "file", "filename=\"" + encrypted.toStdString() + "\", encrypt=true, key=\"Tr0ub4dor&3xyz\"");
        protocol->Connect();
        auto entry = varlo::MakePacket<varlo::TVlLogEntry>(varlo::ltMessage, varlo::viTitle);
        entry->SetTitle("inside");
        protocol->WritePacket(*entry);
        protocol->Disconnect();
    }
    // The path given is a base name: the rotating file protocol derives its part names from it,
    // which is why the file is later found by the pattern "Debug*.vlg".
    InitLogging({"console", "/debug"}, selfLog);
    EXPECT_TRUE(DebugMode());
    TProject project{nullptr};
    TNoProgress progress;
    TOneKey key;
    // TOneKey answers the key request, so decryption succeeds without a dialog; exactly one packet
    // back proves the key was accepted.
    TLogFiles(project, progress, &key).LoadLogFile(encrypted, false);
    ASSERT_EQ(project.Packets().Count(), 1);
    // DoneLogging must run before the file is read, since the test expects the shutdown message to
    // be in the file already.
    DoneLogging();
    EXPECT_FALSE(DebugMode());

    // The rotating file protocol names its parts after the time.
    const QStringList parts = QDir(dir.path()).entryList({"Debug*.vlg"}, QDir::Files);
    // A short run stays far below the 5MB part size, so exactly one part is expected; the list of
    // names is printed if not.
    ASSERT_EQ(parts.size(), 1) << parts.join(' ').toStdString();
    QFile file(dir.filePath(parts.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Every file written by the file protocol starts with the four bytes "VLGF".
    EXPECT_EQ(bytes.left(4), "VLGF");
    EXPECT_TRUE(bytes.contains("Logging subsystem initialized"));
    EXPECT_TRUE(bytes.contains("System information"));
    EXPECT_TRUE(bytes.contains("Exception tracking initialized"));
    EXPECT_TRUE(bytes.contains("Exception tracking removed"));
    EXPECT_TRUE(bytes.contains("Shutting down logging subsystem"));
    EXPECT_TRUE(bytes.contains("Log file loaded"));
    // The key is searched twice: as its 8-bit characters and as UTF-16 code units, since a QString
    // keeps two bytes per character; "Tr0ub4dor" is 9 characters, so 18 bytes are searched.
    EXPECT_FALSE(bytes.contains("Tr0ub4dor"));
    const QString utf16 = QStringLiteral("Tr0ub4dor");
    EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(utf16.constData()), utf16.size() * 2)));

    // The console reads its own self-log.
    TProject reader{nullptr};
    // No key asker is passed here; the self-log loads without one and holds at least the three
    // lifecycle entries.
    TLogFiles(reader, progress).LoadLogFile(dir.filePath(parts.first()), false);
    EXPECT_GE(reader.Packets().Count(), 3);
}

// The self-log, one part after a short run, as the console loads it.
void LoadSelfLog(const QTemporaryDir& dir, TProject& reader) {
    // An ASSERT inside a void helper returns only from the helper, so on failure the caller goes
    // on with an empty reader.
    const QStringList parts = QDir(dir.path()).entryList({"Debug*.vlg"}, QDir::Files);
    ASSERT_EQ(parts.size(), 1);
    TNoProgress progress;
    TLogFiles(reader, progress).LoadLogFile(dir.filePath(parts.first()), false);
}

TEST(Logging, EachUnitLogsThroughItsOwnSessionWithItsColour) {
    QTemporaryDir dir;
    InitLogging({"console", "/Debug"}, dir.filePath("Debug.vlg"));
    SelfLog("TcpListener", skWarning, "listener note");
    SelfLog("Project", skMessage, "project note");
    // Here "TTextViewer" is only the message text, logged under the LogEntryViewer session.
    SelfLog("LogEntryViewer", skMessage, "TTextViewer");
    TProject sorted;
    // Sorting an empty project makes the SortPackets unit log its own entry, whose title starts
    // with "Sorted 0".
    SortProjectPackets(sorted);
    DoneLogging();

    TProject reader{nullptr};
    LoadSelfLog(dir, reader);
    struct TSeen {
        QString Session;
        varlo::TVlColor Color;
        TLogEntryType Type;
    };
    std::map<QString, TSeen> seen;
    // The key is the title's first two space-separated words, e.g. "listener note" or "Sorted 0";
    // a later entry with the same key replaces the earlier one.
    for (int i = 0; i < reader.Packets().Count(); ++i)
        if (auto* entry = dynamic_cast<TLogEntry*>(reader.Packets().Packets(i)))
            seen[entry->Title().ToString().section(' ', 0, 1)] = {entry->Session(), entry->Color(),
                                                       entry->LogEntryType()};
    struct TCase {
        const char* TitleStart;
        const char* Session;
        varlo::TVlColor Color;
    } cases[] = {
        {"listener note", "TcpListener", 0xFFC49A},
        {"project note", "Project", 0x9AFFEB},
        {"TTextViewer", "LogEntryViewer", varlo::clDefaultColor},
        {"Sorted 0", "SortPackets", varlo::clDefaultColor},
        {"Logging subsystem", "Logging", 0x808080},
    };
    for (const TCase& c : cases) {
        // ASSERT stops at a missing title, so the seen[] lookups below never insert a default
        // entry.
        ASSERT_TRUE(seen.count(c.TitleStart)) << c.TitleStart;
        EXPECT_EQ(seen[c.TitleStart].Session, c.Session) << c.TitleStart;
        EXPECT_EQ(seen[c.TitleStart].Color, c.Color) << c.TitleStart;
    }
    // skWarning passed to SelfLog arrives as a log entry of type ltWarning.
    EXPECT_EQ(seen["listener note"].Type, ltWarning);
}

TEST(Logging, DebugRunLogsBalancedMethodEnterAndLeaveOfTheUnitsButNoFlowTree) {
    QTemporaryDir dir;
    const QString log = dir.filePath("a.vlg");
    // Three entries written by the library give the main view three rows to select from.
    test_support::WriteLibraryLog(log, {"first", "second", "third"});
    InitLogging({"console", "/Debug"}, dir.filePath("Debug.vlg"));
    {
        TProject project;
        TView& main = project.ViewManager()->Add("Main", vtNormal);
        project.RootCategory()->AddView(&main);
        project.ViewManager()->SetActiveView(&main);
        TNoProgress progress;
        TLogFiles(project, progress).LoadLogFile(log, false);
        ASSERT_EQ(main.Rows().Count(), 3);
        // Index 1 selects the second of the three rows.
        main.SelectOnly(1);
        TView& other = project.ViewManager()->Add("Other", vtNormal);
        project.RootCategory()->AddView(&other);
        project.ViewManager()->SetActiveView(&other);
    }
    DoneLogging();

    TProject reader{nullptr};
    LoadSelfLog(dir, reader);
    // Per thread, every leave closes the innermost open enter of the same method and session.
    std::map<uint32_t, std::vector<const TLogEntry*>> open;
    std::set<QString> entered, left;
    int mismatched = 0;
    for (int i = 0; i < reader.Packets().Count(); ++i) {
        TPacket* packet = reader.Packets().Packets(i);
        // Process-flow packets of method kind must never appear: the self-log filter cancels them,
        // so method enter and leave reach the file only as log entries.
        if (auto* flow = dynamic_cast<TProcessFlowEntry*>(packet)) {
            EXPECT_TRUE(flow->ProcessFlowType() != pfEnterMethod && flow->ProcessFlowType() != pfLeaveMethod);
        }
        auto* entry = dynamic_cast<TLogEntry*>(packet);
        if (!entry)
            continue;
        // operator[] creates an empty stack the first time a thread id is seen.
        std::vector<const TLogEntry*>& stack = open[entry->ThreadId()];
        if (entry->LogEntryType() == ltEnterMethod) {
            stack.push_back(entry);
            entered.insert(entry->Session() + ": " + entry->Title().ToString());
        } else if (entry->LogEntryType() == ltLeaveMethod) {
            // A leave that matches no innermost enter is counted but pops nothing, so one stray
            // leave does not hide a later imbalance.
            if (stack.empty() || stack.back()->Title().ToString() != entry->Title().ToString() ||
                stack.back()->Session() != entry->Session())
                ++mismatched;
            else
                stack.pop_back();
            left.insert(entry->Session() + ": " + entry->Title().ToString());
        }
    }
    EXPECT_EQ(mismatched, 0);
    // Any enter still open after the whole log has no matching leave; the message names the
    // innermost one.
    for (const auto& [thread, stack] : open)
        EXPECT_TRUE(stack.empty()) << thread << " still in "
                                   << stack.back()->Title().ToString().toStdString();
    // Sets compare only which methods were entered and left, not how often.
    EXPECT_EQ(entered, left);
    // Each name is "session: title", as built above, e.g. "View: TView.SelectOnly".
    for (const char* method :
         {"Project: TLogFiles.LoadLogFile", "Project: TProject.Create", "View: TView.SelectOnly",
          "ViewManager: TViewManager.SetActiveView", "PacketBatchReader: TPacketBatchReader.ReadStream"})
        EXPECT_TRUE(entered.count(method)) << method;
}

// A client of its own whose entries the test reads back.
class LoggingHelpers : public ::testing::Test {
protected:
    struct TEntry {
        varlo::TVlLogEntryType Type;
        std::string Title;
        std::string Data;
    };
    // The client is enabled and its log-entry callback copies type, title and data bytes into
    // FEntries, so each test reads back exactly what a helper sent through FSession.
    LoggingHelpers() {
        FClient.SetEnabled(true);
        FSession = FClient.AddSession("Helpers", true);
        FClient.SetOnLogEntry([this](varlo::TVarloCore&, const varlo::TVlLogEntry& entry) {
            std::string data;
            // Entries without data are stored with an empty Data string.
            if (entry.Data())
                data.assign(entry.Data()->Bytes().begin(), entry.Data()->Bytes().end());
            FEntries.push_back({entry.LogEntryType(), entry.Title(), data});
        });
    }
    varlo::TVarlo FClient;
    varlo::TVlSession* FSession = nullptr;
    std::vector<TEntry> FEntries;
};

TEST_F(LoggingHelpers, SystemInfoHoldsTheConsoleTheInstanceAndTheOperatingSystem) {
    LogSystemInfo(*FSession);
    ASSERT_EQ(FEntries.size(), 1u);
    EXPECT_EQ(FEntries[0].Type, varlo::ltSystem);
    EXPECT_EQ(FEntries[0].Title, "System information");
    const std::string& data = FEntries[0].Data;
    // After the text's byte-order mark.
    EXPECT_EQ(data.find("[Console]\r\nProduct=Varlo \r\nApplication=Varlo Console\r\nVersion=4.0.0.236\r\n[Library]\r\n"), 3u)
        << data;
    const varlo::TVarlo& instance = varlo::VlInstance();
    EXPECT_NE(data.find("\r\nAppName=" + instance.AppName() + "\r\n"), std::string::npos);
    // The default level appears under its enum name, looked up in the same name table that LogEnum
    // uses.
    EXPECT_NE(data.find("\r\nDefaultLevel=" + EnumName(kLevelEnumNames, instance.DefaultLevel()) + "\r\n"),
              std::string::npos);
    // Only the "lv" prefix is checked, so any current level passes.
    EXPECT_NE(data.find("\r\nLevel=lv"), std::string::npos);
    // The library's own version text is a placeholder: the built version stands here.
    EXPECT_EQ(data.find("$VLVERSION"), std::string::npos) << data;
    EXPECT_NE(data.find("\r\nVersion=" + std::string(LibraryVersion()) + "\r\n"), std::string::npos) << data;
    // The built version must be a dotted text.
    EXPECT_NE(LibraryVersion().find('.'), std::string_view::npos);
    platform::TOsInfo os;
    // The test reads the operating system data itself, so the expected text matches whatever
    // machine runs it.
    ASSERT_TRUE(platform::ReadOsInfo(os));
    EXPECT_NE(data.find("[Operating System]\r\nName=" + os.Name + "\r\nRelease=" + os.Release + "\r\n"),
              std::string::npos)
        << data;
    EXPECT_NE(data.find("\r\nMachine=" + os.Machine + "\r\n"), std::string::npos);
}

TEST_F(LoggingHelpers, StackTraceIsAnErrorWithTheLinesAfterTheSystemGroups) {
    // The second frame holds brackets and an equals sign, to show how values are escaped.
    LogStackTrace(*FSession, "Exception stack trace", {"main+0x10", "start [x=1]"});
    ASSERT_EQ(FEntries.size(), 1u);
    EXPECT_EQ(FEntries[0].Type, varlo::ltError);
    EXPECT_EQ(FEntries[0].Title, "Exception stack trace");
    const std::string& data = FEntries[0].Data;
    // The system groups come first and the trace group after them.
    EXPECT_LT(data.find("[Operating System]"), data.find("[Stack Trace]"));
    // Frames are numbered from 0, and '[', ']' and '=' inside a value are preceded by a backslash.
    EXPECT_NE(data.find("[Stack Trace]\r\n0=main+0x10\r\n1=start \\[x\\=1\\]\r\n"), std::string::npos) << data;
}

TEST_F(LoggingHelpers, EnumValueIsLoggedByItsName) {
    LogEnum(*FSession, "Level", kLevelEnumNames, varlo::lvWarning);
    // For 9 the test only asks that the number itself appears in the title.
    LogEnum(*FSession, "Level", kLevelEnumNames, 9);
    ASSERT_EQ(FEntries.size(), 2u);
    EXPECT_EQ(FEntries[0].Type, varlo::ltVariableValue);
    EXPECT_NE(FEntries[0].Title.find("Level"), std::string::npos);
    EXPECT_NE(FEntries[0].Title.find("lvWarning"), std::string::npos) << FEntries[0].Title;
    EXPECT_NE(FEntries[1].Title.find("9"), std::string::npos) << FEntries[1].Title;
}

TEST_F(LoggingHelpers, NothingIsLoggedWhileTheSessionIsOff) {
    // With the session inactive, none of the three helpers sends anything, so the callback never
    // fires.
    FSession->SetActive(false);
    LogSystemInfo(*FSession);
    LogStackTrace(*FSession, "trace", {"a"});
    LogEnum(*FSession, "Level", kLevelEnumNames, 1);
    EXPECT_TRUE(FEntries.empty());
}

// A colour set before AddConsoleSessions is overwritten, so a session that already exists still
// ends with its unit colour.
TEST(Logging, UnitSessionsGetTheirColoursAlsoWhenTheyExistAlready) {
    ConsoleSession("Project").SetColor(0x123456);
    AddConsoleSessions();
    struct Case {
        const char* Name;
        varlo::TVlColor Color;
    } cases[] = {{"Project", 0x9AFFEB},
                 {"TcpListener", 0xFFC49A},
                 {"PipeServer", 0xFFC49A},
                 {"Watches", 0x9AD7FF},
                 {"Packet", 0x9AC0FF},
                 {"Logging", 0x808080},
                 {"MultiValue", varlo::clDefaultColor},
                 {"Progress", varlo::clDefaultColor},
                 {"View", 0x9AFFB2},
                 {"AutoViewRule", 0x9AFFFF},
                 {"ViewRules", varlo::clDefaultColor},
                 {"Marker", varlo::clDefaultColor},
                 {"BuiltinAutoViewRules", varlo::clDefaultColor}};
    for (const Case& c : cases) {
        // Sessions are looked up by name on the global library instance.
        const varlo::TVlSession* session = varlo::VlInstance().GetSession(c.Name);
        ASSERT_NE(session, nullptr) << c.Name;
        EXPECT_EQ(session->Color(), c.Color) << c.Name;
    }
}

// A first start: the configuration folder that holds the self-log doesn't exist yet.
TEST(Logging, DebugRunCreatesTheMissingConfigurationFolder) {
    QTemporaryDir dir;
    // Both "config" and "Varlo" are missing, so InitLogging must create nested folders.
    const QString folder = dir.filePath("config/Varlo");
    InitLogging({"console", "/Debug"}, folder + "/Debug.vlg");
    DoneLogging();
    const QStringList parts = QDir(folder).entryList({"Debug*.vlg"}, QDir::Files);
    ASSERT_EQ(parts.size(), 1) << parts.join(' ').toStdString();
    QFile file(QDir(folder).filePath(parts.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Logging subsystem initialized"));
}

TEST(Logging, StackTrackingRunsFromInitToDone) {
    QTemporaryDir dir;
    // Stack tracking starts even without /Debug.
    InitLogging({"console"}, dir.filePath("Debug.vlg"));
    EXPECT_TRUE(platform::StackTrackingActive());
    DoneLogging();
    EXPECT_FALSE(platform::StackTrackingActive());
    // Without /Debug nothing is written.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
