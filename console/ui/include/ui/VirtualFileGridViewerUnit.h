// Grid mode of the cloud browser: a data-aware control grid over the virtual-file table,
// and the selection viewer's grid drawer built on it.
//
// TVirtualFileControlGrid stacks one panel per record of a cursor, each PanelHeight
// high, as many in sight as fit (GridRowCount); it has no scroll bar of its own. The
// panel of the cursor's current record is marked. Only the panels in sight are painted,
// by the panel painter, so a table of any size costs what a screenful costs. Data-aware:
// a click makes that panel's record the cursor's current one, and the arrow, page and
// Home/End keys move the current record, the grid scrolling so that it stays in sight.
//
// TVirtualFileGridDrawer fills each panel from the card layout: the absolute row number
// on the left (blank outside the item count), then one cell per layout item, each a
// TVirtualFileGridItemContainer bound to the item's field, laid out by the card geometry.
// The "Open" button of the right cell stays hidden, as in the layout's grid mode.
#pragma once

#include <QAbstractScrollArea>
#include <functional>

#include "cloud/VirtualFileGridUnit.h"
#include "cloud/VirtualFileSelectionUnit.h"

namespace ui {

class TVirtualFileControlGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    using TPanelPainter =
        std::function<void(QPainter& painter, int record, const QRect& panel, bool current)>;

    explicit TVirtualFileControlGrid(QWidget* parent = nullptr);

    // The cursor the grid shows and moves (not owned; nullptr shows nothing).
    void SetDataSource(cloud::TVirtualFileCursor* source);
    cloud::TVirtualFileCursor* DataSource() const { return FDataSource; }
    void SetPanelHeight(int height);
    int PanelHeight() const { return FPanelHeight; }
    void SetPanelPainter(TPanelPainter painter) { FPanelPainter = std::move(painter); }
    // The records changed (a page was loaded): range and picture anew.
    void DataChanged();

    // Panels that fit in the grid's height.
    int RowCount() const;
    // The record of the top panel in sight.
    int TopRecord() const;
    // The record under a viewport point (-1: none); a panel's rectangle in the viewport.
    int RecordAt(QPoint point) const;
    QRect PanelRect(int record) const;
    // Makes the record current and scrolls it into sight.
    void MoveTo(int record);
    int PanelsPaintedLastTime() const { return FPaintedLastTime; }

    void SetOnCurrentChanged(std::function<void(int record)> handler) {
        FOnCurrentChanged = std::move(handler);
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void UpdateScrollRange();
    int RecordCount() const { return FDataSource ? FDataSource->RecordCount() : 0; }

    cloud::TVirtualFileCursor* FDataSource = nullptr;
    int FPanelHeight = 101;
    TPanelPainter FPanelPainter;
    int FPaintedLastTime = 0;
    std::function<void(int)> FOnCurrentChanged;
};

class TVirtualFileGridDrawer final : public TVirtualFileControlGrid {
    Q_OBJECT
public:
    // Width of the row-number cell on the left.
    static constexpr int kRowNumberWidth = 40;

    explicit TVirtualFileGridDrawer(cloud::TVirtualFileSelectionController& controller,
                                    QWidget* parent = nullptr);
    // After every page and layout load: the table, the panel height and the cells anew.
    void BuildGrid();
    // The texts of a panel as painted: the row number, then each cell's caption.
    QStringList PanelTexts(int record);

private:
    void PaintPanel(QPainter& painter, int record, const QRect& panel, bool current);
    // Each cell's layout item and rectangle inside a panel of that width.
    std::vector<std::pair<const cloud::TVirtualFileItem*, QRect>> Cells(int panelWidth) const;

    cloud::TVirtualFileSelectionController& FController;
    // A cursor of its own over the table, moved panel by panel while painting, so the
    // table's current record stays where the user put it.
    cloud::TVirtualFileCursor FPaintCursor;
};

} // namespace ui
