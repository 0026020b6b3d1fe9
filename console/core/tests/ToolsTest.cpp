/*
 * Tests the tool manager's binary tool file and its start-up loading. Records are built by hand
 * from little-endian length-prefixed strings plus flag bytes, then loaded, checked field by field
 * and saved back. The cases cover both header magics and the rejection of damaged input without
 * losing tools already held. They also cover the splitting of parameters with path substitution,
 * creating the user file from an example, and a save that fails under a file-size limit.
 */
#include "console/ToolsUnit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"

namespace {

using namespace console;

// Four bytes, least significant first; for example, 1 gives 01 00 00 00.
QByteArray Int32(int32_t v) {
    QByteArray b;
    for (int s = 0; s < 32; s += 8)
        b.append(char((uint32_t(v) >> s) & 0xFF));
    return b;
}
// The prefix counts bytes, not characters, so a two-byte UTF-8 character adds 2.
QByteArray Str(const QByteArray& bytes) {
    return Int32(int32_t(bytes.size())) + bytes;
}
// One record as written by hand, in the first or the current form.
QByteArray Record(const QByteArray& title, bool withEncoding) {
    // The four strings are the title, program, working directory and parameters, followed by the
    // flag bytes. The encoding byte is appended only when withEncoding is set, which is the
    // difference the first-form test relies on.
    QByteArray r = Str(title) + Str("/usr/bin/viewer") + Str("/tmp") + Str("-f %l");
    r += QByteArray("\x01\x00", 2);         // export log, save log file
    r += QByteArray("\x01\x00\x01\x02", 4); // save options: entries, no watches, flow, selected
    r += QByteArray("\x00\x01\x00\x01", 4); // export options
    r += char(2);                           // CSV
    if (withEncoding)
        r += char(1); // Unicode
    return r;
}
void Write(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(Tools, ACurrentFileRoundTripsByteForByte) {
    // The magic is followed by two integers, and the second is the record count. The check at
    // offset 8 below reads that count field.
    const QByteArray file =
        "VLT2" + Int32(1) + Int32(2) + Record("Viewer \xC3\xA9", true) + Record("Second", true);
    TToolManager tools;
    tools.LoadFromBytes(file, 1);
    ASSERT_EQ(tools.Count(), 2);
    const TTool& tool = tools.Tools(0);
    EXPECT_EQ(tool.FTitle, QString::fromUtf8("Viewer \xC3\xA9"));
    EXPECT_EQ(tool.FProgramPath, "/usr/bin/viewer");
    EXPECT_EQ(tool.FWorkingDirectory, "/tmp");
    EXPECT_EQ(tool.FParameters, "-f %l");
    EXPECT_TRUE(tool.FExportLog);
    EXPECT_FALSE(tool.FSaveLogFile);
    EXPECT_EQ(tool.FSaveLogFileOptions, (TBuildPacketListOptions{true, false, true, ldSelected}));
    EXPECT_EQ(tool.FExportLogOptions, (TBuildPacketListOptions{false, true, false, ldCurrentView}));
    EXPECT_EQ(tool.FExportFormat, ftCsv);
    EXPECT_EQ(tool.FCsvEncoding, ceUnicode);
    EXPECT_EQ(tool.FTag, 1);
    // Saving with the same tag must reproduce the loaded bytes exactly, so every field, including
    // the encoding byte, comes back in the same order.
    EXPECT_EQ(tools.SaveToBytes(1), file);
    // Only the tools of the tag are written.
    tools.Add().FTitle = "global";
    EXPECT_EQ(tools.SaveToBytes(1), file);
    // Offset 8 skips the four-byte magic and one integer to reach the count. With tag 0, only the
    // added "global" tool is written, because the loaded tools carry tag 1, so the count is 1.
    EXPECT_EQ(tools.SaveToBytes(0).mid(8, 4), Int32(1));
}

TEST(Tools, TheFirstFormLoadsAndIsSavedInTheCurrentOne) {
    TToolManager tools;
    tools.LoadFromBytes("VLTF" + Int32(1) + Record("Caf\xE9 \x80", false), 0);
    ASSERT_EQ(tools.Count(), 1);
    EXPECT_EQ(tools.Tools(0).FTitle, QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC")); // Windows-1252
    EXPECT_EQ(tools.Tools(0).FCsvEncoding, ceUTF8); // the default when the byte is missing
    const QByteArray saved = tools.SaveToBytes(0);
    // The save uses the new magic, re-encodes the title as UTF-8 and appends the CSV encoding byte
    // that Record(..., false) left out.
    EXPECT_EQ(saved, "VLT2" + Int32(1) + Int32(1) + Record("Caf\xC3\xA9 \xE2\x82\xAC", false) + char(2));
}

TEST(Tools, DamagedFilesAddNothing) {
    const QByteArray good = "VLT2" + Int32(1) + Int32(2) + Record("a", true) + Record("b", true);
    // Each case must throw ETools with the invalid-file message. The last case swaps the CSV
    // format byte for 7, a format value the loader rejects.
    const QByteArray cases[] = {
        "VLT",                                            // shorter than the magic
        "XXXX" + Int32(1) + Int32(0),                     // another magic
        good.left(good.size() - 1),                       // ends inside the last record
        "VLT2" + Int32(1) + Int32(-1),                    // a negative count
        "VLT2" + Int32(1) + Int32(1) + Int32(0x7FFFFFFF), // a string longer than the file
        "VLT2" + Int32(1) + Int32(1) +
            Record("a", true).replace(QByteArray("\x02\x01", 2), QByteArray("\x07\x01", 2)),
    };
    for (const QByteArray& bytes : cases) {
        TToolManager tools;
        // A count of 1 after each failure shows that a failed load leaves the earlier tools in
        // place.
        tools.Add().FTitle = "kept";
        try {
            tools.LoadFromBytes(bytes, 1);
            // Reaching this line means no exception was thrown; the hex dump tells which case
            // loaded.
            ADD_FAILURE() << bytes.toHex().toStdString();
        } catch (const ETools& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), kInvalidToolsFile);
        }
        EXPECT_EQ(tools.Count(), 1);
    }
}

TEST(Tools, ArgumentsAreSplitBeforeThePathsGoIn) {
    TTool tool;
    struct TCase {
        const char* Parameters;
        QStringList Expected;
    } cases[] = {
        {"-f %l", {"-f", "/tmp/my logs/Log.vlg"}},
        {"--log=%L --export=%E", {"--log=/tmp/my logs/Log.vlg", "--export=/tmp/it's \"%e\"/index.html"}},
        {"\"two words\" %e", {"two words", "/tmp/it's \"%e\"/index.html"}},
        {"100%", {"100%"}},
        {"%x%l", {"%x/tmp/my logs/Log.vlg"}},
        {"", {}},
    };
    for (const TCase& c : cases) {
        tool.FParameters = c.Parameters;
        EXPECT_EQ(tool.Arguments("/tmp/my logs/Log.vlg", "/tmp/it's \"%e\"/index.html"), c.Expected)
            << c.Parameters;
    }
    // The given export file wins when present. Otherwise the third argument is used if the flag is
    // true, and the result is empty if it is false.
    EXPECT_EQ(ToolExportArgument("/x/Log.csv", true, "/t/"), "/x/Log.csv");
    EXPECT_EQ(ToolExportArgument("", true, "/t/"), "/t/");
    EXPECT_EQ(ToolExportArgument("", false, "/t/"), "");
}

TEST(Tools, StartUpSkipsADamagedFileAndMakesTheUserFileFromTheExample) {
    QTemporaryDir dir;
    const QString global = dir.filePath("Tools.vlt");
    const QString user = dir.filePath("UserTools.vlt");
    const QString example = dir.filePath("ExampleTools.vlt");
    Write(global, "garbage!");
    Write(example, "VLT2" + Int32(1) + Int32(1) + Record("example", true));
    TToolManager tools;
    // The global file is garbage, so one error starting with the invalid-file text is returned.
    // The user file is missing, so it is created from the example, and its tools get tag 1.
    const QStringList errors = LoadToolFiles(tools, global, user, example);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(kInvalidToolsFile));
    ASSERT_EQ(tools.Count(), 1);
    EXPECT_EQ(tools.Tools(0).FTitle, "example");
    EXPECT_EQ(tools.Tools(0).FTag, 1);
    EXPECT_TRUE(QFile::exists(user));
    // An existing user file is never replaced by the example.
    tools.Tools(0).FTitle = "mine";
    tools.SaveToFile(user, 1);
    TToolManager again;
    // A second start finds the user file and loads it instead of the example.
    LoadToolFiles(again, global, user, example);
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Tools(0).FTitle, "mine");
}

// Closing the console on a full disk (a file-size limit stands in) must not empty the user's
// tools file: the save raises and the file still loads as it was.
TEST(Tools, ASaveThatDoesNotFitKeepsTheUserToolsFile) {
    QTemporaryDir dir;
    const QString user = dir.filePath("UserTools.vlt");
    TToolManager tools;
    tools.Add().FTitle = "mine";
    tools.Tools(0).FTag = 1;
    tools.SaveToFile(user, 1);
    tools.Tools(0).FTitle = "changed";
    {
        // The 16-byte limit makes the second save fail. The reload below shows that the first
        // save's content survived.
        const FileSizeLimit limit(16);
        EXPECT_THROW(tools.SaveToFile(user, 1), EConsoleError);
    }
    TToolManager again;
    again.LoadFromFile(user, 1);
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Tools(0).FTitle, "mine");
}

} // namespace
