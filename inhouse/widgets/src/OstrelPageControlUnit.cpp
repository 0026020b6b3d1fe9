/*
 * A hand-drawn tab control. TPageControlRules holds the geometry and state: tab widths, active
 * page, first visible tab, arrow and hover state, with no widgets of its own. TOstrelPageControl
 * measures captions, paints the tabs and four control buttons, and turns mouse events into the
 * actions the rules return. TOstrelTabSheet pages join a control through AddPage and leave through
 * RemovePage, also from their destructor. Only the active sheet is shown, sized below the tab
 * strip. Close and menu clicks are reported through callbacks, not carried out here.
 */
#include "inhouse/OstrelPageControlUnit.h"

#include "inhouse/OstrelOSCompatUnit.h"
#include "varlo/VlMethodScope.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

VL_UNIT_SESSION("PageControl");

// Resources of a static library must be registered by a function outside any namespace.
static void InitInhouseWidgetsResources() {
    Q_INIT_RESOURCE(page_control);
}

namespace inhouse {

namespace {

// The four control buttons, visited in this order for hit testing, hover tracking and painting.
constexpr TPageControlButton kButtons[] = {pcbClose, pcbMenu, pcbRight, pcbLeft};

} // namespace

varlo::TVlColor PageControlColor(const QString& name, varlo::TVlColor defaultColor) {
    return PageControlAppearance().Color(name, defaultColor);
}

bool PageControlDarkMode() {
    return PageControlAppearance().DarkMode();
}

// ---- TPageControlRules ----

int TPageControlRules::TabWidth(int boldCaptionWidth, int imageWidth) {
    // The caption is capped at kMaxCaptionWidth. A negative imageWidth means no image list and
    // adds 10 pixels of padding; otherwise the image width plus 12 is added. E.g. caption 80 with
    // image 16 gives 108; with no image, 90.
    VL_METHOD();
    const int caption = std::min(boldCaptionWidth, kMaxCaptionWidth);
    return imageWidth >= 0 ? caption + imageWidth + 12 : caption + 10;
}

QRect TPageControlRules::ButtonRect(TPageControlButton button, int clientWidth) {
    const int i = button;
    // Buttons are laid out leftwards from the right edge by enum value, each one kButtonSize +
    // kButtonGap further left and the first 4 pixels in; e.g. with size 16, gap 2 and width 500,
    // value 1 starts at 500-32-2-4 = 462.
    const int left = clientWidth - kButtonSize * (i + 1) - kButtonGap * i - 4;
    return QRect(left, kButtonTop, kButtonSize, kButtonSize);
}

int TPageControlRules::AddPage(int tabWidth) {
    VL_METHOD();
    // Returns the new index; the control sets the real width afterwards.
    FTabWidths.push_back(tabWidth);
    return PageCount() - 1;
}

TPageControlRules::TRemoval TPageControlRules::RemovePage(int index) {
    VL_METHOD();
    TRemoval removal;
    // An out-of-range index returns a default TRemoval and changes nothing.
    if (index < 0 || index >= PageCount())
        return removal;
    FTabWidths.erase(FTabWidths.begin() + index);
    // Removing the active page clears it to -1 and offers the page now at the same index, or the
    // last one, as NewActive; e.g. pages 0..3 with 3 active, remove 3: NewActive is 2. A page
    // removed before the active one shifts the active index down.
    if (index == FActivePage) {
        removal.WasActive = true;
        removal.NewActive = index < PageCount() ? index : PageCount() - 1;
        FActivePage = -1;
    } else if (index < FActivePage) {
        --FActivePage;
    }
    // Keeps the first visible tab a valid index, or 0 when no pages remain.
    FFirstVisibleTab = std::clamp(FFirstVisibleTab, 0, std::max(PageCount() - 1, 0));
    return removal;
}

void TPageControlRules::SetActivePage(int index) {
    VL_METHOD();
    // -1 means no active page; other out-of-range values are ignored.
    if (index >= -1 && index < PageCount())
        FActivePage = index;
}

// Whether tab index fits when the strip starts at first. Tabs before first never fit and first
// always does; otherwise widths and gaps are summed from kFirstTabX, and the tab must end before
// the button area.
bool TPageControlRules::TabVisible(int index, int first, int clientWidth) const {
    VL_METHOD();
    if (index == first)
        return true;
    if (index < first)
        return false;
    int x = kFirstTabX;
    for (int i = first; i < PageCount(); ++i) {
        const int width = TabWidthOf(i);
        if (i == index)
            return x + width + ButtonAreaWidth() <= clientWidth;
        x += width + kTabGap;
    }
    return false;
}

void TPageControlRules::MakeTabVisible(int index, int clientWidth) {
    VL_METHOD();
    if (index < 0 || index >= PageCount())
        return;
    // A tab left of the view becomes the first visible tab in one step.
    if (index < FFirstVisibleTab) {
        FFirstVisibleTab = index;
        return;
    }
    // Takes the smallest first tab at which index fits; the loop reaches index itself, which
    // TabVisible always accepts, so the tab ends up visible.
    for (int first = FFirstVisibleTab + 1; first <= index; ++first)
        if (TabVisible(index, first, clientWidth)) {
            FFirstVisibleTab = first;
            return;
        }
}

std::vector<TPageControlRules::TTabPlace> TPageControlRules::Layout(int clientWidth) {
    VL_METHOD();
    // Arrow state is recomputed as a side effect: left is enabled when a page exists before the
    // active one, right when one exists after it or the strip is cut off.
    FLeftArrowEnabled = FActivePage > 0;
    FRightArrowEnabled = FActivePage < PageCount() - 1;
    std::vector<TTabPlace> places;
    int x = kFirstTabX;
    for (int i = FFirstVisibleTab; i < PageCount(); ++i) {
        const int end = x + TabWidthOf(i);
        places.push_back({i, x, end});
        // The tab that runs into the button area is still listed, drawn partly, and ends the list.
        if (clientWidth < end + ButtonAreaWidth()) {
            FRightArrowEnabled = true;
            break;
        }
        x = end + kTabGap;
    }
    return places;
}

int TPageControlRules::TabAt(QPoint point, int clientWidth) const {
    VL_METHOD();
    // Only the strip's rows count, kTabTop through kTabTop + FTabHeight inclusive.
    if (point.y() < kTabTop || point.y() > FTabHeight + kTabTop)
        return -1;
    int x = kFirstTabX;
    // Mirrors Layout from FFirstVisibleTab but stops once x passes the client width; the gaps
    // between tabs hit nothing.
    for (int i = FFirstVisibleTab; i < PageCount() && x < clientWidth; ++i) {
        const int end = x + TabWidthOf(i);
        if (point.x() >= x && point.x() < end)
            return i;
        x = end + kTabGap;
    }
    return -1;
}

TPageControlAction TPageControlRules::MouseDown(Qt::MouseButton button, QPoint point, int clientWidth) {
    VL_METHOD();
    Layout(clientWidth); // the arrows as the last paint showed them
    // Buttons are tested before tabs, so a click on a button never reaches a tab under it; a click
    // on a disabled button returns no action.
    if (FUseControls) {
        for (TPageControlButton b : kButtons) {
            if (!ButtonRect(b, clientWidth).contains(point))
                continue;
            switch (b) {
            case pcbClose:
                if (FCanCloseTab && FActivePage >= 0)
                    return {TPageControlAction::Close, FActivePage};
                return {};
            case pcbMenu:
                return {TPageControlAction::Menu, -1};
            case pcbRight:
                if (FRightArrowEnabled && FFirstVisibleTab < PageCount() - 1) {
                    ++FFirstVisibleTab;
                    return {TPageControlAction::Scrolled, -1};
                }
                return {};
            case pcbLeft:
                if (FLeftArrowEnabled && FFirstVisibleTab > 0) {
                    --FFirstVisibleTab;
                    return {TPageControlAction::Scrolled, -1};
                }
                return {};
            }
        }
    }
    const int tab = TabAt(point, clientWidth);
    if (tab < 0)
        return {};
    // A middle click closes any tab but the active one, and the active one only when closing is
    // allowed.
    if (button == Qt::MiddleButton) {
        if (tab != FActivePage || FCanCloseTab)
            return {TPageControlAction::Close, tab};
        return {};
    }
    // Any other button activates a tab that is not active; clicking the active tab does nothing.
    if (tab != FActivePage)
        return {TPageControlAction::Activate, tab};
    return {};
}

unsigned TPageControlRules::MouseMove(QPoint point, int clientWidth) {
    VL_METHOD();
    // A bit mask with one bit per button whose hover state changed, so only those get repainted;
    // with controls off, every button reads as not hovered.
    unsigned flipped = 0;
    for (TPageControlButton b : kButtons) {
        const bool over = FUseControls && ButtonRect(b, clientWidth).contains(point);
        if (over != FControlOver[b]) {
            FControlOver[b] = over;
            flipped |= 1u << b;
        }
    }
    return flipped;
}

unsigned TPageControlRules::MouseLeave() {
    VL_METHOD();
    // Clears every hovered button and reports those that changed.
    unsigned flipped = 0;
    for (TPageControlButton b : kButtons)
        if (FControlOver[b]) {
            FControlOver[b] = false;
            flipped |= 1u << b;
        }
    return flipped;
}

// ---- TOstrelTabSheet ----

TOstrelTabSheet::TOstrelTabSheet(QWidget* parent) : QWidget(parent) {
    VL_METHOD();
    setAutoFillBackground(true);
}

TOstrelTabSheet::~TOstrelTabSheet() {
    VL_METHOD();
    // Detaches from its control so FPages never holds a deleted sheet.
    if (FPageControl)
        FPageControl->RemovePage(this);
}

void TOstrelTabSheet::SetTabCaption(const QString& caption) {
    VL_METHOD();
    FTabCaption = caption;
    // The tab's width follows its caption, so it is remeasured before the repaint.
    if (FPageControl) {
        FPageControl->UpdateTabWidth(PageIndex());
        FPageControl->Repaint();
    }
}

void TOstrelTabSheet::SetImageIndex(int index) {
    VL_METHOD();
    FImageIndex = index;
    if (FPageControl) {
        FPageControl->UpdateTabWidth(PageIndex());
        FPageControl->Repaint();
    }
}

int TOstrelTabSheet::PageIndex() const {
    VL_METHOD();
    // -1 when the sheet is on no control.
    return FPageControl ? static_cast<int>(FPageControl->FPages.indexOf(this)) : -1;
}

// ---- TOstrelPageControl ----

TOstrelPageControl::TOstrelPageControl(QWidget* parent) : QWidget(parent), FColor(clBtnFace) {
    VL_METHOD();
    // Registers the built-in button images used by ButtonImage.
    InitInhouseWidgetsResources();
    QFont font = this->font();
    TOstrelPlatform::AssignDefaultFont(font);
    setFont(font);
    // Mouse tracking is needed for hover effects without a pressed button. The opaque flag holds
    // because the paint fills the tab strip, and the active sheet or the FColor fill covers the
    // rest.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The starting height; SizePage may raise it to 1.5 times when a sheet has an image.
    FRules.SetTabHeight(static_cast<int>(QFontMetrics(BoldFont()).height() * 1.25));
}

TOstrelPageControl::~TOstrelPageControl() {
    VL_METHOD();
    // FDestroying stops RemovePage from activating pages or firing callbacks during teardown. Each
    // sheet's destructor calls RemovePage, which shrinks FPages, so the loop ends.
    FDestroying = true;
    while (!FPages.isEmpty())
        delete FPages.last(); // removes itself
}

QFont TOstrelPageControl::BoldFont() const {
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

int TOstrelPageControl::AddPage(TOstrelTabSheet* sheet) {
    VL_METHOD();
    // Null returns -1, and a sheet already here returns its index unchanged; a sheet from another
    // control is removed from it first.
    if (!sheet || sheet->FPageControl == this)
        return FPages.indexOf(sheet);
    if (sheet->FPageControl)
        sheet->FPageControl->RemovePage(sheet);
    FPages.append(sheet);
    sheet->FPageControl = this;
    sheet->setParent(this);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, ToQColor(clWindow)); // white in the light appearance
    sheet->setPalette(palette);
    // Stays hidden until activated.
    sheet->hide();
    // Added with width 0, then measured by UpdateTabWidth.
    const int index = FRules.AddPage(0);
    UpdateTabWidth(index);
    SizePage(sheet);
    // The first page added, or any page added while none is active, becomes active.
    if (FRules.ActivePage() == -1)
        ActivatePage(index, true);
    else
        Repaint();
    return index;
}

void TOstrelPageControl::SetActivePage(TOstrelTabSheet* sheet) {
    VL_METHOD();
    const int index = FPages.indexOf(sheet);
    // Null deactivates every page (index -1); a sheet not on this control is ignored.
    if (sheet == nullptr || index >= 0)
        ActivatePage(index, true);
}

void TOstrelPageControl::SetActivePageIndex(int index) {
    VL_METHOD();
    if (index >= -1 && index < PageCount())
        ActivatePage(index, true);
}

void TOstrelPageControl::EndUpdate() {
    VL_METHOD();
    // Repaint is skipped while FInUpdate is set; ending the update repaints once.
    FInUpdate = false;
    update();
}

void TOstrelPageControl::SetUseControls(bool value) {
    VL_METHOD();
    FRules.SetUseControls(value);
    Repaint();
}

void TOstrelPageControl::SetImageList(const QList<QIcon>& images, QSize imageSize) {
    VL_METHOD();
    FImageList = images;
    FImageSize = imageSize;
    // Tab widths include the image width, so all of them are remeasured.
    UpdateAllTabWidths();
    Repaint();
}

void TOstrelPageControl::SetControlImages(const QList<QIcon>& images, QSize imageSize,
                                          const TPageControlImageIndexes& indexes) {
    VL_METHOD();
    FControlImages = images;
    FControlImageSize = imageSize;
    FControlImageIndexes = indexes;
    Repaint();
}

void TOstrelPageControl::SetColor(varlo::TVlColor color) {
    VL_METHOD();
    FColor = color;
    Repaint();
}

int TOstrelPageControl::IndexOfTabAt(int, int) const {
    VL_METHOD();
    return -1;
}

void TOstrelPageControl::RemovePage(TOstrelTabSheet* sheet) {
    VL_METHOD();
    const int index = FPages.indexOf(sheet);
    if (index < 0)
        return;
    FPages.removeAt(index);
    sheet->FPageControl = nullptr;
    const TPageControlRules::TRemoval removal = FRules.RemovePage(index);
    // During destruction only the bookkeeping above is done.
    if (FDestroying)
        return;
    // When the active page went, its successor is activated, which fires FOnChange; otherwise
    // FOnChange fires directly.
    if (removal.WasActive) {
        ActivatePage(removal.NewActive, true);
    } else {
        if (FOnChange)
            FOnChange();
        Repaint();
    }
}

void TOstrelPageControl::SizePage(TOstrelTabSheet* sheet) {
    VL_METHOD();
    // The tab height depends on whether this sheet has an image, so sizing a sheet can change the
    // strip's height and ContentTop.
    const double factor = sheet->ImageIndex() >= 0 ? 1.5 : 1.25;
    FRules.SetTabHeight(static_cast<int>(QFontMetrics(BoldFont()).height() * factor));
    const int top = FRules.ContentTop();
    // The sheet fills the area below the strip, never with a negative height.
    sheet->setGeometry(0, top, width(), std::max(height() - top, 0));
}

void TOstrelPageControl::ActivatePage(int index, bool fireChange) {
    VL_METHOD();
    FRules.SetActivePage(index);
    if (TOstrelTabSheet* sheet = ActivePage()) {
        SizePage(sheet);
        sheet->show();
        sheet->raise();
        // The strip is scrolled only when the control has a parent or is visible.
        if ((parentWidget() || isVisible()) && !FRules.TabVisible(index, FRules.FirstVisibleTab(), width()))
            FRules.MakeTabVisible(index, width());
    }
    // Every other sheet is hidden so only the active one shows.
    for (TOstrelTabSheet* page : FPages)
        if (page != ActivePage())
            page->hide();
    if (fireChange && FOnChange)
        FOnChange();
    // Comes last and repaints, so the close button's state matches the new page.
    UpdateCanCloseTab();
}

void TOstrelPageControl::UpdateCanCloseTab() {
    VL_METHOD();
    bool canClose = true;
    // Closing is allowed unless the callback sets the flag to false.
    if (FOnCanCloseTab)
        FOnCanCloseTab(canClose);
    FRules.SetCanCloseTab(canClose);
    Repaint();
}

void TOstrelPageControl::UpdateTabWidth(int index) {
    VL_METHOD();
    if (index < 0 || index >= PageCount())
        return;
    // Measured in the bold font, as the active tab draws it, so a tab does not resize when it
    // becomes active.
    const int caption = QFontMetrics(BoldFont()).horizontalAdvance(FPages[index]->TabCaption());
    FRules.SetTabWidth(index,
                       TPageControlRules::TabWidth(caption, FImageList.isEmpty() ? -1 : FImageSize.width()));
}

void TOstrelPageControl::UpdateAllTabWidths() {
    VL_METHOD();
    for (int i = 0; i < PageCount(); ++i)
        UpdateTabWidth(i);
}

void TOstrelPageControl::Repaint() {
    VL_METHOD();
    if (!FInUpdate)
        update();
}

void TOstrelPageControl::RepaintButtons(unsigned mask) {
    VL_METHOD();
    for (TPageControlButton b : kButtons)
        if (mask & (1u << b))
            update(TPageControlRules::ButtonRect(b, width()));
}

QPixmap TOstrelPageControl::ButtonImage(TPageControlButton button, bool enabled) const {
    // Images set by the owner are looked up by index, and an index out of range gives an empty
    // pixmap. Otherwise a built-in SVG is named from the button, the disabled state (the menu has
    // none) and dark mode, e.g. ":/inhouse/OPC_ControlCloseDisabled_Dark.svg".
    if (!FControlImages.isEmpty()) {
        const TPageControlImageIndexes& ix = FControlImageIndexes;
        int index = -1;
        switch (button) {
        case pcbClose:
            index = enabled ? ix.CloseImageIndex : ix.CloseDisabledImageIndex;
            break;
        case pcbMenu:
            index = ix.MenuImageIndex;
            break;
        case pcbRight:
            index = enabled ? ix.RightImageIndex : ix.RightDisabledImageIndex;
            break;
        case pcbLeft:
            index = enabled ? ix.LeftImageIndex : ix.LeftDisabledImageIndex;
            break;
        }
        if (index < 0 || index >= FControlImages.size())
            return {};
        return FControlImages[index].pixmap(FControlImageSize, devicePixelRatioF());
    }
    static const char* const names[] = {"Close", "Menu", "RightArrow", "LeftArrow"};
    QString name = QStringLiteral(":/inhouse/OPC_Control") + QLatin1String(names[button]);
    if (!enabled && button != pcbMenu)
        name += QStringLiteral("Disabled");
    if (PageControlDarkMode())
        name += QStringLiteral("_Dark");
    const int size = TPageControlRules::kButtonSize;
    return QIcon(name + QStringLiteral(".svg")).pixmap(QSize(size, size), devicePixelRatioF());
}

void TOstrelPageControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int width = this->width();
    const QColor form = ToQColor(PageControlColor(kPageFormBackgroundColor, clWindow));
    const QColor content = ToQColor(PageControlColor(kPageContentBackgroundColor, clBtnFace));
    const QColor text = ToQColor(PageControlColor(kPageFontColor, clBtnText));
    const int tabHeight = FRules.TabHeight();
    const int contentTop = FRules.ContentTop();
    const int top = TPageControlRules::kTabTop;

    // Background of the whole tab strip.
    painter.fillRect(0, 0, width, contentTop, form);

    const QFont normalFont = font();
    const QFont boldFont = BoldFont();
    const QFontMetrics normalMetrics(normalFont);
    const QFontMetrics boldMetrics(boldFont);
    const bool images = !FImageList.isEmpty();
    for (const TPageControlRules::TTabPlace& place : FRules.Layout(width)) {
        const TOstrelTabSheet* sheet = FPages[place.Index];
        const bool active = place.Index == FRules.ActivePage();
        const QString caption = sheet->TabCaption();
        const int maxCaption = TPageControlRules::kMaxCaptionWidth;
        const int boldWidth = std::min(boldMetrics.horizontalAdvance(caption), maxCaption);
        const int normalWidth = std::min(normalMetrics.horizontalAdvance(caption), maxCaption);
        // Inactive captions use the normal font, narrower than the bold width the tab was sized
        // for, and are shifted to sit centred; e.g. bold 80 and normal 72 give a shift of 4.
        const int shift = active ? 0 : (boldWidth - normalWidth) / 2;
        const int x = place.X;
        const int end = place.End;

        // The body stops one pixel short of End; the outline is drawn left, top and right in the
        // content colour, with no bottom line.
        painter.fillRect(QRect(x, top, end - 1 - x, tabHeight), active ? content : form);
        painter.setPen(content);
        painter.drawLine(x, top, x, tabHeight + top - 1);
        painter.drawLine(x, top, end - 2, top);
        painter.drawLine(end - 2, top, end - 2, tabHeight + top - 1);

        int captionLeft = x + shift + 5;
        // With an image list set, every caption moves right by the image width plus 2, even on
        // tabs whose image index is out of range.
        if (images) {
            const int index = sheet->ImageIndex();
            if (index >= 0 && index < FImageList.size()) {
                const int imageTop = top + (tabHeight - FImageSize.height()) / 2;
                FImageList[index].paint(&painter, QRect(QPoint(x + shift + 5, imageTop), FImageSize));
            }
            captionLeft += FImageSize.width() + 2;
        }
        const QFontMetrics& metrics = active ? boldMetrics : normalMetrics;
        const int captionWidth = active ? boldWidth : normalWidth;
        painter.setFont(active ? boldFont : normalFont);
        painter.setPen(text);
        // Plain text on one line: no mnemonics, no markup, line breaks shown as blanks.
        QString shown = caption;
        shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        painter.drawText(QRect(captionLeft, top, captionWidth, tabHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         // elidedText measures in fractions and would cut a caption that
                         // fits its own rounded width.
                         metrics.horizontalAdvance(shown) <= captionWidth
                             ? shown
                             : metrics.elidedText(shown, Qt::ElideRight, captionWidth));
    }

    if (FRules.UseControls()) {
        const QColor hot = ToQColor(PageControlColor(kPageButtonHotColor, clBtnFace));
        const QColor normal = ToQColor(PageControlColor(kPageButtonNormalColor, clWindow));
        const int areaLeft = width - TPageControlRules::kButtonAreaWidth;
        // The button area is repainted over any tab cut off beneath it.
        painter.fillRect(areaLeft, 0, width - areaLeft, contentTop, form);
        for (TPageControlButton b : kButtons) {
            const bool enabled = b == pcbClose   ? FRules.CanCloseTab()
                                 : b == pcbMenu  ? true
                                 : b == pcbRight ? FRules.RightArrowEnabled()
                                                 : FRules.LeftArrowEnabled();
            const QRect rect = TPageControlRules::ButtonRect(b, width);
            QColor fill = form;
            QColor frame = form;
            // A hot enabled button is filled and framed in the hot colour, an enabled one is
            // framed in the normal colour, and disabled ones blend into the form.
            if (enabled && FRules.Hot(b))
                fill = frame = hot;
            else if (enabled)
                frame = normal;
            painter.fillRect(rect, fill);
            painter.setPen(frame);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.drawPixmap(rect.topLeft(), ButtonImage(b, enabled));
        }
    }

    // With no pages there is no sheet to cover the content area, so it is filled with FColor.
    if (FPages.isEmpty())
        painter.fillRect(0, contentTop, width, height() - contentTop, ToQColor(FColor));
}

void TOstrelPageControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the active sheet is resized; others are sized again when activated.
    if (TOstrelTabSheet* sheet = ActivePage())
        SizePage(sheet);
}

void TOstrelPageControl::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    // Positions are in widget coordinates, as the rules' rects are.
    const TPageControlAction action = FRules.MouseDown(event->button(), event->position().toPoint(), width());
    switch (action.Kind) {
    case TPageControlAction::None:
        break;
    case TPageControlAction::Close:
        if (FOnCloseClick)
            FOnCloseClick(action.Index);
        break;
    case TPageControlAction::Menu:
        if (FOnMenuClick)
            FOnMenuClick();
        break;
    case TPageControlAction::Scrolled:
        // The rules already moved the first visible tab; only a repaint is needed.
        Repaint();
        break;
    case TPageControlAction::Activate:
        ActivatePage(action.Index, true);
        break;
    }
}

void TOstrelPageControl::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    // Only buttons whose hover state flipped are repainted.
    RepaintButtons(FRules.MouseMove(event->position().toPoint(), width()));
}

void TOstrelPageControl::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    RepaintButtons(FRules.MouseLeave());
}

void TOstrelPageControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new font changes caption widths and the tab height, so both are recomputed.
    if (event->type() == QEvent::FontChange) {
        UpdateAllTabWidths();
        if (TOstrelTabSheet* sheet = ActivePage())
            SizePage(sheet);
        Repaint();
    }
}

} // namespace inhouse
