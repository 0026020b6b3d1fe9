// The categories toolbox's tree, without widgets: a project's view categories and the
// views in them as an item model, and the rules of moving them by drag and drop.
//
// The root category is the one top-level row; a category's rows are first its
// sub-categories, then its views, each in the category's order. The model follows the
// root's tree-change event: every change of the tree rebuilds its rows at once (so no
// row ever points at a category or view that is gone), a changed view title repaints
// only that row. Rows carry pointers to the categories and views they show, not owned.
//
// Drags carry a key of this model and the dragged row stands in the model: a drop from
// anywhere else (another tree, another program) is refused before anything is read.
// Main thread only.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <functional>
#include <vector>

namespace console {

class TView;
class TViewCategory;
class TViewManager;

// One row: a category or a view (exactly one of them), or nothing.
struct TCategoryItem {
    TViewCategory* Category = nullptr;
    TView* View = nullptr;
    bool IsEmpty() const { return !Category && !View; }
    bool operator==(const TCategoryItem&) const = default;
};

enum TCategoryDrop : uint8_t {
    cdNone,         // nothing happens
    cdCategoryInto, // the category becomes the target category's first sub-category
    cdViewInto,     // the view becomes the target category's first view
    cdViewAtView,   // the view moves into the target view's category, right after it
};

// Whether a row may be dragged at all: any row with data but the root category.
bool CanDragCategoryItem(const TCategoryItem& source, const TViewCategory* root);
// What dropping source on target does.
TCategoryDrop CategoryDropAction(const TCategoryItem& source, const TCategoryItem& target, const TViewCategory* root);
// Carries the drop out; false when nothing happened.
bool DropCategoryItem(const TCategoryItem& source, const TCategoryItem& target, const TViewCategory* root);

// Deleting a category: the normal views in it and in every category below it.
int NormalViewCountBelow(const TViewCategory& category);
// True when deleting the category would take the project's last normal views with it.
bool CategoryHoldsLastNormalViews(const TViewCategory& category, int projectNormalViews);
// The row to focus once the category is gone: the next sibling, else the previous one,
// else the parent.
TViewCategory* CategoryToFocusAfterDelete(const TViewCategory& category);
// Depth first: the sub-categories from the last, then the category's views from the last
// (deleted from the manager), then the category itself from its parent. Not the root.
void DeleteCategoryWithViews(TViewCategory& category, TViewManager& views);

// No signals of its own: the core is built without moc.
class TCategoryTreeModel final : public QAbstractItemModel {
public:
    // The index of the row's picture in the view image list (console::ViewTypeImageIndex).
    static constexpr int ImageIndexRole = Qt::UserRole + 1;
    static constexpr int kFolderImage = 0;
    static constexpr int kFolderOpenImage = 1;
    static inline const QString kMimeType = QStringLiteral("application/x-varlo-category-row");

    explicit TCategoryTreeModel(QObject* parent = nullptr);
    ~TCategoryTreeModel() override;

    // Shows the tree below root and follows it; none detaches (before the root goes).
    void SetRootCategory(TViewCategory* root);
    TViewCategory* RootCategory() const { return FRoot; }
    // The picture of an image index (DecorationRole); none gives no pictures.
    void SetDecorations(std::function<QVariant(int imageIndex)> decoration);
    // The row shown as selected: a category shows its open folder only then.
    void SetSelectedItem(const QModelIndex& index);
    // Told after a drop moved a row, with the row moved (the tree is rebuilt by then).
    void SetOnDropped(std::function<void(const TCategoryItem&)> handler) { FOnDropped = std::move(handler); }
    // Told after the rows were rebuilt.
    void SetOnRebuilt(std::function<void()> handler) { FOnRebuilt = std::move(handler); }

    TCategoryItem ItemOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TCategoryItem& item) const;
    // Repaints every row (pictures of another style).
    void RepaintAll();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    // The first index is the dragged row.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    // A drop on a row (row -1) targets that row; a drop between rows targets the row at
    // that place.
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    struct TNode {
        TCategoryItem Item;
        int Parent;
        int Row;
        std::vector<int> Children;
    };
    void Rebuild();
    void AddNodes(TViewCategory& category, int parent);
    void TreeChanged(const TView* view);
    int NodeOf(const QModelIndex& index) const;
    int NodeOf(const TCategoryItem& item) const;
    // The dragged row when the data is this model's current drag, else none.
    TCategoryItem DragSourceOf(const QMimeData* data) const;
    TCategoryItem DropTargetOf(int row, int column, const QModelIndex& parent) const;

    TViewCategory* FRoot = nullptr;
    std::vector<TNode> FNodes; // [0] is the root's row when there is a root
    std::function<QVariant(int)> FDecoration;
    TCategoryItem FSelected;
    QString FDragKey; // this model's, so that only its own drags are taken
    mutable TCategoryItem FDragSource;
    mutable quint64 FDragSerial = 0;
    std::function<void(const TCategoryItem&)> FOnDropped;
    std::function<void()> FOnRebuilt;
};

} // namespace console
