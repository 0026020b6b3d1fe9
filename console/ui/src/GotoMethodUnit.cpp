/*
 * Shows a tree of log entries from a console::TGotoTree that the user can filter and navigate,
 * then returns the chosen entry. TGotoForm creates the search widgets and builds one
 * QTreeWidgetItem per node. FItems and the kNodeRole data both use the node index, so tree items
 * and tree nodes map to each other in either direction. It also restores the dialog size and saves
 * it again on close. TGotoMethodForm adds a filter edit: Filter asks the tree which nodes are
 * enabled and greys the rest. Its event filter routes keyboard moves through NextAcceptable so
 * that only acceptable nodes get focus. accept stores the focused node's entry in FLogEntry.
 */
#include "ui/GotoMethodUnit.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "console/ConfigUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/SharedUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("GotoMethod");

namespace ui {

namespace {
// Config section name passed to the base as FSection for saving the dialog size.
const QString kSection = QStringLiteral("GotoMethod");
// Each item stores its node index under this role, which FocusedNode reads back.
constexpr int kNodeRole = Qt::UserRole;
} // namespace

TGotoForm::TGotoForm(console::TConfigFile& config, console::TGotoTree tree, const QString& section,
                     QWidget* owner)
    : QDialog(owner), FConfig(config), FTree(std::move(tree)), FSection(section) {
    VL_METHOD();
}

void TGotoForm::CreateSearchWidgets(const QString& clearCaption, const QString& clearHint,
                                    const QString& firstColumn) {
    VL_METHOD();
    FSearchClearButton = new QToolButton(this);
    FSearchClearButton->setObjectName(QStringLiteral("SearchClearButton"));
    FSearchClearButton->setText(clearCaption);
    FSearchClearButton->setToolTip(clearHint);
    FSearchMatchLabel = new QLabel(this);
    FSearchMatchLabel->setObjectName(QStringLiteral("SearchMatchLabel"));
    FSearchTree = new QTreeWidget(this);
    FSearchTree->setObjectName(QStringLiteral("SearchTree"));
    FSearchTree->setHeaderLabels({firstColumn, QStringLiteral("Timestamp")});
    FSearchTree->setUniformRowHeights(true);
    // A double-click accepts only on leaf items. accept is virtual, so the subclass still checks
    // that the node is acceptable.
    connect(FSearchTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->childCount() == 0)
            accept();
    });
}

void TGotoForm::FillSearchTree(const std::function<QString(varlo::TVlDateTime)>& formatTime) {
    VL_METHOD();
    FItems.reserve(static_cast<size_t>(FTree.Count()));
    const TSharedDataModule* shared = SharedDataModule();
    for (int32_t i = 0; i < FTree.Count(); ++i) {
        const console::TGotoNode& node = FTree.Nodes()[static_cast<size_t>(i)];
        // FItems[node.Parent] must already exist, so every node has to come after its parent in
        // the tree's order.
        auto* item = node.Parent < 0 ? new QTreeWidgetItem(FSearchTree)
                                     : new QTreeWidgetItem(FItems[static_cast<size_t>(node.Parent)]);
        item->setText(0, node.Entry->Title()); // item texts are plain text
        // Without a formatter the timestamp column stays empty.
        item->setText(1, formatTime ? formatTime(node.Entry->Time()) : QString());
        item->setToolTip(0, node.Entry->Title());
        item->setData(0, kNodeRole, i);
        // Icons are set only when the shared data module is present.
        if (shared)
            item->setIcon(0, shared->LogEntryImageList().Icon(
                                 console::LogEntryTypeImageIndex(node.Entry->LogEntryType())));
        FItems.push_back(item);
    }
    FSearchTree->expandAll();
}

void TGotoForm::RestoreSize(int width, int height) {
    VL_METHOD();
    TUiUtils::RestoreDialogSize(FConfig, FSection, *this, width, height, *FSearchTree, {340, 160});
}

void TGotoForm::done(int result) {
    VL_METHOD();
    // accept and reject both end in done, so the size is stored however the dialog closes.
    TUiUtils::StoreDialogSize(FConfig, FSection, *this, *FSearchTree, 2);
    QDialog::done(result);
}

TGotoMethodForm::TGotoMethodForm(console::TConfigFile& config, console::TGotoTree tree,
                                 std::function<QString(varlo::TVlDateTime)> formatTime, QWidget* owner)
    : TGotoForm(config, std::move(tree), kSection, owner) {
    VL_METHOD();
    setObjectName(QStringLiteral("GotoMethodForm"));
    setWindowTitle(QStringLiteral("Go to Method"));
    auto* label = new QLabel(QStringLiteral("Search filter:"), this);
    FSearchEdit = new QLineEdit(this);
    FSearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    label->setBuddy(FSearchEdit);
    // Creates FSearchTree, so it must run before the tree is configured below.
    CreateSearchWidgets(QStringLiteral("X"), QStringLiteral("Clear search filter"), QStringLiteral("Method"));
    FSearchTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Both widgets are filtered for focus changes, which drive UpdateOk, and for the custom key
    // navigation in eventFilter.
    FSearchTree->installEventFilter(this);
    FSearchEdit->installEventFilter(this);
    QFont font = FSearchTree->font();
    SetAreaFont(FConfig, QStringLiteral("General_Views"), font);
    FSearchTree->setFont(font);

    // Runs after the font is set and before RestoreSize, which needs the filled tree.
    FillSearchTree(formatTime);

    auto* buttons = TUiUtils::OkCancelHelpButtons(this, [] { inhouse::ShowHelpContext(kHelpContext); });
    FOkButton = buttons->findChild<QPushButton*>(QStringLiteral("OkButton"));
    FOkButton->setFocusPolicy(Qt::TabFocus); // a click must not take the focus from the list first
    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(FSearchEdit, 1);
    top->addWidget(FSearchClearButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FSearchMatchLabel);
    layout->addWidget(FSearchTree, 1);
    layout->addWidget(buttons);

    RestoreSize(560, 420);

    connect(FSearchEdit, &QLineEdit::textChanged, this, [this] { Filter(); });
    connect(FSearchClearButton, &QToolButton::clicked, this, [this] {
        FSearchEdit->clear();
        FSearchEdit->setFocus();
    });
    connect(FSearchTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateOk(); });
    // Runs once with the empty filter to set FEnabled, FMatchCount and the initial current item
    // before the label is adjusted.
    Filter();
    FSearchMatchLabel->setVisible(FTree.Count() > 0);
    FSearchMatchLabel->clear();
    FSearchTree->scrollToTop();
    FSearchEdit->setFocus();
}

int32_t TGotoMethodForm::FocusedNode() const {
    VL_METHOD();
    const QTreeWidgetItem* item = FSearchTree->currentItem();
    // Returns -1 when no item is current, and the tree helpers are called with that -1 as it
    // stands.
    return item ? item->data(0, kNodeRole).toInt() : -1;
}

void TGotoMethodForm::Filter() {
    VL_METHOD();
    // FEnabled gets one flag per node, indexed like FItems, and FDisabledCount counts the greyed
    // ones.
    FMatchCount = FTree.FilterMethods(FSearchEdit->text(), FEnabled, FDisabledCount);
    // Greyed, not disabled: a disabled row would disable its children in the tree too.
    const QBrush grey = palette().brush(QPalette::Disabled, QPalette::Text);
    for (size_t i = 0; i < FItems.size(); ++i)
        for (int column = 0; column < 2; ++column)
            FItems[i]->setForeground(column, FEnabled[i] ? QBrush() : grey);
    // A current item that the new filter makes unacceptable is dropped, so the code below picks
    // the first acceptable one instead.
    if (!FTree.Acceptable(FocusedNode(), FEnabled)) {
        FSearchTree->setCurrentItem(nullptr);
        FSearchTree->clearSelection();
    }
    // A filter of only spaces counts as no pattern, so the label stays empty.
    const bool pattern = !FSearchEdit->text().trimmed().isEmpty();
    FSearchMatchLabel->setText(
        pattern ? QStringLiteral("%1 of %2 matches found.").arg(FMatchCount).arg(FTree.AvailableNodes())
                : QString());
    // The first match is selected, the keyboard stays in the filter.
    if (FocusedNode() < 0) {
        const int32_t first = NextAcceptable(0, 1);
        if (first >= 0)
            FSearchTree->setCurrentItem(FItems[static_cast<size_t>(first)]);
    }
    UpdateOk();
}

int32_t TGotoMethodForm::NextAcceptable(int32_t start, int step) const {
    VL_METHOD();
    // Steps from start in the direction of step until it leaves [0, Count). For example, start 4
    // and step -1 tries 4, 3, 2, 1, 0 and returns -1 if none of them is acceptable.
    for (int32_t i = start; i >= 0 && i < FTree.Count(); i += step)
        if (FTree.Acceptable(i, FEnabled))
            return i;
    return -1;
}

void TGotoMethodForm::FocusNode(int32_t node) {
    VL_METHOD();
    // Lets callers pass a NextAcceptable result of -1 without checking it first.
    if (node < 0)
        return;
    QTreeWidgetItem* item = FItems[static_cast<size_t>(node)];
    FSearchTree->setCurrentItem(item);
    FSearchTree->scrollToItem(item);
    // Giving the tree focus fires FocusIn through the event filter, which re-runs UpdateOk.
    FSearchTree->setFocus();
}

void TGotoMethodForm::UpdateOk() {
    VL_METHOD();
    // OK requires focus in the tree; the button's TabFocus policy keeps a mouse click on it from
    // removing that focus first.
    FOkButton->setEnabled(FSearchTree->hasFocus() && FTree.Acceptable(FocusedNode(), FEnabled));
}

void TGotoMethodForm::accept() {
    VL_METHOD();
    const int32_t node = FocusedNode();
    // Enter or a double-click on an unacceptable node leaves the dialog open.
    if (!FTree.Acceptable(node, FEnabled))
        return;
    FLogEntry = FTree.Nodes()[static_cast<size_t>(node)].Entry;
    QDialog::accept();
}

bool TGotoMethodForm::eventFilter(QObject* watched, QEvent* event) {
    // OK depends on which widget has focus, so every focus change on either watched widget updates
    // it.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        UpdateOk();
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const int32_t focused = FocusedNode();
    if (watched == FSearchEdit) {
        // Up in the filter edit is swallowed because there is nothing above it to move to.
        if (key->key() == Qt::Key_Up)
            return true;
        if (key->key() == Qt::Key_Down) {
            // Down moves into the tree only if it has items and something matches or no filter is
            // set. It starts at the current node itself, so the preselected first match gets the
            // focus.
            if (!FItems.empty() && (FMatchCount > 0 || FSearchEdit->text().trimmed().isEmpty()))
                FocusNode(NextAcceptable(focused < 0 ? 0 : focused, 1));
            return true;
        }
        // Every other key reaches the edit as usual.
        return false;
    }
    if (watched != FSearchTree)
        return QDialog::eventFilter(watched, event);
    // Only exactly Ctrl+Shift counts. S, E and M jump to the enclosing start, the enclosing end or
    // the matching method, and other keys with these modifiers pass on to the tree.
    if (key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        int32_t target = -1;
        if (key->key() == Qt::Key_S)
            target = FTree.EnclosingStart(focused);
        else if (key->key() == Qt::Key_E)
            target = FTree.EnclosingEnd(focused);
        else if (key->key() == Qt::Key_M)
            target = FTree.MatchingMethod(focused);
        // The target stays -1 for other keys, and a target that the filter disables is ignored.
        if (FTree.Acceptable(target, FEnabled))
            FocusNode(target);
        return key->key() == Qt::Key_S || key->key() == Qt::Key_E || key->key() == Qt::Key_M;
    }
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        return true;
    case Qt::Key_Home:
        FocusNode(NextAcceptable(0, 1));
        return true;
    case Qt::Key_End:
        FocusNode(NextAcceptable(FTree.Count() - 1, -1));
        return true;
    case Qt::Key_Down:
        // Moves down from the node after the current one, skipping greyed rows.
        FocusNode(NextAcceptable(focused < 0 ? 0 : focused + 1, 1));
        return true;
    case Qt::Key_Up: {
        const int32_t previous = NextAcceptable(focused < 0 ? FTree.Count() - 1 : focused - 1, -1);
        // Moving up past the first acceptable node returns focus to the filter edit with the
        // cursor at the end of its text.
        if (previous < 0) {
            FSearchEdit->setFocus();
            FSearchEdit->end(false);
        } else {
            FocusNode(previous);
        }
        return true;
    }
    case Qt::Key_Backspace:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Paging would land on greyed rows.
        return FDisabledCount > 0;
    default:
        // Other keys get the tree's default handling.
        return false;
    }
}

} // namespace ui
