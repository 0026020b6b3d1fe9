// The cards of the cloud browser: one card per file of the page, drawn from the card
// layout. The view paints only the cards in sight and works out each card's texts when
// it first comes into sight, so a page of thousands of files scrolls like a short one.
// Geometry comes from VirtualFileCardGeometryUnit; what a double click does is the
// selection controller's.
//
// Labels show one line, cut with "..." where the item is too narrow (the whole text is
// then the item's hint); edit-box items are read-only memos: their text wraps over as
// many lines as the item holds, and the item under the mouse becomes a real memo that
// scrolls and lets the text be selected and copied. A click on a card positions the data
// set on its record and raises the item-click event; a double click raises the
// double-click event (also on a memo).
//
// The header strip above the cards (column captions and sort buttons) is a widget of
// its own, TVirtualFileCardColumnHeader, laid out from the same geometry.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "cloud/VirtualFileCardGeometryUnit.h"
#include "cloud/VirtualFileSelectionUnit.h"
#include "inhouse/OstrelAppearanceHooksUnit.h"

class QToolButton;
class QLabel;

namespace ui {

class TImageList;

// The cloud browser's glyphs, in the order of its light and dark image collections.
inline constexpr std::array<const char*, 10> kCloudImageNames{"fullscreen-empty",
                                                              "symbol-refresh-filled",
                                                              "tool-pencil",
                                                              "symbol-plus-filled",
                                                              "letter-x-filled",
                                                              "symbol-minus-filled",
                                                              "symbol-angle-up-filled",
                                                              "symbol-angle-down-filled",
                                                              "filter-remove",
                                                              "key"};
// What the cards and the status line say while an answer is awaited.
inline const QString kCloudLoadingText = QStringLiteral("Loading ...");
// The glyph of that name in the list's current collection (null without a list).
QIcon CloudGlyph(const TImageList* list, const char* name);

// The cloud browser's colour provider ("FormBackgroundColor" and the others of the
// appearance manager); without one, painters use their defaults.
inhouse::TAppearanceHooks& CloudBrowserAppearance();

// The font and the horizontal alignment a layout item asks for.
QFont CardItemFont(const cloud::TVirtualFileItem& item);
Qt::Alignment CardItemAlignment(const cloud::TVirtualFileItem& item);
// Paints one item (framed or plain) with its text into rect.
void PaintCardItem(QPainter& painter, const cloud::TVirtualFileItem& item, const QRect& rect, const QString& text,
                   bool inFilterStrip);
// An auto-sized item's width: left margin + text width + right margin (a memo keeps the
// width it has).
int AutoSizedWidth(const cloud::TVirtualFileItem& item, const QString& text, bool inFilterStrip,
                   int computedWidth = 0);
// The least width a label needs: for a time, its widest text in the locale's format and
// the item's font with the margins; 0 for anything else.
int32_t CardItemMinimumWidth(const cloud::TVirtualFileItem& item);
// Whether the item in rect shows less than text: a label too narrow for it (a memo
// scrolls instead).
bool CardTextCut(const cloud::TVirtualFileItem& item, const QRect& rect, const QString& text,
                 bool inFilterStrip);
// What a label in rect shows of text: all of it, or its start and "..." where it is too
// narrow.
QString CardLabelText(const cloud::TVirtualFileItem& item, const QRect& rect, const QString& text,
                      bool inFilterStrip);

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
    // While an answer is awaited the cards are veiled with "Loading ...".
    void SetLoading(bool loading);
    bool Loading() const { return FLoading; }
    // The memo over the edit-box item under the mouse (hidden when there is none).
    QTextEdit* Memo() const { return FMemo; }

    // Hover, selection or scrolling moved the marks.
    void SetOnMarksChanged(std::function<void()> handler) { FOnMarksChanged = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // A shortened or cut text shows its whole text as a hint.
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    // The slot of the item on the card (-1: none).
    int SlotOf(const cloud::TVirtualFileItem* item) const;
    void DoubleClick(int card, cloud::TVirtualFileItem* item);
    void ShowMemo(int card, int slot);
    void HideMemo();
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
    bool FLoading = false;
    // Where the left button went down: a click needs the release on the same card and item.
    std::pair<int, cloud::TVirtualFileItem*> FPressed{-1, nullptr};
    QPointer<QTextEdit> FMemo;
    int FMemoCard = -1, FMemoSlot = -1;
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
    // The sort glyphs come from the list (the browser's current collection).
    void SetImageList(const TImageList* list);
    // The sort button of a layout item (nullptr when it has none).
    QToolButton* ItemHeader(const cloud::TVirtualFileItem* item) const;

private:
    cloud::TVirtualFileSelectionController& FController;
    const TImageList* FImageList = nullptr;
    std::vector<QLabel*> FCaptions;
    std::vector<std::pair<const cloud::TVirtualFileItem*, QToolButton*>> FItemHeaders;
    int FClientWidth = 0;
};

} // namespace ui
