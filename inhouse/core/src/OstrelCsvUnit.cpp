/*
 * Splits one line of comma-separated text into fields and appends them to the caller's list, which
 * is not cleared first. Fields may be quoted, with a doubled quote standing for one quote;
 * unquoted fields are trimmed of code units up to space.
 */
#include "inhouse/OstrelCsvUnit.h"

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Csv");

namespace inhouse {

namespace {

bool IsBlank(QChar c) {
    return c.unicode() <= 32;
}

QString TrimBlanks(QStringView s) {
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && IsBlank(s[first]))
        ++first;
    while (last > first && IsBlank(s[last - 1]))
        --last;
    return s.sliced(first, last - first).toString();
}

} // namespace

void TOstrelCsvParser::Parse(const QString& text, QStringList& list) {
    VL_METHOD();
    const qsizetype n = text.size();
    const QChar quote(u'"');
    qsizetype i = 0;
    // Each round consumes one field and its comma; leading blanks are skipped before deciding
    // whether the field is quoted.
    while (i < n) {
        while (i < n && IsBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        QString field;
        qsizetype j = i;
        if (text[i] == quote) {
            // A lone quote as the last character yields one empty field and ends the parse.
            if (i + 1 >= n) {
                list.append(QString());
                return;
            }
            const qsizetype start = i + 1;
            j = start;
            while (j < n) {
                if (text[j] == quote) {
                    if (j + 1 < n && text[j + 1] == quote) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            field = text.mid(start, j - start);
            field.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            // Text between the closing quote and the next comma is dropped, so "ab"x,c gives ab
            // and c.
            while (j < n && text[j] != u',')
                ++j;
        } else {
            while (j < n && text[j] != u',')
                ++j;
            field = TrimBlanks(QStringView(text).sliced(i, j - i));
        }
        const bool atEnd = j >= n;
        // An empty last field is not appended: "a," yields only a, while "a,,b" yields a, an empty
        // field and b.
        if (!(field.isEmpty() && atEnd))
            list.append(field);
        i = j + 1;
    }
}

} // namespace inhouse
