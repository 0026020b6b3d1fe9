/*
 * Tests the cloud helper functions that build GUID file names, create the browser data folder and
 * append lines to an error log. GUID names are checked against regular expressions built from
 * kGuid, and log lines against kTime after being read back with Lines. Each test writes into a
 * QTemporaryDir or runs with QStandardPaths in test mode. The logger test checks that a
 * TVirtualFileLogger writes only while switched on, and that the process-wide logger starts
 * switched off.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "cloud/CloudHelpersUnit.h"

using namespace cloud;

namespace {

// Returns an empty list when the file cannot be opened, so a missing log has size 0. A file ending
// in '\n' splits into one extra empty last element, which the tests count.
QStringList Lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// Matches a braced GUID in upper-case hex groups of 8-4-4-4-12 digits; it is put in wherever a
// case pattern says GUID.
const QString kGuid = QStringLiteral("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
// Date, then time with milliseconds after a further colon: the prefix AppendLogLine writes when
// its fourth argument is true.
const QString kTime = QStringLiteral("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3}");

} // namespace

TEST(CloudFiles, GuidFileNames) {
    struct Case {
        const char* folder;
        const char* extension;
        const char* pattern; // GUID stands for the braced GUID
    } cases[] = {
        {"/tmp//cloud/", ".ini", "^/tmp/cloud/GUID\\.ini$"},
        {"/tmp/cloud", "ini", "^/tmp/cloud/GUID\\.ini$"},
        {"", "ini", "^GUID\\.ini$"},
        {"/tmp/cloud", "", "^/tmp/cloud/GUID$"},
        {"", "", "^GUID$"},
    };
    // The cases show that doubled slashes collapse and a missing trailing slash is added. The
    // extension gets its dot whether or not one is given, and an empty folder or extension leaves
    // the bare GUID.
    for (const Case& c : cases) {
        const QString name = MakeGuidFileName(QString::fromUtf8(c.folder), QString::fromUtf8(c.extension));
        const QRegularExpression expected(QString::fromUtf8(c.pattern).replace(QStringLiteral("GUID"), kGuid));
        EXPECT_TRUE(expected.match(name).hasMatch()) << name.toStdString();
    }
    // Two default calls must differ, so every call makes a new GUID.
    EXPECT_NE(MakeGuidFileName(), MakeGuidFileName());
}

TEST(CloudFiles, DataFolderIsCreated) {
    // Test mode redirects QStandardPaths to a test location; it is turned off at the end so later
    // tests see normal paths.
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = CloudBrowserDataFolder();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/VarloCloudBrowser/"))) << folder.toStdString();
    EXPECT_TRUE(QDir(folder).exists());
    // CloudBrowserDataFolder creates the folder as it returns it, so the test removes it again.
    QDir(folder).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

TEST(CloudFiles, AppendLogLineWritesOneLinePerCall) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("error.log"));
    AppendLogLine(path, QStringLiteral("first"), QStringLiteral("REST"), true);
    // The CR LF pair inside the text becomes one space, so the text cannot start a new log line.
    // With no tag and no time there is no prefix.
    AppendLogLine(path, QStringLiteral("second\r\nforged | line"), QString(), false);
    // Empty text with a tag writes the tag alone, with no " | " separator.
    AppendLogLine(path, QString(), QStringLiteral("tag only"), false);
    const QStringList lines = Lines(path);
    ASSERT_EQ(lines.size(), 4) << "three lines and the end after the last";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + kTime + QStringLiteral(" \\| REST \\| first$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("second forged | line"));
    EXPECT_EQ(lines[2], QStringLiteral("tag only"));
    EXPECT_EQ(lines[3], QString());
}

TEST(CloudFiles, AppendLogLineIgnoresNamesWithoutFolderAndFileErrors) {
    QTemporaryDir dir;
    const QString bare = QStringLiteral("cloud-log-without-folder-%1.log").arg(QCoreApplication::applicationPid());
    // A bare file name without a folder part is ignored; nothing is written to the working
    // directory.
    AppendLogLine(bare, QStringLiteral("x"));
    EXPECT_FALSE(QFile::exists(bare));
    // Missing parent folders are not created, and the failed open neither throws nor leaves a
    // file.
    EXPECT_NO_THROW(AppendLogLine(dir.filePath(QStringLiteral("missing/folder/error.log")), QStringLiteral("x")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/folder/error.log"))));
}

TEST(CloudFiles, LoggerWritesOnlyWhileSwitchedOn) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("error.log"));
    TVirtualFileLogger logger(path);
    // While the logger is off, Log does not even create the file.
    logger.Log(QStringLiteral("while off"));
    EXPECT_FALSE(QFile::exists(path));
    logger.SetLogToFile(true);
    logger.Log(QStringLiteral("Region undefined"));
    logger.SetLogToFile(false);
    logger.Log(QStringLiteral("off again"));
    const QStringList lines = Lines(path);
    // Only the line logged while switched on is written: one line plus the empty part after the
    // last '\n'.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + kTime + QStringLiteral(" \\| Region undefined$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_FALSE(VirtualFileLogger().LogToFile()) << "the process-wide log starts off";
}
