/*
 * Turns text and byte payloads into display forms for the viewer: line splitting, editor text with
 * long lines cut into display pieces, plain lists, name/value lists, bracket-grouped inspector
 * entries, comma-separated tables, and hex and character dumps. ForEachPayloadLine is the shared
 * splitter that the list, inspector and table parsers drive through callbacks. ReadCommaText
 * records fields as offsets into the scanned text rather than as copies, so TTablePayload keeps
 * its own copy of the text and builds strings only on demand through FieldString. WriteCommaText
 * quotes the fields that ReadCommaText would otherwise split or trim.
 */
#include "console/ViewerPayloadUnit.h"

#include <algorithm>
#include <cmath>

#include "console/UtilsUnit.h"
#include "varlo/VlMethodScope.h"
#include "varlo/VlUnicode.h"

VL_UNIT_SESSION("ViewerPayload");

namespace console {

namespace {

// U+2028, which MakeEditorText treats as a line break alongside CR and LF.
constexpr char16_t kLineSeparator = 0x2028;

// Code units 0 through 32, so space and NUL count too; used for trimming and for ending unquoted
// comma fields.
bool IsControl(QChar c) {
    return c.unicode() <= 32;
}

// Like IsControl but excludes NUL, which ReadCommaText handles by ending the line there instead.
bool IsBlankOrControl(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Character sets handed to TUtils::SplitKeyValue; the inspector set adds the brackets that delimit
// group headers.
const QString kValueListEscapes = QStringLiteral("=\\");
const QString kInspectorEscapes = QStringLiteral("=[\\]");

} // namespace

// Calls line once per line, splitting on CR, LF or CR LF. A final line is reported only if it is
// non-empty, so "a\n" gives one line, "a\n\n" gives "a" and "", and empty text gives none. Each
// view points into text, which TTablePayload::Parse relies on to recover offsets.
void ForEachPayloadLine(QStringView text, const std::function<void(QStringView line)>& line) {
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n') {
            line(text.mid(start, i - start));
            // CR LF advances past both, so the pair does not produce an extra empty line.
            i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        line(text.mid(start));
}

QStringList SplitPayloadLines(QStringView text) {
    QStringList lines;
    ForEachPayloadLine(text, [&lines](QStringView line) { lines.append(line.toString()); });
    return lines;
}

// Joins lines with LF, counting source lines in LineCount, and cuts lines longer than a positive
// maxLineLength into display pieces. Continuations records the display-line number of each piece
// that continues a cut line, with piece counting every display line from 0. Example: maxLineLength
// 4 and "abcdefghij" give "abcd\nefgh\nij", LineCount 1 and Continuations {1, 2}. Empty text
// returns the default result untouched.
TEditorText MakeEditorText(QStringView text, int maxLineLength) {
    TEditorText result;
    if (text.isEmpty())
        return result;
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    // Room for the added LFs; std::max keeps the division valid when maxLineLength is 0 or
    // negative.
    result.Text.reserve(n + n / std::max(1, maxLineLength) + 1);
    result.LineCount = 1;
    int32_t piece = 0;
    auto append = [&result, p](qsizetype from, qsizetype to) {
        result.Text.append(reinterpret_cast<const QChar*>(p + from), to - from);
    };
    // A line's characters up to its break, in display pieces.
    auto appendLine = [&](qsizetype from, qsizetype to) {
        while (maxLineLength > 0 && to - from > maxLineLength) {
            qsizetype cut = from + maxLineLength;
            // A display piece never splits a surrogate pair.
            if (QChar::isLowSurrogate(p[cut]))
                ++cut;
            // When stepping past a surrogate reaches the line's end, the rest is appended as the
            // last piece.
            if (cut >= to)
                break;
            append(from, cut);
            result.Text.append(QChar(u'\n'));
            result.Continuations.push_back(++piece);
            from = cut;
        }
        append(from, to);
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        // Most characters are none of the three.
        if (c > u'\r' && c != kLineSeparator)
            continue;
        // Of the code units up to CR, only CR and LF break a line.
        if (c != u'\r' && c != u'\n' && c != kLineSeparator)
            continue;
        appendLine(start, i);
        // A separator directly before CR or LF forms one break with it; together with the next
        // check, U+2028 CR LF is consumed as a single break.
        if (c == kLineSeparator && i + 1 < n && (p[i + 1] == u'\r' || p[i + 1] == u'\n'))
            ++i;
        if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')
            ++i;
        result.Text.append(QChar(u'\n'));
        ++result.LineCount;
        // A real break also starts a display line, keeping piece aligned with display-line
        // numbers.
        ++piece;
        start = i + 1;
    }
    appendLine(start, n);
    return result;
}

// Strips code units 0 through 32 from both ends and returns a view into text.
QStringView TrimControl(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && IsControl(text[start]))
        ++start;
    while (end > start && IsControl(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Index is the entry's line position, counting empty lines except an empty trailing one.
std::vector<TListEntry> ParseListPayload(QStringView text) {
    std::vector<TListEntry> entries;
    ForEachPayloadLine(text, [&entries](QStringView line) {
        entries.push_back({line.toString(), int32_t(entries.size())});
    });
    return entries;
}

// Each line is split into Name and Value by TUtils::SplitKeyValue; Index is the line position, as
// in ParseListPayload.
std::vector<TValueEntry> ParseValueListPayload(QStringView text) {
    std::vector<TValueEntry> entries;
    ForEachPayloadLine(text, [&entries](QStringView line) {
        TValueEntry entry;
        TUtils::SplitKeyValue(line.toString(), kValueListEscapes, entry.Name, entry.Value);
        entry.Index = int32_t(entries.size());
        entries.push_back(std::move(entry));
    });
    return entries;
}

// Reads INI-like text: trimmed lines that are empty or start with ';' are skipped, "[name]" opens
// a group, and other lines become name/value pairs of the latest group. Pairs before the first
// group are dropped.
std::vector<TInspectorGroup> ParseInspectorPayload(QStringView text) {
    std::vector<TInspectorGroup> groups;
    ForEachPayloadLine(text, [&groups](QStringView raw) {
        const QStringView line = TrimControl(raw);
        if (line.isEmpty() || line.front() == u';')
            return;
        if (line.front() == u'[' && line.back() == u']' && line.size() >= 2) {
            TInspectorGroup group;
            // Only the key part of the bracket contents names the group.
            QString unused;
            TUtils::SplitKeyValue(line.mid(1, line.size() - 2).toString(), kInspectorEscapes, group.Name,
                                  unused);
            groups.push_back(std::move(group));
            return;
        }
        if (groups.empty())
            return;
        QString name, value;
        TUtils::SplitKeyValue(line.toString(), kInspectorEscapes, name, value);
        groups.back().Values.emplace_back(std::move(name), std::move(value));
    });
    return groups;
}

// Appends one line's fields to fields, with Start relative to the text the line is a view into
// (offset is the line's position there). The line ends at its first NUL. Unquoted fields stop at a
// comma or any code unit up to 32, so "a b" yields two fields; quoted fields keep doubled quotes
// in their span for FieldString to collapse. Example: a, "b""c" , gives "a", a quoted span b""c of
// length 4, and an empty field for the final comma.
void ReadCommaText(QStringView line, int32_t offset, std::vector<TCommaField>& fields) {
    qsizetype n = line.indexOf(QChar(u'\0'));
    if (n < 0)
        n = line.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && IsBlankOrControl(line[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        TCommaField field;
        if (line[i] == u'"') {
            field.Quoted = true;
            const qsizetype start = ++i;
            while (i < n) {
                if (line[i] == u'"') {
                    if (i + 1 < n && line[i + 1] == u'"') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            field.Start = offset + int32_t(start);
            field.Length = int32_t(i - start);
            // An unterminated quote runs to the end of the line.
            if (i < n)
                ++i; // the closing quote
        } else {
            const qsizetype start = i;
            while (i < n && line[i] != u',' && !IsControl(line[i]))
                ++i;
            field.Start = offset + int32_t(start);
            field.Length = int32_t(i - start);
        }
        fields.push_back(field);
        skipBlanks();
        if (i < n && line[i] == u',') {
            // Only a comma that is the line's last character adds a trailing empty field; "a, "
            // yields just "a".
            if (i == n - 1)
                fields.push_back({offset + int32_t(n), 0, false});
            ++i;
            skipBlanks();
        }
    }
}

namespace {

// Collapses each doubled quote of a quoted field, so the span b""c becomes b"c.
QString FieldString(QStringView text, const TCommaField& field) {
    QStringView span = text.mid(field.Start, field.Length);
    if (!field.Quoted || !span.contains(u'"'))
        return span.toString();
    QString value = span.toString();
    value.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return value;
}

// Displayed length: the quoted span b""c of length 4 counts 3. Quotes inside a quoted span come
// only in pairs, since ReadCommaText ends the span at a lone quote.
int FieldLength(QStringView text, const TCommaField& field) {
    if (!field.Quoted)
        return field.Length;
    return field.Length - int(text.mid(field.Start, field.Length).count(u'"') / 2);
}

} // namespace

QStringList ReadCommaText(QStringView line) {
    std::vector<TCommaField> fields;
    ReadCommaText(line, 0, fields);
    QStringList result;
    for (const TCommaField& field : fields)
        result.append(FieldString(line, field));
    return result;
}

// Joins fields with commas, quoting any field that holds a quote, comma or code unit 1 through 32
// before its first NUL, and doubling its quotes.
QString WriteCommaText(const QStringList& fields) {
    // One empty field is written as "" because an empty line would read back as no fields.
    if (fields.size() == 1 && fields.front().isEmpty())
        return QStringLiteral("\"\"");
    QString result;
    for (qsizetype f = 0; f < fields.size(); ++f) {
        const QString& field = fields[f];
        bool quote = false;
        for (QChar c : field) {
            if (c == u'\0')
                break;
            if (c == u'"' || c == u',' || IsBlankOrControl(c)) {
                quote = true;
                break;
            }
        }
        if (f > 0)
            result += u',';
        if (quote) {
            QString inner = field;
            inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            result += u'"' + inner + u'"';
        } else {
            result += field;
        }
    }
    return result;
}

// Keeps its own copy of text so the offsets in the fields stay valid. The first line is the
// header: its names fill FHeader and their displayed lengths seed FMeasures. Each later non-blank
// line appends its fields to the flat FFields and pushes the new end index onto FRowStart, so row
// r spans FRowStart[r] up to FRowStart[r+1]. FMeasures keeps the widest value per header column;
// fields past the header count widen nothing.
TTablePayload TTablePayload::Parse(const QString& text) {
    TTablePayload table;
    table.FText = text;
    const QStringView all(table.FText);
    bool first = true;
    // One pass to size the arrays: a field a comma, plus one a line.
    const qsizetype lines = all.count(u'\n') + 1;
    table.FFields.reserve(size_t(all.count(u',') + lines));
    table.FRowStart.reserve(size_t(lines) + 1);
    table.FRowStart.push_back(0);
    std::vector<TCommaField> header;
    ForEachPayloadLine(all, [&](QStringView line) {
        // Valid because each line is a view into all.
        const auto offset = int32_t(line.data() - all.data());
        if (first) {
            first = false;
            ReadCommaText(line, offset, header);
            for (const TCommaField& field : header) {
                table.FHeader.append(FieldString(all, field));
                table.FMeasures.push_back(FieldLength(all, field));
            }
            return;
        }
        if (TrimControl(line).isEmpty())
            return;
        const size_t begin = table.FFields.size();
        ReadCommaText(line, offset, table.FFields);
        const size_t columns = std::min(table.FFields.size() - begin, table.FMeasures.size());
        for (size_t c = 0; c < columns; ++c)
            table.FMeasures[c] = std::max(table.FMeasures[c], FieldLength(all, table.FFields[begin + c]));
        table.FRowStart.push_back(uint32_t(table.FFields.size()));
    });
    // With no data rows, FRowStart is left empty instead of holding a lone 0.
    if (table.FRowStart.size() == 1)
        table.FRowStart.clear();
    return table;
}

QString TTablePayload::FieldText(const TCommaField& field) const {
    return FieldString(FText, field);
}

// An out-of-range row or field gives an empty string.
QString TTablePayload::Field(int row, int field) const {
    if (row < 0 || row >= RowCount() || field < 0 || field >= FieldCount(row))
        return {};
    return FieldText(FFields[FRowStart[size_t(row)] + size_t(field)]);
}

// Rows shorter than ColumnCount get empty fields through Field's range check.
QString TTablePayload::RowAsCommaText(int row) const {
    QStringList values;
    for (int c = 0; c < ColumnCount(); ++c)
        values.append(Field(row, c));
    return WriteCommaText(values);
}

// Shares the client width minus 18, but at least 70 per column, in proportion to measures, with
// each width at least 50 and at most widthOfWs(measure) + 15. Example: measures {10, 30} and
// clientWidth 418 give a total of 400 and shares 100 and 300, each then capped. Measures summing
// to 0 or less give 50 each.
std::vector<int> TableColumnWidths(const std::vector<int>& measures, int clientWidth,
                                   const std::function<int(int letters)>& widthOfWs) {
    const int count = int(measures.size());
    std::vector<int> widths(measures.size(), 50);
    int64_t sum = 0;
    for (int measure : measures)
        sum += measure;
    if (sum <= 0)
        return widths;
    const int total = std::max(70 * count, clientWidth - 18);
    for (size_t c = 0; c < measures.size(); ++c) {
        const int share = std::max(50, int(std::lround(double(total) * measures[c] / double(sum))));
        widths[c] = std::min(share, widthOfWs(measures[c]) + 15);
    }
    return widths;
}

QString HexOffsetText(int64_t offset) {
    // Zero-padded to at least 8 uppercase hex digits, so 255 gives 000000FF.
    return QStringLiteral("%1").arg(offset, 8, 16, QLatin1Char('0')).toUpper();
}

// Two uppercase hex digits per byte of the row, space-separated; positions past size become two
// spaces so a short last row keeps the full width.
QString HexRowText(const uint8_t* data, int64_t size, int64_t row) {
    static const char kDigits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(kHexBytesPerRow * 3);
    const int64_t start = row * kHexBytesPerRow;
    for (int i = 0; i < kHexBytesPerRow; ++i) {
        if (i > 0)
            text += u' ';
        const int64_t at = start + i;
        if (at < size) {
            text += QLatin1Char(kDigits[data[at] >> 4]);
            text += QLatin1Char(kDigits[data[at] & 15]);
        } else {
            text += QStringLiteral("  ");
        }
    }
    return text;
}

// Printable ASCII 32 through 126 appears as itself and other bytes as '.'; the last row is not
// padded.
QString HexRowCharacters(const uint8_t* data, int64_t size, int64_t row) {
    QString text;
    const int64_t start = row * kHexBytesPerRow;
    for (int64_t at = start; at < std::min(size, start + kHexBytesPerRow); ++at)
        text += data[at] >= 32 && data[at] < 127 ? QLatin1Char(char(data[at])) : QLatin1Char('.');
    return text;
}

// Space-separated uppercase byte pairs, so {0x0A, 0xFF} gives "0A FF".
QString BytesAsHex(const uint8_t* data, int64_t size) {
    QString text;
    text.reserve(qsizetype(size) * 3);
    for (int64_t i = 0; i < size; ++i) {
        if (i > 0)
            text += u' ';
        text += QStringLiteral("%1").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

// Converts only the bytes before the first NUL, through varlo::Cp1252ToUtf8.
QString BytesAsText(const uint8_t* data, int64_t size) {
    const auto* chars = reinterpret_cast<const char*>(data);
    const auto* end = std::find(chars, chars + size, '\0');
    return QString::fromStdString(varlo::Cp1252ToUtf8(std::string_view(chars, size_t(end - chars))));
}

} // namespace console
