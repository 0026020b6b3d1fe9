/*
 * Draws a scrollable vertical list of fixed-height panels, one per record of a cursor. A drawer
 * fills each panel with a row number and the captions laid out from a viewer's columns, rows and
 * items. The vertical scroll bar's value is the top visible record, so PanelRect, RecordAt and
 * paintEvent all work in records times FPanelHeight. Mouse clicks and keys go through MoveTo,
 * which moves the cursor, scrolls the record into view and reports real changes; the wheel moves
 * the scroll bar directly. TVirtualFileGridDrawer plugs in PaintPanel and reads captions through a
 * private copy of the data set, moved to each painted record.
 */
#include "ui/VirtualFileGridViewerUnit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "cloud/VirtualFileCardGeometryUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "ui/VirtualFileCardViewerUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("VirtualFileGridViewer");

namespace ui {

using namespace cloud;

// The scroll bars stay hidden, but the vertical one still holds the record offset and is driven by
// keys, clicks and the wheel. The opaque-paint attribute fits because paintEvent fills the whole
// viewport before drawing panels.
TVirtualFileControlGrid::TVirtualFileControlGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    VL_METHOD();
    setFrameShape(QFrame::StyledPanel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVirtualFileControlGrid::SetDataSource(TVirtualFileCursor* source) {
    VL_METHOD();
    FDataSource = source;
    DataChanged();
}

void TVirtualFileControlGrid::SetPanelHeight(int height) {
    VL_METHOD();
    // Kept at least 1 because RecordAt and paintEvent divide by it.
    FPanelHeight = std::max(height, 1);
    DataChanged();
}

void TVirtualFileControlGrid::DataChanged() {
    VL_METHOD();
    UpdateScrollRange();
    viewport()->update();
}

int TVirtualFileControlGrid::RowCount() const {
    VL_METHOD();
    return GridRowCount(viewport()->height(), FPanelHeight);
}

int TVirtualFileControlGrid::TopRecord() const {
    VL_METHOD();
    return verticalScrollBar()->value();
}

void TVirtualFileControlGrid::UpdateScrollRange() {
    VL_METHOD();
    // The scroll bar counts records: the grid moves by whole panels.
    const int rows = std::max(RowCount(), 1);
    verticalScrollBar()->setPageStep(rows);
    // The maximum is the last top record that still fills a page: 10 records and 4 rows give 0..6,
    // and fewer records than rows give 0..0.
    verticalScrollBar()->setRange(0, std::max(0, RecordCount() - rows));
}

// Counts whole panels down from the top record: y=95 with 40-pixel panels and top 3 gives record
// 5. Points above the viewport or past the last record give -1.
int TVirtualFileControlGrid::RecordAt(QPoint point) const {
    VL_METHOD();
    if (point.y() < 0)
        return -1;
    const int record = TopRecord() + point.y() / FPanelHeight;
    return record < RecordCount() ? record : -1;
}

QRect TVirtualFileControlGrid::PanelRect(int record) const {
    VL_METHOD();
    // Records above the top one get a negative y; every panel is as wide as the viewport.
    return QRect(0, (record - TopRecord()) * FPanelHeight, viewport()->width(), FPanelHeight);
}

void TVirtualFileControlGrid::MoveTo(int record) {
    VL_METHOD();
    // A missing source or an out-of-range record is ignored.
    if (!FDataSource || record < 0 || record >= RecordCount())
        return;
    // Read before moving, so the callback fires only when the cursor really changes, while
    // scrolling and repainting happen anyway.
    const bool changed = FDataSource->RecNo() != record;
    FDataSource->MoveTo(record);
    const int rows = std::max(RowCount(), 1);
    // Scrolls as little as needed: a record above the view becomes the top, and one below it
    // becomes the last full row, so record 12 with 4 rows sets top 9.
    if (record < TopRecord())
        verticalScrollBar()->setValue(record);
    else if (record >= TopRecord() + rows)
        verticalScrollBar()->setValue(record - rows + 1);
    viewport()->update();
    if (changed && FOnCurrentChanged)
        FOnCurrentChanged(record);
}

void TVirtualFileControlGrid::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    // Counts panels drawn in this pass; it is reset even when nothing can be drawn.
    FPaintedLastTime = 0;
    if (!FDataSource || !FPanelPainter)
        return;
    const int count = RecordCount();
    // One panel more than fits in whole is included, so a partly visible bottom panel is drawn:
    // height 100, panels of 40 and top 3 give records 3..5, capped at the last record.
    const int last = std::min(count - 1, TopRecord() + viewport()->height() / FPanelHeight);
    for (int record = TopRecord(); record <= last; ++record) {
        const QRect panel = PanelRect(record);
        painter.save();
        // The clip keeps the panel painter inside its panel, and save/restore undo the clip and
        // any pen or font it sets.
        painter.setClipRect(panel);
        FPanelPainter(painter, record, panel, record == FDataSource->RecNo());
        painter.restore();
        ++FPaintedLastTime;
    }
}

void TVirtualFileControlGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The page size depends on the viewport height, so the range must follow each resize.
    UpdateScrollRange();
}

// Pixel deltas are not used: panels are placed from TopRecord at paint time, so a full repaint is
// enough.
void TVirtualFileControlGrid::scrollContentsBy(int, int) {
    VL_METHOD();
    viewport()->update();
}

void TVirtualFileControlGrid::mousePressEvent(QMouseEvent* event) {
    const int record = RecordAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && record >= 0)
        MoveTo(record);
    QAbstractScrollArea::mousePressEvent(event);
}

void TVirtualFileControlGrid::keyPressEvent(QKeyEvent* event) {
    if (!FDataSource || RecordCount() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Without a current record (negative RecNo) navigation starts from 0, so Down selects record
    // 1.
    const int current = std::max(FDataSource->RecNo(), 0);
    const int rows = std::max(RowCount(), 1);
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        target = current - 1;
        break;
    case Qt::Key_Down:
        target = current + 1;
        break;
    case Qt::Key_PageUp:
        target = current - rows;
        break;
    case Qt::Key_PageDown:
        target = current + rows;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = RecordCount() - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Clamping turns Up on the first record or PageDown near the end into a move to the first or
    // last record; MoveTo then skips the callback if the record did not change.
    MoveTo(std::clamp(target, 0, RecordCount() - 1));
    event->accept();
}

void TVirtualFileControlGrid::wheelEvent(QWheelEvent* event) {
    // One panel per notch.
    QScrollBar* bar = verticalScrollBar();
    // The scroll bar clamps the value to its range; a positive delta lowers the top record, 240 by
    // two.
    bar->setValue(bar->value() - event->angleDelta().y() / 120);
    event->accept();
}

// The selection viewer's grid drawer.

TVirtualFileGridDrawer::TVirtualFileGridDrawer(TVirtualFileSelectionController& controller, QWidget* parent)
    : TVirtualFileControlGrid(parent), FController(controller) {
    VL_METHOD();
    setObjectName(QStringLiteral("VirtualFileGridDrawer"));
    // Every panel of this grid is painted by PaintPanel.
    SetPanelPainter([this](QPainter& painter, int record, const QRect& panel, bool current) {
        PaintPanel(painter, record, panel, current);
    });
}

// Each setter refreshes the scroll range and repaints.
void TVirtualFileGridDrawer::BuildGrid() {
    VL_METHOD();
    SetPanelHeight(FController.CardHeight());
    SetDataSource(FController.DataSet());
}

// Lays out every item of the root viewer inside one panel: columns left to right after the
// row-number strip, each split into rows by RowRects and each row into items by ItemRects. Rects
// are relative to the panel's top-left. The column, row, item order is what pairs each rect with
// its caption in PanelTexts and PaintPanel. Without a root the list is empty.
std::vector<std::pair<const TVirtualFileItem*, QRect>> TVirtualFileGridDrawer::Cells(int panelWidth) const {
    VL_METHOD();
    std::vector<std::pair<const TVirtualFileItem*, QRect>> cells;
    const TVirtualFileViewer* root = FController.Root();
    if (!root)
        return cells;
    // The columns share what is left after the row-number strip, never less than 0.
    const int width = std::max(panelWidth - kRowNumberWidth, 0);
    const std::vector<int32_t> widths = ColumnWidths(*root, width);
    int x = kRowNumberWidth;
    for (int c = 0; c < root->ColumnCount(); ++c) {
        const TVirtualFileColumn& column = *root->GetColumn(c);
        const int columnWidth = widths[static_cast<size_t>(c)];
        const std::vector<QRect> rows = RowRects(column, columnWidth, PanelHeight());
        for (int r = 0; r < column.RowCount(); ++r) {
            const TVirtualFileRow& row = *column.GetRow(r);
            const QRect rowRect = rows[static_cast<size_t>(r)].translated(x, 0);
            const std::vector<QRect> items = ItemRects(row, rowRect.width(), rowRect.height());
            for (int i = 0; i < row.ItemCount(); ++i)
                cells.emplace_back(row.GetItem(i),
                                   items[static_cast<size_t>(i)].translated(rowRect.topLeft()));
        }
        x += columnWidth;
    }
    return cells;
}

// Returns the 1-based row number text followed by one caption per cell in Cells order; empty when
// the root or data set is missing.
QStringList TVirtualFileGridDrawer::PanelTexts(int record) {
    VL_METHOD();
    QStringList texts;
    const TVirtualFileViewer* root = FController.Root();
    TVirtualFileDataSet* table = FController.DataSet();
    if (!root || !table)
        return texts;
    // A private cursor is copied and moved, so reading captions for a painted record does not move
    // the grid's current record.
    FPaintCursor = *table;
    FPaintCursor.MoveTo(record);
    texts << GridRowNumberText(*root, record + 1);
    // Only the items and their order are used; PanelRect makes panels as wide as the viewport, so
    // this matches the Cells call in PaintPanel.
    for (const auto& [item, rect] : Cells(viewport()->width())) {
        TVirtualFileGridItemContainer cell;
        cell.SetDataSource(&FPaintCursor);
        cell.SetDataField(item->FieldName());
        texts << cell.Caption();
    }
    return texts;
}

void TVirtualFileGridDrawer::PaintPanel(QPainter& painter, int record, const QRect& panel, bool current) {
    VL_METHOD();
    const QPalette& colors = palette();
    // The current record is shaded with AlternateBase; a bottom line separates panels and a
    // vertical line closes the row-number strip.
    painter.fillRect(panel, current ? colors.color(QPalette::AlternateBase) : colors.color(QPalette::Base));
    painter.setPen(colors.color(QPalette::Mid));
    painter.drawLine(panel.bottomLeft(), panel.bottomRight());
    painter.drawLine(panel.left() + kRowNumberWidth - 1, panel.top(), panel.left() + kRowNumberWidth - 1,
                     panel.bottom());
    const QStringList texts = PanelTexts(record);
    // An empty list means no root or data set, so only the background and lines are drawn.
    if (texts.isEmpty())
        return;
    painter.setPen(colors.color(QPalette::Text));
    painter.drawText(QRect(panel.left(), panel.top(), kRowNumberWidth - 4, panel.height()),
                     Qt::AlignRight | Qt::AlignVCenter, texts[0]);
    const auto cells = Cells(panel.width());
    // texts[0] is the row number, so cell i takes texts[i+1]; the bound stops at whichever list
    // runs out first.
    for (size_t i = 0; i < cells.size() && i + 1 < static_cast<size_t>(texts.size()); ++i) {
        const auto& [item, rect] = cells[i];
        const Qt::Alignment horizontal = CardItemAlignment(*item);
        // Cell rects are panel-relative, so they are moved into viewport coordinates and inset 2
        // pixels on each side.
        const QRect cell = rect.translated(panel.topLeft()).adjusted(2, 0, -2, 0);
        const QFont font = CardItemFont(*item);
        const QFontMetrics metrics(font);
        painter.setFont(font);
        painter.drawText(cell, static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine),
                         metrics.elidedText(texts[static_cast<int>(i) + 1], Qt::ElideRight, cell.width()));
    }
}

} // namespace ui
