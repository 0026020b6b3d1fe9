/*
 * Dialog that lets the user edit a tool bar's list of commands. Picking a category fills the
 * command list with that category's shown commands, and the tool bar list mirrors FLayout. Each
 * button changes FLayout first and then refills the lists from it. Tool bar rows keep the layout
 * index of their entry, because entries whose command is missing or hidden get no row, so rows and
 * indices can differ. The dialog's size is read from, and written back to, the Customize section
 * of the config file.
 */
#include "ui/CustomizeUnit.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "console/ConfigUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxBaseUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Customize");

namespace ui {

namespace {

// Every list item keeps its command name under this role.
constexpr int kNameRole = Qt::UserRole;
// Tool bar items also keep their position in FLayout, which differs from their row once hidden
// entries are skipped.
constexpr int kIndexRole = Qt::UserRole + 1;
const QString kSection = QStringLiteral("Customize");
const QString kSeparatorCaption = QStringLiteral("\u2014 Separator \u2014");

// Every list allows one selected item at a time, which SelectedBarItem and the button rules rely
// on.
QListWidget* ListBox(const QString& name, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setIconSize(QSize(16, 16));
    list->setUniformItemSizes(true);
    return list;
}

// Rows without a picture keep their text in line with the others.
QIcon Picture(const TCustomizeCommand& command) {
    if (command.Action && !command.Action->icon().isNull())
        return command.Action->icon();
    // A transparent 16 by 16 pixmap matches the lists' icon size.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

QPushButton* Button(const QString& caption, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // With auto-default off, a focused button here does not become the dialog's default, so Enter
    // still reaches the button box.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Removes mnemonic marks: a single & is dropped and && becomes one &, so Save &As && Close reads
// Save As & Close. A trailing & is dropped as well.
QString CommandCaption(const QString& text) {
    VL_METHOD();
    QString caption;
    caption.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            caption += text[i];
        else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
            caption += text[++i];
    }
    return caption;
}

// The lists are filled last, after every signal is connected, so choosing the first category
// already fills the command list.
TCustomizeForm::TCustomizeForm(console::TConfigFile& config, std::vector<TCustomizeCommand> commands,
                               const console::TBarLayout& bar, QWidget* owner)
    : QDialog(owner), FConfig(config), FCommandList(std::move(commands)), FLayout(bar) {
    VL_METHOD();
    setObjectName(QStringLiteral("CustomizeForm"));
    setWindowTitle(QStringLiteral("Customize"));

    FCategories = ListBox(QStringLiteral("CategoriesListBox"), this);
    FCommands = ListBox(QStringLiteral("CommandsListBox"), this);
    FToolBar = ListBox(QStringLiteral("ToolBarListBox"), this);
    // Each label becomes the buddy of its list, so the label's & key moves focus to the list; the
    // description label gets no buddy.
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* caption = new QLabel(text, this);
        caption->setBuddy(buddy);
        return caption;
    };
    FAddButton = Button(QStringLiteral("&Add >"), QStringLiteral("AddButton"), this);
    FRemoveButton = Button(QStringLiteral("< &Remove"), QStringLiteral("RemoveButton"), this);
    FSeparatorButton = Button(QStringLiteral("Add &Separator"), QStringLiteral("AddSeparatorButton"), this);
    FUpButton = Button(QStringLiteral("Move &Up"), QStringLiteral("MoveUpButton"), this);
    FDownButton = Button(QStringLiteral("Move &Down"), QStringLiteral("MoveDownButton"), this);
    FResetButton = Button(QStringLiteral("R&eset"), QStringLiteral("ResetButton"), this);
    SetHint(FAddButton, QStringLiteral("Add|Put the chosen command on the tool bar behind the chosen item"));
    SetHint(FRemoveButton, QStringLiteral("Remove|Take the chosen item off the tool bar"));
    SetHint(FSeparatorButton, QStringLiteral("Add Separator|Put a separator behind the chosen item"));
    SetHint(FUpButton, QStringLiteral("Move Up|Move the chosen item to the left"));
    SetHint(FDownButton, QStringLiteral("Move Down|Move the chosen item to the right"));
    SetHint(FResetButton, QStringLiteral("Reset|Put back the tool bar's built-in commands"));

    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {FAddButton, FRemoveButton})
        buttons->addWidget(button);
    buttons->addSpacing(12);
    for (QPushButton* button : {FSeparatorButton, FUpButton, FDownButton})
        buttons->addWidget(button);
    buttons->addSpacing(12);
    buttons->addWidget(FResetButton);
    buttons->addStretch(1);

    FDescription = new QLabel(this);
    FDescription->setObjectName(QStringLiteral("DescriptionLabel"));
    FDescription->setTextFormat(Qt::PlainText);
    FDescription->setWordWrap(true);
    FDescription->setMinimumHeight(FDescription->fontMetrics().lineSpacing() * 2);
    FDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* grid = new QGridLayout;
    grid->addWidget(label(QStringLiteral("Ca&tegories:"), FCategories), 0, 0);
    grid->addWidget(label(QStringLiteral("Co&mmands:"), FCommands), 0, 1);
    grid->addWidget(label(QStringLiteral("Main &tool bar:"), FToolBar), 0, 3);
    grid->addWidget(FCategories, 1, 0);
    grid->addWidget(FCommands, 1, 1);
    grid->addLayout(buttons, 1, 2);
    grid->addWidget(FToolBar, 1, 3);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 5);
    grid->setColumnStretch(3, 5);
    grid->setRowStretch(1, 1);

    auto* box = new QDialogButtonBox(this);
    box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("OkButton"));
    box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelButton"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addWidget(label(QStringLiteral("Description:"), nullptr));
    layout->addWidget(FDescription);
    layout->addWidget(box);
    // Uses the size stored when the dialog last closed, or 820 by 480 when none is stored.
    resize(FConfig.GetIntegerOption(kSection, QStringLiteral("Width"), 820),
           FConfig.GetIntegerOption(kSection, QStringLiteral("Height"), 480));

    // Any category change rebuilds the command list.
    connect(FCategories, &QListWidget::currentRowChanged, this, [this] { FillCommands(); });
    connect(FCommands, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            ShowDescription(Command(item->data(kNameRole).toString()));
        UpdateButtons();
    });
    connect(FCommands, &QListWidget::itemDoubleClicked, this, [this] { AddCommand(); });
    connect(FToolBar, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            ShowDescription(Command(item->data(kNameRole).toString()));
        UpdateButtons();
    });
    // A click makes the item current before it selects it: the buttons follow the selection.
    connect(FToolBar, &QListWidget::itemSelectionChanged, this, &TCustomizeForm::UpdateButtons);
    // Tool tip events reach the viewports rather than the lists, so the filter watches the
    // viewports.
    for (QListWidget* list : {FCommands, FToolBar})
        list->viewport()->installEventFilter(this);
    connect(FAddButton, &QPushButton::clicked, this, &TCustomizeForm::AddCommand);
    connect(FRemoveButton, &QPushButton::clicked, this, &TCustomizeForm::RemoveItem);
    connect(FSeparatorButton, &QPushButton::clicked, this, &TCustomizeForm::AddSeparator);
    connect(FUpButton, &QPushButton::clicked, this, [this] { MoveItem(-1); });
    connect(FDownButton, &QPushButton::clicked, this, [this] { MoveItem(1); });
    connect(FResetButton, &QPushButton::clicked, this, &TCustomizeForm::ResetBar);
    // Pictures are refreshed whenever the shared images change, provided the shared module exists.
    if (TSharedDataModule* shared = SharedDataModule())
        connect(shared, &TSharedDataModule::OnImagesChanged, this, &TCustomizeForm::ShowPictures);

    FillCategories();
    // At first no tool bar item is chosen.
    FillToolBar(-1);
    UpdateButtons();
}

// Linear search by name; returns nullptr when no command has that name.
const TCustomizeCommand* TCustomizeForm::Command(const QString& name) const {
    VL_METHOD();
    for (const TCustomizeCommand& command : FCommandList)
        if (command.Name == name)
            return &command;
    return nullptr;
}

bool TCustomizeForm::Shown(const TCustomizeCommand& command) const {
    VL_METHOD();
    // A command with no action counts as shown; one with an action follows that action's
    // visibility.
    return !command.Action || command.Action->isVisible();
}

void TCustomizeForm::FillCategories() {
    VL_METHOD();
    // The action list's categories in their order, any others behind them.
    QStringList categories;
    // A category is listed only if it has at least one shown command. With kCategories File and
    // Edit, and commands in Edit, Tools and File, the list reads File, Edit, Tools.
    for (const QString& category : console::TBarLayout::kCategories)
        for (const TCustomizeCommand& command : FCommandList)
            if (command.Category == category && Shown(command)) {
                categories << category;
                break;
            }
    for (const TCustomizeCommand& command : FCommandList)
        if (!categories.contains(command.Category) && Shown(command))
            categories << command.Category;
    FCategories->addItems(categories);
    // Setting row 0 fires currentRowChanged, which fills the command list.
    FCategories->setCurrentRow(categories.isEmpty() ? -1 : 0);
}

void TCustomizeForm::FillCommands() {
    VL_METHOD();
    // The chosen command is remembered by name and is chosen again if it is in the new category.
    const QString current =
        FCommands->currentItem() ? FCommands->currentItem()->data(kNameRole).toString() : QString();
    const QString category = FCategories->currentItem() ? FCategories->currentItem()->text() : QString();
    FCommands->clear();
    const QColor greyed = palette().color(QPalette::Disabled, QPalette::Text);
    for (const TCustomizeCommand& command : FCommandList) {
        if (command.Category != category || !Shown(command))
            continue;
        auto* item = new QListWidgetItem(command.Caption, FCommands);
        item->setData(kNameRole, command.Name);
        item->setIcon(Picture(command));
        // Commands already on the bar stay listed but greyed, and UpdateButtons keeps Add off for
        // them.
        if (FLayout.Contains(command.Name)) {
            item->setForeground(greyed);
            item->setToolTip(QStringLiteral("On the tool bar"));
        }
        if (command.Name == current)
            FCommands->setCurrentItem(item);
    }
    // Something chosen, so the description tells what the list holds.
    if (!FCommands->currentItem() && FCommands->count() > 0)
        FCommands->setCurrentRow(0);
    UpdateButtons();
}

// selectIndex is an index into FLayout, not a row; -1 leaves nothing chosen.
void TCustomizeForm::FillToolBar(int selectIndex) {
    VL_METHOD();
    FToolBar->clear();
    QListWidgetItem* select = nullptr;
    for (int i = 0; i < FLayout.Count(); ++i) {
        const QString& name = FLayout.Items()[i];
        QListWidgetItem* item = nullptr;
        if (console::TBarLayout::IsSeparator(name)) {
            item = new QListWidgetItem(kSeparatorCaption, FToolBar);
            item->setTextAlignment(Qt::AlignCenter);
        } else if (const TCustomizeCommand* command = Command(name); command && Shown(*command)) {
            item = new QListWidgetItem(command->Caption, FToolBar);
            item->setIcon(Picture(*command));
        } else {
            continue; // nothing shows for it on the bar either
        }
        item->setData(kNameRole, name);
        item->setData(kIndexRole, i);
        // The item at the place asked for, else the last one in front of it.
        if (!select || i <= selectIndex)
            select = item;
    }
    // With entries A, hidden B and C and selectIndex 1, A is chosen; when the first entry is
    // hidden and selectIndex is 0, the first shown item is chosen. Setting the current item also
    // selects it in single selection mode, so SelectedBarItem then reports it.
    if (select && selectIndex >= 0)
        FToolBar->setCurrentItem(select);
    UpdateButtons();
}

void TCustomizeForm::ShowPictures() {
    VL_METHOD();
    // Only icons change; rows, current items and the selection stay as they are.
    for (QListWidget* list : {FCommands, FToolBar})
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            const TCustomizeCommand* command = Command(item->data(kNameRole).toString());
            if (command)
                item->setIcon(Picture(*command));
        }
}

// Chooses a command's category and then the command itself. Returns false when the command is
// unknown or hidden, or when its category is not listed.
bool TCustomizeForm::SelectCommand(const QString& name) {
    VL_METHOD();
    const TCustomizeCommand* command = Command(name);
    if (!command || !Shown(*command))
        return false;
    const QList<QListWidgetItem*> categories = FCategories->findItems(command->Category, Qt::MatchExactly);
    if (categories.isEmpty())
        return false;
    // Changing the category refills the command list through the signal before the search below.
    FCategories->setCurrentItem(categories.first());
    for (int row = 0; row < FCommands->count(); ++row)
        if (FCommands->item(row)->data(kNameRole).toString() == name) {
            FCommands->setCurrentRow(row);
            return true;
        }
    return false;
}

// index is a layout index; -1 clears the choice, and an index with no row leaves the choice as it
// was.
void TCustomizeForm::SelectBarItem(int index) {
    VL_METHOD();
    if (index < 0) {
        FToolBar->setCurrentItem(nullptr);
        FToolBar->clearSelection();
        // Called directly so the buttons update even when nothing was chosen before.
        UpdateButtons();
        return;
    }
    for (int row = 0; row < FToolBar->count(); ++row)
        if (FToolBar->item(row)->data(kIndexRole).toInt() == index) {
            FToolBar->setCurrentRow(row);
            return;
        }
}

// The current item counts only while it is also selected, since it can stay current after
// clearSelection. Returns its layout index, or -1.
int TCustomizeForm::SelectedBarItem() const {
    VL_METHOD();
    const QListWidgetItem* item = FToolBar->currentItem();
    return item && item->isSelected() ? item->data(kIndexRole).toInt() : -1;
}

void TCustomizeForm::AddCommand() {
    VL_METHOD();
    const QListWidgetItem* item = FCommands->currentItem();
    if (!item)
        return;
    const int selected = SelectedBarItem();
    // Inserts behind the chosen bar item, or at the end when none is chosen: with index 2 chosen,
    // the command goes to index 3.
    const int index = selected < 0 ? FLayout.Count() : selected + 1;
    // When Insert refuses, nothing is refilled.
    if (!FLayout.Insert(index, item->data(kNameRole).toString()))
        return;
    FillToolBar(index);
    // The command list is refilled so the new entry turns grey.
    FillCommands();
}

void TCustomizeForm::AddSeparator() {
    VL_METHOD();
    const int selected = SelectedBarItem();
    const int index = selected < 0 ? FLayout.Count() : selected + 1;
    FLayout.Insert(index, console::TBarLayout::kSeparator);
    FillToolBar(index);
}

void TCustomizeForm::RemoveItem() {
    VL_METHOD();
    // With nothing chosen the index is -1 and Remove decides; a false result stops here.
    const int index = SelectedBarItem();
    if (!FLayout.Remove(index))
        return;
    // The item that took its place, else the one before it.
    FillToolBar(index < FLayout.Count() ? index : FLayout.Count() - 1);
    FillCommands();
}

void TCustomizeForm::MoveItem(int delta) {
    VL_METHOD();
    // The neighbour is picked by row so hidden entries are stepped over, and the entry moves to
    // the neighbour's layout index. With rows for indices 0 and 2, moving the first one down moves
    // it from 0 to 2.
    const int row = FToolBar->currentRow();
    const int target = row + delta;
    // Nothing happens when no item is selected or the item is already at that end of the list.
    if (SelectedBarItem() < 0 || target < 0 || target >= FToolBar->count())
        return;
    const int from = FToolBar->item(row)->data(kIndexRole).toInt();
    const int to = FToolBar->item(target)->data(kIndexRole).toInt();
    FLayout.Move(from, to);
    FillToolBar(to);
}

void TCustomizeForm::ResetBar() {
    VL_METHOD();
    FLayout.Reset();
    FillToolBar(-1);
    FillCommands();
}

void TCustomizeForm::UpdateButtons() {
    VL_METHOD();
    const QListWidgetItem* command = FCommands->currentItem();
    FAddButton->setEnabled(command && !FLayout.Contains(command->data(kNameRole).toString()));
    // row is the chosen row, or -1 when nothing is selected; Up needs a row above it and Down
    // needs a row below it.
    const int row = SelectedBarItem() < 0 ? -1 : FToolBar->currentRow();
    FRemoveButton->setEnabled(row >= 0);
    FUpButton->setEnabled(row > 0);
    FDownButton->setEnabled(row >= 0 && row + 1 < FToolBar->count());
    // Reset stays off while IsBuiltIn holds.
    FResetButton->setEnabled(!FLayout.IsBuiltIn());
}

void TCustomizeForm::ShowDescription(const TCustomizeCommand* command) {
    VL_METHOD();
    FDescription->setText(command ? command->Description : QString());
}

bool TCustomizeForm::eventFilter(QObject* watched, QEvent* event) {
    // Only tool tip events on the two lists' viewports are handled; an empty tip breaks out of the
    // loop and the default handling runs.
    if (event->type() == QEvent::ToolTip)
        for (QListWidget* list : {FCommands, FToolBar})
            if (watched == list->viewport()) {
                // A caption cut short shows whole; otherwise the item's own tip, if any.
                auto* help = static_cast<QHelpEvent*>(event);
                const QString tip = CellToolTip(*list, list->indexAt(help->pos()));
                if (tip.isEmpty())
                    break;
                QToolTip::showText(help->globalPos(), tip, list->viewport());
                // Returning true keeps the default tip from showing over this one.
                return true;
            }
    return QDialog::eventFilter(watched, event);
}

// Runs for OK, Cancel and every other close that goes through done, so the size is stored in each
// case.
void TCustomizeForm::done(int result) {
    VL_METHOD();
    FConfig.SetIntegerOption(kSection, QStringLiteral("Width"), width());
    FConfig.SetIntegerOption(kSection, QStringLiteral("Height"), height());
    QDialog::done(result);
}

} // namespace ui
