// Where the parts of the cards go: column, row and item sizes from the layout model,
// the cards' places in the card area, which card and item a point hits, the outlines of
// framed items and the hover and selection marks. Pure functions, so the card view only
// paints what they give and the rules are tested without a display.
#pragma once

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

#include "cloud/VirtualFileLayoutUnit.h"

namespace cloud {

// One part of a line of columns, rows or items: its size, whether it is proportional, and
// the least a proportional part needs for its text.
struct TSizePart {
    int32_t Size = 0;
    bool Proportional = false;
    int32_t Minimum = 0;
};
// A proportional part with a positive size gets size × (space − fixed) ÷ proportional
// sizes, in whole numbers; any other part keeps its size. space is what the line has
// once margins and gaps are taken off. A proportional part whose share falls short of
// its minimum gets the minimum (at most what the fixed parts leave), and the others share
// the rest.
std::vector<int32_t> SplitSizes(const std::vector<TSizePart>& parts, int32_t space);

// The least width an item's text needs (0: none); the card view measures it in the
// item's font, so a time never loses its seconds while the cards have the room.
using TItemMinimum = std::function<int32_t(const TVirtualFileItem&)>;

// The scroll bar's room that the card width leaves free.
constexpr int32_t kCardScrollBarRoom = 17;

// The width of the cards (and of the header strip): the client width less the global
// margins and the scroll bar's room.
int32_t CardWidth(const TVirtualFileViewer& root, int32_t clientWidth);
// The columns' widths inside that width; a column is at least as wide as the minimums of
// the items of its widest row need.
std::vector<int32_t> ColumnWidths(const TVirtualFileViewer& root, int32_t cardWidth,
                                  const TItemMinimum& minimum = {});
// The items' widths of a row inside a given width (the gaps between items taken off).
std::vector<int32_t> ItemWidths(const TVirtualFileRow& row, int32_t width, const TItemMinimum& minimum = {});
// The rows' rectangles inside a card column of that size (margins and gaps applied).
std::vector<QRect> RowRects(const TVirtualFileColumn& column, int32_t columnWidth, int32_t columnHeight);
// The items' rectangles inside a row rectangle (relative to the row). autoWidth, when
// set, gives an auto-sized item's final width from its computed width; the next item
// starts after the final width and the gap. No item reaches past the row, so a long text
// is cut rather than drawn over the next column.
using TAutoWidth = std::function<int32_t(int itemIndex, int32_t computedWidth)>;
std::vector<QRect> ItemRects(const TVirtualFileRow& row, int32_t rowWidth, int32_t rowHeight,
                             const TAutoWidth& autoWidth = {}, const TItemMinimum& minimum = {});

// The header strip: per column its x and width; per sort header of a column's first row
// its rectangle in the strip (x from GlobalLeftMargin, as the items of the first row).
struct THeaderPlace {
    int Column = 0;
    const TVirtualFileItem* Item = nullptr;
    QRect Rect;
};
std::vector<QRect> ColumnHeaderRects(const TVirtualFileViewer& root, int32_t clientWidth, int32_t stripHeight,
                                     const TItemMinimum& minimum = {});
std::vector<THeaderPlace> ItemHeaderPlaces(const TVirtualFileViewer& root, int32_t clientWidth,
                                           int32_t stripHeight, const TItemMinimum& minimum = {});

// The cards in the card area (coordinates of the whole content, before scrolling).
struct TCardStrip {
    int32_t Left = 0, Width = 0, Height = 0, Space = 0, Count = 0;
    // The top of card i.
    int32_t Top(int i) const { return Space + i * (Height + Space); }
    QRect Rect(int i) const { return QRect(Left, Top(i), Width, Height); }
    // The height of all cards with the space before each and after the last.
    int32_t ContentHeight() const { return Space + Count * (Height + Space); }
    // The card under the content y (and x, when given); -1 between cards or outside.
    int CardAt(int32_t y) const;
    int CardAt(QPoint p) const;
    // The first and last card that meet the band [top, top + height); last < first when none.
    std::pair<int, int> VisibleRange(int32_t top, int32_t height) const;
};
TCardStrip CardStrip(const TVirtualFileViewer& root, int32_t clientWidth, int32_t cardHeight, int32_t cardCount);

// Margins of an item's text by its look; chips in the filter strip keep more room on the
// right for their cross button.
struct TItemMargins {
    int32_t Left = 0, Right = 0;
};
TItemMargins ItemMargins(TVirtualFileItemLook look, bool inFilterStrip);
inline bool IsFilterable(const TVirtualFileItem& item) { return item.ItemLook != vfilDefault; }

// The outline of a framed item of that size (empty for vfilDefault).
std::vector<QPoint> FramePolygon(TVirtualFileItemLook look, int32_t width, int32_t height);
// The hole punched into a tag, from (6, h÷2−3) to (12, h÷2+3).
QRect TagHole(int32_t height);
// The action button frame a tag gets: X = w−1, Y = 0, width 0, height h (others: empty).
QRect ActionButtonFrame(TVirtualFileItemLook look, int32_t width, int32_t height);

// Whether an item with that text is shown: a label when its shortened text, trimmed,
// differs from the trimmed empty value; an edit box when its text differs at all.
bool ItemShown(TVirtualFileItemType type, const QString& text, const QString& emptyValue);

// A hover or selection mark beside a card: top = max(card top, 0) + the top panel's
// height; height = the part of the card in sight in the card area (0 .. card height + 1).
struct TMarkPlace {
    int32_t Top = 0, Height = 0;
};
TMarkPlace MarkPlace(int32_t cardTopInView, int32_t cardHeight, int32_t viewHeight, int32_t topPanelHeight);

// The wheel moves the card area by −(delta ÷ 10), kept inside 0 .. range.
int32_t WheelScroll(int32_t position, int32_t wheelDelta, int32_t range);

// The paging bar's status line sizes to its text: right-aligned beside the paging buttons
// (from besideLeft on) when it fits there, else on a line of its own below the bar, as
// wide as the text; cut (Cut, the whole text then shown as a hint) only where that line
// is too short as well. Rect is in the bottom panel, whose height becomes PanelHeight.
constexpr int32_t kPagingBarHeight = 28;
constexpr int32_t kStatusLineHeight = 20;
struct TStatusPlace {
    QRect Rect;
    bool OwnLine = false, Cut = false;
    int32_t PanelHeight = kPagingBarHeight;
};
TStatusPlace StatusPlace(int32_t textWidth, int32_t panelWidth, int32_t besideLeft);

// The chips of the filter strip: from x = 0, 5 apart, vertically centred in the strip.
std::vector<QRect> ChipRects(const std::vector<QSize>& chipSizes, int32_t stripHeight);
// A chip's cross button: 13 × 13, 2 from the chip's right edge, centred in its height.
QRect ChipCrossRect(const QRect& chip);

} // namespace cloud
