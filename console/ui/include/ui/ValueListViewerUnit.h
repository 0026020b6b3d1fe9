// The value-list viewer (viewer id 3): name and value per payload line.
#pragma once

#include "console/ViewerPayloadUnit.h"
#include "ui/GridViewerUnit.h"

class QTableView;

namespace ui {

class TValueListModel;

// ShowText, ClearRows and UpdateStatus are private overrides, so outside code can reach them only
// through the TGridViewer interface; Init, CopyToClipboard and UpdateFont stay public overrides.
class TValueListViewer final : public TGridViewer {
    Q_OBJECT
public:
    explicit TValueListViewer(QWidget* parent = nullptr);
    ~TValueListViewer() override;
    void Init() override;
    void CopyToClipboard() override;
    void UpdateFont(const console::TConfigFile& config) override;
    QString SelectionText() const;

private:
    void ShowText(const QString& text) override;
    void ClearRows() override;
    void UpdateStatus() override;

    QTableView* FTable;
    // The table's model, whose type is only forward-declared in this header.
    TValueListModel* FModel;
};

} // namespace ui
