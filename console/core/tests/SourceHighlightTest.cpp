/*
 * Tests the per-line source highlighter and the HTML and RTF exporters built on it. Tokens feeds
 * lines through HighlightLine one at a time and passes each returned state into the next call, so
 * constructs left open on one line continue on the next. The results are flattened to "kind:text"
 * strings, which keeps the expected lists readable. The export tests compare output byte for byte
 * with golden files from the test data directory.
 */
#include "console/SourceHighlightUnit.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace console;

namespace {

// "kind:text" per token, for readable expectations.
QStringList Tokens(TSourceLanguage language, const QStringList& lines) {
    QStringList out;
    // Lines are highlighted with a starting state of 0.
    int state = 0;
    for (const QString& line : lines) {
        std::vector<TSourceToken> tokens;
        state = HighlightLine(language, line, state, tokens);
        int at = 0;
        for (const TSourceToken& token : tokens) {
            // Tokens must come in order and must not overlap. at holds the end of the previous
            // token, so each Start has to be at least that end.
            EXPECT_GE(token.Start, at) << "tokens overlap in " << line.toStdString();
            at = token.Start + token.Length;
            // The array is indexed by token.Kind, so the tags follow the numeric order of the kind
            // values.
            static const char* const kinds[] = {"k", "i", "s", "str", "c"};
            out << QStringLiteral("%1:%2").arg(QLatin1String(kinds[token.Kind]), line.mid(token.Start, token.Length));
        }
        // The last token must also end inside the line.
        EXPECT_LE(at, line.size());
    }
    return out;
}

QByteArray ReadData(const char* name) {
    QFile file(QStringLiteral(VARLO_TEST_DATA_DIR "/viewers/") + QLatin1String(name));
    // If the file cannot be opened, the expectation fails and readAll returns nothing, so the
    // comparison that follows also fails.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(SourceHighlight, LanguagesByViewerId) {
    TSourceLanguage language{};
    // Ids 299 and 308 map to no language, and the call returns false. Ids 304 and 305 map to SQL
    // and INI.
    EXPECT_FALSE(SourceLanguageForViewerId(299, language));
    EXPECT_FALSE(SourceLanguageForViewerId(308, language));
    ASSERT_TRUE(SourceLanguageForViewerId(305, language));
    EXPECT_EQ(language, slIni);
    EXPECT_STREQ(SourceKind(language).DefaultExtension, ".ini");
    ASSERT_TRUE(SourceLanguageForViewerId(304, language));
    EXPECT_STREQ(SourceKind(language).Filter, "SQL Files (*.sql)|*.sql");
}

TEST(SourceHighlight, TokensPerLanguage) {
    struct Case {
        TSourceLanguage Language;
        QStringList Lines;
        QStringList Tokens;
    } cases[] = {
        {slSql, {"select Name from T where x = 'a''b' -- done"},
         {"k:select", "i:Name", "k:from", "i:T", "k:where", "i:x", "s:=", "str:'a''b'", "c:-- done"}},
        {slSql, {"/* one", "two */ GO"}, {"c:/* one", "c:two */", "i:GO"}},
        {slJavaScript, {"var s = \"a\\\"b\"; // c"}, {"k:var", "i:s", "s:=", "str:\"a\\\"b\"", "s:;", "c:// c"}},
        {slJavaScript, {"x = `a", "b` + 1"}, {"i:x", "s:=", "str:`a", "str:b`", "s:+"}},
        {slVbScript, {"Dim a ' note", "REM all", "x = \"q\"\"\""}, {"k:Dim", "i:a", "c:' note", "c:REM all", "i:x", "s:=", "str:\"q\"\"\""}},
        {slPerl, {"my $x = 'a'; # c", "=pod", "text", "=cut", "print"},
         {"k:my", "i:$x", "s:=", "str:'a'", "s:;", "c:# c", "c:=pod", "c:text", "c:=cut", "k:print"}},
        {slPython, {"def f(): # c", "\"\"\"doc", "end\"\"\" x"},
         {"k:def", "i:f", "s:(", "s:)", "s::", "c:# c", "str:\"\"\"doc", "str:end\"\"\"", "i:x"}},
        {slIni, {"[Section]", "; comment", "key = value"}, {"k:[Section]", "c:; comment", "i:key ", "s:=", "str: value"}},
        {slHtml, {"<a href=\"x\">t</a><!-- c", "-->"},
         {"s:<", "k:a", "i:href", "s:=", "str:\"x\"", "s:>", "s:</", "k:a", "s:>", "c:<!--", "c: c", "c:-->"}},
        {slXml, {"<r a='1'", "b=\"2\"/><![CDATA[<x>]]>"},
         {"s:<", "k:r", "i:a", "s:=", "str:'1'", "i:b", "s:=", "str:\"2\"", "s:/>", "s:<![CDATA[", "str:<x>]]>"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.Language, c.Lines), c.Tokens) << c.Lines.join(u'|').toStdString();
}

// Each line is an opener with no closer. Every token still has to end within the line's own
// length, for each language value from slHtml through slXml.
TEST(SourceHighlight, UnclosedConstructsNeverReadPastTheLine) {
    for (int language = slHtml; language <= slXml; ++language)
        for (const char* line : {"\"", "'", "<", "<a b=\"", "/*", "\"\"\"", "`", "<!--", "<![CDATA[", "[", "\\"}) {
            std::vector<TSourceToken> tokens;
            HighlightLine(TSourceLanguage(language), QString::fromLatin1(line), 0, tokens);
            for (const TSourceToken& token : tokens)
                EXPECT_LE(token.Start + token.Length, int(strlen(line)));
        }
}

TEST(SourceExport, HtmlAndRtfMatchTheGoldenFiles) {
    // The lines hold SQL comment text with angle brackets, a doubled quote inside a string and a
    // non-ASCII character. The title holds an ampersand. The golden files fix how each of these is
    // written out.
    const QStringList lines{"SELECT id FROM t -- x <y>", "WHERE n = 'it''s'", QString::fromUtf16(u"caf\u00E9")};
    EXPECT_EQ(ExportSourceToHtml(slSql, lines, "Varlo - Q&A").toUtf8(), ReadData("query.html"));
    EXPECT_EQ(ExportSourceToRtf(slSql, lines, "Varlo - Q&A"), ReadData("query.rtf"));
}

TEST(SourceExport, RtfEscapesItsControlCharacters) {
    const QByteArray rtf = ExportSourceToRtf(slIni, {"a={b}\\c\td"}, "t");
    EXPECT_NE(rtf.indexOf("\\{b\\}\\\\c\\tab d"), -1) << rtf.toStdString();
}

} // namespace
