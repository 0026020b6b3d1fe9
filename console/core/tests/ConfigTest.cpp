/*
 * Tests TConfigFile, the reader and writer of Config.ini, together with the computed program
 * folders. Each test works in its own temporary folder. Write and Read handle the raw file, and
 * Loaded builds a new TConfigFile and loads it, as at the next start, so a value set on one object
 * and checked on another has gone through the file. The tests cover defaults, round trips, text
 * values kept as hex and the version that marks them, older plain files, a failed save, malformed
 * values and line breaks pasted into values.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FileSizeLimit.h"
#include "console/ConfigUnit.h"
#include "console/ConstUnit.h"
#include "console/TransferDialogsUnit.h"

using namespace console;

namespace {

class ConfigTest : public ::testing::Test {
protected:
    QString Path() const { return FDir.filePath("Config.ini"); }
    void Write(const QByteArray& text) {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray Read() {
        QFile file(Path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    std::unique_ptr<TConfigFile> Loaded() {
        auto config = std::make_unique<TConfigFile>(Path(), FDir.path());
        config->Load();
        return config;
    }
    QTemporaryDir FDir;
};

} // namespace

// With no file the version reads as 0, and every getter gives its default.
TEST_F(ConfigTest, MissingFileGivesEveryDefault) {
    auto c = Loaded();
    EXPECT_EQ(c->Version(), 0);
    EXPECT_TRUE(c->AutoScroll());
    EXPECT_FALSE(c->ProcessFlowAutoScroll());
    EXPECT_TRUE(c->AutoViewRulesEnabled());
    EXPECT_FALSE(c->IgnorePackets());
    EXPECT_EQ(c->TimeFormat(), tfTimestamp);
    EXPECT_EQ(c->LastExportFormat(), ftHtml);
    EXPECT_EQ(c->LastCsvEncoding(), ceUTF8);
    EXPECT_EQ(c->TimeFormatString(), "dd.mm.yyyy hh:nn:ss.uuuuuu");
    EXPECT_FALSE(c->TimeUseSystemDefaults());
    EXPECT_TRUE(c->IgnoreClear());
    EXPECT_FALSE(c->ResetOnMinimize());
    EXPECT_FALSE(c->SingleInstanceOnly());
    EXPECT_FALSE(c->TrayAlwaysShow());
    EXPECT_FALSE(c->TrayMinimizeInsteadClose());
    EXPECT_FALSE(c->TrayStartMinimized());
    EXPECT_FALSE(c->TrayAlwaysRestoreOnPacket());
    EXPECT_FALSE(c->TrayRestoreOnFirstPacket());
    EXPECT_TRUE(c->TrayNeverRestore());
    EXPECT_FALSE(c->TrayAutoStartMinimized());
    EXPECT_TRUE(c->ToolboxesLocked());
    EXPECT_EQ(c->FixedFontName(), TConfigDefaults().FixedFontName);
    EXPECT_EQ(c->FixedFontSize(), TConfigDefaults().FixedFontSize);
    EXPECT_TRUE(c->FollowSystemStyle());
    EXPECT_EQ(c->StyleName(), "Light");
    EXPECT_EQ(c->LastProject(), "");
    EXPECT_EQ(c->WindowWidth(), 1000);
    EXPECT_EQ(c->WindowHeight(), 700);
    EXPECT_EQ(c->WindowState(), 2);
    EXPECT_FALSE(c->ColumnID());
    EXPECT_FALSE(c->ColumnTime());
    EXPECT_EQ(c->ColumnIDWidth(), 100);
    EXPECT_EQ(c->ColumnTimeWidth(), 100);
    EXPECT_EQ(c->ColumnTitleWidth(), 400);
    EXPECT_EQ(c->FindRec(), TFindRec());
    EXPECT_EQ(c->NavigateLogEntryType(), 4);
    EXPECT_TRUE(c->PipeListenOnStartup());
    EXPECT_EQ(c->PipeName(), "varlo");
    EXPECT_TRUE(c->TcpListenOnStartup());
    EXPECT_EQ(c->TcpPort(), 4228);
    EXPECT_FALSE(c->TcpUseAllInterfaces()); // loopback unless the user opens the port
    EXPECT_FALSE(c->TcpEnablePacketSizeLimit());
    EXPECT_EQ(c->TcpPacketSizeLimit(), 2097152);
    EXPECT_TRUE(c->TcpInterfaces().isEmpty());
    EXPECT_EQ(c->GotoTime(), 0.0);
    EXPECT_EQ(c->GotoTimeRange(), 9);
    EXPECT_EQ(c->WriteKey(), "");
    EXPECT_EQ(c->ReadKey(), "");
    EXPECT_EQ(c->RegionName(), "");
    for (const TFontArea& area : kFontAreas) {
        EXPECT_EQ(c->GetFontAreaState(area.Key), area.Default) << area.Key;
    }
    EXPECT_FALSE(c->GetFontAreaState("NoSuchArea"));
    // The options start away from their defaults; loading a missing section sets them to the
    // defaults rather than leaving them as they were.
    TBuildPacketListOptions options{false, false, false, 3};
    c->LoadBuildPacketListOptions("ExportOptions", options);
    EXPECT_EQ(options, TBuildPacketListOptions());
}

TEST_F(ConfigTest, EveryPropertyRoundTrips) {
    auto c = Loaded();
    c->SetAutoScroll(false);
    c->SetProcessFlowAutoScroll(true);
    c->SetAutoViewRulesEnabled(false);
    c->SetIgnorePackets(true);
    c->SetTimeFormat(tfOffset);
    c->SetLastExportFormat(ftCsv);
    c->SetLastCsvEncoding(ceUnicode);
    c->SetTimeFormatString("hh:nn");
    c->SetTimeUseSystemDefaults(true);
    c->SetIgnoreClear(false);
    c->SetResetOnMinimize(true);
    c->SetSingleInstanceOnly(true);
    c->SetTrayAlwaysShow(true);
    c->SetTrayMinimizeInsteadClose(true);
    c->SetTrayStartMinimized(true);
    c->SetTrayAlwaysRestoreOnPacket(true);
    c->SetTrayRestoreOnFirstPacket(true);
    c->SetTrayNeverRestore(false);
    c->SetTrayAutoStartMinimized(true);
    c->SetToolboxesLocked(false);
    c->SetFixedFontName("Fixed Sans");
    c->SetFixedFontSize(13);
    c->SetFollowSystemStyle(false);
    c->SetStyleName("Dark");
    // A value holding '=', ';', brackets and a non-ASCII sign must survive the file unchanged.
    c->SetLastProject(QString::fromUtf8("Proj = \xE2\x82\xAC;[x]"));
    c->SetWindowTop(11);
    c->SetWindowLeft(12);
    c->SetWindowWidth(800);
    c->SetWindowHeight(600);
    c->SetWindowState(0);
    c->SetColumnID(true);
    c->SetColumnTime(true);
    c->SetColumnSessionWidth(55);
    c->SetColumnTitleWidth(444);
    c->SetFindRec({"find = me", true, true, true, false, foEnd});
    c->SetNavigateLogEntryType(6);
    c->SetPipeListenOnStartup(false);
    c->SetPipeName("other pipe");
    c->SetTcpListenOnStartup(false);
    c->SetTcpPort(5000);
    c->SetTcpUseAllInterfaces(true);
    c->SetTcpEnablePacketSizeLimit(true);
    c->SetTcpPacketSizeLimit(1024);
    c->SetTcpInterfaces({"10.0.0.1", "127.0.0.1"});
    c->SetGotoTime(45000.5);
    c->SetGotoTimeRange(3);
    c->SetWriteKey("write-secret");
    c->SetReadKey("read-secret");
    c->SetRegionName("eu");
    c->SetFontAreaState("Viewer_Binary", false);
    c->SaveBuildPacketListOptions("SendOptions", {true, false, true, 2});
    c->SaveToFile();

    auto d = Loaded();
    // Saving marks the file as version 1.
    EXPECT_EQ(d->Version(), 1);
    EXPECT_FALSE(d->AutoScroll());
    EXPECT_TRUE(d->ProcessFlowAutoScroll());
    EXPECT_FALSE(d->AutoViewRulesEnabled());
    EXPECT_TRUE(d->IgnorePackets());
    EXPECT_EQ(d->TimeFormat(), tfOffset);
    EXPECT_EQ(d->LastExportFormat(), ftCsv);
    EXPECT_EQ(d->LastCsvEncoding(), ceUnicode);
    EXPECT_EQ(d->TimeFormatString(), "hh:nn");
    EXPECT_TRUE(d->TimeUseSystemDefaults());
    EXPECT_FALSE(d->IgnoreClear());
    EXPECT_TRUE(d->ResetOnMinimize());
    EXPECT_TRUE(d->SingleInstanceOnly());
    EXPECT_TRUE(d->TrayAlwaysShow());
    EXPECT_TRUE(d->TrayMinimizeInsteadClose());
    EXPECT_TRUE(d->TrayStartMinimized());
    EXPECT_TRUE(d->TrayAlwaysRestoreOnPacket());
    EXPECT_TRUE(d->TrayRestoreOnFirstPacket());
    EXPECT_FALSE(d->TrayNeverRestore());
    EXPECT_TRUE(d->TrayAutoStartMinimized());
    EXPECT_FALSE(d->ToolboxesLocked());
    EXPECT_EQ(d->FixedFontName(), "Fixed Sans");
    EXPECT_EQ(d->FixedFontSize(), 13);
    EXPECT_FALSE(d->FollowSystemStyle());
    EXPECT_EQ(d->StyleName(), "Dark");
    EXPECT_EQ(d->LastProject(), QString::fromUtf8("Proj = \xE2\x82\xAC;[x]"));
    EXPECT_EQ(d->WindowTop(), 11);
    EXPECT_EQ(d->WindowLeft(), 12);
    EXPECT_EQ(d->WindowWidth(), 800);
    EXPECT_EQ(d->WindowHeight(), 600);
    EXPECT_EQ(d->WindowState(), 0);
    EXPECT_TRUE(d->ColumnID());
    EXPECT_TRUE(d->ColumnTime());
    // ColumnAppName is never set and keeps its default while the columns next to it change.
    EXPECT_FALSE(d->ColumnAppName());
    EXPECT_EQ(d->ColumnSessionWidth(), 55);
    EXPECT_EQ(d->ColumnTitleWidth(), 444);
    EXPECT_EQ(d->FindRec(), (TFindRec{"find = me", true, true, true, false, foEnd}));
    EXPECT_EQ(d->NavigateLogEntryType(), 6);
    EXPECT_FALSE(d->PipeListenOnStartup());
    EXPECT_EQ(d->PipeName(), "other pipe");
    EXPECT_FALSE(d->TcpListenOnStartup());
    EXPECT_EQ(d->TcpPort(), 5000);
    EXPECT_TRUE(d->TcpUseAllInterfaces());
    EXPECT_TRUE(d->TcpEnablePacketSizeLimit());
    EXPECT_EQ(d->TcpPacketSizeLimit(), 1024);
    EXPECT_EQ(d->TcpInterfaces(), QStringList({"10.0.0.1", "127.0.0.1"}));
    EXPECT_DOUBLE_EQ(d->GotoTime(), 45000.5);
    EXPECT_EQ(d->GotoTimeRange(), 3);
    EXPECT_EQ(d->WriteKey(), "write-secret");
    EXPECT_EQ(d->ReadKey(), "read-secret");
    EXPECT_EQ(d->RegionName(), "eu");
    EXPECT_FALSE(d->GetFontAreaState("Viewer_Binary"));
    TBuildPacketListOptions options;
    d->LoadBuildPacketListOptions("SendOptions", options);
    EXPECT_EQ(options, (TBuildPacketListOptions{true, false, true, 2}));

    // The exact keys of the file, and the file is private.
    QByteArray text = Read();
    // The key spellings are pinned as they stand in the file, MinimzeInsteadClose included, and
    // text values such as the pipe name are stored as hex. Neither key's plain text appears in the
    // file.
    EXPECT_TRUE(text.contains("MinimzeInsteadClose=1\n"));
    EXPECT_TRUE(text.contains("PipeName=6F746865722070697065\n"));
    EXPECT_FALSE(text.contains("secret"));
    struct stat st {};
    ASSERT_EQ(stat(Path().toLocal8Bit().constData(), &st), 0);
    // The file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigTest, OldPlainTextValuesAreReadAndSavedAsHex) {
    // A file without a Version key holds plain text, and its values are read as they are.
    Write("[Projects]\nLastProject=Demo\n[FindOptions]\nTitle=needle\n[CloudIntegration]\nReadKey=old-clear-"
          "key\n"
          "[MyDialog]\nWidth=321\n");
    auto c = Loaded();
    EXPECT_EQ(c->LastProject(), "Demo");
    EXPECT_EQ(c->FindRec().Title, "needle");
    EXPECT_EQ(c->ReadKey(), "old-clear-key");
    // The save rewrites the values as hex and adds Version=1; unknown sections are kept, and the
    // key still reads back after a reload.
    c->SaveToFile();
    QByteArray text = Read();
    EXPECT_TRUE(text.contains("LastProject=44656D6F\n"));
    EXPECT_TRUE(text.contains("Version=1\n"));
    EXPECT_FALSE(text.contains("old-clear-key"));
    EXPECT_TRUE(text.contains("[MyDialog]\nWidth=321\n")); // other sections survive
    EXPECT_EQ(Loaded()->ReadKey(), "old-clear-key");
}

// Lists that look like hex ("CAFE", "2024") must not be decoded once the file is saved
// as the current version, whether or not their owner saved them again.
TEST_F(ConfigTest, OldPlainListsSurviveASaveAsTheCurrentVersion) {
    // A version 0 file whose list entries happen to look like hex.
    Write("[OpenHistory]\n0=CAFE\n1=/var/log/a.vlg\n[Categories]\n0=2024\n1=Net\n[MyDialog]\n0=BEEF\n");
    const QStringList history = {"CAFE", "/var/log/a.vlg"};
    const QStringList categories = {"2024", "Net"};
    auto c = Loaded();
    QStringList list;
    ASSERT_TRUE(c->LoadUtf8Strings("OpenHistory", list));
    EXPECT_EQ(list, history);
    c->SaveToFile();
    // Two rounds, so a second save of what was read back must not decode the plain entries either.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto d = Loaded();
        EXPECT_EQ(d->Version(), 1);
        ASSERT_TRUE(d->LoadUtf8Strings("OpenHistory", list));
        EXPECT_EQ(list, history);
        ASSERT_TRUE(d->LoadUtf8Strings("Categories", list));
        EXPECT_EQ(list, categories);
        // A list of plain texts is left as it is.
        EXPECT_EQ(d->GetStringOption("MyDialog", "0", ""), "BEEF");
        d->SaveToFile();
    }
}

TEST_F(ConfigTest, SaveOnAFullDiskRaisesAndLeavesTheOldFile) {
    Write("[Settings]\nVersion=1\nAutoScroll=0\n");
    auto c = Loaded();
    c->SetAutoScroll(true);
    {
        // While the limit is in scope the save fails: SaveToFile throws EConsoleError, and the
        // file on disk keeps its old bytes.
        const FileSizeLimit limit(16);
        EXPECT_THROW(c->SaveToFile(), EConsoleError);
    }
    EXPECT_EQ(Read(), "[Settings]\nVersion=1\nAutoScroll=0\n");
}

TEST_F(ConfigTest, PipeNameAndInterfacesRules) {
    // In a version 1 file the pipe name is hex and is decoded, and an empty interface entry reads
    // as the loopback address. In a file without Version the pipe name is taken as plain text.
    Write("[Settings]\nVersion=1\n[Pipes]\nPipeName=6162\n[TcpInterfaces]\n0=10.1.1.1\n1=\n");
    auto c = Loaded();
    EXPECT_EQ(c->PipeName(), "ab");
    EXPECT_EQ(c->TcpInterfaces(), QStringList({"10.1.1.1", "127.0.0.1"}));
    Write("[Pipes]\nPipeName=varlo\n");
    EXPECT_EQ(Loaded()->PipeName(), "varlo");
}

TEST_F(ConfigTest, MalformedValuesReadAsTheirDefaults) {
    // Values that do not parse fall back to their defaults instead of failing the load.
    Write("[Settings]\nAutoScroll=yes please\nTimeFormat=x\n[Tcp]\nPort=\n[GotoTimestamp]\nTimestamp=soon\n");
    auto c = Loaded();
    EXPECT_TRUE(c->AutoScroll());
    EXPECT_EQ(c->TimeFormat(), tfTimestamp);
    EXPECT_EQ(c->TcpPort(), 4228);
    EXPECT_EQ(c->GotoTime(), 0.0);
}

TEST_F(ConfigTest, GenericAccessorsAndStringLists) {
    // The lowercase section and key still give the version.
    Write("[Other]\nKey=5\n[History]\n0=one\n1=two\n[settings]\nversion=1\n[Hex]\n0=6162\n");
    auto c = Loaded();
    EXPECT_EQ(c->Version(), 1); // sections and keys ignore case
    EXPECT_EQ(c->GetIntegerOption("Missing", "Key", 7), 7);
    EXPECT_EQ(c->GetIntegerOption("other", "KEY", 7), 5);
    EXPECT_EQ(c->GetStringOption("Other", "Absent", "d"), "d");
    QStringList list;
    EXPECT_TRUE(c->LoadStrings("History", list));
    EXPECT_EQ(list, QStringList({"one", "two"}));
    EXPECT_TRUE(c->LoadUtf8Strings("Hex", list));
    EXPECT_EQ(list, QStringList({"ab"}));
    // Saving an empty list removes it: LoadStrings then returns false and clears the list it was
    // given.
    c->SaveStrings("History", {});
    EXPECT_FALSE(c->LoadStrings("History", list));
    EXPECT_TRUE(list.isEmpty());
    c->SaveUtf8Strings("Searches", {QString::fromUtf8("\xC3\xA9")});
    // SaveUtf8Strings stores hex text in the loaded image at once, before any save.
    EXPECT_EQ(c->GetStringOption("Searches", "0", ""), "C3A9");
    c->SetBooleanOption("Dlg", "Flag", true);
    EXPECT_TRUE(c->GetBooleanOption("Dlg", "Flag", false));
}

TEST_F(ConfigTest, ListsOfAFreshFileReadBackBeforeTheFirstSave) {
    auto c = Loaded(); // no file yet
    // The image is still version 0 here, yet a list saved through SaveUtf8Strings reads back
    // decoded.
    c->SaveUtf8Strings("Categories", {QString::fromUtf8("K\xC3\xBC" "che"), "Disk"});
    QStringList list;
    EXPECT_TRUE(c->LoadUtf8Strings("Categories", list));
    EXPECT_EQ(list, QStringList({QString::fromUtf8("K\xC3\xBC" "che"), "Disk"}));
}

TEST_F(ConfigTest, SealedKeyThatNoLongerOpensReadsEmpty) {
    auto c = Loaded();
    c->SetReadKey("secret");
    c->SaveToFile();
    // Without protection.key in the config folder the stored key can no longer be opened and reads
    // as empty, with no exception.
    QFile::remove(FDir.filePath("protection.key"));
    EXPECT_EQ(Loaded()->ReadKey(), "");
}

TEST(Constants, FoldersAndDefaultGeometry) {
    // Folders end in '/'. The default window is centred on the screen: top (1080 - 700) / 2 = 190
    // and left (1920 - 1000) / 2 = 460.
    TConstants c = ComputeConstants("/opt/varlo", "", "/home/u/.config", "/home/u/Documents", 1920, 1080);
    EXPECT_EQ(c.ProgramFolder, "/opt/varlo/");
    EXPECT_EQ(c.ConfigFolder, "/home/u/.config/Varlo/Tavrin/");
    EXPECT_EQ(c.SettingsFile, "/home/u/.config/Varlo/Tavrin/Config.ini");
    EXPECT_EQ(c.LastSessionProjectFile, "/home/u/.config/Varlo/Tavrin/Projects/_LastSavedProject.sdd");
    EXPECT_EQ(c.ExampleLogFiles.value(1), "/home/u/Documents/Maltrey/Varlo/examples/logs/TimeServer.vlg");
    EXPECT_EQ(c.ExampleSourcesFolder, "/home/u/Documents/Maltrey/Varlo/source/pellan/");
    EXPECT_EQ(c.BuilderProgram, "/opt/varlo/VarloBuilder");
    EXPECT_EQ(c.DefaultWindow.Top, 190);
    EXPECT_EQ(c.DefaultWindow.Left, 460);

    // An explicit config folder wins, and with neither it nor a config home the program folder is
    // used. The self-log file stays under the config home even when a config folder is given.
    EXPECT_EQ(ComputeConstants("/p", "/cfg", "/home/u/.config", "", 0, 0).ConfigFolder, "/cfg/");
    EXPECT_EQ(ComputeConstants("/p", "", "", "", 0, 0).ConfigFolder, "/p/");
    EXPECT_EQ(ComputeConstants("/p", "/cfg", "/home/u/.config", "", 0, 0).SelfLogFile,
              "/home/u/.config/Varlo/Tavrin/Debug.vlg");

    // A screen exactly the default size leaves top 0; a smaller screen cuts the window to the
    // screen's size at 0, 0.
    TWindowGeometry exact = DefaultWindowGeometry(1000, 700);
    EXPECT_EQ(exact.Top, 0);
    EXPECT_EQ(exact.Height, 700);
    TWindowGeometry small = DefaultWindowGeometry(800, 600);
    EXPECT_EQ(small.Height, 600);
    EXPECT_EQ(small.Width, 800);
    EXPECT_EQ(small.Top, 0);
    EXPECT_EQ(small.Left, 0);
}

TEST(Constants, TheSelfLogFileKeepsItsFirstPath) {
    InitConstants();
    QString first = Constants().SelfLogFile;
    // A second InitConstants moves ConfigFolder, but SelfLogFile keeps the path from the first
    // call.
    InitConstants("/tmp/other-config");
    EXPECT_EQ(Constants().ConfigFolder, "/tmp/other-config/");
    EXPECT_EQ(Constants().SelfLogFile, first);
}

// A line break pasted into the time format (Options > Time Format) stays in that one value:
// the keys after it keep their section, so a dark console starts dark again.
TEST_F(ConfigTest, ALineBreakInTheTimeFormatKeepsEveryKeyInItsSection) {
    const struct {
        const char* Pasted;
        const char* ReadBack;
    } cases[] = {
        {"dd.mm.yyyy\rhh:nn:ss.zzz", "dd.mm.yyyy hh:nn:ss.zzz"},
        {"dd.mm.yyyy hh:nn:ss.zzz\r\n[Walk]", "dd.mm.yyyy hh:nn:ss.zzz [Walk]"},
        {"hh:nn\nFixedFontSize=30\n", "hh:nn FixedFontSize=30"},
    };
    // CR, LF and CRLF inside a value read back as one space each, and a trailing break is dropped.
    // So "[Walk]" stays inside the value instead of opening a section, and the pasted
    // FixedFontSize=30 never replaces the 13 set here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pasted);
        auto config = Loaded();
        config->SetTimeFormatString(QString::fromUtf8(c.Pasted));
        config->SetFixedFontName("Fixed Sans");
        config->SetFixedFontSize(13);
        config->SetFollowSystemStyle(false);
        config->SetStyleName("Dark");
        config->SaveToFile();
        // Two rounds, so saving again what was read back keeps the same file.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            auto back = Loaded();
            EXPECT_EQ(back->TimeFormatString(), c.ReadBack);
            EXPECT_EQ(back->FixedFontName(), "Fixed Sans");
            EXPECT_EQ(back->FixedFontSize(), 13);
            EXPECT_FALSE(back->FollowSystemStyle());
            EXPECT_EQ(back->StyleName(), "Dark");
            EXPECT_FALSE(back->Image().SectionExists("Walk"));
            // No text after a break may turn into a key of its own in Settings.
            EXPECT_FALSE(back->Image().ValueExists("Settings", "hh:nn:ss.zzz"));
            back->SaveToFile();
        }
    }
}

// The Forward dialog's histories are plain lists: a host name with a line break stays one item.
TEST_F(ConfigTest, ForwardHistoriesKeepAnEntryWithALineBreakAsOneItem) {
    {
        auto config = Loaded();
        // Accept puts the newest entry first; the pasted "[ForwardPorts]" line must not add an
        // entry to the ports list.
        TRecentList hosts(config.get(), "ForwardHostnames", false);
        TRecentList ports(config.get(), "ForwardPorts", false);
        hosts.Accept("old.example");
        hosts.Accept("log\r\n[ForwardPorts]\n0=1");
        ports.Accept("4228");
        config->SaveToFile();
    }
    auto back = Loaded();
    EXPECT_EQ(TRecentList(back.get(), "ForwardHostnames", false).Items(),
              QStringList({"log [ForwardPorts] 0=1", "old.example"}));
    EXPECT_EQ(TRecentList(back.get(), "ForwardPorts", false).Items(), QStringList{"4228"});
}
