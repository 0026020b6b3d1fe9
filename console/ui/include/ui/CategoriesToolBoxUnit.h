// The "View Categories" toolbox: the active project's view categories and their views as
// a tree (console::TCategoryTreeModel), in which the user opens a view with a click and
// moves categories and views by dragging them. Main thread.
//
// Contract: the owner hands in the root category (and none before the project goes) and
// the actions of the tool bar; OnChange tells each change of the focused row.
#pragma once

#include <QSet>
#include <functional>

#include "console/CategoryTreeUnit.h"
#include "ui/ToolBoxBaseUnit.h"

class QToolBar;
class QTreeView;

namespace console {
class TView;
class TViewCategory;
} // namespace console

namespace ui {

class TCategoriesToolBox final : public TToolBoxBaseFrame {
    Q_OBJECT
public:
    explicit TCategoriesToolBox(QWidget* parent = nullptr);
    ~TCategoriesToolBox() override;

    void SetRootCategory(console::TViewCategory* root);
    console::TViewCategory* RootCategory() const { return FModel->RootCategory(); }
    // The main window's category and view commands; the bar hides while it has none.
    void SetToolBarActions(const QList<QAction*>& actions);
    void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }

    console::TCategoryItem FocusedItem() const;
    // The focused row's category, or the category of the focused view, or the root.
    console::TViewCategory* FocusedCategory() const;
    // Makes the row the only selected and focused one (none: no change).
    void FocusItem(const console::TCategoryItem& item);

    void Init(const console::TConfigFile& config) override;
    void UpdateFont(const console::TConfigFile& config) override;
    void InvalidateTree() override;

    QTreeView* GetTree() const { return FTree; }
    console::TCategoryTreeModel& Model() const { return *FModel; }
    QToolBar* ToolBar() const { return FToolBar; }

protected:
    void ImagesChanged() override;

private:
    void Rebuilt();
    void CurrentChanged();

    console::TCategoryTreeModel* FModel;
    QTreeView* FTree;
    QToolBar* FToolBar;
    // Categories are shown expanded unless the user collapsed them (by GUID, which
    // survives every rebuild of the rows).
    QSet<QString> FCollapsed;
    console::TCategoryItem FFocused;
    bool FRebuilding = false;
    std::function<void()> FOnChange;
};

} // namespace ui
