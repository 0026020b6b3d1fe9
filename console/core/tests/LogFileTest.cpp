// Log files written by the library's file protocol, loaded into a project; saving back.
#include "console/LogFileUnit.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LibraryLogWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <deque>
#include <vector>

#include "FileSizeLimit.h"
#include "console/LogEntryUnit.h"
#include "console/PacketStoreUnit.h"
#include "console/ProjectUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "varlo/VlFileProtocol.h"
#include "varlo/VlPackets.h"

namespace {

using namespace console;

// Counts and answers Cancel from the given call of CancelClicked on (0: never).
class TRecordingProgress final : public IProgress {
public:
    // This is the poll number from which CancelClicked answers true; with CancelAt 3, polls one
    // and two answer false and every later poll answers true. Polls is mutable because
    // CancelClicked is const, and it keeps counting across loads when the same object is reused.
    int CancelAt = 0;
    mutable int Polls = 0;
    int Begins = 0, Ends = 0;
    QStringList Titles, SubMessages;

    void BeginProgress(const QString& title, const QString&, int64_t) override {
        ++Begins;
        Titles << title;
    }
    void UpdateProgress(int64_t, int64_t) override {}
    void UpdateSubMessage(const QString& text) override { SubMessages << text; }
    bool CancelClicked() const override { return CancelAt > 0 && ++Polls >= CancelAt; }
    void ProcessMessages() override {}
    void EndProgress() override { ++Ends; }
};

// Answers with the queued texts; an empty queue cancels. Records what it was shown.
class TScriptedKeyAsker final : public ISecretKeyAsker {
public:
    // Keys is consumed front first. Shown records the text the entry held when each dialog opened,
    // which is the previous attempt's text, or empty on the first.
    std::deque<QString> Keys;
    QStringList Shown;
    bool AskSecretKey(TSecretKeyEntry& entry) override {
        Shown << entry.Text;
        if (Keys.empty())
            return false;
        entry.Text = Keys.front();
        Keys.pop_front();
        return true;
    }
};

class LogFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return Dir.filePath(name); }

    // The options string goes straight to the library writer, as in the encrypt, key, maxsize and
    // maxparts settings used below. Titles such as "!header" and "!clear" are what the tests use
    // for a header and a clear command.
    void WriteLog(const QString& file, const QStringList& titles, const std::string& options = {}) {
        test_support::WriteLibraryLog(file, titles, options);
    }

    // Only log entries are listed, in store order; other packet types fail the dynamic_cast and
    // are skipped.
    QStringList Titles() {
        QStringList titles;
        for (int32_t i = 0; i < Project.Packets().Count(); ++i)
            if (auto* entry = dynamic_cast<TLogEntry*>(Project.Packets().Packets(i)))
                titles << entry->Title();
        return titles;
    }

    // Wires a new TLogFiles to this fixture's state. Loaded file names are appended, a reset is
    // always accepted, clear handling reads IgnoreClear at load time, pauses are summed into Slept
    // instead of waited out, and the tick clock stays at 0.
    TLogFiles Make() {
        TLogFiles files(Project, Progress, &Keys);
        files.SetOnLoadedFile([this](const QString& name) { Loaded << name; });
        files.SetAskForReset([] { return true; });
        files.SetIgnoreClear([this] { return IgnoreClear; });
        files.SetSleeper([this](int ms) { Slept += ms; });
        files.SetTicks([] { return int64_t{0}; });
        return files;
    }

    QTemporaryDir Dir;
    TProject Project{nullptr};
    TRecordingProgress Progress;
    TScriptedKeyAsker Keys;
    // Records each message the load shows; the wrong-key test reads its Calls.
    inhouse::TScriptedDialogs Dialogs;
    QStringList Loaded;
    // On by default, so clear commands in a file are dropped unless a test turns this off.
    bool IgnoreClear = true;
    int Slept = 0;
};

TEST_F(LogFileTest, PlainFileLoadsEveryEntryAndFiresLoaded) {
    WriteLog(Path("a.vlg"), {"one", "two", "three"});
    Make().LoadLogFile(Path("a.vlg"), false);
    EXPECT_EQ(Titles(), QStringList({"one", "two", "three"}));
    EXPECT_EQ(Loaded, QStringList({Path("a.vlg")}));
    EXPECT_EQ(Progress.Begins, 1);
    EXPECT_EQ(Progress.Ends, 1);
    EXPECT_EQ(Progress.SubMessages.last(), "3 packets");
}

// A file holding only the plain magic is a valid, empty log: nothing is stored, yet the loaded
// callback still fires once.
TEST_F(LogFileTest, MagicOnlyFileLoadsNothingButFiresLoaded) {
    QFile file(Path("empty.vlg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("VLGF");
    file.close();
    Make().LoadLogFile(Path("empty.vlg"), false);
    EXPECT_TRUE(Titles().isEmpty());
    EXPECT_EQ(Loaded.size(), 1);
}

// Neither a different four-byte magic nor a file shorter than the magic is a log: both throw
// ENotALogFile, and no load is reported.
TEST_F(LogFileTest, OtherMagicIsNotALogFile) {
    for (const QByteArray& bytes : {QByteArray("VLJ2xxxx"), QByteArray("VL")}) {
        QFile file(Path("bad.vlg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_THROW(Make().LoadLogFile(Path("bad.vlg"), false), ENotALogFile);
    }
    EXPECT_TRUE(Loaded.isEmpty());
}

TEST_F(LogFileTest, SkippedPacketTypeInsideTheFileDoesNotEndTheLoad) {
    WriteLog(Path("h.vlg"), {"before", "!header", "after"});
    Make().LoadLogFile(Path("h.vlg"), false);
    EXPECT_EQ(Titles(), QStringList({"before", "after"}));
}

// Cutting 3 bytes leaves the last packet incomplete; the first is kept and the load still counts
// as finished.
TEST_F(LogFileTest, TruncatedFileKeepsTheCompletePackets) {
    WriteLog(Path("t.vlg"), {"one", "two"});
    QFile file(Path("t.vlg"));
    ASSERT_TRUE(file.resize(file.size() - 3));
    Make().LoadLogFile(Path("t.vlg"), false);
    EXPECT_EQ(Titles(), QStringList({"one"}));
    EXPECT_EQ(Loaded.size(), 1);
}

// With the default IgnoreClear the clear command is dropped and both entries stay. In a fresh
// project with IgnoreClear off, the command empties what came before it, leaving only "two".
TEST_F(LogFileTest, ClearCommandIsDroppedOnlyWhileIgnoreClearIsOn) {
    WriteLog(Path("c.vlg"), {"one", "!clear", "two"});
    Make().LoadLogFile(Path("c.vlg"), false);
    EXPECT_EQ(Titles(), QStringList({"one", "two"}));

    TProject fresh{nullptr};
    IgnoreClear = false;
    TLogFiles files(fresh, Progress, &Keys);
    files.SetIgnoreClear([this] { return IgnoreClear; });
    files.LoadLogFile(Path("c.vlg"), false);
    ASSERT_EQ(fresh.Packets().Count(), 1);
    EXPECT_EQ(static_cast<TLogEntry*>(fresh.Packets().Packets(0))->Title(), "two");
}

// A true second argument asks for a reset, which the fixture always grants: the second load adds
// to the first, and the third clears both first.
TEST_F(LogFileTest, AskForResetClearsWhatWasThere) {
    WriteLog(Path("a.vlg"), {"one"});
    TLogFiles files = Make();
    files.LoadLogFile(Path("a.vlg"), true);
    files.LoadLogFile(Path("a.vlg"), false);
    EXPECT_EQ(Titles().size(), 2);
    files.LoadLogFile(Path("a.vlg"), true);
    EXPECT_EQ(Titles(), QStringList({"one"}));
}

// The third poll cancels, so two entries stay; progress still ends once and the file still counts
// as loaded.
TEST_F(LogFileTest, CancelInMidLoadKeepsWhatWasLoadedAndFiresLoaded) {
    WriteLog(Path("a.vlg"), {"1", "2", "3", "4", "5"});
    Progress.CancelAt = 3;
    Make().LoadLogFile(Path("a.vlg"), false);
    EXPECT_EQ(Titles(), QStringList({"1", "2"}));
    EXPECT_EQ(Loaded.size(), 1);
    EXPECT_EQ(Progress.Ends, 1);
}

// Two wrong keys come before the right one. The asker is shown "", then each wrong text; each
// failure shows one message and adds one kWrongKeyPause to Slept through the fixture's sleeper.
TEST_F(LogFileTest, WrongWrongRightKeyLoadsAndShowsThePreviousTextEachTime) {
    WriteLog(Path("e.vlg"), {"secret one", "secret two"}, "encrypt=true, key=\"right key\"");
    Keys.Keys = {"wrong", "also wrong", "right key"};
    Make().LoadLogFile(Path("e.vlg"), false);
    EXPECT_EQ(Titles(), QStringList({"secret one", "secret two"}));
    EXPECT_EQ(Keys.Shown, QStringList({"", "wrong", "also wrong"}));
    ASSERT_EQ(Dialogs.Calls.size(), 2u);
    EXPECT_EQ(Dialogs.Calls[0].Message,
              "Sorry, but the specified secret key is incorrect. Please try again.");
    EXPECT_EQ(Slept, 2 * TLogFiles::kWrongKeyPause);
    EXPECT_EQ(Loaded.size(), 1);
}

// A file still being written or a copy interrupted: cut anywhere, an encrypted file
// ends at the last packet that is complete in whole cipher blocks, and the load ends.
TEST_F(LogFileTest, EncryptedFileCutAnywhereKeepsTheCompletePackets) {
    const QStringList titles = {"first entry title", "second, a little longer entry title",
                                "third entry title, the longest of the three entries here"};
    // Where each packet ends in the plain bytes ("VLGF" and the packets), from plain files.
    std::vector<int64_t> ends;
    // Plain files of one, two and three titles give the byte offset at which each packet ends; the
    // names are removed so the next write starts afresh.
    for (qsizetype i = 1; i <= titles.size(); ++i) {
        WriteLog(Path("p.vlg"), titles.mid(0, i));
        ends.push_back(QFileInfo(Path("p.vlg")).size());
        QFile::remove(Path("p.vlg"));
    }
    WriteLog(Path("e.vlg"), titles, "encrypt=true, key=\"k\"");
    QFile whole(Path("e.vlg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // The 4-byte magic plus a 16-byte vector; everything after them is whole 16-byte cipher
    // blocks, as the next assertion checks.
    const int64_t prefix = 20; // magic and vector
    ASSERT_EQ((bytes.size() - prefix) % 16, 0);
    // Every cut from inside the first packet to the whole file, inside blocks and on their edges.
    for (qsizetype size = prefix + 16; size <= bytes.size(); ++size) {
        SCOPED_TRACE(size);
        QFile cut(Path("cut.vlg"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(bytes.left(size));
        cut.close();
        // Only whole blocks decrypt. A cut at 61 bytes, for example, leaves 41 after the prefix,
        // so plain is 32, and only packets whose end offset is at most 32 count as complete.
        const int64_t plain = (size - prefix) / 16 * 16;
        const auto complete =
            std::count_if(ends.begin(), ends.end(), [&](int64_t end) { return end <= plain; });
        TProject project{nullptr};
        QStringList loaded;
        TScriptedKeyAsker keys;
        keys.Keys = {"k"};
        TLogFiles files(project, Progress, &keys);
        files.SetOnLoadedFile([&](const QString& name) { loaded << name; });
        files.SetIgnoreClear([] { return true; });
        files.SetTicks([] { return int64_t{0}; });
        // No cut may throw, and each cut must report its file as loaded exactly once.
        ASSERT_NO_THROW(files.LoadLogFile(Path("cut.vlg"), false));
        QStringList got;
        for (int32_t i = 0; i < project.Packets().Count(); ++i)
            if (auto* entry = dynamic_cast<TLogEntry*>(project.Packets().Packets(i)))
                got << entry->Title();
        EXPECT_EQ(got, titles.mid(0, complete));
        EXPECT_EQ(loaded, QStringList{Path("cut.vlg")});
    }
}

// The only queued key is wrong, so the second dialog finds the queue empty and cancels. Nothing is
// stored, no load is reported, and progress never begins.
TEST_F(LogFileTest, CancelledKeyDialogLoadsNothingAndFiresNothing) {
    WriteLog(Path("e.vlg"), {"x"}, "encrypt=true, key=\"k\"");
    Keys.Keys = {"wrong"};
    Make().LoadLogFile(Path("e.vlg"), false);
    EXPECT_TRUE(Titles().isEmpty());
    EXPECT_TRUE(Loaded.isEmpty());
    EXPECT_EQ(Progress.Begins, 0);
}

TEST_F(LogFileTest, FileEncryptedWithTheOpensslToolLoads) {
    WriteLog(Path("p.vlg"), {"one", "two"});
    QFile plain(Path("p.vlg"));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    QFile body(Path("p.body"));
    ASSERT_TRUE(body.open(QIODevice::WriteOnly));
    body.write(plain.readAll());
    body.close();
    // Key "openssl key" padded with zero bytes to 16, as the console makes it.
    const QString key = "6f70656e73736c206b65790000000000";
    const QString iv = "000102030405060708090a0b0c0d0e0f";
    // Spawned without QProcess: the child it starts runs interceptors of ThreadSanitizer
    // in this process's memory, and from then on the sanitizer no longer sees this
    // thread's locks, which shows as races in every later test of the process.
    const QStringList words = {"openssl",      "enc",  "-aes-128-cbc",  "-K", key, "-iv", iv, "-in",
                               Path("p.body"), "-out", Path("p.cipher")};
    // argv points into these encoded words, so bytes is filled completely before any pointer is
    // taken and must outlive posix_spawnp.
    std::vector<QByteArray> bytes;
    for (const QString& word : words)
        bytes.push_back(QFile::encodeName(word));
    std::vector<char*> argv;
    for (QByteArray& word : bytes)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp searches PATH, so this test needs the openssl tool installed.
    ASSERT_EQ(posix_spawnp(&child, "openssl", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QFile cipher(Path("p.cipher"));
    ASSERT_TRUE(cipher.open(QIODevice::ReadOnly));
    QFile encrypted(Path("e.vlg"));
    ASSERT_TRUE(encrypted.open(QIODevice::WriteOnly));
    // The file is laid out as magic, the 16-byte vector, then the cipher text, which is the
    // 20-byte prefix the cut test assumes.
    encrypted.write("VLGE");
    encrypted.write(QByteArray::fromHex(iv.toLatin1()));
    encrypted.write(cipher.readAll());
    encrypted.close();

    Keys.Keys = {"openssl key"};
    TLogFiles files = Make();
    files.LoadLogFile(Path("e.vlg"), false);
    EXPECT_EQ(Titles(), QStringList({"one", "two"}));
}

// Thirty titles of 200 characters each, written with maxsize=1 and maxparts=10, are spread over
// more than one file. Loading the parts in name order must give every title back in the order
// written.
TEST_F(LogFileTest, RotatedPartsLoadOneAfterTheOther) {
    QDir(Dir.path()).mkdir("rot");
    QStringList titles;
    for (int i = 0; i < 30; ++i)
        titles << QString(200, QChar('a' + i % 26));
    WriteLog(Path("rot/r.vlg"), titles, "maxsize=1, maxparts=10");
    QStringList parts = QDir(Path("rot")).entryList(QDir::Files, QDir::Name);
    ASSERT_GT(parts.size(), 1);
    TLogFiles files = Make();
    for (const QString& part : parts)
        files.LoadLogFile(Path("rot/" + part), false);
    EXPECT_EQ(Titles(), titles);
}

// What a load left: each stored packet's kind, title and entry number (counted from the
// first entry's), and the error it ended with.
struct TLoadOutcome {
    // Each packet becomes its type, followed for log entries by the title and the entry number, so
    // equal outcomes mean the same packets in the same order with the same numbers.
    QStringList Packets;
    QString Error;
    bool operator==(const TLoadOutcome&) const = default;
};

// Each call loads into a fresh project, progress and asker, with clear commands taking effect. Any
// EConsoleError is kept as a message instead of failing the test, so a failed load can be compared
// like a successful one.
TLoadOutcome LoadWith(const QString& file, int threads, size_t batchBytes, int cancelAt = 0,
                      const QString& key = {}) {
    TProject project{nullptr};
    TRecordingProgress progress;
    progress.CancelAt = cancelAt;
    TScriptedKeyAsker keys;
    if (!key.isEmpty())
        keys.Keys = {key};
    TLogFiles files(project, progress, &keys);
    files.SetIgnoreClear([] { return false; });
    files.SetTicks([] { return int64_t{0}; });
    files.SetLoadThreads(threads, batchBytes);
    TLoadOutcome outcome;
    // Numbers restart on every call; otherwise serial and threaded loads of the same file would
    // get different entry numbers.
    TLogEntryIDManager::Reset();
    try {
        files.LoadLogFile(file, false);
    } catch (const EConsoleError& e) {
        outcome.Error = e.Message();
    }
    for (int32_t i = 0; i < project.Packets().Count(); ++i) {
        TPacket* packet = project.Packets().Packets(i);
        QString text = QString::number(packet->PacketType());
        if (auto* entry = dynamic_cast<TLogEntry*>(packet))
            text += ' ' + entry->Title() + ' ' + QString::number(entry->ID());
        outcome.Packets << text;
    }
    return outcome;
}

// Decoding on several threads in batches of a few packets gives what the one-thread load
// gives: the same packets in the same order with the same numbers, the same end.
TEST_F(LogFileTest, ThreadedLoadGivesWhatTheOneThreadLoadGives) {
    QStringList titles;
    for (int i = 0; i < 300; ++i) {
        // Title 120 is the clear command. Indices 5, 42, 79, 116, 153, 190, 227 and 264 give the
        // eight headers. The other entries are padded by i % 50 characters, using 0xE9 instead of
        // 'x' when i is a multiple of 3.
        if (i == 120)
            titles << "!clear";
        else if (i % 37 == 5)
            titles << "!header";
        else
            titles << QString("entry %1 ").arg(i) + QString(i % 50, QChar(i % 3 ? 'x' : 0xE9));
    }
    // A last title of multi-byte UTF-8 sequences of several lengths.
    titles << QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                "e \xE2\x82\xAC \xF0\x9F\x98\x80");
    WriteLog(Path("plain.vlg"), titles);
    WriteLog(Path("secret.vlg"), titles, "encrypt=true, key=\"k\"");
    QFile::copy(Path("plain.vlg"), Path("cut.vlg"));
    QFile cut(Path("cut.vlg"));
    // Five bytes short, so the last packet is incomplete; the check below expects one packet fewer
    // than the full file.
    ASSERT_TRUE(cut.resize(cut.size() - 5));

    // A packet whose fields exceed its size after 50 good ones, and a header with a
    // negative size: the packets before them stay and the load raises the factory's error.
    const auto corrupt = [&](const QString& name, int at, const QByteArray& packet) {
        WriteLog(Path("head.vlg"), titles.mid(0, at));
        QFile head(Path("head.vlg"));
        ASSERT_TRUE(head.open(QIODevice::ReadOnly));
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(head.readAll() + packet + QByteArray(64, 'z'));
        QFile::remove(Path("head.vlg"));
    };
    corrupt("fields.vlg", 50, QByteArray::fromHex("04000a000000") + QByteArray(10, '\0'));
    corrupt("negative.vlg", 80, QByteArray::fromHex("0400ffffffff"));

    struct Case {
        const char* File;
        const char* Key;
        int CancelAt;
    };
    // Covers the plain, cut, encrypted and two corrupt files, then cancelling from poll 150 on the
    // plain file and from poll 2 on the encrypted one.
    for (const Case& c : {Case{"plain.vlg", "", 0}, Case{"cut.vlg", "", 0}, Case{"secret.vlg", "k", 0},
                          Case{"fields.vlg", "", 0}, Case{"negative.vlg", "", 0}, Case{"plain.vlg", "", 150},
                          Case{"secret.vlg", "k", 2}}) {
        SCOPED_TRACE(std::string(c.File) + " cancel at " + std::to_string(c.CancelAt));
        // The one-thread load is the reference and must store something, so the comparisons below
        // cannot pass on two empty outcomes.
        const TLoadOutcome serial = LoadWith(Path(c.File), 1, 0, c.CancelAt, c.Key);
        ASSERT_FALSE(serial.Packets.isEmpty());
        // Every batch size, from 1 byte to 1 MiB, must reproduce the reference exactly, including
        // the error text.
        for (size_t batchBytes : {size_t{1}, size_t{700}, size_t{1} << 20})
            EXPECT_EQ(LoadWith(Path(c.File), 4, batchBytes, c.CancelAt, c.Key), serial) << batchBytes;
    }
    // The cases show what they are meant to: the clear command empties the log, every
    // entry but the command and the eight headers has its number.
    EXPECT_EQ(LoadWith(Path("plain.vlg"), 4, 700).Packets.last(),
              "0 " + titles.last() + " " + QString::number(titles.size() - 1 - 8));
    EXPECT_EQ(LoadWith(Path("cut.vlg"), 4, 700).Packets.size(),
              LoadWith(Path("plain.vlg"), 1, 0).Packets.size() - 1);
    EXPECT_FALSE(LoadWith(Path("fields.vlg"), 4, 700).Error.isEmpty());
    EXPECT_FALSE(LoadWith(Path("negative.vlg"), 4, 700).Error.isEmpty());
    // The poll-150 cancel, with the clear at title 120 emptying what came before it, leaves 28
    // packets.
    EXPECT_EQ(LoadWith(Path("plain.vlg"), 4, 700, 150).Packets.size(), 148 - 120);
}

// The key is the text's UTF-8 bytes cut or padded with zero bytes to 16. "abc" gets 13 zeros;
// nineteen characters keep their first 16. A three-byte character plus 15 'x' is 18 bytes, so the
// cut keeps 13 'x'.
TEST(SecretKey, TextIsCutOrPaddedTo16Utf8Bytes) {
    struct Case {
        QString Text;
        QByteArray Key;
    } cases[] = {
        {"", QByteArray(16, '\0')},
        {"abc", QByteArray("abc") + QByteArray(13, '\0')},
        {"0123456789abcdefXYZ", "0123456789abcdef"},
        {QString::fromUtf8("\xE2\x82\xAC") + QString(15, 'x'),
         QByteArray("\xE2\x82\xAC") + QByteArray(13, 'x')},
    };
    for (const Case& c : cases) {
        varlo::TVlSecureBytes key = SecretKeyFromText(c.Text);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size())),
                  c.Key);
    }
}

TEST(SecretKey, WipeEmptiesTheEntry) {
    TSecretKeyEntry entry{"typed key", true};
    entry.Wipe();
    EXPECT_TRUE(entry.Text.isEmpty());
    EXPECT_FALSE(entry.ShowClearText);
}

class LogFileSaveTest : public LogFileTest {
protected:
    // Loads three entries into Project and leaves out.vlg holding "old contents", so each save
    // test can check whether the old file survived; the QFile closes when it goes out of scope.
    void SetUp() override {
        WriteLog(Path("src.vlg"), {"one", "two", "three"});
        Make().LoadLogFile(Path("src.vlg"), false);
        QFile old(Path("out.vlg"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    QByteArray Contents(const QString& name) {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(LogFileSaveTest, SavedFileLoadsBackTheSameEntries) {
    TRecordingProgress progress;
    // This saver is made without a key asker.
    TLogFiles saver(Project, progress);
    EXPECT_TRUE(saver.SaveLogFile(Path("out.vlg")));
    EXPECT_EQ(Contents("out.vlg").left(4), "VLGF");
    TProject copy{nullptr};
    TLogFiles loader(copy, progress);
    loader.LoadLogFile(Path("out.vlg"), false);
    ASSERT_EQ(copy.Packets().Count(), 3);
    EXPECT_EQ(static_cast<TLogEntry*>(copy.Packets().Packets(2))->Title(), "three");
}

// The list order, not the store order, decides the file's order: index 2 comes first, so "three"
// reads back first.
TEST_F(LogFileSaveTest, SubsetIsSavedInTheGivenOrder) {
    std::vector<TPacket*> list = {Project.Packets().Packets(2), Project.Packets().Packets(0)};
    TRecordingProgress progress;
    EXPECT_TRUE(TLogFiles(Project, progress).SaveLogFile(Path("out.vlg"), &list));
    TProject copy{nullptr};
    TLogFiles(copy, progress).LoadLogFile(Path("out.vlg"), false);
    ASSERT_EQ(copy.Packets().Count(), 2);
    EXPECT_EQ(static_cast<TLogEntry*>(copy.Packets().Packets(0))->Title(), "three");
}

// The first save cancels on its second poll and returns false with out.vlg untouched. The reused
// progress has already passed its CancelAt, so the second save cancels at its first poll, and no
// new.vlg or temporary file is left behind.
TEST_F(LogFileSaveTest, CancelInMidSaveLeavesTheOldFileAndNoTemporary) {
    TRecordingProgress progress;
    progress.CancelAt = 2;
    EXPECT_FALSE(TLogFiles(Project, progress).SaveLogFile(Path("out.vlg")));
    EXPECT_EQ(Contents("out.vlg"), "old contents");
    EXPECT_FALSE(TLogFiles(Project, progress).SaveLogFile(Path("new.vlg")));
    EXPECT_FALSE(QFile::exists(Path("new.vlg")));
    QStringList left = QDir(Dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, QStringList({"out.vlg", "src.vlg"}));
}

TEST_F(LogFileSaveTest, SmallSaveThatDoesNotFitRaisesAndLeavesTheOldFile) {
    TRecordingProgress progress;
    {
        // The limit is scoped by the braces, so it is gone before Contents reads the file.
        const FileSizeLimit limit(16);
        EXPECT_THROW(TLogFiles(Project, progress).SaveLogFile(Path("out.vlg")), EConsoleError);
    }
    EXPECT_EQ(Contents("out.vlg"), "old contents");
}

TEST_F(LogFileSaveTest, FailingWriteRaisesAndLeavesTheOldFile) {
    // The same packet is written 2000 times, which is far more than the 1024-byte limit allows.
    std::vector<TPacket*> many(2000, Project.Packets().Packets(0));
    TRecordingProgress progress;
    {
        const FileSizeLimit limit(1024);
        EXPECT_THROW(TLogFiles(Project, progress).SaveLogFile(Path("out.vlg"), &many), EConsoleError);
    }
    // The throw still ends progress once, and the directory holds only the two files it had
    // before.
    EXPECT_EQ(progress.Ends, 1);
    EXPECT_EQ(Contents("out.vlg"), "old contents");
    QStringList left = QDir(Dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, QStringList({"out.vlg", "src.vlg"}));
}

} // namespace
