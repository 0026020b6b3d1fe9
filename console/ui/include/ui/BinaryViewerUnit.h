// The binary viewer (viewer id 200): the data block as a hex dump (offset, hex, characters)
// in a view of our own that paints only the rows in sight, so 100 MB opens and scrolls at
// once; a range of bytes is selected with the mouse or the keyboard and copied as characters
// or as hex.
#pragma once

#include "ui/ViewerFrameUnit.h"

#include <QAbstractScrollArea>
#include <QByteArray>

namespace ui {

class THexView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit THexView(QWidget* parent = nullptr);

    void SetData(QByteArray data);
    const QByteArray& Data() const { return FData; }
    // The selection, from anchor to caret, both inclusive; empty data selects nothing.
    void SetSelection(int64_t anchor, int64_t caret);
    QByteArray SelectedBytes() const;
    int64_t RowCount() const;
    int64_t FirstVisibleRow() const;
    int RowHeight() const;
    void SetColors(const QColor& background, const QColor& text, const QColor& offsetBackground,
                   const QColor& oddColumns, const QColor& selection);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateScrollBars();
    // The byte under a viewport position, -1 outside the hex and character columns.
    int64_t ByteAt(const QPoint& position) const;
    int CharWidth() const;

    QByteArray FData;
    int64_t FAnchor = -1;
    int64_t FCaret = -1;
    QColor FBackground, FText, FOffsetBackground, FOddColumns, FSelection;
};

class TBinaryViewer final : public TViewerFrame {
    Q_OBJECT
public:
    explicit TBinaryViewer(QWidget* parent = nullptr);
    void Init() override;
    void LoadLogEntry(console::TLogEntry& entry) override;
    void UnloadLogEntry() override;
    void UpdateFont(const console::TConfigFile& config) override;
    THexView* HexEditor() const { return FHexEditor; }
    void Copy();
    void CopyAsHex();

private:
    void ApplyAppearance() override;
    void ShowStatus();

    THexView* FHexEditor;
};

} // namespace ui
