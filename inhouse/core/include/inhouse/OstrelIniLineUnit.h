// The one rule by which every writer of INI-style "key=value" lines (the console's INI image,
// the builder's configuration files, the plug-in's settings) keeps a name or a value on its
// line. Their readers end a line at LF, CR LF or a lone CR, so a CR or LF written inside a text
// would end the line there, and the rest would read as a key of its own or a section header.
//
// Contract: each run of CRs and LFs between other characters becomes one blank (a pasted
// "dd.mm.yyyy<CR>hh:nn:ss" stays a usable format), a run at either end is dropped; every other
// character stays, U+2028 and the like too, which no reader ends a line at. No escaping, so
// values already on disk (paths with backslashes, quotes) read as before; and a text without
// CR and LF comes back as it is, so such files are written byte for byte as before.
// Inline: writers call it for every name and value they write.
#pragma once

#include <QString>
#include <algorithm>

namespace inhouse {

constexpr bool IsIniLineEnd(QChar c) {
    return c == u'\r' || c == u'\n';
}

inline QString IniLineText(const QString& text) {
    if (std::none_of(text.cbegin(), text.cend(), IsIniLineEnd)) {
        return text;
    }
    QString line;
    line.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (IsIniLineEnd(c)) {
            blank = !line.isEmpty();
            continue;
        }
        if (blank) {
            line += u' ';
            blank = false;
        }
        line += c;
    }
    return line;
}

} // namespace inhouse
