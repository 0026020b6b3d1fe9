/*
 * Checks the string, file-name, colour, clock and file-system helpers. Table-driven tests run each
 * case through the helper and print the input on failure. FilesTest works in a fresh temporary
 * folder made in SetUp and removed in TearDown, and Touch creates empty files in it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlUtils.h"

namespace varlo {
namespace {

using Strings = std::vector<std::string>;

// Copies the items into a vector so EXPECT_EQ can compare and print them.
Strings Items(const TVlStringList& list) {
    return list.Items();
}

TEST(UtilsTest, FileNameParts) {
    // Only '/' separates folders. The extension starts at the last dot, and the path keeps its
    // trailing slash. A name that is just a dot-prefixed word is all extension, and a trailing dot
    // gives "." as the extension.
    const struct {
        const char* Name;
        const char* Ext;
        const char* NoExt;
        const char* File;
        const char* Path;
    } cases[] = {
        {"dir/sub/name.tar.gz", ".gz", "name.tar", "name.tar.gz", "dir/sub/"},
        {"name", "", "name", "name", ""},
        {"dir.d/name", "", "name", "name", "dir.d/"},
        {"a\\b:c.txt", ".txt", "a\\b:c", "a\\b:c.txt", ""}, // "\" and ":" are no separators here
        {"/abs/", "", "", "", "/abs/"},
        {".hidden", ".hidden", "", ".hidden", ""},
        {"/x/file.", ".", "file", "file.", "/x/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFileExt(c.Name), c.Ext) << c.Name;
        EXPECT_EQ(ExtractFileNameWithoutExt(c.Name), c.NoExt) << c.Name;
        EXPECT_EQ(ExtractFileName(c.Name), c.File) << c.Name;
        EXPECT_EQ(ExtractFilePath(c.Name), c.Path) << c.Name;
    }
}

TEST(UtilsTest, LastPosAndReplaceAll) {
    // LastPos returns the start of the last match, overlapping matches included, so "aa" in "aaa"
    // is found at 1; an empty needle gives npos.
    EXPECT_EQ(LastPos("ab", "xxabyyab"), 6u);
    EXPECT_EQ(LastPos("aa", "aaa"), 1u);
    EXPECT_EQ(LastPos("zz", "abc"), std::string::npos);
    EXPECT_EQ(LastPos("", "abc"), std::string::npos);
    const struct {
        const char* Text;
        const char* From;
        const char* To;
        const char* Expected;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa"}, // replacements are not scanned again
        {"abab", "ab", "b", "bb"},    {"aaaa", "aa", "a", "aa"}, {"aaa", "aa", "b", "ba"}, // left to right
        {"AbA", "a", "x", "AbA"},     {"abc", "", "x", "abc"},   {"", "a", "b", ""},
        {"x.y.z", ".", "", "xyz"},
    };
    // Matching is case-sensitive, and an empty From leaves the text as it is.
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceAll(c.Text, c.From, c.To), c.Expected) << c.Text << " " << c.From;
    }
}

TEST(UtilsTest, Split) {
    const struct {
        const char* Text;
        Strings Expected;
    } cases[] = {
        {"a,b", {"a", "b"}}, {"a,", {"a", ""}}, {"", {}},
        {",", {"", ""}},     {"abc", {"abc"}},  {"a,,b", {"a", "", "b"}},
    };
    // An empty text yields no items, while a lone separator yields two empty ones.
    for (const auto& c : cases) {
        TVlStringList list;
        Split(c.Text, ',', list);
        EXPECT_EQ(Items(list), c.Expected) << c.Text;
    }
    TVlStringList list;
    list.Add("kept");
    // Split appends to the items already in the list.
    Split("x;y", ';', list);
    EXPECT_EQ(Items(list), (Strings{"kept", "x", "y"}));
}

TEST(UtilsTest, ColorToRgb) {
    // Values with the 0x80000000 bit set are looked up as system colour indices, and an unknown
    // index gives black. Values without that bit come back unchanged, even with a non-zero top
    // byte.
    EXPECT_EQ(ColorToRgb(clDefaultColor), 0x00FFFFFFu); // window background
    EXPECT_EQ(ColorToRgb(0x80000008u), 0x00000000u);    // window text
    EXPECT_EQ(ColorToRgb(0x8000000Du), 0x00D77800u);    // highlight, red in the low byte
    EXPECT_EQ(ColorToRgb(0x800000FFu), 0x00000000u);    // unknown index
    EXPECT_EQ(ColorToRgb(0x000000FFu), 0x000000FFu);
    EXPECT_EQ(ColorToRgb(0x7F123456u), 0x7F123456u);
}

TEST(UtilsTest, NowUtcIsTheSystemsUtcTime) {
    const double unix =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The two readings are taken moments apart, so a tolerance of 1/1440 covers the gap.
    EXPECT_NEAR(VlNowUtc(), UnixToDateTime(unix), 1.0 / 1440);
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/varlo_utils_XXXXXX";
        // A failed ASSERT in SetUp stops the test before its body runs.
        ASSERT_NE(mkdtemp(name), nullptr);
        Dir = name;
    }
    void TearDown() override {
        std::error_code ignored;
        // Errors are ignored so that failed cleanup cannot fail a test.
        std::filesystem::remove_all(Dir, ignored);
    }
    void Touch(const std::string& name) {
        const int fd = open((Dir + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    std::string Dir;
};

TEST_F(FilesTest, ExistsAndDelete) {
    Touch("f.txt");
    const std::string file = Dir + "/f.txt";
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(Dir)); // a folder is no file
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_FALSE(FileExists(file));
    // Deleting a file that is already gone reports false.
    EXPECT_FALSE(DeleteFile(file));
}

TEST_F(FilesTest, FindFilesAddsFolderAndNameOfFilesOnly) {
    Touch("b.log");
    Touch("a.log");
    Touch("c.txt");
    ASSERT_EQ(mkdir((Dir + "/x.log").c_str(), 0755), 0);
    TVlStringList files;
    files.Add("kept");
    FindFiles(Dir + "/*.log", files);
    // Only matching regular files are added, as folder plus name, after the item already there;
    // the folder x.log is skipped.
    EXPECT_EQ(Items(files), (Strings{"kept", Dir + "/a.log", Dir + "/b.log"}));
    TVlStringList none;
    FindFiles(Dir + "/*.none", none);
    EXPECT_EQ(none.Count(), 0u);
}

TEST_F(FilesTest, FindFilesTakesTheFolderLiterally) {
    const std::string odd = "we[i]rd*";
    ASSERT_EQ(mkdir((Dir + "/" + odd).c_str(), 0755), 0);
    // This folder would match if the folder part were expanded as a pattern, so getting only f.log
    // shows that it is not.
    ASSERT_EQ(mkdir((Dir + "/wei*").c_str(), 0755), 0); // what the folder would match as a pattern
    Touch(odd + "/f.log");
    Touch("wei*/g.log");
    Touch("a\\b.log");
    TVlStringList files;
    FindFiles(Dir + "/" + odd + "/*.log", files);
    EXPECT_EQ(Items(files), (Strings{Dir + "/" + odd + "/f.log"}));
    TVlStringList backslash;
    // Without wildcards, the backslash is part of the name rather than an escape.
    FindFiles(Dir + "/a\\b.log", backslash);
    EXPECT_EQ(Items(backslash), (Strings{Dir + "/a\\b.log"}));
}

} // namespace
} // namespace varlo
