/*
 * Shared setup and behavior for the tool box panels. SetUpList turns a tree view into a read-only
 * list that selects whole rows, and routes its viewport's events through this frame's eventFilter.
 * The filter reads a property stored on the viewport to decide whether any press, or only a right
 * press, selects the row under the cursor. It opens FPopupMenu on right release and answers
 * tooltip events with CellToolTip, which gives text only for cells that CellIsClipped finds wider
 * than their visible room. Icons follow the shared module's dark style, and FollowAppearance
 * forwards image changes to ImagesChanged.
 */
#include "ui/ToolBoxBaseUnit.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>

#include "console/ViewUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ToolBoxBase");

namespace ui {

namespace {

// Dynamic property kept on each tree's viewport and read back in eventFilter, so one frame can
// watch several trees with different press behavior.
constexpr const char* kSelectOnAnyPress = "varloSelectOnAnyPress";

// Maps a watched viewport back to its tree. It returns null for any object that is not a widget
// whose parent is a QTreeView, and eventFilter then passes the event on untouched.
QTreeView* TreeOfViewport(QObject* watched) {
    auto* viewport = qobject_cast<QWidget*>(watched);
    return viewport ? qobject_cast<QTreeView*>(viewport->parentWidget()) : nullptr;
}

} // namespace

TToolBoxBaseFrame::TToolBoxBaseFrame(QWidget* parent) : QWidget(parent) {
    VL_METHOD();
}

void TToolBoxBaseFrame::SetUpList(QTreeView* tree, bool selectOnAnyPress) {
    VL_METHOD();
    tree->setFrameShape(QFrame::NoFrame);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setUniformRowHeights(true);
    tree->setAllColumnsShowFocus(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    tree->setAutoScroll(true);
    tree->setTextElideMode(Qt::ElideRight);
    QHeaderView* header = tree->header();
    header->setFixedHeight(40);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Set on the viewport rather than the tree, because the filter receives the viewport as the
    // watched object.
    tree->viewport()->setProperty(kSelectOnAnyPress, selectOnAnyPress);
    tree->viewport()->installEventFilter(this);
}

QIcon TToolBoxBaseFrame::ToolBoxIcon(const QString& resourcePath) {
    VL_METHOD();
    const TSharedDataModule* shared = SharedDataModule();
    // With no shared data module the icon loads in its light form.
    return LoadThemedIcon(resourcePath, shared && shared->Appearance().IsDarkStyle());
}

void TToolBoxBaseFrame::FollowAppearance() {
    VL_METHOD();
    if (TSharedDataModule* shared = SharedDataModule())
        connect(shared, &TSharedDataModule::OnImagesChanged, this, [this] { ImagesChanged(); });
}

// selectedRows gives one index per fully selected row in selection order, so the result is sorted
// ascending. It is empty when the tree has no selection model. Each number is the row within its
// parent.
std::vector<int> TToolBoxBaseFrame::SelectedRowNumbers(const QTreeView& tree) {
    VL_METHOD();
    std::vector<int> rows;
    if (tree.selectionModel())
        for (const QModelIndex& index : tree.selectionModel()->selectedRows())
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Shows the active row only when entry is the active view's active log entry. A null entry, no
// view source or any other entry clears the tool box.
void TViewFollowerToolBox::ShowLogEntry(console::TLogEntry* entry) {
    const console::TView* view = FActiveView ? FActiveView() : nullptr;
    if (entry && view && view->ActiveLogEntry() == entry)
        ShowRow(*view, view->ActiveRow());
    else
        Clear();
}

void TToolBoxBaseFrame::ApplyAreaFont(const console::TConfigFile& config, const QString& area,
                                      QTreeView* tree) {
    VL_METHOD();
    QFont font = tree->font();
    // Starts from the tree's current font, which SetAreaFont adjusts for the config area before it
    // is applied back.
    SetAreaFont(config, area, font);
    tree->setFont(font);
}

bool TToolBoxBaseFrame::eventFilter(QObject* watched, QEvent* event) {
    QTreeView* tree = TreeOfViewport(watched);
    if (!tree)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool anyPress = watched->property(kSelectOnAnyPress).toBool();
        const QPoint at = mouse->position().toPoint();
        // A right press selects the row under the cursor only when at most one row is selected, so
        // right-clicking inside a multi-row selection keeps it for the popup menu.
        if (anyPress || (mouse->button() == Qt::RightButton && tree->selectionModel() &&
                         tree->selectionModel()->selectedRows().size() <= 1)) {
            TUiUtils::SelectNode(tree, at.x(), at.y());
            // Consuming the right press keeps the tree's own handling from changing the selection
            // again; left presses still reach the tree.
            if (mouse->button() == Qt::RightButton)
                return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // With no FPopupMenu the release goes on to the tree.
        if (mouse->button() == Qt::RightButton && FPopupMenu) {
            FPopupMenu->popup(mouse->globalPosition().toPoint());
            return true;
        }
        break;
    }
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = CellToolTip(*tree, tree->indexAt(help->pos()));
        if (!tip.isEmpty())
            QToolTip::showText(help->globalPos(), tip, tree->viewport());
        else
            QToolTip::hideText();
        // Always consumed, so the tree's own item tooltips never show here; an empty tip hides any
        // tooltip already shown.
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QString CellToolTip(const QAbstractItemView& tree, const QModelIndex& index) {
    VL_METHOD();
    // Invalid indices, such as a point below the last row, and cells that fit get no tooltip.
    if (!index.isValid() || !CellIsClipped(tree, index))
        return {};
    // Tooltips take rich text: the text comes from outside, so it is escaped.
    return Qt::convertFromPlainText(index.data(Qt::DisplayRole).toString(), Qt::WhiteSpaceNormal);
}

bool CellIsClipped(const QAbstractItemView& tree, const QModelIndex& index) {
    VL_METHOD();
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return false;
    QFont font = tree.font();
    // A model-supplied font overrides the tree's, so the measurement uses the font the cell is
    // drawn with.
    if (const QVariant f = index.data(Qt::FontRole); f.isValid())
        font = f.value<QFont>();
    // What the viewport shows of it: a cell wider than the view is cut at its edge.
    const QRect cell = tree.visualRect(index).intersected(tree.viewport()->rect());
    // Example: a 120-pixel visible cell with a 16-pixel icon leaves 120 - 8 - (16 + 4) = 92
    // pixels; with icon size 0 the fallback 20 gives the same 92.
    int room = cell.width() - 8; // the cell's margins
    if (index.data(Qt::DecorationRole).isValid())
        room -= tree.iconSize().width() > 0 ? tree.iconSize().width() + 4 : 20;
    // Because the rect was cut to the viewport, a cell scrolled partly out of view can count as
    // clipped even when its full width would fit.
    return QFontMetrics(font).horizontalAdvance(text) > room;
}

} // namespace ui
