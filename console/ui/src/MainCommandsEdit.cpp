// The Edit menu's commands on log entries and stores: copy, delete, separators, background
// colours, the built-in auto-view rules, the clear commands and the console reset.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <iterator>

#include "console/BuiltinAutoViewRulesUnit.h"
#include "console/ConfigUnit.h"
#include "console/EntryEditUnit.h"
#include "console/ProjectUnit.h"
#include "console/SharedQuestionsUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/CategoryEditUnit.h"
#include "ui/LogEntryViewerUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxBaseUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "ui/UiUtilsUnit.h"
#include "ui/ViewWidgetUnit.h"
#include "varlo/VlMethodScope.h"

// Wires the Edit menu's actions to the main form's handlers and runs each command against the
// active view and the project. ConnectEditActions builds three submenus with SubMenu and connects
// the actions. The colour, built-in rule and clear commands each index a constant table by their
// action id's offset from the first id of their range, so each table's order must match the action
// ids; the static_asserts check only the lengths. Delete and the colour commands hold the project
// with TActionHold while they change entries. Clear and reset ask for confirmation first and,
// where entries go, drop the form's selection before the project empties its stores.
VL_UNIT_SESSION("MainCommandsEdit");

namespace ui {

// One row per Edit action, in action-id order from acCopy to acClearViewRules. Handlers reach
// actions through FActions by id, so a row moved here without moving its id breaks that pairing.
const TActionInfo TMainForm::kEditActions[] = {
    {"CopyAction", "Edit", "&Copy", "Copy|Copy the selection of the active panel to the clipboard", "Ctrl+C",
     false},
    {"InsertSeparatorAction", "Edit", "Inser&t Separator",
     "Insert Separator|Insert a separator behind the selected log entry", "-", false},
    {"InsertResetCallstackAction", "Edit", "Reset Call Stac&k",
     "Reset Call Stack|Insert a reset call stack entry behind the selected log entry", "Alt+-", false},
    {"SetBackgroundColorAction", "Edit", "Set &Background Color",
     "Set Background Color|Set the background color of the selected log entries", "", false},
    {"ColorTransparentAction", "Edit", "Transparent", "Transparent|Remove the background color", "", false},
    {"Color1Action", "Edit", "Color 1", "Olive|Set the background color to olive", "", false},
    {"Color2Action", "Edit", "Color 2", "Lime|Set the background color to lime", "", false},
    {"Color3Action", "Edit", "Color 3", "Green|Set the background color to green", "", false},
    {"Color4Action", "Edit", "Color 4", "Turquoise|Set the background color to turquoise", "", false},
    {"Color5Action", "Edit", "Color 5", "Blue|Set the background color to blue", "", false},
    {"Color6Action", "Edit", "Color 6", "Navy|Set the background color to navy", "", false},
    {"Color7Action", "Edit", "Color 7", "Purple|Set the background color to purple", "", false},
    {"Color8Action", "Edit", "Color 8", "Fuchsia|Set the background color to fuchsia", "", false},
    {"Color9Action", "Edit", "Color 9", "Red|Set the background color to red", "", false},
    {"Color10Action", "Edit", "Color 10", "Orange|Set the background color to orange", "", false},
    {"Color11Action", "Edit", "Color 11", "Ochre|Set the background color to ochre", "", false},
    {"Color12Action", "Edit", "Color 12", "Gold|Set the background color to gold", "", false},
    {"DeleteAction", "Edit", "&Delete", "Delete|Delete the selected log entries", "Ctrl+Del", false},
    {"ApplyBuiltinRuleAction", "Edit", "A&pply Builtin AutoView Rule",
     "Apply Builtin AutoView Rule|Sort all log entries into views by one of their origins", "", false},
    {"ApplySessionRuleAction", "Edit", "&Session Rule", "Session Rule|One view per session", "", false},
    {"ApplyApplicationRuleAction", "Edit", "&Application Rule", "Application Rule|One view per application",
     "", false},
    {"ApplyHostnameRuleAction", "Edit", "&Hostname Rule", "Hostname Rule|One view per host", "", false},
    {"ApplyProcessRuleAction", "Edit", "&Process Rule", "Process Rule|One view per process", "", false},
    {"ApplyThreadRuleAction", "Edit", "&Thread Rule", "Thread Rule|One view per thread", "", false},
    {"ClearAction", "Edit", "Cle&ar", "Clear|Clear a store of the console", "", false},
    {"ClearCurrentViewAction", "Edit", "Clear &Current View",
     "Clear Current View|Remove all rows of the active view", "Shift+Ctrl+C", false},
    {"ClearLogEntriesAction", "Edit", "Clear Log &Entries", "Clear Log Entries|Delete all log entries",
     "Shift+Ctrl+L", false},
    {"ClearAutoViewsAction", "Edit", "Clear &AutoViews", "Clear AutoViews|Close all automatic views",
     "Shift+Ctrl+V", false},
    {"ClearWatchesAction", "Edit", "Clear &Watches", "Clear Watches|Delete all watches", "Shift+Ctrl+W",
     false},
    {"ClearProcessFlowAction", "Edit", "Clear Process &Flow", "Clear Process Flow|Delete the process flow",
     "Shift+Ctrl+P", false},
    {"ResetConsoleAction", "Edit", "Reset C&onsole",
     "Reset Console|Delete all log entries, watches, the process flow and the automatic views",
     "Shift+Ctrl+R", false},
    {"ClearViewRulesAction", "Edit", "Clear View Rules",
     "Clear View Rules|Remove all rules of the active view", "", false},
};

namespace {

// The background colours in the order of the colour actions; the first is "Transparent".
constexpr varlo::TVlColor kBackgroundColors[] = {
    varlo::clDefaultColor,
    0x009AFFFF,
    0x009AFFEB,
    0x009AFFB2,
    0x00FFE49A,
    0x00FFC49A,
    0x00FF9AA2,
    0x00FF9AD5,
    0x00D99AFF,
    0x009E9AFF,
    0x009AC0FF,
    0x009AD7FF,
    0x009AEBFF,
};
// There is one colour per colour action: the transparent default plus one per entry of
// kColorSwatches. Adding a swatch without a colour here, or the reverse, stops the build. Entry i
// belongs to action acColorTransparent + i.
static_assert(std::size(kBackgroundColors) == kColorSwatches.size() + 1);

// The built-in rule of each Apply command, in the order of the actions.
constexpr void (console::TBuiltinAutoViewRuleManager::*kBuiltinRules[])() = {
    &console::TBuiltinAutoViewRuleManager::ApplySessionRule,
    &console::TBuiltinAutoViewRuleManager::ApplyApplicationRule,
    &console::TBuiltinAutoViewRuleManager::ApplyHostnameRule,
    &console::TBuiltinAutoViewRuleManager::ApplyProcessRule,
    &console::TBuiltinAutoViewRuleManager::ApplyThreadRule,
};
// ApplyBuiltinRule indexes this table by id - acApplySessionRule. For example, acApplyHostnameRule
// gives index 2, ApplyHostnameRule, as long as the five rule ids stay consecutive in this order.
static_assert(std::size(kBuiltinRules) == TMainForm::acApplyThreadRule + 1 - TMainForm::acApplySessionRule);

// What each Clear command asks and empties, in the order of the actions.
struct TClearCommand {
    // This asks the user; a false result makes ClearStore return without clearing anything.
    bool (console::TSharedQuestions::*Confirm)();
    // This is called on the project only after Confirm returned true.
    void (console::TProject::*Clear)();
};
// ClearStore indexes this table by id - acClearCurrentView, so row order must follow the action
// ids from acClearCurrentView to acClearProcessFlow.
constexpr TClearCommand kClearCommands[] = {
    {&console::TSharedQuestions::ConfirmClearCurrentView, &console::TProject::ClearCurrentView},
    {&console::TSharedQuestions::ConfirmClearLogEntries, &console::TProject::ClearLogEntries},
    {&console::TSharedQuestions::ConfirmClearAutoViews, &console::TProject::ClearAutoViews},
    {&console::TSharedQuestions::ConfirmClearWatches, &console::TProject::ClearWatches},
    {&console::TSharedQuestions::ConfirmClearProcessFlow, &console::TProject::ClearProcessFlow},
};
static_assert(std::size(kClearCommands) == TMainForm::acClearProcessFlow + 1 - TMainForm::acClearCurrentView);

// Tells the listener of each view in the manager that the view changed, skipping views that have
// no listener.
void RepaintViews(console::TViewManager& views) {
    for (int i = 0; i < views.Count(); ++i)
        if (console::IViewListener* listener = views.Views(i).Listener())
            listener->ViewChanged();
}

} // namespace

// Builds a menu titled like the holder action, fills it with the actions from first to last
// inclusive, and attaches it to the holder so the holder opens it. The form is the menu's Qt
// parent. If first is greater than last, the menu is empty.
QMenu* TMainForm::SubMenu(TActionId holder, const QString& name, TActionId first, TActionId last) {
    VL_METHOD();
    auto* menu = new QMenu(FActions[holder]->text(), this);
    menu->setObjectName(name);
    for (int id = first; id <= last; ++id)
        menu->addAction(FActions[static_cast<size_t>(id)]);
    FActions[holder]->setMenu(menu);
    return menu;
}

void TMainForm::ConnectEditActions() {
    VL_METHOD();
    // The table and the action-id range must have the same length, because actions are looked up
    // by id.
    static_assert(std::size(kEditActions) == acClearViewRules + 1 - acCopy);
    // Connects an action's triggered signal with the form as context object, so Qt drops the
    // connection when the form is destroyed.
    const auto on = [this](int id, auto handler) {
        connect(FActions[static_cast<size_t>(id)], &QAction::triggered, this, handler);
    };
    // Copy gets Ctrl+Ins beside Ctrl+C. setShortcuts replaces the whole list, so both shortcuts
    // are given here.
    FActions[acCopy]->setShortcuts(
        {QKeySequence(QStringLiteral("Ctrl+C")), QKeySequence(QStringLiteral("Ctrl+Ins"))});
    on(acCopy, [this] { CopyToClipboard(); });
    on(acDelete, [this] { DeleteSelected(); });
    on(acInsertSeparator, [this] { InsertMarkerEntry(console::ltSeparator); });
    on(acInsertResetCallstack, [this] { InsertMarkerEntry(console::ltResetCallstack); });

    // The Edit menu's colour submenu holds the colour actions themselves, with their table
    // captions such as Color 3.
    SubMenu(acSetBackgroundColor, QStringLiteral("BackgroundColorMenu"), acColorTransparent, acColor12);
    // The row popup and the colour button name the colours.
    FColorPopup = new QMenu(FActions[acSetBackgroundColor]->text(), this);
    FColorPopup->setObjectName(QStringLiteral("BackgroundColorPopupMenu"));
    FColorPopup->menuAction()->setObjectName(QStringLiteral("BackgroundColorPopupMenuAction"));
    // The popup follows the enabled state of Set Background Color, so disabling that action also
    // disables the popup's entry.
    connect(FActions[acSetBackgroundColor], &QAction::enabledChanged, FColorPopup->menuAction(),
            &QAction::setEnabled);
    // i runs over the colour actions. At i 0 the item is Transparent with its own caption; from i
    // 1 on it takes its name from kColorSwatches[i - 1]. For example, i 3 is Color3Action with
    // kBackgroundColors[3] and swatch 2.
    for (int i = 0; i <= acColor12 - acColorTransparent; ++i) {
        QAction* action = FActions[static_cast<size_t>(acColorTransparent + i)];
        const varlo::TVlColor color = kBackgroundColors[i];
        // The colour is captured by value, so each action keeps its own colour.
        on(acColorTransparent + i, [this, color] { SetSelectedBackgroundColor(color); });
        QAction* item = FColorPopup->addAction(
            i == 0 ? action->text() : QString::fromLatin1(kColorSwatches[static_cast<size_t>(i - 1)].Name));
        item->setObjectName(action->objectName() + QStringLiteral("Item"));
        // A popup item only triggers its action, so the action's handler does the work and the
        // item mirrors the action's enabled state.
        connect(item, &QAction::triggered, action, &QAction::trigger);
        connect(action, &QAction::enabledChanged, item, &QAction::setEnabled);
    }

    SubMenu(acApplyBuiltinRule, QStringLiteral("ApplyBuiltinRuleMenu"), acApplySessionRule,
            acApplyThreadRule);
    // Each rule action passes its own id, which ApplyBuiltinRule turns into an index into
    // kBuiltinRules.
    for (int id = acApplySessionRule; id <= acApplyThreadRule; ++id)
        on(id, [this, id] { ApplyBuiltinRule(static_cast<TActionId>(id)); });

    SubMenu(acClear, QStringLiteral("ClearMenu"), acClearCurrentView, acClearProcessFlow);
    // Each clear action passes its own id, which ClearStore turns into an index into
    // kClearCommands.
    for (int id = acClearCurrentView; id <= acClearProcessFlow; ++id)
        on(id, [this, id] { ClearStore(static_cast<TActionId>(id)); });
    on(acResetConsole, [this] { ResetConsole(); });
    // Clears the active view's filters and reloads all its rows, so rows the filters hid come
    // back. With no active view nothing happens.
    on(acClearViewRules, [this] {
        console::TView* view = ActiveView();
        if (!view)
            return;
        TWaitCursor wait;
        view->ClearFilters();
        view->ReloadAll();
        UpdateConsole(true);
    });
}

void TMainForm::CopyToClipboard() {
    VL_METHOD();
    // The panel holding the keyboard focus decides; the views are the fallback.
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        // The toolbox itself, docked or in its auto-hide panel.
        if (widget == FViewerToolBox) {
            if (TLogEntryViewer* viewer = FViewerToolBox->CurrentViewer())
                viewer->CopyToClipboard();
            return;
        }
        if (auto* toolbox = qobject_cast<TToolBoxBaseFrame*>(widget)) {
            toolbox->CopyToClipboard();
            return;
        }
        auto* dock = qobject_cast<QDockWidget*>(widget);
        // A dock with another parent is passed over, and the walk goes on upward.
        if (!dock || dock->parent() != this)
            continue;
        if (dock->widget() == FViewerToolBox) {
            if (TLogEntryViewer* viewer = FViewerToolBox->CurrentViewer())
                viewer->CopyToClipboard();
            return;
        }
        auto* toolbox = qobject_cast<TToolBoxBaseFrame*>(dock->widget());
        // The dock's content may wrap its toolbox in a container, so the content's children are
        // searched too.
        if (!toolbox && dock->widget())
            toolbox = dock->widget()->findChild<TToolBoxBaseFrame*>();
        if (toolbox) {
            toolbox->CopyToClipboard();
            return;
        }
        // A dock of this form without a toolbox ends the walk, and the active view widget copies
        // instead.
        break;
    }
    if (TViewWidget* widget = ActiveViewWidget())
        widget->CopyToClipboard();
}

// Deletes through the project only when the active view has a selection.
void TMainForm::DeleteSelected() {
    VL_METHOD();
    console::TView* view = ActiveView();
    if (!view || !view->HasSelection())
        return;
    {
        // The hold and the wait cursor end with this block, so UpdateConsole(true) runs after the
        // hold is released.
        console::TActionHold hold(*FProject);
        TWaitCursor wait;
        FProject->Delete();
    }
    UpdateConsole(true);
}

// Builds a marker of the given type from the active view's active entry with MakeMarkerEntry and
// inserts it into the project. Without an active view or an active entry, nothing is inserted.
void TMainForm::InsertMarkerEntry(console::TLogEntryType type) {
    VL_METHOD();
    console::TView* view = ActiveView();
    const console::TLogEntry* entry = view ? view->ActiveLogEntry() : nullptr;
    if (!entry)
        return;
    TWaitCursor wait;
    FProject->InsertLogEntry(console::MakeMarkerEntry(*entry, type));
    UpdateConsole(true);
}

// Sets the colour on the entry behind each selected row of the active view, under a project hold.
// Without a selection nothing changes.
void TMainForm::SetSelectedBackgroundColor(varlo::TVlColor color) {
    VL_METHOD();
    console::TView* view = ActiveView();
    if (!view || !view->HasSelection())
        return;
    console::TActionHold hold(*FProject);
    for (console::TRowIndex row : view->Rows().SelectedRows())
        view->Rows().Entry(row)->SetColorValue(color);
    // The colour is the entry's own: every view that shows it repaints.
    RepaintViews(*FProject->ViewManager());
}

// Calls the rule at kBuiltinRules[id - acApplySessionRule] on the project's built-in rule manager,
// so id must lie in the rule range. For example, acApplyProcessRule gives index 3,
// ApplyProcessRule. A project without a manager is left as it is.
void TMainForm::ApplyBuiltinRule(TActionId id) {
    VL_METHOD();
    console::TBuiltinAutoViewRuleManager* rules = FProject->BuiltinAutoViewRules();
    if (!rules)
        return;
    TWaitCursor wait;
    (rules->*kBuiltinRules[id - acApplySessionRule])();
    UpdateConsole(true);
}

void TMainForm::ClearStore(TActionId id) {
    VL_METHOD();
    // id must lie between acClearCurrentView and acClearProcessFlow, or this reads outside the
    // table.
    const TClearCommand& command = kClearCommands[id - acClearCurrentView];
    console::TSharedQuestions questions(FConfig);
    if (!(questions.*command.Confirm)())
        return;
    // Clearing auto views, watches or the process flow keeps the form's selection.
    if (id == acClearCurrentView || id == acClearLogEntries) {
        // The toolboxes let go of the entries before they go.
        FLastSelectedLogEntry = nullptr;
        FSelection.Clear();
    }
    (FProject.get()->*command.Clear)();
    UpdateConsole(true);
}

// After confirmation, empties the navigation history, the selection and every project store, with
// navigation recording paused around the clear. It then refreshes the history buttons and the
// console.
void TMainForm::ResetConsole() {
    VL_METHOD();
    if (!console::TSharedQuestions(FConfig).ConfirmReset())
        return;
    // Deleting the views must not leave a history behind.
    FNavigation.BeginRecordingPause();
    FNavigation.Clear();
    FLastSelectedLogEntry = nullptr;
    FSelection.Clear();
    FProject->ClearAll();
    FNavigation.EndRecordingPause();
    // Runs after recording resumes, with the view that is active once ClearAll has finished.
    FNavigation.SetPreviousView(ActiveView());
    RefreshHistoryButtons();
    UpdateConsole(true);
}

} // namespace ui
