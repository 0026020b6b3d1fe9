/*
 * Holds the drag-and-drop rules for the view category tree and a Qt item model over it. The model
 * flattens the tree into FNodes, where each node holds its item, parent node, row among its
 * siblings and child nodes. Model indexes carry the node number as their internal id, and node 0
 * is the root category. A tree-change callback either repaints one view row or rebuilds FNodes
 * under a model reset. A drag carries only a random per-model key and a serial; the dragged item
 * itself is kept in FDragSource and matched when the drop arrives.
 */
#include "console/CategoryTreeUnit.h"

#include <QMimeData>
#include <QUuid>

#include "console/UtilsUnit.h"
#include "console/ViewUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CategoryTree");

namespace console {

namespace {

bool IsInside(const TViewCategory* category, const TViewCategory* ancestor) {
    // A category counts as inside itself, so dropping a category onto itself is also refused.
    for (const TViewCategory* c = category; c; c = c->Parent())
        if (c == ancestor)
            return true;
    return false;
}

} // namespace

bool CanDragCategoryItem(const TCategoryItem& source, const TViewCategory* root) {
    VL_METHOD();
    // Every view can be dragged. The root category never can.
    if (source.View)
        return true;
    return source.Category && source.Category != root;
}

TCategoryDrop CategoryDropAction(const TCategoryItem& source, const TCategoryItem& target, const TViewCategory* root) {
    VL_METHOD();
    // For example, a category dragged onto its own subcategory is refused by the IsInside check
    // below. A view dragged onto a category goes into it, and a view dragged onto a categorized
    // view is placed beside that view.
    if (source.IsEmpty() || target.IsEmpty() || !CanDragCategoryItem(source, root) || source == target)
        return cdNone;
    if (source.Category) {
        // Never into its own subtree, and only onto categories.
        if (!target.Category || IsInside(target.Category, source.Category))
            return cdNone;
        return cdCategoryInto;
    }
    if (target.Category)
        return cdViewInto;
    // A view that is in no category has no row to drop beside.
    return target.View->Category() ? cdViewAtView : cdNone;
}

bool DropCategoryItem(const TCategoryItem& source, const TCategoryItem& target, const TViewCategory* root) {
    VL_METHOD();
    switch (CategoryDropAction(source, target, root)) {
    case cdNone:
        return false;
    case cdCategoryInto: {
        // A category that is already a child of the target is left where it is and reported as not
        // moved.
        if (source.Category->Parent() == target.Category)
            return false;
        source.Category->MoveTo(target.Category);
        // The result reflects whether MoveTo really reparented the category, so a refused move
        // reports failure.
        return source.Category->Parent() == target.Category;
    }
    case cdViewInto:
        if (TViewCategory* from = source.View->Category())
            from->MoveViewTo(source.View, target.Category, nullptr);
        else
            target.Category->AddViewFirst(source.View);
        return true;
    case cdViewAtView: {
        TViewCategory* into = target.View->Category();
        if (TViewCategory* from = source.View->Category())
            from->MoveViewTo(source.View, into, target.View);
        else
            into->AddViewSibling(target.View, source.View);
        return true;
    }
    }
    return false;
}

int NormalViewCountBelow(const TViewCategory& category) {
    VL_METHOD();
    int count = category.NormalViewCount();
    for (int i = 0; i < category.Count(); ++i)
        count += NormalViewCountBelow(category.SubCategories(i));
    return count;
}

bool CategoryHoldsLastNormalViews(const TViewCategory& category, int projectNormalViews) {
    VL_METHOD();
    const int count = NormalViewCountBelow(category);
    // For example, 2 normal views under the category with 2 in the project returns true. Zero
    // views never count.
    return count > 0 && count >= projectNormalViews;
}

TViewCategory* CategoryToFocusAfterDelete(const TViewCategory& category) {
    VL_METHOD();
    TViewCategory* parent = category.Parent();
    if (!parent)
        return nullptr;
    const int index = parent->IndexOf(&category);
    if (index + 1 < parent->Count())
        return &parent->SubCategories(index + 1);
    if (index > 0)
        return &parent->SubCategories(index - 1);
    return parent;
}

void DeleteCategoryWithViews(TViewCategory& category, TViewManager& views) {
    VL_METHOD();
    TViewCategory* parent = category.Parent();
    if (!parent)
        return;
    // Each recursive call removes its subcategory from this category, which is why the loop runs
    // back to front.
    for (int i = category.Count() - 1; i >= 0; --i)
        DeleteCategoryWithViews(category.SubCategories(i), views);
    for (int i = category.ViewCount() - 1; i >= 0; --i)
        views.DeleteView(category.Views(i));
    parent->Delete(parent->IndexOf(&category));
}

// ---- TCategoryTreeModel

TCategoryTreeModel::TCategoryTreeModel(QObject* parent)
    : QAbstractItemModel(parent), FDragKey(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    VL_METHOD();
}

// Clears the root's callback so the root cannot call into a destroyed model.
TCategoryTreeModel::~TCategoryTreeModel() {
    VL_METHOD();
    if (FRoot)
        FRoot->SetOnTreeChange(nullptr);
}

// The old root is unhooked before the new one is hooked. The model is rebuilt even when the same
// root is set again.
void TCategoryTreeModel::SetRootCategory(TViewCategory* root) {
    VL_METHOD();
    if (FRoot)
        FRoot->SetOnTreeChange(nullptr);
    FRoot = root;
    if (FRoot)
        FRoot->SetOnTreeChange([this](const TView* view) { TreeChanged(view); });
    Rebuild();
}

void TCategoryTreeModel::SetDecorations(std::function<QVariant(int)> decoration) {
    VL_METHOD();
    FDecoration = std::move(decoration);
    RepaintAll();
}

// Every node is signalled, because any row's icon can change when the decoration callback changes.
void TCategoryTreeModel::RepaintAll() {
    VL_METHOD();
    for (size_t node = 0; node < FNodes.size(); ++node) {
        const QModelIndex index = createIndex(FNodes[node].Row, 0, quintptr(node));
        Q_EMIT dataChanged(index, index, {Qt::DecorationRole});
    }
}

// A selected category shows the open-folder image, so both the old row and the new row are
// repainted.
void TCategoryTreeModel::SetSelectedItem(const QModelIndex& index) {
    VL_METHOD();
    const TCategoryItem item = ItemOf(index);
    if (item == FSelected)
        return;
    const QModelIndex old = IndexOf(FSelected);
    FSelected = item;
    if (old.isValid())
        Q_EMIT dataChanged(old, old, {Qt::DecorationRole, ImageIndexRole});
    const QModelIndex now = IndexOf(FSelected);
    if (now.isValid())
        Q_EMIT dataChanged(now, now, {Qt::DecorationRole, ImageIndexRole});
}

// A non-null view means only that row changed and is repainted. A null view means the structure
// changed, which forces a full rebuild.
void TCategoryTreeModel::TreeChanged(const TView* view) {
    VL_METHOD();
    if (view) {
        const QModelIndex index = IndexOf({nullptr, const_cast<TView*>(view)});
        if (index.isValid())
            Q_EMIT dataChanged(index, index);
        return;
    }
    Rebuild();
}

void TCategoryTreeModel::Rebuild() {
    VL_METHOD();
    beginResetModel();
    FNodes.clear();
    if (FRoot) {
        // The root node has parent -1 and row 0. Its children are added recursively below it.
        FNodes.push_back({{FRoot, nullptr}, -1, 0, {}});
        AddNodes(*FRoot, 0);
    }
    // Rows that are gone are forgotten; what stays keeps its place.
    if (NodeOf(FSelected) < 0)
        FSelected = {};
    if (NodeOf(FDragSource) < 0)
        FDragSource = {};
    endResetModel();
    if (FOnRebuilt)
        FOnRebuilt();
}

// Subcategories come before views at each level, and node numbers follow a depth-first preorder.
// For example, a category with two subcategories and one view gives rows 0 and 1 to the
// subcategories and row 2 to the view.
void TCategoryTreeModel::AddNodes(TViewCategory& category, int parent) {
    VL_METHOD();
    const auto add = [this, parent](const TCategoryItem& item) {
        const int node = static_cast<int>(FNodes.size());
        const int row = static_cast<int>(FNodes[static_cast<size_t>(parent)].Children.size());
        FNodes.push_back({item, parent, row, {}});
        FNodes[static_cast<size_t>(parent)].Children.push_back(node);
        return node;
    };
    for (int i = 0; i < category.Count(); ++i) {
        TViewCategory& sub = category.SubCategories(i);
        AddNodes(sub, add({&sub, nullptr}));
    }
    for (int i = 0; i < category.ViewCount(); ++i)
        add({nullptr, category.Views(i)});
}

int TCategoryTreeModel::NodeOf(const QModelIndex& index) const {
    // Indexes from other models are rejected. So are ids beyond FNodes, which can be left over
    // from before a rebuild.
    if (!index.isValid() || index.model() != this)
        return -1;
    const auto node = static_cast<size_t>(index.internalId());
    return node < FNodes.size() ? static_cast<int>(node) : -1;
}

int TCategoryTreeModel::NodeOf(const TCategoryItem& item) const {
    // A linear search over all nodes, so the cost grows with the size of the tree.
    if (item.IsEmpty())
        return -1;
    for (size_t i = 0; i < FNodes.size(); ++i)
        if (FNodes[i].Item == item)
            return static_cast<int>(i);
    return -1;
}

TCategoryItem TCategoryTreeModel::ItemOf(const QModelIndex& index) const {
    const int node = NodeOf(index);
    return node < 0 ? TCategoryItem{} : FNodes[static_cast<size_t>(node)].Item;
}

QModelIndex TCategoryTreeModel::IndexOf(const TCategoryItem& item) const {
    VL_METHOD();
    const int node = NodeOf(item);
    return node < 0 ? QModelIndex() : createIndex(FNodes[static_cast<size_t>(node)].Row, 0, quintptr(node));
}

QModelIndex TCategoryTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0)
        return {};
    // The invisible top level has exactly one row: node 0, the root category, once the model has
    // been built.
    if (!parent.isValid())
        return row == 0 && !FNodes.empty() ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    const int node = NodeOf(parent);
    if (node < 0)
        return {};
    const std::vector<int>& children = FNodes[static_cast<size_t>(node)].Children;
    if (row >= static_cast<int>(children.size()))
        return {};
    return createIndex(row, 0, quintptr(children[static_cast<size_t>(row)]));
}

QModelIndex TCategoryTreeModel::parent(const QModelIndex& child) const {
    const int node = NodeOf(child);
    // The root node and invalid indexes have no parent index. Any other node returns its parent's
    // row and node.
    if (node <= 0)
        return {};
    const int parent = FNodes[static_cast<size_t>(node)].Parent;
    return createIndex(FNodes[static_cast<size_t>(parent)].Row, 0, quintptr(parent));
}

int TCategoryTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return FNodes.empty() ? 0 : 1;
    if (parent.column() != 0)
        return 0;
    const int node = NodeOf(parent);
    return node < 0 ? 0 : static_cast<int>(FNodes[static_cast<size_t>(node)].Children.size());
}

int TCategoryTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TCategoryTreeModel::data(const QModelIndex& index, int role) const {
    const TCategoryItem item = ItemOf(index);
    if (item.IsEmpty())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Names and titles come from outside: one line of plain text.
        return TUtils::StreamlineDisplayString(item.Category ? item.Category->Name() : item.View->Title());
    case ImageIndexRole:
    case Qt::DecorationRole: {
        // Categories use the folder image, or the open-folder image when selected. Views use the
        // image for their view type. ImageIndexRole returns the raw number, while DecorationRole
        // maps it through the callback or returns nothing.
        const int image = item.Category ? (item == FSelected ? kFolderOpenImage : kFolderImage)
                                        : ViewTypeImageIndex(item.View->ViewType());
        if (role == ImageIndexRole)
            return image;
        return FDecoration ? FDecoration(image) : QVariant();
    }
    default:
        return {};
    }
}

QVariant TCategoryTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("Name");
    return {};
}

Qt::ItemFlags TCategoryTreeModel::flags(const QModelIndex& index) const {
    const TCategoryItem item = ItemOf(index);
    // The tree's own root takes drops too: without a drop mark the view asks it whether
    // a drag may go on (canDropMimeData has the last word, for the row under the mouse).
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    if (item.IsEmpty())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (CanDragCategoryItem(item, FRoot))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList TCategoryTreeModel::mimeTypes() const {
    VL_METHOD();
    return {kMimeType};
}

QMimeData* TCategoryTreeModel::mimeData(const QModelIndexList& indexes) const {
    VL_METHOD();
    const TCategoryItem source = indexes.isEmpty() ? TCategoryItem{} : ItemOf(indexes.first());
    if (!CanDragCategoryItem(source, FRoot))
        return nullptr;
    // This const method records the drag source and raises the serial, so the payload of any
    // earlier drag stops matching.
    FDragSource = source;
    ++FDragSerial;
    auto* data = new QMimeData;
    // Only a key: the row itself stays here, so nothing from outside is ever taken as one.
    data->setData(kMimeType, (FDragKey + QLatin1Char(':') + QString::number(FDragSerial)).toLatin1());
    return data;
}

TCategoryItem TCategoryTreeModel::DragSourceOf(const QMimeData* data) const {
    VL_METHOD();
    if (!data || !data->hasFormat(kMimeType) || FDragSource.IsEmpty())
        return {};
    // Only the current key and serial are accepted. A payload from another model instance, or from
    // an earlier drag, yields an empty item.
    if (data->data(kMimeType) != (FDragKey + QLatin1Char(':') + QString::number(FDragSerial)).toLatin1())
        return {};
    return FDragSource;
}

TCategoryItem TCategoryTreeModel::DropTargetOf(int row, int column, const QModelIndex& parent) const {
    VL_METHOD();
    // A drop between rows targets the item at that row. Past the last row it falls back to the
    // parent, so row 2 under a category with two children targets that category. A drop with no
    // valid parent gives an empty item, which is refused.
    if (row >= 0 && column >= 0 && parent.isValid()) {
        const QModelIndex at = index(row, 0, parent);
        return at.isValid() ? ItemOf(at) : ItemOf(parent);
    }
    return ItemOf(parent);
}

bool TCategoryTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                         const QModelIndex& parent) const {
    VL_METHOD();
    // Only moves are supported, so copy or link drops are refused.
    if (action != Qt::MoveAction)
        return false;
    return CategoryDropAction(DragSourceOf(data), DropTargetOf(row, column, parent), FRoot) != cdNone;
}

bool TCategoryTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                      const QModelIndex& parent) {
    VL_METHOD();
    if (action != Qt::MoveAction)
        return false;
    const TCategoryItem source = DragSourceOf(data);
    const TCategoryItem target = DropTargetOf(row, column, parent);
    // The drag source is cleared before the move, so the same payload cannot move anything a
    // second time. FOnDropped runs only after a successful move.
    FDragSource = {};
    if (!DropCategoryItem(source, target, FRoot))
        return false;
    if (FOnDropped)
        FOnDropped(source);
    return true;
}

} // namespace console
