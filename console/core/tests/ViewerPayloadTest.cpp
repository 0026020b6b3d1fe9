/*
 * Tests the console's readers and writers for viewer payloads: editor text with its line breaks
 * and wrapped pieces, payload lines, list, value-list and inspector payloads, comma text, table
 * payloads with column widths, and hex dump rows. Several tests build a payload with a library
 * viewer context and pass it through Decoded. This checks the parsers against text the library
 * writes, not only against hand-made strings. Each test stands alone, and none shares state with
 * another.
 */
#include "console/ViewerPayloadUnit.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include "console/UtilsUnit.h"
#include "varlo/VlViewerContexts.h"

using namespace console;

namespace {

// The payload a library context builds, decoded as the console decodes it.
QString Decoded(varlo::TVlViewerContext& context) {
    // Copies the context's memory stream into a QByteArray and reads it back through a read-only
    // QBuffer with TUtils::ReadTextStream. The parsers therefore get the text that the console's
    // own decode step yields.
    varlo::TVlMemoryStream& stream = context.ViewerData();
    QByteArray bytes(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return TUtils::ReadTextStream(&buffer);
}

// Each case gives an input, the text expected with every break turned into a plain newline, and
// the line count. CR LF, a lone CR and U+2028 each end one line, and U+2028 directly followed by
// CR LF ends only one. A trailing break still counts the empty line after it, so "a\r\nb\r\n" is
// three lines. Without a width, no continuations are recorded.
TEST(EditorText, LineBreaksAndCounts) {
    struct Case {
        QString Text;
        QString Shown;
        int Lines;
    } cases[] = {
        {"", "", 0},
        {"a", "a", 1},
        {"a\r\nb\nc", "a\nb\nc", 3},
        {"a\r\nb\r\n", "a\nb\n", 3},
        {"a\rb", "a\nb", 2},
        {"a\r\r\nb", "a\n\nb", 3},
        {QString::fromUtf16(u"a\u2028b"), "a\nb", 2},
        {QString::fromUtf16(u"a\u2028\r\nb"), "a\nb", 2},
        {QString::fromUtf16(u"a\u2028"), "a\n", 2},
    };
    for (const Case& c : cases) {
        const TEditorText text = MakeEditorText(c.Text);
        EXPECT_EQ(text.Text, c.Shown) << c.Text.toStdString();
        EXPECT_EQ(text.LineCount, c.Lines) << c.Text.toStdString();
        EXPECT_TRUE(text.Continuations.empty());
    }
}

TEST(EditorText, LongLinesAreShownInPiecesButCountOnce) {
    const QString text = QString(25, u'x') + u'\n' + QString(3, u'y');
    const TEditorText shown = MakeEditorText(text, 10);
    EXPECT_EQ(shown.LineCount, 2);
    EXPECT_EQ(shown.Text, "xxxxxxxxxx\nxxxxxxxxxx\nxxxxx\nyyy");
    EXPECT_EQ(shown.Continuations, (std::vector<int32_t>{1, 2}));
    // A surrogate pair stays in one piece.
    const QString pairs = QString::fromUtf16(u"ab\U0001F600cd");
    // The emoji takes UTF-16 units 2 and 3, so a cut at width 3 would fall between them. The
    // expected first piece runs to four units instead, and "cd" follows on the next line.
    const TEditorText cut = MakeEditorText(pairs, 3);
    EXPECT_EQ(cut.Text, QString::fromUtf16(u"ab\U0001F600\ncd"));
}

// Unlike MakeEditorText, a trailing terminator adds no empty line: "a\nb\n" gives two lines and
// "\n" gives one empty line, while an empty payload gives none. Two terminators in a row still
// give the empty line between them.
TEST(PayloadLines, TerminatorsAndEmptyLines) {
    EXPECT_EQ(SplitPayloadLines(u"a\r\n\r\nb"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(SplitPayloadLines(u"a\nb\n"), (QStringList{"a", "b"}));
    EXPECT_EQ(SplitPayloadLines(u"a\r\rb"), (QStringList{"a", "", "b"}));
    EXPECT_TRUE(SplitPayloadLines(u"").isEmpty());
    EXPECT_EQ(SplitPayloadLines(u"\n"), QStringList{""});
}

// Empty lines become rows too, and Index is the line's position in the payload, so "b" after the
// empty line is row 2.
TEST(ListPayload, EveryLineARowWithItsIndex) {
    const auto entries = ParseListPayload(u"a\r\n\r\nb");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].Value, "");
    EXPECT_EQ(entries[2].Value, "b");
    EXPECT_EQ(entries[2].Index, 2);
}

// Per the cases, a line splits at its last unescaped '='. A backslash before '=' gives a plain '='
// in the name, while a backslash before any other character, or at the end, stays as written.
// Blanks are kept on both sides. A line with no '=' is all name with an empty value.
TEST(ValueListPayload, SplitsAsTheLibraryEscapes) {
    struct Case {
        QString Line, Name, Value;
    } cases[] = {
        {"k=v=w", "k=v", "w"},
        {"k\\=v=w", "k=v", "w"},
        {"a\\b=c", "a\\b", "c"},
        {"no equals", "no equals", ""},
        {" a = b ", " a ", " b "},
        {"trailing\\", "trailing\\", ""},
    };
    for (const Case& c : cases) {
        const auto entries = ParseValueListPayload(c.Line);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].Name, c.Name) << c.Line.toStdString();
        EXPECT_EQ(entries[0].Value, c.Value) << c.Line.toStdString();
    }
    // The same rules read back what the library context writes: a name holding '=' and a value
    // holding a backslash come out as given, and an integer arrives as its decimal text.
    varlo::TVlValueListViewerContext context;
    context.AppendKeyValue("a=b", "x\\y");
    context.AppendKeyValue("Port", 4228);
    const auto entries = ParseValueListPayload(Decoded(context));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, "a=b");
    EXPECT_EQ(entries[0].Value, "x\\y");
    EXPECT_EQ(entries[1].Value, "4228");
}

TEST(InspectorPayload, GroupsCommentsAndStrayLines) {
    // Lines before the first header are dropped, and a header name is taken as is from between the
    // brackets, here one blank. Lines starting with ';' and empty lines are skipped. A value line
    // is trimmed as a whole, but the blanks beside '=' stay, so "  x = 1  " gives "x " and " 1".
    const auto groups = ParseInspectorPayload(u"before=1\r\n[ ]\r\n; note\r\n\r\n  x = 1  \r\n[B]\r\n[unclosed\r\n");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].Name, " ");
    ASSERT_EQ(groups[0].Values.size(), 1u);
    EXPECT_EQ(groups[0].Values[0], (std::pair<QString, QString>{"x ", " 1"}));
    EXPECT_EQ(groups[1].Name, "B");
    ASSERT_EQ(groups[1].Values.size(), 1u); // "[unclosed" is a value line
    EXPECT_EQ(groups[1].Values[0].first, "[unclosed");

    // A group name with its own brackets and a key with brackets come back unchanged, and the
    // value keeps its '='.
    varlo::TVlInspectorViewerContext context;
    context.StartGroup("[x]");
    context.AppendKeyValue("k[1]", "v=w");
    const auto built = ParseInspectorPayload(Decoded(context));
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].Name, "[x]");
    EXPECT_EQ(built[0].Values[0], (std::pair<QString, QString>{"k[1]", "v=w"}));
}

// Commas separate fields, and a trailing comma adds an empty one. Outside quotes, a blank also
// ends a field, so "a b,c" is three fields, but a blank after a comma adds none and leading blanks
// are skipped. Quotes group text, and a doubled quote stands for one. An unclosed quote runs to
// the end. An empty line yields no fields, and a NUL character ends the line.
TEST(CommaText, ReadsFieldsByTheRules) {
    struct Case {
        QString Line;
        QStringList Fields;
    } cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"a, b", {"a", "b"}},
        {"a b,c", {"a", "b", "c"}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"open", {"open"}},
        {"  lead", {"lead"}},
        {"", {}},
        {QString(reinterpret_cast<const QChar*>(u"a\0b"), 3), {"a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadCommaText(c.Line), c.Fields) << c.Line.toStdString();
}

// A field holding a blank, comma or quote is quoted with inner quotes doubled, and so is a lone
// empty field; empty fields among others are written as nothing between commas. The last check
// reads the written text back into the same list.
TEST(CommaText, WritesWhatItReadsBack) {
    EXPECT_EQ(WriteCommaText({""}), "\"\"");
    EXPECT_EQ(WriteCommaText({"a b", "c"}), "\"a b\",c");
    EXPECT_EQ(WriteCommaText({"say \"hi\"", "x,y", "plain"}), "\"say \"\"hi\"\"\",\"x,y\",plain");
    EXPECT_EQ(WriteCommaText({"", ""}), ",");
    const QStringList fields{"a b", "", "q\"", "x,y"};
    EXPECT_EQ(ReadCommaText(WriteCommaText(fields)), fields);
}

TEST(TablePayload, HeaderRowsAndRaggedFields) {
    // The first line is the header, and empty or blank-only lines are skipped. The unquoted blank
    // in "John Smith" splits it, so row 0 has three fields while the header has two.
    const TTablePayload table = TTablePayload::Parse(QStringLiteral("Name,Age\r\n\r\nJohn Smith,42\r\n  \r\n\"O\"\"Neil\"\r\n"));
    EXPECT_EQ(table.Header(), (QStringList{"Name", "Age"}));
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.FieldCount(0), 3);
    EXPECT_EQ(table.Field(0, 0), "John");
    EXPECT_EQ(table.Field(0, 2), "42"); // kept, though no column shows it
    EXPECT_EQ(table.Field(1, 0), "O\"Neil");
    // Field returns an empty string for a column or row past the data, as for row 1's second
    // column and for row 5.
    EXPECT_EQ(table.Field(1, 1), "");
    EXPECT_EQ(table.Field(5, 0), "");
    // The third field enters no measure; a doubled quote counts once.
    EXPECT_EQ(table.Measures(), (std::vector<int>{6, 5}));
    // The row is written with as many columns as the header, so the missing second field comes out
    // as an empty field after the comma.
    EXPECT_EQ(table.RowAsCommaText(1), "\"O\"\"Neil\",");
    EXPECT_EQ(TTablePayload::Parse(QString()).RowCount(), 0);
    // A payload that is only a header line has no rows.
    EXPECT_EQ(TTablePayload::Parse(QStringLiteral("only")).RowCount(), 0);
}

// The library header "Name, Age" reads as two names. A newline inside a row entry arrives as a
// blank, and the entry's own quotes survive once the doubling is undone.
TEST(TablePayload, ReadsWhatTheLibraryWrites) {
    varlo::TVlTableViewerContext context;
    context.AppendHeader("Name, Age");
    context.BeginRow();
    context.AddRowEntry("say \"hi\"\nthere");
    context.AddRowEntry(36);
    context.EndRow();
    const TTablePayload table = TTablePayload::Parse(Decoded(context));
    EXPECT_EQ(table.Header(), (QStringList{"Name", "Age"}));
    ASSERT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.Field(0, 0), "say \"hi\" there");
    EXPECT_EQ(table.Field(0, 1), "36");
}

TEST(TableColumnWidths, SharesAndBounds) {
    const auto ws = [](int letters) { return letters * 10; };
    // total = max(140, 418) = 400; shares 100 and 300, capped by the letters' width + 15.
    EXPECT_EQ(TableColumnWidths({1, 3}, 418, ws), (std::vector<int>{25, 45}));
    // With wider letters the caps, 115 and 315, lie above the shares, so the shares are returned
    // unchanged.
    EXPECT_EQ(TableColumnWidths({10, 30}, 418, ws), (std::vector<int>{100, 300}));
    EXPECT_EQ(TableColumnWidths({1, 100}, 418, ws), (std::vector<int>{25, 396}));
    EXPECT_EQ(TableColumnWidths({0, 0}, 418, ws), (std::vector<int>{50, 50}));
    // The column with no letters is held to 15, its letters' width of 0 plus 15.
    EXPECT_EQ(TableColumnWidths({10, 0}, 418, ws), (std::vector<int>{115, 15}));
}

TEST(HexDump, RowsAndCopies) {
    const uint8_t bytes[] = {0xDE, 0xAD, 'A', 0x00, 'z', 0x7F, 0xE9};
    EXPECT_EQ(HexOffsetText(0x1A0), "000001A0");
    // Seven bytes give 20 characters, and the 27 blanks bring the row to 47, the width of sixteen
    // two-digit bytes with a blank between each.
    EXPECT_EQ(HexRowText(bytes, 7, 0), "DE AD 41 00 7A 7F E9" + QString(27, u' '));
    // NUL, 0x7F and bytes above 0x7F show as '.', and only printable ASCII appears as itself. Row
    // 1 of a seven-byte buffer is empty.
    EXPECT_EQ(HexRowCharacters(bytes, 7, 0), "..A.z..");
    EXPECT_EQ(HexRowCharacters(bytes, 7, 1), "");
    EXPECT_EQ(BytesAsHex(bytes, 3), "DE AD 41");
    EXPECT_EQ(BytesAsText(bytes + 2, 1), "A");
    EXPECT_EQ(BytesAsText(bytes + 2, 5), "A"); // the NUL ends it
    // The byte 0xE9 reads as the Latin-1 character é.
    EXPECT_EQ(BytesAsText(bytes + 6, 1), QString::fromUtf16(u"\u00E9"));
}

} // namespace
