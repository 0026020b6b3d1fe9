/*
 * Computes page geometry for printing log entries and draws them on an abstract canvas. Compute
 * derives margins, header and footer heights and lines per page from the device resolution and the
 * line height. Three helpers turn view rows into entry lists: all rows, the selection, or a page
 * range. PrintListing then draws one entry per line, breaks pages with a header and footer, and
 * indents by call depth.
 */
#include "console/PrintLayoutUnit.h"

#include <cmath>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("PrintLayout");

namespace console {

// Example: 600 dpi gives lround(23.62) = 24 pixels per mm and 120-pixel margins; a 60-pixel line
// gives 211-pixel headers and footers. A 6720-pixel page then has 6480 printable pixels and (6480
// - 422) / 60 = 100 lines.
TPrintMetrics TPrintMetrics::Compute(int dpiX, int dpiY, int pageWidth, int pageHeight, int lineHeight) {
    VL_METHOD();
    TPrintMetrics m;
    m.PixelsPerMmX = static_cast<int>(std::lround(dpiX / 25.4));
    m.PixelsPerMmY = static_cast<int>(std::lround(dpiY / 25.4));
    m.LeftMargin = 5 * m.PixelsPerMmX;
    m.TopMargin = 5 * m.PixelsPerMmY;
    m.PrintableWidth = pageWidth - 2 * m.LeftMargin;
    m.PrintableHeight = pageHeight - 2 * m.TopMargin;
    m.LineHeight = lineHeight;
    m.HeaderHeight = static_cast<int>(std::lround(3.5 * lineHeight)) + 1;
    m.FooterHeight = m.HeaderHeight;
    // No line height, or no room: no line per page (never a division by zero).
    m.LinesPerPage =
        lineHeight > 0 ? std::max(0, (m.PrintableHeight - m.HeaderHeight - m.FooterHeight) / lineHeight) : 0;
    return m;
}

// Ceiling division: 250 entries at 100 lines per page give 2 + 1 = 3 pages.
int TPrintMetrics::Pages(int entries) const {
    if (!Usable() || entries <= 0)
        return 0;
    return entries / LinesPerPage + (entries % LinesPerPage != 0 ? 1 : 0);
}

std::vector<TLogEntry*> PrintAllEntries(const TViewRows& rows) {
    VL_METHOD();
    std::vector<TLogEntry*> entries;
    entries.reserve(static_cast<size_t>(rows.Count()));
    for (TRowIndex row = 0; row < rows.Count(); ++row)
        entries.push_back(rows.Entry(row));
    return entries;
}

std::vector<TLogEntry*> PrintSelectedEntries(const TViewRows& rows) {
    VL_METHOD();
    std::vector<TLogEntry*> entries;
    for (TRowIndex row : rows.SelectedRows())
        entries.push_back(rows.Entry(row));
    return entries;
}

// Pages are 1-based and the range is clamped to the row count. Example: pages 2 to 3 at 100 lines
// over 250 rows give rows 100 to 249. The 64-bit math keeps page times lines from overflowing int.
std::vector<TLogEntry*> PrintPageEntries(const TViewRows& rows, int fromPage, int toPage, int linesPerPage) {
    std::vector<TLogEntry*> entries;
    if (linesPerPage <= 0 || fromPage < 1 || toPage < fromPage)
        return entries;
    const int64_t first = int64_t(fromPage - 1) * linesPerPage;
    const int64_t end = std::min<int64_t>(int64_t(toPage) * linesPerPage, rows.Count());
    for (int64_t i = first; i < end; ++i)
        entries.push_back(rows.Entry(static_cast<TRowIndex>(i)));
    return entries;
}

namespace {

void Header(const TPrintMetrics& m, const QString& printTime, IPrintCanvas& canvas) {
    canvas.Text(m.LeftMargin, m.TopMargin, QStringLiteral("Varlo Log"), false);
    canvas.TextRight(m.LeftMargin + m.PrintableWidth, m.TopMargin, printTime);
    // The header rule sits one and a half lines below the top margin.
    const int y = m.TopMargin + static_cast<int>(std::lround(1.5 * m.LineHeight));
    canvas.Line(m.LeftMargin, m.LeftMargin + m.PrintableWidth, y, false);
}

void Footer(const TPrintMetrics& m, int page, IPrintCanvas& canvas) {
    const int y = m.TopMargin + m.PrintableHeight + 2 * m.LineHeight - m.FooterHeight;
    canvas.Line(m.LeftMargin, m.LeftMargin + m.PrintableWidth, y, false);
    canvas.Text(m.LeftMargin, y + m.LineHeight / 2 + 1, QStringLiteral("Page %1").arg(page), false);
}

} // namespace

void PrintListing(const std::vector<TLogEntry*>& entries, const TPrintMetrics& m, const QString& printTime,
                  IPrintCanvas& canvas, int firstPageNumber) {
    VL_METHOD();
    if (!m.Usable())
        return;
    int page = firstPageNumber;
    Header(m, printTime, canvas);
    int y = m.TopMargin + m.HeaderHeight;
    // Running call depth: a leave decrements before drawing so it lines up with its enter; an
    // enter increments after drawing so only the lines inside it are indented, 5 mm per level.
    uint32_t depth = 0;
    const int rule = static_cast<int>(std::lround(0.75 * m.PrintableWidth));
    for (const TLogEntry* entry : entries) {
        // Starts a new page when the next line would reach into the footer area.
        if (y + m.LineHeight > m.TopMargin + m.PrintableHeight - m.FooterHeight) {
            Footer(m, page, canvas);
            canvas.NewPage();
            ++page;
            Header(m, printTime, canvas);
            y = m.TopMargin + m.HeaderHeight;
        }
        const TLogEntryType type = entry->LogEntryType();
        if (type == ltLeaveMethod && depth > 0)
            --depth;
        if (type == ltSeparator || type == ltResetCallstack)
            canvas.Line(m.LeftMargin, m.LeftMargin + rule, y + m.LineHeight / 2, type == ltResetCallstack);
        // A reset callstack returns later lines to the left margin.
        if (type == ltResetCallstack)
            depth = 0;
        if (!entry->Title().isEmpty())
            canvas.Text(m.LeftMargin + static_cast<int>(depth) * 5 * m.PixelsPerMmX, y, entry->Title(),
                        type == ltComment);
        if (type == ltEnterMethod)
            ++depth;
        y += m.LineHeight;
    }
    Footer(m, page, canvas);
}

} // namespace console
