// The "Details" toolbox: a Name/Value grid of twelve facts about the entry selected in the
// active view (console::TDetailsFacts), following the selection hand-over.
#pragma once

#include <QAbstractTableModel>
#include <functional>

#include "console/DetailsFactsUnit.h"
#include "ui/ToolBoxBaseUnit.h"

namespace console {
class TView;
}

namespace ui {

// A flat two-column table over TDetailsFacts: it keeps no copy, so every row count and cell comes
// from the facts at the time the view asks.
class TDetailsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDetailsModel(console::TDetailsFacts& facts, QObject* parent = nullptr)
        : QAbstractTableModel(parent), FFacts(facts) {}
    // Only the invisible root has rows; a valid parent gets 0, which keeps the table flat for the
    // tree view.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : FFacts.Count();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // An empty reset that makes attached views read every row and cell again after the facts
    // changed in place.
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    // The split form for changes made between the two calls; each BeginReset must be followed by
    // EndReset.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }

private:
    // Held by reference, so the facts must outlive the model.
    console::TDetailsFacts& FFacts;
};

class TDetailsToolBox final : public TViewFollowerToolBox {
    Q_OBJECT
public:
    explicit TDetailsToolBox(QWidget* parent = nullptr);

    // The row's facts with the view's first and last selected rows.
    void ShowRow(const console::TView& view, console::TRowIndex row) override;
    void Clear() override;

    void Init(const console::TConfigFile& config) override;
    void Done(console::TConfigFile& config) override;
    void UpdateFont(const console::TConfigFile& config) override;
    void CopyToClipboard() override;
    void InvalidateTree() override;

    QTreeView* Tree() const { return FTree; }
    const console::TDetailsFacts& Facts() const { return FFacts; }

private:
    int DefaultNameWidth() const;

    console::TDetailsFacts FFacts;
    TDetailsModel* FModel;
    QTreeView* FTree;
};

} // namespace ui
