/*
 * Shows a category tree with an optional toolbar and lets the user focus items and move them by
 * drag and drop. When the model rebuilds it calls Rebuilt. Rebuilt expands everything, collapses
 * again the categories whose Guid is in FCollapsed, and restores the focused item. FRebuilding
 * keeps the expand, collapse and current changes made there from counting as user actions.
 * CurrentChanged records the focused item and raises FOnChange, and a drop focuses the dropped
 * item.
 */
#include "ui/CategoriesToolBoxUnit.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "console/ConfigUnit.h"
#include "console/ViewUnit.h"
#include "ui/SharedUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CategoriesToolBox");

namespace ui {

namespace {

// Rows are at least 35 pixels high; a taller hint from the style is kept.
constexpr int kRowHeight = 35;
constexpr QSize kButtonSize(46, 47);

class TRowHeightDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), kRowHeight));
        return size;
    }
};

} // namespace

TCategoriesToolBox::TCategoriesToolBox(QWidget* parent) : TToolBoxBaseFrame(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("CategoriesToolBox"));
    SetHelpContext(62);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    FToolBar->setIconSize(QSize(24, 24));
    // The toolbar stays hidden until SetToolBarActions gets a non-empty list.
    FToolBar->hide();
    layout->addWidget(FToolBar);

    FModel = new console::TCategoryTreeModel(this);
    // Maps an image number to an icon from the shared image list, or to an empty value when there
    // is no shared module.
    FModel->SetDecorations([](int image) -> QVariant {
        const TSharedDataModule* shared = SharedDataModule();
        return shared ? QVariant(shared->ViewImageList().Icon(image)) : QVariant();
    });
    FTree = new QTreeView(this);
    FTree->setObjectName(QStringLiteral("Tree"));
    FTree->setModel(FModel);
    SetUpList(FTree, true);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FTree->setHeaderHidden(true);
    FTree->setRootIsDecorated(true);
    FTree->setIconSize(QSize(24, 24));
    FTree->setItemDelegate(new TRowHeightDelegate(FTree));
    // A short dock still shows its buttons; the tree scrolls.
    FTree->setMinimumHeight(24);
    // The platform's own drag and drop, only within this tree (the model refuses the
    // rest); a drop goes onto the row under the mouse, without a drop mark.
    FTree->setDragEnabled(true);
    FTree->setAcceptDrops(true);
    FTree->setDropIndicatorShown(false);
    FTree->setDragDropMode(QAbstractItemView::DragDrop);
    FTree->setDragDropOverwriteMode(true);
    FTree->setDefaultDropAction(Qt::MoveAction);
    layout->addWidget(FTree);

    FModel->SetOnRebuilt([this] { Rebuilt(); });
    FModel->SetOnDropped([this](const console::TCategoryItem& item) { FocusItem(item); });
    connect(FTree, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        // Collapses and expansions made by Rebuilt are not recorded, so the expandAll there cannot
        // erase the user's collapsed set.
        if (const console::TViewCategory* category = FModel->ItemOf(index).Category; category && !FRebuilding)
            FCollapsed.insert(category->Guid());
    });
    connect(FTree, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (const console::TViewCategory* category = FModel->ItemOf(index).Category; category && !FRebuilding)
            FCollapsed.remove(category->Guid());
    });
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { CurrentChanged(); });
    ImagesChanged();
    FollowAppearance();
}

TCategoriesToolBox::~TCategoriesToolBox() {
    VL_METHOD();
    // The rebuild callback is dropped before the root is cleared, so clearing cannot reach Rebuilt
    // during destruction.
    FModel->SetOnRebuilt(nullptr);
    FModel->SetRootCategory(nullptr);
}

void TCategoriesToolBox::SetRootCategory(console::TViewCategory* root) {
    VL_METHOD();
    // The focus is cleared before the root changes, so the next rebuild does not look for an item
    // from the old tree.
    FFocused = {};
    FModel->SetRootCategory(root);
}

void TCategoriesToolBox::Rebuilt() {
    VL_METHOD();
    FRebuilding = true;
    FTree->expandAll();
    // A category the user collapsed stays collapsed after the rebuild.
    std::vector<QModelIndex> pending{FModel->index(0, 0)};
    while (!pending.empty()) {
        const QModelIndex index = pending.back();
        pending.pop_back();
        if (!index.isValid())
            continue;
        if (const console::TViewCategory* category = FModel->ItemOf(index).Category;
            category && FCollapsed.contains(category->Guid()))
            FTree->collapse(index);
        for (int r = 0; r < FModel->rowCount(index); ++r)
            pending.push_back(FModel->index(r, 0, index));
    }
    // The focused row stays focused while it is there; the reset cleared the view's.
    const QModelIndex focused = FModel->IndexOf(FFocused);
    // Lost means a focus existed but its item is gone. It is cleared and FOnChange is raised only
    // after FRebuilding is reset.
    const bool lost = !FFocused.IsEmpty() && !focused.isValid();
    if (focused.isValid())
        FTree->selectionModel()->setCurrentIndex(focused,
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The model's selected item follows the restored focus, or becomes invalid when there is none.
    FModel->SetSelectedItem(focused);
    FRebuilding = false;
    if (lost) {
        FFocused = {};
        if (FOnChange)
            FOnChange();
    }
}

void TCategoriesToolBox::CurrentChanged() {
    VL_METHOD();
    const QModelIndex current = FTree->currentIndex();
    // The model's selected item is updated even during a rebuild; only recording the focus and
    // notifying are skipped.
    FModel->SetSelectedItem(current);
    const console::TCategoryItem item = FModel->ItemOf(current);
    if (FRebuilding)
        return; // the same row again, after a rebuild
    FFocused = item;
    if (FOnChange)
        FOnChange();
}

console::TCategoryItem TCategoriesToolBox::FocusedItem() const {
    VL_METHOD();
    return FModel->ItemOf(FTree->currentIndex());
}

// Falls back from the focused category, to the category of the focused view, to the root.
console::TViewCategory* TCategoriesToolBox::FocusedCategory() const {
    VL_METHOD();
    const console::TCategoryItem item = FocusedItem();
    if (item.Category)
        return item.Category;
    if (item.View && item.View->Category())
        return item.View->Category();
    return FModel->RootCategory();
}

void TCategoriesToolBox::FocusItem(const console::TCategoryItem& item) {
    VL_METHOD();
    const QModelIndex index = FModel->IndexOf(item);
    // Skips an index that is already current, so no repeat currentChanged is raised.
    if (!index.isValid() || index == FTree->currentIndex())
        return;
    FTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FTree->scrollTo(index);
}

void TCategoriesToolBox::SetToolBarActions(const QList<QAction*>& actions) {
    VL_METHOD();
    SetActionList(actions);
    FToolBar->clear();
    for (QAction* action : actions) {
        // A null action stands for a separator.
        if (!action) {
            FToolBar->addSeparator();
            continue;
        }
        FToolBar->addAction(action);
        if (QWidget* button = FToolBar->widgetForAction(action))
            button->setMinimumSize(kButtonSize);
    }
    FToolBar->setVisible(!actions.isEmpty());
}

void TCategoriesToolBox::Init(const console::TConfigFile& config) {
    VL_METHOD();
    (void)config;
    // Applies the minimum button size again to every action that has a toolbar button; the config
    // is not used.
    for (QAction* action : ActionList())
        if (QWidget* button = action ? FToolBar->widgetForAction(action) : nullptr)
            button->setMinimumSize(kButtonSize);
}

void TCategoriesToolBox::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    ApplyAreaFont(config, QStringLiteral("Toolbox_Categories"), FTree);
}

void TCategoriesToolBox::InvalidateTree() {
    VL_METHOD();
    FTree->viewport()->update();
}

void TCategoriesToolBox::ImagesChanged() {
    VL_METHOD();
    FModel->RepaintAll();
    FTree->viewport()->update();
}

} // namespace ui
