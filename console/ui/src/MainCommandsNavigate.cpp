// The Navigate menu's moves in the active view: matching entries and methods, first to
// last entry of the navigation type, the process flow's entries and the bookmarks.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <iterator>

#include "console/ProcessFlowStoreUnit.h"
#include "console/ProjectUnit.h"
#include "console/SelfLogHookUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/MainUnit.h"
#include "ui/ProcessFlowToolBoxUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "varlo/VlMethodScope.h"

// Wires the Navigate menu from a table of action descriptions and a matching list of log entry
// types, with each handler acting on whichever view is active when it fires.
// ConnectNavigateActions indexes FActions by action id, builds the type and bookmark submenus, and
// restores the stored navigation type. FNavigateLogEntryType is the shared state:
// SetNavigateLogEntryType writes it, and the First, Previous, Next and Last handlers read it each
// time they run. UpdateEntryActions and UpdateBookmarkActions set the enabled and checked states
// from the active view's selection and bookmarks.
VL_UNIT_SESSION("Main");

namespace ui {

// Rows are in action id order from acJumpToMatchingEntry to acGotoBookmark9, and only their count
// is checked at compile time. Each row gives the action name, its category, a caption whose '&'
// marks the mnemonic, a hint split into two parts by '|', and a shortcut. The last flag is true
// only for the navigation type rows.
const TActionInfo TMainForm::kNavigateActions[] = {
    {"JumpToMatchingEntryAction", "Navigate", "&Jump to Matching Entry",
     "Jump to Matching Entry|Jump to the entry that opens or closes the selected method", "Shift+Ctrl+M",
     false},
    {"JumpToMethodStartAction", "Navigate", "Jump to Metho&d Start",
     "Jump to Method Start|Jump to the start of the method around the selected entry", "Shift+Ctrl+S", false},
    {"JumpToMethodEndAction", "Navigate", "Jump to &Method End",
     "Jump to Method End|Jump to the end of the method around the selected entry", "Shift+Ctrl+E", false},
    {"NavigateFirstAction", "Navigate", "Fir&st", "First|Go to the first log entry of the navigation type",
     "Shift+Ctrl+Left", false},
    {"NavigatePreviousAction", "Navigate", "&Previous",
     "Previous|Go to the previous log entry of the navigation type", "Ctrl+Left", false},
    {"NavigateLogEntryTypeAction", "Navigate", "Log Entry T&ype",
     "Log Entry Type|Choose the type of log entry to navigate by", "", false},
    {"NavigateSeparatorAction", "Navigate", "Se&parator", "Separator|Navigate by separators", "", true},
    {"NavigateEnterMethodAction", "Navigate", "&Enter Method", "Enter Method|Navigate by method entries", "",
     true},
    {"NavigateLeaveMethodAction", "Navigate", "&Leave Method", "Leave Method|Navigate by method exits", "",
     true},
    {"NavigateResetCallstackAction", "Navigate", "Reset Call Stac&k",
     "Reset Call Stack|Navigate by reset call stack entries", "", true},
    {"NavigateDebugAction", "Navigate", "Debug", "Debug|Navigate by debug messages", "", true},
    {"NavigateVerboseAction", "Navigate", "&Verbose", "Verbose|Navigate by verbose messages", "", true},
    {"NavigateMessageAction", "Navigate", "&Message", "Message|Navigate by messages", "", true},
    {"NavigateWarningAction", "Navigate", "&Warning", "Warning|Navigate by warnings", "", true},
    {"NavigateErrorAction", "Navigate", "E&rror", "Error|Navigate by errors", "", true},
    {"NavigateFatalAction", "Navigate", "&Fatal", "Fatal|Navigate by fatal errors", "", true},
    {"NavigateInternalErrorAction", "Navigate", "&Internal Error",
     "Internal Error|Navigate by internal errors", "", true},
    {"NavigateConditionalAction", "Navigate", "C&onditional", "Conditional|Navigate by conditional messages",
     "", true},
    {"NavigateAssertAction", "Navigate", "Asser&t", "Assert|Navigate by failed assertions", "", true},
    {"NavigateCommentAction", "Navigate", "&Comment", "Comment|Navigate by comments", "", true},
    {"NavigateVariableValueAction", "Navigate", "&Variable Value",
     "Variable Value|Navigate by variable values", "", true},
    {"NavigateCheckpointAction", "Navigate", "C&heckpoint", "Checkpoint|Navigate by checkpoints", "", true},
    {"NavigateTextAction", "Navigate", "Te&xt", "Text|Navigate by texts", "", true},
    {"NavigateBinaryAction", "Navigate", "&Binary", "Binary|Navigate by binary data", "", true},
    {"NavigateGraphicAction", "Navigate", "&Graphic", "Graphic|Navigate by graphics", "", true},
    {"NavigateSourceAction", "Navigate", "&Source", "Source|Navigate by source code", "", true},
    {"NavigateObjectAction", "Navigate", "Ob&ject", "Object|Navigate by objects", "", true},
    {"NavigateWebContentAction", "Navigate", "Web Co&ntent", "Web Content|Navigate by web content", "", true},
    {"NavigateMemoryStatisticAction", "Navigate", "Memory St&atistic",
     "Memory Statistic|Navigate by memory statistics", "", true},
    {"NavigateSystemAction", "Navigate", "S&ystem", "System|Navigate by system information", "", true},
    {"NavigateDatabaseResultAction", "Navigate", "&Database Result",
     "Database Result|Navigate by database results", "", true},
    {"NavigateDatabaseStructureAction", "Navigate", "Database Str&ucture",
     "Database Structure|Navigate by database structures", "", true},
    {"NavigateNextAction", "Navigate", "Ne&xt", "Next|Go to the next log entry of the navigation type",
     "Ctrl+Right", false},
    {"NavigateLastAction", "Navigate", "L&ast", "Last|Go to the last log entry of the navigation type",
     "Shift+Ctrl+Right", false},
    {"JumpToProcessEntryAction", "Navigate", "Jump to P&rocess Entry",
     "Jump to Process Entry|Show the process of the selected log entry in the process flow", "Ctrl+Alt+P",
     false},
    {"JumpToThreadEntryAction", "Navigate", "Jump to &Thread Entry",
     "Jump to Thread Entry|Show the thread of the selected log entry in the process flow", "Ctrl+Alt+T",
     false},
    {"ToggleBookmarkAction", "Navigate", "To&ggle Bookmark", "Toggle Bookmark|Set or remove a bookmark", "",
     false},
    {"ToggleBookmark0Action", "Navigate", "Bookmark &0", "Toggle Bookmark 0|Toggle bookmark 0",
     "Shift+Ctrl+0", false},
    {"ToggleBookmark1Action", "Navigate", "Bookmark &1", "Toggle Bookmark 1|Toggle bookmark 1",
     "Shift+Ctrl+1", false},
    {"ToggleBookmark2Action", "Navigate", "Bookmark &2", "Toggle Bookmark 2|Toggle bookmark 2",
     "Shift+Ctrl+2", false},
    {"ToggleBookmark3Action", "Navigate", "Bookmark &3", "Toggle Bookmark 3|Toggle bookmark 3",
     "Shift+Ctrl+3", false},
    {"ToggleBookmark4Action", "Navigate", "Bookmark &4", "Toggle Bookmark 4|Toggle bookmark 4",
     "Shift+Ctrl+4", false},
    {"ToggleBookmark5Action", "Navigate", "Bookmark &5", "Toggle Bookmark 5|Toggle bookmark 5",
     "Shift+Ctrl+5", false},
    {"ToggleBookmark6Action", "Navigate", "Bookmark &6", "Toggle Bookmark 6|Toggle bookmark 6",
     "Shift+Ctrl+6", false},
    {"ToggleBookmark7Action", "Navigate", "Bookmark &7", "Toggle Bookmark 7|Toggle bookmark 7",
     "Shift+Ctrl+7", false},
    {"ToggleBookmark8Action", "Navigate", "Bookmark &8", "Toggle Bookmark 8|Toggle bookmark 8",
     "Shift+Ctrl+8", false},
    {"ToggleBookmark9Action", "Navigate", "Bookmark &9", "Toggle Bookmark 9|Toggle bookmark 9",
     "Shift+Ctrl+9", false},
    {"GotoBookmarkAction", "Navigate", "G&o to Bookmark", "Go to Bookmark|Jump to a bookmark", "", false},
    {"GotoBookmark0Action", "Navigate", "Bookmark &0", "Go to Bookmark 0|Go to bookmark 0", "Ctrl+0", false},
    {"GotoBookmark1Action", "Navigate", "Bookmark &1", "Go to Bookmark 1|Go to bookmark 1", "Ctrl+1", false},
    {"GotoBookmark2Action", "Navigate", "Bookmark &2", "Go to Bookmark 2|Go to bookmark 2", "Ctrl+2", false},
    {"GotoBookmark3Action", "Navigate", "Bookmark &3", "Go to Bookmark 3|Go to bookmark 3", "Ctrl+3", false},
    {"GotoBookmark4Action", "Navigate", "Bookmark &4", "Go to Bookmark 4|Go to bookmark 4", "Ctrl+4", false},
    {"GotoBookmark5Action", "Navigate", "Bookmark &5", "Go to Bookmark 5|Go to bookmark 5", "Ctrl+5", false},
    {"GotoBookmark6Action", "Navigate", "Bookmark &6", "Go to Bookmark 6|Go to bookmark 6", "Ctrl+6", false},
    {"GotoBookmark7Action", "Navigate", "Bookmark &7", "Go to Bookmark 7|Go to bookmark 7", "Ctrl+7", false},
    {"GotoBookmark8Action", "Navigate", "Bookmark &8", "Go to Bookmark 8|Go to bookmark 8", "Ctrl+8", false},
    {"GotoBookmark9Action", "Navigate", "Bookmark &9", "Go to Bookmark 9|Go to bookmark 9", "Ctrl+9", false},
};

namespace {

// The types of the navigation type actions, in their order.
constexpr console::TLogEntryType kNavigateTypes[] = {
    console::ltSeparator,
    console::ltEnterMethod,
    console::ltLeaveMethod,
    console::ltResetCallstack,
    console::ltDebug,
    console::ltVerbose,
    console::ltMessage,
    console::ltWarning,
    console::ltError,
    console::ltFatal,
    console::ltInternalError,
    console::ltConditional,
    console::ltAssert,
    console::ltComment,
    console::ltVariableValue,
    console::ltCheckpoint,
    console::ltText,
    console::ltBinary,
    console::ltGraphic,
    console::ltSource,
    console::ltObject,
    console::ltWebContent,
    console::ltMemoryStatistic,
    console::ltSystem,
    console::ltDatabaseResult,
    console::ltDatabaseStructure,
};

} // namespace

// Must see every action from acJumpToMatchingEntry to acGotoBookmark9 already in FActions, because
// each connection is made by indexing FActions with the id.
void TMainForm::ConnectNavigateActions() {
    VL_METHOD();
    // Adding an action id without a table row, or a row without an id, stops the build. Rows in
    // the wrong order still compile.
    static_assert(std::size(kNavigateActions) == acGotoBookmark9 + 1 - acJumpToMatchingEntry);
    // Type action acNavigateTypeFirst + i stands for kNavigateTypes[i], so the list needs exactly
    // one type for each type action.
    static_assert(std::size(kNavigateTypes) == acNavigateTypeLast + 1 - acNavigateTypeFirst);
    // With this as the context object, Qt drops the connection when the form is destroyed.
    const auto on = [this](int id, auto handler) {
        connect(FActions[static_cast<size_t>(id)], &QAction::triggered, this, handler);
    };
    // Looks up the view each time the action fires, not when it is connected, and does nothing
    // when there is no active view.
    const auto inActiveView = [this](auto move) {
        return [this, move] {
            if (console::TView* view = ActiveView())
                move(*view);
        };
    };
    on(acJumpToMatchingEntry, inActiveView([](console::TView& view) { view.JumpToMatchingNode(); }));
    on(acJumpToMethodStart, inActiveView([](console::TView& view) { view.JumpToMethodStart(); }));
    on(acJumpToMethodEnd, inActiveView([](console::TView& view) { view.JumpToMethodEnd(); }));
    // All four moves share one handler shape. The type is read from FNavigateLogEntryType on each
    // trigger, so a later type change takes effect without reconnecting.
    for (const auto& [id, move] :
         {std::pair{acNavigateFirst, console::naFirst}, std::pair{acNavigatePrevious, console::naPrevious},
          std::pair{acNavigateNext, console::naNext}, std::pair{acNavigateLast, console::naLast}}) {
        // Lambdas cannot capture structured bindings before C++20, so the move is copied into a
        // plain variable first.
        const console::TNavigateAction action = move;
        on(id, inActiveView(
                   [this, action](console::TView& view) { view.Navigate(action, FNavigateLogEntryType); }));
    }

    // The type actions from acNavigateTypeFirst to acNavigateTypeLast go under the Log Entry Type
    // action, and the returned menu is kept in FNavigateTypeMenu.
    FNavigateTypeMenu = SubMenu(acNavigateLogEntryType, QStringLiteral("NavigateLogEntryTypeMenu"),
                                acNavigateTypeFirst, acNavigateTypeLast);
    // A QActionGroup is exclusive by default, so checking one type action unchecks the one checked
    // before. The form owns the group.
    auto* types = new QActionGroup(this);
    for (int i = 0; i <= acNavigateTypeLast - acNavigateTypeFirst; ++i) {
        const console::TLogEntryType type = kNavigateTypes[i];
        types->addAction(FActions[static_cast<size_t>(acNavigateTypeFirst + i)]);
        // The data holds the type as an int. For example, i = 0 gives acNavigateTypeFirst the
        // value of ltSeparator.
        FActions[static_cast<size_t>(acNavigateTypeFirst + i)]->setData(static_cast<int>(type));
        on(acNavigateTypeFirst + i, [this, type] { SetNavigateLogEntryType(type); });
    }

    // The flag selects the thread (true) or the process (false) that matches the selected entry.
    on(acJumpToProcessEntry, [this] { JumpToProcessFlowEntry(false); });
    on(acJumpToThreadEntry, [this] { JumpToProcessFlowEntry(true); });

    SubMenu(acToggleBookmark, QStringLiteral("ToggleBookmarkMenu"), acToggleBookmark0, acToggleBookmark9);
    SubMenu(acGotoBookmark, QStringLiteral("GotoBookmarkMenu"), acGotoBookmark0, acGotoBookmark9);
    // Expects acToggleBookmark0..9 and acGotoBookmark0..9 to be contiguous ids, kBookmarkCount of
    // each.
    for (int i = 0; i < console::TViewRows::kBookmarkCount; ++i) {
        // Qt flips the check mark on every trigger. The handler below then resets it from the
        // view's real bookmark state.
        FActions[static_cast<size_t>(acToggleBookmark0 + i)]->setCheckable(true);
        // Unlike inActiveView, this refreshes the bookmark actions even when there is no view. A
        // check mark that Qt flipped therefore falls back to unchecked.
        on(acToggleBookmark0 + i, [this, i] {
            if (console::TView* view = ActiveView())
                view->ToggleBookmark(i);
            UpdateBookmarkActions();
        });
        on(acGotoBookmark0 + i, inActiveView([i](console::TView& view) { view.GotoBookmark(i); }));
    }

    // The stored value can be any int. Only a value found in kNavigateTypes is used; any other
    // value falls back to ltMessage.
    int stored = FConfig.NavigateLogEntryType();
    const auto known = std::find(std::begin(kNavigateTypes), std::end(kNavigateTypes), stored);
    // Goes through the setter so the matching type action is checked and the toolbar icon is set
    // at startup as well.
    SetNavigateLogEntryType(known != std::end(kNavigateTypes) ? *known : console::ltMessage);
}

// A type missing from kNavigateTypes is ignored and leaves the current choice unchanged.
void TMainForm::SetNavigateLogEntryType(console::TLogEntryType type) {
    VL_METHOD();
    const auto* found = std::find(std::begin(kNavigateTypes), std::end(kNavigateTypes), type);
    if (found == std::end(kNavigateTypes))
        return;
    FNavigateLogEntryType = type;
    // The offset in kNavigateTypes is the offset from acNavigateTypeFirst. For example, ltWarning
    // sits at index 7, so acNavigateTypeFirst + 7 gets checked.
    QAction* chosen =
        FActions[static_cast<size_t>(acNavigateTypeFirst + (found - std::begin(kNavigateTypes)))];
    // setChecked emits toggled, not triggered, so this does not call the setter again.
    chosen->setChecked(true);
    // The submenu and the tool bar's type button show the chosen type.
    if (const TSharedDataModule* shared = SharedDataModule())
        FActions[acNavigateLogEntryType]->setIcon(
            shared->LogEntryImageList().Icon(console::LogEntryTypeImageIndex(type)));
    // Drops the mnemonic marker, so "C&heckpoint" becomes "Checkpoint".
    FActions[acNavigateLogEntryType]->setIconText(chosen->text().remove(QLatin1Char('&')));
}

// With no view or no active log entry, this only writes a warning to the self log; no dialog
// appears.
void TMainForm::JumpToProcessFlowEntry(bool thread) {
    VL_METHOD();
    console::TView* view = ActiveView();
    console::TLogEntry* entry = view ? view->ActiveLogEntry() : nullptr;
    if (!entry) {
        console::SelfLog("Main", console::skWarning, QStringLiteral("No log entry selected"));
        return;
    }
    console::TProcessFlowManager& flow = FProject->ProcessFlowManager();
    // The cast gives both branches of the conditional the common base type.
    const console::TPfBase* element =
        thread ? static_cast<const console::TPfBase*>(flow.GetMatchingThread(*entry))
               : flow.GetMatchingProcess(*entry);
    // The message box shows both when no element matches and when the Process Flow toolbox cannot
    // jump to the element.
    if (element && FToolBoxDocks->ProcessFlow().JumpToEntry(element))
        return;
    inhouse::Dialogs().ShowMessageBox(
        inhouse::mtInformation,
        thread ? QStringLiteral(
                     "The Process Flow toolbox does not contain a matching thread for this Log Entry.")
               : QStringLiteral(
                     "The Process Flow toolbox does not contain a matching process for this Log Entry."),
        0);
}

// A bookmark counts as set when its row is not kNoRow. With no view, every toggle action is
// unchecked and every go-to action is disabled.
void TMainForm::UpdateBookmarkActions() {
    const console::TView* view = ActiveView();
    for (int i = 0; i < console::TViewRows::kBookmarkCount; ++i) {
        const bool set = view && view->Rows().Bookmark(i) != console::kNoRow;
        FActions[static_cast<size_t>(acToggleBookmark0 + i)]->setChecked(set);
        FActions[static_cast<size_t>(acGotoBookmark0 + i)]->setEnabled(set);
    }
}

// Entry commands need a view with an active log entry and a selection. The four moves and clearing
// view rules need only a view.
void TMainForm::UpdateEntryActions() {
    const console::TView* view = ActiveView();
    const bool entry = view && view->ActiveLogEntry() && view->HasSelection();
    for (TActionId id : {acDelete, acInsertSeparator, acInsertResetCallstack, acSetBackgroundColor,
                         acJumpToMatchingEntry, acJumpToMethodStart, acJumpToMethodEnd, acJumpToProcessEntry,
                         acJumpToThreadEntry, acToggleBookmark, acCreateView})
        FActions[id]->setEnabled(entry);
    // These range loops rely on each group's ids being contiguous.
    for (int id = acColorTransparent; id <= acColor12; ++id)
        FActions[static_cast<size_t>(id)]->setEnabled(entry);
    for (int id = acToggleBookmark0; id <= acToggleBookmark9; ++id)
        FActions[static_cast<size_t>(id)]->setEnabled(entry);
    for (int id = acCreateSessionView; id <= acCreateThreadView; ++id)
        FActions[static_cast<size_t>(id)]->setEnabled(entry);
    for (TActionId id : {acNavigateFirst, acNavigatePrevious, acNavigateNext, acNavigateLast})
        FActions[id]->setEnabled(view != nullptr);
    FActions[acClearViewRules]->setEnabled(view != nullptr);
    // Runs last because the go-to actions' enabled state and the toggle check marks depend only on
    // bookmarks, not on the selection.
    UpdateBookmarkActions();
}

} // namespace ui
