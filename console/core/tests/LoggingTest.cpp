// The console's self-log: the argument, the connections, the filter, and that an
// encrypted file's key never reaches the log.
#include "console/LoggingUnit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "varlo/VlAuto.h"
#include "varlo/VlFileProtocol.h"
#include "varlo/VlPackets.h"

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

class TNoProgress final : public IProgress {
public:
    void BeginProgress(const QString&, const QString&, int64_t) override {}
    void UpdateProgress(int64_t, int64_t) override {}
    void UpdateSubMessage(const QString&) override {}
    bool CancelClicked() const override { return false; }
    void ProcessMessages() override {}
    void EndProgress() override {}
};

class TOneKey final : public ISecretKeyAsker {
public:
    bool AskSecretKey(TSecretKeyEntry& entry) override {
        entry.Text = QStringLiteral("Tr0ub4dor&3xyz");
        return true;
    }
};

TEST(Logging, DebugRunLogsIntoTheFileAndNeverTheKey) {
    QTemporaryDir dir;
    const QString selfLog = dir.filePath("Debug.vlg");
    const QString encrypted = dir.filePath("e.vlg");
    {
        auto protocol = varlo::TVlProtocolFactory::GetProtocol(
            "file", "filename=\"" + encrypted.toStdString() + "\", encrypt=true, key=\"Tr0ub4dor&3xyz\"");
        protocol->Connect();
        auto entry = varlo::MakePacket<varlo::TVlLogEntry>(varlo::ltMessage, varlo::viTitle);
        entry->SetTitle("inside");
        protocol->WritePacket(*entry);
        protocol->Disconnect();
    }
    InitLogging({"console", "/debug"}, selfLog);
    EXPECT_TRUE(DebugMode());
    TProject project{nullptr};
    TNoProgress progress;
    TOneKey key;
    TLogFiles(project, progress, &key).LoadLogFile(encrypted, false);
    ASSERT_EQ(project.Packets().Count(), 1);
    DoneLogging();
    EXPECT_FALSE(DebugMode());

    // The rotating file protocol names its parts after the time.
    const QStringList parts = QDir(dir.path()).entryList({"Debug*.vlg"}, QDir::Files);
    ASSERT_EQ(parts.size(), 1) << parts.join(' ').toStdString();
    QFile file(dir.filePath(parts.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.left(4), "VLGF");
    EXPECT_TRUE(bytes.contains("Logging subsystem initialized"));
    EXPECT_TRUE(bytes.contains("Log file loaded"));
    EXPECT_FALSE(bytes.contains("Tr0ub4dor"));
    const QString utf16 = QStringLiteral("Tr0ub4dor");
    EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(utf16.constData()), utf16.size() * 2)));

    // The console reads its own self-log.
    TProject reader{nullptr};
    TLogFiles(reader, progress).LoadLogFile(dir.filePath(parts.first()), false);
    EXPECT_GE(reader.Packets().Count(), 3);
}

} // namespace
