/*
 * Tests the console utility functions. These are length-prefixed string reads and writes on memory
 * readers and Qt devices, text decoding by byte order mark, and hex conversion of UTF-8. They also
 * include small text helpers, foreground color choice, temporary files, GUIDs and directory
 * copies, atomic saves under a file-size limit or cancellation, the per-user setup lock and the
 * exception report. Inputs are mostly built with the Bytes builder and compared as exact bytes or
 * strings.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "console/PacketUnit.h"
#include "console/UtilsUnit.h"
#include "platform/LockFile.h"

using namespace console;
using testing_support::Bytes;

TEST(Utils, StreamStringsByLength) {
    Bytes bytes;
    // One stream serves all the reads below in order: a length prefix of 3, then raw bytes
    // consumed by explicit lengths.
    bytes.U32(3).Str("abc").Str("xy").Str("\x80");
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));
    // A length of -1 reads the four-byte prefix first. A length of 0 or -5 returns empty without
    // consuming anything, as the following read of "xy" shows.
    EXPECT_EQ(TUtils::ReadAnsiStringFromStream(reader, -1), "abc");
    EXPECT_EQ(TUtils::ReadAnsiStringFromStream(reader, 0), "");
    EXPECT_EQ(TUtils::ReadAnsiStringFromStream(reader, -5), "");
    EXPECT_EQ(TUtils::ReadUtf8StringFromStream(reader, 2), "xy");
    // The remaining single byte is converted from the ANSI code page into one QChar.
    EXPECT_EQ(TUtils::ReadAnsiStringFromStreamAndCast(reader, 1), QString(QChar(0x20AC)));
    try {
        // Nothing is left, so a one-byte read throws with the generic stream error message.
        TUtils::ReadAnsiStringFromStream(reader, 1);
        FAIL();
    } catch (const EPacketReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
}

TEST(Utils, HostileLengthFailsWithoutAllocatingIt) {
    Bytes bytes;
    // The prefix claims 0x7FFFFFFF bytes while only a few follow, so the read has to throw instead
    // of reserving the claimed size.
    bytes.I32(0x7FFFFFFF).Str("only a few bytes");
    TMemoryReader reader(bytes.Data().data(), size_t(bytes.Size()));
    EXPECT_THROW(TUtils::ReadAnsiStringFromStream(reader, -1), EPacketReadError);
}

TEST(Utils, WritersAndTheirLengths) {
    QByteArray out;
    QBuffer buffer(&out);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    // Passing true writes a four-byte byte-count prefix, here 2 for the two UTF-8 bytes.
    // WriteUtf8ToStream and the false flag write bytes only, for 4+2+1+2 = 9 bytes in total.
    TUtils::WriteUtf8StringToStream(buffer, QString::fromUtf8("\xC3\xA9"), true);
    TUtils::WriteUtf8ToStream(buffer, "z");
    TUtils::WriteAnsiStringToStream(buffer, "ab", false);
    EXPECT_EQ(out, QByteArray("\x02\x00\x00\x00\xC3\xA9zab", 9));
}

TEST(Utils, ReadTextStreamByByteOrderMarkAndStrict) {
    struct Case {
        QByteArray Bytes;
        QString Text;
    };
    // Text without a byte order mark is read as UTF-8. A UTF-8, UTF-16LE or UTF-16BE mark selects
    // the decoding and is dropped from the result.
    const Case cases[] = {
        {"plain \xC3\xA9", QString::fromUtf8("plain \xC3\xA9")},
        {"\xEF\xBB\xBFwith bom", "with bom"},
        {QByteArray("\xFF\xFEh\0i\0", 6), "hi"},
        {QByteArray("\xFE\xFF\0h\0i", 6), "hi"},
        {"", ""},
    };
    for (const Case& c : cases) {
        QByteArray data = c.Bytes;
        QBuffer buffer(&data);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        EXPECT_EQ(TUtils::ReadTextStream(&buffer), c.Text);
        // Each read is expected to leave the device position back at 0.
        EXPECT_EQ(buffer.pos(), 0);
    }
    // 0xC3 followed by a byte that is not a continuation byte is invalid UTF-8, so the strict read
    // throws an encoding error instead of substituting a character.
    QByteArray invalid("abc \xC3\x28", 6);
    QBuffer buffer(&invalid);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    try {
        TUtils::ReadTextStream(&buffer);
        FAIL();
    } catch (const EEncodingError& e) {
        EXPECT_EQ(e.Message(),
                  "No mapping for the Unicode character exists in the target multi-byte code page");
    }
    // A null device yields an empty string rather than an exception.
    EXPECT_EQ(TUtils::ReadTextStream(nullptr), "");
}

TEST(Utils, HexOfUtf8) {
    // Output hex is uppercase, and lowercase input is accepted.
    EXPECT_EQ(TUtils::StringToHexUtf8("ab"), "6162");
    EXPECT_EQ(TUtils::StringToHexUtf8(QString::fromUtf8("\xC3\xA9")), "C3A9");
    EXPECT_EQ(TUtils::HexUtf8ToString("c3a9"), QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(TUtils::HexUtf8ToString(""), "");
    // Not hex: the stored value stands.
    EXPECT_EQ(TUtils::HexUtf8ToString("616"), "616");
    EXPECT_EQ(TUtils::HexUtf8ToString("Demo"), "Demo");
}

TEST(Utils, TextHelpers) {
    // The result is the 1-based position of a whole-word match, or 0 when there is none, so "cat"
    // inside "concat" does not count. The last flag makes the match case-sensitive. Starting at 2
    // skips the first "cat" and finds the one at 6, and an empty word matches at the start
    // position.
    EXPECT_EQ(TUtils::FindWord("cat", "concat", 1, false), 0);
    EXPECT_EQ(TUtils::FindWord("cat", "the cat sat", 1, false), 5);
    EXPECT_EQ(TUtils::FindWord("CAT", "the cat sat", 1, false), 5);
    EXPECT_EQ(TUtils::FindWord("CAT", "the cat sat", 1, true), 0);
    EXPECT_EQ(TUtils::FindWord("cat", "cat, cat", 2, true), 6);
    EXPECT_EQ(TUtils::FindWord("", "text", 1, true), 1);
    EXPECT_EQ(TUtils::FindWord("a", "", 1, true), 0);

    // Non-digits are dropped, the text is cut to the maximum's digit count and the value is
    // clamped to the maximum. For example, "1234567" with 65535 keeps 12345, and empty text
    // becomes the maximum.
    EXPECT_EQ(TUtils::IntegerFixText("70000", 65535), "65535");
    EXPECT_EQ(TUtils::IntegerFixText("12a3", 65535), "123");
    EXPECT_EQ(TUtils::IntegerFixText("1234567", 65535), "12345");
    EXPECT_EQ(TUtils::IntegerFixText("", 99), "99");

    QString name = "abcdefghijklmnopqrstuvwxyz0123";
    // A 30-character name shortened to 10 keeps 3 leading and 4 trailing characters around three
    // dots.
    EXPECT_EQ(TUtils::ShortenFileName(name, 10), "abc...0123");
    EXPECT_EQ(TUtils::ShortenFileName("short", 10), "short");

    // Edges are trimmed, and CR LF pairs, lone CRs and tabs each become one space. Text over 300
    // characters is cut to 300 plus three dots.
    EXPECT_EQ(TUtils::StreamlineDisplayString("  a\r\nb\rc\td  "), "a b c d");
    QString longText(400, QChar('x'));
    EXPECT_EQ(TUtils::StreamlineDisplayString(longText), QString(300, QChar('x')) + "...");

    QString key, value;
    // With an empty separator the last '=' splits. With "=" the first unescaped '=' splits, and
    // the escape is removed from the key while the value keeps its backslash.
    TUtils::SplitKeyValue("a=b=c", "", key, value);
    EXPECT_EQ(key, "a=b");
    EXPECT_EQ(value, "c");
    TUtils::SplitKeyValue("a\\=b=c=d\\x", "=", key, value);
    EXPECT_EQ(key, "a=b");
    EXPECT_EQ(value, "c=d\\x");
    TUtils::SplitKeyValue("novalue", "", key, value);
    EXPECT_EQ(key, "novalue");
    EXPECT_EQ(value, "");

    QStringList history{"one", "Two", "three"};
    // The entry is trimmed, the match "Two" is removed ignoring case, the new entry goes to the
    // front, and the list is cut to 2. A blank entry is ignored.
    TUtils::AddToHistory(history, " two ", 2);
    EXPECT_EQ(history, QStringList({"two", "one"}));
    TUtils::AddToHistory(history, "   ", 2);
    EXPECT_EQ(history.size(), 2);
}

TEST(Utils, ForegroundColors) {
    // A light background gets black text and a dark one gets white. A system color returns the
    // given default unless a resolver is passed; the resolver here reports white, which yields
    // black.
    EXPECT_EQ(TUtils::GetForegroundColor(0x00FFFFu, 0x123456u), 0x000000u); // yellow
    EXPECT_EQ(TUtils::GetForegroundColor(0x800000u, 0x123456u), 0xFFFFFFu); // navy
    EXPECT_EQ(TUtils::GetForegroundColor(0xFF000005u, 0x123456u), 0x123456u);
    EXPECT_TRUE(TUtils::IsSysColor(0xFF00000Fu));
    EXPECT_FALSE(TUtils::IsSysColor(0x00FFFFFFu));
    EXPECT_EQ(TUtils::GetForegroundColor(0xFF00000Fu, 0, [](varlo::TVlColor) { return 0xFFFFFFu; }),
              0x000000u);
}

TEST(Utils, TempFilesGuidsAndCopies) {
    // GetTempFile creates the file under the temp path with the prefix, so it exists and is
    // removed afterwards.
    QString file = TUtils::GetTempFile("vl");
    EXPECT_TRUE(file.startsWith(TUtils::GetTempPath() + "vl"));
    EXPECT_TRUE(QFile::exists(file));
    QFile::remove(file);

    // A GUID comes back as 36 uppercase characters without braces.
    QString guid = TUtils::CreateGuid();
    EXPECT_EQ(guid.size(), 36);
    EXPECT_FALSE(guid.contains('{'));
    EXPECT_EQ(guid, guid.toUpper());

    QTemporaryDir dir;
    QDir(dir.path()).mkpath("src");
    for (const char* n : {"a.vlt", "b.vlt", "c.txt"}) {
        QFile f(dir.filePath(QStringLiteral("src/") + n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(n);
    }
    // A stale out/a.vlt has to be overwritten, and the pattern filters out c.txt.
    QFile old(dir.filePath("out/a.vlt"));
    QDir(dir.path()).mkpath("out");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    TUtils::CopyDirectoryContent(dir.filePath("src"), "*.vlt", dir.filePath("out"));
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files), QStringList({"a.vlt", "b.vlt"}));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // Reopening the same path now reads the copied content, "a.vlt".
    EXPECT_EQ(old.readAll(), "a.vlt");
}

namespace {
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

// A full disk: a save that doesn't fit must raise and leave the old file, whether the
// bytes still sit in the device's buffer at the end (small) or were written on the way.
TEST(Utils, SaveThatDoesNotFitRaisesAndKeepsTheOldFile) {
    // Each size exceeds the 64-byte limit. After the failed save, the target still holds "old" and
    // no temporary file is left in the directory.
    for (qsizetype size : {qsizetype(100), qsizetype(5000), qsizetype(200000)}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        const QString target = dir.filePath("Config.ini");
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        const QByteArray bytes(size, 'x');
        auto write = [&](QIODevice& file) {
            file.write(bytes);
            return true;
        };
        {
            const FileSizeLimit limit(64);
            EXPECT_THROW(TUtils::SaveFileAtomically(target, write), EConsoleError);
        }
        EXPECT_EQ(FileBytes(target), "old");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Config.ini"});
        // With room on the disk the same save replaces the file.
        EXPECT_TRUE(TUtils::SaveFileAtomically(target, write, true));
        EXPECT_EQ(FileBytes(target), bytes);
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(Utils, CancelledSaveKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath("a.vlg");
    ASSERT_TRUE(TUtils::SaveFileAtomically(target, [](QIODevice& file) { return file.write("old") == 3; }));
    // A false return from the callback abandons the save, so the old content and the directory
    // listing stay as they were.
    EXPECT_FALSE(TUtils::SaveFileAtomically(target, [](QIODevice& file) {
        file.write("new");
        return false;
    }));
    EXPECT_EQ(FileBytes(target), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.vlg"});
}

TEST(Utils, SetupLockIsExclusivePerUser) {
    const QString name = "VarloSetupMutexTest" + TUtils::CreateGuid();
    // Creating the lock twice in the same process succeeds. A separate lock object on the same
    // file fails until the release and succeeds after it.
    ASSERT_TRUE(TUtils::CreateSetupMutexes(name));
    EXPECT_TRUE(TUtils::CreateSetupMutexes(name)); // already held by us
    platform::TLockFile other;
    EXPECT_FALSE(other.TryLock(platform::LockFilePath(name.toStdString())));
    TUtils::ReleaseSetupMutexes();
    EXPECT_TRUE(other.TryLock(platform::LockFilePath(name.toStdString())));
    other.Unlock();
    // The lock file is removed by hand so the GUID-named file leaves nothing behind.
    QFile::remove(QString::fromStdString(platform::LockFilePath(name.toStdString())));
}

TEST(Utils, ExceptionReport) {
    // The report begins with a fixed greeting and a product header, and ends with the message and
    // the trace, separated by blank CRLF lines.
    QString report = TUtils::GenerateExceptionReport("Access violation", "frame 1\r\nframe 2");
    EXPECT_TRUE(
        report.startsWith("Hello Maltrey,\r\n\r\nI encountered the following error in the Varlo Console. "
                          "Here is the collected error report:\r\n\r\nProduct.Name=Varlo \r\n"
                          "Product.Version=4.0.0.236\r\n\r\nBase Address=$"));
    EXPECT_TRUE(report.endsWith("\r\n\r\nAccess violation\r\n\r\nframe 1\r\nframe 2"));
    EXPECT_FALSE(report.contains("Windows."));

    QString fileName;
    // fileName receives the saved path. The file starts with a UTF-8 byte order mark and is
    // created with 0600 permissions.
    ASSERT_TRUE(TUtils::SaveExceptionFile("boom", "trace", fileName));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFHello Maltrey,"));
    EXPECT_TRUE(bytes.endsWith("boom\r\n\r\ntrace"));
    struct stat st {};
    ASSERT_EQ(stat(fileName.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    file.remove();
}
