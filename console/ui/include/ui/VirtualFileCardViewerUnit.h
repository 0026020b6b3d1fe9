// The cards of the cloud browser: one card per file of the page, drawn from the card
// layout. The view paints only the cards in sight and works out each card's texts when
// it first comes into sight, so a page of thousands of files scrolls like a short one.
// Geometry comes from VirtualFileCardGeometryUnit; what a double click does is the
// selection controller's.
//
// The header strip above the cards (column captions and sort buttons) is a widget of
// its own, TVirtualFileCardColumnHeader, laid out from the same geometry.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QWidget>
#include <functional>
#include <vector>

#include "cloud/VirtualFileCardGeometryUnit.h"
#include "cloud/VirtualFileSelectionUnit.h"
#include "inhouse/OstrelAppearanceHooksUnit.h"

class QToolButton;
class QLabel;

namespace ui {

// The cloud browser's colour provider ("FormBackgroundColor" and the others of the
// appearance manager); without one, painters use their defaults.
inhouse::TAppearanceHooks& CloudBrowserAppearance();

// The font a layout item asks for.
QFont CardItemFont(const cloud::TVirtualFileItem& item);
// Paints one item (framed or plain) with its text into rect.
void PaintCardItem(QPainter& painter, const cloud::TVirtualFileItem& item, const QRect& rect, const QString& text,
                   bool inFilterStrip);
// An auto-sized item's width: left margin + text width + right margin.
int AutoSizedWidth(const cloud::TVirtualFileItem& item, const QString& text, bool inFilterStrip);

class TVirtualFileCardViewer final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TVirtualFileCardViewer(cloud::TVirtualFileSelectionController& controller, QWidget* parent = nullptr);

    // After every page and layout load: forgets the cards and lays out the new ones.
    void BuildCards();
    // After a resize: the cards keep their texts and get their places anew.
    void ArrangeCards();
    int CardCount() const { return static_cast<int>(FCards.size()); }
    // Hover and selection (-1: none).
    int HoveredCard() const { return FHovered; }
    int SelectedCard() const { return FSelected; }
    void HoverCard(int card);
    void SelectCard(int card);
    void UnHoverAllCards() { HoverCard(-1); }
    void UnSelectAllCards() { SelectCard(-1); }
    // The card's rectangle in the viewport (after scrolling).
    QRect CardRectInView(int card) const;
    // The card and layout item under a viewport point (item nullptr outside the items).
    std::pair<int, cloud::TVirtualFileItem*> HitTest(QPoint viewportPoint);
    // The item's rectangle on the card in the viewport (empty when the card has no such item).
    QRect ItemRectInView(int card, const cloud::TVirtualFileItem* item);
    // The text card shows for the item (full for plain items, shortened for framed ones).
    QString ShownText(int card, const cloud::TVirtualFileItem* item);
    // Scrolls so that the card's top is in sight.
    void ScrollToCard(int card);
    // Paints the cards in sight into the viewport's painter; the benchmark calls it.
    int CardsPaintedLastTime() const { return FPaintedLastTime; }

    // Hover, selection or scrolling moved the marks.
    void SetOnMarksChanged(std::function<void()> handler) { FOnMarksChanged = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // A shortened text shows its whole text as a hint.
    bool viewportEvent(QEvent* event) override;

private:
    struct TSlot {
        cloud::TVirtualFileItem* Item;
        int Column, Row, Index;
        QFont Font;
    };
    struct TCard {
        bool Ready = false;
        std::vector<QString> Full, Shown; // per slot
        std::vector<bool> Visible;
        std::vector<QRect> Rects; // per slot, relative to the card
    };
    void PrepareCard(int card);
    void UpdateScrollRange();
    cloud::TCardStrip Strip() const;
    void MarksChanged() {
        if (FOnMarksChanged) FOnMarksChanged();
    }

    cloud::TVirtualFileSelectionController& FController;
    std::vector<TSlot> FSlots;
    std::vector<TCard> FCards;
    // Per layout column and row: the row's rectangle in a card (rebuilt on resize).
    std::vector<std::vector<QRect>> FRowRects;
    std::vector<int> FColumnX;
    int FHovered = -1, FSelected = -1;
    int FPaintedLastTime = 0;
    std::function<void()> FOnMarksChanged;
};

// The header strip: column captions and, over the sortable items of each column's first
// row, a flat button with the field name and the sort state's glyph on its right.
class TVirtualFileCardColumnHeader final : public QWidget {
    Q_OBJECT
public:
    explicit TVirtualFileCardColumnHeader(cloud::TVirtualFileSelectionController& controller, QWidget* parent = nullptr);
    void BuildHeaders();
    void ArrangeHeaders(int clientWidth);
    void UpdateSortStates();
    // The sort button of a layout item (nullptr when it has none).
    QToolButton* ItemHeader(const cloud::TVirtualFileItem* item) const;

private:
    cloud::TVirtualFileSelectionController& FController;
    std::vector<QLabel*> FCaptions;
    std::vector<std::pair<const cloud::TVirtualFileItem*, QToolButton*>> FItemHeaders;
    int FClientWidth = 0;
};

} // namespace ui
