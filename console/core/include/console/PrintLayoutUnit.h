// A view printed as an indented listing, without a printer: the page metrics, the
// entries a print range chooses, and the listing drawn onto a canvas (the printer in
// the console, a recorder in tests). Coordinates are device pixels of the printable area.
//
// Margins are 5 mm; the header ("Varlo Log" and the print time, then a rule) and the
// footer (a rule and "Page n") are 3.5 lines high plus one pixel each. Titles inside a
// method are indented 5 mm per level; a leave entry prints at the level of its enter
// entry; comments are bold; a separator draws a rule over three quarters of the width,
// a call-stack reset the same rule dashed (and the level goes back to 0).
//
// A page that holds no line (a huge font or a tiny page) prints nothing: Usable() says
// so before anything is started.
#pragma once

#include <QString>
#include <vector>

#include "console/ViewRowsUnit.h"

namespace console {

struct TPrintMetrics {
    int PixelsPerMmX = 0;
    int PixelsPerMmY = 0;
    int LeftMargin = 0;
    int TopMargin = 0;
    int PrintableWidth = 0;
    int PrintableHeight = 0;
    int LineHeight = 0;
    int HeaderHeight = 0;
    int FooterHeight = 0;
    int LinesPerPage = 0;

    static TPrintMetrics Compute(int dpiX, int dpiY, int pageWidth, int pageHeight, int lineHeight);
    bool Usable() const { return LinesPerPage > 0 && PrintableWidth > 0; }
    // The pages the entries fill (0 when unusable).
    int Pages(int entries) const;
};

inline const QString kNothingToPrint = QStringLiteral("There are no Log Entries to print.");
inline const QString kPageTooSmall =
    QStringLiteral("The page holds no line in the print font. Choose a larger page or a smaller font.");

// All entries in row order (collapsed rows too); the selected rows' entries in tree
// order; the entries of the 1-based pages from to to.
std::vector<TLogEntry*> PrintAllEntries(const TViewRows& rows);
std::vector<TLogEntry*> PrintSelectedEntries(const TViewRows& rows);
std::vector<TLogEntry*> PrintPageEntries(const TViewRows& rows, int fromPage, int toPage, int linesPerPage);

class IPrintCanvas {
public:
    virtual ~IPrintCanvas() = default;
    // Every page but the first starts with NewPage.
    virtual void NewPage() = 0;
    virtual void Text(int x, int y, const QString& text, bool bold) = 0;
    // Right-aligned so that the text ends at right.
    virtual void TextRight(int right, int y, const QString& text) = 0;
    virtual void Line(int x1, int x2, int y, bool dashed) = 0;
};

// Draws the listing with headers and footers; pageNumber is the first page's number.
void PrintListing(const std::vector<TLogEntry*>& entries, const TPrintMetrics& metrics,
                  const QString& printTime, IPrintCanvas& canvas, int firstPageNumber = 1);

} // namespace console
