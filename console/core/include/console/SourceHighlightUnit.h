// Token rules of the source viewer's eight languages, and its HTML and RTF exports.
//
// Contract: HighlightLine reads one line (without its break) and the state the line before
// ended in (0 for the first line), appends the line's tokens in order, without gaps or
// overlaps of their own (text between tokens is plain), and returns the state the line ends
// in. The rules are those of ordinary highlighters; only the token kinds below are coloured.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

#include "varlo/VlTypes.h"

namespace console {

enum TSourceLanguage : uint8_t { slHtml, slJavaScript, slVbScript, slPerl, slSql, slIni, slPython, slXml };

enum TTokenKind : uint8_t { tkKeyword, tkIdentifier, tkSymbol, tkString, tkComment };
inline constexpr int kTokenKindCount = tkComment + 1;

struct TSourceToken {
    int32_t Start = 0;
    int32_t Length = 0;
    TTokenKind Kind = tkIdentifier;
};

// The language of viewer ids 300 to 307; false for any other id.
bool SourceLanguageForViewerId(uint32_t viewerId, TSourceLanguage& language);

struct TSourceKind {
    const char* DefaultExtension; // ".sql"
    const char* Filter;           // "SQL Files (*.sql)|*.sql"
};
const TSourceKind& SourceKind(TSourceLanguage language);

int HighlightLine(TSourceLanguage language, QStringView line, int state, std::vector<TSourceToken>& tokens);

// 0x00BBGGRR per token kind, plus the text and background.
struct TSourceColors {
    std::array<varlo::TVlColor, kTokenKindCount> Tokens{};
    varlo::TVlColor Text = 0x000000;
    varlo::TVlColor Background = 0xFFFFFF;
};
// Black text on white, with the light style's token colours: what exported files use.
const TSourceColors& ExportColors();

// A whole document with its title ("Varlo - " and the entry's title), in "Courier New".
QString ExportSourceToHtml(TSourceLanguage language, const QStringList& lines, const QString& title,
                           const TSourceColors& colors = ExportColors());
QByteArray ExportSourceToRtf(TSourceLanguage language, const QStringList& lines, const QString& title,
                             const TSourceColors& colors = ExportColors());

} // namespace console
