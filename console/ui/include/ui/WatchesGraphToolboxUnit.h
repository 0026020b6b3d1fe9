// The "Watches Graph" toolbox: the graphed watch names (console::TWatchesGraphEntries)
// listed with their colour, scale, minimum, maximum and average above the graph control
// that plots them over time, divided by a splitter, and a resolution chooser.
//
// Contract: SetWatches attaches the active project's store (none before it goes); the
// entries are the project file's graph block (the project manager is handed Entries()).
// Add, Edit and Delete run the entry dialog and the question through the dialog runner
// and the injectable dialogs. Main thread.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QSize>
#include <functional>
#include <memory>

#include "console/WatchesGraphEntriesUnit.h"
#include "inhouse/OstrelGraphUnit.h"
#include "ui/ToolBoxBaseUnit.h"
#include "ui/ViewEditUnit.h"

class QComboBox;
class QSplitter;
class QToolBar;
class QTreeView;

namespace ui {

class TWatchesGraphEditForm;

// The entries' series in the graph control.
class TWatchesGraphPlot final : public console::IWatchesGraphPlot {
public:
    explicit TWatchesGraphPlot(inhouse::TOstrelGraph& graph) : FGraph(graph) {}
    std::unique_ptr<console::IWatchesGraphSeries> AddSeries(const QString& name,
                                                            varlo::TVlColor color) override;
    void BeginUpdate() override { FGraph.BeginUpdate(); }
    void EndUpdate() override { FGraph.EndUpdate(); }

private:
    inhouse::TOstrelGraph& FGraph;
};

class TWatchesGraphModel final : public QAbstractListModel, public console::TWatchesGraphEntries::IListener {
    Q_OBJECT
public:
    explicit TWatchesGraphModel(console::TWatchesGraphEntries& entries, QObject* parent = nullptr);
    ~TWatchesGraphModel() override;
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : FEntries.Count();
    }
    QVariant data(const QModelIndex& index, int role) const override;

    void BeforeInsert(int row) override { beginInsertRows({}, row, row); }
    void AfterInsert() override { endInsertRows(); }
    void BeforeRemove(int row) override { beginRemoveRows({}, row, row); }
    void AfterRemove() override { endRemoveRows(); }
    void RowsChanged(int first, int last) override { Q_EMIT dataChanged(index(first), index(last)); }

private:
    console::TWatchesGraphEntries& FEntries;
};

class TWatchesGraphToolbox final : public TToolBoxBaseFrame {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 65;
    static constexpr int kAddHelpContext = 66;
    static constexpr int kEditHelpContext = 67;

    explicit TWatchesGraphToolbox(QWidget* parent = nullptr);
    ~TWatchesGraphToolbox() override;

    void SetWatches(console::TWatchManager* watches) { FEntries->SetWatches(watches); }
    console::TWatchesGraphEntries& Entries() { return *FEntries; }
    void BeginUpdate() { FEntries->BeginUpdate(); }
    void EndUpdate() { FEntries->EndUpdate(); }

    void Add();
    void Edit();
    void Delete();
    // Whether a row is selected (the Edit and Delete entry commands then apply).
    bool HasSelection() const;

    bool GraphAutoScroll() const { return FGraph->AutoScroll(); }
    void SetGraphAutoScroll(bool value);
    inhouse::TGraphResolution GraphResolution() const { return FGraph->Resolution(); }
    void SetGraphResolution(inhouse::TGraphResolution resolution);

    void Init(const console::TConfigFile& config) override;
    void Done(console::TConfigFile& config) override;
    void UpdateFont(const console::TConfigFile& config) override;
    void CopyToClipboard() override;
    void InvalidateTree() override;

    void SetGraphPopupMenu(QMenu* menu) { FGraphPopupMenu = menu; }
    // Tests answer the entry dialog here instead of a modal loop.
    void SetDialogRunner(TDialogRunner runner) { FRunner = std::move(runner); }
    // Told when the entry selection changes (the main window's Edit and Delete entry
    // commands follow it) and when auto scroll is switched.
    void SetOnSelectionChanged(std::function<void(bool hasSelection)> handler) {
        FOnSelectionChanged = std::move(handler);
    }
    void SetOnAutoScrollChanged(std::function<void(bool)> handler) {
        FOnAutoScrollChanged = std::move(handler);
    }

    // The toolbox's own Add, Edit and Delete entry commands and its auto scroll switch, on
    // its tool bar (ActionList) and as the list's popup when the window hands in none.
    QAction* AddAction() const { return FAddAction; }
    QAction* EditAction() const { return FEditAction; }
    QAction* DeleteAction() const { return FDeleteAction; }
    QAction* AutoScrollAction() const { return FAutoScrollAction; }

    QTreeView* Tree() const { return FTree; }
    inhouse::TOstrelGraph* Graph() const { return FGraph; }
    QComboBox* ResolutionComboBox() const { return FResolutionComboBox; }
    QSplitter* Splitter() const { return FSplitter; }
    const QIcon& WarningImage() const { return FWarningImage; }
    // The row's rectangle of the warning picture (empty without one).
    QRect WarningRect(const QModelIndex& index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ImagesChanged() override;

private:
    bool RunEntryDialog(TWatchesGraphEditForm& form, const QString& oldName);
    void SelectionChanged();
    void ApplyColors();
    void UpdateRowHeight();

    inhouse::TOstrelGraph* FGraph;
    std::unique_ptr<TWatchesGraphPlot> FPlot;
    std::unique_ptr<console::TWatchesGraphEntries> FEntries;
    TWatchesGraphModel* FModel;
    QTreeView* FTree;
    QSplitter* FSplitter;
    QComboBox* FResolutionComboBox;
    QToolBar* FToolBar;
    QAction* FAddAction;
    QAction* FEditAction;
    QAction* FDeleteAction;
    QAction* FAutoScrollAction;
    QMenu* FOwnPopupMenu;
    QPointer<QMenu> FGraphPopupMenu;
    QIcon FWarningImage;
    QSize FEditFormSize{360, 150};
    TDialogRunner FRunner;
    std::function<void(bool)> FOnSelectionChanged;
    std::function<void(bool)> FOnAutoScrollChanged;
};

} // namespace ui
