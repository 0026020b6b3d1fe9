/*
 * A toolbox that lists watches-graph entries in a tree above a graph of their values, split by a
 * vertical splitter. TWatchesGraphEntries holds the entries and draws through TWatchesGraphPlot,
 * whose series wrappers remove their series from the graph when destroyed; TWatchesGraphModel
 * registers as the entries' listener so the tree follows them. TEntryDelegate paints each two-line
 * row with a warning picture for entries with invalid values, and the event filter makes that
 * picture show a tooltip and open help. Add, Edit and Delete run from toolbar and popup actions,
 * and Init and Done load and save auto scroll, resolution, pane height and the edit dialog's size.
 */
#include "ui/WatchesGraphToolboxUnit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "console/ConfigUnit.h"
#include "console/SelfLogHookUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "ui/UiUtilsUnit.h"
#include "ui/WatchesGraphEditUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("WatchesGraphToolBox");

namespace ui {

namespace {

const QString kSection = QStringLiteral("WatchesGraph");
const QString kEditSection = QStringLiteral("WatchesGraphEdit");
// Role carrying a raw pointer to a row's entry, read back by EntryOf.
constexpr int kEntryRole = Qt::UserRole + 1;
// Side in pixels of the warning picture in a row's bottom-right corner.
constexpr int kWarningSize = 24;

// Adapts one graph series to the entries' series interface. It removes FSeries from the graph when
// destroyed, so the graph must still exist then.
class TGraphSeries final : public console::IWatchesGraphSeries {
public:
    TGraphSeries(inhouse::TOstrelGraph& graph, inhouse::TSeries* series) : FGraph(graph), FSeries(series) {
    }
    ~TGraphSeries() override {
        // The series is looked up first and deleted only if the graph still has it.
        const int index = FGraph.IndexOf(FSeries);
        if (index >= 0)
            FGraph.Delete(index);
    }
    void SetLook(const QString& name, varlo::TVlColor color) override {
        FSeries->SetName(name);
        FSeries->SetColor(color);
    }
    void Add(varlo::TVlDateTime time, double value) override {
        FSeries->Add(time, value);
    }
    void Clear() override {
        FSeries->Clear();
    }
    double Scale() const override {
        return FSeries->Scale();
    }

private:
    inhouse::TOstrelGraph& FGraph;
    inhouse::TSeries* FSeries;
};

const console::TWatchesGraphEntry* EntryOf(const QModelIndex& index) {
    // Gives null when the index has no entry data, as for an invalid index.
    return static_cast<const console::TWatchesGraphEntry*>(index.data(kEntryRole).value<void*>());
}

int RowHeight(const QFont& font) {
    // Two text lines, the name with scale and the statistics, plus 8 pixels of margin.
    return 2 * QFontMetrics(font).height() + 8;
}

QRect WarningRectIn(const QRect& row) {
    // Sits 4 pixels from the row's right edge and 2 from its bottom: a row spanning x 0..199 and y
    // 0..49 gives x 172..195 and y 24..47.
    return QRect(row.right() - 4 - kWarningSize + 1, row.bottom() - 2 - kWarningSize + 1, kWarningSize,
                 kWarningSize);
}

// Paints a row in full: swatch, name, scale, statistics and the warning picture.
class TEntryDelegate final : public QStyledItemDelegate {
public:
    TEntryDelegate(const TWatchesGraphToolbox& toolbox, QTreeView& tree)
        : QStyledItemDelegate(&tree), FToolbox(toolbox), FTree(tree) {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The height depends only on the font, which suits the uniform row heights set on the
        // tree.
        return QSize(option.rect.width(), RowHeight(option.font));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const console::TWatchesGraphEntry* entry = EntryOf(index);
        if (!entry)
            return;
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        // Focus comes from the tree, not the row's state, so all selected rows change look
        // together when the list gains or loses focus.
        const bool focused = FTree.hasFocus();
        const TSharedDataModule* shared = SharedDataModule();
        // Selected rows stand out in the palette's highlight while the list has the focus
        // (the texts then in its highlighted text), else in a tint of it that either style shows.
        QColor background = shared ? inhouse::ToQColor(shared->Appearance().ContentBackgroundColor())
                                   : option.palette.base().color();
        QColor tint;
        if (selected) {
            tint = option.palette.highlight().color();
            if (!focused)
                tint.setAlpha(90);
        }
        painter->save();
        painter->fillRect(r, background);
        if (tint.isValid())
            painter->fillRect(r, tint);

        // A 12-pixel-wide bar spanning the row height less 4 pixels at top and bottom.
        const QRect swatch(r.left() + 4, r.top() + 4, 12, r.height() - 8);
        painter->setPen(QColor(173, 169, 144));
        painter->setBrush(inhouse::ToQColor(entry->SwatchColor()));
        painter->drawRect(swatch.adjusted(0, 0, -1, -1));

        const QFontMetrics metrics(option.font);
        painter->setFont(option.font);
        const int lineHeight = metrics.height();
        const int left = r.left() + 22;
        const int right = r.right() - 4;
        QColor nameColor = option.palette.text().color();
        if (selected && focused)
            nameColor = option.palette.highlightedText().color();
        else if (shared)
            nameColor = inhouse::ToQColor(shared->Appearance().FontColor());
        // Details use the highlighted text colour when selected and focused, the name colour when
        // selected without focus, else the disabled text colour.
        const QColor detailColor = selected ? (focused ? option.palette.highlightedText().color() : nameColor)
                                            : option.palette.color(QPalette::Disabled, QPalette::Text);
        const int firstTop = r.top() + 4;
        // The name first; the scale right-aligned at least 26 pixels after it, cut when short of room.
        const QString scale = QStringLiteral("x") + entry->ScaleText();
        const int width = std::max(0, right - left);
        const QString name =
            metrics.elidedText(entry->Name(), Qt::ElideRight,
                               std::max(width / 2, width - metrics.horizontalAdvance(scale) - 26));
        painter->setPen(nameColor);
        painter->drawText(QRect(left, firstTop, width, lineHeight),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        // The scale gets what the elided name leaves less the gap: width 200 and a 90-pixel name
        // leave 84.
        const int scaleRoom = std::max(0, width - metrics.horizontalAdvance(name) - 26);
        painter->setPen(detailColor);
        painter->drawText(QRect(left, firstTop, width, lineHeight),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(scale, Qt::ElideRight, scaleRoom + 1));
        int statsRight = right;
        if (entry->HasInvalidValues()) {
            const QRect warning = WarningRectIn(r);
            FToolbox.WarningImage().paint(painter, warning);
            // The statistics stop 4 pixels before the warning picture.
            statsRight = warning.left() - 4;
        }
        // With a 15-pixel line the row is 38 high, so the second line starts at firstTop + 19 - 12
        // + 2 + 7 = firstTop + 16.
        const int secondTop = firstTop + r.height() / 2 - 12 + 2 + lineHeight / 2;
        painter->drawText(
            QRect(left, secondTop, std::max(0, statsRight - left), lineHeight),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            metrics.elidedText(entry->StatisticsText(), Qt::ElideRight, std::max(0, statsRight - left)));
        // The dotted focus frame appears only on the current row while the tree has the focus.
        if (focused && (option.state & QStyle::State_HasFocus)) {
            painter->setPen(QPen(nameColor, 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

private:
    const TWatchesGraphToolbox& FToolbox;
    QTreeView& FTree;
};

} // namespace

std::unique_ptr<console::IWatchesGraphSeries> TWatchesGraphPlot::AddSeries(const QString& name,
                                                                           varlo::TVlColor color) {
    VL_METHOD();
    // The graph gets a new series, and the returned wrapper deletes it from the graph when
    // destroyed.
    return std::make_unique<TGraphSeries>(FGraph, FGraph.Add(name, color));
}

TWatchesGraphModel::TWatchesGraphModel(console::TWatchesGraphEntries& entries, QObject* parent)
    : QAbstractListModel(parent), FEntries(entries) {
    VL_METHOD();
    FEntries.SetListener(this);
}

// The toolbox lets the entries go first, and they forget their listener then.
TWatchesGraphModel::~TWatchesGraphModel() = default;

QVariant TWatchesGraphModel::data(const QModelIndex& index, int role) const {
    // Rows past the entry count yield an empty value rather than reaching Entry.
    if (!index.isValid() || index.row() >= FEntries.Count())
        return {};
    const console::TWatchesGraphEntry& entry = FEntries.Entry(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.Name();
    case kEntryRole:
        // The const_cast only fits the void pointer; EntryOf reads it back as a const entry.
        return QVariant::fromValue(static_cast<void*>(const_cast<console::TWatchesGraphEntry*>(&entry)));
    default:
        return {};
    }
}

TWatchesGraphToolbox::TWatchesGraphToolbox(QWidget* parent) : TToolBoxBaseFrame(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("WatchesGraphToolbox"));
    SetHelpContext(kHelpContext);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    FResolutionComboBox = new QComboBox(this);
    FResolutionComboBox->setObjectName(QStringLiteral("ResolutionComboBox"));
    FResolutionComboBox->setEditable(false);
    FResolutionComboBox->setMinimumWidth(75);
    SetHint(FResolutionComboBox,
            QStringLiteral("Graph Resolution|Change the resolution of the Watches Graph"));
    bar->addWidget(FResolutionComboBox);
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FToolBar->setIconSize(QSize(16, 16));
    // Creates a named action with a hint, owned by the toolbox.
    const auto action = [this](const char* name, const QString& caption, const QString& hint) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        SetHint(a, hint);
        return a;
    };
    FAddAction = action("AddGraphEntryAction", QStringLiteral("&Add Graph Entry..."),
                        QStringLiteral("Add Graph Entry|Graph a watch"));
    FEditAction = action("EditGraphEntryAction", QStringLiteral("Edit Grap&h Entry..."),
                         QStringLiteral("Edit Graph Entry|Change the watch or colour of the selected entry"));
    FDeleteAction = action("DeleteGraphEntryAction", QStringLiteral("Delete Graph E&ntry"),
                           QStringLiteral("Delete Graph Entry|Stop graphing the selected watches"));
    FAutoScrollAction = action("AutoScrollWatchesGraphAction", QStringLiteral("Auto Scroll &Watches Graph"),
                               QStringLiteral("Auto Scroll Watches Graph|Keep the newest values in sight"));
    FAutoScrollAction->setCheckable(true);
    // Edit and Delete start disabled and follow the selection in SelectionChanged.
    FEditAction->setEnabled(false);
    FDeleteAction->setEnabled(false);
    connect(FAddAction, &QAction::triggered, this, [this] { Add(); });
    connect(FEditAction, &QAction::triggered, this, [this] { Edit(); });
    connect(FDeleteAction, &QAction::triggered, this, [this] { Delete(); });
    connect(FAutoScrollAction, &QAction::toggled, this, [this](bool on) {
        // Only real changes are passed on; SetGraphAutoScroll blocks the action's signals when
        // setting the check mark, so no loop arises.
        if (on != GraphAutoScroll())
            SetGraphAutoScroll(on);
    });
    const QList<QAction*> actions{FAddAction, FEditAction, FDeleteAction, FAutoScrollAction};
    FToolBar->addActions(actions);
    SetActionList(actions);
    FOwnPopupMenu = new QMenu(this);
    // The popup menu has only the three entry actions; auto scroll stays on the toolbar.
    FOwnPopupMenu->addActions({FAddAction, FEditAction, FDeleteAction});
    SetPopupMenu(FOwnPopupMenu);
    bar->addWidget(FToolBar, 1);
    layout->addLayout(bar);

    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName(QStringLiteral("Splitter"));
    FSplitter->setHandleWidth(5);
    FSplitter->setChildrenCollapsible(false);
    layout->addWidget(FSplitter, 1);

    FTree = new QTreeView(FSplitter);
    FTree->setObjectName(QStringLiteral("Tree"));
    FTree->setRootIsDecorated(false);
    FTree->setItemsExpandable(false);
    FTree->setMinimumHeight(50);
    FGraph = new inhouse::TOstrelGraph(FSplitter);
    FGraph->setObjectName(QStringLiteral("Graph"));
    FGraph->setMinimumHeight(50);
    FGraph->SetResolution(inhouse::grSeconds);
    // Time labels follow the configured time format when the shared module exists; otherwise the
    // graph's text is left as it is.
    FGraph->SetOnFormatDateTime([](QString& text, varlo::TVlDateTime time) {
        if (const TSharedDataModule* shared = SharedDataModule())
            text = shared->FormatTimeFromConfig(time);
    });
    // Filtered so a right-click on the graph can open the graph popup menu.
    FGraph->installEventFilter(this);
    FSplitter->addWidget(FTree);
    FSplitter->addWidget(FGraph);
    // The graph pane takes the extra height; the tree starts at 150 pixels against 300.
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setSizes({150, 300});
    // The panes keep 50 pixels each while the splitter is dragged, but the dock may be made
    // lower than both together: the main window's smallest size must not grow with them.
    setMinimumHeight(40);

    // Order matters: the plot wraps the graph, the entries draw through the plot, and the model
    // listens to the entries.
    FPlot = std::make_unique<TWatchesGraphPlot>(*FGraph);
    FEntries = std::make_unique<console::TWatchesGraphEntries>(*FPlot);
    FModel = new TWatchesGraphModel(*FEntries, this);
    FTree->setModel(FModel);
    SetUpList(FTree);
    FTree->setHeaderHidden(true);
    FTree->setUniformRowHeights(true);
    FTree->setItemDelegate(new TEntryDelegate(*this, *FTree));
    FTree->setMouseTracking(true);
    FTree->installEventFilter(this);
    connect(FTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(); });
    // A double-click edits only while something is selected.
    connect(FTree, &QTreeView::doubleClicked, this, [this] {
        if (FEditAction->isEnabled())
            Edit();
    });

    // Combo positions stand for resolution values grSeconds to grDays, which both the index check
    // below and SetGraphResolution rely on.
    for (const char* caption : {"Seconds", "Minutes", "Hours", "Days"})
        FResolutionComboBox->addItem(QString::fromLatin1(caption));
    FResolutionComboBox->setCurrentIndex(0);
    connect(FResolutionComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index <= inhouse::grDays)
            FGraph->SetResolution(static_cast<inhouse::TGraphResolution>(index));
    });

    FollowAppearance();
    ImagesChanged();
}

TWatchesGraphToolbox::~TWatchesGraphToolbox() {
    VL_METHOD();
    // The entries' series leave the graph while it still stands.
    FEntries->SetListener(nullptr);
    FEntries.reset();
}

void TWatchesGraphToolbox::ImagesChanged() {
    VL_METHOD();
    // The warning picture is reloaded and colours applied again, then the tree repaints to show
    // them.
    FWarningImage = ToolBoxIcon(QStringLiteral("logentry/warning"));
    ApplyColors();
    FTree->viewport()->update();
}

void TWatchesGraphToolbox::ApplyColors() {
    VL_METHOD();
    const TSharedDataModule* shared = SharedDataModule();
    // Without a shared module the graph keeps its colours.
    if (!shared)
        return;
    const TAppearanceManager& appearance = shared->Appearance();
    FGraph->SetFooterColor(appearance.FormBackgroundColor());
    FGraph->SetGraphBackgroundColor(appearance.ContentBackgroundColor());
    FGraph->SetGraphLineColor(appearance.FormBackgroundColor());
    FGraph->SetFooterFontColor(appearance.FontColor());
    FGraph->SetGraphFontColor(appearance.FontColor());
    FGraph->update();
}

bool TWatchesGraphToolbox::HasSelection() const {
    VL_METHOD();
    // Guards against a tree that has no selection model.
    return FTree->selectionModel() && FTree->selectionModel()->hasSelection();
}

void TWatchesGraphToolbox::SelectionChanged() {
    VL_METHOD();
    FEditAction->setEnabled(HasSelection());
    FDeleteAction->setEnabled(HasSelection());
    if (FOnSelectionChanged)
        FOnSelectionChanged(HasSelection());
}

// Shared by Add and Edit: restores the last dialog size, hands IsValidName the entry's current
// name (empty when adding), and keeps the dialog's size whether it was accepted or not.
bool TWatchesGraphToolbox::RunEntryDialog(TWatchesGraphEditForm& form, const QString& oldName) {
    VL_METHOD();
    form.resize(FEditFormSize);
    form.SetOnValidateName(
        [this, oldName](const QString& name) { return FEntries->IsValidName(name, oldName); });
    const bool accepted = RunDialog(FRunner, form) == QDialog::Accepted;
    FEditFormSize = form.size();
    return accepted;
}

void TWatchesGraphToolbox::Add() {
    VL_METHOD();
    TWatchesGraphEditForm form(window());
    form.setWindowTitle(QStringLiteral("Add Graph Entry"));
    form.SetHelpContext(kAddHelpContext);
    // Only watches without an entry are offered; the name starts empty and the colour is the one
    // FindNextColor proposes.
    form.SetWatchNames(FEntries->NamesWithoutEntry());
    form.SetWatchName(QString());
    form.SetColorIndex(FEntries->FindNextColor());
    if (!RunEntryDialog(form, QString()))
        return;
    FEntries->AddEntry(form.WatchName(), form.ColorIndex());
}

void TWatchesGraphToolbox::Edit() {
    VL_METHOD();
    const QModelIndex current = FTree->currentIndex();
    // Edit works on the current row only, not the whole selection.
    console::TWatchesGraphEntry* entry = current.isValid() ? &FEntries->Entry(current.row()) : nullptr;
    if (!entry) {
        console::SelfLog("WatchesGraphToolBox", console::skError,
                         QStringLiteral("No graph entry is focused to edit."));
        return;
    }
    TWatchesGraphEditForm form(window());
    form.setWindowTitle(QStringLiteral("Edit Graph Entry"));
    form.SetHelpContext(kEditHelpContext);
    form.SetWatchNames(FEntries->NamesWithoutEntry(entry));
    form.SetWatchName(entry->Name());
    form.SetColorIndex(entry->ColorIndex());
    if (!RunEntryDialog(form, entry->Name()))
        return;
    FEntries->EditEntry(*entry, form.WatchName(), form.ColorIndex());
    FTree->viewport()->update();
}

void TWatchesGraphToolbox::Delete() {
    VL_METHOD();
    // The binary search below relies on these rows being ascending.
    const std::vector<int> rows = SelectedRowNumbers(*FTree);
    if (rows.empty()) {
        console::SelfLog("WatchesGraphToolBox", console::skError,
                         QStringLiteral("No graph entry is selected to delete."));
        return;
    }
    if (inhouse::Dialogs().AskYesNo(inhouse::mtConfirmation,
                                    QStringLiteral("Really delete the selected Watches Graph entries?"),
                                    0) != inhouse::mrYes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The row to select afterwards: the first unselected one after the focused row, else
    // the first unselected one before it.
    const int focused = FTree->currentIndex().isValid() ? FTree->currentIndex().row() : rows.front();
    const auto selected = [&rows](int row) { return std::binary_search(rows.begin(), rows.end(), row); };
    const console::TWatchesGraphEntry* next = nullptr;
    // With rows 0..5, rows 2 and 3 selected and 3 focused, row 4 is picked; if 2, 3, 4 and 5 were
    // selected, the backward search picks row 1.
    for (int row = focused + 1; row < FEntries->Count() && !next; ++row)
        if (!selected(row))
            next = &FEntries->Entry(row);
    for (int row = focused - 1; row >= 0 && !next; --row)
        if (!selected(row))
            next = &FEntries->Entry(row);
    // Entries are collected as pointers before any deletion, since each deletion shifts the row
    // numbers.
    std::vector<console::TWatchesGraphEntry*> doomed;
    for (int row : rows)
        doomed.push_back(&FEntries->Entry(row));
    // Deletions are grouped between BeginUpdate and EndUpdate.
    FEntries->BeginUpdate();
    for (console::TWatchesGraphEntry* entry : doomed)
        FEntries->DeleteEntry(*entry);
    FEntries->EndUpdate();
    if (next) {
        // next is held as a pointer, so its row is looked up again after the deletions.
        const QModelIndex index = FModel->index(FEntries->IndexOf(next));
        FTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        FTree->scrollTo(index);
    }
    SelectionChanged();
    QApplication::restoreOverrideCursor();
}

void TWatchesGraphToolbox::SetGraphAutoScroll(bool value) {
    VL_METHOD();
    FGraph->SetAutoScroll(value);
    // Blocking keeps setChecked from firing the toggled handler back into this method.
    const QSignalBlocker blocker(FAutoScrollAction);
    FAutoScrollAction->setChecked(value);
    if (FOnAutoScrollChanged)
        FOnAutoScrollChanged(value);
}

void TWatchesGraphToolbox::SetGraphResolution(inhouse::TGraphResolution resolution) {
    VL_METHOD();
    FGraph->SetResolution(resolution);
    const QSignalBlocker blocker(FResolutionComboBox);
    // The resolution value doubles as the combo index; blocking keeps the index handler from
    // setting it a second time.
    FResolutionComboBox->setCurrentIndex(resolution);
}

void TWatchesGraphToolbox::Init(const console::TConfigFile& config) {
    VL_METHOD();
    SetGraphAutoScroll(config.GetBooleanOption(kSection, QStringLiteral("AutoScroll"), false));
    int resolution = config.GetIntegerOption(kSection, QStringLiteral("Resolution"), 0);
    // Stored values out of range fall back to 0, the first resolution.
    if (resolution < 0 || resolution > inhouse::grDays)
        resolution = 0;
    SetGraphResolution(static_cast<inhouse::TGraphResolution>(resolution));
    const int treeHeight = std::max(50, config.GetIntegerOption(kSection, QStringLiteral("TreeHeight"), 150));
    // Both panes keep at least 50 pixels: a stored 30 becomes 50, and with a 400-pixel splitter
    // the graph gets 350.
    FSplitter->setSizes({treeHeight, std::max(50, FSplitter->height() - treeHeight)});
    FEditFormSize = QSize(config.GetIntegerOption(kEditSection, QStringLiteral("Width"), 360),
                          config.GetIntegerOption(kEditSection, QStringLiteral("Height"), 150));
}

void TWatchesGraphToolbox::Done(console::TConfigFile& config) {
    VL_METHOD();
    config.SetBooleanOption(kSection, QStringLiteral("AutoScroll"), GraphAutoScroll());
    config.SetIntegerOption(kSection, QStringLiteral("Resolution"), GraphResolution());
    // The tree pane's height, or 150 if the splitter reports no sizes.
    config.SetIntegerOption(kSection, QStringLiteral("TreeHeight"), FSplitter->sizes().value(0, 150));
    config.SetIntegerOption(kEditSection, QStringLiteral("Width"), FEditFormSize.width());
    config.SetIntegerOption(kEditSection, QStringLiteral("Height"), FEditFormSize.height());
}

void TWatchesGraphToolbox::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    // The graph and resolution combo use the system font; only the tree follows the configured
    // area font.
    const QFont systemFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    FGraph->setFont(systemFont);
    FResolutionComboBox->setFont(systemFont);
    ApplyAreaFont(config, QStringLiteral("Toolbox_WatchesGraph"), FTree);
    // The row height depends on the tree font, so rows are laid out again.
    UpdateRowHeight();
}

void TWatchesGraphToolbox::UpdateRowHeight() {
    VL_METHOD();
    // Uniform rows take their height from the delegate's hint again.
    FTree->doItemsLayout();
}

void TWatchesGraphToolbox::CopyToClipboard() {
    VL_METHOD();
    const std::vector<int> rows = SelectedRowNumbers(*FTree);
    // Nothing selected leaves the clipboard unchanged.
    if (rows.empty())
        return;
    std::vector<const console::TWatchesGraphEntry*> entries;
    for (int row : rows)
        entries.push_back(&FEntries->Entry(row));
    QApplication::clipboard()->setText(console::TWatchesGraphEntries::CopyText(entries));
}

void TWatchesGraphToolbox::InvalidateTree() {
    VL_METHOD();
    FTree->viewport()->update();
    FGraph->update();
}

QRect TWatchesGraphToolbox::WarningRect(const QModelIndex& index) const {
    VL_METHOD();
    const console::TWatchesGraphEntry* entry = EntryOf(index);
    // An empty rect is returned when there is no entry or no invalid value, so contains() fails
    // and the handlers below ignore the row.
    if (!entry || !entry->HasInvalidValues())
        return {};
    return WarningRectIn(FTree->visualRect(index));
}

bool TWatchesGraphToolbox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FGraph) {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && FGraphPopupMenu) {
            FGraphPopupMenu->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        return false;
    }
    if (watched == FTree) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Only a plain Delete key deletes; with modifiers the key passes on.
            if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
                Delete();
                return true;
            }
        }
        return false;
    }
    if (watched == FTree->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // The pointing-hand cursor shows only over a row's warning picture.
            const bool overWarning = WarningRect(FTree->indexAt(at)).contains(at);
            if (overWarning)
                FTree->viewport()->setCursor(Qt::PointingHandCursor);
            else
                FTree->viewport()->unsetCursor();
            break;
        }
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(event);
            // The tooltip is shown only over the warning picture; elsewhere the event goes on to
            // the base handler.
            if (WarningRect(FTree->indexAt(help->pos())).contains(help->pos())) {
                QToolTip::showText(help->globalPos(),
                                   QStringLiteral("Some Watches could not be displayed.\r\n"
                                                  "Click here for more information."),
                                   FTree->viewport());
                return true;
            }
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            // Consuming the press keeps the click on the warning from reaching the tree.
            if (mouse->button() == Qt::LeftButton && WarningRect(FTree->indexAt(at)).contains(at)) {
                inhouse::ShowHelpContext(kHelpContext); // the focus stays where it is
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    // Everything not consumed above, including other viewport events, goes to the base frame's
    // filter.
    return TToolBoxBaseFrame::eventFilter(watched, event);
}

} // namespace ui
