/*
 * A grid viewer that shows a log entry's table payload. ShowText parses the text into a
 * TTablePayload, resets the model with it and sizes the columns from the payload's measures
 * against the viewport width. Copy turns the selected rows into comma-separated lines for the
 * clipboard, and saving as CSV is set up through AddSaveAndCopy.
 */
#include "ui/TableViewerUnit.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTableView>

#include "console/ConfigUnit.h"
#include "console/UtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("TableViewer");

namespace ui {

// A read-only, flat model over one TTablePayload, in which the display and tooltip roles show the
// same field.
class TTableModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetTable(console::TTablePayload table) {
        VL_METHOD();
        // The reset brackets the swap so the views drop every index into the old table.
        beginResetModel();
        FTable = std::move(table);
        endResetModel();
    }
    const console::TTablePayload& Table() const {
        VL_METHOD();
        return FTable;
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // A valid parent gets 0 rows and columns, which keeps the table flat.
        return parent.isValid() ? 0 : FTable.RowCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : FTable.ColumnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        return FTable.Field(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Only horizontal headers get a caption, and any section past the column count gets none.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= FTable.ColumnCount())
            return {};
        return FTable.Header()[section];
    }

private:
    console::TTablePayload FTable;
};

TTableViewer::TTableViewer(QWidget* parent) : TGridViewer(parent) {
    VL_METHOD();
    AddSaveAndCopy(QStringLiteral("Save|Save values to a CSV file"), QStringLiteral("Copy|Copy selected entry to clipboard"),
                   QStringLiteral("Save CSV File"), QStringLiteral("CSV Files (*.csv)|*.csv|All Files (*.*)|*.*"),
                   QStringLiteral(".csv"));
    FTable = new QTableView(this);
    // The model is owned by the table view, so it is freed with the view.
    FModel = new TTableModel(FTable);
    FTable->setModel(FModel);
    FTable->verticalHeader()->hide();
    FTable->horizontalHeader()->setSectionsClickable(false);
    FTable->horizontalHeader()->setHighlightSections(false);
    FTable->horizontalHeader()->setSectionsMovable(false);
    FTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTable->setWordWrap(false);
    // A double-click on a divider fits the column to its contents in sight.
    FTable->horizontalHeader()->setResizeContentsPrecision(100);
    SetGrid(FTable);
}

TTableViewer::~TTableViewer() = default;

void TTableViewer::Init() {
    VL_METHOD();
    FViewerIdStart = 5;
    FViewerIdEnd = 5;
    UpdateStatus();
    if (const console::TConfigFile* config = Settings())
        UpdateFont(*config);
}

void TTableViewer::ShowText(const QString& text) {
    VL_METHOD();
    FModel->SetTable(console::TTablePayload::Parse(text));
    const QFontMetrics metrics(FTable->font());
    // A measure of n letters is turned into the width of n 'W's in the table's font; for example,
    // 3 becomes the advance of "WWW".
    const std::vector<int> widths = console::TableColumnWidths(
        FModel->Table().Measures(), FTable->viewport()->width(),
        [&metrics](int letters) { return metrics.horizontalAdvance(QString(letters, u'W')); });
    // Any columns beyond the returned widths keep their current width.
    for (size_t c = 0; c < widths.size(); ++c)
        FTable->setColumnWidth(int(c), widths[c]);
}

void TTableViewer::ClearRows() {
    VL_METHOD();
    // An empty payload clears both the rows and the headers.
    FModel->SetTable({});
}

void TTableViewer::UpdateStatus() {
    VL_METHOD();
    // The count comes from the model, so it shows 0 after ClearRows.
    SetStatus(QStringLiteral("Rows: ") + console::TUtils::FormatDisplayNumber(FModel->rowCount()));
}

QString TTableViewer::SelectionText() const {
    VL_METHOD();
    QString text;
    for (int row : SelectedRows())
        text += FModel->Table().RowAsCommaText(row) + QStringLiteral("\r\n");
    return text;
}

void TTableViewer::CopyToClipboard() {
    VL_METHOD();
    const QString text = SelectionText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TTableViewer::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    ApplyFontArea(config, QStringLiteral("Viewer_Table"));
}

} // namespace ui
