// The inspector viewer (viewer id 4): named groups of name and value rows.
#pragma once

#include "console/ViewerPayloadUnit.h"
#include "ui/GridViewerUnit.h"

class QTreeView;

namespace ui {

class TInspectorModel;

class TInspectorViewer final : public TGridViewer {
    Q_OBJECT
public:
    explicit TInspectorViewer(QWidget* parent = nullptr);
    ~TInspectorViewer() override;
    void Init() override;
    void CopyToClipboard() override;
    void UpdateFont(const console::TConfigFile& config) override;
    // The clipboard text of Copy for the current row.
    QString SelectionText() const;
    QTreeView* Tree() const { return FTree; }

private:
    void ShowText(const QString& text) override;
    void ClearRows() override;

    QTreeView* FTree;
    TInspectorModel* FModel;
};

} // namespace ui
