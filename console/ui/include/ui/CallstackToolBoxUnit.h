// The "Call Stack" toolbox: the method entries that enclose the entry selected in the
// active view, innermost first (console::TCallstackChain); a double click asks to jump
// the view to the chosen method entry.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <functional>

#include "console/CallstackChainUnit.h"
#include "ui/ToolBoxBaseUnit.h"

namespace console {
class TView;
}

namespace ui {

class TCallstackModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TCallstackModel(console::TCallstackChain& chain, QObject* parent = nullptr)
        : QAbstractListModel(parent), FChain(chain) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : FChain.Count();
    }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void SetArrow(const QIcon& icon);

private:
    console::TCallstackChain& FChain;
    QIcon FArrow;
};

class TCallstackToolBox final : public TViewFollowerToolBox {
    Q_OBJECT
public:
    explicit TCallstackToolBox(QWidget* parent = nullptr);

    // A row was double-clicked: the view should jump to this method entry.
    void SetOnJumpToLogEntry(std::function<void(const console::TLogEntry&)> h) {
        FOnJumpToLogEntry = std::move(h);
    }

    void ShowRow(const console::TView& view, console::TRowIndex row) override;
    void Clear() override;

    void UpdateFont(const console::TConfigFile& config) override;
    void CopyToClipboard() override;

    QTreeView* Tree() const { return FTree; }
    const console::TCallstackChain& Chain() const { return FChain; }
    // What a double click on the row does.
    void DoubleClicked(const QModelIndex& index);

protected:
    void ImagesChanged() override;

private:
    console::TCallstackChain FChain;
    TCallstackModel* FModel;
    QTreeView* FTree;
    std::function<void(const console::TLogEntry&)> FOnJumpToLogEntry;
};

} // namespace ui
