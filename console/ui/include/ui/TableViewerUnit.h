// The table viewer (viewer id 5): comma-separated rows under a header line.
#pragma once

#include "console/ViewerPayloadUnit.h"
#include "ui/GridViewerUnit.h"

class QTableView;

namespace ui {

class TTableModel;

class TTableViewer final : public TGridViewer {
    Q_OBJECT
public:
    explicit TTableViewer(QWidget* parent = nullptr);
    ~TTableViewer() override;
    void Init() override;
    void CopyToClipboard() override;
    void UpdateFont(const console::TConfigFile& config) override;
    QString SelectionText() const;
    QTableView* Table() const { return FTable; }

private:
    // These override TGridViewer's virtual members and are private here, so they are reached
    // through a TGridViewer reference or from inside this class, never through a TTableViewer one.
    void ShowText(const QString& text) override;
    void ClearRows() override;
    void UpdateStatus() override;

    // The rows show in this table view, backed by the TTableModel in FModel.
    QTableView* FTable;
    TTableModel* FModel;
};

} // namespace ui
