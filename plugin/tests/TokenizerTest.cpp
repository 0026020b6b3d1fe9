/*
 * Tests VlTokenize, the keyword table functions and the Unicode category helpers. A parameterized
 * suite compares token kinds and texts for short inputs. Other tests check keyword lookup
 * regardless of case, 1-based positions, the EVlUnknownToken error with its line and column, and
 * that the tokens of every fixture join back into the exact text with contiguous positions. That
 * last check means blanks and comments come back as tokens and no character is dropped.
 */
#include "PluginTestUtil.h"

#include "VlTokenizer.h"
#include "VlUnicodeCategories.h"

#include <QStringList>

using namespace varlo::plugin;
using namespace varlo::plugin::test;

namespace {

struct TokenCase {
    const char* Text;
    std::vector<std::pair<TVlTokenType, const char*>> Tokens;
};

// Lets googletest show a case by its source text in failure messages.
void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << c.Text;
}

class TokenizerCases : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerCases, SplitsIntoKindsAndTexts) {
    const TokenCase& c = GetParam();
    const auto tokens = VlTokenize(QString::fromUtf8(c.Text));
    // The counts are compared first, so the index loop below cannot read past either vector.
    ASSERT_EQ(tokens.size(), c.Tokens.size()) << c.Text;
    for (size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].FTokenType, c.Tokens[i].first) << c.Text << " token " << i;
        EXPECT_EQ(tokens[i].FText, QString::fromUtf8(c.Tokens[i].second)) << c.Text << " token " << i;
    }
}

// Notable splits: "1x" gives a number then an identifier, a doubled quote stays inside one string,
// a compiler directive in braces is a brace comment, and double-quoted text is an assembler
// string.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TokenizerCases,
    ::testing::Values(
        // The last token of a text is returned too.
        TokenCase{"a:=b<>c",
                  {{ttIdentifier, "a"},
                   {ttAssignment, ":="},
                   {ttIdentifier, "b"},
                   {ttUnequal, "<>"},
                   {ttIdentifier, "c"}}},
        TokenCase{"_x1 1x",
                  {{ttIdentifier, "_x1"}, {ttWhitespace, " "}, {ttNumber, "1"}, {ttIdentifier, "x"}}},
        TokenCase{"Résumé", {{ttIdentifier, "Résumé"}}},
        TokenCase{"$FF 3.14 1..9",
                  {{ttNumber, "$FF"},
                   {ttWhitespace, " "},
                   {ttNumber, "3.14"},
                   {ttWhitespace, " "},
                   {ttNumber, "1..9"}}},
        TokenCase{"#13#10#$0D", {{ttChar, "#13"}, {ttChar, "#10"}, {ttChar, "#"}, {ttNumber, "$0D"}}},
        TokenCase{"{ a } (* b *) // c\nx",
                  {{ttBraceComment, "{ a }"},
                   {ttWhitespace, " "},
                   {ttBracketComment, "(* b *)"},
                   {ttWhitespace, " "},
                   {ttInlineComment, "// c"},
                   {ttWhitespace, "\n"},
                   {ttIdentifier, "x"}}},
        TokenCase{"{$R+}(**)", {{ttBraceComment, "{$R+}"}, {ttBracketComment, "(**)"}}},
        TokenCase{"'it''s' 'a'", {{ttString, "'it''s'"}, {ttWhitespace, " "}, {ttString, "'a'"}}},
        TokenCase{"\"mov\"", {{ttAssemblerString, "\"mov\""}}},
        TokenCase{";=,()[]:.-*^@<+>/",
                  {{ttSemicolon, ";"},
                   {ttEqualSign, "="},
                   {ttComma, ","},
                   {ttOpenParenthese, "("},
                   {ttCloseParenthese, ")"},
                   {ttOpenBracket, "["},
                   {ttCloseBracket, "]"},
                   {ttColon, ":"},
                   {ttPeriod, "."},
                   {ttMinusDash, "-"},
                   {ttAsterisk, "*"},
                   {ttPointerOperator, "^"},
                   {ttAt, "@"},
                   {ttLesserThan, "<"},
                   {ttPlus, "+"},
                   {ttGreaterThan, ">"},
                   {ttSlash, "/"}}},
        // Unterminated comments and strings run to the end of the text, without an error.
        TokenCase{"x { open", {{ttIdentifier, "x"}, {ttWhitespace, " "}, {ttBraceComment, "{ open"}}},
        TokenCase{"'open", {{ttString, "'open"}}},
        TokenCase{"(* open *", {{ttBracketComment, "(* open *"}}}));

TEST(Tokenizer, KeywordsIgnoreCaseAndKeepTheirText) {
    const auto tokens = VlTokenize(QStringLiteral("Begin END resourcestring DispInterface Beginning"));
    // The nine tokens are five words and four blanks. Keywords keep their original spelling in
    // FText, and "Beginning" stays an identifier because the whole word must match.
    ASSERT_EQ(tokens.size(), 9u);
    EXPECT_EQ(tokens[0].FTokenType, ttKeyword);
    EXPECT_EQ(tokens[0].FKeywordType, ktBegin);
    EXPECT_EQ(tokens[0].FText, QStringLiteral("Begin"));
    EXPECT_EQ(tokens[2].FKeywordType, ktEnd);
    EXPECT_EQ(tokens[4].FKeywordType, ktResourcestring);
    EXPECT_EQ(tokens[6].FKeywordType, ktDispinterface);
    EXPECT_EQ(tokens[8].FTokenType, ttIdentifier);
    EXPECT_EQ(tokens[8].FKeywordType, ktNone);
}

TEST(Tokenizer, EveryKeywordMapsToItsOrdinal) {
    // Round-trips every ordinal from 1 to kVlKeywordCount through its text in upper case. Each
    // text must map back to its own ordinal, which also shows that lookup ignores case.
    for (int i = 1; i <= kVlKeywordCount; ++i) {
        const auto kw = static_cast<TVlKeywordType>(i);
        const QString text = VlKeywordText(kw);
        EXPECT_EQ(VlKeywordOf(text.toUpper()), kw) << text.toStdString();
    }
    EXPECT_EQ(VlKeywordText(ktAbstract), QStringLiteral("abstract"));
    EXPECT_EQ(VlKeywordText(ktXor), QStringLiteral("xor"));
    EXPECT_EQ(VlKeywordOf(QStringLiteral("winapi")), ktWinapi);
}

TEST(Tokenizer, PositionsColumnsAndLinesCountFromOne) {
    const auto tokens = VlTokenize(QStringLiteral("a\r\nb;"));
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[2].FText, QStringLiteral("b"));
    EXPECT_EQ(tokens[2].FP, 4);
    EXPECT_EQ(tokens[2].FY, 2);
    EXPECT_EQ(tokens[2].FX, 1);
    EXPECT_EQ(tokens[3].FP, 5);
    EXPECT_EQ(tokens[3].FX, 2);
    // Columns count UTF-16 code units: the emoji is two.
    const auto wide = VlTokenize(QStringLiteral("'\U0001F600' x"));
    EXPECT_EQ(wide.back().FX, 6);
    EXPECT_EQ(wide.back().FP, 6);
}

TEST(Tokenizer, UnknownCharacterStops) {
    try {
        VlTokenize(QStringLiteral("x\r\n  a ! y"));
        FAIL() << "no error";
    } catch (const EVlUnknownToken& e) {
        EXPECT_STREQ(e.what(), "Unknown token: !");
        EXPECT_EQ(e.Line(), 2);
        EXPECT_EQ(e.Column(), 5);
    }
    // Ampersand, question mark, backslash and the multiplication sign are all rejected as well.
    for (const char* text : {"&Begin", "a ? b", "a \\ b", "x := 3 \xC3\x97 4"}) {
        EXPECT_THROW(VlTokenize(QString::fromUtf8(text)), EVlUnknownToken) << text;
    }
}

TEST(Tokenizer, EmptyTextGivesNoTokens) {
    EXPECT_TRUE(VlTokenize(QString()).empty());
}

TEST(Tokenizer, TokensGiveTheFixturesBackExactly) {
    for (const char* name :
         {"Shapes.pas", "Conditional.pas", "AsmInline.pas", "Unicode.pas", "Instrumented.pas"}) {
        const QString text = ReadFixture(QString::fromUtf8(name));
        ASSERT_FALSE(text.isEmpty());
        QString joined;
        // Each token must start right where the previous one ended.
        int32_t expected = 1;
        for (const auto& token : VlTokenize(text)) {
            EXPECT_EQ(token.FP, expected) << name;
            expected += static_cast<int32_t>(token.FText.size());
            joined += token.FText;
        }
        EXPECT_EQ(joined, text) << name;
    }
}

TEST(UnicodeCategories, LettersAndDigitsFollowTheGeneralCategory) {
    struct Case {
        char16_t C;
        bool Letter;
        bool LetterOrDigit;
    };
    const Case cases[] = {
        {u'a', true, true},        {u'Z', true, true},
        {u'0', false, true},       {u'_', false, false},
        {u'\u00E9', true, true},   {u'\u01C5', true, true},
        {u'\u02B0', true, true},                            // Lt, Lm
        {u'\u4E2D', true, true},   {u'\uAC00', true, true}, // Lo inside First/Last ranges
        {u'\u0663', false, true},                           // Arabic-Indic digit 3 (Nd)
        {u'\u2167', false, false},                          // Roman numeral (Nl)
        {u'\u00D7', false, false}, {u'\u0301', false, false},
        {u' ', false, false},      {char16_t(0xD83D), false, false},
        {u'\uFFFF', false, false}, // surrogate, non-character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VlIsLetter(c.C), c.Letter) << std::hex << int(c.C);
        EXPECT_EQ(VlIsLetterOrDigit(c.C), c.LetterOrDigit) << std::hex << int(c.C);
    }
    // VlCategoriesOf returns a bit mask with one bit per category, and the no-break space has only
    // the Zs bit.
    EXPECT_EQ(VlCategoriesOf(u'\u00A0'), uint64_t(1) << ucZs);
}

} // namespace
