/*
 * Shows a name/value list in a two-column read-only table inside a TGridViewer. ShowText parses a
 * payload into entries and swaps them into TValueListModel with a model reset. Copy takes the
 * selected rows as "Name=Value" lines. The status shows the row count whenever UpdateStatus runs.
 * The font comes from the config area "Viewer_ValueList".
 */
#include "ui/ValueListViewerUnit.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTableView>

#include "console/ConfigUnit.h"
#include "console/UtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ValueListViewer");

namespace ui {

// Flat table model over a vector of entries. Column 0 is the name and column 1 the value, and the
// same text serves as display and tooltip. Only the top level has rows.
class TValueListModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // The begin/end reset pair tells attached views that every row changed, so no stale indexes
    // survive the swap.
    void SetEntries(std::vector<console::TValueEntry> entries) {
        VL_METHOD();
        beginResetModel();
        FEntries = std::move(entries);
        endResetModel();
    }
    // row must lie within 0..rowCount()-1; the index is used without a check.
    const console::TValueEntry& Entry(int row) const {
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
        const console::TValueEntry& entry = Entry(index.row());
        return index.column() == 0 ? entry.Name : entry.Value;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("Name") : QStringLiteral("Value");
    }

private:
    std::vector<console::TValueEntry> FEntries;
};

// The Save and Copy texts use the "short|long" hint form, and the filter string lists
// description/pattern pairs separated by '|'. The first column is 150 pixels wide, and the last
// column stretches to fill the view.
TValueListViewer::TValueListViewer(QWidget* parent) : TGridViewer(parent) {
    VL_METHOD();
    AddSaveAndCopy(QStringLiteral("Save|Save values to a file"), QStringLiteral("Copy|Copy selected entries to clipboard"),
                   QStringLiteral("Save Text File"), QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*"),
                   QStringLiteral(".txt"));
    FTable = new QTableView(this);
    FModel = new TValueListModel(FTable);
    FTable->setModel(FModel);
    FTable->horizontalHeader()->setHighlightSections(false);
    FTable->horizontalHeader()->setSectionsClickable(false);
    FTable->verticalHeader()->hide();
    FTable->setShowGrid(false);
    FTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTable->setWordWrap(false);
    FTable->setColumnWidth(0, 150);
    FTable->horizontalHeader()->setStretchLastSection(true);
    SetGrid(FTable);
}

TValueListViewer::~TValueListViewer() = default;

// The status is set from the current row count. ShowText and ClearRows do not refresh it
// themselves, so the count shown follows only calls to UpdateStatus. The font is applied only when
// settings exist.
void TValueListViewer::Init() {
    VL_METHOD();
    FViewerIdStart = 3;
    FViewerIdEnd = 3;
    UpdateStatus();
    if (const console::TConfigFile* config = Settings())
        UpdateFont(*config);
}

void TValueListViewer::ShowText(const QString& text) {
    VL_METHOD();
    FModel->SetEntries(console::ParseValueListPayload(text));
}

void TValueListViewer::ClearRows() {
    VL_METHOD();
    FModel->SetEntries({});
}

void TValueListViewer::UpdateStatus() {
    VL_METHOD();
    SetStatus(QStringLiteral("Items: ") + console::TUtils::FormatDisplayNumber(FModel->rowCount()));
}

// Builds one "Name=Value\r\n" line per selected row, in the order SelectedRows gives. For example,
// the entry a/1 gives "a=1\r\n". With no selection the result is empty.
QString TValueListViewer::SelectionText() const {
    VL_METHOD();
    QString text;
    for (int row : SelectedRows())
        text += FModel->Entry(row).Name + u'=' + FModel->Entry(row).Value + QStringLiteral("\r\n");
    return text;
}

// An empty selection leaves the clipboard as it was instead of clearing it.
void TValueListViewer::CopyToClipboard() {
    VL_METHOD();
    const QString text = SelectionText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TValueListViewer::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    ApplyFontArea(config, QStringLiteral("Viewer_ValueList"));
}

} // namespace ui
