// The payloads of the log-entry viewers, read without widgets: the line rules of the text
// and grid viewers, the list, value-list, inspector and table parsers, the comma-text reader
// and writer, the table's column widths and the hex dump of the binary viewer.
//
// Contract: every parser reads only the text it is given and accepts any text: what does not
// follow a payload's form is shown as far as the rules take it, nothing is reported. The
// table keeps its fields as spans of one text, so a payload of millions of fields costs one
// copy of the text and twelve bytes a field.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <vector>

namespace console {

// Calls line for every line of a grid payload: a line ends at CR LF, LF or CR; a last line
// without terminator counts; a terminator at the very end adds no empty line.
void ForEachPayloadLine(QStringView text, const std::function<void(QStringView line)>& line);
QStringList SplitPayloadLines(QStringView text);

// The text as the text viewers show it, every line break (CR LF, CR, LF, U+2028, U+2028
// followed by one of the others) made one LF. LineCount counts the lines the user sees: a
// break at the end adds an empty last line, an empty text has none. Lines longer than
// maxLineLength are cut into display pieces (a break in the shown text, not a line), since
// laying out one line of megabytes blocks the window.
struct TEditorText {
    QString Text;
    int LineCount = 0;
    std::vector<int32_t> Continuations; // ascending numbers of the pieces that continue a line
};
TEditorText MakeEditorText(QStringView text, int maxLineLength = 10000);

// Characters with codes up to 32 removed at both ends.
QStringView TrimControl(QStringView text);

struct TListEntry {
    QString Value;
    int32_t Index = 0;
};
std::vector<TListEntry> ParseListPayload(QStringView text);

struct TValueEntry {
    QString Name;
    QString Value;
    int32_t Index = 0;
};
// Name and value per line, escape set {=, \}.
std::vector<TValueEntry> ParseValueListPayload(QStringView text);

struct TInspectorGroup {
    QString Name;
    std::vector<std::pair<QString, QString>> Values;
};
// Groups "[name]" with their name=value lines, escape set {=, [, \, ]}; lines before the first
// group, blank lines and lines starting with ";" are skipped.
std::vector<TInspectorGroup> ParseInspectorPayload(QStringView text);

// One field of a comma text: a span of the line, quoted when it stood in double quotes
// (doubled quotes inside stand for one).
struct TCommaField {
    int32_t Start = 0;
    int32_t Length = 0;
    bool Quoted = false;
};
void ReadCommaText(QStringView line, int32_t offset, std::vector<TCommaField>& fields);
QStringList ReadCommaText(QStringView line);
QString WriteCommaText(const QStringList& fields);

class TTablePayload {
public:
    // The first line is the header; every later line that is not blank is a row.
    static TTablePayload Parse(const QString& text);

    int ColumnCount() const { return int(FHeader.size()); }
    int RowCount() const { return int(FRowStart.empty() ? 0 : FRowStart.size() - 1); }
    const QStringList& Header() const { return FHeader; }
    int FieldCount(int row) const { return int(FRowStart[size_t(row) + 1] - FRowStart[size_t(row)]); }
    // Empty for a field the row doesn't have.
    QString Field(int row, int field) const;
    // Per column: the longest field's length in characters, the header's included.
    const std::vector<int>& Measures() const { return FMeasures; }
    // The row's first ColumnCount() fields, padded with empty ones, as comma text.
    QString RowAsCommaText(int row) const;

private:
    QString FieldText(const TCommaField& field) const;

    QString FText;
    QStringList FHeader;
    std::vector<TCommaField> FFields;
    std::vector<uint32_t> FRowStart; // row r has FFields[FRowStart[r] .. FRowStart[r + 1])
    std::vector<int> FMeasures;
};

// Column widths from the measures: each column's share of the larger of 70 x columns and the
// client width less 18, at least 50, at most the width of measure "W"s plus 15. All measures
// 0 gives 50 a column.
std::vector<int> TableColumnWidths(const std::vector<int>& measures, int clientWidth,
                                   const std::function<int(int letters)>& widthOfWs);

// The binary viewer's dump: 16 bytes a row.
inline constexpr int kHexBytesPerRow = 16;
QString HexOffsetText(int64_t offset);
// "DE AD 00 …" for the row's bytes, padded to a whole row.
QString HexRowText(const uint8_t* data, int64_t size, int64_t row);
// One character a byte, '.' for the bytes that don't show.
QString HexRowCharacters(const uint8_t* data, int64_t size, int64_t row);
// Copy as Hex: upper-case pairs separated by blanks.
QString BytesAsHex(const uint8_t* data, int64_t size);
// Copy: the bytes as Windows-1252 characters (a NUL ends the text, as it ends a C string).
QString BytesAsText(const uint8_t* data, int64_t size);

} // namespace console
