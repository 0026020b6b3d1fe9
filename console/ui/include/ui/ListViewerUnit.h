// The list viewer (viewer id 2): one row per payload line, with its index when asked.
#pragma once

#include "console/ViewerPayloadUnit.h"
#include "ui/GridViewerUnit.h"

#include <vector>

class QTableView;

namespace ui {

class TListModel;

class TListViewer final : public TGridViewer {
    Q_OBJECT
public:
    explicit TListViewer(QWidget* parent = nullptr);
    ~TListViewer() override;
    void Init() override;
    void Done() override;
    void CopyToClipboard() override;
    void UpdateFont(const console::TConfigFile& config) override;
    // The clipboard text of Copy.
    QString SelectionText() const;
    bool IndexColumnShown() const;

private:
    void ShowText(const QString& text) override;
    void ClearRows() override;
    void UpdateStatus() override;
    void ApplyShowItemIndex();

    QTableView* FTable;
    TListModel* FModel;
    QAction* FShowItemIndex;
};

} // namespace ui
