// Grid mode of the selection viewer: a data-aware grid of rows over the table, each row
// with the absolute row number on its left and a hidden "Open" button on its right. The
// layout loader always picks card mode, so the console never shows the grid.
#pragma once

#include <QString>
#include <cstdint>

#include "cloud/VirtualFileLayoutUnit.h"

namespace cloud {

// Rows of a grid of that height: height ÷ card height (0 without a positive card height).
int32_t GridRowCount(int32_t height, int32_t cardHeight);

// The left cell of the page's row (1-based): (page − 1) × page size + row, blank outside
// 1 .. the item count.
QString GridRowNumberText(const TVirtualFileViewer& root, int32_t row);

// The right cell's button, hidden.
inline const QString kGridOpenButtonCaption = QStringLiteral("Open");

// A grid cell bound to one field of the table: it shows that field of the source's
// current record.
class TVirtualFileGridItemContainer {
public:
    const TVirtualFileCursor* DataSource() const { return FDataSource; }
    void SetDataSource(const TVirtualFileCursor* value) { FDataSource = value; }
    const QString& DataField() const { return FDataField; }
    void SetDataField(const QString& value) { FDataField = value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    // The field's text while bound to a known field with a current record, else the
    // caption set.
    QString Caption() const;
    void SetCaption(const QString& value) { FCaption = value; }

private:
    const TVirtualFileCursor* FDataSource = nullptr;
    QString FDataField;
    bool FReadOnly = true;
    QString FCaption;
};

} // namespace cloud
