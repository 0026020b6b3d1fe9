/*
 * Lets a main window's docks auto-hide: a dock's title bar pin moves its content into a panel that
 * slides out over the views, and leaves a tab on a toolbar strip at the dock's edge.
 * TOstrelAutoHideDocks keeps one entry per added dock, and Unpin and PinContent move the content
 * between dock and panel and create or delete the panel and tab. A hover delay, focus changes and
 * an application-wide event filter decide when the one panel that is out (FOut) slides back in.
 * SaveState wraps QMainWindow's state with the auto-hidden docks' names, edges and extents;
 * RestoreState pins every dock, restores the window state, then unpins again.
 */
#include "inhouse/OstrelAutoHideUnit.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStyleOptionDockWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "inhouse/OstrelAppearanceHooksUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("AutoHide");

// Resources of a static library must be registered by a function outside any namespace.
static void InitAutoHideResources() {
    Q_INIT_RESOURCE(auto_hide);
}

namespace inhouse {

namespace {

// "OAHD" in front of a state of ours; a bare QMainWindow state starts with 0x000000ff.
constexpr quint32 kStateMarker = 0x4F414844;
// ReadState accepts only this exact format; any other value fails the whole restore.
constexpr qint32 kStateFormat = 1;
// Pixel width of the drag line, and of the margin the panel body keeps free for it.
constexpr int kGripSize = 5;
// Milliseconds the mouse must rest on a tab before its panel slides out without a click.
constexpr int kHoverDelay = 400;
// Milliseconds between CheckHoverLeave polls while a panel opened by hover is out.
constexpr int kLeaveCheckInterval = 300;

bool Horizontal(Qt::DockWidgetArea edge) {
    return edge == Qt::TopDockWidgetArea || edge == Qt::BottomDockWidgetArea;
}

// Slot in FStrips for an edge; every value that is not one of the four edges, NoDockWidgetArea
// included, shares slot 0 with the left edge.
int EdgeIndex(Qt::DockWidgetArea edge) {
    switch (edge) {
    case Qt::RightDockWidgetArea:
        return 1;
    case Qt::TopDockWidgetArea:
        return 2;
    case Qt::BottomDockWidgetArea:
        return 3;
    default:
        return 0;
    }
}

// Takes an int so that an edge read from a stream can be checked before it is cast to the enum.
bool ValidEdge(int edge) {
    return edge == Qt::LeftDockWidgetArea || edge == Qt::RightDockWidgetArea ||
           edge == Qt::TopDockWidgetArea || edge == Qt::BottomDockWidgetArea;
}

// For example "Pinned" in dark mode gives ":/inhouse/OAH_Pinned_Dark.svg"; the hook is read on
// each call, so glyphs rebuilt after a palette change follow it.
QIcon Glyph(const QString& name) {
    return QIcon(QStringLiteral(":/inhouse/OAH_") + name +
                 (DockControlDarkModeHook() ? QStringLiteral("_Dark.svg") : QStringLiteral(".svg")));
}

// No focus policy, so clicking a title button leaves the keyboard focus in the dock's content.
QToolButton* TitleButton(const QString& name, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(18, 18);
    return button;
}

// Below widget through its parents, across the windows of popups and dialogs it opened.
bool IsWithin(const QWidget* widget, const QWidget* ancestor) {
    // A null widget gives false.
    for (; widget; widget = widget->parentWidget())
        if (widget == ancestor)
            return true;
    return false;
}

} // namespace

// Clamps the extent to between kMinAutoHideExtent and four fifths of the area's depth (never below
// the minimum), then lays it against the edge. Example: left edge, area 1000 wide, extent 900:
// most is 800, so the rect is 800 wide from area.left(); right edges use right() + 1 because
// QRect::right() is the last pixel column.
QRect AutoHidePanelRect(Qt::DockWidgetArea edge, const QRect& area, int extent) {
    VL_METHOD();
    const int depth = Horizontal(edge) ? area.height() : area.width();
    const int most = std::max(kMinAutoHideExtent, depth * 4 / 5);
    const int e = std::clamp(extent, kMinAutoHideExtent, most);
    switch (edge) {
    case Qt::RightDockWidgetArea:
        return {area.right() + 1 - e, area.top(), e, area.height()};
    case Qt::TopDockWidgetArea:
        return {area.left(), area.top(), area.width(), e};
    case Qt::BottomDockWidgetArea:
        return {area.left(), area.bottom() + 1 - e, area.width(), e};
    default:
        return {area.left(), area.top(), e, area.height()};
    }
}

// ---- TOstrelDockTitleBar ----

TOstrelDockTitleBar::TOstrelDockTitleBar(QDockWidget* dock, QWidget* parent) : QWidget(parent), FDock(dock) {
    // The stretch pushes the buttons to the right end; the caption is painted, not laid out, left
    // of them in paintEvent.
    VL_METHOD();
    InitAutoHideResources();
    setObjectName(QStringLiteral("DockTitleBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 2, 1);
    layout->setSpacing(0);
    layout->addStretch(1);
    FPin = TitleButton(QStringLiteral("PinButton"), {}, this);
    FFloat = TitleButton(QStringLiteral("FloatButton"), QStringLiteral("Float"), this);
    FClose = TitleButton(QStringLiteral("CloseButton"), QStringLiteral("Close"), this);
    layout->addWidget(FPin);
    layout->addWidget(FFloat);
    layout->addWidget(FClose);
    connect(FPin, &QToolButton::clicked, this, &TOstrelDockTitleBar::PinClicked);
    connect(FClose, &QToolButton::clicked, this, &TOstrelDockTitleBar::CloseClicked);
    // The lambda checks FDock first, since the title bar may have been built without a dock.
    connect(FFloat, &QToolButton::clicked, this, [this] {
        if (FDock)
            FDock->setFloating(!FDock->isFloating());
    });
    // These keep the buttons and the painted caption in step with the dock's features, floating
    // state and title.
    if (dock) {
        connect(dock, &QDockWidget::featuresChanged, this, &TOstrelDockTitleBar::UpdateButtons);
        connect(dock, &QDockWidget::topLevelChanged, this, &TOstrelDockTitleBar::UpdateButtons);
        connect(dock, &QDockWidget::windowTitleChanged, this, [this] { update(); });
    }
    UpdateButtons();
    UpdateIcons();
}

// The panel's title bar is set auto-hidden once; the dock's own one stays pinned.
void TOstrelDockTitleBar::SetAutoHidden(bool autoHidden) {
    VL_METHOD();
    FAutoHidden = autoHidden;
    UpdateButtons();
    UpdateIcons();
}

void TOstrelDockTitleBar::UpdateButtons() {
    VL_METHOD();
    const bool floating = FDock && FDock->isFloating();
    const QDockWidget::DockWidgetFeatures features =
        FDock ? FDock->features() : QDockWidget::NoDockWidgetFeatures;
    // A floating dock has no edge to hide at.
    FPin->setVisible(!floating);
    FPin->setToolTip(FAutoHidden ? QStringLiteral("Dock") : QStringLiteral("Auto Hide"));
    // A dock in a panel cannot float from there, so Float shows only when docked and the dock's
    // features allow it.
    FFloat->setVisible(!FAutoHidden && features.testFlag(QDockWidget::DockWidgetFloatable));
    FClose->setVisible(features.testFlag(QDockWidget::DockWidgetClosable));
}

void TOstrelDockTitleBar::UpdateIcons() {
    VL_METHOD();
    FPin->setIcon(Glyph(FAutoHidden ? QStringLiteral("Unpinned") : QStringLiteral("Pinned")));
    FFloat->setIcon(Glyph(QStringLiteral("Float")));
    FClose->setIcon(QIcon(DockControlDarkModeHook() ? QStringLiteral(":/inhouse/OPC_ControlClose_Dark.svg")
                                                    : QStringLiteral(":/inhouse/OPC_ControlClose.svg")));
}

QSize TOstrelDockTitleBar::sizeHint() const {
    // Height is font height plus 6, at least 20 so the 18-pixel buttons fit; width is the title
    // plus 70 for the three buttons and the margins.
    const int height = std::max(fontMetrics().height() + 6, 20);
    return {fontMetrics().horizontalAdvance(FDock ? FDock->windowTitle() : QString()) + 70, height};
}

// A minimum width of 60 lets the bar get narrower than its caption.
QSize TOstrelDockTitleBar::minimumSizeHint() const {
    return {60, sizeHint().height()};
}

void TOstrelDockTitleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionDockWidget option;
    option.initFrom(this);
    // The caption rect ends at the leftmost visible button, so the style draws the title only in
    // the free space left of them.
    int right = width();
    for (const QToolButton* button : {FPin, FFloat, FClose})
        if (button->isVisible())
            right = std::min(right, button->x());
    option.rect = QRect(0, 0, right, height());
    option.title = FDock ? FDock->windowTitle() : QString();
    // The buttons are ours; the style draws only the caption.
    option.closable = option.movable = option.floatable = false;
    style()->drawControl(QStyle::CE_DockWidgetTitle, &option, &painter, this);
}

void TOstrelDockTitleBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The appearance switches the palette: the glyphs follow it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        UpdateIcons();
}

// ---- TOstrelAutoHideTab ----

TOstrelAutoHideTab::TOstrelAutoHideTab(QDockWidget* dock, Qt::DockWidgetArea edge, QWidget* parent)
    : QAbstractButton(parent), FDock(dock), FEdge(edge) {
    // Checked while its panel is out; WA_Hover and mouse tracking deliver enter, leave and move
    // events with no button held.
    VL_METHOD();
    setObjectName(QStringLiteral("AutoHideTab"));
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setText(dock->windowTitle());
    // sizeHint depends on the text, so a new title also asks the strip for a new layout.
    connect(dock, &QDockWidget::windowTitleChanged, this, [this](const QString& title) {
        setText(title);
        updateGeometry();
    });
}

bool TOstrelAutoHideTab::Vertical() const {
    return !Horizontal(FEdge);
}

QSize TOstrelAutoHideTab::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const QSize along(metrics.horizontalAdvance(text()) + 20, metrics.height() + 10);
    // Tabs on the left and right strips are transposed, so a 60x26 hint becomes 26x60.
    return Vertical() ? along.transposed() : along;
}

void TOstrelAutoHideTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    // A tab is drawn highlighted while hovered or while its panel is out.
    const bool hot = underMouse() || isChecked();
    painter.fillRect(rect(), hot ? pal.color(QPalette::Midlight) : pal.color(QPalette::Button));
    // A mark on the side that faces the views.
    QRect mark = rect();
    constexpr int kMark = 3;
    // The mark lies on the inner side: a left-edge tab colours its last three columns, a
    // right-edge tab its first three.
    switch (FEdge) {
    case Qt::RightDockWidgetArea:
        mark.setWidth(kMark);
        break;
    case Qt::TopDockWidgetArea:
        mark.setTop(mark.bottom() + 1 - kMark);
        break;
    case Qt::BottomDockWidgetArea:
        mark.setHeight(kMark);
        break;
    default:
        mark.setLeft(mark.right() + 1 - kMark);
        break;
    }
    painter.fillRect(mark, hot ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid));
    painter.setPen(pal.color(QPalette::ButtonText));
    if (Vertical()) {
        // Left-edge tabs read upwards, right-edge tabs downwards, as rotated tabs do.
        painter.translate(FEdge == Qt::RightDockWidgetArea ? width() : 0,
                          FEdge == Qt::RightDockWidgetArea ? 0 : height());
        // After the translate and rotate, the painter's x axis runs along the widget's height, so
        // the text rect is height by width.
        painter.rotate(FEdge == Qt::RightDockWidgetArea ? 90 : -90);
        painter.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, text());
    } else {
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}

void TOstrelAutoHideTab::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

// Only a mouse that moves onto the tab rests on it: a tab that comes up under a resting
// mouse (a layout restored from the keyboard or a menu) stays closed.
void TOstrelAutoHideTab::mouseMoveEvent(QMouseEvent* event) {
    QAbstractButton::mouseMoveEvent(event);
    // Only a move with no button held counts, so a drag passing over the tab does not open it;
    // FHovered limits Hovered(true) to one per stay.
    if (!FHovered && event->buttons() == Qt::NoButton) {
        FHovered = true;
        Q_EMIT Hovered(true);
    }
}

// Every leave resets FHovered and reports false, so the next move onto the tab counts again.
void TOstrelAutoHideTab::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
    FHovered = false;
    Q_EMIT Hovered(false);
}

// ---- TOstrelAutoHidePanel ----

TOstrelAutoHidePanel::TOstrelAutoHidePanel(QDockWidget* dock, Qt::DockWidgetArea edge, QWidget* window)
    : QWidget(window), FEdge(edge) {
    // A child of the main window, hidden until slid out. The panel's own geometry is animated
    // between CollapsedRect and FFullRect while FBody keeps the full size, so the body slides in
    // rather than being squeezed.
    VL_METHOD();
    setObjectName(QStringLiteral("AutoHidePanel"));
    hide();
    FBody = new QFrame(this);
    FBody->setObjectName(QStringLiteral("AutoHidePanelBody"));
    FBody->setFrameShape(QFrame::StyledPanel);
    FBody->setAutoFillBackground(true);
    FBody->setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(FBody);
    // Room for the grip on the side that faces the views.
    QMargins margins(1, 1, 1, 1);
    switch (edge) {
    case Qt::RightDockWidgetArea:
        margins.setLeft(kGripSize);
        break;
    case Qt::TopDockWidgetArea:
        margins.setBottom(kGripSize);
        break;
    case Qt::BottomDockWidgetArea:
        margins.setTop(kGripSize);
        break;
    default:
        margins.setRight(kGripSize);
        break;
    }
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    // The panel gets its own title bar, marked auto-hidden so its pin shows the Dock tooltip and
    // the unpinned glyph.
    FTitleBar = new TOstrelDockTitleBar(dock, FBody);
    FTitleBar->SetAutoHidden(true);
    layout->addWidget(FTitleBar);
    // A line between the panel and the views it covers, to drag for another extent.
    auto* grip = new QFrame(FBody);
    grip->setFrameShape(Horizontal(edge) ? QFrame::HLine : QFrame::VLine);
    grip->setFrameShadow(QFrame::Sunken);
    FGrip = grip;
    FGrip->setObjectName(QStringLiteral("AutoHideGrip"));
    FGrip->setCursor(Horizontal(edge) ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    // The filter on the grip turns left-button drags into ExtentDragged.
    FGrip->installEventFilter(this);
}

// The content must not be null; stretch 1 gives it all the room below the title bar.
void TOstrelAutoHidePanel::SetContent(QWidget* content) {
    VL_METHOD();
    FContent = content;
    content->setParent(FBody);
    static_cast<QVBoxLayout*>(FBody->layout())->addWidget(content, 1);
    content->show();
}

// Returns null when there is no content; the caller becomes the owner of the unparented widget.
QWidget* TOstrelAutoHidePanel::TakeContent() {
    VL_METHOD();
    QWidget* content = FContent;
    FContent = nullptr;
    if (content) {
        FBody->layout()->removeWidget(content);
        content->setParent(nullptr);
    }
    return content;
}

// Only the body is resized here; the panel's own geometry is set by the caller, through Slide or
// UpdatePanelGeometry.
void TOstrelAutoHidePanel::SetFullRect(const QRect& full) {
    VL_METHOD();
    FFullRect = full;
    FBody->resize(full.size());
    PlaceBody();
}

// A zero-depth rect on the outer side: full (700,0,300,600) on the right edge gives left 1000,
// width 0; on the left edge, width 0 at x 700.
QRect TOstrelAutoHidePanel::CollapsedRect() const {
    VL_METHOD();
    QRect r = FFullRect;
    switch (FEdge) {
    case Qt::RightDockWidgetArea:
        r.setLeft(r.right() + 1);
        break;
    case Qt::TopDockWidgetArea:
        r.setHeight(0);
        break;
    case Qt::BottomDockWidgetArea:
        r.setTop(r.bottom() + 1);
        break;
    default:
        r.setWidth(0);
        break;
    }
    return r;
}

void TOstrelAutoHidePanel::PlaceBody() {
    VL_METHOD();
    // The body's outer side stays at the edge the panel comes from.
    QPoint at(0, 0);
    // Example: left edge, panel 100 wide mid-slide, body 300 wide: the body moves to x -200, so
    // the 100 visible columns are its right part, where the grip is.
    if (FEdge == Qt::LeftDockWidgetArea)
        at.setX(width() - FBody->width());
    else if (FEdge == Qt::TopDockWidgetArea)
        at.setY(height() - FBody->height());
    FBody->move(at);
    const QRect inner = FBody->rect();
    switch (FEdge) {
    case Qt::RightDockWidgetArea:
        // The grip fills the margin the constructor left on the side that faces the views.
        FGrip->setGeometry(0, 0, kGripSize, inner.height());
        break;
    case Qt::TopDockWidgetArea:
        FGrip->setGeometry(0, inner.height() - kGripSize, inner.width(), kGripSize);
        break;
    case Qt::BottomDockWidgetArea:
        FGrip->setGeometry(0, 0, inner.width(), kGripSize);
        break;
    default:
        FGrip->setGeometry(inner.width() - kGripSize, 0, kGripSize, inner.height());
        break;
    }
    // Raised above the body's other children so drags reach it.
    FGrip->raise();
}

// Each step of a slide resizes the panel, so the body and grip are re-placed on every step.
void TOstrelAutoHidePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceBody();
}

bool TOstrelAutoHidePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FGrip)
        return QWidget::eventFilter(watched, event);
    // Global coordinates, so the panel changing size during the drag does not move the reference
    // point.
    const auto along = [this](const QMouseEvent* mouse) {
        const QPointF global = mouse->globalPosition();
        return Horizontal(FEdge) ? qRound(global.y()) : qRound(global.x());
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        FDragging = true;
        FDragStart = along(mouse);
        // The drag measures from the extent at the press, so each move emits press extent plus
        // total movement, not a running sum.
        FDragExtent = Horizontal(FEdge) ? FFullRect.height() : FFullRect.width();
        // The press is consumed so it does not reach the panel's press handling.
        return true;
    }
    case QEvent::MouseMove: {
        if (!FDragging)
            break;
        const int delta = along(static_cast<QMouseEvent*>(event)) - FDragStart;
        // Dragging towards the views makes the panel deeper.
        const bool growsWithDelta = FEdge == Qt::LeftDockWidgetArea || FEdge == Qt::TopDockWidgetArea;
        // Example: left edge, extent 300, mouse 40 pixels right gives 340; on the right edge the
        // same move gives 260. No clamping here; AutoHidePanelRect clamps when the panel is
        // placed.
        Q_EMIT ExtentDragged(FDragExtent + (growsWithDelta ? delta : -delta));
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (FDragging) {
            FDragging = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- TOstrelAutoHideDocks ----

TOstrelAutoHideDocks::TOstrelAutoHideDocks(QMainWindow& window) : QObject(&window), FWindow(window) {
    // A child of the window, so it goes with it. One strip toolbar per edge, each hidden until a
    // dock is auto-hidden at that edge.
    VL_METHOD();
    setObjectName(QStringLiteral("AutoHideDocks"));
    static const struct {
        Qt::DockWidgetArea Edge;
        Qt::ToolBarArea Area;
        const char* Name;
    } strips[] = {
        {Qt::LeftDockWidgetArea, Qt::LeftToolBarArea, "AutoHideStripLeft"},
        {Qt::RightDockWidgetArea, Qt::RightToolBarArea, "AutoHideStripRight"},
        {Qt::TopDockWidgetArea, Qt::TopToolBarArea, "AutoHideStripTop"},
        {Qt::BottomDockWidgetArea, Qt::BottomToolBarArea, "AutoHideStripBottom"},
    };
    for (const auto& s : strips) {
        auto* strip = new QToolBar(QString::fromLatin1(s.Name), &window);
        strip->setObjectName(QString::fromLatin1(s.Name));
        strip->setMovable(false);
        strip->setFloatable(false);
        strip->setContextMenuPolicy(Qt::PreventContextMenu);
        strip->toggleViewAction()->setVisible(false); // not among the window's bars
        strip->layout()->setSpacing(2);
        // A break puts the top strip on its own row after any top toolbars already there.
        if (s.Area == Qt::TopToolBarArea)
            window.addToolBarBreak(Qt::TopToolBarArea);
        window.addToolBar(s.Area, strip);
        strip->hide();
        FStrips[EdgeIndex(s.Edge)] = strip;
    }
    FHoverTimer.setSingleShot(true);
    FHoverTimer.setInterval(kHoverDelay);
    // Slides out only if the same tab is still under the mouse and its dock is not already out;
    // FOpenedByHover makes leaving slide it back in, and the leave timer starts polling for that.
    connect(&FHoverTimer, &QTimer::timeout, this, [this] {
        TOstrelAutoHideTab* tab = FHoveredTab;
        if (!tab || !tab->underMouse() || !tab->Dock())
            return;
        if (FOut && FOut->Dock == tab->Dock())
            return;
        SlideOut(tab->Dock(), false);
        FOpenedByHover = true;
        FLeaveTimer.start();
    });
    FLeaveTimer.setInterval(kLeaveCheckInterval);
    connect(&FLeaveTimer, &QTimer::timeout, this, &TOstrelAutoHideDocks::CheckHoverLeave);
    // Focus moving elsewhere in the window slides the panel in (FocusChanged).
    connect(qApp, &QApplication::focusChanged, this, &TOstrelAutoHideDocks::FocusChanged);
    // Window resizes and layout requests re-place a panel that is out.
    window.installEventFilter(this);
}

TOstrelAutoHideDocks::~TOstrelAutoHideDocks() {
    VL_METHOD();
    // The application filter is present only while SlideOut installed it and HidePanel has not
    // removed it.
    if (FWatchingApp)
        qApp->removeEventFilter(this);
}

// Linear search; null for a null or unknown dock.
TOstrelAutoHideDocks::TEntry* TOstrelAutoHideDocks::Find(const QDockWidget* dock) const {
    VL_METHOD();
    for (const auto& entry : FEntries)
        if (entry->Dock == dock)
            return entry.get();
    return nullptr;
}

void TOstrelAutoHideDocks::AddDock(QDockWidget* dock) {
    VL_METHOD();
    // A null dock or one added before is ignored.
    if (!dock || Find(dock))
        return;
    auto entry = std::make_unique<TEntry>();
    entry->Dock = dock;
    // The title bar is a child of the dock and replaces the style's title.
    entry->TitleBar = new TOstrelDockTitleBar(dock, dock);
    dock->setTitleBarWidget(entry->TitleBar);
    TEntry* e = entry.get();
    FEntries.push_back(std::move(entry));
    connect(e->TitleBar, &TOstrelDockTitleBar::PinClicked, this, [this, dock] { SetAutoHidden(dock, true); });
    connect(e->TitleBar, &TOstrelDockTitleBar::CloseClicked, dock, &QDockWidget::close);
    // The dock's own handler has run by now and did nothing (the dock is hidden already).
    connect(dock->toggleViewAction(), &QAction::triggered, this, [this, dock](bool checked) {
        // Unchecking an auto-hidden dock's view action pins it back hidden; checking it does
        // nothing here.
        if (TEntry* found = Find(dock); found && found->AutoHidden && !checked)
            Pin(*found, false);
    });
    // On the dock's destruction FOut is cleared first, then the panel (with the content parented
    // to its body), tab action and tab are deleted before the entry itself is erased.
    connect(dock, &QObject::destroyed, this, [this, e] {
        if (FOut == e)
            FOut = nullptr;
        delete e->Panel; // with the content
        delete e->TabAction;
        delete e->Tab;
        std::erase_if(FEntries, [e](const std::unique_ptr<TEntry>& item) { return item.get() == e; });
        UpdateStrips();
    });
    // The dock filter sees Show events from outside this class.
    dock->installEventFilter(this);
}

bool TOstrelAutoHideDocks::IsAutoHidden(const QDockWidget* dock) const {
    VL_METHOD();
    const TEntry* entry = Find(dock);
    return entry && entry->AutoHidden;
}

bool TOstrelAutoHideDocks::IsShown(const QDockWidget* dock) const {
    VL_METHOD();
    // An auto-hidden dock counts as shown although the QDockWidget itself is hidden.
    return dock && (!dock->isHidden() || IsAutoHidden(dock));
}

Qt::DockWidgetArea TOstrelAutoHideDocks::AutoHideEdge(const QDockWidget* dock) const {
    VL_METHOD();
    const TEntry* entry = Find(dock);
    // NoDockWidgetArea for an unknown or docked dock.
    return entry && entry->AutoHidden ? entry->Edge : Qt::NoDockWidgetArea;
}

int TOstrelAutoHideDocks::AutoHideExtent(const QDockWidget* dock) const {
    VL_METHOD();
    const TEntry* entry = Find(dock);
    // 0 for an unknown or docked dock.
    return entry && entry->AutoHidden ? entry->Extent : 0;
}

TOstrelAutoHidePanel* TOstrelAutoHideDocks::Panel(const QDockWidget* dock) const {
    VL_METHOD();
    const TEntry* entry = Find(dock);
    return entry ? entry->Panel : nullptr;
}

TOstrelAutoHideTab* TOstrelAutoHideDocks::Tab(const QDockWidget* dock) const {
    VL_METHOD();
    const TEntry* entry = Find(dock);
    return entry ? entry->Tab : nullptr;
}

TOstrelDockTitleBar* TOstrelAutoHideDocks::TitleBar(const QDockWidget* dock) const {
    VL_METHOD();
    const TEntry* entry = Find(dock);
    return entry ? entry->TitleBar : nullptr;
}

QToolBar* TOstrelAutoHideDocks::Strip(Qt::DockWidgetArea edge) const {
    VL_METHOD();
    // Any value that is not an edge gives the left strip.
    return FStrips[EdgeIndex(edge)];
}

QDockWidget* TOstrelAutoHideDocks::SlidOutDock() const {
    VL_METHOD();
    return FOut ? FOut->Dock.data() : nullptr;
}

void TOstrelAutoHideDocks::SetAutoHidden(QDockWidget* dock, bool autoHidden, int extent) {
    VL_METHOD();
    TEntry* entry = Find(dock);
    // Unknown docks and no-change calls return at once.
    if (!entry || entry->AutoHidden == autoHidden)
        return;
    if (autoHidden) {
        // A floating dock has no edge, so it stays as it is.
        if (dock->isFloating())
            return;
        // A negative extent becomes 0, which Unpin replaces with a size measured from the dock.
        entry->Extent = std::max(0, extent); // 0: the dock's own size
        Unpin(*entry);
    } else {
        Pin(*entry, true);
    }
}

void TOstrelAutoHideDocks::HideDock(QDockWidget* dock) {
    VL_METHOD();
    // An auto-hidden dock is pinned back without showing it; a docked one is simply hidden.
    if (TEntry* entry = Find(dock); entry && entry->AutoHidden)
        Pin(*entry, false);
    else if (dock)
        dock->hide();
}

void TOstrelAutoHideDocks::Unpin(TEntry& entry) {
    VL_METHOD();
    QDockWidget* dock = entry.Dock;
    const Qt::DockWidgetArea area = FWindow.dockWidgetArea(dock);
    // A dock not in one of the four areas goes to the left strip.
    entry.Edge = ValidEdge(area) ? area : Qt::LeftDockWidgetArea;
    if (entry.Extent <= 0) {
        // The visible dock's size, else its content's size hint; with neither, QSize() gives -1,
        // which AutoHidePanelRect raises to kMinAutoHideExtent. Example: a left dock 250x600 gives
        // 250.
        const QSize size = !dock->isHidden() && dock->width() > 0 ? dock->size()
                           : dock->widget()                       ? dock->widget()->sizeHint()
                                                                  : QSize();
        entry.Extent = Horizontal(entry.Edge) ? size.height() : size.width();
    }
    FBusy = true;
    dock->hide();
    FBusy = false;
    entry.AutoHidden = true;
    // A new panel is built each time a dock is unpinned; PinContent deletes it again.
    entry.Panel = new TOstrelAutoHidePanel(dock, entry.Edge, &FWindow);
    if (QWidget* content = dock->widget())
        entry.Panel->SetContent(content);
    TOstrelAutoHidePanel* panel = entry.Panel;
    // The panel's pin docks it visible; its close pins it back hidden through HideDock.
    connect(panel->TitleBar(), &TOstrelDockTitleBar::PinClicked, this,
            [this, dock] { SetAutoHidden(dock, false); });
    connect(panel->TitleBar(), &TOstrelDockTitleBar::CloseClicked, this, [this, dock] { HideDock(dock); });
    // A drag stores the new extent and re-places the panel at once if it is the one out.
    connect(panel, &TOstrelAutoHidePanel::ExtentDragged, this, [this, dock](int extent) {
        if (TEntry* e = Find(dock); e && e->AutoHidden) {
            e->Extent = extent;
            if (FOut == e)
                UpdatePanelGeometry();
        }
    });
    // Created without a parent; addWidget puts it in the strip and returns the action that
    // PinContent removes.
    entry.Tab = new TOstrelAutoHideTab(dock, entry.Edge);
    QToolBar* strip = FStrips[EdgeIndex(entry.Edge)];
    entry.TabAction = strip->addWidget(entry.Tab);
    // A click on the tab of a panel opened by a click slides it in; otherwise it slides out with
    // focus, which also turns a hover-opened panel into one kept out.
    connect(entry.Tab, &QAbstractButton::clicked, this, [this, dock] {
        if (FOut && FOut->Dock == dock && !FOpenedByHover)
            SlideIn();
        else
            SlideOut(dock, true);
    });
    // Leaving stops the timer only for the tab that started it, so a late leave from another tab
    // does not cancel it.
    connect(entry.Tab, &TOstrelAutoHideTab::Hovered, this, [this, tab = entry.Tab](bool inside) {
        if (inside) {
            FHoveredTab = tab;
            FHoverTimer.start();
        } else if (FHoveredTab == tab) {
            FHoverTimer.stop();
        }
    });
    UpdateStrips();
    // Shown, though hidden in its place.
    dock->toggleViewAction()->setChecked(true);
    Q_EMIT AutoHiddenChanged(dock, true);
}

// A panel that is out is hidden at once, without a slide, before its content goes back into the
// dock.
void TOstrelAutoHideDocks::PinContent(TEntry& entry) {
    VL_METHOD();
    if (FOut == &entry)
        HidePanel(false);
    QDockWidget* dock = entry.Dock;
    if (entry.Panel) {
        if (QWidget* content = entry.Panel->TakeContent()) {
            dock->setWidget(content);
            content->show();
        }
        // deleteLater, since the pin and close clicks that lead here come from the panel's own
        // title bar.
        entry.Panel->deleteLater();
        entry.Panel = nullptr;
    }
    if (entry.TabAction && FStrips[EdgeIndex(entry.Edge)])
        FStrips[EdgeIndex(entry.Edge)]->removeAction(entry.TabAction);
    delete entry.TabAction;
    // The hover timer's timeout reads FHoveredTab, so it is stopped before that tab is deleted.
    if (FHoveredTab == entry.Tab)
        FHoverTimer.stop();
    delete entry.Tab;
    entry.Tab = nullptr;
    entry.AutoHidden = false;
    UpdateStrips();
}

// With show the dock is docked visible; without it, it stays hidden and its view action is
// unchecked.
void TOstrelAutoHideDocks::Pin(TEntry& entry, bool show) {
    VL_METHOD();
    QDockWidget* dock = entry.Dock;
    PinContent(entry);
    if (show) {
        // FBusy keeps the dock filter from taking this Show as an outside one and pinning a second
        // time.
        FBusy = true;
        dock->show();
        dock->raise(); // in front of its tab group
        FBusy = false;
    } else {
        dock->toggleViewAction()->setChecked(false);
    }
    Q_EMIT AutoHiddenChanged(dock, false);
}

void TOstrelAutoHideDocks::UpdateStrips() {
    VL_METHOD();
    for (QToolBar* strip : FStrips) {
        if (!strip)
            continue;
        // A strip is visible while at least one auto-hidden entry maps to it.
        bool any = false;
        for (const auto& entry : FEntries)
            if (entry->AutoHidden && FStrips[EdgeIndex(entry->Edge)] == strip)
                any = true;
        strip->setVisible(any);
    }
}

QRect TOstrelAutoHideDocks::PanelArea() const {
    VL_METHOD();
    // The room of the views and the docks, inside the strips and bars.
    QRect area = FWindow.centralWidget() ? FWindow.centralWidget()->geometry() : QRect();
    // Tabs behind the front one are moved out of the window rather than hidden.
    for (QDockWidget* dock : FWindow.findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
        if (dock->isVisible() && !dock->isFloating() && FWindow.rect().contains(dock->geometry()))
            area |= dock->geometry();
    // With no central widget and no visible docked dock, the whole window is used.
    return area.isValid() ? area : FWindow.rect();
}

void TOstrelAutoHideDocks::UpdatePanelGeometry() {
    // Recomputes the full rect for the panel that is out; a running slide keeps going to the
    // earlier rect.
    if (!FOut || !FOut->Panel)
        return;
    TOstrelAutoHidePanel* panel = FOut->Panel;
    panel->SetFullRect(AutoHidePanelRect(FOut->Edge, PanelArea(), FOut->Extent));
    if (!Sliding(panel))
        panel->setGeometry(panel->FullRect());
}

QPropertyAnimation* TOstrelAutoHideDocks::Sliding(const TOstrelAutoHidePanel* panel) {
    VL_METHOD();
    // Slide parents its animation to the panel and deletes it when stopped, so a direct animation
    // child means a slide is running.
    return panel->findChild<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly);
}

void TOstrelAutoHideDocks::Slide(TOstrelAutoHidePanel* panel, const QRect& to, bool hideAtEnd) {
    VL_METHOD();
    // A slide the other way stops where it is; this one goes on from there.
    if (QPropertyAnimation* running = Sliding(panel))
        running->stop(); // deletes itself
    // With no duration, or while the window is hidden, the panel jumps to its end rect.
    if (FSlideDuration <= 0 || !FWindow.isVisible()) {
        panel->setGeometry(to);
        if (hideAtEnd)
            panel->hide();
        return;
    }
    auto* animation = new QPropertyAnimation(panel, "geometry", panel);
    animation->setDuration(FSlideDuration);
    animation->setStartValue(panel->geometry());
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    if (hideAtEnd)
        connect(animation, &QPropertyAnimation::finished, panel, &QWidget::hide);
    // DeleteWhenStopped removes the animation both at its end and when a later slide stops it.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TOstrelAutoHideDocks::SlideOut(QDockWidget* dock, bool takeFocus) {
    VL_METHOD();
    TEntry* entry = Find(dock);
    // Only an auto-hidden dock with a panel can slide out.
    if (!entry || !entry->AutoHidden || !entry->Panel)
        return;
    FOpenedByHover = false;
    FLeaveTimer.stop();
    // Another panel that is out is hidden at once; the focus widget is remembered for HidePanel,
    // and the application filter is installed once.
    if (FOut != entry) {
        if (FOut)
            HidePanel(false);
        FFocusBefore = QApplication::focusWidget();
        FOut = entry;
        TOstrelAutoHidePanel* panel = entry->Panel;
        panel->SetFullRect(AutoHidePanelRect(entry->Edge, PanelArea(), entry->Extent));
        panel->setGeometry(panel->CollapsedRect());
        panel->show();
        panel->raise();
        Slide(panel, panel->FullRect(), false);
        entry->Tab->setChecked(true);
        if (!FWatchingApp) {
            qApp->installEventFilter(this);
            FWatchingApp = true;
        }
    }
    // Focus goes to the content's last focus widget, else the content if it takes tab focus, else
    // its first enabled, visible child that does, else the body.
    if (takeFocus) {
        QWidget* content = entry->Panel->Content();
        QWidget* target = content ? content->focusWidget() : nullptr;
        if (!target && content) {
            if (content->focusPolicy() & Qt::TabFocus)
                target = content;
            else
                for (QWidget* child : content->findChildren<QWidget*>())
                    if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() &&
                        child->isVisibleTo(entry->Panel)) {
                        target = child;
                        break;
                    }
        }
        (target ? target : entry->Panel->Body())->setFocus(Qt::OtherFocusReason);
    }
}

void TOstrelAutoHideDocks::SlideIn() {
    VL_METHOD();
    HidePanel(true);
}

// FOut is cleared first, so focus and event handlers run during the hide do not act on this panel
// again.
void TOstrelAutoHideDocks::HidePanel(bool animate) {
    VL_METHOD();
    TEntry* entry = FOut;
    if (!entry)
        return;
    FOut = nullptr;
    FOpenedByHover = false;
    FLeaveTimer.stop();
    if (FWatchingApp) {
        qApp->removeEventFilter(this);
        FWatchingApp = false;
    }
    if (entry->Tab)
        entry->Tab->setChecked(false);
    TOstrelAutoHidePanel* panel = entry->Panel;
    if (!panel)
        return;
    // The focus moves only if it was inside the panel, so a panel closed from another window
    // leaves that focus alone.
    const bool hadFocus = IsWithin(QApplication::focusWidget(), panel);
    if (animate) {
        Slide(panel, panel->CollapsedRect(), true);
    } else {
        if (QPropertyAnimation* running = Sliding(panel))
            running->stop();
        panel->hide();
    }
    // The focus goes back where it was, not into a hidden panel.
    if (hadFocus) {
        // The focus from before the slide if it is still visible and outside the panel, else the
        // central widget.
        QWidget* back = FFocusBefore && !IsWithin(FFocusBefore, panel) && FFocusBefore->isVisible()
                            ? FFocusBefore.data()
                            : FWindow.centralWidget();
        if (back)
            back->setFocus(Qt::OtherFocusReason);
        else
            panel->clearFocus();
    }
}

bool TOstrelAutoHideDocks::IsInside(const QWidget* widget, const TEntry& entry) const {
    VL_METHOD();
    // The tab counts as inside, so clicking it does not slide the panel in before the click's own
    // handler runs.
    return IsWithin(widget, entry.Panel) || IsWithin(widget, entry.Tab);
}

void TOstrelAutoHideDocks::FocusChanged(QWidget*, QWidget* now) {
    VL_METHOD();
    // Nothing is out, or the focus left the application.
    if (!FOut || !now)
        return;
    if (IsInside(now, *FOut)) {
        // Working in it keeps it out after the mouse leaves.
        FOpenedByHover = false;
        FLeaveTimer.stop();
        return;
    }
    // The focus went to another part of this window; a dialog or another window leaves it.
    if (now->window() == &FWindow)
        SlideIn();
}

void TOstrelAutoHideDocks::CheckHoverLeave() {
    VL_METHOD();
    // The timer stops itself once no panel opened by hover is out.
    if (!FOut || !FOpenedByHover) {
        FLeaveTimer.stop();
        return;
    }
    // While a popup such as a menu is open the panel stays out.
    if (QApplication::activePopupWidget())
        return;
    // Enter and leave events keep these up to date; the panel counts with its children.
    const auto under = [](const QWidget* widget) {
        return widget && widget->isVisible() && widget->underMouse();
    };
    if (!under(FOut->Panel) && !under(FOut->Tab) && !IsWithin(QApplication::focusWidget(), FOut->Panel))
        SlideIn();
}

bool TOstrelAutoHideDocks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &FWindow) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            QTimer::singleShot(0, this, &TOstrelAutoHideDocks::UpdatePanelGeometry);
        return false;
    }
    if (auto* dock = qobject_cast<QDockWidget*>(watched)) {
        // Shown by someone else (a layout, the program): it is docked again.
        if (event->type() == QEvent::Show && !FBusy)
            if (TEntry* entry = Find(dock); entry && entry->AutoHidden) {
                PinContent(*entry);
                Q_EMIT AutoHiddenChanged(dock, false);
            }
        return false;
    }
    // Escape inside the panel slides it in and is consumed, unless a popup is open, which Escape
    // closes instead.
    if (FOut && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        IsWithin(qobject_cast<QWidget*>(watched), FOut->Panel) && !QApplication::activePopupWidget()) {
        SlideIn();
        return true;
    }
    // The press is never consumed; it still reaches the widget clicked.
    if (FOut && event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // A press elsewhere in the window; popups it opened and other windows leave it out.
        if (widget && widget->window() == &FWindow && !IsInside(widget, *FOut))
            SlideIn();
    }
    return false;
}

QByteArray TOstrelAutoHideDocks::SaveState(int version) const {
    VL_METHOD();
    QByteArray state;
    QDataStream stream(&state, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_0);
    std::vector<const TEntry*> hidden;
    // Docks without an object name are left out, since RestoreState finds docks by name.
    for (const auto& entry : FEntries)
        if (entry->AutoHidden && !entry->Dock->objectName().isEmpty())
            hidden.push_back(entry.get());
    // Layout: marker, format, window state, count, then name, edge and extent for each dock.
    stream << kStateMarker << kStateFormat << FWindow.saveState(version) << qint32(hidden.size());
    for (const TEntry* entry : hidden)
        stream << entry->Dock->objectName() << qint32(entry->Edge) << qint32(entry->Extent);
    return state;
}

bool TOstrelAutoHideDocks::ReadState(const QByteArray& state, QByteArray& windowState,
                                     std::vector<TStoredDock>& docks) {
    VL_METHOD();
    QDataStream stream(state);
    stream.setVersion(QDataStream::Qt_6_0);
    quint32 marker = 0;
    stream >> marker;
    // Data without the marker is taken as a bare window state, with nothing auto-hidden.
    if (marker != kStateMarker) {
        windowState = state; // a bare window state: nothing hidden
        return true;
    }
    qint32 format = 0, count = 0;
    stream >> format >> windowState >> count;
    // Counts outside 0 to 1000, a bad format or a short stream fail; decoded docks are appended to
    // the caller's vector.
    if (stream.status() != QDataStream::Ok || format != kStateFormat || count < 0 || count > 1000)
        return false;
    for (qint32 i = 0; i < count; ++i) {
        TStoredDock dock;
        qint32 edge = 0, extent = 0;
        stream >> dock.Name >> edge >> extent;
        if (stream.status() != QDataStream::Ok || !ValidEdge(edge))
            return false;
        dock.Edge = static_cast<Qt::DockWidgetArea>(edge);
        dock.Extent = std::max(0, extent);
        docks.push_back(std::move(dock));
    }
    // Trailing bytes after the last dock fail too.
    return stream.atEnd();
}

bool TOstrelAutoHideDocks::RestoreState(const QByteArray& state, int version) {
    VL_METHOD();
    QByteArray windowState;
    std::vector<TStoredDock> stored;
    // Unreadable state changes nothing.
    if (!ReadState(state, windowState, stored))
        return false;
    // Every dock back in its place first, so that the window's state finds its content there.
    std::vector<TStoredDock> before;
    for (const auto& entry : FEntries)
        if (entry->AutoHidden) {
            before.push_back({entry->Dock->objectName(), entry->Edge, entry->Extent});
            PinContent(*entry);
        }
    // If the window state fails, the docks hidden before are unpinned again; names with no added
    // dock, and floating docks, are skipped.
    const bool restored = FWindow.restoreState(windowState, version);
    const auto unpin = [this](const std::vector<TStoredDock>& docks) {
        for (const TStoredDock& item : docks)
            for (const auto& entry : FEntries)
                if (entry->Dock->objectName() == item.Name && !entry->AutoHidden &&
                    !entry->Dock->isFloating()) {
                    // Its place in the window decides the strip, as when the user unpins it.
                    if (!ValidEdge(FWindow.dockWidgetArea(entry->Dock)))
                        FWindow.addDockWidget(item.Edge, entry->Dock);
                    entry->Extent = item.Extent;
                    Unpin(*entry);
                }
    };
    unpin(restored ? stored : before);
    UpdateStrips();
    // The strips grow and shrink with the docks they hold, and the docks share what room
    // they leave: the state gives back its very sizes only over the strips it was saved with.
    if (restored) {
        // Activating the layout applies the strips' new visibility before the second restore sizes
        // the docks.
        if (QLayout* layout = FWindow.layout())
            layout->activate();
        FWindow.restoreState(windowState, version);
    }
    // Docks the state left as they were keep their check marks right.
    for (const auto& entry : FEntries)
        if (!entry->AutoHidden)
            entry->Dock->toggleViewAction()->setChecked(!entry->Dock->isHidden());
    return restored;
}

} // namespace inhouse
