/*
 * Computes the pixel geometry of the card viewer from its column, row and item tree: column and
 * item widths, row rectangles, header places, card hit-testing, frames and small controls such as
 * filter chips. Widths and heights come from SplitSizes, which gives fixed parts their size and
 * shares the rest among proportional parts, honouring minimums reported by a caller-supplied
 * callback. Column widths feed the header rectangles, and ItemWidths serves both item rectangles
 * and header places. TCardStrip maps vertical positions to card indices and back to the range of
 * visible cards.
 */
#include "cloud/VirtualFileCardGeometryUnit.h"

#include <algorithm>

#include "cloud/VirtualFileFiltersUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("VirtualFileCardGeometry");

namespace cloud {

// Worked case: space 100, a fixed part of 20, and two proportional parts of size 1, the second
// with minimum 50. Round one shares 80 as 40 and 40; the second falls below 50 and is pinned.
// Round two counts it as fixed, so the first gets 100-70 = 30, giving 20, 30, 50. Integer division
// can leave pixels unassigned: three equal parts of 100 get 33 each.
std::vector<int32_t> SplitSizes(const std::vector<TSizePart>& parts, int32_t space) {
    VL_METHOD();
    int64_t fixedSizes = 0;
    for (const TSizePart& part : parts)
        if (!part.Proportional)
            fixedSizes += part.Size;
    // room is what the fixed parts leave, never negative. It caps pinned minimums so a minimum
    // cannot claim more than exists.
    const int64_t room = std::max<int64_t>(0, space - fixedSizes);
    // Parts held at their minimum count as fixed from then on; each round pins at least one
    // more part or ends.
    std::vector<bool> pinned(parts.size(), false);
    std::vector<int32_t> sizes(parts.size());
    for (;;) {
        int64_t proportional = 0, fixed = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (pinned[i])
                fixed += std::min<int64_t>(parts[i].Minimum, room);
            else
                (parts[i].Proportional ? proportional : fixed) += parts[i].Size;
        }
        bool more = false;
        for (size_t i = 0; i < parts.size(); ++i) {
            const TSizePart& part = parts[i];
            // A layout whose proportional sizes add up to nothing keeps the sizes as they are.
            if (pinned[i]) {
                sizes[i] = static_cast<int32_t>(std::min<int64_t>(part.Minimum, room));
            } else if (part.Proportional && part.Size > 0 && proportional > 0) {
                // Shares what fixed and pinned parts leave in proportion to Size, with the product
                // taken in 64 bits before dividing.
                sizes[i] = static_cast<int32_t>(part.Size * (space - fixed) / proportional);
                if (part.Minimum > 0 && sizes[i] < std::min<int64_t>(part.Minimum, room))
                    pinned[i] = more = true;
            } else {
                sizes[i] = part.Size;
            }
        }
        if (!more)
            return sizes;
    }
}

// Card width is the client width less both global margins and kCardScrollBarRoom; no lower bound
// is applied.
int32_t CardWidth(const TVirtualFileViewer& root, int32_t clientWidth) {
    VL_METHOD();
    return clientWidth - root.GlobalLeftMargin - root.GlobalRightMargin - kCardScrollBarRoom;
}

namespace {

// Makes one part per item: its Width, proportional when HorizontalSizing is set, with the minimum
// from the callback or 0 when there is no callback.
std::vector<TSizePart> ItemParts(const TVirtualFileRow& row, const TItemMinimum& minimum) {
    std::vector<TSizePart> parts;
    for (int i = 0; i < row.ItemCount(); ++i) {
        const TVirtualFileItem& item = *row.GetItem(i);
        parts.push_back({item.Width, item.HorizontalSizing, minimum ? minimum(item) : 0});
    }
    return parts;
}

// What the column's widest row needs: its fixed items, the minimums of its proportional
// ones, the gaps and the column's margins; 0 when no item has a minimum.
int32_t ColumnMinimum(const TVirtualFileColumn& column, const TItemMinimum& minimum) {
    int64_t widest = 0;
    for (int r = 0; r < column.RowCount(); ++r) {
        const TVirtualFileRow& row = *column.GetRow(r);
        const std::vector<TSizePart> parts = ItemParts(row, minimum);
        // An empty row also lands here, so the gap count below always has at least one part.
        if (std::none_of(parts.begin(), parts.end(), [](const TSizePart& p) { return p.Minimum > 0; }))
            continue;
        // n items leave n-1 gaps. Three items with SpaceBetweenItems 4 need 8 plus their widths or
        // minimums.
        int64_t need = static_cast<int64_t>(parts.size() - 1) * row.SpaceBetweenItems;
        for (const TSizePart& part : parts)
            need += part.Proportional ? part.Minimum : part.Size;
        widest = std::max(widest, need);
    }
    if (widest == 0)
        return 0;
    return static_cast<int32_t>(
        std::min<int64_t>(widest + column.LeftMargin + column.RightMargin, INT32_MAX));
}

} // namespace

// Columns sit side by side with no gaps, so the whole card width is split among them. Each
// column's minimum comes from its widest constrained row.
std::vector<int32_t> ColumnWidths(const TVirtualFileViewer& root, int32_t cardWidth,
                                  const TItemMinimum& minimum) {
    VL_METHOD();
    std::vector<TSizePart> parts;
    for (int c = 0; c < root.ColumnCount(); ++c) {
        const TVirtualFileColumn& column = *root.GetColumn(c);
        parts.push_back(
            {column.Width, column.HorizontalSizing, minimum ? ColumnMinimum(column, minimum) : 0});
    }
    return SplitSizes(parts, cardWidth);
}

std::vector<int32_t> ItemWidths(const TVirtualFileRow& row, int32_t width, const TItemMinimum& minimum) {
    VL_METHOD();
    const std::vector<TSizePart> parts = ItemParts(row, minimum);
    // Gaps come off first: 3 items with spacing 4 in a width of 100 share 92.
    const int32_t gaps = parts.empty() ? 0 : static_cast<int32_t>(parts.size() - 1) * row.SpaceBetweenItems;
    return SplitSizes(parts, width - gaps);
}

// Rows use only Height and VerticalSizing, with no minimum. The rectangles are relative to the
// column, start at its top and left margins, and are separated by SpaceBetweenRows.
std::vector<QRect> RowRects(const TVirtualFileColumn& column, int32_t columnWidth, int32_t columnHeight) {
    VL_METHOD();
    std::vector<TSizePart> parts;
    for (int r = 0; r < column.RowCount(); ++r) parts.push_back({column.GetRow(r)->Height, column.GetRow(r)->VerticalSizing});
    const int32_t gaps = parts.empty() ? 0 : static_cast<int32_t>(parts.size() - 1) * column.SpaceBetweenRows;
    const std::vector<int32_t> heights =
        SplitSizes(parts, columnHeight - column.TopMargin - column.BottomMargin - gaps);
    std::vector<QRect> rects;
    const int32_t width = columnWidth - column.LeftMargin - column.RightMargin;
    int32_t top = column.TopMargin;
    for (int32_t height : heights) {
        rects.emplace_back(column.LeftMargin, top, width, height);
        top += height + column.SpaceBetweenRows;
    }
    return rects;
}

// Item rectangles are relative to the row and laid out left to right. An AutoSize item may have
// its width replaced by autoWidth, and each width is cut to what remains of the row: at left 90 in
// a row of 100, a 30-wide item is limited to 10.
std::vector<QRect> ItemRects(const TVirtualFileRow& row, int32_t rowWidth, int32_t rowHeight,
                             const TAutoWidth& autoWidth, const TItemMinimum& minimum) {
    VL_METHOD();
    const std::vector<int32_t> widths = ItemWidths(row, rowWidth, minimum);
    std::vector<QRect> rects;
    int32_t left = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        int32_t width = widths[i];
        if (autoWidth && row.GetItem(static_cast<int>(i))->AutoSize) width = autoWidth(static_cast<int>(i), width);
        width = std::min(width, std::max(rowWidth - left, 0));
        rects.emplace_back(left, 0, width, rowHeight);
        left += width + row.SpaceBetweenItems;
    }
    return rects;
}

// Puts the status text right-aligned beside the paging controls when it fits between besideLeft
// and a 3-pixel margin. Otherwise it gets its own line, starting 4 pixels above the paging bar's
// height, capped to the panel width less both margins and flagged Cut when capped. Example: with
// panel 200 and besideLeft 150, a 60-wide text does not fit in 47, so it goes on its own line at x
// 137.
TStatusPlace StatusPlace(int32_t textWidth, int32_t panelWidth, int32_t besideLeft) {
    VL_METHOD();
    constexpr int32_t kMargin = 3;
    TStatusPlace place;
    const int32_t width = std::max(textWidth, 0);
    if (width <= panelWidth - kMargin - besideLeft) {
        place.Rect = QRect(panelWidth - kMargin - width, 0, width, kPagingBarHeight);
        return place;
    }
    const int32_t room = std::max(panelWidth - 2 * kMargin, 0);
    place.OwnLine = true;
    place.Cut = width > room;
    place.Rect = QRect(panelWidth - kMargin - std::min(width, room), kPagingBarHeight - 4,
                       std::min(width, room), kStatusLineHeight);
    // bottom() is top + height - 1, so the panel ends 2 pixels below the line's last row.
    place.PanelHeight = place.Rect.bottom() + 1 + 2;
    return place;
}

// Header rectangles start at the global left margin and abut, following the same column split as
// the cards.
std::vector<QRect> ColumnHeaderRects(const TVirtualFileViewer& root, int32_t clientWidth, int32_t stripHeight,
                                     const TItemMinimum& minimum) {
    VL_METHOD();
    std::vector<QRect> rects;
    int32_t x = root.GlobalLeftMargin;
    for (int32_t width : ColumnWidths(root, CardWidth(root, clientWidth), minimum)) {
        rects.emplace_back(x, 0, width, stripHeight);
        x += width;
    }
    return rects;
}

// Only the first row's sortable items get a header place, but every item advances x by its width
// and gap, so non-sortable items still take up their space.
std::vector<THeaderPlace> ItemHeaderPlaces(const TVirtualFileViewer& root, int32_t clientWidth,
                                           int32_t stripHeight, const TItemMinimum& minimum) {
    VL_METHOD();
    std::vector<THeaderPlace> places;
    const std::vector<QRect> columns = ColumnHeaderRects(root, clientWidth, stripHeight, minimum);
    for (int c = 0; c < root.ColumnCount(); ++c) {
        const TVirtualFileRow* first = root.GetColumn(c)->GetRow(0);
        // A column without rows has no headers.
        if (!first) continue;
        const std::vector<TVirtualFileItem*> sorted = SortHeaderItems(*root.GetColumn(c));
        const std::vector<int32_t> widths =
            ItemWidths(*first, columns[static_cast<size_t>(c)].width(), minimum);
        int32_t x = root.GlobalLeftMargin;
        for (int i = 0; i < first->ItemCount(); ++i) {
            const TVirtualFileItem* item = first->GetItem(i);
            const int32_t width = widths[static_cast<size_t>(i)];
            if (std::find(sorted.begin(), sorted.end(), item) != sorted.end())
                places.push_back({c, item, QRect(columns[static_cast<size_t>(c)].x() + x, 0, width, stripHeight)});
            x += width + first->SpaceBetweenItems;
        }
    }
    return places;
}

// The index comes from dividing by the card pitch: with Space 4 and Height 100, y 110 gives
// (110-4)/104 = 1. A y past Count, or one that lies Height or more below that card's top, yields
// -1.
int TCardStrip::CardAt(int32_t y) const {
    VL_METHOD();
    if (y < Space || Height <= 0) return -1;
    const int i = (y - Space) / (Height + Space);
    if (i >= Count || y - Top(i) >= Height) return -1;
    return i;
}

int TCardStrip::CardAt(QPoint p) const {
    VL_METHOD();
    // Points outside the strip's horizontal span miss every card.
    if (p.x() < Left || p.x() >= Left + Width) return -1;
    return CardAt(p.y());
}

std::pair<int, int> TCardStrip::VisibleRange(int32_t top, int32_t height) const {
    VL_METHOD();
    // An empty range is {0, -1}, so an inclusive loop from first to last runs no times.
    if (Count <= 0 || Height <= 0 || height <= 0) return {0, -1};
    const int32_t pitch = Height + Space;
    // Card i spans [Top(i), Top(i) + Height).
    int first = std::max(0, (top - Space - Height) / pitch);
    while (first < Count && Top(first) + Height <= top) ++first;
    int last = std::min(Count - 1, std::max(0, (top + height - Space) / pitch));
    while (last >= 0 && Top(last) >= top + height) --last;
    return {first, last};
}

TCardStrip CardStrip(const TVirtualFileViewer& root, int32_t clientWidth, int32_t cardHeight, int32_t cardCount) {
    VL_METHOD();
    return {root.GlobalLeftMargin, CardWidth(root, clientWidth), cardHeight, root.SpaceBetweenCards, cardCount};
}

// The first value depends on the look, and the second grows from 5 to 15 inside the filter strip.
// vfilDefault has neither. The tag's first value of 15 matches where its frame body starts.
TItemMargins ItemMargins(TVirtualFileItemLook look, bool inFilterStrip) {
    VL_METHOD();
    switch (look) {
    case vfilDefault: return {0, 0};
    case vfilFrameTag: return {15, inFilterStrip ? 15 : 5};
    default: return {5, inFilterStrip ? 15 : 5};
    }
}

std::vector<QPoint> FramePolygon(TVirtualFileItemLook look, int32_t w, int32_t h) {
    VL_METHOD();
    switch (look) {
    // Coordinates are inclusive pixels, so the far corners are at w-1 and h-1.
    case vfilFrameRect: return {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
    case vfilFrameRoundRect:
        // Corners are cut by 4 pixels, forming an octagon.
        return {{4, 0}, {w - 5, 0}, {w - 1, 4}, {w - 1, h - 5}, {w - 5, h - 1}, {4, h - 1}, {0, h - 5}, {0, 4}};
    // The tag's body starts at x 15, and its left end narrows to a 6-pixel flat tip around the
    // middle; for h 20 the tip spans y 7 to 13.
    case vfilFrameTag: return {{15, 0}, {w - 1, 0}, {w - 1, h - 1}, {15, h - 1}, {0, h / 2 + 3}, {0, h / 2 - 3}};
    case vfilDefault: break;
    }
    return {};
}

// Built from two inclusive corners, so it spans 7 by 7 pixels at the tag tip's height, e.g. y 7 to
// 13 for h 20.
QRect TagHole(int32_t h) {
    VL_METHOD();
    return QRect(QPoint(6, h / 2 - 3), QPoint(12, h / 2 + 3));
}

QRect ActionButtonFrame(TVirtualFileItemLook look, int32_t w, int32_t h) {
    VL_METHOD();
    // Tags get a zero-width rectangle along the right edge; every other look gets a null
    // rectangle.
    return look == vfilFrameTag ? QRect(w - 1, 0, 0, h) : QRect();
}

bool ItemShown(TVirtualFileItemType type, const QString& text, const QString& emptyValue) {
    VL_METHOD();
    // Edits compare exactly, while other types ignore surrounding spaces. So " - " is hidden by an
    // EmptyValue of "-" on a non-edit item but shown on an edit.
    if (type == vfitEdit) return text != emptyValue;
    return text.trimmed() != emptyValue.trimmed();
}

// Clips the card's span, one pixel taller than the card, to the view and shifts it below the top
// panel. A card at -30 of height 100, in a view of 500 with a 40-pixel panel, gives top 40 and
// height 71.
TMarkPlace MarkPlace(int32_t cardTopInView, int32_t cardHeight, int32_t viewHeight, int32_t topPanelHeight) {
    VL_METHOD();
    const int32_t top = std::max(cardTopInView, 0);
    const int32_t bottom = std::min(cardTopInView + cardHeight + 1, viewHeight);
    return {top + topPanelHeight, std::clamp(bottom - top, 0, cardHeight + 1)};
}

int32_t WheelScroll(int32_t position, int32_t wheelDelta, int32_t range) {
    VL_METHOD();
    // A wheel delta of 120 moves the position up by 12. The result stays between 0 and the range,
    // with a negative range treated as 0.
    return std::clamp(position - wheelDelta / 10, 0, std::max(range, 0));
}

// Chips go left to right with 5 pixels between them, each centred vertically; an odd height
// difference rounds the offset toward zero.
std::vector<QRect> ChipRects(const std::vector<QSize>& chipSizes, int32_t stripHeight) {
    VL_METHOD();
    std::vector<QRect> rects;
    int32_t x = 0;
    for (const QSize& size : chipSizes) {
        rects.emplace_back(x, (stripHeight - size.height()) / 2, size.width(), size.height());
        x += size.width() + 5;
    }
    return rects;
}

QRect ChipCrossRect(const QRect& chip) {
    VL_METHOD();
    // A 13-pixel square whose right edge sits 2 pixels inside the chip's right edge, centred
    // vertically.
    return QRect(chip.right() - 2 - 13 + 1, chip.top() + (chip.height() - 13) / 2, 13, 13);
}

} // namespace cloud
