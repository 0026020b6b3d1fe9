/*
 * Splits Pascal source into tokens that together spell out the whole text, comments and whitespace
 * included. TVlTokenizer keeps one character of lookahead: NextChar loads FChar and advances
 * position, line and column, and AppendChar moves FChar into the current token. GetNextToken
 * chooses the token kind from FChar and, where needed, the character after it (NextIs), then reads
 * until that kind ends. Initialize must run before GetNextToken. Identifiers are looked up in a
 * sorted keyword table by binary search, and their characters are classed by the Unicode category
 * lookup.
 */
#include "VlTokenizer.h"

#include "VlUnicodeCategories.h"

#include <algorithm>
#include <array>

namespace varlo::plugin {

namespace {

// Must stay in ascending code-unit order and in the enumerators' order, because VlKeywordOf
// binary-searches it and maps table index i to enumerator i + 1.
const std::array<const char16_t*, kVlKeywordCount> kKeywords = {
    u"abstract",
    u"and",
    u"array",
    u"as",
    u"asm",
    u"assembler",
    u"assembly",
    u"at",
    u"begin",
    u"case",
    u"cdecl",
    u"class",
    u"const",
    u"constructor",
    u"contains",
    u"default",
    u"deprecated",
    u"destructor",
    u"dispid",
    u"dispinterface",
    u"div",
    u"do",
    u"downto",
    u"dynamic",
    u"else",
    u"end",
    u"except",
    u"experimental",
    u"export",
    u"exports",
    u"external",
    u"far",
    u"field",
    u"file",
    u"final",
    u"finalization",
    u"finally",
    u"for",
    u"forward",
    u"function",
    u"goto",
    u"helper",
    u"if",
    u"ilcode",
    u"implementation",
    u"implements",
    u"in",
    u"index",
    u"inherited",
    u"initialization",
    u"inline",
    u"interface",
    u"is",
    u"label",
    u"library",
    u"local",
    u"message",
    u"method",
    u"mod",
    u"module",
    u"name",
    u"near",
    u"nil",
    u"nodefault",
    u"not",
    u"object",
    u"of",
    u"on",
    u"or",
    u"out",
    u"overload",
    u"override",
    u"package",
    u"packed",
    u"param",
    u"pascal",
    u"platform",
    u"private",
    u"procedure",
    u"program",
    u"property",
    u"protected",
    u"public",
    u"published",
    u"raise",
    u"read",
    u"readonly",
    u"record",
    u"register",
    u"reintroduce",
    u"repeat",
    u"requires",
    u"resident",
    u"resourcestring",
    u"return",
    u"safecall",
    u"sealed",
    u"set",
    u"shl",
    u"shr",
    u"static",
    u"stdcall",
    u"stored",
    u"string",
    u"then",
    u"threadvar",
    u"to",
    u"try",
    u"type",
    u"unit",
    u"until",
    u"uses",
    u"var",
    u"varargs",
    u"virtual",
    u"while",
    u"winapi",
    u"with",
    u"write",
    u"writeonly",
    u"xor",
};

bool IsIdentStart(char16_t c) {
    return c == u'_' || VlIsLetter(c);
}
bool IsIdentChar(char16_t c) {
    return c == u'_' || VlIsLetterOrDigit(c);
}
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
bool IsDecimal(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsHexLetter(char16_t c) {
    return (c >= u'A' && c <= u'G') || (c >= u'a' && c <= u'g');
}
// Numbers read on over digits, '.' and these letters, so "1.5" and "$FF" are each one token.
bool IsNumberChar(char16_t c) {
    return IsDecimal(c) || c == u'.' || IsHexLetter(c);
}
bool IsCharCodeChar(char16_t c) {
    return IsDecimal(c) || IsHexLetter(c);
}

// Only reached after the two-character tokens were ruled out, so '(' here is not "(*", ':' is not
// ":=" and '/' is not "//".
TVlTokenType SingleCharToken(char16_t c) {
    switch (c) {
    case u';':
        return ttSemicolon;
    case u'=':
        return ttEqualSign;
    case u',':
        return ttComma;
    case u'(':
        return ttOpenParenthese;
    case u')':
        return ttCloseParenthese;
    case u'[':
        return ttOpenBracket;
    case u']':
        return ttCloseBracket;
    case u':':
        return ttColon;
    case u'.':
        return ttPeriod;
    case u'-':
        return ttMinusDash;
    case u'*':
        return ttAsterisk;
    case u'^':
        return ttPointerOperator;
    case u'@':
        return ttAt;
    case u'<':
        return ttLesserThan;
    case u'>':
        return ttGreaterThan;
    case u'+':
        return ttPlus;
    case u'/':
        return ttSlash;
    default:
        return ttUnknown;
    }
}

} // namespace

QString VlKeywordText(TVlKeywordType keyword) {
    // Enumerator n maps to table entry n - 1; ktNone and values past the last keyword give an
    // empty string.
    if (keyword == ktNone || keyword > kVlKeywordCount) {
        return {};
    }
    return QString::fromUtf16(kKeywords[keyword - 1]);
}

TVlKeywordType VlKeywordOf(const QString& word) {
    // Keywords are ASCII, so ASCII lower-casing is the language's own rule.
    if (word.isEmpty() || word.size() > 14) {
        return ktNone;
    }
    QString lower = word;
    for (auto& ch : lower) {
        if (ch >= u'A' && ch <= u'Z') {
            ch = QChar(ch.unicode() + 32);
        }
    }
    // Non-ASCII letters stay as they are and so never match; "Begin" becomes "begin", is found at
    // index 8 and gives enumerator 9, ktBegin.
    auto it = std::lower_bound(kKeywords.begin(), kKeywords.end(), lower,
                               [](const char16_t* k, const QString& w) { return QStringView(k) < w; });
    if (it != kKeywords.end() && QStringView(*it) == lower) {
        return static_cast<TVlKeywordType>(it - kKeywords.begin() + 1);
    }
    return ktNone;
}

void TVlTokenizer::Initialize(const QString& text) {
    FText = text;
    FLength = static_cast<int32_t>(text.size());
    FPosition = 0;
    FLine = 1;
    FColumn = 0;
    FLastWasLineFeed = false;
    FAtEnd = false;
    // Loads the first character; on an empty text this sets FAtEnd, so the first GetNextToken
    // returns false.
    NextChar();
}

void TVlTokenizer::NextChar() {
    if (FPosition >= FLength) {
        FAtEnd = true;
        return;
    }
    ++FPosition;
    FChar = FText.at(FPosition - 1).unicode();
    if (FLastWasLineFeed) {
        ++FLine;
        FColumn = 0;
    }
    ++FColumn;
    FLastWasLineFeed = FChar == u'\n';
}

void TVlTokenizer::AppendChar() {
    FToken.FText.append(QChar(FChar));
    NextChar();
}

// Peeks at the character after FChar without consuming it.
bool TVlTokenizer::NextIs(char16_t c) const {
    return !FAtEnd && FPosition < FLength && FText.at(FPosition).unicode() == c;
}

void TVlTokenizer::ReadWhile(bool (*accept)(char16_t)) {
    while (!FAtEnd && accept(FChar)) {
        AppendChar();
    }
}

bool TVlTokenizer::GetNextToken() {
    if (FAtEnd) {
        return false;
    }
    // Position, column and line are taken from FChar before anything is read, so they mark the
    // token's first character.
    FToken = TVlTokenObject{FPosition, QString(), ktNone, ttUnknown, FColumn, FLine};
    const char16_t c = FChar;
    if (IsIdentStart(c)) {
        FToken.FTokenType = ttIdentifier;
        ReadWhile(IsIdentChar);
        // The token text keeps the source's case; only FKeywordType says which keyword it is.
        FToken.FKeywordType = VlKeywordOf(FToken.FText);
        if (FToken.FKeywordType != ktNone) {
            FToken.FTokenType = ttKeyword;
        }
    } else if (IsBlank(c)) {
        FToken.FTokenType = ttWhitespace;
        ReadWhile(IsBlank);
    } else if (c == u'/' && NextIs(u'/')) {
        FToken.FTokenType = ttInlineComment;
        ReadWhile([](char16_t x) { return x != u'\r' && x != u'\n'; });
    } else if (c == u'{') {
        FToken.FTokenType = ttBraceComment;
        ReadWhile([](char16_t x) { return x != u'}'; });
        // An unclosed brace comment runs to the end of the text; otherwise the closing brace is
        // taken in too.
        if (!FAtEnd) {
            AppendChar();
        }
    } else if (c == u'(' && NextIs(u'*')) {
        FToken.FTokenType = ttBracketComment;
        AppendChar();
        AppendChar();
        // Stops at a '*' that is followed by ')', and both are appended so the comment ends with
        // "*)".
        while (!FAtEnd && !(FChar == u'*' && NextIs(u')'))) {
            AppendChar();
        }
        if (!FAtEnd) {
            AppendChar();
            AppendChar();
        }
    } else if (c == u':' && NextIs(u'=')) {
        FToken.FTokenType = ttAssignment;
        AppendChar();
        AppendChar();
    } else if (c == u'<' && NextIs(u'>')) {
        FToken.FTokenType = ttUnequal;
        AppendChar();
        AppendChar();
    } else if (c == u'$' || IsDecimal(c)) {
        FToken.FTokenType = ttNumber;
        AppendChar();
        ReadWhile(IsNumberChar);
    } else if (c == u'"') {
        FToken.FTokenType = ttAssemblerString;
        AppendChar();
        ReadWhile([](char16_t x) { return x != u'"'; });
        if (!FAtEnd) {
            AppendChar();
        }
    } else if (c == u'\'') {
        FToken.FTokenType = ttString;
        AppendChar();
        // A doubled quote stands for one quote inside the string. The first is appended in the
        // branch and the second at the loop's end, so 'it''s' is read as one token.
        while (!FAtEnd) {
            if (FChar == u'\'') {
                const bool doubled = NextIs(u'\'');
                AppendChar();
                if (!doubled) {
                    break;
                }
            }
            AppendChar();
        }
    } else if (c == u'#') {
        FToken.FTokenType = ttChar;
        AppendChar();
        ReadWhile(IsCharCodeChar);
    } else if (const TVlTokenType single = SingleCharToken(c); single != ttUnknown) {
        FToken.FTokenType = single;
        AppendChar();
    } else {
        // FLine and FColumn still point at the offending character, because nothing has been read
        // for this token.
        throw EVlUnknownToken(("Unknown token: " + QString(QChar(c))).toStdString(), FLine, FColumn);
    }
    return true;
}

// Each token is copied out before the next call overwrites the tokenizer's current one.
std::vector<TVlTokenObject> VlTokenize(const QString& text) {
    std::vector<TVlTokenObject> tokens;
    TVlTokenizer tokenizer;
    tokenizer.Initialize(text);
    while (tokenizer.GetNextToken()) {
        tokens.push_back(tokenizer.Token());
    }
    return tokens;
}

} // namespace varlo::plugin
