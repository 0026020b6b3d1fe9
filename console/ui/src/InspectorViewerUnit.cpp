/*
 * Shows inspector payloads as a two-level tree of named groups that hold name/value pairs.
 * ShowText parses the text into groups, hands them to the model in one reset and expands every
 * group; ClearRows resets the model to no groups. The model finds groups and values through
 * internal ids alone. SelectionText reads the current row back through the same Name and Value
 * helpers for copying.
 */
#include "ui/InspectorViewerUnit.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTreeView>

#include "console/ConfigUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("InspectorViewer");

namespace ui {

// Groups at the top, their values below; an index's internal id is its group + 1 for value
// rows and 0 for groups.
class TInspectorModel final : public QAbstractItemModel {
public:
    using QAbstractItemModel::QAbstractItemModel;
    void SetGroups(std::vector<console::TInspectorGroup> groups) {
        VL_METHOD();
        beginResetModel();
        FGroups = std::move(groups);
        endResetModel();
    }
    // hasIndex checks row and column against rowCount and columnCount of parent; e.g. row 3 under
    // group 1 gets internal id 2.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        if (!hasIndex(row, column, parent))
            return {};
        return createIndex(row, column, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
    }
    // Reverses index: id 2 gives group row 1 in column 0, while groups and invalid indexes have no
    // parent.
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        return createIndex(int(child.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        if (!parent.isValid())
            return int(FGroups.size());
        // Value rows and a group's second column have no children, so only column 0 of a group
        // expands.
        if (parent.internalId() != 0 || parent.column() != 0)
            return 0;
        return int(FGroups[size_t(parent.row())].Values.size());
    }
    int columnCount(const QModelIndex& = {}) const override {
        return 2;
    }
    bool IsGroup(const QModelIndex& index) const {
        VL_METHOD();
        return index.isValid() && index.internalId() == 0;
    }
    // A value row finds its group at internalId - 1 and its pair at its own row; a group gives its
    // own name.
    QString Name(const QModelIndex& index) const {
        VL_METHOD();
        if (IsGroup(index))
            return FGroups[size_t(index.row())].Name;
        return FGroups[size_t(index.internalId() - 1)].Values[size_t(index.row())].first;
    }
    QString Value(const QModelIndex& index) const {
        VL_METHOD();
        if (IsGroup(index))
            return {};
        return FGroups[size_t(index.internalId() - 1)].Values[size_t(index.row())].second;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        // The tooltip repeats the shown text, so a name or value cut off by its column can still
        // be read.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return index.column() == 0 ? Name(index) : Value(index);
        // Group rows take the form background and value rows the content background; without the
        // shared module the view's default colours stay.
        if (role == Qt::BackgroundRole) {
            if (const TSharedDataModule* shared = SharedDataModule()) {
                const TAppearanceManager& a = shared->Appearance();
                return inhouse::ToQColor(IsGroup(index) ? a.FormBackgroundColor() : a.ContentBackgroundColor());
            }
        }
        if (role == Qt::ForegroundRole) {
            if (const TSharedDataModule* shared = SharedDataModule())
                return inhouse::ToQColor(shared->Appearance().FontColor());
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("Name") : QStringLiteral("Value");
    }

private:
    std::vector<console::TInspectorGroup> FGroups;
};

TInspectorViewer::TInspectorViewer(QWidget* parent) : TGridViewer(parent) {
    VL_METHOD();
    AddSaveAndCopy(QStringLiteral("Save|Save values to an INI file"), QStringLiteral("Copy|Copy selected entry to clipboard"),
                   QStringLiteral("Save INI File"), QStringLiteral("INI Files (*.ini)|*.ini|All Files (*.*)|*.*"),
                   QStringLiteral(".ini"));
    FTree = new QTreeView(this);
    // The model is parented to the tree, so it is deleted along with the tree.
    FModel = new TInspectorModel(FTree);
    FTree->setModel(FModel);
    FTree->setUniformRowHeights(true);
    FTree->setRootIsDecorated(true);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FTree->header()->setSectionsClickable(false);
    FTree->header()->setSectionsMovable(false);
    FTree->header()->setStretchLastSection(true);
    FTree->setColumnWidth(0, 150);
    SetGrid(FTree);
}

TInspectorViewer::~TInspectorViewer() = default;

void TInspectorViewer::Init() {
    VL_METHOD();
    // This viewer takes viewer ID 4 only.
    FViewerIdStart = 4;
    FViewerIdEnd = 4;
    if (const console::TConfigFile* config = Settings())
        UpdateFont(*config);
}

void TInspectorViewer::ShowText(const QString& text) {
    VL_METHOD();
    FModel->SetGroups(console::ParseInspectorPayload(text));
    // Every group is opened after each load, since the model reset leaves the groups collapsed.
    FTree->expandAll();
}

void TInspectorViewer::ClearRows() {
    VL_METHOD();
    FModel->SetGroups({});
}

QString TInspectorViewer::SelectionText() const {
    VL_METHOD();
    const QModelIndex current = FTree->currentIndex();
    if (!current.isValid())
        return {};
    // Reads through column 0 of the current row: a group copies its name, and a value copies "name
    // = value", e.g. "Width = 10".
    const QModelIndex row = current.sibling(current.row(), 0);
    if (FModel->IsGroup(row))
        return FModel->Name(row);
    return FModel->Name(row) + QStringLiteral(" = ") + FModel->Value(row);
}

void TInspectorViewer::CopyToClipboard() {
    VL_METHOD();
    const QString text = SelectionText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TInspectorViewer::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    ApplyFontArea(config, QStringLiteral("Viewer_Inspector"));
}

} // namespace ui
