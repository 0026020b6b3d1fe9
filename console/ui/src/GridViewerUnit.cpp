/*
 * Base for viewers that show an entry's text payload as rows in a table or tree view. A subclass
 * calls SetGrid with its view and may call AddSaveAndCopy. LoadLogEntry then keeps the raw bytes,
 * decodes them to text and hands it to the subclass's ShowText, while SelectedRows gives copy code
 * the chosen rows in order.
 */
#include "ui/GridViewerUnit.h"

#include <QAction>
#include <QBuffer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>

#include <algorithm>

#include "console/LogEntryUnit.h"
#include "console/UtilsUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("GridViewer");

namespace ui {

TGridViewer::TGridViewer(QWidget* parent) : TViewerFrame(parent) {
    VL_METHOD();
}

void TGridViewer::AddSaveAndCopy(const QString& saveHint, const QString& copyHint, const QString& caption,
                                 const QString& filter, const QString& extension) {
    VL_METHOD();
    // Save writes FOriginalData, the entry's bytes as received, not the text shown in the grid.
    AddAction(QStringLiteral("acSave"), QStringLiteral("Save"), saveHint,
              [this, caption, filter, extension] { SaveBytes(caption, filter, extension, FOriginalData); });
    QAction* copy = AddAction(QStringLiteral("acCopy"), QStringLiteral("Copy"), copyHint, [this] { CopyToClipboard(); });
    PopupMenu()->addAction(copy);
}

void TGridViewer::SetGrid(QAbstractItemView* grid) {
    VL_METHOD();
    FGrid = grid;
    grid->setObjectName(QStringLiteral("Tree"));
    grid->setFrameShape(QFrame::NoFrame);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTextElideMode(Qt::ElideRight);
    // Fixed row heights of one line: the view never measures its rows.
    if (auto* table = qobject_cast<QTableView*>(grid)) {
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // One text line plus 4 pixels; ApplyFontArea recomputes this whenever the font changes.
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    }
    SetContent(grid);
}

void TGridViewer::ApplyFontArea(const console::TConfigFile& config, const QString& area) {
    VL_METHOD();
    // SetGrid must have run first, as FGrid is used without a check.
    QFont font = FGrid->font();
    SetAreaFont(config, area, font);
    FGrid->setFont(font);
    if (auto* table = qobject_cast<QTableView*>(FGrid))
        table->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
}

void TGridViewer::UnloadLogEntry() {
    VL_METHOD();
    ClearRows();
    FOriginalData.clear();
    UpdateStatus();
}

void TGridViewer::LoadLogEntry(console::TLogEntry& entry) {
    VL_METHOD();
    UnloadLogEntry();
    // A data size of zero or less leaves the view empty after the unload above.
    if (entry.DataSize() <= 0)
        return;
    FOriginalData = EntryData(entry);
    ShowText(console::TUtils::DecodeText(FOriginalData));
    UpdateStatus();
}

QList<int> TGridViewer::SelectedRows() const {
    VL_METHOD();
    QList<int> rows;
    if (!FGrid->selectionModel())
        return rows;
    for (const QModelIndex& index : FGrid->selectionModel()->selectedRows())
        rows.append(index.row());
    // selectedRows need not list rows in grid order; sorting makes copies follow the grid, e.g.
    // picking row 5 then row 2 yields 2, 5.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace ui
