/*
 * Shows watches in a tool box with two tabs: Latest, which lists the rows of a TLatestWatches list
 * and bolds the changed ones, and Selected, which lists the watches filled in for one log entry.
 * Each tab's tree view reads its list through its own table model. The Latest model registers
 * itself as the list's listener and keeps views' persistent indexes in step across sorts.
 * SetWatches attaches the Latest list to a watch manager and subscribes to its clear event, and a
 * 500 ms timer calls ExpireMarks on that list. Init and Done load and store the active tab and
 * first-column widths.
 */
#include "ui/WatchesToolBoxUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "console/ConfigUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelPageControlUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("WatchesToolBox");

namespace ui {

namespace {

const QString kSection = QStringLiteral("Watches");

// Both models share this: only horizontal display headers have text, with section 0 as "Name" and
// any other section as "Value".
QVariant Header(int section, Qt::Orientation orientation, int role) {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Name") : QStringLiteral("Value");
}

// Column 0 shows the watch's name and any other column shows its value, both streamlined for
// display.
QVariant WatchText(const console::TWatch& watch, int column) {
    return console::TUtils::StreamlineDisplayString(column == 0 ? watch.Name() : watch.Value());
}

} // namespace

TLatestWatchesModel::TLatestWatchesModel(console::TLatestWatches& list, QObject* parent)
    : QAbstractTableModel(parent), FList(list) {
    VL_METHOD();
    // The tool box's destructor sets the listener back to nullptr, so the list stops reaching this
    // model.
    FList.SetListener(this);
}

QVariant TLatestWatchesModel::data(const QModelIndex& index, int role) const {
    // A row at or past Count yields an empty value rather than indexing the list.
    if (!index.isValid() || index.row() >= FList.Count())
        return {};
    const console::TLatestWatches::TRow& row = FList.Row(index.row());
    if (role == Qt::DisplayRole)
        return WatchText(*row.Watch, index.column());
    // A changed row is bold in both columns.
    if (role == Qt::FontRole && row.Changed) {
        QFont font;
        font.setBold(true);
        return font;
    }
    return {};
}

QVariant TLatestWatchesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return Header(section, orientation, role);
}

// Each persistent index is paired with a pointer to the row it shows, so AfterSort can find that
// row's new position. This relies on Row references staying valid while the list reorders.
void TLatestWatchesModel::BeforeSort() {
    VL_METHOD();
    // The layout change is announced before the persistent indexes are read, so views hold their
    // state for the change.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    FPersistent = persistentIndexList();
    FPersistentRows.clear();
    for (const QModelIndex& index : FPersistent)
        FPersistentRows.push_back(&FList.Row(index.row()));
}

void TLatestWatchesModel::AfterSort() {
    VL_METHOD();
    QModelIndexList moved;
    for (qsizetype i = 0; i < FPersistent.size(); ++i)
        moved.append(index(FPersistentRows[static_cast<size_t>(i)]->Index, FPersistent[i].column()));
    changePersistentIndexList(FPersistent, moved);
    FPersistent.clear();
    FPersistentRows.clear();
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TLatestWatchesModel::RowsChanged(int first, int last) {
    VL_METHOD();
    // Name, value and boldness can all change, so the range spans both columns and both roles.
    Q_EMIT dataChanged(index(first, 0), index(last, 1), {Qt::DisplayRole, Qt::FontRole});
}

QVariant TSelectedWatchesModel::data(const QModelIndex& index, int role) const {
    // Selected rows have no change mark, so only the display role is answered.
    if (!index.isValid() || index.row() >= FList.Count() || role != Qt::DisplayRole)
        return {};
    return WatchText(*FList.Watch(index.row()), index.column());
}

QVariant TSelectedWatchesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return Header(section, orientation, role);
}

TWatchesToolBox::TWatchesToolBox(QWidget* parent) : TToolBoxBaseFrame(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("WatchesToolBox"));
    SetHelpContext(64);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FPageControl = new inhouse::TOstrelPageControl(this);
    FPageControl->setObjectName(QStringLiteral("PageControl"));
    FPageControl->SetUseControls(false);
    layout->addWidget(FPageControl);

    // Builds one tab holding a flat tree view, stores the sheet through the reference parameter
    // and returns the tree.
    const auto page = [this](const QString& caption, const QString& name, QAbstractItemModel* model,
                             inhouse::TOstrelTabSheet*& sheet) {
        sheet = new inhouse::TOstrelTabSheet;
        sheet->setObjectName(name + QStringLiteral("Tab"));
        sheet->SetTabCaption(caption);
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        auto* tree = new QTreeView(sheet);
        tree->setObjectName(name + QStringLiteral("Tree"));
        tree->setModel(model);
        tree->setRootIsDecorated(false);
        tree->setItemsExpandable(false);
        SetUpList(tree);
        // This width is a default; Init replaces it with the stored width.
        tree->setColumnWidth(0, 100);
        sheetLayout->addWidget(tree);
        FPageControl->AddPage(sheet);
        return tree;
    };
    // The models exist before the pages because each page hands its model to its tree.
    FLatestModel = new TLatestWatchesModel(FLatest, this);
    FSelectedModel = new TSelectedWatchesModel(FSelected, this);
    FLatestTree = page(QStringLiteral("Latest"), QStringLiteral("Latest"), FLatestModel, FLatestTab);
    FSelectedTree =
        page(QStringLiteral("Selected"), QStringLiteral("Selected"), FSelectedModel, FSelectedTab);
    // Tab 0 is Latest and tab 1 is Selected; PageChanged, ShowWatchesForLogEntry and
    // CopyToClipboard rely on these positions.
    FPageControl->SetActivePageIndex(0);
    FPageControl->SetOnChange([this] { PageChanged(); });

    FTimer = new QTimer(this);
    FTimer->setInterval(500);
    // Runs every 500 ms for as long as the tool box exists.
    connect(FTimer, &QTimer::timeout, this, [this] { FLatest.ExpireMarks(); });
    FTimer->start();
}

TWatchesToolBox::~TWatchesToolBox() {
    VL_METHOD();
    // The change handler goes first, then SetWatches(nullptr) unsubscribes and detaches, and only
    // then is the listener dropped.
    FPageControl->SetOnChange(nullptr);
    SetWatches(nullptr);
    FLatest.SetListener(nullptr);
}

void TWatchesToolBox::SetWatches(console::TWatchManager* watches) {
    VL_METHOD();
    // The handler is built the same way for Add and Remove so that Remove matches the earlier Add.
    const auto cleared = inhouse::TEventHandler::Of<&TWatchesToolBox::StoreCleared>(this);
    if (FWatches)
        FWatches->OnClear().Remove(cleared);
    // Both lists are emptied before the manager changes, so no row keeps a watch from the old
    // manager.
    Clear();
    FLatest.Detach();
    FWatches = watches;
    if (watches) {
        FLatest.Attach(*watches);
        watches->OnClear().Add(cleared);
    }
}

void TWatchesToolBox::StoreCleared(void*, inhouse::TEventArgs&) {
    VL_METHOD();
    // The Selected rows refer to watches about to go.
    FSelectedModel->BeginReset();
    FSelected.Clear();
    FSelectedModel->EndReset();
}

void TWatchesToolBox::Clear() {
    VL_METHOD();
    FSelectedModel->BeginReset();
    FSelected.Clear();
    FSelectedModel->EndReset();
    FLatest.Clear();
}

int TWatchesToolBox::PageIndex() const {
    return FPageControl->ActivePageIndex();
}

void TWatchesToolBox::SetPageIndex(int index) {
    VL_METHOD();
    // An out-of-range index, such as a stored 5 with two pages, leaves the active tab unchanged.
    if (index >= 0 && index < FPageControl->PageCount())
        FPageControl->SetActivePageIndex(index);
}

void TWatchesToolBox::PageChanged() {
    VL_METHOD();
    // Fills only when Selected is showing and a callback is set; a null entry leaves the current
    // rows.
    if (PageIndex() != 1 || !FOnGetActiveLogEntry)
        return;
    if (const console::TLogEntry* entry = FOnGetActiveLogEntry())
        FillSelected(entry);
}

void TWatchesToolBox::ShowWatchesForLogEntry(const console::TLogEntry* entry) {
    // On the Latest tab the entry is ignored; PageChanged fills Selected when that tab is opened.
    if (PageIndex() == 1)
        FillSelected(entry);
}

void TWatchesToolBox::FillSelected(const console::TLogEntry* entry) {
    VL_METHOD();
    FSelectedModel->BeginReset();
    // Without a manager, Selected is emptied instead of filled.
    if (FWatches)
        FSelected.Fill(*FWatches, entry);
    else
        FSelected.Clear();
    FSelectedModel->EndReset();
}

void TWatchesToolBox::Init(const console::TConfigFile& config) {
    VL_METHOD();
    // Missing options fall back to tab 0 and 100-pixel columns.
    SetPageIndex(config.GetIntegerOption(kSection, QStringLiteral("PageIndex"), 0));
    FLatestTree->setColumnWidth(
        0, config.GetIntegerOption(kSection, QStringLiteral("Latest.Column0.Width"), 100));
    FSelectedTree->setColumnWidth(
        0, config.GetIntegerOption(kSection, QStringLiteral("Selected.Column0.Width"), 100));
}

void TWatchesToolBox::Done(console::TConfigFile& config) {
    VL_METHOD();
    config.SetIntegerOption(kSection, QStringLiteral("PageIndex"), PageIndex());
    config.SetIntegerOption(kSection, QStringLiteral("Latest.Column0.Width"), FLatestTree->columnWidth(0));
    config.SetIntegerOption(kSection, QStringLiteral("Selected.Column0.Width"),
                            FSelectedTree->columnWidth(0));
}

void TWatchesToolBox::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    ApplyAreaFont(config, QStringLiteral("Toolbox_Watches"), FLatestTree);
    ApplyAreaFont(config, QStringLiteral("Toolbox_Watches"), FSelectedTree);
}

void TWatchesToolBox::CopyToClipboard() {
    VL_METHOD();
    // Page 0 copies from Latest; any other page copies from Selected.
    const bool latest = PageIndex() == 0;
    QTreeView* tree = latest ? FLatestTree : FSelectedTree;
    const std::vector<int> rows = SelectedRowNumbers(*tree);
    // An empty selection leaves the clipboard as it was.
    if (rows.empty())
        return;
    std::vector<const console::TWatch*> watches;
    for (int row : rows)
        watches.push_back(latest ? FLatest.Row(row).Watch : FSelected.Watch(row));
    QApplication::clipboard()->setText(console::WatchesCopyText(watches));
}

void TWatchesToolBox::InvalidateTree() {
    VL_METHOD();
    // Repaints the viewports only and sends no model signals.
    FLatestTree->viewport()->update();
    FSelectedTree->viewport()->update();
}

} // namespace ui
