/*
 * Holds two dialogs for AutoView rules. The edit form adds to the shared rule editor a General
 * page (name, view names with clickable variables, category), a Trigger page of radio buttons, and
 * the rule and marker pages. Load and Save copy between those widgets and a
 * TAutoViewRuleEditState, and accept saves into the form's own state before checking it. The
 * manage form lists the rules' titles and runs the edit form for Add and Edit, each time preparing
 * it with the instance counter, the categories and the dialog runner. It then writes through
 * TAutoViewRulesList and mirrors the result in its list widget.
 */
#include "ui/AutoViewRulesUnit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "console/MarkerUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("AutoViewRules");

namespace ui {

using namespace console;

namespace {

// One caption per trigger radio button, read by index in the constructor. The i-th button stands
// for kTriggerOrder[i] in Load and Save.
const char* const kTriggerCaptions[] = {"New Session", "New Hostname", "New Application", "New Process ID",
                                        "New Thread ID"};

} // namespace

TAutoViewRulesEditForm::TAutoViewRulesEditForm(TConfigFile* config, QWidget* owner)
    : TRuleEditorForm(QStringLiteral("AutoViewRulesEditForm"), QStringLiteral("Add AutoView Rule"),
                      kHelpContext, owner) {
    VL_METHOD();
    QWidget* general = AddGeneralPage();
    FViewNames = new QLineEdit(general);
    FViewNames->setObjectName(QStringLiteral("ViewNamesEdit"));
    FCategory = new QComboBox(general);
    FCategory->setObjectName(QStringLiteral("CategoryComboBox"));
    auto* generalLayout = new QVBoxLayout(general);
    // Each field is stacked under its caption label, with the label's buddy set to that field.
    for (auto [text, widget] : std::initializer_list<std::pair<const char*, QWidget*>>{
             {"Rule Name:", FName}, {"View Names:", FViewNames}, {"View Category:", FCategory}}) {
        auto* label = new QLabel(QLatin1String(text), general);
        label->setBuddy(widget);
        generalLayout->addWidget(label);
        generalLayout->addWidget(widget);
    }
    generalLayout->addStretch();
    auto* help = new QWidget(general);
    help->setObjectName(QStringLiteral("VariablesPanel"));
    auto* helpLayout = new QVBoxLayout(help);
    helpLayout->setContentsMargins(0, 0, 0, 0);
    helpLayout->addWidget(HelpPanel(QStringLiteral("It is possible to use variables in the view names. These variables "
                                                   "will be replaced with the actual values (click on a variable to "
                                                   "insert it):"),
                                    help));
    auto* variables = new QGridLayout;
    // One row per view-name variable: an underlined label with a pointing-hand cursor, and its
    // description beside it. Each label is kept in FVariables so eventFilter can recognise a click
    // on it.
    for (size_t i = 0; i < std::size(kViewNameVariables); ++i) {
        auto* variable = new QLabel(QLatin1String(kViewNameVariables[i].Variable), help);
        variable->setObjectName(QStringLiteral("VariableLabel%1").arg(i));
        variable->setCursor(Qt::PointingHandCursor);
        QFont underlined = variable->font();
        underlined.setUnderline(true);
        variable->setFont(underlined);
        variable->installEventFilter(this);
        FVariables[i] = variable;
        variables->addWidget(variable, int(i), 0);
        variables->addWidget(new QLabel(QLatin1String(kViewNameVariables[i].Description), help), int(i), 1);
    }
    variables->setColumnStretch(1, 1);
    helpLayout->addLayout(variables);
    generalLayout->addWidget(help);

    auto* trigger = new QWidget(FTabs);
    trigger->setObjectName(QStringLiteral("TriggerPage"));
    auto* triggerLayout = new QVBoxLayout(trigger);
    for (size_t i = 0; i < FTriggers.size(); ++i) {
        FTriggers[i] = new QRadioButton(QLatin1String(kTriggerCaptions[i]), trigger);
        FTriggers[i]->setObjectName(QStringLiteral("TriggerRadioButton%1").arg(i));
        triggerLayout->addWidget(FTriggers[i]);
    }
    // The buttons share a parent and are auto-exclusive. Checking the first makes it the default
    // that Save reads when Load matched no trigger.
    FTriggers[0]->setChecked(true);
    triggerLayout->addStretch();
    triggerLayout->addWidget(HelpPanel(QStringLiteral("Select the value that triggers the new view creation. If you, for "
                                                      "example, select Thread ID, a new view is created for each thread."),
                                       trigger));
    FTabs->addTab(trigger, QStringLiteral("Trigger"));

    AddRulePages(ekAutoViewRule, config, FState.Markers.get(), 640, 500);
}

void TAutoViewRulesEditForm::SetInstanceCounter(TInstanceCounter* counter) {
    VL_METHOD();
    // The counter is set before LoadInstances so the pages load their instances from it.
    FPages->SetInstanceCounter(counter);
    FPages->LoadInstances();
    FMarkerPage->SetInstanceCounter(counter);
}

// Lists the categories the root yields, indented four spaces per depth, with the root shown as
// "<Root>"; depth 2 gives eight spaces. The item's position is what CategoryIndex stores.
void TAutoViewRulesEditForm::LoadCategories(TViewCategory* ARootCategory) {
    VL_METHOD();
    FCategory->clear();
    for (const auto& [category, depth] : console::CategoryList(ARootCategory))
        FCategory->addItem(QString(depth * 4, QLatin1Char(' ')) +
                           (category == ARootCategory ? QStringLiteral("<Root>") : category->Name()));
    FCategory->setCurrentIndex(FCategory->count() > 0 ? 0 : -1);
}

void TAutoViewRulesEditForm::Load(const TAutoViewRuleEditState& state) {
    VL_METHOD();
    FName->setText(state.Name);
    FViewNames->setText(state.ViewTitles);
    // An index at or past the end falls back to the first category; with 3 items, 5 becomes 0.
    FCategory->setCurrentIndex(state.CategoryIndex < FCategory->count() ? state.CategoryIndex : 0);
    for (size_t i = 0; i < FTriggers.size(); ++i)
        if (kTriggerOrder[i] == state.Trigger)
            FTriggers[i]->setChecked(true);
    FPages->Load(state.Rules);
    // The markers are copied into the form's own set and the marker page edits that copy, so the
    // caller's markers change only through Save.
    FState.Markers->Assign(*state.Markers);
    FMarkerPage->SetMarkers(FState.Markers.get());
}

void TAutoViewRulesEditForm::Save(TAutoViewRuleEditState& state) const {
    VL_METHOD();
    state.Name = FName->text();
    state.ViewTitles = FViewNames->text();
    state.CategoryIndex = FCategory->currentIndex();
    for (size_t i = 0; i < FTriggers.size(); ++i)
        if (FTriggers[i]->isChecked())
            state.Trigger = kTriggerOrder[i];
    FPages->Save(state.Rules);
    // Saving into FState itself skips the marker copy, since source and target would be the same
    // set.
    if (&state != &FState)
        state.Markers->Assign(*FState.Markers);
}

void TAutoViewRulesEditForm::showEvent(QShowEvent* event) {
    FName->setFocus();
    QDialog::showEvent(event);
}

// A release on a variable label appends its text to the view names, puts the caret at the end and
// focuses the field. It returns true so the release goes no further.
bool TAutoViewRulesEditForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease)
        for (QLabel* variable : FVariables)
            if (watched == variable) {
                FViewNames->setText(FViewNames->text() + variable->text());
                FViewNames->setCursorPosition(int(FViewNames->text().size()));
                FViewNames->setFocus();
                return true;
            }
    return QDialog::eventFilter(watched, event);
}

void TAutoViewRulesEditForm::accept() {
    VL_METHOD();
    Save(FState);
    // The check's result goes to AcceptChecked with a lambda mapping each reported control to its
    // widget; controls without a widget here map to null.
    AcceptChecked(FState.Check(), [this](TEditControl control) -> QWidget* {
        if (control == ecViewNames)
            return FViewNames;
        return control == ecCategory ? FCategory : nullptr;
    });
}

// ---------------------------------------------------------------------------------------

TManageAutoViewRulesForm::TManageAutoViewRulesForm(TConfigFile* config, QWidget* owner)
    : QDialog(owner), FConfig(config) {
    VL_METHOD();
    setObjectName(QStringLiteral("ManageAutoViewRulesForm"));
    setWindowTitle(QStringLiteral("AutoView Rules"));
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("RuleList"));
    FList->installEventFilter(this);
    FAdd = new QPushButton(QStringLiteral("Add"), this);
    FAdd->setObjectName(QStringLiteral("AddButton"));
    FEdit = new QPushButton(QStringLiteral("Edit"), this);
    FEdit->setObjectName(QStringLiteral("EditButton"));
    FDelete = new QPushButton(QStringLiteral("Delete"), this);
    FDelete->setObjectName(QStringLiteral("DeleteButton"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    connect(FAdd, &QPushButton::clicked, this, &TManageAutoViewRulesForm::AddRule);
    connect(FEdit, &QPushButton::clicked, this, &TManageAutoViewRulesForm::EditRule);
    connect(FDelete, &QPushButton::clicked, this, &TManageAutoViewRulesForm::DeleteRule);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [] { inhouse::ShowHelpContext(kHelpContext); });
    connect(FList, &QListWidget::itemSelectionChanged, this, &TManageAutoViewRulesForm::UpdateButtons);
    connect(FList, &QListWidget::itemDoubleClicked, this, &TManageAutoViewRulesForm::EditRule);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {FAdd, FEdit, FDelete})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(help);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(FList, 1);
    layout->addLayout(buttons);
    resize(460, 320);
    UpdateButtons();
}

void TManageAutoViewRulesForm::Init() {
    VL_METHOD();
    // Without a rule list the widget stays empty; otherwise the first row is selected.
    FList->clear();
    if (FRules)
        for (int i = 0; i < FRules->Count(); ++i)
            FList->addItem(FRules->AutoViewRules(i).Title());
    if (FList->count() > 0)
        FList->setCurrentRow(0);
    UpdateButtons();
}

void TManageAutoViewRulesForm::UpdateButtons() {
    VL_METHOD();
    // A current row can exist without a selection, so an empty selection is passed to CanEdit as
    // -1.
    const bool selected = TAutoViewRulesList::CanEdit(FList->selectedItems().isEmpty() ? -1 : FList->currentRow());
    FEdit->setEnabled(selected);
    FDelete->setEnabled(selected);
}

// Runs before the form's Load, because Load needs the category items in place to apply
// CategoryIndex.
void TManageAutoViewRulesForm::Prepare(TAutoViewRulesEditForm& form) {
    VL_METHOD();
    form.SetInstanceCounter(FCounter);
    form.LoadCategories(FRoot);
    form.SetRunner(FRunner);
}

void TManageAutoViewRulesForm::AddRule() {
    VL_METHOD();
    if (!FRules)
        return;
    TAutoViewRulesEditForm form(FConfig, this);
    form.setWindowTitle(QStringLiteral("Add AutoView Rule"));
    Prepare(form);
    TAutoViewRuleEditState state;
    form.Load(state);
    if (RunDialog(FRunner, form) != QDialog::Accepted)
        return;
    form.Save(state);
    // The index Add returns is the row selected afterwards.
    const int index = TAutoViewRulesList(*FRules, FRoot).Add(state);
    FList->addItem(state.Name);
    FList->setCurrentRow(index);
    UpdateButtons();
}

void TManageAutoViewRulesForm::EditRule() {
    VL_METHOD();
    const int index = FList->currentRow();
    if (!FRules || index < 0 || FList->selectedItems().isEmpty())
        return;
    TAutoViewRulesEditForm form(FConfig, this);
    form.setWindowTitle(QStringLiteral("Edit AutoView Rule"));
    form.SetHelpContext(87);
    Prepare(form);
    TAutoViewRuleEditState state;
    // The rule is read into a state against the root so its category becomes an index into the
    // list Prepare filled.
    state.Load(FRules->AutoViewRules(index), FRoot);
    form.Load(state);
    if (RunDialog(FRunner, form) != QDialog::Accepted)
        return;
    form.Save(state);
    TAutoViewRulesList(*FRules, FRoot).Edit(index, state);
    FList->item(index)->setText(state.Name);
    UpdateButtons();
}

void TManageAutoViewRulesForm::DeleteRule() {
    VL_METHOD();
    const int index = FList->currentRow();
    if (!FRules || index < 0 || FList->selectedItems().isEmpty())
        return;
    if (inhouse::Dialogs().AskYesNo(inhouse::mtConfirmation, QStringLiteral("Really delete this AutoView rule?"), 88) !=
        inhouse::mrYes)
        return;
    // Delete returns the row to select next, or a negative number when none is left; takeItem
    // detaches the widget item, which is then deleted.
    const int select = TAutoViewRulesList(*FRules, FRoot).Delete(index);
    delete FList->takeItem(index);
    if (select >= 0)
        FList->setCurrentRow(select);
    else
        FList->clearSelection();
    UpdateButtons();
}

bool TManageAutoViewRulesForm::eventFilter(QObject* watched, QEvent* event) {
    // Keys on the rule list go to HandleListEditKeys with the add and delete actions, and a
    // handled key is consumed.
    if (watched == FList && HandleListEditKeys(
                                event, [this] { AddRule(); }, [this] { DeleteRule(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace ui
