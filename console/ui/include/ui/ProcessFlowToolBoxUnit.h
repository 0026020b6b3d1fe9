// The "Process Flow" toolbox: the processes and threads of the active project's
// process-flow store as a tree with host, id, start time and duration ("Running" while
// open), fed by the store's events (console::TProcessFlowTree).
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>

#include "console/ProcessFlowTreeUnit.h"
#include "ui/ToolBoxBaseUnit.h"

class QToolBar;

namespace ui {

class TProcessFlowModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TProcessFlowModel(console::TProcessFlowTree& tree, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QModelIndex IndexOf(const console::TProcessFlowTree::TNode* node, int column = 0) const;
    console::TProcessFlowTree::TNode* NodeOf(const QModelIndex& index) const;
    void SetIcons(const QIcon& process, const QIcon& thread);
    void BeginInsertRowsFor(console::TProcessFlowTree::TNode* parent, int row) {
        beginInsertRows(IndexOf(parent), row, row);
    }
    void EndInsertRowsFor() { endInsertRows(); }
    void BeginResetFor() { beginResetModel(); }
    void EndResetFor() { endResetModel(); }

private:
    console::TProcessFlowTree& FTree;
    QIcon FProcessIcon, FThreadIcon;
};

class TProcessFlowToolBox final : public TToolBoxBaseFrame {
    Q_OBJECT
public:
    explicit TProcessFlowToolBox(QWidget* parent = nullptr);
    ~TProcessFlowToolBox() override;

    // Shows the store and follows its events; none detaches (before the store goes).
    void SetProcessFlowManager(console::TProcessFlowManager* manager);
    void BeginUpdate();
    void EndUpdate();
    bool AutoScroll() const { return FFlow.AutoScroll(); }
    void SetAutoScroll(bool value) { FFlow.SetAutoScroll(value); }

    console::TPfProcess* GetActiveProcess() const;
    console::TPfThread* GetActiveThread() const;
    // Focuses, selects and centres the element's row; false when it has none.
    bool JumpToEntry(const console::TPfBase* element);

    void SetOnChange(std::function<void()> h) { FOnChange = std::move(h); }
    void SetOnTreeDblClick(std::function<void()> h) { FOnTreeDblClick = std::move(h); }
    // The main window's actions for the tool bar (Copy, the create-view commands, auto
    // scroll, clear); the bar hides while it has none.
    void SetToolBarActions(const QList<QAction*>& actions);

    void Init(const console::TConfigFile& config) override;
    void Done(console::TConfigFile& config) override;
    void UpdateFont(const console::TConfigFile& config) override;
    void CopyToClipboard() override;
    void InvalidateTree() override;

    QTreeView* Tree() const { return FTree; }
    const console::TProcessFlowTree& Flow() const { return FFlow; }
    TProcessFlowModel* Model() const { return FModel; }

protected:
    void ImagesChanged() override;

private:
    int DefaultWidth(int column) const;

    console::TProcessFlowTree FFlow;
    TProcessFlowModel* FModel;
    QTreeView* FTree;
    QToolBar* FToolBar;
    std::function<void()> FOnChange;
    std::function<void()> FOnTreeDblClick;
};

} // namespace ui
