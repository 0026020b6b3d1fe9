/*
 * Tests the data methods of a session: text, files, streams, memory and custom contexts. Each call
 * is checked to send one entry with the expected type, viewer, level and bytes, or one internal
 * error titled with the method's prefix. The fixture names a temporary file per process and test,
 * WriteFile fills it in binary mode, and the destructor removes it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SessionRecorder.h"
#include "varlo/VlPackets.h"
#include "varlo/VlSession.h"

using namespace varlo;

namespace {

// Builds expected payloads from string literals so they compare directly with Sent[].Data.
std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

class SessionDataTest : public test::SessionRecorder {
protected:
    SessionDataTest() {
        // The process id and test name keep parallel test processes and different tests from
        // sharing one file.
        FileName = (std::filesystem::temp_directory_path() /
                    ("vl-data-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                       .string();
    }
    ~SessionDataTest() override { std::remove(FileName.c_str()); }
    // Binary mode lets the "\r\n" and non-UTF-8 bytes reach the file unchanged on any platform.
    void WriteFile(std::string_view bytes) { std::ofstream(FileName, std::ios::binary) << bytes; }

    std::string FileName;
};

TEST_F(SessionDataTest, TextIsEncodedByTheTextBuilderWithItsMark) {
    // LogText puts the mark before the UTF-8 text and keeps the bare \n as it is.
    Session->LogText("t", "caf\xC3\xA9\nx");
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Type, ltText);
    EXPECT_EQ(Sent[0].Viewer, viData);
    EXPECT_EQ(Sent[0].Data, Bytes("\xEF\xBB\xBF"
                                  "caf\xC3\xA9\nx"));
}

TEST_F(SessionDataTest, AFileGoesOutUnchangedTitledByThePathAsGiven) {
    WriteFile("caf\xE9\r\n"); // Windows-1252, not UTF-8
    // A file is sent byte for byte, with no mark added and no conversion, and its title is the
    // path exactly as passed.
    Session->LogTextFile(FileName);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Title, FileName);
    EXPECT_EQ(Sent[0].Type, ltText);
    EXPECT_EQ(Sent[0].Data, Bytes("caf\xE9\r\n"));
}

TEST_F(SessionDataTest, NamedMethodsFixTypeAndViewer) {
    WriteFile("<b/>");
    TVlMemoryStream stream;
    stream.WriteBuffer("ab", 2);
    struct Case {
        std::function<void()> Call;
        TVlLogEntryType Type;
        TVlViewerId Viewer;
    } cases[] = {
        {[&] { Session->LogHtml("h", "<b/>"); }, ltWebContent, viWeb},
        {[&] { Session->LogHtmlFile("h", FileName); }, ltWebContent, viWeb},
        {[&] { Session->LogHtmlStream(lvError, "h", &stream); }, ltWebContent, viWeb},
        {[&] { Session->LogTextStream("h", &stream); }, ltText, viData},
        {[&] { Session->LogBinaryFile(FileName); }, ltBinary, viBinary},
        {[&] { Session->LogStream("h", &stream); }, ltBinary, viBinary},
        {[&] { Session->LogSql("h", "select 1"); }, ltSource, viSqlSource},
        {[&] { Session->LogSource("h", "<x/>", siXml); }, ltSource, viXmlSource},
        {[&] { Session->LogSourceFile(FileName, siIni); }, ltSource, viIniSource},
        {[&] { Session->LogSourceStream("h", &stream, siPython); }, ltSource, viPythonSource},
        {[&] { Session->LogBitmapFile("h", FileName); }, ltGraphic, viBitmap},
        {[&] { Session->LogJpegStream("h", &stream); }, ltGraphic, viJpeg},
        {[&] { Session->LogIconFile(FileName); }, ltGraphic, viIcon},
        {[&] { Session->LogMetafileStream("h", &stream); }, ltGraphic, viMetafile},
    };
    // Sent is cleared before each case so Sent[0] is that call's entry. The same stream serves
    // several cases, which works only because a stream is sent whole and keeps its position.
    for (size_t i = 0; i < std::size(cases); ++i) {
        Sent.clear();
        cases[i].Call();
        ASSERT_EQ(Sent.size(), 1u) << i;
        EXPECT_EQ(Sent[0].Type, cases[i].Type) << i;
        EXPECT_EQ(Sent[0].Viewer, cases[i].Viewer) << i;
        EXPECT_FALSE(Sent[0].Data.empty()) << i;
    }
}

TEST_F(SessionDataTest, AStreamIsSentWholeAndKeepsItsPosition) {
    TVlMemoryStream stream;
    stream.WriteBuffer("0123456789", 10);
    stream.SetPosition(4);
    Session->LogBinaryStream(lvWarning, "s", &stream);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Level, lvWarning);
    // All ten bytes are sent although the position was 4, and the position is 4 again afterwards.
    EXPECT_EQ(Sent[0].Data, Bytes("0123456789"));
    EXPECT_EQ(stream.Position(), 4);
}

TEST_F(SessionDataTest, FailuresSendOneInternalErrorWithTheMethodsPrefix) {
    struct Case {
        std::function<void()> Call;
        std::string Title;
    } cases[] = {
        {[&] { Session->LogCustomFile(FileName + ".missing", ltText, viData); }, "LogCustomFile: "},
        {[&] { Session->LogTextStream("t", nullptr); }, "LogCustomStream: AStream argument is not assigned"},
        {[&] { Session->LogMemory("m", nullptr, 1); }, "LogMemory: AAddress argument is not assigned"},
        {[&] { Session->LogMemory("m", "x", -1); }, "LogMemory: ASize argument is negative"},
        {[&] { Session->LogCustomContext("c", ltText, nullptr); },
         "LogCustomContext: AContext argument is not assigned"},
    };
    for (const Case& c : cases) {
        Sent.clear();
        c.Call();
        ASSERT_EQ(Sent.size(), 1u) << c.Title;
        EXPECT_EQ(Sent[0].Type, ltInternalError);
        EXPECT_EQ(Sent[0].Level, lvError);
        EXPECT_EQ(Sent[0].Title.rfind(c.Title, 0), 0u) << Sent[0].Title;
    }
}

TEST_F(SessionDataTest, MemoryOfSizeZeroSendsAnEmptyBinaryEntry) {
    const char bytes[] = "abc";
    // Size zero with a valid pointer still sends an empty binary entry; size 2 sends just "ab"
    // without the terminator.
    Session->LogMemory("m", bytes, 0);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Viewer, viBinary);
    EXPECT_TRUE(Sent[0].Data.empty());
    Session->LogMemory("m", bytes, 2);
    EXPECT_EQ(Sent[1].Data, Bytes("ab"));
}

TEST_F(SessionDataTest, ACustomContextIsSentAsItStandsAndStaysTheCallers) {
    TVlValueListViewerContext context;
    context.AppendKeyValue("k", "v");
    // The viewer comes from the context (viValueList) even though ltText is given, and its text is
    // sent behind the mark.
    Session->LogCustomContext(lvFatal, "c", ltText, &context);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].Viewer, viValueList);
    EXPECT_EQ(Sent[0].Level, lvFatal);
    EXPECT_EQ(Sent[0].Data, Bytes("\xEF\xBB\xBFk=v\r\n"));
    // The context is the caller's stack object and still holds its text after the call.
    EXPECT_EQ(context.Text(), "k=v\r\n");
}

TEST_F(SessionDataTest, AClosedGateNeverOpensTheFile) {
    // An inactive session, and a level below the session's lvError, stop a call before the file is
    // opened or the arguments are checked, so neither a missing file nor a null pointer with a
    // negative size produces an internal error.
    Session->SetActive(false);
    Session->LogTextFile(FileName + ".missing");
    Session->LogMemory("m", nullptr, -1);
    Session->SetActive(true);
    Session->SetLevel(lvError);
    Session->LogBinaryFile(lvWarning, FileName + ".missing");
    EXPECT_TRUE(Sent.empty());
}

} // namespace
