// What the list, value-list, inspector and table viewers share: the grid (a Qt item view
// over a model of the parsed payload, so a payload of 100,000 rows opens at once), the kept
// bytes Save writes and the decoding of the payload.
#pragma once

#include "ui/ViewerFrameUnit.h"

#include <QAbstractItemView>

namespace console {
class TLogEntry;
}

namespace ui {

class TGridViewer : public TViewerFrame {
    Q_OBJECT
public:
    explicit TGridViewer(QWidget* parent = nullptr);

    QAbstractItemView* Grid() const { return FGrid; }
    const QByteArray& OriginalData() const { return FOriginalData; }
    void UnloadLogEntry() override;
    void LoadLogEntry(console::TLogEntry& entry) override;

protected:
    // The Save and Copy actions and the popup; Save writes the kept bytes.
    void AddSaveAndCopy(const QString& saveHint, const QString& copyHint, const QString& caption,
                        const QString& filter, const QString& extension);
    void SetGrid(QAbstractItemView* grid);
    // The decoded payload; the model takes it.
    virtual void ShowText(const QString& text) = 0;
    virtual void ClearRows() = 0;
    virtual void UpdateStatus() {}
    void ApplyFontArea(const console::TConfigFile& config, const QString& area);
    // Selected rows in order.
    QList<int> SelectedRows() const;

    QByteArray FOriginalData;

private:
    QAbstractItemView* FGrid = nullptr;
};

} // namespace ui
