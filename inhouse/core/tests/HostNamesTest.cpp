/*
 * Tests the host-name checks, the host history and two folder helpers. IsValidHostName accepts
 * trimmed names with an optional trailing dot, and IPv4 and IPv6 literals, bracketed or not. A
 * 63-character name passes and a 64-character one fails. TOstrelHostHistory keeps valid names
 * newest first, merges duplicates regardless of case and is capped at its capacity. ForceFolder
 * creates missing parents and throws EOstrelFolderError when it cannot make the folder.
 * PickerStartFolder strips trailing slashes except from the root.
 */
#include "inhouse/OstrelFoldersUnit.h"
#include "inhouse/OstrelHostNamesUnit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace inhouse;

TEST(HostNames, Validity) {
    const struct {
        const char* Name;
        bool Valid;
    } cases[] = {
        {"buildserver", true}, {" office-pc.example.org. ", true},
        {"10.0.0.12", true},   {"::1", true},
        {"[fe80::1]", true},   {"2001:db8:0:0:0:0:0:1", true},
        {"", false},           {"   ", false},
        {"-pc", false},        {"pc-", false},
        {"a..b", false},       {"pc name", false},
        {"pc;rm -rf", false},  {"300.1.1.1", false},
        {"1.2.3", false},      {"1::2::3", false},
        {"\\\\server", false}, {"h\xc3\xa4st", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidHostName(QString::fromUtf8(c.Name)), c.Valid) << c.Name;
    EXPECT_TRUE(IsValidHostName(QString(63, u'a')));
    EXPECT_FALSE(IsValidHostName(QString(64, u'a')));
}

TEST(HostNames, HistoryNewestFirstOnceEachBounded) {
    TOstrelHostHistory history(3);
    history.Add(QStringLiteral("alpha"));
    history.Add(QStringLiteral("beta"));
    // ' ALPHA ' is trimmed and takes the place of the older 'alpha' at the front, keeping its own
    // spelling.
    history.Add(QStringLiteral(" ALPHA "));
    EXPECT_EQ(history.Items(), (QStringList{"ALPHA", "beta"}));
    // Invalid names are skipped; with a capacity of 3, adding delta drops the oldest entry, beta.
    history.Add(QStringLiteral("not valid"));
    history.Add(QStringLiteral("gamma"));
    history.Add(QStringLiteral("delta"));
    EXPECT_EQ(history.Items(), (QStringList{"delta", "gamma", "ALPHA"}));
    // SetItems keeps the given order and drops invalid names.
    history.SetItems({"one", "two", "bad name"});
    EXPECT_EQ(history.Items(), (QStringList{"one", "two"}));
}

TEST(Folders, ForceFolderCreatesParentsAndFailsClearly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString deep = dir.filePath(QStringLiteral("a/b/c"));
    ForceFolder(deep);
    EXPECT_TRUE(QFileInfo(deep).isDir());
    ForceFolder(deep); // already there

    const QString file = dir.filePath(QStringLiteral("file"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_THROW(ForceFolder(file + QStringLiteral("/sub")), EOstrelFolderError);
    // An existing file at the path is an error, as is an empty path.
    EXPECT_THROW(ForceFolder(file), EOstrelFolderError);
    EXPECT_THROW(ForceFolder(QString()), EOstrelFolderError);
}

TEST(Folders, PickerStartFolder) {
    EXPECT_EQ(PickerStartFolder(QStringLiteral("/home/user/")), "/home/user");
    EXPECT_EQ(PickerStartFolder(QStringLiteral("/home/user//")), "/home/user");
    EXPECT_EQ(PickerStartFolder(QStringLiteral("/")), "/");
    EXPECT_EQ(PickerStartFolder(QString()), "");
}
