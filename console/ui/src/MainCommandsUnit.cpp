/*
 * Builds the main window's extra commands from a fixed table. Each row becomes an action made by
 * the form and is put into a named menu in front of a named item, or at the end, and optionally
 * into the rows' popup; the triggered signals are then wired to this class's slots. The
 * constructor also runs the tool, category, graph and bar setup, and it prepares a zero-interval
 * timer that drives the search in slices. UpdateSensitiveActions and UpdateHistoryActions enable
 * commands from the active view's selected entry and from the navigation history; the form calls
 * them from UpdateConsole and RefreshHistoryButtons.
 */
#include "ui/MainCommandsUnit.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPrinter>
#include <QTimer>

#include "console/EntryEditUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "ui/MainUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Main");

namespace ui {

namespace {

// One row of the command table: how the action is built, the menu it joins, and the items it goes
// in front of there and in the rows' popup.
struct TCommand {
    TActionInfo Info;
    const char* Menu;   // object name of the menu that shows it
    const char* Before; // the action it goes in front of; none: at the end
    // When set, a separator goes between the action and its Before item, so it shows under the
    // action; with no Before item it is appended after the action.
    bool SeparatorAfter;
    // The item of the rows' popup it goes in front of; none: not there.
    const char* RowsPopupBefore = nullptr;
};

// Indexed by command id: the constructor stores the action built from row i in FActions[i], so
// rows must keep the order of TCommandId. Rows that share a Before item keep the table's order,
// since each goes in front of the same item. Find, Find Previous, Find Next, Go to Method, Go to
// Time and Synchronize all land before Backward in that order, and Synchronize's separator then
// falls between it and Backward.
constexpr TCommand kCommands[TMainCommands::cmCount] = {
    {{"InsertCommentAction", "Edit", "&Insert Comment...",
      "Insert Comment|Insert a comment before the selected log entry", "Ins", false},
     "EditMenu",
     "InsertSeparatorAction",
     false,
     "InsertSeparatorAction"},
    {{"EditTitleAction", "Edit", "&Edit Title...", "Edit Title|Edit the title of the selected log entry",
      "Ctrl+Return", false},
     "EditMenu",
     "SetBackgroundColorAction",
     false,
     "BackgroundColorPopupMenuAction"},
    {{"FindAction", "Navigate", "&Find...", "Find|Find a log entry by its title", "Ctrl+F", false},
     "NavigateMenu",
     "BackwardAction",
     false},
    {{"FindPreviousAction", "Navigate", "Find Previous", "Find Previous|Continue the last search backward",
      "Ctrl+F3", false},
     "NavigateMenu",
     "BackwardAction",
     false},
    {{"FindNextAction", "Navigate", "Find &Next", "Find Next|Continue the last search forward", "F3", false},
     "NavigateMenu",
     "BackwardAction",
     false},
    {{"GotoMethodAction", "Navigate", "Go to Me&thod...", "Go to Method|Jump to a method of the active view",
      "Ctrl+G", false},
     "NavigateMenu",
     "BackwardAction",
     false},
    {{"GotoTimeAction", "Navigate", "Go to &Time...", "Go to Time|Jump to a log entry by its time",
      "Shift+Ctrl+G", false},
     "NavigateMenu",
     "BackwardAction",
     false},
    {{"SynchronizeAction", "Navigate", "S&ynchronize...",
      "Synchronize|Show the selected log entry in another view", "Ctrl+Y", false},
     "NavigateMenu",
     "BackwardAction",
     true},
    {{"BrowseHistoryAction", "Navigate", "Browse &History...",
      "Browse History|Pick a view from the view history", "Shift+Ctrl+H", false},
     "NavigateMenu",
     "JumpToMatchingEntryAction",
     true},
    {{"ConfigureToolsAction", "Tools", "Configure &Tools...",
      "Configure Tools|Add, edit and delete your tools", "", false},
     "ToolsMenu",
     "ConfigurationBuilderAction",
     true},
    {{"SetupPrinterAction", "File", "Set&up Printer...", "Setup Printer|Choose the printer and the page", "",
      false},
     "FileMenu",
     "ExitAction",
     false},
    {{"PrintAction", "File", "&Print...", "Print|Print the log entries of the active view", "Ctrl+P", false},
     "FileMenu",
     "ExitAction",
     true},
    // In no menu: the bar manager offers it.
    {{"PrintPreviewAction", "File", "Print Pre&view...",
      "Print Preview|Show the active view as it would print", "", false},
     nullptr,
     nullptr,
     false},
    {{"LockToolboxesAction", "View", "Lock Toolbo&xes",
      "Lock Toolboxes|Keep the toolboxes from being moved, floated or closed", "Ctrl+Alt+L", true},
     nullptr,
     nullptr,
     false},
    {{"ResetToolboxesAction", "View", "&Reset Toolboxes",
      "Reset Toolboxes|Put every toolbox back where the console places it", "Ctrl+Alt+R", false},
     nullptr,
     nullptr,
     false},
    {{"AddCategoryAction", "Edit", "Add Categor&y...", "Add Category|Add a category to the selected category",
      "", false},
     "EditMenu",
     "AutoViewRulesAction",
     false},
    {{"EditCategoryAction", "Edit", "Edit Cate&gory...", "Edit Category|Rename the selected category", "",
      false},
     "EditMenu",
     "AutoViewRulesAction",
     false},
    {{"DeleteCategoryAction", "Edit", "De&lete Category",
      "Delete Category|Delete the selected category with its views", "", false},
     "EditMenu",
     "AutoViewRulesAction",
     true},
    {{"CategoryNewViewAction", "View", "&New View...", "New View|Create a view in the selected category", "",
      false},
     nullptr,
     nullptr,
     false},
    {{"CategoryEditViewAction", "View", "&Edit View...", "Edit View|Edit the selected view", "", false},
     nullptr,
     nullptr,
     false},
    {{"CategoryCloseViewAction", "View", "&Close View", "Close View|Close the selected view", "", false},
     nullptr,
     nullptr,
     false},
    // In no menu: the bars' popup opens it.
    {{"CustomizeAction", "Tools", "&Customize...", "Customize|Choose the commands of the main tool bar", "",
      false},
     nullptr,
     nullptr,
     false},
};

} // namespace

TMainCommands::TMainCommands(TMainForm& form)
    : QObject(&form), FForm(form), FSearchTimer(new QTimer(this)),
      FMainToolBar(QStringLiteral("MainToolBar"), kMainToolBarItems) {
    VL_METHOD();
    // Finds a direct action of the widget by object name. A null owner, a null name or no match
    // gives null, which makes insertAction append at the end.
    const auto itemNamed = [](QWidget* owner, const char* name) -> QAction* {
        if (owner && name)
            for (QAction* item : owner->actions())
                if (item->objectName() == QLatin1String(name))
                    return item;
        return nullptr;
    };
    QMenu* rows = FForm.ViewRowsPopupMenu();
    for (int i = 0; i < cmCount; ++i) {
        const TCommand& command = kCommands[i];
        QAction* action = FForm.CreateAction(command.Info);
        FActions[static_cast<size_t>(i)] = action;
        // A command joins the rows' popup only when its anchor item is really there; otherwise it
        // stays out of that popup.
        if (QAction* before = itemNamed(rows, command.RowsPopupBefore))
            rows->insertAction(before, action);
        // Menus are found among the form's children by object name. A command with no menu, or one
        // naming a menu that does not exist, keeps only its action, which CreateAction has already
        // added to the form.
        auto* menu = command.Menu ? FForm.findChild<QMenu*>(QString::fromLatin1(command.Menu)) : nullptr;
        if (!menu)
            continue;
        QAction* before = itemNamed(menu, command.Before);
        menu->insertAction(before, action);
        if (command.SeparatorAfter)
            menu->insertSeparator(before);
        // The menu's own entry is made visible once it holds a command.
        menu->menuAction()->setVisible(true);
    }
    // Connects a command's triggered signal to one of this class's slots; commands not listed
    // below get no handler in this constructor.
    const auto on = [this](TCommandId id, void (TMainCommands::*handler)()) {
        connect(FActions[id], &QAction::triggered, this, handler);
    };
    on(cmInsertComment, &TMainCommands::InsertComment);
    on(cmEditTitle, &TMainCommands::EditTitle);
    on(cmSynchronize, &TMainCommands::Synchronize);
    on(cmBrowseHistory, &TMainCommands::BrowseHistory);
    on(cmFind, &TMainCommands::Find);
    on(cmFindNext, &TMainCommands::FindNext);
    on(cmFindPrevious, &TMainCommands::FindPrevious);
    on(cmGotoMethod, &TMainCommands::GotoMethod);
    on(cmGotoTime, &TMainCommands::GotoTime);
    on(cmConfigureTools, &TMainCommands::ConfigureTools);
    on(cmSetupPrinter, &TMainCommands::SetupPrinter);
    on(cmPrint, &TMainCommands::Print);
    on(cmPrintPreview, &TMainCommands::PrintPreview);
    // These run after every command's action exists in FActions.
    LoadTools();
    CreateCategoryCommands();
    CreateGraphCommands();
    CreateBarCommands();

    // With a zero interval the timer fires on every pass of the event loop once it is started, so
    // SearchSlice does the search in slices between the window's other events.
    FSearchTimer->setInterval(0);
    connect(FSearchTimer, &QTimer::timeout, this, &TMainCommands::SearchSlice);
    // The initial enabled states follow the active view and the navigation history as they are
    // now.
    UpdateSensitiveActions();
    UpdateHistoryActions();
}

// Every dialog of the commands goes through ui::RunDialog together with FRunDialog, so one place
// decides how they run; the form's sort dialog uses it too.
int TMainCommands::RunDialog(QDialog& dialog) {
    VL_METHOD();
    return ui::RunDialog(FRunDialog, dialog);
}

// Null when the form has no project.
console::TView* TMainCommands::ActiveView() const {
    return FForm.FProject ? FForm.FProject->ViewManager()->ActiveView() : nullptr;
}

// A null entry, when there is no active view, reaches CanEditEntry as well. Synchronize needs only
// some selected entry, and the two jumps need only a view.
void TMainCommands::UpdateSensitiveActions() {
    const console::TView* view = ActiveView();
    const console::TLogEntry* entry = view ? view->ActiveLogEntry() : nullptr;
    FActions[cmEditTitle]->setEnabled(console::CanEditEntry(entry));
    FActions[cmInsertComment]->setEnabled(console::CanEditEntry(entry));
    FActions[cmSynchronize]->setEnabled(entry != nullptr);
    FActions[cmGotoMethod]->setEnabled(view != nullptr);
    FActions[cmGotoTime]->setEnabled(view != nullptr);
}

void TMainCommands::UpdateHistoryActions() {
    VL_METHOD();
    FActions[cmBrowseHistory]->setEnabled(FForm.FNavigation.CanBrowse());
}

} // namespace ui
