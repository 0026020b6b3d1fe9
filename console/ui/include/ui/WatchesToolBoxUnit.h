// The "Watches" toolbox: two pages, "Latest" (every watch name's value received last,
// live; recently changed rows in bold for a second) and "Selected" (the values when the
// entry selected in the active view arrived), over console::TLatestWatches and
// console::TSelectedWatches.
#pragma once

#include <QAbstractTableModel>
#include <functional>

#include "console/SelectionUnit.h"
#include "console/WatchListsUnit.h"
#include "ui/ToolBoxBaseUnit.h"

class QTimer;

namespace inhouse {
class TOstrelPageControl;
class TOstrelTabSheet;
} // namespace inhouse

namespace ui {

// Wraps the live list as a flat two-column table. The list's listener callbacks become Qt's
// begin/end notifications, so each Before call must be followed by its After call before the list
// is changed again.
class TLatestWatchesModel final : public QAbstractTableModel, public console::TLatestWatches::IListener {
    Q_OBJECT
public:
    explicit TLatestWatchesModel(console::TLatestWatches& list, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override {
        // A valid parent means a child row was asked for. The list is flat, so views see no
        // children under any row.
        return parent.isValid() ? 0 : FList.Count();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The list reports a whole inserted range at once. first..last are handed straight to
    // beginInsertRows.
    void BeforeInsert(int first, int last) override { beginInsertRows({}, first, last); }
    void AfterInsert() override { endInsertRows(); }
    void BeforeSort() override;
    void AfterSort() override;
    void RowsChanged(int first, int last) override;
    void BeforeReset() override { beginResetModel(); }
    void AfterReset() override { endResetModel(); }

private:
    console::TLatestWatches& FList;
    // Persistent indexes paired by position with row pointers, held as members so that state
    // outlives a single callback.
    QModelIndexList FPersistent;
    std::vector<const console::TLatestWatches::TRow*> FPersistentRows;
};

// Not a listener: the list cannot notify it. The owner must call BeginReset before the selected
// values are refilled and EndReset after, or views keep the old row count.
class TSelectedWatchesModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSelectedWatchesModel(console::TSelectedWatches& list, QObject* parent = nullptr)
        : QAbstractTableModel(parent), FList(list) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : FList.Count();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }

private:
    console::TSelectedWatches& FList;
};

// As a selection follower, the active view pushes its selected entry in through ShowLogEntry and
// ShowLogEntryError.
class TWatchesToolBox final : public TToolBoxBaseFrame, public console::ISelectionFollower {
    Q_OBJECT
public:
    explicit TWatchesToolBox(QWidget* parent = nullptr);
    ~TWatchesToolBox() override;

    // The active project's store; none detaches (before the store goes).
    void SetWatches(console::TWatchManager* watches);
    // Update bracketing reaches only the Latest list; the Selected page is refilled as a whole
    // instead.
    void BeginUpdate() { FLatest.BeginUpdate(); }
    void EndUpdate() { FLatest.EndUpdate(); }
    void Clear();
    // Fills the Selected page for the entry when that page is shown.
    void ShowWatchesForLogEntry(const console::TLogEntry* entry);
    // Answers the active view's selected entry when the Selected page opens.
    void SetOnGetActiveLogEntry(std::function<const console::TLogEntry*()> h) {
        FOnGetActiveLogEntry = std::move(h);
    }

    void ShowLogEntry(console::TLogEntry* entry) override { ShowWatchesForLogEntry(entry); }
    // On an error the entry and the message are dropped, and the Selected page is filled for a
    // null entry.
    void ShowLogEntryError(console::TLogEntry*, const QString&) override { ShowWatchesForLogEntry(nullptr); }

    void Init(const console::TConfigFile& config) override;
    void Done(console::TConfigFile& config) override;
    void UpdateFont(const console::TConfigFile& config) override;
    void CopyToClipboard() override;
    void InvalidateTree() override;

    int PageIndex() const;
    void SetPageIndex(int index);
    QTreeView* LatestTree() const { return FLatestTree; }
    QTreeView* SelectedTree() const { return FSelectedTree; }
    console::TLatestWatches& Latest() { return FLatest; }
    const console::TSelectedWatches& Selected() const { return FSelected; }
    QTimer* MarkTimer() const { return FTimer; }

private:
    void PageChanged();
    // Has the signature of an event handler taking a sender and arguments.
    void StoreCleared(void* sender, inhouse::TEventArgs& args);
    void FillSelected(const console::TLogEntry* entry);

    // The attached store, or null while detached; it is set through SetWatches.
    console::TWatchManager* FWatches = nullptr;
    console::TLatestWatches FLatest;
    console::TSelectedWatches FSelected;
    TLatestWatchesModel* FLatestModel;
    TSelectedWatchesModel* FSelectedModel;
    inhouse::TOstrelPageControl* FPageControl;
    inhouse::TOstrelTabSheet* FLatestTab;
    inhouse::TOstrelTabSheet* FSelectedTab;
    QTreeView* FLatestTree;
    QTreeView* FSelectedTree;
    QTimer* FTimer;
    // Consulted when the Selected page opens, so that page shows the entry already selected rather
    // than waiting for the next selection change.
    std::function<const console::TLogEntry*()> FOnGetActiveLogEntry;
};

} // namespace ui
