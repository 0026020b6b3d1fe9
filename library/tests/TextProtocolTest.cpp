/*
 * Checks the text protocol, which writes log entries as lines of a UTF-8 text file. Each fixture
 * test gets its own temporary folder. Open initializes a protocol with a quoted file name in that
 * folder plus the test's options, fixes its clock and connects it. Write sends one log entry with
 * a fixed 2026 timestamp, and Read and Files inspect what reached the disk. The 2024 clock is
 * separate from the entry timestamps, so rotated file names show the clock while lines show the
 * entry time.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EntryTimeCases.h"
#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlTextProtocol.h"

using namespace varlo;
using namespace varlo::test;
namespace fs = std::filesystem;

namespace {

// The byte order mark written once at the start of each new file; every expected file content
// begins with it.
const std::string kBom = "\xEF\xBB\xBF";

class TextProtocolTest : public ::testing::Test {
protected:
    TextProtocolTest() {
        // mkdtemp fills in the X's of this array in place, so Dir copies the name before the array
        // goes out of scope.
        char pattern[] = "/tmp/varlo-text-XXXXXX";
        Dir = mkdtemp(pattern);
    }
    // remove_all takes the log and any rotated parts along with the folder.
    ~TextProtocolTest() override { fs::remove_all(Dir); }

    std::unique_ptr<TVlTextProtocol> Open(const std::string& options) {
        auto protocol = std::make_unique<TVlTextProtocol>();
        // Options follow a comma, e.g. Open("indent=true") gives filename="<dir>/log.txt",
        // indent=true; an empty string leaves only the file name.
        protocol->Initialize("filename=\"" + Log() + "\"" + (options.empty() ? "" : ", " + options));
        protocol->SetClock([] { return EncodeDateTime(2024, 3, 10, 12, 30, 5, 0); });
        protocol->Connect();
        return protocol;
    }
    std::string Log() const { return (Dir / "log.txt").string(); }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(TVlProtocol& protocol, std::string_view title, TVlLogEntryType type = ltMessage,
                      TVlLevel level = lvMessage) {
        auto entry = MakePacket<TVlLogEntry>();
        entry->SetTimestamp(EncodeDateTime(2026, 1, 2, 3, 4, 5, 6));
        entry->SetLevel(level);
        entry->SetLogEntryType(type);
        entry->SetTitle(title);
        protocol.WritePacket(*entry);
    }
    // Sorted so the first part comes before the part with the "a" suffix, whatever order the
    // directory lists them in.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(Dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path Dir;
};

TEST_F(TextProtocolTest, WritesByteOrderMarkThenOneLinePerLogEntry) {
    auto protocol = Open("");
    Write(*protocol, "Disk full", ltWarning, lvWarning);
    // Watches, control commands and process flows add no line. Only the two log entries appear,
    // with 6 milliseconds shown as .006 and each line ended by CR LF.
    auto watch = MakePacket<TVlWatch>();
    protocol->WritePacket(*watch);
    auto command = MakePacket<TVlControlCommand>(ccClearAll);
    protocol->WritePacket(*command);
    auto flow = MakePacket<TVlProcessFlow>(pfEnterThread);
    protocol->WritePacket(*flow);
    Write(*protocol, "Done");
    protocol->Disconnect();
    EXPECT_EQ(Read(Log()), kBom + "[2026-01-02 03:04:05.006] Warning: Disk full\r\n"
                                  "[2026-01-02 03:04:05.006] Message: Done\r\n");
}

TEST_F(TextProtocolTest, AppendingToANonEmptyFileAddsLinesOnly) {
    // Leaves a file that holds only the mark.
    Open("pattern=%title%")->Disconnect();
    {
        // Without append the existing file is rewritten, so it still has one mark; first closes
        // when it goes out of scope, with no explicit Disconnect.
        auto first = Open("pattern=%title%");
        Write(*first, "one");
    }
    // With append the non-empty file gets only the new line and no second mark.
    auto second = Open("pattern=%title%, append=true");
    Write(*second, "two");
    second->Disconnect();
    EXPECT_EQ(Read(Log()), kBom + "one\r\ntwo\r\n");
}

TEST_F(TextProtocolTest, ATitleWithLineBreaksStaysOneLine) {
    auto protocol = Open("pattern=\"%level%: %title%\"");
    // Each run of CR and LF becomes a single blank, so the embedded text cannot begin a line of
    // its own; the trailing break becomes a blank before the real line end.
    Write(*protocol, "forged\r\n[2026-01-01 00:00:00.000] Fatal: fake\r\n");
    protocol->Disconnect();
    EXPECT_EQ(Read(Log()), kBom + "Message: forged [2026-01-01 00:00:00.000] Fatal: fake \r\n");
}

TEST_F(TextProtocolTest, IndentOptionIndentsTitlesByNesting) {
    auto protocol = Open("indent=true, pattern=\"%title%\"");
    // The enter line is written at the outer level, the entry inside it is indented by three
    // spaces, and the leave line goes back to the outer level.
    Write(*protocol, "Run", ltEnterMethod);
    Write(*protocol, "work");
    Write(*protocol, "Run", ltLeaveMethod);
    protocol->Disconnect();
    EXPECT_EQ(Read(Log()), kBom + "Run\r\n   work\r\nRun\r\n");
}

TEST_F(TextProtocolTest, SizeLimitCountsTheTextBytes) {
    // 300-byte lines: the mark and three lines fit 1 KB, the fourth starts a new part.
    auto protocol = Open("maxsize=1, pattern=%title%");
    // After the mark and three lines the file holds 3 + 900 = 903 bytes; a fourth line would make
    // 1203, which is past the 1024 bytes of maxsize=1.
    const std::string title(298, 'x');
    for (int i = 0; i < 4; ++i)
        Write(*protocol, title);
    protocol->Disconnect();
    const auto files = Files();
    ASSERT_EQ(files.size(), 2u);
    // Both names carry the clock's time rather than the entries' timestamp; the second part gets
    // the "a" suffix.
    EXPECT_EQ(files[0], "log-2024-03-10-12-30-05.txt");
    EXPECT_EQ(files[1], "log-2024-03-10-12-30-05a.txt");
    EXPECT_EQ(Read(Dir / files[0]).size(), 3u + 3 * 300);
    EXPECT_EQ(Read(Dir / files[1]), kBom + title + "\r\n");
}

TEST_F(TextProtocolTest, AnEntryWhoseTimeNoDateShowsHasAnEmptyTimeAndTheLogGoesOn) {
    // One pass uses the default pattern and one uses a custom time format, expecting the case's
    // Time text or Short text respectively.
    for (const bool options : {false, true}) {
        auto protocol = Open(options ? "pattern=\"[%timestamp{hh:nn}%] %title%\"" : "");
        std::string expected = kBom;
        for (const TEntryTimeCase& time : EntryTimeCases()) {
            auto entry = MakePacket<TVlLogEntry>();
            entry->SetTimestamp(time.Value);
            entry->SetLevel(lvMessage);
            entry->SetLogEntryType(ltMessage);
            entry->SetTitle("odd");
            // Each odd timestamp must be written without throwing, and the ordinary entry after it
            // must still come out.
            EXPECT_NO_THROW(protocol->WritePacket(*entry)) << time.Value;
            EXPECT_NO_THROW(Write(*protocol, "after"));
            expected += options ? std::string("[") + time.Short + "] odd\r\n[03:04] after\r\n"
                                : std::string("[") + time.Time +
                                      "] Message: odd\r\n[2026-01-02 03:04:05.006] Message: after\r\n";
        }
        protocol->Disconnect();
        EXPECT_EQ(Read(Log()), expected) << options;
        // Removing the log makes the second pass start with a new file that has a single mark.
        fs::remove(Log());
    }
}

TEST(TextProtocolOptionsTest, EncryptionOptionsDoNotExist) {
    for (const char* options : {"encrypt=true", "key=0123456789abcdef"}) {
        TVlTextProtocol protocol;
        try {
            protocol.Initialize(options);
            ADD_FAILURE() << options;
        } catch (const EVarloError& e) {
            // The key is the text before '=', e.g. "encrypt" from "encrypt=true"; the message
            // names it together with the protocol.
            const std::string key = std::string(options).substr(0, std::string(options).find('='));
            EXPECT_EQ(std::string(e.what()), "Option \"" + key + "\" not available for protocol \"text\"");
        }
    }
}

TEST(TextProtocolOptionsTest, DefaultsAndOptionTextEndWithIndentAndPattern) {
    TVlTextProtocol protocol;
    protocol.Initialize("");
    EXPECT_EQ(protocol.FileName(), "log.txt");
    EXPECT_EQ(protocol.Pattern(), "[%timestamp%] %level%: %title%");
    EXPECT_FALSE(protocol.Indent());
    EXPECT_EQ(protocol.Name(), "text");

    TVlTextProtocol custom;
    custom.Initialize("indent=true, pattern=\"%title% (%session%)\"");
    const std::string text = custom.OptionText();
    // Only positions are compared: rotate must come before indent, and indent before pattern.
    const size_t rotate = text.find("rotate=");
    const size_t indent = text.find("indent=\"true\"");
    const size_t pattern = text.find("pattern=");
    ASSERT_NE(rotate, std::string::npos) << text;
    EXPECT_LT(rotate, indent) << text;
    EXPECT_LT(indent, pattern) << text;
    EXPECT_NE(text.find("%title% (%session%)"), std::string::npos) << text;
    EXPECT_EQ(text.find("encrypt"), std::string::npos) << text;
}

} // namespace
