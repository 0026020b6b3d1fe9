/*
 * Paints a view's rows as a scrollable grid under a horizontal header and turns mouse and key
 * input into selection, focus and expand/collapse calls on the view. The widget registers itself
 * as the view's listener, and ViewChanged and ViewDestroyed are the callbacks that resync the
 * header, scroll bars and painting. Column visibility and widths flow from the view into the
 * header in SyncHeader, and user drags flow back through SectionResized. FSyncing keeps these two
 * directions from echoing each other. Vertical scrolling counts lines: the view owns the top line
 * and page size, and UpdateScrollBars mirrors them into the scroll bar. FollowAppearance ties the
 * widget and its tab sheet to the shared module's images and background colour.
 */
#include "ui/ViewWidgetUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardItemModel>
#include <algorithm>

#include "console/AppearanceColorsUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelPageControlUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ViewWidget");

namespace ui {

using namespace console;

namespace {

constexpr int kIndent = 18;
constexpr int kMargin = 4;
constexpr int kIconSize = 16;
constexpr int kExpanderSize = 9;

// TVlColor keeps red in the low byte, green in the next and blue in the third. For example,
// 0x0080FF gives red 255, green 128, blue 0. FromQColor packs the same way and drops alpha.
QColor ToQColor(varlo::TVlColor c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

varlo::TVlColor FromQColor(const QColor& c) {
    return varlo::TVlColor(c.red()) | (varlo::TVlColor(c.green()) << 8) | (varlo::TVlColor(c.blue()) << 16);
}

} // namespace

TViewWidget::TViewWidget(QWidget* parent)
    : QAbstractScrollArea(parent), FHeader(new QHeaderView(Qt::Horizontal, this)),
      FHeaderModel(new QStandardItemModel(0, kViewColumnCount, this)),
      FContentBackground(palette().color(QPalette::Base)) {
    VL_METHOD();
    setObjectName(QStringLiteral("ViewWidget"));
    for (int c = 0; c < kViewColumnCount; ++c)
        FHeaderModel->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(ViewColumnCaption(c)));
    FHeader->setModel(FHeaderModel);
    FHeader->setSectionsMovable(false);
    FHeader->setSectionsClickable(false);
    FHeader->setMinimumSectionSize(50);
    FHeader->setStretchLastSection(true);
    FHeader->setSectionResizeMode(QHeaderView::Interactive);
    // The ID column is right-aligned in the header, matching how PaintLine draws ID cells.
    FHeaderModel->setHeaderData(vcID, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    // The header lives in this top margin; resizeEvent positions it there.
    setViewportMargins(0, FHeader->sizeHint().height(), 0, 0);
    connect(FHeader, &QHeaderView::sectionResized, this, &TViewWidget::SectionResized);
    FHeader->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FHeader, &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& at) { Q_EMIT HeaderPopupMenuRequested(FHeader->mapToGlobal(at)); });
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
    SyncHeader();
}

TViewWidget::~TViewWidget() {
    VL_METHOD();
    if (FView)
        FView->SetListener(nullptr);
}

// Passing the same view again is a no-op. Otherwise the old view is unregistered and the
// shift-click anchor is reset, because it names a row of the old view. Then the new view is
// registered and the header resynced.
void TViewWidget::SetView(TView* view) {
    VL_METHOD();
    if (FView == view)
        return;
    if (FView)
        FView->SetListener(nullptr);
    FView = view;
    FAnchor = kNoRow;
    if (FView)
        FView->SetListener(this);
    SyncHeader();
    UpdateScrollBars();
    viewport()->update();
}

void TViewWidget::SetContentBackground(const QColor& color) {
    VL_METHOD();
    FContentBackground = color;
    viewport()->update();
}

void TViewWidget::CopyToClipboard() {
    VL_METHOD();
    if (FView && FView->HasSelection())
        QApplication::clipboard()->setText(FView->SelectedTitlesText());
}

void TViewWidget::ViewChanged() {
    SyncHeader();
    UpdateScrollBars();
    viewport()->update();
}

void TViewWidget::FocusRows() {
    VL_METHOD();
    setFocus(Qt::OtherFocusReason);
}

// The view is going away, so the pointer is cleared without calling SetListener on it.
void TViewWidget::ViewDestroyed() {
    VL_METHOD();
    FView = nullptr;
    FAnchor = kNoRow;
    UpdateScrollBars();
    viewport()->update();
}

// With no view, only the title column shows. Widths are pushed to the header for every visible
// column except the view's auto-size column, whose width the header decides. FSyncing makes
// SectionResized ignore the resize signals this triggers.
void TViewWidget::SyncHeader() {
    FSyncing = true;
    for (int c = 0; c < kViewColumnCount; ++c) {
        const bool visible = FView ? FView->ColumnVisible(c) : c == vcTitle;
        FHeader->setSectionHidden(c, !visible);
        if (visible && FView && FHeader->sectionSize(c) != FView->ColumnWidth(c) && c != FView->AutoSizeColumn())
            FHeader->resizeSection(c, FView->ColumnWidth(c));
    }
    FSyncing = false;
}

void TViewWidget::SectionResized(int column, int, int newSize) {
    VL_METHOD();
    // Only user drags reach the view. Resizes made by SyncHeader, and any resize of the auto-size
    // column, are dropped.
    if (!FSyncing && FView && column != FView->AutoSizeColumn())
        FView->UserResizedColumn(column, newSize);
}

void TViewWidget::UpdateScrollBars() {
    const int rowHeight = FView ? FView->RowHeight() : 20;
    // Page is the number of whole rows that fit, at least 1. For example, a 205-pixel viewport
    // with 20-pixel rows gives 10, and the range becomes LineCount minus 10, so the last page is
    // full.
    const int page = std::max(1, viewport()->height() / rowHeight);
    QScrollBar* vertical = verticalScrollBar();
    // The scroll area shows or hides the bars on their range signals, so those must go
    // out; only the echo of our own value into the view is held back.
    FUpdatingScrollBars = true;
    // Clears the flag on every return path, the no-view one included.
    const auto done = qScopeGuard([this] { FUpdatingScrollBars = false; });
    if (!FView) {
        vertical->setRange(0, 0);
        horizontalScrollBar()->setRange(0, 0);
        return;
    }
    // The view keeps this page size, and keyPressEvent reads it back for PageUp and PageDown.
    FView->SetPageLines(page);
    vertical->setRange(0, std::max(0, FView->Rows().LineCount() - page));
    vertical->setPageStep(page);
    vertical->setValue(FView->TopLine());
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setPageStep(viewport()->width());
    // The horizontal range is in pixels: how far the header's total length exceeds the visible
    // width.
    horizontal->setRange(0, std::max(0, FHeader->length() - viewport()->width()));
}

void TViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QRect area = viewport()->geometry();
    FHeader->setGeometry(area.left(), area.top() - FHeader->sizeHint().height(), area.width(),
                         FHeader->sizeHint().height());
    UpdateScrollBars();
}

// A vertical move made by the user sets the view's top line, while moves caused by
// UpdateScrollBars are skipped. Horizontal scrolling shifts the header offset, which PaintLine
// picks up through sectionViewportPosition.
void TViewWidget::scrollContentsBy(int dx, int dy) {
    if (dy != 0 && FView && !FUpdatingScrollBars)
        FView->SetTopLine(verticalScrollBar()->value());
    if (dx != 0)
        FHeader->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

TLineIndex TViewWidget::LineAt(int y) const {
    VL_METHOD();
    if (!FView || y < 0)
        return -1;
    const TLineIndex line = FView->TopLine() + y / FView->RowHeight();
    return line < FView->Rows().LineCount() ? line : -1;
}

int TViewWidget::Indent(TRowIndex row) const {
    // For example, depth 2 gives 4 + 2 * 18 = 40 pixels.
    return kMargin + static_cast<int>(FView->Rows().Depth(row)) * kIndent;
}

QRect TViewWidget::ExpanderRect(TRowIndex row, int y) const {
    const int x = FHeader->sectionViewportPosition(vcTitle) + Indent(row);
    const int height = FView->RowHeight();
    // A 9-pixel square, centred vertically at the row's indent in the title column.
    // mousePressEvent hit-tests it with 3 pixels of slack.
    return QRect(x, y + (height - kExpanderSize) / 2, kExpanderSize, kExpanderSize);
}

void TViewWidget::PaintIcon(QPainter& painter, const QRect& rect, int imageIndex) {
    // Negative indexes draw nothing. When an image provider is set, its pixmap is drawn, and a
    // null pixmap draws nothing.
    if (imageIndex < 0)
        return;
    if (FImages) {
        const QPixmap pixmap = FImages(imageIndex);
        if (!pixmap.isNull())
            painter.drawPixmap(rect, pixmap);
        return;
    }
    // Stand-in glyphs until the host gives the image list.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect).adjusted(2, 2, -2, -2);
    // Bookmark indexes (base to base + 9) get a circle showing the bookmark digit. Any other index
    // gets a rounded square whose hue steps 47 degrees per index.
    if (imageIndex >= kBookmarkImageIndex && imageIndex < kBookmarkImageIndex + 10) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2D, 0x6C, 0xDF));
        painter.drawEllipse(r);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(9);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(r, Qt::AlignCenter, QString::number(imageIndex - kBookmarkImageIndex));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromHsv((imageIndex * 47) % 360, 150, 210));
        painter.drawRoundedRect(r, 3, 3);
    }
    painter.restore();
}

// Paints one line in three steps: the row background, then each visible column clipped to its
// cell, then the focus frame. A row colour of clDefaultColor means the content background, and a
// selected row uses the palette highlight instead.
void TViewWidget::PaintLine(QPainter& painter, TLineIndex line, int y) {
    const TViewRows& rows = FView->Rows();
    const TRowIndex row = rows.LineRow(line);
    const TLogEntry& entry = *rows.Entry(row);
    const TLogEntryType type = entry.LogEntryType();
    const int height = FView->RowHeight();
    const QRect lineRect(0, y, viewport()->width(), height);
    const varlo::TVlColor own = FView->RowColor(row);
    const QColor ownColor = ToQColor(own);
    const QColor rowColor = own == varlo::clDefaultColor ? FContentBackground : ownColor;
    // The fill of a coloured row follows the style; the separators' line keeps the colour.
    const QColor fill = FDarken && rowColor != FContentBackground ? FDarken(rowColor) : rowColor;
    const bool selected = rows.Selected(row);
    const QPalette& pal = palette();
    const QColor background = selected ? pal.color(QPalette::Highlight) : fill;
    QColor text = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    // For rows with their own colour, the text colour is chosen against the fill. A light palette
    // text becomes the light candidate with black as the dark one; a dark palette text becomes the
    // dark candidate with white as the light one.
    if (!selected && rowColor != FContentBackground) {
        // Light text on a light row colour (or dark on dark) would be unreadable.
        const bool lightFont = text.lightnessF() > 0.5;
        text = ToQColor(console::ReadableTextColor(FromQColor(fill), lightFont ? FromQColor(text) : 0xFFFFFFu,
                                                   lightFont ? 0x000000u : FromQColor(text)));
    }
    painter.fillRect(lineRect, background);

    for (int column = 0; column < kViewColumnCount; ++column) {
        if (FHeader->isSectionHidden(column))
            continue;
        const QRect cell(FHeader->sectionViewportPosition(column), y, FHeader->sectionSize(column), height);
        // Cells scrolled wholly outside the viewport are skipped.
        if (cell.right() < 0 || cell.left() > viewport()->width())
            continue;
        painter.save();
        painter.setClipRect(cell);
        int x = cell.left() + kMargin;
        if (column == vcTitle) {
            x = cell.left() + Indent(row);
            // The expander is a box with a horizontal bar, plus a vertical bar while collapsed. It
            // is drawn only for rows with children.
            if (rows.ChildCount(row) > 0) {
                const QRect box = ExpanderRect(row, y);
                painter.setPen(text);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(box.adjusted(0, 0, -1, -1));
                const int mid = box.top() + box.height() / 2;
                painter.drawLine(box.left() + 2, mid, box.right() - 2, mid);
                if (!rows.Expanded(row)) {
                    const int center = box.left() + box.width() / 2;
                    painter.drawLine(center, box.top() + 2, center, box.bottom() - 2);
                }
            }
            // The expander slot is reserved even for childless rows, so icons at one depth line
            // up.
            x += kExpanderSize + 3;
            const int iconTop = y + (height - kIconSize) / 2;
            const int bookmark = rows.BookmarkOf(row);
            // A bookmark icon comes before the entry-type icon and pushes it right.
            if (bookmark >= 0) {
                PaintIcon(painter, QRect(x, iconTop, kIconSize, kIconSize), kBookmarkImageIndex + bookmark);
                x += kIconSize + 2;
            }
            PaintIcon(painter, QRect(x, iconTop, kIconSize, kIconSize), LogEntryTypeImageIndex(type));
            x += kIconSize + kMargin;
        }
        if (type == ltSeparator || type == ltResetCallstack) {
            // A line across the cell in place of text.
            const QColor lineColor =
                selected ? pal.color(QPalette::HighlightedText)
                         : ToQColor(TUtils::GetForegroundColor(FromQColor(rowColor), FromQColor(pal.color(QPalette::Text))));
            // Non-title cells are refilled with the undarkened row colour, so the darkened fill
            // remains only under the title column.
            if (column != vcTitle)
                painter.fillRect(cell, selected ? pal.color(QPalette::Highlight) : rowColor);
            QPen pen(lineColor);
            // Separators are drawn solid; resets of the call stack are drawn dashed.
            pen.setStyle(type == ltSeparator ? Qt::SolidLine : Qt::DashLine);
            painter.setPen(pen);
            const int mid = y + height / 2;
            painter.drawLine(std::max(x, cell.left() + kMargin), mid, cell.right() - kMargin, mid);
            painter.restore();
            continue;
        }
        // A grey bar across the cell; the cell text is still drawn over it.
        if (type == ltInactiveAdjacentVirtualFileReference) {
            painter.setPen(QColor(0x80, 0x80, 0x80));
            painter.setBrush(QColor(0x80, 0x80, 0x80));
            const int mid = y + height / 2;
            painter.drawRoundedRect(QRect(cell.left() + 10, mid - 2, cell.width() - 20, 4), 1.5, 1.5);
        }
        QFont font = painter.font();
        font.setBold(column == vcTitle && type == ltComment);
        painter.setFont(font);
        painter.setPen(text);
        // Text runs to the cell's right margin and is elided with an ellipsis when too wide.
        const QRect textRect(x, y, cell.right() - kMargin - x, height);
        const QString value = FView->CellText(line, column);
        const Qt::Alignment align = (column == vcID ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        painter.drawText(textRect, int(align), painter.fontMetrics().elidedText(value, Qt::ElideRight, textRect.width()));
        painter.restore();
    }
    // The dotted focus frame appears only while the widget has keyboard focus.
    if (row == rows.Focused() && hasFocus()) {
        QPen pen(text);
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(lineRect.adjusted(0, 0, -1, -1));
    }
}

void TViewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), FContentBackground);
    if (!FView)
        return;
    const int height = FView->RowHeight();
    const TLineIndex top = FView->TopLine();
    const TLineIndex count = FView->Rows().LineCount();
    // Painting stops when either the lines or the viewport height run out.
    for (int y = 0, line = top; line < count && y < viewport()->height(); y += height, ++line)
        PaintLine(painter, line, y);
}

// Clamps the target into range, so Down on the last line stays there, and an empty view does
// nothing. With Shift and an anchor whose row still maps to a line, the span from the anchor's
// line to the target is selected. Otherwise only the target row is selected and it becomes the new
// anchor.
void TViewWidget::MoveFocus(TLineIndex line, Qt::KeyboardModifiers modifiers) {
    VL_METHOD();
    const TViewRows& rows = FView->Rows();
    if (rows.LineCount() == 0)
        return;
    line = std::clamp(line, 0, rows.LineCount() - 1);
    const TRowIndex row = rows.LineRow(line);
    if ((modifiers & Qt::ShiftModifier) && FAnchor != kNoRow && rows.LineOf(FAnchor) >= 0) {
        FView->SelectLines(rows.LineOf(FAnchor), line, row);
    } else {
        FView->SelectOnly(row);
        FAnchor = row;
    }
}

void TViewWidget::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const TLineIndex line = LineAt(event->position().toPoint().y());
    if (!FView || line < 0)
        return;
    const TViewRows& rows = FView->Rows();
    const TRowIndex row = rows.LineRow(line);
    const int y = (line - FView->TopLine()) * FView->RowHeight();
    // A left click on the expander, or within 3 pixels of it, toggles expansion and leaves the
    // selection unchanged.
    if (event->button() == Qt::LeftButton && rows.ChildCount(row) > 0 &&
        ExpanderRect(row, y).adjusted(-3, -3, 3, 3).contains(event->position().toPoint())) {
        FView->SetExpanded(row, !rows.Expanded(row));
        return;
    }
    // A right click keeps an existing multi-selection for the popup; otherwise it selects only the
    // clicked row. The menu itself is requested on release.
    if (event->button() == Qt::RightButton) {
        if (rows.SelectedCount() <= 1)
            FView->SelectOnly(row);
        return;
    }
    // Ctrl toggles this row and moves focus and anchor to it without clearing the other selected
    // rows.
    if (event->modifiers() & Qt::ControlModifier) {
        FView->SetRowSelected(row, !rows.Selected(row));
        FView->SetFocusedRow(row);
        FAnchor = row;
    } else {
        MoveFocus(line, event->modifiers());
    }
}

void TViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && FView)
        Q_EMIT PopupMenuRequested(event->globalPosition().toPoint());
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    const TLineIndex line = LineAt(event->position().toPoint().y());
    if (!FView || line < 0)
        return;
    const TRowIndex row = FView->Rows().LineRow(line);
    if (FView->Rows().ChildCount(row) > 0)
        FView->SetExpanded(row, !FView->Rows().Expanded(row));
}

void TViewWidget::keyPressEvent(QKeyEvent* event) {
    if (!FView) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const TViewRows& rows = FView->Rows();
    const TRowIndex focused = rows.Focused();
    const TLineIndex current = focused != kNoRow ? std::max(rows.LineOf(focused), 0) : -1;
    const int page = FView->PageLines();
    if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down:
        MoveFocus(current + 1, event->modifiers());
        return;
    case Qt::Key_Up:
        MoveFocus(current < 0 ? 0 : current - 1, event->modifiers());
        return;
    case Qt::Key_PageDown:
        MoveFocus(current + page, event->modifiers());
        return;
    case Qt::Key_PageUp:
        MoveFocus(current - page, event->modifiers());
        return;
    case Qt::Key_Home:
        // Alt+Home and Alt+End do nothing. Ctrl is stripped so Ctrl+Home acts as Home, while Shift
        // still extends the selection from the anchor.
        if (!(event->modifiers() & Qt::AltModifier))
            MoveFocus(0, event->modifiers() & ~Qt::ControlModifier);
        return;
    case Qt::Key_End:
        if (!(event->modifiers() & Qt::AltModifier))
            MoveFocus(rows.LineCount() - 1, event->modifiers() & ~Qt::ControlModifier);
        return;
    case Qt::Key_Left:
    case Qt::Key_Minus:
        if (focused != kNoRow) {
            // Left collapses an expanded parent; otherwise it selects the focused row's parent, if
            // it has one.
            if (rows.ChildCount(focused) > 0 && rows.Expanded(focused))
                FView->SetExpanded(focused, false);
            else if (rows.Parent(focused) != kNoRow)
                FView->SelectOnly(rows.Parent(focused));
        }
        return;
    case Qt::Key_Right:
    case Qt::Key_Plus:
        if (focused != kNoRow && rows.ChildCount(focused) > 0)
            FView->SetExpanded(focused, true);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void FollowAppearance(TViewWidget& widget, inhouse::TOstrelTabSheet& sheet) {
    VL_METHOD();
    TSharedDataModule* module = SharedDataModule();
    // Without a shared module, nothing is bound.
    if (!module)
        return;
    // Read at every paint: the list shows whichever set the appearance chose last.
    widget.SetImages([&widget](int index) {
        const TSharedDataModule* shared = SharedDataModule();
        return shared ? shared->LogEntryImageList().Icon(index).pixmap(QSize(kIconSize, kIconSize),
                                                                        widget.devicePixelRatioF())
                      : QPixmap();
    });
    if (widget.View())
        sheet.SetImageIndex(ViewTypeImageIndex(widget.View()->ViewType()));
    // QPointer lets the lambda skip the image list once the page control is destroyed.
    QPointer<inhouse::TOstrelPageControl> pages = sheet.PageControl();
    const auto show = [module, pages, &widget] {
        if (pages)
            pages->SetImageList(module->ViewImageList().Icons(), QSize(kIconSize, kIconSize));
        widget.SetContentBackground(ToQColor(module->Appearance().ContentBackgroundColor()));
    };
    // Applied once now and again on each OnImagesChanged. The connection uses the widget as
    // context, so it ends when the widget is destroyed.
    show();
    QObject::connect(module, &TSharedDataModule::OnImagesChanged, &widget, show);
}

} // namespace ui
