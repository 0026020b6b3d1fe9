/*
 * Splits source text into coloured tokens for several languages and exports it as HTML or RTF.
 * HighlightLine takes one line and the state the previous line ended in, appends tokens, and
 * returns the state for the next line, so comments and strings can span lines. Markup and INI
 * lines have their own walkers. The other languages share HighlightCode, which is driven by a
 * TCodeRules row and by keywords read from a resource file. ForEachRun feeds each line's tokens,
 * and the gaps between them, to the two exporters, which map token kinds to colours.
 */
#include "console/SourceHighlightUnit.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("SourceHighlight");

namespace console {

namespace {

// Line states passed from one line to the next: code languages use 0 to 5 and markup uses 10 to
// 14, with 0 meaning nothing is open.
enum : int {
    stNormal = 0,
    stBlockComment = 1,
    stTripleDouble = 2,
    stTripleSingle = 3,
    stTemplate = 4,
    stPod = 5,
    stMarkupComment = 10,
    stTag = 11,
    stTagDouble = 12,
    stTagSingle = 13,
    stCData = 14,
};

// What a code language has besides comments and quotes, or-ed.
enum TCodeOption : int {
    coNoCase = 1 << 0,       // keywords match without case
    coDoubledQuote = 1 << 1, // "" inside a string (else a backslash escapes)
    coTripleQuotes = 1 << 2, // Python
    coTemplate = 1 << 3,     // JavaScript back-quoted strings over lines
    coPod = 1 << 4,          // Perl documentation blocks
    coSigils = 1 << 5,       // Perl variables
    coRemComment = 1 << 6,   // VBScript
};

// What HighlightCode needs to know of a language; markup and INI files have walkers of their own.
struct TCodeRules {
    TSourceLanguage Language;
    QSet<QString> Keywords;
    QStringView LineComment;
    QStringView BlockOpen, BlockClose; // empty: no block comments
    QStringView Quotes;                // characters that open a one-line string
    int Options;

    // True when the option's bit is set in Options.
    bool Has(TCodeOption option) const {
        return (Options & option) != 0;
    }
};

// A language's line of the keyword lists (SourceKeywords.txt): its name, then its words.
QSet<QString> Keywords(const char* language) {
    // The resource is read once into a static map from language name to word set. Lines starting
    // with # are skipped, and a missing file leaves every list empty, so all words then count as
    // identifiers.
    static const QHash<QString, QSet<QString>> lists = [] {
        QHash<QString, QSet<QString>> read;
        QFile file(QStringLiteral(":/console/SourceKeywords.txt"));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QStringList words = QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
                if (!words.isEmpty() && !words.front().startsWith(u'#'))
                    read.insert(words.front(), QSet<QString>(words.begin() + 1, words.end()));
            }
        return read;
    }();
    // An unknown language name yields an empty set.
    return lists.value(QLatin1String(language));
}

// The rows are built once, on the first call; a language with no row falls back to the last row.
const TCodeRules& Rules(TSourceLanguage language) {
    // clang-format off
    static const TCodeRules rules[] = {
        // language    keywords                line   block comment quotes   options
        {slJavaScript, Keywords("JavaScript"), u"//", u"/*", u"*/", u"\"'",  coTemplate},
        {slVbScript,   Keywords("VBScript"),   u"'",  u"",   u"",   u"\"",   coNoCase | coDoubledQuote | coRemComment},
        {slPerl,       Keywords("Perl"),       u"#",  u"",   u"",   u"\"'`", coPod | coSigils},
        {slSql,        Keywords("SQL"),        u"--", u"/*", u"*/", u"'\"",  coNoCase | coDoubledQuote},
        {slPython,     Keywords("Python"),     u"#",  u"",   u"",   u"\"'",  coTripleQuotes},
    };
    // clang-format on
    for (const TCodeRules& r : rules)
        if (r.Language == language)
            return r;
    return rules[std::size(rules) - 1];
}

bool IsWordStart(QChar c) {
    return c.isLetter() || c == u'_';
}

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

class TLineScanner {
public:
    TLineScanner(QStringView line, std::vector<TSourceToken>& tokens) : FLine(line), FTokens(tokens) {
    }

    // Empty or reversed ranges add no token, so callers may pass zero-length spans.
    void Add(qsizetype start, qsizetype end, TTokenKind kind) {
        if (end > start)
            FTokens.push_back({int32_t(start), int32_t(end - start), kind});
    }
    bool At(qsizetype i, QStringView text) const {
        return FLine.mid(i).startsWith(text);
    }
    bool AtCaseless(qsizetype i, QStringView text) const {
        return FLine.mid(i).startsWith(text, Qt::CaseInsensitive);
    }
    qsizetype Size() const {
        return FLine.size();
    }
    QChar operator[](qsizetype i) const {
        return FLine[i];
    }
    QStringView Mid(qsizetype start, qsizetype length) const {
        return FLine.mid(start, length);
    }
    // A token of kind from start to just past the first close found from from on, or to the
    // line's end when there is none (false: the token goes on in the next line). next is
    // where the line goes on.
    bool AddClosed(qsizetype start, qsizetype from, QStringView close, TTokenKind kind, qsizetype& next) {
        // Used for closers that may come on this line or a later one. If close is not found, the
        // token runs to the line's end and the caller keeps its state open.
        const qsizetype end = FLine.indexOf(close, from);
        next = end < 0 ? FLine.size() : end + close.size();
        Add(start, next, kind);
        return end >= 0;
    }

private:
    QStringView FLine;
    std::vector<TSourceToken>& FTokens;
};

// The end of a string opened before i (i is just past the opening quote): the index after the
// closing quote, or the line's size when the string runs on.
qsizetype StringEnd(const TLineScanner& s, qsizetype i, QChar quote, bool doubled, bool& closed) {
    // A backslash skips itself and the next character, except where doubled quotes are the escape.
    // In SQL, 'it''s' scanned from 1 skips the '' pair at 3 and returns 7, just past the last
    // quote.
    while (i < s.Size()) {
        if (!doubled && s[i] == u'\\') {
            i += 2;
            continue;
        }
        if (s[i] == quote) {
            if (doubled && i + 1 < s.Size() && s[i + 1] == quote) {
                i += 2;
                continue;
            }
            closed = true;
            return i + 1;
        }
        ++i;
    }
    closed = false;
    return s.Size();
}

int HighlightCode(const TCodeRules& rules, QStringView line, int state, std::vector<TSourceToken>& tokens) {
    TLineScanner s(line, tokens);
    const qsizetype n = s.Size();
    qsizetype i = 0;
    // Inside Perl POD every line is a comment; a line starting with =cut is the last one and
    // returns to the normal state.
    if (state == stPod) {
        if (line.startsWith(u"=cut")) {
            s.Add(0, n, tkComment);
            return stNormal;
        }
        s.Add(0, n, tkComment);
        return stPod;
    }
    // A block comment, triple-quoted string or template left open by the previous line is closed
    // first; if it does not close on this line, the whole line belongs to it.
    if (state == stBlockComment) {
        if (!s.AddClosed(0, 0, rules.BlockClose, tkComment, i))
            return stBlockComment;
    } else if (state == stTripleDouble || state == stTripleSingle) {
        const QString close = state == stTripleDouble ? QStringLiteral("\"\"\"") : QStringLiteral("'''");
        if (!s.AddClosed(0, 0, close, tkString, i))
            return state;
    } else if (state == stTemplate) {
        bool closed = false;
        i = StringEnd(s, 0, u'`', false, closed);
        s.Add(0, i, tkString);
        if (!closed)
            return stTemplate;
    }
    // A POD block starts only at column 0, with = followed by a letter, and only when no
    // carried-over construct used up part of the line.
    if (rules.Has(coPod) && i == 0 && n > 1 && line[0] == u'=' && line[1].isLetter()) {
        s.Add(0, n, tkComment);
        return line.startsWith(u"=cut") ? stNormal : stPod;
    }
    while (i < n) {
        const QChar c = s[i];
        bool lineComment = s.At(i, rules.LineComment);
        // VBScript's rem counts only as a whole word, in any case: "REM x" starts a comment but
        // "remark" does not.
        if (rules.Has(coRemComment) && s.AtCaseless(i, u"rem") && (i + 3 == n || !IsWordChar(s[i + 3])) &&
            (i == 0 || !IsWordChar(s[i - 1])))
            lineComment = true;
        if (lineComment) {
            s.Add(i, n, tkComment);
            return stNormal;
        }
        if (!rules.BlockOpen.isEmpty() && s.At(i, rules.BlockOpen)) {
            if (!s.AddClosed(i, i + rules.BlockOpen.size(), rules.BlockClose, tkComment, i))
                return stBlockComment;
            continue;
        }
        // Triple quotes are tested before single quotes, so """ is not read as an empty string
        // followed by a quote.
        if (rules.Has(coTripleQuotes) && (s.At(i, u"\"\"\"") || s.At(i, u"'''"))) {
            const QStringView quote = s.Mid(i, 3);
            if (!s.AddClosed(i, i + 3, quote, tkString, i))
                return quote[0] == u'"' ? stTripleDouble : stTripleSingle;
            continue;
        }
        if (rules.Has(coTemplate) && c == u'`') {
            bool closed = false;
            const qsizetype end = StringEnd(s, i + 1, c, false, closed);
            s.Add(i, end, tkString);
            if (!closed)
                return stTemplate;
            i = end;
            continue;
        }
        // Ordinary quotes end at the line: an unclosed string is coloured to the line's end, but
        // the next line starts in the normal state.
        if (rules.Quotes.contains(c)) {
            bool closed = false;
            const qsizetype end = StringEnd(s, i + 1, c, rules.Has(coDoubledQuote), closed);
            s.Add(i, end, tkString);
            i = end;
            continue;
        }
        // A sigil counts only before a letter or underscore, so "$name" and "@list" are
        // identifiers while in "5 % 3" the % stays a symbol.
        if (rules.Has(coSigils) && (c == u'$' || c == u'@' || c == u'%') && i + 1 < n &&
            IsWordStart(s[i + 1])) {
            qsizetype end = i + 1;
            while (end < n && IsWordChar(s[end]))
                ++end;
            s.Add(i, end, tkIdentifier);
            i = end;
            continue;
        }
        if (IsWordStart(c)) {
            qsizetype end = i;
            while (end < n && IsWordChar(s[end]))
                ++end;
            QString word = s.Mid(i, end - i).toString();
            // With coNoCase the word is lowered before lookup, so those languages' keyword lists
            // match only if written in lower case.
            if (rules.Has(coNoCase))
                word = word.toLower();
            s.Add(i, end, rules.Keywords.contains(word) ? tkKeyword : tkIdentifier);
            i = end;
            continue;
        }
        if (c.isDigit()) {
            qsizetype end = i;
            // A number takes the letters, digits, underscores and dots after it, so "3.14e5" is
            // skipped as one run.
            while (end < n && (IsWordChar(s[end]) || s[end] == u'.'))
                ++end;
            i = end; // numbers keep the text colour
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Any other character, such as an operator or a bracket, becomes a one-character symbol.
        s.Add(i, i + 1, tkSymbol);
        ++i;
    }
    return stNormal;
}

// HTML and XML: tags, attributes, comments; XML also CDATA sections.
int HighlightMarkup(bool xml, QStringView line, int state, std::vector<TSourceToken>& tokens) {
    TLineScanner s(line, tokens);
    const qsizetype n = s.Size();
    qsizetype i = 0;
    while (i < n) {
        // An open comment or CDATA section is closed first, and the rest of the line after the
        // closer is scanned afresh.
        if (state == stMarkupComment || state == stCData) {
            const QStringView close = state == stMarkupComment ? u"-->" : u"]]>";
            const TTokenKind kind = state == stMarkupComment ? tkComment : tkString;
            if (!s.AddClosed(i, i, close, kind, i))
                return state;
            state = stNormal;
            continue;
        }
        if (state == stTagDouble || state == stTagSingle) {
            const QChar quote = state == stTagDouble ? u'"' : u'\'';
            if (!s.AddClosed(i, i, QStringView(&quote, 1), tkString, i))
                return state;
            state = stTag;
            continue;
        }
        if (state == stTag) {
            const QChar c = s[i];
            // ">", "/>" and "?>" end the tag; the last two are added as a single two-character
            // symbol.
            if (c == u'>' || (c == u'/' && i + 1 < n && s[i + 1] == u'>') || (c == u'?' && i + 1 < n && s[i + 1] == u'>')) {
                const qsizetype end = c == u'>' ? i + 1 : i + 2;
                s.Add(i, end, tkSymbol);
                i = end;
                state = stNormal;
            } else if (c == u'"' || c == u'\'') {
                // The state is set before scanning, so an attribute value that runs past the line
                // continues into the next one.
                state = c == u'"' ? stTagDouble : stTagSingle;
                if (!s.AddClosed(i, i + 1, QStringView(&c, 1), tkString, i))
                    return state;
                state = stTag;
            } else if (c == u'=') {
                s.Add(i, i + 1, tkSymbol);
                ++i;
            } else if (c.isSpace()) {
                ++i;
            } else {
                qsizetype end = i;
                while (end < n && !s[end].isSpace() && s[end] != u'=' && s[end] != u'>' && s[end] != u'/' &&
                       s[end] != u'"' && s[end] != u'\'')
                    ++end;
                // A character that stops the name at once, such as a lone /, is taken on its own
                // so the loop always moves on.
                if (end == i)
                    ++end;
                s.Add(i, end, tkIdentifier);
                i = end;
            }
            continue;
        }
        // Text between tags keeps the text colour.
        const qsizetype open = line.indexOf(u'<', i);
        if (open < 0)
            return stNormal;
        i = open;
        // Comments are checked before ordinary tags; otherwise <!-- would be read as a <! symbol
        // followed by a name of dashes.
        if (s.At(i, u"<!--")) {
            state = stMarkupComment;
            s.Add(i, i + 4, tkComment);
            i += 4;
            continue;
        }
        if (xml && s.At(i, u"<![CDATA[")) {
            state = stCData;
            s.Add(i, i + 9, tkSymbol);
            i += 9;
            continue;
        }
        // The opener may include /, ? or !, as in </a> or <?xml, and the name may contain :, - and
        // ., as in xsl:template. For <a href="x"> the tokens are: < symbol, a keyword, href
        // identifier, = symbol, "x" string, > symbol.
        qsizetype end = i + 1;
        if (end < n && (s[end] == u'/' || s[end] == u'?' || s[end] == u'!'))
            ++end;
        s.Add(i, end, tkSymbol);
        i = end;
        qsizetype nameEnd = i;
        while (nameEnd < n && (IsWordChar(s[nameEnd]) || s[nameEnd] == u':' || s[nameEnd] == u'-' || s[nameEnd] == u'.'))
            ++nameEnd;
        s.Add(i, nameEnd, tkKeyword);
        i = nameEnd;
        state = stTag;
    }
    return state;
}

void HighlightIni(QStringView line, std::vector<TSourceToken>& tokens) {
    TLineScanner s(line, tokens);
    qsizetype i = 0;
    // INI lines carry no state; leading blanks are skipped and an empty line adds nothing.
    while (i < s.Size() && s[i].isSpace())
        ++i;
    if (i == s.Size())
        return;
    if (s[i] == u';' || s[i] == u'#') {
        s.Add(i, s.Size(), tkComment);
        return;
    }
    // A section header is coloured up to its ], or to the line's end if there is none.
    if (s[i] == u'[') {
        const qsizetype close = line.indexOf(u']', i);
        const qsizetype end = close < 0 ? s.Size() : close + 1;
        s.Add(i, end, tkKeyword);
        return;
    }
    // The key runs up to the first =, including any spaces before it, and everything after is the
    // value: "name = a=b" gives key "name ", symbol =, and value " a=b".
    const qsizetype equals = line.indexOf(u'=', i);
    if (equals < 0) {
        s.Add(i, s.Size(), tkIdentifier);
        return;
    }
    s.Add(i, equals, tkIdentifier);
    s.Add(equals, equals + 1, tkSymbol);
    s.Add(equals + 1, s.Size(), tkString);
}

// The low byte is taken as red and the high byte as blue: 0x808000 gives #008080.
QString HtmlColor(varlo::TVlColor color) {
    return QStringLiteral("#%1%2%3")
        .arg(color & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((color >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((color >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// The tokens of every line, with the gaps as plain runs (kind -1).
template <typename Run>
void ForEachRun(TSourceLanguage language, const QStringList& lines, Run run, std::function<void()> lineEnd) {
    // The state starts at 0 (stNormal) and is threaded through the lines. Tokens are pushed in
    // line order, so the spans between them are the plain runs.
    int state = 0;
    std::vector<TSourceToken> tokens;
    for (const QString& line : lines) {
        tokens.clear();
        state = HighlightLine(language, line, state, tokens);
        qsizetype at = 0;
        for (const TSourceToken& token : tokens) {
            if (token.Start > at)
                run(QStringView(line).mid(at, token.Start - at), -1);
            run(QStringView(line).mid(token.Start, token.Length), int(token.Kind));
            at = token.Start + token.Length;
        }
        if (at < line.size())
            run(QStringView(line).mid(at), -1);
        lineEnd();
    }
}

void AppendRtfText(QByteArray& out, QStringView text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u >= 32 && u < 128) {
            out += char(u);
        } else if (u >= 128) {
            out += "\\u" + QByteArray::number(int(int16_t(u))) + '?';
        }
    }
}

} // namespace

bool SourceLanguageForViewerId(uint32_t viewerId, TSourceLanguage& language) {
    // Viewer ids 300 to 307 map to languages 0 to 7; for any other id, language is left unchanged
    // and false is returned.
    if (viewerId < 300 || viewerId > 307)
        return false;
    language = TSourceLanguage(viewerId - 300);
    return true;
}

const TSourceKind& SourceKind(TSourceLanguage language) {
    static const TSourceKind kinds[] = {
        {".html", "HTML Document (*.htm,*.html)|*.htm;*.html"},
        {".js", "Javascript Files (*.js)|*.js"},
        {".vbs", "VBScript Files (*.vbs)|*.vbs"},
        {".pl", "Perl Files (*.pl,*.pm,*.cgi)|*.pl;*.pm;*.cgi"},
        {".sql", "SQL Files (*.sql)|*.sql"},
        {".ini", "INI Files (*.ini)|*.ini"},
        {".py", "Python Files (*.py)|*.py"},
        {".xml", "XML Document (*.xml,*.xsd,*.xsl,*.xslt,*.dtd)|*.xml;*.xsd;*.xsl;*.xslt;*.dtd"},
    };
    // The table is indexed by the language value, so its rows must stay in TSourceLanguage order.
    return kinds[language];
}

int HighlightLine(TSourceLanguage language, QStringView line, int state, std::vector<TSourceToken>& tokens) {
    switch (language) {
    case slHtml:
    case slXml:
        return HighlightMarkup(language == slXml, line, state, tokens);
    case slIni:
        // INI lines never span, so the next line always starts in stNormal.
        HighlightIni(line, tokens);
        return stNormal;
    default:
        return HighlightCode(Rules(language), line, state, tokens);
    }
}

const TSourceColors& ExportColors() {
    // Built once, on first use; only the token colours are set here.
    static const TSourceColors colors = [] {
        TSourceColors c;
        c.Tokens[tkKeyword] = 0x800080;    // purple
        c.Tokens[tkIdentifier] = 0x808000; // teal
        c.Tokens[tkSymbol] = 0x000000;
        c.Tokens[tkString] = 0xFF0000;     // blue
        c.Tokens[tkComment] = 0x008000;    // green
        return c;
    }();
    return colors;
}

QString ExportSourceToHtml(TSourceLanguage language, const QStringList& lines, const QString& title,
                           const TSourceColors& colors) {
    VL_METHOD();
    QString body;
    ForEachRun(
        language, lines,
        [&](QStringView text, int kind) {
            const QString escaped = text.toString().toHtmlEscaped();
            // Plain runs are only escaped, while token runs are wrapped in a span with their
            // kind's colour; lines are joined with newlines inside the pre element.
            if (kind < 0)
                body += escaped;
            else
                body += QStringLiteral("<span style=\"color: %1\">%2</span>")
                            .arg(HtmlColor(colors.Tokens[size_t(kind)]), escaped);
        },
        [&] { body += u'\n'; });
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n</head>\n"
                          "<body style=\"background-color: %2\">\n"
                          "<pre style=\"font-family: 'Courier New', monospace; font-size: 13px; color: %3\">\n"
                          "%4</pre>\n</body>\n</html>\n")
        .arg(title.toHtmlEscaped(), HtmlColor(colors.Background), HtmlColor(colors.Text), body);
}

QByteArray ExportSourceToRtf(TSourceLanguage language, const QStringList& lines, const QString& title,
                             const TSourceColors& colors) {
    VL_METHOD();
    // Uses the same byte order as HtmlColor: 0x808000 gives \red0\green128\blue128;.
    auto rtfColor = [](varlo::TVlColor color) {
        return "\\red" + QByteArray::number(color & 0xFF) + "\\green" + QByteArray::number((color >> 8) & 0xFF) +
               "\\blue" + QByteArray::number((color >> 16) & 0xFF) + ';';
    };
    // Colour 1 is the text, 2 the background, 3 on the token kinds.
    QByteArray out = "{\\rtf1\\ansi\\deff0\\uc1\n{\\fonttbl{\\f0\\fmodern Courier New;}}\n{\\colortbl ;";
    out += rtfColor(colors.Text);
    out += rtfColor(colors.Background);
    for (varlo::TVlColor color : colors.Tokens)
        out += rtfColor(color);
    out += "}\n{\\info{\\title ";
    AppendRtfText(out, title);
    out += "}}\n\\f0\\fs20\\cb2\\cf1\n";
    ForEachRun(
        language, lines,
        [&](QStringView text, int kind) {
            if (kind < 0) {
                AppendRtfText(out, text);
                return;
            }
            // Each token is its own group, so the colour returns to \cf1 after the closing brace;
            // token kind k uses colour k + 3.
            out += "{\\cf" + QByteArray::number(kind + 3) + ' ';
            AppendRtfText(out, text);
            out += '}';
        },
        [&] { out += "\\par\n"; });
    out += "}\n";
    return out;
}

} // namespace console
