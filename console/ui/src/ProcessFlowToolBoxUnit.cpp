/*
 * Shows the process flow as a tree view. TProcessFlowModel adapts a console::TProcessFlowTree to
 * Qt's item model and stores each TNode pointer in its QModelIndex, so index, parent, rowCount and
 * data walk the tree directly. TProcessFlowToolBox owns the tree (FFlow), the model and the view.
 * It wires the tree's before/after insert and clear callbacks to the model's insertion and reset
 * brackets, so the view stays consistent as nodes arrive. Expansion is mirrored both ways between
 * the view and TNode::Expanded. Column widths are read from config in Init and written back in
 * Done, with font-based minimums as defaults.
 */
#include "ui/ProcessFlowToolBoxUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "console/ConfigUnit.h"
#include "console/UtilsUnit.h"
#include "ui/SharedUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ProcessFlowToolBox");

namespace ui {

namespace {

using TNode = console::TProcessFlowTree::TNode;
const QString kSection = QStringLiteral("ProcessFlow");
// Lower bounds in pixels for the four columns; DefaultWidth uses whichever is larger, this bound
// or what the current font needs.
constexpr int kDefaultWidths[4] = {135, 75, 40, 140};

} // namespace

TProcessFlowModel::TProcessFlowModel(console::TProcessFlowTree& tree, QObject* parent)
    : QAbstractItemModel(parent), FTree(tree) {
    VL_METHOD();
}

QModelIndex TProcessFlowModel::index(int row, int column, const QModelIndex& parent) const {
    // Rejects out-of-range columns and negative rows here; the upper row bound is checked per
    // parent below.
    if (column < 0 || column >= console::TProcessFlowTree::kColumnCount || row < 0)
        return {};
    if (!parent.isValid())
        return row < FTree.ProcessCount() ? createIndex(row, column, FTree.Process(row)) : QModelIndex();
    const TNode* node = NodeOf(parent);
    // Only column 0 has children, matching rowCount, so each node's subtree hangs off its first
    // cell.
    if (!node || parent.column() != 0 || row >= static_cast<int>(node->Children.size()))
        return {};
    return createIndex(row, column, node->Children[static_cast<size_t>(row)]);
}

QModelIndex TProcessFlowModel::parent(const QModelIndex& child) const {
    const TNode* node = NodeOf(child);
    // The parent index is built from node->Row in column 0, so Row must equal the node's position
    // under its own parent, or among the processes for a top-level node.
    return node && node->Parent ? IndexOf(node->Parent) : QModelIndex();
}

int TProcessFlowModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return FTree.ProcessCount();
    const TNode* node = NodeOf(parent);
    // Cells other than column 0 report no children, which keeps the view from drawing a subtree
    // under every column.
    return node && parent.column() == 0 ? static_cast<int>(node->Children.size()) : 0;
}

int TProcessFlowModel::columnCount(const QModelIndex&) const {
    return console::TProcessFlowTree::kColumnCount;
}

QVariant TProcessFlowModel::data(const QModelIndex& index, int role) const {
    const TNode* node = NodeOf(index);
    if (!node)
        return {};
    if (role == Qt::DisplayRole)
        return console::TUtils::StreamlineDisplayString(FTree.Text(*node, index.column()));
    if (role == Qt::DecorationRole && index.column() == 0)
        return node->IsProcess() ? FProcessIcon : FThreadIcon;
    return {};
}

QVariant TProcessFlowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return console::TProcessFlowTree::ColumnCaption(section);
}

QModelIndex TProcessFlowModel::IndexOf(const TNode* node, int column) const {
    // createIndex needs a mutable pointer, and NodeOf hands nodes back as mutable so the expand
    // and collapse handlers can update them.
    return node ? createIndex(node->Row, column, const_cast<TNode*>(node)) : QModelIndex();
}

TNode* TProcessFlowModel::NodeOf(const QModelIndex& index) const {
    // Valid only for indexes made by this model, since the internal pointer is taken to be a
    // TNode.
    return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : nullptr;
}

void TProcessFlowModel::SetIcons(const QIcon& process, const QIcon& thread) {
    VL_METHOD();
    FProcessIcon = process;
    FThreadIcon = thread;
}

TProcessFlowToolBox::TProcessFlowToolBox(QWidget* parent) : TToolBoxBaseFrame(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("ProcessFlowToolBox"));
    SetHelpContext(71);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    // The tool bar is kept hidden until SetToolBarActions gives it at least one action.
    FToolBar->setFixedHeight(46);
    FToolBar->hide();
    layout->addWidget(FToolBar);
    FTree = new QTreeView(this);
    FTree->setObjectName(QStringLiteral("Tree"));
    // The model refers to FFlow, and the tree's callbacks below feed it every structural change.
    FModel = new TProcessFlowModel(FFlow, this);
    FTree->setModel(FModel);
    SetUpList(FTree, true);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FTree->setIconSize(QSize(24, 24));
    layout->addWidget(FTree);
    // Font-based defaults apply until Init replaces them with the stored widths.
    for (int column = 0; column < 4; ++column)
        FTree->setColumnWidth(column, DefaultWidth(column));
    ImagesChanged();
    FollowAppearance();

    // When no shared module exists, no formatters are set here.
    if (const TSharedDataModule* shared = SharedDataModule())
        FFlow.SetFormatters([shared](varlo::TVlDateTime t) { return shared->FormatTimeFromConfig(t); },
                            [shared](double span) { return shared->FormatTimeDiff(span); });
    FFlow.SetOnBeforeInsert([this](TNode* under, int row) {
        // Rows are only ever appended: the model's insertion is the node's.
        FModel->BeginInsertRowsFor(under, row);
    });
    FFlow.SetOnAfterInsert([this](TNode& node) {
        FModel->EndInsertRowsFor();
        // A childless item cannot show as expanded. So when a node whose Expanded flag is set gets
        // its first child (Children.size() == 1), the view is told to expand it. For example, a
        // process marked expanded that receives its first thread opens straight away.
        if (node.Parent && node.Parent->Expanded && node.Parent->Children.size() == 1)
            FTree->expand(FModel->IndexOf(node.Parent));
    });
    FFlow.SetOnBeforeClear([this] { FModel->BeginResetFor(); });
    FFlow.SetOnAfterClear([this] { FModel->EndResetFor(); });
    // Changes that do not alter the structure only need a repaint.
    FFlow.SetOnChange([this] { FTree->viewport()->update(); });
    connect(FTree, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (TNode* node = FModel->NodeOf(index))
            node->Expanded = true;
    });
    connect(FTree, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (TNode* node = FModel->NodeOf(index))
            node->Expanded = false;
    });
    // Both forwards are optional, and nothing happens when no handler is set.
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (FOnChange)
            FOnChange();
    });
    connect(FTree, &QTreeView::doubleClicked, this, [this] {
        if (FOnTreeDblClick)
            FOnTreeDblClick();
    });
}

TProcessFlowToolBox::~TProcessFlowToolBox() {
    VL_METHOD();
    // Every callback captures this, so all are dropped before the model and view go away.
    FFlow.SetOnBeforeInsert(nullptr);
    FFlow.SetOnAfterInsert(nullptr);
    FFlow.SetOnBeforeClear(nullptr);
    FFlow.SetOnAfterClear(nullptr);
    FFlow.SetOnChange(nullptr);
}

void TProcessFlowToolBox::ImagesChanged() {
    VL_METHOD();
    FModel->SetIcons(ToolBoxIcon(QStringLiteral("toolbox/process")),
                     ToolBoxIcon(QStringLiteral("toolbox/thread")));
    FTree->viewport()->update();
}

void TProcessFlowToolBox::SetProcessFlowManager(console::TProcessFlowManager* manager) {
    VL_METHOD();
    FFlow.SetProcessFlowManager(manager);
}

void TProcessFlowToolBox::BeginUpdate() {
    VL_METHOD();
    FFlow.BeginUpdate();
}

void TProcessFlowToolBox::EndUpdate() {
    VL_METHOD();
    // Only when EndUpdate returns true does the view scroll, and only if the tree reports a last
    // visible node.
    if (FFlow.EndUpdate())
        if (const TNode* last = FFlow.LastVisible())
            FTree->scrollTo(FModel->IndexOf(last));
}

console::TPfProcess* TProcessFlowToolBox::GetActiveProcess() const {
    VL_METHOD();
    // The current node is null when nothing is selected, and it is passed on as is.
    return console::TProcessFlowTree::ActiveProcess(FModel->NodeOf(FTree->currentIndex()));
}

console::TPfThread* TProcessFlowToolBox::GetActiveThread() const {
    VL_METHOD();
    return console::TProcessFlowTree::ActiveThread(FModel->NodeOf(FTree->currentIndex()));
}

bool TProcessFlowToolBox::JumpToEntry(const console::TPfBase* element) {
    VL_METHOD();
    // Returns false, leaving the selection alone, when the element is null or has no node in the
    // tree.
    const TNode* node = element ? console::TProcessFlowTree::NodeOf(*element) : nullptr;
    if (!node)
        return false;
    const QModelIndex index = FModel->IndexOf(node);
    FTree->setFocus();
    // Selects the whole row and makes it current, then centres it in the view.
    FTree->selectionModel()->setCurrentIndex(index,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FTree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}

void TProcessFlowToolBox::SetToolBarActions(const QList<QAction*>& actions) {
    VL_METHOD();
    SetActionList(actions);
    FToolBar->clear();
    FToolBar->addActions(actions);
    // The tool bar is shown only when at least one action was given.
    FToolBar->setVisible(!actions.isEmpty());
}

void TProcessFlowToolBox::Init(const console::TConfigFile& config) {
    VL_METHOD();
    // Reads keys Column0.Width to Column3.Width in the ProcessFlow section, falling back to
    // DefaultWidth for any that are missing.
    for (int column = 0; column < 4; ++column)
        FTree->setColumnWidth(column,
                              config.GetIntegerOption(kSection, QStringLiteral("Column%1.Width").arg(column),
                                                      DefaultWidth(column)));
}

int TProcessFlowToolBox::DefaultWidth(int column) const {
    VL_METHOD();
    // The stored defaults, or what a title, an id and a start time need in this font.
    const QFontMetrics metrics = FTree->fontMetrics();
    // Column 1 needs no measuring, so it always gets its bound of 75. Column 3 stays at 140 when
    // no shared module exists to format a sample time.
    int needed = 0;
    if (column == 0) // a thread's title beside its indentation and image
        needed =
            2 * FTree->indentation() + 24 + metrics.horizontalAdvance(QStringLiteral("Main Thread")) + 16;
    else if (column == 2)
        needed = metrics.horizontalAdvance(QStringLiteral("0000000")) + 12;
    else if (column == 3)
        if (const TSharedDataModule* shared = SharedDataModule())
            needed = metrics.horizontalAdvance(shared->FormatTimeFromConfig(45000.5)) + 16;
    return std::max(kDefaultWidths[column], needed);
}

void TProcessFlowToolBox::Done(console::TConfigFile& config) {
    VL_METHOD();
    // Stores the current widths under the same keys Init reads.
    for (int column = 0; column < 4; ++column)
        config.SetIntegerOption(kSection, QStringLiteral("Column%1.Width").arg(column),
                                FTree->columnWidth(column));
}

void TProcessFlowToolBox::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    ApplyAreaFont(config, QStringLiteral("Toolbox_ProcessFlow"), FTree);
}

void TProcessFlowToolBox::CopyToClipboard() {
    VL_METHOD();
    // With no current row, nothing is copied and the clipboard is left as it was.
    if (const TNode* node = FModel->NodeOf(FTree->currentIndex()))
        QApplication::clipboard()->setText(FFlow.CopyText(*node));
}

void TProcessFlowToolBox::InvalidateTree() {
    VL_METHOD();
    FTree->viewport()->update();
}

} // namespace ui
