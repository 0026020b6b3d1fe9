/*
 * Lists the call chain of one view row in a tree, through a flat model built over a chain object
 * the tool box fills. ShowRow and Clear wrap every change to the chain in the model's BeginReset
 * and EndReset, so the tree re-reads it afterwards. A double-click hands the clicked item's log
 * entry to an optional jump callback. Copying puts the text of the selected rows on the clipboard.
 * The top row carries an arrow icon that is reset when images change.
 */
#include "ui/CallstackToolBoxUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "console/UtilsUnit.h"
#include "console/ViewUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CallstackToolBox");

namespace ui {

QVariant TCallstackModel::data(const QModelIndex& index, int role) const {
    // Rows past the chain count give empty data.
    if (!index.isValid() || index.row() >= FChain.Count())
        return {};
    if (role == Qt::DisplayRole)
        return console::TUtils::StreamlineDisplayString(FChain.Item(index.row()).Title);
    // Only the top row gets the arrow.
    if (role == Qt::DecorationRole && index.row() == 0)
        return FArrow;
    return {};
}

QVariant TCallstackModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole
               ? QVariant(QStringLiteral("Name"))
               : QVariant();
}

void TCallstackModel::SetArrow(const QIcon& icon) {
    VL_METHOD();
    FArrow = icon;
    // Only row 0 changes. With an empty chain no signal is sent, since there is no row 0.
    if (FChain.Count() > 0)
        Q_EMIT dataChanged(index(0), index(0), {Qt::DecorationRole});
}

TCallstackToolBox::TCallstackToolBox(QWidget* parent) : TViewFollowerToolBox(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("CallstackToolBox"));
    SetHelpContext(69);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("CallStackPanel"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    FTree = new QTreeView(panel);
    FTree->setObjectName(QStringLiteral("Tree"));
    FModel = new TCallstackModel(FChain, this);
    FTree->setModel(FModel);
    FTree->setRootIsDecorated(false);
    FTree->setItemsExpandable(false);
    SetUpList(FTree);
    FTree->setHeaderHidden(true);
    panelLayout->addWidget(FTree);
    layout->addWidget(panel);
    connect(FTree, &QTreeView::doubleClicked, this, &TCallstackToolBox::DoubleClicked);
    FModel->SetArrow(ToolBoxIcon(QStringLiteral("toolbox/button-arrow-right")));
    FollowAppearance();
}

void TCallstackToolBox::ImagesChanged() {
    VL_METHOD();
    FModel->SetArrow(ToolBoxIcon(QStringLiteral("toolbox/button-arrow-right")));
}

void TCallstackToolBox::ShowRow(const console::TView& view, console::TRowIndex row) {
    // The chain is refilled only between the reset calls, so the view never reads it half-changed.
    FModel->BeginReset();
    FChain.Fill(view.Rows(), row);
    FModel->EndReset();
}

void TCallstackToolBox::Clear() {
    VL_METHOD();
    FModel->BeginReset();
    FChain.Clear();
    FModel->EndReset();
}

void TCallstackToolBox::DoubleClicked(const QModelIndex& index) {
    VL_METHOD();
    // The callback is optional; the row check skips indexes outside the chain.
    if (FOnJumpToLogEntry && index.isValid() && index.row() < FChain.Count())
        FOnJumpToLogEntry(*FChain.Item(index.row()).Entry);
}

void TCallstackToolBox::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    ApplyAreaFont(config, QStringLiteral("Toolbox_CallStack"), FTree);
}

void TCallstackToolBox::CopyToClipboard() {
    VL_METHOD();
    const std::vector<int> rows = SelectedRowNumbers(*FTree);
    // With no rows selected the clipboard is left as it is.
    if (!rows.empty())
        QApplication::clipboard()->setText(FChain.CopyText(rows));
}

} // namespace ui
