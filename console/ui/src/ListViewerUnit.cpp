/*
 * Shows list payloads as a table of index/value rows, one per parsed entry. ShowText parses the
 * text and hands the entries to the model in one reset. A checkable action shows or hides the
 * index column; Init reads its state from the config and Done writes it back. Copy puts the
 * selected values, in grid order, on the clipboard.
 */
#include "ui/ListViewerUnit.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTableView>

#include "console/ConfigUnit.h"
#include "console/UtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ListViewer");

namespace ui {

class TListModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetEntries(std::vector<console::TListEntry> entries) {
        VL_METHOD();
        beginResetModel();
        FEntries = std::move(entries);
        endResetModel();
    }
    // No bounds check here, so row must lie inside FEntries.
    const console::TListEntry& Entry(int row) const {
        VL_METHOD();
        return FEntries[size_t(row)];
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(FEntries.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        const console::TListEntry& entry = Entry(index.row());
        // Column 0 shows the entry's Index field as a number and column 1 its Value; only the
        // display and tooltip roles have data.
        return index.column() == 0 ? QVariant(QString::number(entry.Index)) : QVariant(entry.Value);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("Index") : QStringLiteral("Value");
    }

private:
    std::vector<console::TListEntry> FEntries;
};

TListViewer::TListViewer(QWidget* parent) : TGridViewer(parent) {
    VL_METHOD();
    AddSaveAndCopy(QStringLiteral("Save|Save values to a file"), QStringLiteral("Copy|Copy selected entries to clipboard"),
                   QStringLiteral("Save Text File"), QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*"),
                   QStringLiteral(".txt"));
    FShowItemIndex = AddAction(QStringLiteral("acShowItemIndex"), QStringLiteral("Show Item Index"),
                               QStringLiteral("Show Item Index|Show the item index for each list entry"),
                               [this] { ApplyShowItemIndex(); });
    // Its checked state is the setting for the index column.
    FShowItemIndex->setCheckable(true);
    FTable = new QTableView(this);
    FModel = new TListModel(FTable);
    FTable->setModel(FModel);
    // Both headers are hidden; the horizontal one still stretches the last column across the view.
    FTable->horizontalHeader()->hide();
    FTable->verticalHeader()->hide();
    FTable->setShowGrid(false);
    FTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTable->setWordWrap(false);
    // The index column keeps 50 pixels and the value column takes the rest.
    FTable->setColumnWidth(0, 50);
    FTable->horizontalHeader()->setStretchLastSection(true);
    SetGrid(FTable);
}

TListViewer::~TListViewer() = default;

void TListViewer::Init() {
    VL_METHOD();
    // This viewer takes viewer ID 2 only.
    FViewerIdStart = 2;
    FViewerIdEnd = 2;
    const console::TConfigFile* config = Settings();
    // Without a config, or with the option unset, the index column starts hidden.
    FShowItemIndex->setChecked(config && config->GetBooleanOption(QStringLiteral("ListViewer"),
                                                                 QStringLiteral("ShowItemIndex"), false));
    // Applied here so the column matches the restored state from the start.
    ApplyShowItemIndex();
    UpdateStatus();
    if (config)
        UpdateFont(*config);
}

void TListViewer::Done() {
    VL_METHOD();
    if (console::TConfigFile* config = Settings())
        config->SetBooleanOption(QStringLiteral("ListViewer"), QStringLiteral("ShowItemIndex"), FShowItemIndex->isChecked());
}

void TListViewer::ApplyShowItemIndex() {
    VL_METHOD();
    // Column 0 is the index column, so unchecking the action hides it.
    FTable->setColumnHidden(0, !FShowItemIndex->isChecked());
}

bool TListViewer::IndexColumnShown() const {
    VL_METHOD();
    return !FTable->isColumnHidden(0);
}

void TListViewer::ShowText(const QString& text) {
    VL_METHOD();
    FModel->SetEntries(console::ParseListPayload(text));
}

void TListViewer::ClearRows() {
    VL_METHOD();
    FModel->SetEntries({});
}

void TListViewer::UpdateStatus() {
    VL_METHOD();
    SetStatus(QStringLiteral("Items: ") + console::TUtils::FormatDisplayNumber(FModel->rowCount()));
}

QString TListViewer::SelectionText() const {
    VL_METHOD();
    QString text;
    // Copies values only, each ending in CRLF, with rows in grid order because SelectedRows sorts
    // them.
    for (int row : SelectedRows())
        text += FModel->Entry(row).Value + QStringLiteral("\r\n");
    return text;
}

void TListViewer::CopyToClipboard() {
    VL_METHOD();
    const QString text = SelectionText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TListViewer::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    ApplyFontArea(config, QStringLiteral("Viewer_List"));
}

} // namespace ui
