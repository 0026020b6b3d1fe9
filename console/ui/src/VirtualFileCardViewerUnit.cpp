/*
 * Shows the records of a virtual file data set as cards in a vertically scrolling area, each card
 * laid out from the same column, row and item template. BuildCards flattens that template into
 * slots, in column, row and item order, and sizes the card cache to the record count. ArrangeCards
 * then works out the column offsets and row rectangles for the current width. PrepareCard fills
 * one card's texts and item rectangles lazily, moving the data set's cursor to read them and back
 * afterwards. Painting, hit testing, tooltips and clicks all read these prepared cards; hovering
 * an edit item lays a read-only text edit, the memo, over it. A separate header widget shows
 * column captions and sort buttons whose clicks go to the controller.
 */
#include "ui/VirtualFileCardViewerUnit.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "cloud/CloudHelpersUnit.h"
#include "cloud/VirtualFileCardGeometryUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "ui/SharedUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("VirtualFileCardViewer");

namespace ui {

using namespace cloud;

namespace {

// The memo's text sits this far inside its item, painted and in the real memo alike.
constexpr int kMemoMargin = 2;

// The rect keeps its full height and loses the look's left and right margins. For example, a
// 100-wide rect with margins 4 and 6 gives a 90-wide text rect starting 4 further right.
QRect TextRect(const TVirtualFileItem& item, const QRect& rect, bool inFilterStrip) {
    const TItemMargins margins = ItemMargins(item.ItemLook, inFilterStrip);
    return QRect(rect.left() + margins.Left, rect.top(), rect.width() - margins.Left - margins.Right,
                 rect.height());
}

// The memo's text option: the item's alignment, lines broken at words (or anywhere in a
// word longer than the line).
QTextOption MemoTextOption(const TVirtualFileItem& item) {
    QTextOption option(CardItemAlignment(item));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// This paints with a throwaway QTextDocument set up with the same margin and text option as the
// memo, so the painted text and the memo over it break lines alike. The clip is set after the
// translate, so it is in the text rect's own coordinates, and save/restore keeps the caller's
// painter state.
void PaintMemo(QPainter& painter, const TVirtualFileItem& item, const QRect& textRect, const QString& text) {
    QTextDocument document;
    document.setDefaultFont(CardItemFont(item));
    document.setDocumentMargin(kMemoMargin);
    document.setDefaultTextOption(MemoTextOption(item));
    document.setPlainText(text);
    document.setTextWidth(textRect.width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, inhouse::ToQColor(item.Font.Color));
    context.clip = QRectF(0, 0, textRect.width(), textRect.height());
    painter.save();
    painter.translate(textRect.topLeft());
    painter.setClipRect(context.clip, Qt::IntersectClip);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace

QIcon CloudGlyph(const TImageList* list, const char* name) {
    VL_METHOD();
    // A missing list or collection gives an empty icon; the index that IndexOf returns is passed
    // to Icon as it is.
    if (!list || !list->Collection())
        return {};
    return list->Icon(list->Collection()->IndexOf(QLatin1String(name)));
}

inhouse::TAppearanceHooks& CloudBrowserAppearance() {
    VL_METHOD();
    // This is a function-local static, so every caller shares one hooks object, created on the
    // first call.
    static inhouse::TAppearanceHooks hooks;
    return hooks;
}

QFont CardItemFont(const TVirtualFileItem& item) {
    QFont font;
    // An empty name or a non-positive size keeps QFont's default for that property.
    if (!item.Font.Name.isEmpty()) font.setFamily(item.Font.Name);
    if (item.Font.Size > 0) font.setPointSize(item.Font.Size);
    font.setBold(item.Font.Style & fsBold);
    font.setItalic(item.Font.Style & fsItalic);
    font.setUnderline(item.Font.Style & fsUnderline);
    font.setStrikeOut(item.Font.Style & fsStrikeOut);
    return font;
}

Qt::Alignment CardItemAlignment(const TVirtualFileItem& item) {
    VL_METHOD();
    // 0 is left and 1 is right; any other value centres.
    return item.Alignment == 0 ? Qt::AlignLeft : item.Alignment == 1 ? Qt::AlignRight : Qt::AlignHCenter;
}

int AutoSizedWidth(const TVirtualFileItem& item, const QString& text, bool inFilterStrip, int computedWidth) {
    VL_METHOD();
    // An edit item with a positive computed width keeps it. Everything else is sized to its
    // one-line text: with margins 4 and 4 and a 50-pixel text advance, the result is 58.
    if (item.ItemType == vfitEdit && computedWidth > 0)
        return computedWidth;
    const TItemMargins margins = ItemMargins(item.ItemLook, inFilterStrip);
    return margins.Left + QFontMetrics(CardItemFont(item)).horizontalAdvance(text) + margins.Right;
}

namespace {

// The widest text the locale's date and time format gives in this font: every month and
// weekday, two-digit days and hours, morning and evening, every digit the font's widest.
QString WidestTimeText(const QFont& font) {
    // The cache key joins the font key and the locale name, so each font and locale pair is
    // measured only once; the hash has no lock.
    static QHash<QString, QString> widest; // main thread only
    const QString key = font.key() + QLatin1Char('|') + QLocale().name();
    if (const auto found = widest.constFind(key); found != widest.constEnd())
        return *found;
    const QFontMetrics metrics(font);
    // The strict > keeps the lower digit on a tie, so '0' wins when all digits are equally wide.
    QChar digit = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c)
        if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(digit))
            digit = QLatin1Char(c);
    QString best;
    int bestWidth = -1;
    // 12 months times days 22 to 28 (seven days in a row, so every weekday) times hours 10 and 22
    // gives 168 sample texts. Each one's digits are replaced by the widest digit before measuring,
    // and the widest result wins.
    for (int month = 1; month <= 12; ++month)
        for (int day = 22; day <= 28; ++day)
            for (int hour : {10, 22}) {
                QString text = UserDateTimeText(QDateTime(QDate(2000, month, day), QTime(hour, 22, 22)));
                for (QChar& c : text)
                    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                        c = digit;
                if (const int width = metrics.horizontalAdvance(text); width > bestWidth) {
                    bestWidth = width;
                    best = text;
                }
            }
    widest.insert(key, best);
    return best;
}

} // namespace

int32_t CardItemMinimumWidth(const TVirtualFileItem& item) {
    VL_METHOD();
    // Only labels whose field is Timestamp (in any letter case) get a minimum; every other item
    // gets 0.
    if (item.ItemType != vfitLabel ||
        item.FieldName().compare(QLatin1String("Timestamp"), Qt::CaseInsensitive) != 0)
        return 0;
    const QFont font = CardItemFont(item);
    QString text = item.Formula;
    // The formula's [Timestamp] placeholder, in any case, stands for the widest time text, so the
    // label can never cut a real time. Margins are taken as outside the filter strip.
    text.replace(QLatin1String("[Timestamp]"), WidestTimeText(font), Qt::CaseInsensitive);
    const TItemMargins margins = ItemMargins(item.ItemLook, false);
    return margins.Left + QFontMetrics(font).horizontalAdvance(text) + margins.Right;
}

bool CardTextCut(const TVirtualFileItem& item, const QRect& rect, const QString& text, bool inFilterStrip) {
    VL_METHOD();
    // Edit items wrap in their memo layout, so they are never treated as cut.
    if (item.ItemType == vfitEdit)
        return false;
    return QFontMetrics(CardItemFont(item)).horizontalAdvance(text) >
           TextRect(item, rect, inFilterStrip).width();
}

QString CardLabelText(const TVirtualFileItem& item, const QRect& rect, const QString& text,
                      bool inFilterStrip) {
    VL_METHOD();
    if (!CardTextCut(item, rect, text, inFilterStrip))
        return text;
    // Only a cut text is elided, at its right end to the text rect's width; this keeps its start.
    return QFontMetrics(CardItemFont(item))
        .elidedText(text, Qt::ElideRight, TextRect(item, rect, inFilterStrip).width());
}

void PaintCardItem(QPainter& painter, const TVirtualFileItem& item, const QRect& rect, const QString& text,
                   bool inFilterStrip) {
    VL_METHOD();
    painter.save();
    // Everything below draws in item-local coordinates, with (0,0) at the item's top left.
    painter.translate(rect.topLeft());
    const int w = rect.width(), h = rect.height();
    if (item.ItemLook != vfilDefault) {
        const QColor background =
            inhouse::ToQColor(CloudBrowserAppearance().Color(QStringLiteral("FormBackgroundColor"), inhouse::clBtnFace));
        painter.fillRect(0, 0, w, h, background);
        const std::vector<QPoint> outline = FramePolygon(item.ItemLook, w, h);
        painter.setPen(inhouse::ToQColor(item.FrameBorderColor));
        painter.setBrush(inhouse::ToQColor(item.FrameFillColor));
        painter.drawPolygon(outline.data(), static_cast<int>(outline.size()));
        if (item.ItemLook == vfilFrameTag) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(background);
            painter.drawEllipse(TagHole(h));
        }
    }
    const QRect textRect = TextRect(item, QRect(0, 0, w, h), inFilterStrip);
    // The clip keeps text and memo drawing inside the item's own rectangle.
    painter.setClipRect(0, 0, w, h);
    if (item.ItemType == vfitEdit) {
        PaintMemo(painter, item, textRect, text);
    } else {
        // A text wider than its label keeps its start, so a time never loses its day.
        painter.setFont(CardItemFont(item));
        painter.setPen(inhouse::ToQColor(item.Font.Color));
        painter.drawText(textRect,
                         static_cast<int>(CardItemAlignment(item) | Qt::AlignVCenter | Qt::TextSingleLine),
                         CardLabelText(item, QRect(0, 0, w, h), text, inFilterStrip));
    }
    painter.restore();
}

TVirtualFileCardViewer::TVirtualFileCardViewer(TVirtualFileSelectionController& controller, QWidget* parent)
    : QAbstractScrollArea(parent), FController(controller) {
    VL_METHOD();
    setObjectName(QStringLiteral("VirtualFileCardViewer"));
    setFrameShape(QFrame::NoFrame);
    // The vertical scroll bar is always shown, so the viewport width, and with it the card layout,
    // does not jump when the content height crosses the view height.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // paintEvent fills the whole viewport on every call, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TCardStrip TVirtualFileCardViewer::Strip() const {
    VL_METHOD();
    const TVirtualFileViewer* root = FController.Root();
    // Without a root there is no layout, and an empty strip is returned.
    if (!root) return {};
    return CardStrip(*root, width(), FController.CardHeight(), CardCount());
}

void TVirtualFileCardViewer::BuildCards() {
    VL_METHOD();
    // The memo and the pending press refer to slot indices and cards that are about to be
    // replaced, so both are dropped first.
    HideMemo();
    FPressed = {-1, nullptr};
    FSlots.clear();
    FCards.clear();
    FHovered = FSelected = -1;
    if (const TVirtualFileViewer* root = FController.Root()) {
        for (int c = 0; c < root->ColumnCount(); ++c) {
            const TVirtualFileColumn* column = root->GetColumn(c);
            for (int r = 0; r < column->RowCount(); ++r) {
                const TVirtualFileRow* row = column->GetRow(r);
                // Slots are pushed column by column, then row by row, then item by item, so each
                // row's items are consecutive slots; PrepareCard relies on that. Each slot caches
                // its item's font.
                for (int i = 0; i < row->ItemCount(); ++i)
                    FSlots.push_back({row->GetItem(i), c, r, i, CardItemFont(*row->GetItem(i))});
            }
        }
        const TVirtualFileDataSet* data = FController.DataSet();
        // There is one card per record, and none without a data set; all start unprepared.
        FCards.resize(static_cast<size_t>(data ? data->RecordCount() : 0));
    }
    ArrangeCards();
    MarksChanged();
}

void TVirtualFileCardViewer::ArrangeCards() {
    VL_METHOD();
    HideMemo();
    FRowRects.clear();
    FColumnX.clear();
    const TVirtualFileViewer* root = FController.Root();
    if (root && FController.CardHeight() > 0) {
        const std::vector<int32_t> widths =
            ColumnWidths(*root, CardWidth(*root, width()), CardItemMinimumWidth);
        int x = 0;
        for (int c = 0; c < root->ColumnCount(); ++c) {
            // FColumnX holds running sums of the widths: widths 100 and 150 give offsets 0 and
            // 100.
            FColumnX.push_back(x);
            FRowRects.push_back(RowRects(*root->GetColumn(c), widths[static_cast<size_t>(c)], FController.CardHeight()));
            x += widths[static_cast<size_t>(c)];
        }
    }
    // Every cached rect depends on the old widths, so each card is marked unprepared and rebuilt
    // on its next use.
    for (TCard& card : FCards) card.Ready = false;
    UpdateScrollRange();
    viewport()->update();
}

void TVirtualFileCardViewer::UpdateScrollRange() {
    VL_METHOD();
    const TCardStrip strip = Strip();
    verticalScrollBar()->setPageStep(viewport()->height());
    // One wheel or arrow step is a quarter of the card pitch: height 120 plus space 8 gives 32.
    // The maximum is 1 and the range never goes below 0.
    verticalScrollBar()->setSingleStep(std::max(1, (strip.Height + strip.Space) / 4));
    verticalScrollBar()->setRange(0, std::max(0, strip.ContentHeight() - viewport()->height()));
}

void TVirtualFileCardViewer::PrepareCard(int index) {
    VL_METHOD();
    // The index must lie within FCards; callers check it or take it from the strip.
    TCard& card = FCards[static_cast<size_t>(index)];
    if (card.Ready) return;
    TVirtualFileDataSet* data = FController.DataSet();
    // The data set's current record is saved and restored around the reads, so preparing a card
    // does not move the cursor seen elsewhere.
    const int before = data->RecNo();
    data->MoveTo(index);
    const size_t n = FSlots.size();
    card.Full.assign(n, QString());
    card.Shown.assign(n, QString());
    card.Visible.assign(n, false);
    card.Rects.assign(n, QRect());
    for (size_t s = 0; s < n; ++s) {
        const TVirtualFileItem& item = *FSlots[s].Item;
        card.Full[s] = item.GetText();
        // Filterable items show their text cut to MaximumCharsInCaption characters; the full text
        // stays in Full for tooltips and the memo.
        card.Shown[s] = IsFilterable(item) ? item.GetTruncatedText(FController.MaximumCharsInCaption()) : card.Full[s];
        card.Visible[s] = ItemShown(item.ItemType, card.Shown[s], item.EmptyValue);
    }
    data->MoveTo(before);
    card.Ready = true;
    // Without a card height nothing has a place (and nothing is painted).
    if (FRowRects.empty()) return;
    // Rows in slot order: the slots of one row follow each other.
    const TVirtualFileViewer& root = *FController.Root();
    // Each pass handles one row: ItemRects returns one rect per item, and s advances once per
    // rect. The result is card-local, with item rects offset by the row's rect, which is itself
    // offset by its column's X.
    for (size_t s = 0; s < n;) {
        const TSlot& first = FSlots[s];
        const TVirtualFileRow& row = *root.GetColumn(first.Column)->GetRow(first.Row);
        const QRect rowRect = FRowRects[static_cast<size_t>(first.Column)][static_cast<size_t>(first.Row)]
                                  .translated(FColumnX[static_cast<size_t>(first.Column)], 0);
        const size_t base = s;
        const std::vector<QRect> rects = ItemRects(
            row, rowRect.width(), rowRect.height(),
            [&](int i, int32_t width) {
                // Index i counts items within the row, so base + i is the slot of that item.
                const size_t slot = base + static_cast<size_t>(i);
                return AutoSizedWidth(*FSlots[slot].Item, card.Shown[slot], false, width);
            },
            CardItemMinimumWidth);
        for (const QRect& rect : rects) card.Rects[s++] = rect.translated(rowRect.topLeft());
    }
}

QRect TVirtualFileCardViewer::CardRectInView(int card) const {
    VL_METHOD();
    if (card < 0 || card >= CardCount()) return {};
    // Out-of-range cards give an empty rect; otherwise the strip rect is shifted up by the scroll
    // position.
    return Strip().Rect(card).translated(0, -verticalScrollBar()->value());
}

void TVirtualFileCardViewer::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const TVirtualFileViewer* root = FController.Root();
    painter.fillRect(viewport()->rect(), inhouse::ToQColor(root ? root->BackgroundColor : clWindow));
    // FPaintedLastTime counts the cards drawn by this paint; it stays 0 when there is no layout.
    FPaintedLastTime = 0;
    if (!root || FController.CardHeight() <= 0) return;
    const TCardStrip strip = Strip();
    const int top = verticalScrollBar()->value();
    // Only the cards in the visible range are prepared and painted, so the data set is read only
    // for records in sight.
    const auto [first, last] = strip.VisibleRange(top, viewport()->height());
    const QColor cardColor = inhouse::ToQColor(kContentBackgroundColor);
    for (int i = first; i <= last; ++i) {
        PrepareCard(i);
        const TCard& card = FCards[static_cast<size_t>(i)];
        const QRect rect = strip.Rect(i).translated(0, -top);
        painter.fillRect(rect, cardColor);
        for (size_t s = 0; s < FSlots.size(); ++s) {
            // The memo over an item shows its text itself.
            if (!card.Visible[s] || (i == FMemoCard && static_cast<int>(s) == FMemoSlot))
                continue;
            PaintCardItem(painter, *FSlots[s].Item, card.Rects[s].translated(rect.topLeft()), card.Shown[s], false);
        }
        // ++FPaintedLastTime is reached once per card drawn in the loop.
        ++FPaintedLastTime;
    }
    // The veil covers the cards at alpha 150 of 255, and a rounded box centred in the viewport
    // shows the loading text at 1.3 times the painter's font size.
    if (FLoading) {
        // The cards in sight may belong to the last answer, not to what was asked now.
        QColor veil = palette().color(QPalette::Window);
        veil.setAlpha(150);
        painter.fillRect(viewport()->rect(), veil);
        const QString& text = kCloudLoadingText;
        QFont font = painter.font();
        font.setPointSizeF(font.pointSizeF() * 1.3);
        painter.setFont(font);
        const QRect box = QFontMetrics(font).boundingRect(text).adjusted(-16, -8, 16, 8);
        // Subtracting box.center() and adding box.topLeft() moves the top left to the centre minus
        // half the box size, so the box ends up centred.
        const QRect centred(viewport()->rect().center() - box.center() + box.topLeft(), box.size());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawRoundedRect(centred, 6, 6);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(centred, Qt::AlignCenter, text);
    }
}

std::pair<int, TVirtualFileItem*> TVirtualFileCardViewer::HitTest(QPoint point) {
    VL_METHOD();
    const TCardStrip strip = Strip();
    // The point is turned into content coordinates by adding the scroll position before the strip
    // looks it up.
    const QPoint content = point + QPoint(0, verticalScrollBar()->value());
    const int index = strip.CardAt(content);
    // A point outside every card gives -1 and no item.
    if (index < 0) return {-1, nullptr};
    PrepareCard(index);
    const TCard& card = FCards[static_cast<size_t>(index)];
    const QPoint local = content - strip.Rect(index).topLeft();
    for (size_t s = 0; s < FSlots.size(); ++s)
        if (card.Visible[s] && card.Rects[s].contains(local)) return {index, FSlots[s].Item};
    return {index, nullptr};
}

// An out-of-range index, or an item that is no slot, gives an empty string.
QString TVirtualFileCardViewer::ShownText(int index, const TVirtualFileItem* item) {
    VL_METHOD();
    if (index < 0 || index >= CardCount()) return {};
    PrepareCard(index);
    for (size_t s = 0; s < FSlots.size(); ++s)
        if (FSlots[s].Item == item) return FCards[static_cast<size_t>(index)].Shown[s];
    return {};
}

// The item's card-local rect is shifted by the card's position in the view. An unknown item gives
// an empty rect.
QRect TVirtualFileCardViewer::ItemRectInView(int index, const TVirtualFileItem* item) {
    VL_METHOD();
    if (index < 0 || index >= CardCount()) return {};
    PrepareCard(index);
    for (size_t s = 0; s < FSlots.size(); ++s)
        if (FSlots[s].Item == item)
            return FCards[static_cast<size_t>(index)].Rects[s].translated(CardRectInView(index).topLeft());
    return {};
}

void TVirtualFileCardViewer::ScrollToCard(int card) {
    VL_METHOD();
    // The card's top lands one Space below the view's top, and the scroll bar clamps the value to
    // its range near the ends.
    if (card >= 0 && card < CardCount()) verticalScrollBar()->setValue(Strip().Top(card) - Strip().Space);
}

void TVirtualFileCardViewer::HoverCard(int card) {
    VL_METHOD();
    // Setting the same card again does nothing, so MarksChanged runs only on a real change; -1
    // clears the mark.
    if (card == FHovered) return;
    FHovered = card;
    MarksChanged();
}

void TVirtualFileCardViewer::SelectCard(int card) {
    VL_METHOD();
    if (card == FSelected) return;
    FSelected = card;
    MarksChanged();
}

// Card and column widths follow the widget width, so every resize lays the cards out again.
void TVirtualFileCardViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    ArrangeCards();
    MarksChanged();
}

// The deltas are ignored: paintEvent reads the scroll position itself and repaints the whole
// viewport. The memo is hidden because its geometry no longer matches its item.
void TVirtualFileCardViewer::scrollContentsBy(int, int) {
    VL_METHOD();
    HideMemo();
    viewport()->update();
    MarksChanged();
}

void TVirtualFileCardViewer::SetLoading(bool loading) {
    VL_METHOD();
    if (loading == FLoading)
        return;
    FLoading = loading;
    // A memo could show text from the previous answer, so it is hidden as soon as loading starts.
    if (loading)
        HideMemo();
    viewport()->setCursor(loading ? Qt::BusyCursor : Qt::ArrowCursor);
    viewport()->update();
}

int TVirtualFileCardViewer::SlotOf(const TVirtualFileItem* item) const {
    VL_METHOD();
    for (size_t s = 0; s < FSlots.size(); ++s)
        if (FSlots[s].Item == item)
            return static_cast<int>(s);
    return -1;
}

// The card must already be prepared; mouseMoveEvent gets here through HitTest, which prepares it.
void TVirtualFileCardViewer::ShowMemo(int card, int slot) {
    VL_METHOD();
    // Showing the same visible memo again would reset its text and its scroll position, so that
    // case returns early.
    if (card == FMemoCard && slot == FMemoSlot && FMemo && FMemo->isVisible())
        return;
    const TVirtualFileItem& item = *FSlots[static_cast<size_t>(slot)].Item;
    const TCard& prepared = FCards[static_cast<size_t>(card)];
    const QRect rect = TextRect(
        item, prepared.Rects[static_cast<size_t>(slot)].translated(CardRectInView(card).topLeft()), false);
    if (!FMemo) {
        // The memo is created on first use as a child of the viewport. Filters on both the memo
        // and its viewport send its mouse events to eventFilter.
        FMemo = new QTextEdit(viewport());
        FMemo->setObjectName(QStringLiteral("CardItemMemo"));
        FMemo->setReadOnly(true);
        FMemo->setFrameShape(QFrame::NoFrame);
        FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        FMemo->setContextMenuPolicy(Qt::DefaultContextMenu);
        FMemo->document()->setDocumentMargin(kMemoMargin);
        FMemo->installEventFilter(this);
        FMemo->viewport()->installEventFilter(this);
    }
    FMemoCard = card;
    FMemoSlot = slot;
    // Opaque on the item's own ground, as the painted text it replaces.
    QPalette palette = FMemo->palette();
    // Filterable items take their frame fill as the memo's background; other items take the card
    // colour.
    palette.setColor(QPalette::Base,
                     inhouse::ToQColor(IsFilterable(item) ? item.FrameFillColor : kContentBackgroundColor));
    palette.setColor(QPalette::Text, inhouse::ToQColor(item.Font.Color));
    FMemo->setPalette(palette);
    FMemo->document()->setDefaultFont(CardItemFont(item));
    FMemo->document()->setDefaultTextOption(MemoTextOption(item));
    FMemo->setPlainText(prepared.Full[static_cast<size_t>(slot)]);
    FMemo->setGeometry(rect);
    FMemo->show();
    // Only the memo's area is repainted; paintEvent skips this slot while the memo is up.
    viewport()->update(rect);
}

void TVirtualFileCardViewer::HideMemo() {
    VL_METHOD();
    // The whole viewport is repainted only when a memo was shown, so its item is painted again.
    if (FMemoCard >= 0)
        viewport()->update();
    FMemoCard = FMemoSlot = -1;
    if (FMemo)
        FMemo->hide();
}

bool TVirtualFileCardViewer::eventFilter(QObject* watched, QEvent* event) {
    // Events are handled only while a memo is tied to a card; everything still goes on to the base
    // class unless a double click returns first.
    if (FMemo && (watched == FMemo || watched == FMemo->viewport()) && FMemoCard >= 0) {
        const int card = FMemoCard;
        TVirtualFileItem* item = FSlots[static_cast<size_t>(FMemoSlot)].Item;
        switch (event->type()) {
        case QEvent::Leave:
            // Into the cards again (not onto the memo's own scroll bar): the view's own
            // mouse handling takes over.
            if (watched == FMemo)
                HideMemo();
            break;
        case QEvent::MouseButtonPress:
            // A left press and release on the memo together count as a click on its card and item,
            // the same as on painted items.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                FPressed = {card, item};
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                FPressed == std::pair(card, item)) {
                FPressed = {-1, nullptr};
                FController.CardClick(card, item);
            }
            break;
        case QEvent::MouseButtonDblClick:
            FPressed = {-1, nullptr};
            DoubleClick(card, item);
            // The double click is consumed here so the memo does not handle it as well.
            return true;
        default:
            break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TVirtualFileCardViewer::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    // The new position comes from WheelScroll with the current value, the vertical angle delta and
    // the maximum. The event is accepted so it goes no further.
    bar->setValue(WheelScroll(bar->value(), event->angleDelta().y(), bar->maximum()));
    event->accept();
}

void TVirtualFileCardViewer::mouseMoveEvent(QMouseEvent* event) {
    const auto [card, item] = HitTest(event->position().toPoint());
    HoverCard(card);
    // The memo appears only over edit items, and never while loading; any other hover hides it.
    if (item && item->ItemType == vfitEdit && !FLoading)
        ShowMemo(card, SlotOf(item));
    else
        HideMemo();
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TVirtualFileCardViewer::mousePressEvent(QMouseEvent* event) {
    // Only a left press is remembered, as a card and item pair; any other button clears the press.
    FPressed = event->button() == Qt::LeftButton ? HitTest(event->position().toPoint())
                                                 : std::pair<int, TVirtualFileItem*>{-1, nullptr};
    QAbstractScrollArea::mousePressEvent(event);
}

void TVirtualFileCardViewer::mouseReleaseEvent(QMouseEvent* event) {
    // std::exchange clears the press whatever follows. A click is reported only when the release
    // hits the same card and item as the press; a null item on both counts too.
    const auto pressed = std::exchange(FPressed, {-1, nullptr});
    if (event->button() == Qt::LeftButton && pressed.first >= 0 &&
        HitTest(event->position().toPoint()) == pressed)
        FController.CardClick(pressed.first, pressed.second);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TVirtualFileCardViewer::leaveEvent(QEvent* event) {
    HoverCard(-1);
    QAbstractScrollArea::leaveEvent(event);
}

bool TVirtualFileCardViewer::viewportEvent(QEvent* event) {
    // Non-tooltip events go to the base class, and tooltip events are always handled here.
    if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const auto [card, item] = HitTest(help->pos());
    QString full;
    if (item) {
        const TCard& prepared = FCards[static_cast<size_t>(card)];
        const auto s = static_cast<size_t>(SlotOf(item));
        // The full text is shown when it was cut to the character limit or would be elided. The
        // width test uses the card-local rect, and only its width matters.
        if (prepared.Shown[s] != prepared.Full[s] ||
            CardTextCut(*item, prepared.Rects[s], prepared.Shown[s], false))
            full = prepared.Full[s];
    }
    if (full.isEmpty()) {
        QToolTip::hideText();
    } else {
        // Texts come from the service: escaped, so they show as they are.
        QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(full), viewport());
    }
    return true;
}

void TVirtualFileCardViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    // The press is cleared so the release that ends a double click reports no single click.
    FPressed = {-1, nullptr};
    const auto [card, item] = HitTest(event->position().toPoint());
    if (card >= 0)
        DoubleClick(card, item);
}

void TVirtualFileCardViewer::DoubleClick(int card, TVirtualFileItem* item) {
    VL_METHOD();
    // The item's height is read before the controller call, since the handler may rebuild the
    // cards.
    const int height =
        item ? FCards[static_cast<size_t>(card)].Rects[static_cast<size_t>(SlotOf(item))].height() : 0;
    const bool filterable = item && IsFilterable(*item);
    FController.CardDoubleClick(card, item, height);
    // The handler may have loaded another page meanwhile.
    if (!filterable && card < CardCount()) SelectCard(card);
}

namespace {

// The sort states' glyphs: a dash while unsorted, a triangle up or down.
const char* SortGlyphName(TSortDirection direction) {
    switch (direction) {
    case sdAsc:
        return "symbol-angle-up-filled";
    case sdDesc:
        return "symbol-angle-down-filled";
    default:
        return "symbol-minus-filled";
    }
}

const char* SortHint(TSortDirection direction) {
    switch (direction) {
    case sdAsc: return "Sorted ascending; click to sort descending";
    case sdDesc: return "Sorted descending; click to sort ascending";
    default: return "Not sorted; click to sort ascending";
    }
}

} // namespace

TVirtualFileCardColumnHeader::TVirtualFileCardColumnHeader(TVirtualFileSelectionController& controller,
                                                           QWidget* parent)
    : QWidget(parent), FController(controller) {
    VL_METHOD();
    setObjectName(QStringLiteral("PanelColumnHeaders"));
    // The header height is fixed at 20 pixels.
    setFixedHeight(20);
}

void TVirtualFileCardColumnHeader::BuildHeaders() {
    VL_METHOD();
    // Old captions and buttons are deleted outright before the lists are cleared, so a rebuild
    // leaves no stale widgets behind.
    for (QLabel* label : FCaptions) delete label;
    for (auto& [item, button] : FItemHeaders) delete button;
    FCaptions.clear();
    FItemHeaders.clear();
    const TVirtualFileViewer* root = FController.Root();
    if (!root) return;
    for (int c = 0; c < root->ColumnCount(); ++c) {
        auto* caption = new QLabel(this);
        caption->setTextFormat(Qt::PlainText);
        caption->setObjectName(QStringLiteral("%1ColumnHeader%2").arg(objectName()).arg(c));
        caption->setText(root->GetColumn(c)->Caption);
        caption->show();
        FCaptions.push_back(caption);
        for (TVirtualFileItem* item : SortHeaderItems(*root->GetColumn(c))) {
            auto* button = new QToolButton(this);
            // The number is the count of item buttons made so far across all columns. For example,
            // after two buttons in column 0, the first button in column 1 gets 2.
            button->setObjectName(QStringLiteral("%1ItemHeader%2").arg(caption->objectName()).arg(FItemHeaders.size()));
            button->setAutoRaise(true);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setIconSize(QSize(12, 12));
            button->setLayoutDirection(Qt::RightToLeft); // the glyph right of the text
            button->setText(item->FieldName());
            // The button holds the item pointer, and the glyphs are refreshed at once after the
            // controller changes the sort.
            connect(button, &QToolButton::clicked, this, [this, item] {
                FController.SortHeaderClick(*item);
                UpdateSortStates();
            });
            button->show();
            FItemHeaders.emplace_back(item, button);
        }
    }
    UpdateSortStates();
    // The layout reuses the width from the last ArrangeHeaders call, so new widgets get placed
    // without a new width from outside.
    ArrangeHeaders(FClientWidth);
}

void TVirtualFileCardColumnHeader::UpdateSortStates() {
    VL_METHOD();
    for (auto& [item, button] : FItemHeaders) {
        button->setIcon(CloudGlyph(FImageList, SortGlyphName(item->SortDirection)));
        button->setToolTip(QString::fromLatin1(SortHint(item->SortDirection)));
    }
}

void TVirtualFileCardColumnHeader::ArrangeHeaders(int clientWidth) {
    VL_METHOD();
    // The width is stored before the checks, so BuildHeaders can place the headers later even when
    // this call had no root.
    FClientWidth = clientWidth;
    const TVirtualFileViewer* root = FController.Root();
    if (!root || clientWidth <= 0) return;
    const std::vector<QRect> columns = ColumnHeaderRects(*root, clientWidth, height(), CardItemMinimumWidth);
    for (size_t c = 0; c < FCaptions.size() && c < columns.size(); ++c) FCaptions[c]->setGeometry(columns[c]);
    // Places without a button are skipped. Each button is raised because it sits within its
    // column's caption area and must stay clickable over the label.
    for (const THeaderPlace& place : ItemHeaderPlaces(*root, clientWidth, height(), CardItemMinimumWidth))
        if (QToolButton* button = ItemHeader(place.Item)) {
            // As wide as its text and glyph, so the glyph stays beside the field name.
            QRect rect = place.Rect;
            rect.setWidth(std::min(rect.width(), button->sizeHint().width()));
            button->setGeometry(rect);
            button->raise();
        }
}

void TVirtualFileCardColumnHeader::SetImageList(const TImageList* list) {
    VL_METHOD();
    FImageList = list;
    // The icons are refreshed at once, so a new or removed image list shows on the existing
    // buttons.
    UpdateSortStates();
}

QToolButton* TVirtualFileCardColumnHeader::ItemHeader(const TVirtualFileItem* item) const {
    VL_METHOD();
    for (const auto& [owner, button] : FItemHeaders)
        if (owner == item) return button;
    // An item with no sort button gives null.
    return nullptr;
}

} // namespace ui
