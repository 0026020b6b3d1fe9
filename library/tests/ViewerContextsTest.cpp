/*
 * Checks the viewer contexts, which build a viewer's payload in a memory stream. Payload copies
 * the current ViewerData bytes into a string. Fill writes bytes and then moves the stream
 * position, so the tests can show that loads ignore that position and restore it. Text contexts
 * put the mark first and end lines with CR LF, and each kind escapes or flattens its input in its
 * own way.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlViewerContexts.h"

using namespace varlo;

namespace {

const std::string kBom = "\xEF\xBB\xBF";

std::string Payload(TVlViewerContext& context) {
    const TVlMemoryStream& data = context.ViewerData();
    return std::string(data.Bytes().begin(), data.Bytes().end());
}

void Fill(TVlMemoryStream& stream, const std::string& bytes, int64_t position) {
    stream.WriteBuffer(bytes.data(), bytes.size());
    stream.SetPosition(position);
}

TEST(ViewerContextsTest, EachContextCarriesItsViewerId) {
    EXPECT_EQ(TVlBinaryViewerContext().ViewerId(), viBinary);
    EXPECT_EQ(TVlListViewerContext().ViewerId(), viList);
    EXPECT_EQ(TVlValueListViewerContext().ViewerId(), viValueList);
    EXPECT_EQ(TVlInspectorViewerContext().ViewerId(), viInspector);
    EXPECT_EQ(TVlTableViewerContext().ViewerId(), viTable);
    EXPECT_EQ(TVlTextContext(viSqlSource).ViewerId(), viSqlSource);
}

TEST(ViewerContextsTest, BinaryContextHoldsTheBytesAsAppended) {
    TVlBinaryViewerContext context;
    const uint8_t bytes[] = {0x00, 0xFF, 0x10};
    // A size of zero adds nothing, and appending from bytes + 1 takes the byte at that address.
    context.AppendBytes(bytes, 3);
    context.AppendBytes(bytes, 0);
    context.AppendBytes(bytes + 1, 1);
    EXPECT_EQ(Payload(context), std::string("\x00\xFF\x10\xFF", 4));
    context.Clear();
    EXPECT_EQ(Payload(context), "");
}

TEST(ViewerContextsTest, BinaryContextRejectsMissingArguments) {
    TVlBinaryViewerContext context;
    const uint8_t byte = 1;
    const auto message = [](auto&& call) {
        try {
            call();
        } catch (const EVarloError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // Each message names the argument at fault: a null address is refused even for size 1, and so
    // is a negative size.
    EXPECT_EQ(message([&] { context.AppendBytes(nullptr, 1); }), "AAddress argument is not assigned");
    EXPECT_EQ(message([&] { context.AppendBytes(&byte, -1); }), "ASize argument is negative");
    EXPECT_EQ(message([&] { context.LoadFromStream(nullptr); }), "AStream argument is not assigned");
    TVlTextContext text(viData);
    EXPECT_EQ(message([&] { text.LoadFromStream(nullptr); }), "AStream argument is not assigned");
}

TEST(ViewerContextsTest, BinaryLoadCopiesTheWholeStreamAndRestoresItsPosition) {
    TVlBinaryViewerContext context;
    const uint8_t old = 9;
    context.AppendBytes(&old, 1);
    TVlMemoryStream source;
    Fill(source, "abcdef", 4);
    // The earlier byte is replaced and all six bytes arrive although the source stood at 4.
    // Afterwards the source is back at 4 and the context's stream sits at its end.
    context.LoadFromStream(&source);
    EXPECT_EQ(Payload(context), "abcdef");
    EXPECT_EQ(source.Position(), 4);
    EXPECT_EQ(context.ViewerData().Position(), 6);
}

TEST(ViewerContextsTest, TextPayloadIsTheMarkAndTheUtf8Text) {
    TVlTextContext context(viData);
    // Even an empty text context holds the mark.
    EXPECT_EQ(Payload(context), kBom);
    context.AppendText("a\r\nb");
    context.AppendLine("c\r\n\r\nd");
    EXPECT_EQ(Payload(context), kBom + "a\r\nbc\r\n\r\nd\r\n"); // plain text keeps its line breaks
    context.LoadFromText("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(Payload(context), kBom + "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(Payload(context), kBom + "\xC3\xA9t\xC3\xA9"); // rebuilt, not appended
}

TEST(ViewerContextsTest, TextLoadReadsLinesFromTheStartAndRestoresThePosition) {
    TVlTextContext context(viData);
    context.AppendText("replaced");
    TVlMemoryStream source;
    Fill(source, kBom + "one\ntwo\rthree", 5);
    context.LoadFromStream(&source);
    // The mark is dropped, LF and a lone CR both become CR LF, and the last line gets one too.
    // Reading starts at the beginning although the source stood at 5.
    EXPECT_EQ(context.Text(), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(source.Position(), 5);
}

TEST(ViewerContextsTest, LoadFromFileReadsBytesAndText) {
    char name[] = "/tmp/varlo-context-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    { std::ofstream(name, std::ios::binary) << "x\ny"; }
    TVlBinaryViewerContext binary;
    binary.LoadFromFile(name);
    EXPECT_EQ(Payload(binary), "x\ny");
    TVlTextContext text(viData);
    text.LoadFromFile(name);
    EXPECT_EQ(text.Text(), "x\r\ny\r\n");
    ::unlink(name);
    // After unlink the name no longer exists, so loading throws.
    EXPECT_THROW(text.LoadFromFile(name), EVarloError);
}

TEST(ViewerContextsTest, ListLinesTurnLineBreakRunsIntoOneBlank) {
    TVlListViewerContext context;
    context.AppendLine("a\r\n\r\nb");
    context.AppendLine("c=\\[d]");
    // The run of breaks becomes one blank, while backslashes and brackets pass through a list line
    // unchanged.
    EXPECT_EQ(Payload(context), kBom + "a b\r\nc=\\[d]\r\n");
}

TEST(ViewerContextsTest, ValueListEscapesKeysAndValues) {
    TVlValueListViewerContext context;
    context.AppendKeyValue("a=b", "x\\y");
    context.AppendKeyValue("multi", std::string("l1\r\nl2"));
    // In keys and values, '=' and '\' get a backslash in front, and a run of line breaks becomes
    // one blank.
    EXPECT_EQ(context.Text(), "a\\=b=x\\\\y\r\nmulti=l1 l2\r\n");
}

TEST(ViewerContextsTest, ValueListConvertsValuesOfEveryKind) {
    TVlValueListViewerContext context;
    context.AppendKeyValue("i", int32_t{-5});
    context.AppendKeyValue("u", uint32_t{4000000000u});
    context.AppendKeyValue("l", int64_t{-9000000000});
    context.AppendKeyValue("f", 2.5);
    context.AppendKeyValue("t", true);
    context.AppendKeyValue("n", false);
    context.AppendKeyValue("d", TVlDateTimeValue{EncodeDateTime(2026, 12, 15, 10, 20, 30, 0)});
    // Booleans come out as True and False, and the date as month/day/year followed by the time.
    EXPECT_EQ(context.Text(), "i=-5\r\nu=4000000000\r\nl=-9000000000\r\nf=2.5\r\nt=True\r\nn=False\r\n"
                              "d=12/15/2026 10:20:30\r\n");
}

TEST(ViewerContextsTest, InspectorGroupsEscapeBrackets) {
    TVlInspectorViewerContext context;
    context.StartGroup("[x]");
    context.AppendKeyValue("k[0]", "v=1");
    // Group names and keys escape '[' and ']', and values escape '='.
    EXPECT_EQ(context.Text(), "[\\[x\\]]\r\nk\\[0\\]=v\\=1\r\n");
}

TEST(ViewerContextsTest, TablePayloadIsHeaderEmptyLineAndQuotedRows) {
    TVlTableViewerContext context;
    context.AppendHeader("Id, Text");
    context.BeginRow();
    context.AddRowEntry(1);
    context.AddRowEntry("say \"hi\"\r\nnow");
    context.EndRow();
    context.BeginRow();
    context.AddRowEntry(true);
    context.EndRow();
    // Entries are quoted and joined by ", ", and inner quotes are doubled. CR LF turns into two
    // blanks, one per character, unlike the single blank in lists. An empty line separates the
    // header from the rows.
    EXPECT_EQ(Payload(context), kBom + "Id, Text\r\n\r\n\"1\", \"say \"\"hi\"\"  now\"\r\n\"True\"\r\n");
}

} // namespace
