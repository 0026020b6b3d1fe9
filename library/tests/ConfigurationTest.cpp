/*
 * Tests TVlConfiguration, which loads key=value lines from a file and answers string, boolean,
 * integer, level and colour reads by case-insensitive key, with defaults. The fixture writes raw
 * bytes to one file in a fresh temp folder and deletes the folder in TearDown, so tests control
 * encoding, line endings and byte-order marks exactly. Dump lists the keys in stored order with
 * their string values. Utf16 builds UTF-16 input that starts with a byte-order mark.
 */
#include "varlo/VlConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/TempFiles.h"

using namespace varlo;

namespace {

// A byte-order mark and the text in UTF-16.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    // Starts with the mark for the chosen byte order, then writes each UTF-16 unit as two bytes,
    // high byte first for big-endian. Callers only use characters that fit in one unit.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

class ConfigurationFileTest : public ::testing::Test {
protected:
    void SetUp() override { FFolder = platform::CreateTempFolder("vlconfig-"); }
    void TearDown() override { std::filesystem::remove_all(FFolder); }

    std::string Write(const std::string& bytes) {
        // Each call truncates and rewrites the same file name, so a test that writes twice loads
        // only the newest content.
        const std::string name = FFolder + "test.vlk";
        std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
        return name;
    }

    // The keys in order with their string values, "key=value" each.
    static std::vector<std::string> Dump(const TVlConfiguration& config) {
        std::vector<std::string> result;
        // An empty value reads as the default, and the default here is empty, so such a key dumps
        // as "key=".
        for (size_t i = 0; i < config.Count(); ++i) {
            const std::string& key = config.ReadKey(i);
            result.push_back(key + "=" + config.ReadString(key, ""));
        }
        return result;
    }

    std::string FFolder;
};

// Key and value are trimmed of spaces and tabs, and only the first '=' splits the line, so "a=b"
// stays in the value. Lines whose first non-blank character is ';' are comments, and blank lines
// or lines without '=' are dropped. An empty key is still stored. A key with an empty value passes
// Contains, in any case, but reads as the default.
TEST_F(ConfigurationFileTest, LineRules) {
    TVlConfiguration config;
    config.LoadFromFile(Write("  AppName = a=b  \r\n"
                              "; connections = mem()\r\n"
                              "\t;level = error\n"
                              "no equals sign here\n"
                              "\n"
                              "   \n"
                              "empty =\n"
                              "  spaced key  =  spaced value \t\n"
                              "=orphan value\n"));
    EXPECT_EQ(Dump(config), (std::vector<std::string>{"AppName=a=b", "empty=", "spaced key=spaced value",
                                                      "=orphan value"}));
    EXPECT_FALSE(config.Contains("connections"));
    EXPECT_FALSE(config.Contains("level"));
    EXPECT_TRUE(config.Contains("EMPTY"));
    EXPECT_EQ(config.ReadString("empty", "fallback"), "fallback");
}

// A repeated key, in any letter case, keeps its first position and spelling but takes the last
// value given.
TEST_F(ConfigurationFileTest, RepeatedKeyKeepsFirstPlaceAndSpellingAndLastValue) {
    TVlConfiguration config;
    config.LoadFromFile(Write("Connections = tcp()\nlevel = error\nconnections=file()\nLEVEL = fatal\n"));
    EXPECT_EQ(Dump(config), (std::vector<std::string>{"Connections=file()", "level=fatal"}));
    EXPECT_EQ(config.ReadLevel("Level", lvDebug), lvFatal);
}

// All seven inputs must decode to the same UTF-8 text. That covers UTF-8 with or without a mark,
// UTF-16 in either byte order selected by its mark, and unmarked text that is not valid UTF-8,
// which is read as Windows-1252. CR, LF and CR LF all end a line, and a missing final newline is
// accepted.
TEST_F(ConfigurationFileTest, LineEndingsAndByteOrderMarksReadAlike) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"LF, no mark", "appname = Gr\xC3\xBC\xC3\x9F"
                        "e\nlevel = warning\n"},
        {"CR", "appname = Gr\xC3\xBC\xC3\x9F"
               "e\rlevel = warning"},
        {"CR LF", "appname = Gr\xC3\xBC\xC3\x9F"
                  "e\r\nlevel = warning\r\n"},
        {"UTF-8 mark", "\xEF\xBB\xBF"
                       "appname = Gr\xC3\xBC\xC3\x9F"
                       "e\r\nlevel = warning\r\n"},
        {"Windows-1252 without mark", "appname = Gr\xFC\xDF"
                                      "e\r\nlevel = warning\r\n"},
        {"UTF-16 LE mark", Utf16(u"appname=Gr\u00FC\u00DFe\r\nlevel=warning", false)},
        {"UTF-16 BE mark", Utf16(u"appname=Gr\u00FC\u00DFe\nlevel=warning\n", true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVlConfiguration config;
        config.LoadFromFile(Write(c.bytes));
        EXPECT_EQ(Dump(config), (std::vector<std::string>{"appname=Gr\xC3\xBC\xC3\x9F"
                                                          "e",
                                                          "level=warning"}));
    }
}

// Typed reads return the default for a missing key or an unparsable value: "loud", "42x" and
// "0x123". The valid colour 0xFF0000 comes back as 0x0000FF, with its first and last bytes
// swapped.
TEST_F(ConfigurationFileTest, TypedReadsFallBackToDefaults) {
    TVlConfiguration config;
    config.LoadFromFile(Write("enabled = Yes\nlevel = loud\nport = 4229\nbadport = 42x\n"
                              "color = 0xFF0000\nbadcolor = 0x123\n"));
    EXPECT_TRUE(config.ReadBoolean("ENABLED", false));
    EXPECT_TRUE(config.ReadBoolean("missing", true));
    EXPECT_EQ(config.ReadLevel("level", lvWarning), lvWarning);
    EXPECT_EQ(config.ReadInteger("port", 0), 4229);
    EXPECT_EQ(config.ReadInteger("badport", 7), 7);
    EXPECT_EQ(config.ReadColor("color", clDefaultColor), 0x0000FFu);
    EXPECT_EQ(config.ReadColor("badcolor", clDefaultColor), clDefaultColor);
}

// A successful load replaces every key. A failed load throws EVarloError whose message holds the
// path and the system error text, and it leaves the earlier content in place. ReadKey(1) then
// throws because only one key remains.
TEST_F(ConfigurationFileTest, LoadReplacesContentButFailedLoadKeepsIt) {
    TVlConfiguration config;
    config.LoadFromFile(Write("a = 1\nb = 2\n"));
    config.LoadFromFile(Write("c = 3\n"));
    EXPECT_EQ(Dump(config), (std::vector<std::string>{"c=3"}));

    const std::string missing = FFolder + "missing.vlk";
    try {
        config.LoadFromFile(missing);
        FAIL() << "no error for a missing file";
    } catch (const EVarloError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(missing), std::string::npos) << message;
        EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    }
    EXPECT_EQ(Dump(config), (std::vector<std::string>{"c=3"}));
    EXPECT_THROW(config.ReadKey(1), EVarloError);
}

// AddLine parses one line the same way a file load does. After Clear the old key is gone, so "A"
// is stored as a new key with its own spelling and still matches "a".
TEST(ConfigurationTest, ClearForgetsKeysAndValues) {
    TVlConfiguration config;
    config.AddLine("a = 1");
    config.Clear();
    config.AddLine("A = 2");
    EXPECT_EQ(config.Count(), 1u);
    EXPECT_EQ(config.ReadKey(0), "A");
    EXPECT_EQ(config.ReadInteger("a", 0), 2);
}

} // namespace
