/*
 * Builds the dialogs that edit views and markers. TRuleEditPages creates the Filters, Title
 * Matching and Log Entries tabs that both editors share, and copies their values to and from a
 * TRuleEditState. TMarkerListPage lists a marker manager's markers and opens a nested
 * TMarkerEditForm for each one. TRuleEditorForm is the common dialog with the tabs, the General
 * page and OK/Cancel/Help. TViewEditForm and TMarkerEditForm add their general fields. Callers set
 * the counter, active entry and runner, then Load and run the form. On the first show the rules
 * pass through Suggest. OK validates through a TEditCheck, and a failed check shows its page and
 * focuses the control.
 */
#include "ui/ViewEditUnit.h"

#include <QApplication>
#include <QPixmap>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "console/InstanceCounterUnit.h"
#include "console/MarkerUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelCheckGroupBoxUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "ui/MultiValueUnit.h"
#include "ui/SelectLogEntryTypeUnit.h"
#include "ui/SharedUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ViewEdit");

namespace ui {

using namespace console;

namespace {

// Indexed by the ep page values. Each page gets its entry as object name, and ShowEditCheck finds
// a page by that name, so the order must follow those values.
const char* const kPageNames[] = {"GeneralPage", "TriggerPage", "FiltersPage", "TitleMatchingPage", "LogEntriesPage",
                                  "MarkersPage"};

// Texts for one filter row. Name is the stem of the row's object names.
struct TFieldTexts {
    const char* Caption;
    const char* Name;
    const char* PickHint;
    const char* InvertHint;
};
// One row per TFilterField, in field order. For example, "Session" yields SessionFilterCheckBox,
// SessionComboBox, SessionPickButton and SessionInvertCheckBox.
const TFieldTexts kFieldTexts[kFilterFieldCount] = {
    {"Session:", "Session", "Select sessions", "Invert session filter result"},
    {"Application:", "Application", "Select applications", "Invert application filter result"},
    {"Hostname:", "Hostname", "Select hostnames", "Invert hostname filter result"},
    {"Process ID:", "ProcessId", "Select process IDs", "Invert process ID filter result"},
    {"Thread ID:", "ThreadId", "Select thread IDs", "Invert thread ID filter result"},
};

// Gives an empty icon when no shared data module exists.
QIcon TypeIcon(TLogEntryType type) {
    TSharedDataModule* shared = SharedDataModule();
    return shared ? shared->LogEntryImageList().Icon(LogEntryTypeImageIndex(type)) : QIcon();
}

// Uses the shared colour image list when it holds this index. Otherwise it paints a 16x16 swatch
// from kMarkerPalette with the index clamped into 0..11. The packed colour keeps red in the low
// byte, then green, then blue, so 0x0000FF paints pure red.
QIcon SwatchIcon(int colorIndex) {
    TSharedDataModule* shared = SharedDataModule();
    if (shared && shared->ColorImageList().Count() > colorIndex)
        return shared->ColorImageList().Icon(colorIndex);
    QPixmap pixmap(16, 16);
    const uint32_t color = kMarkerPalette[size_t(std::clamp(colorIndex, 0, 11))].Color;
    pixmap.fill(QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)));
    return QIcon(pixmap);
}

// Flat single-column list, 200 pixels wide, with one item selectable at a time.
QTreeWidget* OneColumnList(const QString& header, const QString& name, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels({header});
    list->setRootIsDecorated(false);
    list->setColumnWidth(0, 200);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

QWidget* Page(const char* name, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QLatin1String(name));
    return page;
}

} // namespace

// The text is shown as plain text, so markup is never interpreted. autoFillBackground is needed
// for the Window colour set below to be painted at all. A lightness under 128 on the 0..255 scale
// counts as a dark palette.
QWidget* HelpPanel(const QString& text, QWidget* parent) {
    VL_METHOD();
    auto* panel = new QLabel(text, parent);
    panel->setObjectName(QStringLiteral("HelpPanel"));
    panel->setTextFormat(Qt::PlainText);
    panel->setWordWrap(true);
    panel->setMargin(8);
    panel->setAutoFillBackground(true);
    QPalette palette = parent->palette();
    // The help colour is a light one: under a dark palette a shade of the base reads better.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    palette.setColor(QPalette::Window, dark ? palette.color(QPalette::Base).lighter(140)
                                            : inhouse::ToQColor(inhouse::TOstrelPlatform::HelpPanelColor()));
    palette.setColor(QPalette::WindowText, dark ? palette.color(QPalette::Text) : QColor(Qt::black));
    panel->setPalette(palette);
    return panel;
}

// Insert calls add and Delete calls remove. The result is true only when the event was consumed,
// so the caller's eventFilter can stop it. Other event types and keys return false untouched.
bool HandleListEditKeys(const QEvent* event, const std::function<void()>& add,
                        const std::function<void()>& remove) {
    VL_METHOD();
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    if (key == Qt::Key_Insert)
        add();
    else if (key == Qt::Key_Delete)
        remove();
    else
        return false;
    return true;
}

// The error box comes first. Then the tab whose object name matches check.Page is made current,
// and the control the callback returns gets focus. A null control leaves focus where it was.
void ShowEditCheck(const TEditCheck& check, QTabWidget* tabs, const std::function<QWidget*(TEditControl)>& control) {
    VL_METHOD();
    inhouse::Dialogs().ShowErrorBox(check.Message);
    if (QWidget* page = tabs->findChild<QWidget*>(QLatin1String(kPageNames[check.Page])))
        tabs->setCurrentWidget(page);
    if (QWidget* widget = control(check.Control))
        widget->setFocus();
}

// ---------------------------------------------------------------------------------------

TRuleEditPages::TRuleEditPages(QWidget* owner, TEditKind kind, TConfigFile* config)
    : QObject(owner), FConfig(config), FHistory(config) {
    // The three pages are built here, as children of owner until a form adds them to its tabs.
    // FHistory is created from config and supplies the title pattern list.
    VL_METHOD();
    FFiltersPage = BuildFilters(owner, kind);
    FTitlePage = BuildTitle(owner, kind);
    FLogEntriesPage = BuildLogEntries(owner, kind);
}

// Each field row gets a check box, an editable combo, a pick button and an Invert box. The lambdas
// capture the field value, not the loop index. NoInsert keeps typed text out of the drop-down
// list. Integer-only fields clean their text on every edit through FixIdText. The closing
// UpdateFieldState sets the initial enabled state, since no toggled signal has fired yet.
QWidget* TRuleEditPages::BuildFilters(QWidget* owner, TEditKind kind) {
    VL_METHOD();
    QWidget* page = Page(kPageNames[epFilters], owner);
    auto* grid = new QGridLayout;
    for (int f = 0; f < kFilterFieldCount; ++f) {
        const TFieldTexts& t = kFieldTexts[f];
        TFieldControls& c = FFields[size_t(f)];
        c.Filter = new QCheckBox(QLatin1String(t.Caption), page);
        c.Filter->setObjectName(QLatin1String(t.Name) + QStringLiteral("FilterCheckBox"));
        c.Values = new QComboBox(page);
        c.Values->setObjectName(QLatin1String(t.Name) + QStringLiteral("ComboBox"));
        c.Values->setEditable(true);
        c.Values->setInsertPolicy(QComboBox::NoInsert);
        c.Values->setMinimumWidth(260);
        c.Pick = new QToolButton(page);
        c.Pick->setObjectName(QLatin1String(t.Name) + QStringLiteral("PickButton"));
        c.Pick->setText(QStringLiteral("..."));
        c.Pick->setToolTip(QLatin1String(t.PickHint));
        c.Invert = new QCheckBox(QStringLiteral("Invert"), page);
        c.Invert->setObjectName(QLatin1String(t.Name) + QStringLiteral("InvertCheckBox"));
        c.Invert->setToolTip(QLatin1String(t.InvertHint));
        grid->addWidget(c.Filter, f, 0);
        grid->addWidget(c.Values, f, 1);
        grid->addWidget(c.Pick, f, 2);
        grid->addWidget(c.Invert, f, 3);
        const auto field = TFilterField(f);
        connect(c.Filter, &QCheckBox::toggled, this, [this, field] { UpdateFieldState(field); });
        connect(c.Pick, &QToolButton::clicked, this, [this, field] { PickValues(field); });
        if (TRuleEditState::IntegerOnly(field))
            connect(c.Values, &QComboBox::editTextChanged, this, [this, field] { FixIdText(field); });
        UpdateFieldState(field);
    }
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(HelpPanel(
        kind == ekAutoViewRule
            ? QStringLiteral("If you enable a filter, only a subset of all Log Entries will be considered by this rule. "
                             "Separate multiple values with commas.")
            : QStringLiteral("Enable these filters to display only a subset of all Log Entries. You can specify "
                             "multiple values for a filter by separating them with commas."),
        page));
    return page;
}

// The title controls live inside a checkable group box, which starts unchecked. The pattern combo
// is filled from the stored history.
QWidget* TRuleEditPages::BuildTitle(QWidget* owner, TEditKind kind) {
    VL_METHOD();
    QWidget* page = Page(kPageNames[epTitleMatching], owner);
    FTitleGroup = new inhouse::TCheckGroupBox(page);
    FTitleGroup->setObjectName(QStringLiteral("TitleMatchingGroupBox"));
    // The check box takes the caption only when the box is wide enough for it: give the
    // box the width of the page first.
    FTitleGroup->resize(560, FTitleGroup->height());
    FTitleGroup->SetCaption(QStringLiteral("Enable title matching"));
    auto* label = new QLabel(QStringLiteral("Pattern:"), FTitleGroup);
    FPattern = new QComboBox(FTitleGroup);
    FPattern->setObjectName(QStringLiteral("PatternComboBox"));
    FPattern->setEditable(true);
    FPattern->setInsertPolicy(QComboBox::NoInsert);
    label->setBuddy(FPattern);
    FInvertTitle = new QCheckBox(QStringLiteral("Invert"), FTitleGroup);
    FInvertTitle->setObjectName(QStringLiteral("InvertTitleCheckBox"));
    FCaseSensitive = new QCheckBox(QStringLiteral("Case sensitive"), FTitleGroup);
    FCaseSensitive->setObjectName(QStringLiteral("CaseSensitiveCheckBox"));
    FRegex = new QCheckBox(QStringLiteral("Regular expression"), FTitleGroup);
    FRegex->setObjectName(QStringLiteral("RegexCheckBox"));
    auto* group = new QVBoxLayout(FTitleGroup);
    group->setContentsMargins(12, 24, 12, 12);
    group->addWidget(label);
    group->addWidget(FPattern);
    group->addWidget(FInvertTitle);
    group->addWidget(FCaseSensitive);
    group->addWidget(FRegex);
    // Focus goes to the pattern only when the box becomes checked while the page is on screen.
    // Focusing a hidden page's widget would move focus away from the visible tab.
    FTitleGroup->SetOnCheckBoxClick([this, page] {
        if (FTitleGroup->Checked() && page->isVisible())
            FPattern->setFocus();
    });
    FTitleGroup->SetChecked(false);
    ReloadTitleHistory();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(FTitleGroup);
    layout->addStretch();
    layout->addWidget(HelpPanel(
        kind == ekAutoViewRule
            ? QStringLiteral("Only the Log Entries whose titles meet the specified condition are considered by this "
                             "rule if you activate the title matching.")
            : QStringLiteral("Limit the view to Log Entries whose titles meet the specified condition. You can use "
                             "regular expressions and invert the match result."),
        page));
    return page;
}

// The radio captions depend on the edit kind, and "hide" is the default. The page filters key
// events of the type list so Insert and Delete add and remove types. Markers get no help panel.
// The final UpdateTypeButtons disables Delete, because the list starts without a selection.
QWidget* TRuleEditPages::BuildLogEntries(QWidget* owner, TEditKind kind) {
    VL_METHOD();
    QWidget* page = Page(kPageNames[epLogEntries], owner);
    const char* hide = kind == ekView ? "Hide the following Log Entries" : "Ignore the following Log Entries";
    const char* only = kind == ekView     ? "Only show the following Log Entries"
                       : kind == ekMarker ? "Only mark the following Log Entries"
                                          : "Only include the following Log Entries";
    FHideTypes = new QRadioButton(QLatin1String(hide), page);
    FHideTypes->setObjectName(QStringLiteral("HideTypesRadioButton"));
    FOnlyTypes = new QRadioButton(QLatin1String(only), page);
    FOnlyTypes->setObjectName(QStringLiteral("OnlyTypesRadioButton"));
    FHideTypes->setChecked(true);
    FTypeList = OneColumnList(QStringLiteral("Log Entry Type"), QStringLiteral("TypeList"), page);
    FTypeList->installEventFilter(this);
    FAddType = new QPushButton(QStringLiteral("Add"), page);
    FAddType->setObjectName(QStringLiteral("AddTypeButton"));
    FDeleteType = new QPushButton(QStringLiteral("Delete"), page);
    FDeleteType->setObjectName(QStringLiteral("DeleteTypeButton"));
    connect(FAddType, &QPushButton::clicked, this, &TRuleEditPages::AddType);
    connect(FDeleteType, &QPushButton::clicked, this, &TRuleEditPages::DeleteType);
    connect(FTypeList, &QTreeWidget::itemSelectionChanged, this, &TRuleEditPages::UpdateTypeButtons);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(FAddType);
    buttons->addWidget(FDeleteType);
    buttons->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(FTypeList, 1);
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(FHideTypes);
    layout->addWidget(FOnlyTypes);
    layout->addLayout(row, 1);
    if (kind == ekAutoViewRule)
        layout->addWidget(HelpPanel(QStringLiteral("You can select which Log Entries should be ignored or included by "
                                                   "this rule the adding them to the list above."),
                                    page));
    else if (kind == ekView)
        layout->addWidget(HelpPanel(
            QStringLiteral("You can select which Log Entries should be displayed or should be ignored."), page));
    UpdateTypeButtons();
    return page;
}

// Refills every value combo with the pick list of its field from FCounter, so SetInstanceCounter
// must come first. The typed text is kept across the refill. The signal blocker keeps clear and
// refill from firing editTextChanged, and with it FixIdText.
void TRuleEditPages::LoadInstances() {
    VL_METHOD();
    for (int f = 0; f < kFilterFieldCount; ++f) {
        QComboBox* combo = FFields[size_t(f)].Values;
        const QString text = combo->currentText();
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItems(TRuleEditState::PickList(TFilterField(f), FCounter));
        combo->setEditText(text);
    }
}

// A copy of the state is kept in FState, because the type list is edited there and Save reads it
// back. UpdateFieldState is called explicitly: setChecked emits toggled only when the state
// changes. The radio buttons are exclusive, so checking one clears the other.
void TRuleEditPages::Load(const TRuleEditState& state) {
    VL_METHOD();
    FState = state;
    for (int f = 0; f < kFilterFieldCount; ++f) {
        const TFieldControls& c = FFields[size_t(f)];
        const TValueFilter& filter = state.Filters[size_t(f)];
        c.Filter->setChecked(filter.Enabled);
        c.Values->setEditText(filter.Text);
        c.Invert->setChecked(filter.Invert);
        UpdateFieldState(TFilterField(f));
    }
    FTitleGroup->SetChecked(state.FilterTitle);
    FPattern->setEditText(state.Title);
    FInvertTitle->setChecked(state.InvertTitle);
    FCaseSensitive->setChecked(state.CaseSensitiveTitle);
    FRegex->setChecked(state.UseRegexTitle);
    (state.TypeFilterHides ? FHideTypes : FOnlyTypes)->setChecked(true);
    ListTypes();
}

// Filters and title come from the controls. Types come from FState, because the list widget only
// displays them.
void TRuleEditPages::Save(TRuleEditState& state) const {
    VL_METHOD();
    for (int f = 0; f < kFilterFieldCount; ++f) {
        const TFieldControls& c = FFields[size_t(f)];
        state.Filters[size_t(f)] = {c.Filter->isChecked(), c.Values->currentText(), c.Invert->isChecked()};
    }
    state.FilterTitle = FTitleGroup->Checked();
    state.Title = FPattern->currentText();
    state.InvertTitle = FInvertTitle->isChecked();
    state.CaseSensitiveTitle = FCaseSensitive->isChecked();
    state.UseRegexTitle = FRegex->isChecked();
    state.TypeFilterHides = FHideTypes->isChecked();
    state.Types = FState.Types;
}

// Rereads the shared history, which another editor may have changed, and refills the pattern list.
// The text being typed is preserved, with signals blocked during the swap.
void TRuleEditPages::ReloadTitleHistory() {
    VL_METHOD();
    FHistory.Reload();
    const QString text = FPattern->currentText();
    const QSignalBlocker blocker(FPattern);
    FPattern->clear();
    FPattern->addItems(FHistory.Items());
    FPattern->setEditText(text);
}

// The pattern is recorded in the history only while title matching is on. Disabled patterns never
// enter the list.
void TRuleEditPages::AcceptTitle() {
    VL_METHOD();
    if (!FTitleGroup->Checked())
        return;
    FHistory.Accept(FPattern->currentText());
    ReloadTitleHistory();
}

// Value, pick and Invert controls follow the row's filter check box.
void TRuleEditPages::UpdateFieldState(TFilterField field) {
    VL_METHOD();
    const TFieldControls& c = FFields[field];
    const bool on = c.Filter->isChecked();
    c.Values->setEnabled(on);
    c.Pick->setEnabled(on);
    c.Invert->setEnabled(on);
}

// Nothing changes unless TRuleEditState::FixIdText reports that it removed characters. The blocker
// is required: setEditText emits editTextChanged, which is connected back to this slot. The cursor
// goes to the end, and a beep signals the change.
void TRuleEditPages::FixIdText(TFilterField field) {
    VL_METHOD();
    QComboBox* combo = FFields[field].Values;
    bool removed = false;
    const QString fixed = TRuleEditState::FixIdText(combo->currentText(), removed);
    if (!removed)
        return;
    const QSignalBlocker blocker(combo);
    combo->setEditText(fixed);
    if (combo->lineEdit())
        combo->lineEdit()->setCursorPosition(int(fixed.size()));
    QApplication::beep();
}

// The picker gets the combo's current items as choices and its text as the start value, and it is
// parented to the pick button's window. On accept the combined text replaces the field.
// Deselecting keeps the next keystroke from overwriting the new values.
void TRuleEditPages::PickValues(TFilterField field) {
    VL_METHOD();
    const TFieldControls& c = FFields[field];
    TMultiValueForm form(c.Pick->window());
    form.SetCategory(TRuleEditState::PickerCategory(field));
    form.SetIntegerOnly(TRuleEditState::IntegerOnly(field));
    QStringList choices;
    for (int i = 0; i < c.Values->count(); ++i)
        choices << c.Values->itemText(i);
    form.SetChoices(choices);
    form.SetText(c.Values->currentText());
    if (RunDialog(FRunner, form) != QDialog::Accepted)
        return;
    c.Values->setEditText(form.Values());
    c.Values->setFocus();
    if (c.Values->lineEdit())
        c.Values->lineEdit()->deselect();
}

// Rebuilds the list from FState.Types, which drops any selection. UpdateTypeButtons then disables
// Delete again.
void TRuleEditPages::ListTypes() {
    VL_METHOD();
    FTypeList->clear();
    for (TLogEntryType type : FState.Types) {
        auto* item = new QTreeWidgetItem(FTypeList, {TLogEntry::TypeToString(type)});
        item->setIcon(0, TypeIcon(type));
    }
    UpdateTypeButtons();
}

void TRuleEditPages::UpdateTypeButtons() {
    VL_METHOD();
    FDeleteType->setEnabled(!FTypeList->selectedItems().isEmpty());
}

// Offers the types from FState.OfferedTypes. On accept the chosen type is added to FState and the
// list is rebuilt.
void TRuleEditPages::AddType() {
    VL_METHOD();
    TSelectLogEntryTypeForm form(FAddType->window());
    for (TLogEntryType type : FState.OfferedTypes())
        form.AddItem(TLogEntry::TypeToString(type), TypeIcon(type), type);
    if (RunDialog(FRunner, form) != QDialog::Accepted)
        return;
    FState.AddType(form.LogEntryType());
    ListTypes();
}

// Acts only on a current item that is also selected. FState.DeleteType returns the row to select
// next, and a negative value means none. The selection is reapplied after the rebuild because
// ListTypes clears it.
void TRuleEditPages::DeleteType() {
    VL_METHOD();
    QTreeWidgetItem* item = FTypeList->currentItem();
    if (!item || !item->isSelected())
        return;
    const int select = FState.DeleteType(FTypeList->indexOfTopLevelItem(item));
    ListTypes();
    if (select >= 0) {
        FTypeList->setCurrentItem(FTypeList->topLevelItem(select));
        FTypeList->topLevelItem(select)->setSelected(true);
    }
    UpdateTypeButtons();
}

// Only the type list is watched. Keys it does not consume go on to the base filter.
bool TRuleEditPages::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FTypeList && HandleListEditKeys(
                                    event, [this] { AddType(); }, [this] { DeleteType(); }))
        return true;
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------

TMarkerListPage::TMarkerListPage(TConfigFile* config, const QString& help, QWidget* parent)
    : QWidget(parent), FConfig(config) {
    // The Override box uses clicked rather than toggled, so only user clicks write to the manager.
    // SetMarkers' programmatic setChecked does not write back. Double-clicking an item edits it,
    // just like the Edit button.
    VL_METHOD();
    setObjectName(QLatin1String(kPageNames[epMarkers]));
    FList = OneColumnList(QStringLiteral("Marker"), QStringLiteral("MarkerList"), this);
    FList->installEventFilter(this);
    FAdd = new QPushButton(QStringLiteral("Add"), this);
    FAdd->setObjectName(QStringLiteral("AddMarkerButton"));
    FEdit = new QPushButton(QStringLiteral("Edit"), this);
    FEdit->setObjectName(QStringLiteral("EditMarkerButton"));
    FDelete = new QPushButton(QStringLiteral("Delete"), this);
    FDelete->setObjectName(QStringLiteral("DeleteMarkerButton"));
    FOverride = new QCheckBox(QStringLiteral("Markers override Log Entry colors"), this);
    FOverride->setObjectName(QStringLiteral("OverrideCheckBox"));
    connect(FAdd, &QPushButton::clicked, this, &TMarkerListPage::AddMarker);
    connect(FEdit, &QPushButton::clicked, this, &TMarkerListPage::EditMarker);
    connect(FDelete, &QPushButton::clicked, this, &TMarkerListPage::DeleteMarker);
    connect(FList, &QTreeWidget::itemSelectionChanged, this, &TMarkerListPage::UpdateButtons);
    connect(FList, &QTreeWidget::itemDoubleClicked, this, &TMarkerListPage::EditMarker);
    connect(FOverride, &QCheckBox::clicked, this, [this](bool checked) {
        if (FMarkers)
            FMarkers->SetCanOverride(checked);
    });
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(FAdd);
    buttons->addWidget(FEdit);
    buttons->addWidget(FDelete);
    buttons->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(FList, 1);
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addWidget(FOverride);
    layout->addWidget(HelpPanel(help, this));
    UpdateButtons();
}

// A null manager is allowed: the box is then unchecked and the list empty, and every action
// returns early.
void TMarkerListPage::SetMarkers(TMarkerManager* markers) {
    VL_METHOD();
    FMarkers = markers;
    FOverride->setChecked(markers && markers->CanOverride());
    ListMarkers(-1);
}

// A select value outside 0..count-1, such as -1, leaves the list without a selection. Otherwise
// that row is made current, selected and scrolled into view.
void TMarkerListPage::ListMarkers(int select) {
    VL_METHOD();
    FList->clear();
    if (FMarkers)
        for (int i = 0; i < FMarkers->Count(); ++i) {
            auto* item = new QTreeWidgetItem(FList, {FMarkers->Markers(i).Name()});
            item->setIcon(0, SwatchIcon(FMarkers->Markers(i).ColorIndex()));
        }
    if (select >= 0 && select < FList->topLevelItemCount()) {
        QTreeWidgetItem* item = FList->topLevelItem(select);
        FList->setCurrentItem(item);
        item->setSelected(true);
        FList->scrollToItem(item);
    }
    UpdateButtons();
}

void TMarkerListPage::UpdateButtons() {
    VL_METHOD();
    const bool selected = !FList->selectedItems().isEmpty();
    FEdit->setEnabled(selected);
    FDelete->setEnabled(selected);
}

// The nested editor is parented to this page's window and shares the counter, active entry and
// runner. The history callback runs after accept and before Save. The marker form has already
// recorded its title pattern in the shared history, so the owning form reloads its pattern list.
bool TMarkerListPage::RunEditor(const QString& caption, int helpContext, TMarkerEditState& state) {
    VL_METHOD();
    TMarkerEditForm form(FConfig, window());
    form.setWindowTitle(caption);
    form.SetHelpContext(helpContext);
    form.SetInstanceCounter(FCounter);
    form.LoadInstances();
    form.SetActiveLogEntry(FActiveEntry);
    form.SetRunner(FRunner);
    form.Load(state);
    if (RunDialog(FRunner, form) != QDialog::Accepted)
        return false;
    if (FOnHistoryChanged)
        FOnHistoryChanged();
    form.Save(state);
    return true;
}

// A default state is edited. On accept the manager adds a marker under the chosen name, the state
// is stored into it, and the new last row is selected.
void TMarkerListPage::AddMarker() {
    VL_METHOD();
    if (!FMarkers)
        return;
    TMarkerEditState state;
    if (!RunEditor(QStringLiteral("Add Marker"), 81, state))
        return;
    state.Store(FMarkers->Add(state.Name));
    ListMarkers(FMarkers->Count() - 1);
}

// The marker is loaded into a separate state and written back only on accept, so Cancel leaves it
// unchanged. The same row is reselected afterwards.
void TMarkerListPage::EditMarker() {
    VL_METHOD();
    QTreeWidgetItem* item = FList->currentItem();
    if (!FMarkers || !item || !item->isSelected())
        return;
    const int index = FList->indexOfTopLevelItem(item);
    TMarker& marker = FMarkers->Markers(index);
    TMarkerEditState state;
    state.Load(marker);
    if (!RunEditor(QStringLiteral("Edit Marker"), 82, state))
        return;
    state.Store(marker);
    ListMarkers(index);
}

// Deletes after a confirmation, then keeps the selection at the same row, or on the new last row.
// For example, deleting row 2 of 3 leaves a count of 2, so min(2, 1) selects row 1. Deleting the
// only marker gives -1, which selects nothing.
void TMarkerListPage::DeleteMarker() {
    VL_METHOD();
    QTreeWidgetItem* item = FList->currentItem();
    if (!FMarkers || !item || !item->isSelected())
        return;
    if (inhouse::Dialogs().AskYesNo(inhouse::mtConfirmation, QStringLiteral("Really delete the selected marker?"), 83) !=
        inhouse::mrYes)
        return;
    const int index = FList->indexOfTopLevelItem(item);
    FMarkers->Delete(index);
    ListMarkers(std::min(index, FMarkers->Count() - 1));
}

// console::MoveMarker returns the marker's new row, which is selected again. Focus returns to the
// list so repeated Ctrl+arrow presses keep working.
void TMarkerListPage::MoveMarker(int delta) {
    VL_METHOD();
    QTreeWidgetItem* item = FList->currentItem();
    if (!FMarkers || !item)
        return;
    ListMarkers(console::MoveMarker(*FMarkers, FList->indexOfTopLevelItem(item), delta));
    FList->setFocus();
}

// Ctrl+Up and Ctrl+Down move the current marker by -1 and +1. Other keys with Ctrl held skip
// Insert/Delete handling and go on to the base filter.
bool TMarkerListPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FList && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                MoveMarker(key->key() == Qt::Key_Up ? -1 : +1);
                return true;
            }
        } else if (HandleListEditKeys(
                       event, [this] { AddMarker(); }, [this] { DeleteMarker(); })) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------

TRuleEditorForm::TRuleEditorForm(const QString& name, const QString& caption, int helpContext, QWidget* owner)
    : QDialog(owner), FHelpContext(helpContext) {
    // The help context is kept for the Help button that AddRulePages creates. The tab widget
    // exists before any page is added.
    VL_METHOD();
    setObjectName(name);
    setWindowTitle(caption);
    FTabs = new QTabWidget(this);
    FTabs->setObjectName(QStringLiteral("PageControl"));
}

// Must run before AddRulePages so General becomes tab 0 and FName exists for showEvent and failed
// checks.
QWidget* TRuleEditorForm::AddGeneralPage() {
    VL_METHOD();
    QWidget* general = Page(kPageNames[epGeneral], FTabs);
    FName = new QLineEdit(general);
    FName->setObjectName(QStringLiteral("NameEdit"));
    FTabs->addTab(general, QStringLiteral("General"));
    return general;
}

// Builds the shared pages and, only when markers is non-null, the Markers tab. A title pattern
// accepted in a nested marker editor reloads this form's pattern list. The layout is installed
// here, so derived constructors must fill the General page first.
void TRuleEditorForm::AddRulePages(TEditKind kind, TConfigFile* config, TMarkerManager* markers, int width,
                                   int height) {
    VL_METHOD();
    FPages = new TRuleEditPages(this, kind, config);
    if (markers) {
        FMarkerPage = new TMarkerListPage(
            config,
            QStringLiteral("Specify markers to highlight certain Log Entries with a background "
                           "color. Use Ctrl+Up and Ctrl+Down to change the marker priorities."),
            FTabs);
        FMarkerPage->SetMarkers(markers);
        FMarkerPage->SetOnTitleHistoryChanged([this] { FPages->ReloadTitleHistory(); });
    }
    FTabs->addTab(FPages->FiltersPage(), QStringLiteral("Filters"));
    FTabs->addTab(FPages->TitlePage(), QStringLiteral("Title Matching"));
    FTabs->addTab(FPages->LogEntriesPage(), QStringLiteral("Log Entries"));
    if (FMarkerPage)
        FTabs->addTab(FMarkerPage, QStringLiteral("Markers"));
    auto* buttons = TUiUtils::OkCancelHelpButtons(this, [this] { inhouse::ShowHelpContext(FHelpContext); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FTabs);
    layout->addWidget(buttons);
    resize(width, height);
}

// The entry is forwarded so nested marker editors can suggest from it too.
void TRuleEditorForm::SetActiveLogEntry(const TLogEntry* entry) {
    VL_METHOD();
    FActiveEntry = entry;
    if (FMarkerPage)
        FMarkerPage->SetActiveLogEntry(entry);
}

// The pages get a copy first, and only then is the runner moved to the marker page.
void TRuleEditorForm::SetRunner(TDialogRunner runner) {
    VL_METHOD();
    FPages->SetRunner(runner);
    if (FMarkerPage)
        FMarkerPage->SetRunner(std::move(runner));
}

// Runs once, on the first show. The form returns to the first tab, and the rules loaded so far are
// saved, adjusted by Suggest with the active entry, and loaded back. Then the name field gets
// focus.
void TRuleEditorForm::showEvent(QShowEvent* event) {
    if (!FShown) {
        FShown = true;
        FTabs->setCurrentIndex(0);
        TRuleEditState rules;
        FPages->Save(rules);
        rules.Suggest(FActiveEntry);
        FPages->Load(rules);
        FName->setFocus();
    }
    QDialog::showEvent(event);
}

// A failed check shows its error, page and control. Name and pattern are resolved here, and the
// callback resolves the rest. On success the title pattern joins the history before the dialog
// closes.
void TRuleEditorForm::AcceptChecked(const TEditCheck& check,
                                    const std::function<QWidget*(TEditControl)>& control) {
    VL_METHOD();
    if (!check.Passed()) {
        ShowEditCheck(check, FTabs, [&](TEditControl failed) -> QWidget* {
            if (failed == ecName)
                return FName;
            if (failed == ecPattern)
                return FPages->PatternComboBox();
            return control ? control(failed) : nullptr;
        });
        return;
    }
    FPages->AcceptTitle();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------

TViewEditForm::TViewEditForm(TConfigFile* config, QWidget* owner)
    : TRuleEditorForm(QStringLiteral("ViewEditForm"), QStringLiteral("Edit View"), kHelpContext, owner) {
    // The form's own marker copy is passed in, so a view editor always has a Markers tab. The
    // default size is 620x480.
    VL_METHOD();
    QWidget* general = AddGeneralPage();
    FCategory = new QComboBox(general);
    FCategory->setObjectName(QStringLiteral("CategoryComboBox"));
    FHideMethods = new QCheckBox(QStringLiteral("Hide method enter/leave"), general);
    FHideMethods->setObjectName(QStringLiteral("HideMethodsCheckBox"));
    FHideSeparators = new QCheckBox(QStringLiteral("Hide separators"), general);
    FHideSeparators->setObjectName(QStringLiteral("HideSeparatorsCheckBox"));
    FHideReset = new QCheckBox(QStringLiteral("Hide reset call stack"), general);
    FHideReset->setObjectName(QStringLiteral("HideResetCallstackCheckBox"));
    auto* nameLabel = new QLabel(QStringLiteral("View Name:"), general);
    nameLabel->setBuddy(FName);
    auto* categoryLabel = new QLabel(QStringLiteral("Category:"), general);
    categoryLabel->setBuddy(FCategory);
    auto* generalLayout = new QVBoxLayout(general);
    for (QWidget* w : std::initializer_list<QWidget*>{nameLabel, FName, categoryLabel, FCategory, FHideMethods,
                                                      FHideSeparators, FHideReset})
        generalLayout->addWidget(w);
    generalLayout->addStretch();
    generalLayout->addWidget(HelpPanel(QStringLiteral("Enter the details of the view here. The category is for "
                                                      "organizational purposes and can help you to navigate the views."),
                                       general));

    AddRulePages(ekView, config, FState.Markers.get(), 620, 480);
}

// The counter also goes to the marker page for its nested marker editors.
void TViewEditForm::SetInstanceCounter(TInstanceCounter* counter) {
    VL_METHOD();
    FPages->SetInstanceCounter(counter);
    FMarkerPage->SetInstanceCounter(counter);
}

// FCategories runs parallel to the combo rows, so a row index maps straight to a category. Each
// depth level indents by four spaces, so depth 2 adds eight. The root shows as "<Root>". An empty
// tree leaves no current row.
void TViewEditForm::LoadCategories(TViewCategory* ARootCategory) {
    VL_METHOD();
    FCategories.clear();
    FCategory->clear();
    for (const auto& [category, depth] : console::CategoryList(ARootCategory)) {
        FCategories.push_back(category);
        const QString name = category == ARootCategory ? QStringLiteral("<Root>") : category->Name();
        FCategory->addItem(QString(depth * 4, QLatin1Char(' ')) + name);
    }
    FCategory->setCurrentIndex(FCategories.empty() ? -1 : 0);
}

// A category that is not in the list leaves the current row unchanged.
void TViewEditForm::SelectCategory(const TViewCategory* ACategory) {
    VL_METHOD();
    for (size_t i = 0; i < FCategories.size(); ++i)
        if (FCategories[i] == ACategory)
            FCategory->setCurrentIndex(int(i));
}

// Gives null when no row is current.
TViewCategory* TViewEditForm::SelectedCategory() const {
    VL_METHOD();
    const int index = FCategory->currentIndex();
    return index >= 0 && index < int(FCategories.size()) ? FCategories[size_t(index)] : nullptr;
}

// The caller's markers are copied into the form's own manager, so edits on the Markers tab stay
// local until Save copies them back.
void TViewEditForm::Load(const TViewEditState& state) {
    VL_METHOD();
    FName->setText(state.Name);
    FHideMethods->setChecked(state.HideMethodLogEntries);
    FHideSeparators->setChecked(state.HideSeparators);
    FHideReset->setChecked(state.HideResetCallstack);
    FState.Markers->Assign(*state.Markers);
    FMarkerPage->SetMarkers(FState.Markers.get());
    FPages->Load(state.Rules);
}

// The markers are copied only when saving into another state. Check saves into FState itself,
// where the copy would be a self-assignment.
void TViewEditForm::Save(TViewEditState& state) const {
    VL_METHOD();
    state.Name = FName->text();
    state.CategoryIndex = FCategory->currentIndex();
    state.HideMethodLogEntries = FHideMethods->isChecked();
    state.HideSeparators = FHideSeparators->isChecked();
    state.HideResetCallstack = FHideReset->isChecked();
    FPages->Save(state.Rules);
    if (&state != &FState)
        state.Markers->Assign(*FState.Markers);
}

// Updates FState from the controls and validates that snapshot.
TEditCheck TViewEditForm::Check() const {
    VL_METHOD();
    Save(FState);
    return FState.Check();
}

// Only the category control is added to the shared name and pattern lookup.
void TViewEditForm::accept() {
    VL_METHOD();
    AcceptChecked(Check(), [this](TEditControl control) -> QWidget* {
        return control == ecCategory ? FCategory : nullptr;
    });
}

// ---------------------------------------------------------------------------------------

TMarkerEditForm::TMarkerEditForm(TConfigFile* config, QWidget* owner)
    : TRuleEditorForm(QStringLiteral("MarkerEditForm"), QStringLiteral("Edit Marker"), 0, owner) {
    // Help context 0 and no marker manager, so a marker editor has no Markers tab of its own.
    // Combo row i shows palette entry i with its swatch, so the row index is the colour index.
    VL_METHOD();
    QWidget* general = AddGeneralPage();
    FColor = new QComboBox(general);
    FColor->setObjectName(QStringLiteral("ColorComboBox"));
    for (int i = 0; i < int(kMarkerPalette.size()); ++i)
        FColor->addItem(SwatchIcon(i), QLatin1String(kMarkerPalette[size_t(i)].Name));
    FColor->setCurrentIndex(0);
    auto* nameLabel = new QLabel(QStringLiteral("Marker Name:"), general);
    nameLabel->setBuddy(FName);
    auto* colorLabel = new QLabel(QStringLiteral("Background Color:"), general);
    colorLabel->setBuddy(FColor);
    auto* generalLayout = new QVBoxLayout(general);
    for (QWidget* w : std::initializer_list<QWidget*>{nameLabel, FName, colorLabel, FColor})
        generalLayout->addWidget(w);
    generalLayout->addStretch();
    generalLayout->addWidget(HelpPanel(QStringLiteral("Enter the details of the marker here. You can specify the "
                                                      "marker name and the background color."),
                                       general));
    AddRulePages(ekMarker, config, nullptr, 600, 440);
}

// The colour index selects the combo row directly.
void TMarkerEditForm::Load(const TMarkerEditState& state) {
    VL_METHOD();
    FName->setText(state.Name);
    FColor->setCurrentIndex(state.ColorIndex);
    FPages->Load(state.Rules);
}

void TMarkerEditForm::Save(TMarkerEditState& state) const {
    VL_METHOD();
    state.Name = FName->text();
    // When no row is current, the combo reports -1, which is saved as colour 0.
    state.ColorIndex = std::max(0, FColor->currentIndex());
    FPages->Save(state.Rules);
}

// Validates a fresh snapshot of the controls. No extra control lookup is needed beyond name and
// pattern.
void TMarkerEditForm::accept() {
    VL_METHOD();
    TMarkerEditState state;
    Save(state);
    AcceptChecked(state.Check(), {});
}

} // namespace ui
