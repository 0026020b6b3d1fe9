/*
 * Builds a modal dialog that lists views in a tree and returns the one chosen. It comes in two
 * variants: a flat browse-history list and a category tree used for synchronizing. The base dialog
 * stores each row's view pointer and its insertion index as item data. Subclasses add rows through
 * AddRow and bold the active one with MarkCurrent. Rows without a view act as folders and can
 * never be accepted: the OK button, double-click and done all check that the current row carries a
 * view. The dialog size is read from the given config section under Width and Height and written
 * back on close.
 */
#include "ui/ViewPickerUnit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "console/ConfigUnit.h"
#include "console/EntryEditUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/SharedUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ViewPicker");

namespace ui {

namespace {
// Item data roles: the view pointer stored as void*, and the row's position in FItems, which
// SelectedIndex returns and SetCurrentRow takes.
constexpr int kViewRole = Qt::UserRole;
constexpr int kIndexRole = Qt::UserRole + 1;
} // namespace

TViewPickerForm::TViewPickerForm(console::TConfigFile& config, const QString& section, const QString& caption,
                                 int helpContext, QWidget* owner)
    : QDialog(owner), FConfig(config), FSection(section) {
    VL_METHOD();
    setWindowTitle(caption);
    auto* label = new QLabel(QStringLiteral("Select the view to activate:"), this);
    FViewTree = new QTreeWidget(this);
    FViewTree->setObjectName(QStringLiteral("ViewTree"));
    FViewTree->setHeaderHidden(true);
    FViewTree->setRootIsDecorated(true);
    label->setBuddy(FViewTree);
    auto* buttons =
        TUiUtils::OkCancelHelpButtons(this, [helpContext] { inhouse::ShowHelpContext(helpContext); });
    // UpdateOk dereferences this pointer, so the helper's OK button must carry this object name.
    FOkButton = buttons->findChild<QPushButton*>(QStringLiteral("OkButton"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(FViewTree, 1);
    layout->addWidget(buttons);
    // Without a saved size the dialog opens at 360 by 380; done stores the size back.
    resize(FConfig.GetIntegerOption(FSection, QStringLiteral("Width"), 360),
           FConfig.GetIntegerOption(FSection, QStringLiteral("Height"), 380));
    connect(FViewTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateOk(); });
    connect(FViewTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Double-clicking a folder row does nothing.
        if (item && item->data(0, kViewRole).value<void*>())
            accept();
    });
    // No row is current yet, so OK starts disabled until a view row becomes current.
    UpdateOk();
}

// The new row's index is the count of rows added before it, so the third row gets index 2. A null
// parent puts the row at top level. A null view makes it a folder with the style's directory icon.
// Otherwise the view-type icon comes from the shared image list, when that module exists.
QTreeWidgetItem* TViewPickerForm::AddRow(QTreeWidgetItem* parent, const QString& text, console::TView* view) {
    VL_METHOD();
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FViewTree);
    item->setText(0, text); // item texts are plain text
    item->setData(0, kViewRole, QVariant::fromValue<void*>(view));
    item->setData(0, kIndexRole, static_cast<int>(FItems.size()));
    if (view) {
        if (const TSharedDataModule* shared = SharedDataModule())
            item->setIcon(0, shared->ViewImageList().Icon(console::ViewTypeImageIndex(view->ViewType())));
    } else {
        item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    }
    FItems.push_back(item);
    return item;
}

// A null item, as when no row matched the active view, is ignored.
void TViewPickerForm::MarkCurrent(QTreeWidgetItem* item) {
    VL_METHOD();
    if (!item)
        return;
    QFont bold = item->font(0);
    bold.setBold(true);
    item->setFont(0, bold);
    FViewTree->setCurrentItem(item);
    FViewTree->scrollToItem(item);
}

// Out-of-range indexes, including the -1 that SelectedIndex returns with no selection, leave the
// current row unchanged.
void TViewPickerForm::SetCurrentRow(int index) {
    VL_METHOD();
    if (index >= 0 && index < static_cast<int>(FItems.size()))
        FViewTree->setCurrentItem(FItems[static_cast<size_t>(index)]);
}

int TViewPickerForm::SelectedIndex() const {
    VL_METHOD();
    const QTreeWidgetItem* item = FViewTree->currentItem();
    return item ? item->data(0, kIndexRole).toInt() : -1;
}

console::TView* TViewPickerForm::SelectedView() const {
    VL_METHOD();
    const QTreeWidgetItem* item = FViewTree->currentItem();
    return item ? static_cast<console::TView*>(item->data(0, kViewRole).value<void*>()) : nullptr;
}

void TViewPickerForm::UpdateOk() {
    VL_METHOD();
    FOkButton->setEnabled(SelectedView() != nullptr);
}

void TViewPickerForm::done(int result) {
    VL_METHOD();
    // Acceptance is refused while a folder or nothing is current, so Enter on a category keeps the
    // dialog open. Any close that gets past this check, reject included, saves the size first.
    if (result == Accepted && !SelectedView())
        return;
    FConfig.SetIntegerOption(FSection, QStringLiteral("Width"), width());
    FConfig.SetIntegerOption(FSection, QStringLiteral("Height"), height());
    QDialog::done(result);
}

TBrowseHistoryForm::TBrowseHistoryForm(console::TConfigFile& config,
                                       const std::vector<console::TView*>& views, int current, QWidget* owner)
    : TViewPickerForm(config, QStringLiteral("History"), QStringLiteral("Browse History"), kHelpContext,
                      owner) {
    VL_METHOD();
    setObjectName(QStringLiteral("BrowseHistoryForm"));
    ViewTree()->setRootIsDecorated(false);
    // Rows follow vector order, so row index equals history position. A current value outside the
    // range marks nothing.
    for (size_t i = 0; i < views.size(); ++i) {
        QTreeWidgetItem* item = AddRow(nullptr, views[i]->Title(), views[i]);
        if (static_cast<int>(i) == current)
            MarkCurrent(item);
    }
}

TSynchronizeForm::TSynchronizeForm(console::TConfigFile& config, console::TViewCategory& root,
                                   const console::TView* active, QWidget* owner)
    : TViewPickerForm(config, QStringLiteral("Synchronize"), QStringLiteral("Synchronize"), kHelpContext,
                      owner) {
    VL_METHOD();
    setObjectName(QStringLiteral("SynchronizeForm"));
    std::vector<QTreeWidgetItem*> parents; // the open category at each depth
    QTreeWidgetItem* current = nullptr;
    for (const console::TViewPickerRow& row : console::ViewPickerRows(root)) {
        // Depth-0 rows go at top level. A row at depth n hangs under parents[n-1].
        QTreeWidgetItem* parent = row.Depth > 0 ? parents[static_cast<size_t>(row.Depth - 1)] : nullptr;
        QTreeWidgetItem* item = AddRow(parent, row.Text(), row.View);
        if (!row.View) {
            // A folder at depth n drops the deeper entries and becomes parents[n]. For example, a
            // depth-1 folder after depth 3 trims the stack to one entry, then pushes itself.
            parents.resize(static_cast<size_t>(row.Depth));
            parents.push_back(item);
        }
        if (row.View && row.View == active)
            current = item;
    }
    // Expanding everything before marking lets scrollToItem reach an active view nested in
    // collapsed categories.
    ViewTree()->expandAll();
    MarkCurrent(current);
}

} // namespace ui
