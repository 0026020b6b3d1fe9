// The common frame of every toolbox (the content of one dock panel of the main window),
// and what the toolboxes' lists share.
//
// Contract: the main window creates a toolbox, calls Init once the settings exist and Done
// before it shuts down (a toolbox keeps its column widths and pages there), UpdateFont when
// the font settings change and InvalidateTree after the time settings changed. The popup
// menu handed in is not owned and opens on a right-button release over the list.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "console/SelectionUnit.h"
#include "console/ViewRowsUnit.h"

class QAction;
class QAbstractItemView;
class QTreeView;

namespace console {
class TConfigFile;
class TView;
} // namespace console

namespace ui {

class TToolBoxBaseFrame : public QWidget {
    Q_OBJECT
public:
    explicit TToolBoxBaseFrame(QWidget* parent = nullptr);

    // Loads the settings; Done stores them.
    virtual void Init(const console::TConfigFile& config) { (void)config; }
    virtual void Done(console::TConfigFile& config) { (void)config; }
    // Takes the font of its font area.
    virtual void UpdateFont(const console::TConfigFile& config) { (void)config; }
    // The main window's Copy while this toolbox is active.
    virtual void CopyToClipboard() {}
    // Repaints, so that time texts follow changed settings.
    virtual void InvalidateTree() { update(); }

    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    int HelpContext() const { return FHelpContext; }
    // A pointer the owner keeps with the toolbox; not owned.
    void* Data() const { return FData; }
    void SetData(void* data) { FData = data; }
    // The actions the toolbox's own tool bar shows (none by default).
    const QList<QAction*>& ActionList() const { return FActionList; }

protected:
    void SetHelpContext(int context) { FHelpContext = context; }
    void SetActionList(const QList<QAction*>& actions) { FActionList = actions; }
    // A list as every toolbox shows it: no frame, full-row and multi selection, header
    // 40 pixels high with resizable, fixed, unclickable columns, the last one taking the
    // remaining width, uniform rows, the full text of a clipped cell as its tooltip, and
    // the popup menu on a right-button release. selectOnPress: any press (else a right
    // press while at most one row is selected) makes the row under the mouse the only
    // selected one.
    void SetUpList(QTreeView* tree, bool selectOnAnyPress = false);
    // The selected rows' numbers, ascending.
    static std::vector<int> SelectedRowNumbers(const QTreeView& tree);
    // An image of the console's resources in the set of the appearance's style; after each
    // appearance change ImagesChanged runs.
    static QIcon ToolBoxIcon(const QString& resourcePath);
    void FollowAppearance();
    virtual void ImagesChanged() {}
    void ApplyAreaFont(const console::TConfigFile& config, const QString& area, QTreeView* tree);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QMenu> FPopupMenu;
    int FHelpContext = 0;
    void* FData = nullptr;
    QList<QAction*> FActionList;
};

// A toolbox that shows something of the entry selected in the active view, read from the
// view's rows: it shows the view's focused row when the handed-over entry is that row's,
// else nothing.
class TViewFollowerToolBox : public TToolBoxBaseFrame, public console::ISelectionFollower {
    Q_OBJECT
public:
    using TToolBoxBaseFrame::TToolBoxBaseFrame;

    // Which view the selected entry is shown in (the active one).
    void SetActiveViewSource(std::function<const console::TView*()> source) {
        FActiveView = std::move(source);
    }
    virtual void ShowRow(const console::TView& view, console::TRowIndex row) = 0;
    virtual void Clear() = 0;

    void ShowLogEntry(console::TLogEntry* entry) override;
    void ShowLogEntryError(console::TLogEntry*, const QString&) override { Clear(); }

private:
    std::function<const console::TView*()> FActiveView;
};

// True when the cell's display text does not fit the cell (it shows elided).
bool CellIsClipped(const QAbstractItemView& tree, const QModelIndex& index);
// The full text of a clipped cell as a tooltip (escaped: tooltips take rich text); empty
// for a cell that shows all of its text.
QString CellToolTip(const QAbstractItemView& tree, const QModelIndex& index);

} // namespace ui
