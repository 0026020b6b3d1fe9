// The widget that shows one view: a scroll area that paints only the lines in sight from
// the view's core state (console_core's TView): indentation, expand buttons, type and
// bookmark icons, marker colours and the columns. Rows are never copied into the widget,
// so a view of ten million rows scrolls and paints like one of ten.
//
// The widget owns no data: it reads the view, tells it the page size, the top line, clicks
// and keys, and repaints when the view says it changed. When the view is destroyed the
// widget forgets it and shows nothing.
#pragma once

#include <QAbstractScrollArea>
#include <QPixmap>
#include <functional>

#include "console/ViewUnit.h"

class QHeaderView;
class QStandardItemModel;

namespace inhouse {
class TOstrelTabSheet;
}

namespace ui {

class TViewWidget final : public QAbstractScrollArea, public console::IViewListener {
    Q_OBJECT

public:
    explicit TViewWidget(QWidget* parent = nullptr);
    ~TViewWidget() override;

    console::TView* View() const { return FView; }
    void SetView(console::TView* view);

    // The icons of the log-entry image list by index (type icons, then the bookmark icons
    // from kBookmarkImageIndex); an index without a picture draws nothing. Without the
    // list, drawn glyphs stand in.
    void SetImages(std::function<QPixmap(int)> images) { FImages = std::move(images); }
    // The appearance's content background, used where a row has no colour of its own, and
    // its darkening of row colours for the dark style (none: colours as they are).
    void SetContentBackground(const QColor& color);
    void SetDarken(std::function<QColor(const QColor&)> darken) { FDarken = std::move(darken); }
    void CopyToClipboard();

    // The line at a viewport position, or -1.
    console::TLineIndex LineAt(int y) const;
    QHeaderView* Header() const { return FHeader; }

    // IViewListener.
    void ViewChanged() override;
    void FocusRows() override;
    void ViewDestroyed() override;

Q_SIGNALS:
    // The right button was released over the rows, or pressed on the column header.
    void PopupMenuRequested(const QPoint& globalPosition);
    void HeaderPopupMenuRequested(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateScrollBars();
    void SyncHeader();
    void PaintLine(QPainter& painter, console::TLineIndex line, int y);
    void PaintIcon(QPainter& painter, const QRect& rect, int imageIndex);
    QRect ExpanderRect(console::TRowIndex row, int y) const;
    int Indent(console::TRowIndex row) const;
    void MoveFocus(console::TLineIndex line, Qt::KeyboardModifiers modifiers);
    void SectionResized(int column, int oldSize, int newSize);

    console::TView* FView = nullptr;
    QHeaderView* FHeader;
    QStandardItemModel* FHeaderModel;
    std::function<QPixmap(int)> FImages;
    QColor FContentBackground;
    std::function<QColor(const QColor&)> FDarken;
    console::TRowIndex FAnchor = console::kNoRow; // of shift selections
    bool FSyncing = false;
    bool FUpdatingScrollBars = false;
};

// Gives a view's widget and tab (call it once the tab is on its page control) the shared
// data module's pictures and the appearance's content background, and follows every
// switch of the appearance. Without the module the widget keeps its stand-ins.
void FollowAppearance(TViewWidget& widget, inhouse::TOstrelTabSheet& sheet);

} // namespace ui
