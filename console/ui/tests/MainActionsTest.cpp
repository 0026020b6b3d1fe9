// The main window's action list as the user meets it (captions, shortcuts, categories and
// enabled states) and the commands of the Edit and Navigate menus on library-made logs.
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include "LibrarySessionLog.h"
#include "MainWindowFixture.h"
#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/DetailsToolBoxUnit.h"
#include "ui/MainUnit.h"
#include "ui/ProcessFlowToolBoxUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "ui/ViewWidgetUnit.h"

namespace {

using namespace console;
using Form = ui::TMainForm;

// A session as an application logs it: methods, messages of three levels, watches and a
// process with a thread.
void LogFixture(varlo::TVlSession& s) {
    // The calls' order sets the entries' titles and nesting that the tests select by: "start",
    // then "Outer" around "first error" and "inside", then "careful", "second error" and "last".
    // The watch and the thread entry give the watches and process flow stores content, which the
    // clear tests require.
    s.EnterProcess("Service");
    s.LogMessage("start");
    s.EnterMethod("Outer");
    s.LogError("first error");
    s.WatchInteger("Counter", 1);
    s.LogMessage("inside");
    s.LeaveMethod("Outer");
    s.LogWarning("careful");
    s.LogError("second error");
    s.EnterThread("Worker");
    s.LogMessage("last");
}

// Load opens the file made by the base fixture through ProjectLoadLogFile, the path a user's open
// takes. Trigger asserts that the action exists and is enabled, so a disabled command fails the
// test instead of silently doing nothing. Captions skips hidden items and writes separators as
// "-".
class MainActions : public ui_test::TMainWindowFixture {
protected:
    // The log as the user opens it, so it is also the last and a recent file.
    void Load(const std::function<void(varlo::TVlSession&)>& log = LogFixture) {
        FForm->ProjectLoadLogFile(TMainWindowFixture::Load(log));
    }
    QString Focused() {
        const TLogEntry* entry = View().ActiveLogEntry();
        return entry ? entry->Title() : QStringLiteral("<none>");
    }
    QAction* Named(const QString& name) { return FForm->findChild<QAction*>(name); }
    void Trigger(const QString& name) {
        QAction* action = Named(name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        ASSERT_TRUE(action->isEnabled()) << name.toStdString();
        action->trigger();
    }
    static QStringList Captions(const QMenu* menu) {
        QStringList captions;
        for (const QAction* item : menu->actions())
            if (item->isVisible())
                captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return captions;
    }
};

// N means the action must be disabled, Y enabled, and Any skips the enabled check.
enum TState : uint8_t { N, Y, Any };

// Each table row gives an action's object name, its caption with the mnemonic ampersand, its
// shortcut text ("" for none) and its "category" property. It also gives the expected enabled
// state in an empty console and in a loaded one.
struct TActionRow {
    const char* Name;
    const char* Caption;
    const char* ShortCut;
    const char* Category;
    TState Empty;  // a console without log entries
    TState Loaded; // a loaded log with its first entry selected
};

// clang-format off
const TActionRow kActionTable[] = {
    {"OpenLogFileAction", "&Open Log File...", "Ctrl+O", "File", Y, Y},
    {"OpenRecentAction", "Open &Recent", "", "File", Any, Y},
    {"SaveLogFileAction", "&Save Log File...", "Ctrl+S", "File", Y, Y},
    {"SaveCustomLogFileAction", "Save &Custom Log File...", "", "File", N, N},
    {"ReloadLastLogFileAction", "&Reload Last Log File", "F5", "File", N, Y},
    {"SortPacketsAction", "&Sort Log...", "Ctrl+Alt+S", "Edit", Y, Y},
    {"ExportLogAction", "E&xport Log...", "Shift+Ctrl+X", "File", Y, Y},
    {"ForwardLogAction", "&Forward Log...", "Shift+Ctrl+F", "File", Y, Y},
    {"SendLogAction", "Send &Log...", "Ctrl+M", "File", Y, Y},
    {"TcpServerEnabledAction", "&TCP Server Enabled", "Shift+Ctrl+A", "File", Y, Y},
    {"PipeServerEnabledAction", "Pipe Server Enabled", "Shift+Ctrl+I", "File", Y, Y},
    {"IgnorePacketsAction", "&Ignore Packets", "Ctrl+I", "File", Y, Y},
    {"ConnectionLogAction", "Connection Lo&g...", "", "File", Y, Y},
    {"TcpOptionsAction", "TCP &Options...", "", "File", N, N},
    {"PipeOptionsAction", "Pipe &Options...", "", "File", N, N},
    {"HideToTrayAction", "&Hide To Tray", "Ctrl+H", "File", Y, Y},
    {"SetupPrinterAction", "Set&up Printer...", "", "File", Y, Y},
    {"PrintAction", "&Print...", "Ctrl+P", "File", Y, Y},
    {"PrintPreviewAction", "Print Pre&view...", "", "File", Y, Y},
    {"ExitAction", "&Exit", "Alt+F4", "File", Y, Y},
    {"RestoreAction", "Restore", "", "File", Y, Y},

    {"CopyAction", "&Copy", "Ctrl+C", "Edit", Y, Y},
    {"InsertCommentAction", "&Insert Comment...", "Ins", "Edit", N, Y},
    {"InsertSeparatorAction", "Inser&t Separator", "-", "Edit", N, Y},
    {"InsertResetCallstackAction", "Reset Call Stac&k", "Alt+-", "Edit", N, Y},
    {"EditTitleAction", "&Edit Title...", "Ctrl+Return", "Edit", N, Y},
    {"SetBackgroundColorAction", "Set &Background Color", "", "Edit", N, Y},
    {"ColorTransparentAction", "Transparent", "", "Edit", N, Y},
    {"Color1Action", "Color 1", "", "Edit", N, Y},
    {"Color2Action", "Color 2", "", "Edit", N, Y},
    {"Color3Action", "Color 3", "", "Edit", N, Y},
    {"Color4Action", "Color 4", "", "Edit", N, Y},
    {"Color5Action", "Color 5", "", "Edit", N, Y},
    {"Color6Action", "Color 6", "", "Edit", N, Y},
    {"Color7Action", "Color 7", "", "Edit", N, Y},
    {"Color8Action", "Color 8", "", "Edit", N, Y},
    {"Color9Action", "Color 9", "", "Edit", N, Y},
    {"Color10Action", "Color 10", "", "Edit", N, Y},
    {"Color11Action", "Color 11", "", "Edit", N, Y},
    {"Color12Action", "Color 12", "", "Edit", N, Y},
    {"DeleteAction", "&Delete", "Ctrl+Del", "Edit", N, Y},
    {"SaveProjectAction", "Sa&ve Project", "", "Edit", Y, Y},
    {"DeleteProjectAction", "Delete Pro&ject", "", "Edit", N, N},
    {"AddCategoryAction", "Add Categor&y...", "", "Edit", N, N}, // the categories toolbox switches them on
    {"EditCategoryAction", "Edit Cate&gory...", "", "Edit", N, N},
    {"DeleteCategoryAction", "De&lete Category", "", "Edit", N, N},
    {"AddGraphEntryAction", "&Add Graph Entry...", "", "Edit", Y, Y},
    {"EditGraphEntryAction", "Edit Grap&h Entry...", "", "Edit", N, N}, // a graph entry selected
    {"DeleteGraphEntryAction", "Delete Graph E&ntry", "", "Edit", N, N},
    {"AutoViewRulesAction", "AutoView &Rules...", "Ctrl+R", "Edit", Y, Y},
    {"AutoViewRulesEnabledAction", "AutoView Rule&s Enabled", "Shift+Ctrl+D", "Edit", Y, Y},
    {"ApplyBuiltinRuleAction", "A&pply Builtin AutoView Rule", "", "Edit", Y, Y},
    {"ApplySessionRuleAction", "&Session Rule", "", "Edit", Y, Y},
    {"ApplyApplicationRuleAction", "&Application Rule", "", "Edit", Y, Y},
    {"ApplyHostnameRuleAction", "&Hostname Rule", "", "Edit", Y, Y},
    {"ApplyProcessRuleAction", "&Process Rule", "", "Edit", Y, Y},
    {"ApplyThreadRuleAction", "&Thread Rule", "", "Edit", Y, Y},
    {"ClearAction", "Cle&ar", "", "Edit", Y, Y},
    {"ClearCurrentViewAction", "Clear &Current View", "Shift+Ctrl+C", "Edit", Y, Y},
    {"ClearLogEntriesAction", "Clear Log &Entries", "Shift+Ctrl+L", "Edit", Y, Y},
    {"ClearAutoViewsAction", "Clear &AutoViews", "Shift+Ctrl+V", "Edit", Y, Y},
    {"ClearWatchesAction", "Clear &Watches", "Shift+Ctrl+W", "Edit", Y, Y},
    {"ClearProcessFlowAction", "Clear Process &Flow", "Shift+Ctrl+P", "Edit", Y, Y},
    {"ResetConsoleAction", "Reset C&onsole", "Shift+Ctrl+R", "Edit", Y, Y},
    {"ClearViewRulesAction", "Clear View Rules", "", "Edit", Y, Y},

    {"FindAction", "&Find...", "Ctrl+F", "Navigate", Y, Y},
    {"FindPreviousAction", "Find Previous", "Ctrl+F3", "Navigate", Y, Y},
    {"FindNextAction", "Find &Next", "F3", "Navigate", Y, Y},
    {"GotoMethodAction", "Go to Me&thod...", "Ctrl+G", "Navigate", Y, Y},
    {"GotoTimeAction", "Go to &Time...", "Shift+Ctrl+G", "Navigate", Y, Y},
    {"SynchronizeAction", "S&ynchronize...", "Ctrl+Y", "Navigate", N, Y},
    {"BackwardAction", "B&ackward", "Ctrl+-", "Navigate", N, N},
    {"ForwardAction", "F&orward", "Shift+Ctrl+-", "Navigate", N, N},
    {"BrowseHistoryAction", "Browse &History...", "Shift+Ctrl+H", "Navigate", N, N},
    {"JumpToMatchingEntryAction", "&Jump to Matching Entry", "Shift+Ctrl+M", "Navigate", N, Y},
    {"JumpToMethodStartAction", "Jump to Metho&d Start", "Shift+Ctrl+S", "Navigate", N, Y},
    {"JumpToMethodEndAction", "Jump to &Method End", "Shift+Ctrl+E", "Navigate", N, Y},
    {"NavigateFirstAction", "Fir&st", "Shift+Ctrl+Left", "Navigate", Y, Y},
    {"NavigatePreviousAction", "&Previous", "Ctrl+Left", "Navigate", Y, Y},
    {"NavigateLogEntryTypeAction", "Log Entry T&ype", "", "Navigate", Y, Y},
    {"NavigateSeparatorAction", "Se&parator", "", "Navigate", Y, Y},
    {"NavigateEnterMethodAction", "&Enter Method", "", "Navigate", Y, Y},
    {"NavigateLeaveMethodAction", "&Leave Method", "", "Navigate", Y, Y},
    {"NavigateResetCallstackAction", "Reset Call Stac&k", "", "Navigate", Y, Y},
    {"NavigateDebugAction", "Debug", "", "Navigate", Y, Y},
    {"NavigateVerboseAction", "&Verbose", "", "Navigate", Y, Y},
    {"NavigateMessageAction", "&Message", "", "Navigate", Y, Y},
    {"NavigateWarningAction", "&Warning", "", "Navigate", Y, Y},
    {"NavigateErrorAction", "E&rror", "", "Navigate", Y, Y},
    {"NavigateFatalAction", "&Fatal", "", "Navigate", Y, Y},
    {"NavigateInternalErrorAction", "&Internal Error", "", "Navigate", Y, Y},
    {"NavigateConditionalAction", "C&onditional", "", "Navigate", Y, Y},
    {"NavigateAssertAction", "Asser&t", "", "Navigate", Y, Y},
    {"NavigateCommentAction", "&Comment", "", "Navigate", Y, Y},
    {"NavigateVariableValueAction", "&Variable Value", "", "Navigate", Y, Y},
    {"NavigateCheckpointAction", "C&heckpoint", "", "Navigate", Y, Y},
    {"NavigateTextAction", "Te&xt", "", "Navigate", Y, Y},
    {"NavigateBinaryAction", "&Binary", "", "Navigate", Y, Y},
    {"NavigateGraphicAction", "&Graphic", "", "Navigate", Y, Y},
    {"NavigateSourceAction", "&Source", "", "Navigate", Y, Y},
    {"NavigateObjectAction", "Ob&ject", "", "Navigate", Y, Y},
    {"NavigateWebContentAction", "Web Co&ntent", "", "Navigate", Y, Y},
    {"NavigateMemoryStatisticAction", "Memory St&atistic", "", "Navigate", Y, Y},
    {"NavigateSystemAction", "S&ystem", "", "Navigate", Y, Y},
    {"NavigateDatabaseResultAction", "&Database Result", "", "Navigate", Y, Y},
    {"NavigateDatabaseStructureAction", "Database Str&ucture", "", "Navigate", Y, Y},
    {"NavigateNextAction", "Ne&xt", "Ctrl+Right", "Navigate", Y, Y},
    {"NavigateLastAction", "L&ast", "Shift+Ctrl+Right", "Navigate", Y, Y},
    {"JumpToProcessEntryAction", "Jump to P&rocess Entry", "Ctrl+Alt+P", "Navigate", N, Y},
    {"JumpToThreadEntryAction", "Jump to &Thread Entry", "Ctrl+Alt+T", "Navigate", N, Y},
    {"ToggleBookmarkAction", "To&ggle Bookmark", "", "Navigate", N, Y},
    {"ToggleBookmark0Action", "Bookmark &0", "Shift+Ctrl+0", "Navigate", N, Y},
    {"ToggleBookmark1Action", "Bookmark &1", "Shift+Ctrl+1", "Navigate", N, Y},
    {"ToggleBookmark2Action", "Bookmark &2", "Shift+Ctrl+2", "Navigate", N, Y},
    {"ToggleBookmark3Action", "Bookmark &3", "Shift+Ctrl+3", "Navigate", N, Y},
    {"ToggleBookmark4Action", "Bookmark &4", "Shift+Ctrl+4", "Navigate", N, Y},
    {"ToggleBookmark5Action", "Bookmark &5", "Shift+Ctrl+5", "Navigate", N, Y},
    {"ToggleBookmark6Action", "Bookmark &6", "Shift+Ctrl+6", "Navigate", N, Y},
    {"ToggleBookmark7Action", "Bookmark &7", "Shift+Ctrl+7", "Navigate", N, Y},
    {"ToggleBookmark8Action", "Bookmark &8", "Shift+Ctrl+8", "Navigate", N, Y},
    {"ToggleBookmark9Action", "Bookmark &9", "Shift+Ctrl+9", "Navigate", N, Y},
    {"GotoBookmarkAction", "G&o to Bookmark", "", "Navigate", Y, Y},
    {"GotoBookmark0Action", "Bookmark &0", "Ctrl+0", "Navigate", N, N},
    {"GotoBookmark1Action", "Bookmark &1", "Ctrl+1", "Navigate", N, N},
    {"GotoBookmark2Action", "Bookmark &2", "Ctrl+2", "Navigate", N, N},
    {"GotoBookmark3Action", "Bookmark &3", "Ctrl+3", "Navigate", N, N},
    {"GotoBookmark4Action", "Bookmark &4", "Ctrl+4", "Navigate", N, N},
    {"GotoBookmark5Action", "Bookmark &5", "Ctrl+5", "Navigate", N, N},
    {"GotoBookmark6Action", "Bookmark &6", "Ctrl+6", "Navigate", N, N},
    {"GotoBookmark7Action", "Bookmark &7", "Ctrl+7", "Navigate", N, N},
    {"GotoBookmark8Action", "Bookmark &8", "Ctrl+8", "Navigate", N, N},
    {"GotoBookmark9Action", "Bookmark &9", "Ctrl+9", "Navigate", N, N},

    {"CategoriesDockToggleAction", "View C&ategories", "F4", "View", Y, Y},
    {"CallStackDockToggleAction", "&Call Stack", "F6", "View", Y, Y},
    {"DetailsDockToggleAction", "&Details", "F7", "View", Y, Y},
    {"WatchesDockToggleAction", "&Watches", "F9", "View", Y, Y},
    {"ViewerDockToggleAction", "&Viewer", "F11", "View", Y, Y},
    {"StartPageDockToggleAction", "Tas&ks", "Ctrl+F7", "View", Y, Y},
    {"ProcessFlowDockToggleAction", "Process &Flow", "F8", "View", Y, Y},
    {"WatchesGraphDockToggleAction", "Watches &Graph", "Ctrl+F9", "View", Y, Y},
    {"LockToolboxesAction", "Lock Toolbo&xes", "Ctrl+Alt+L", "View", Y, Y},
    {"ResetToolboxesAction", "&Reset Toolboxes", "Ctrl+Alt+R", "View", Y, Y},
    // The categories tree's own view commands, in its tool bar and popup.
    {"CategoryNewViewAction", "&New View...", "", "View", N, N}, // the active view's row has the focus
    {"CategoryEditViewAction", "&Edit View...", "", "View", Y, Y},
    {"CategoryCloseViewAction", "&Close View", "", "View", N, N},
    {"NewViewAction", "&New View...", "Ctrl+T", "View", Y, Y},
    {"EditViewAction", "&Edit View...", "Ctrl+E", "View", Y, Y},
    {"CloseViewAction", "Clo&se View", "Ctrl+W", "View", N, N},
    {"CloseOtherViewsAction", "C&lose Other Views", "", "View", N, N},
    {"CloneViewAction", "Cl&one View...", "Shift+Ctrl+T", "View", Y, Y},
    {"ViewFiltersEnabledAction", "View Filters Enabled", "Shift+Ctrl+U", "View", Y, Y},
    {"CreateViewAction", "Cre&ate View", "", "View", N, Y},
    {"CreateSessionViewAction", "&Session View", "", "View", N, Y},
    {"CreateApplicationViewAction", "&Application View", "", "View", N, Y},
    {"CreateHostnameViewAction", "&Hostname View", "", "View", N, Y},
    {"CreateProcessViewAction", "&Process View", "", "View", N, Y},
    {"CreateThreadViewAction", "&Thread View", "", "View", N, Y},
    {"LogEntryDetailsAction", "Log Entr&y Details", "", "View", Y, Y},
    {"ShowIDAction", "Log Entry &ID", "", "View", Y, Y},
    {"ShowApplicationAction", "&Application", "", "View", Y, Y},
    {"ShowSessionAction", "&Session", "", "View", Y, Y},
    {"ShowHostnameAction", "&Hostname", "", "View", Y, Y},
    {"ShowProcessIdAction", "&Process ID", "", "View", Y, Y},
    {"ShowThreadIdAction", "&Thread ID", "", "View", Y, Y},
    {"ShowTimeAction", "Ti&me", "", "View", Y, Y},
    {"TimeAsTimestampAction", "Tim&e As Timestamp", "", "View", Y, Y},
    {"TimeAsDifferenceAction", "Time As Di&fference", "", "View", Y, Y},
    {"TimeAsOffsetAction", "Time As &Offset", "", "View", Y, Y},
    {"AutoScrollAction", "A&uto Scroll", "", "View", Y, Y},
    {"AutoScrollViewsAction", "Auto Scroll &Views", "Ctrl+U", "View", Y, Y},
    {"AutoScrollProcessFlowAction", "Auto Scroll &Process Flow", "", "View", Y, Y},
    {"AutoScrollWatchesGraphAction", "Auto Scroll &Watches Graph", "", "View", Y, Y},
    {"MakeViewPersistentAction", "Ma&ke View Persistent", "", "View", N, N},
    {"NextViewAction", "Next View", "Ctrl+Tab", "View", Y, Y},
    {"PreviousViewAction", "Previous View", "Shift+Ctrl+Tab", "View", Y, Y},
    {"CreateViewFromProcessAction", "Create View &from Process", "", "View", N, N},
    {"CreateViewFromThreadAction", "Create View from &Thread", "", "View", N, N},

    {"OptionsAction", "&Options...", "Shift+Ctrl+O", "Tools", N, N},
    {"ConfigureToolsAction", "Configure &Tools...", "", "Tools", Y, Y},
    {"CustomizeAction", "&Customize...", "", "Tools", Y, Y},
    {"ConfigurationBuilderAction", "Configuration &Builder", "", "Tools", Any, Any}, // hidden without the builder

    {"VarloHelpAction", "Varlo &Help", "", "Help", Y, Y},
    {"MakerWebSiteAction", "&Maltrey on the Web", "", "Help", Y, Y},
    {"VarloOnlineAction", "&Varlo Online", "", "Help", Y, Y},
    {"HaveAQuestionAction", "Have a &Question?", "", "Help", N, N},
    {"CheckForUpdatesAction", "&Check for Updates", "", "Help", Y, Y},
    {"AboutAction", "&About...", "", "Help", Y, Y},
};
// clang-format on

void ExpectTable(Form& form, bool loaded) {
    // Every table row must match an action found by object name. The names are collected so that
    // the second loop can require each action of the form to have a row. An action added to the
    // window without a row therefore fails here.
    QSet<QString> listed;
    for (const TActionRow& row : kActionTable) {
        const QString name = QString::fromLatin1(row.Name);
        listed << name;
        SCOPED_TRACE(row.Name);
        auto* action = form.findChild<QAction*>(name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromLatin1(row.Caption));
        // Both sides are turned into QKeySequence, so an empty string compares equal to an action
        // without a shortcut.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(row.ShortCut)));
        EXPECT_EQ(action->property("category").toString(), QString::fromLatin1(row.Category));
        const TState state = loaded ? row.Loaded : row.Empty;
        if (state != Any) {
            EXPECT_EQ(action->isEnabled(), state == Y);
        }
    }
    // Every command of the window is in the table.
    for (const QAction* action : form.actions())
        EXPECT_TRUE(listed.contains(action->objectName())) << action->objectName().toStdString();
}

TEST_F(MainActions, EveryActionHasItsCaptionShortcutCategoryAndStateInAnEmptyConsole) {
    ExpectTable(*FForm, false);
}

// The loaded state means the log from LogFixture with its first row as the only selection.
TEST_F(MainActions, EveryActionHasItsStateInALoadedConsole) {
    Load();
    View().SelectOnly(0);
    ExpectTable(*FForm, true);
}

// Every shortcut of every action is keyed by its text, so a second owner of a key is reported with
// both action names. Copy owns both Ctrl+C and Ctrl+Ins.
TEST_F(MainActions, NoTwoActionsShareAShortcut) {
    QHash<QString, QString> owners;
    for (const QAction* action : FForm->actions())
        for (const QKeySequence& key : action->shortcuts()) {
            const QString text = key.toString();
            EXPECT_FALSE(owners.contains(text))
                << text.toStdString() << ": " << owners.value(text).toStdString() << " and "
                << action->objectName().toStdString();
            owners.insert(text, action->objectName());
        }
    // Copy answers to both of its keys.
    EXPECT_EQ(owners.value(QStringLiteral("Ctrl+Ins")), "CopyAction");
}

TEST_F(MainActions, TheMenusShowTheirItemsInOrder) {
    // Captions drops invisible items, so these lists show only what a user sees in each menu.
    EXPECT_EQ(Captions(FForm->findChild<QMenu*>("FileMenu")), (QStringList{"&Open Log File...",
                                                                           "Open &Recent",
                                                                           "&Save Log File...",
                                                                           "Save &Custom Log File...",
                                                                           "&Reload Last Log File",
                                                                           "-",
                                                                           "&Sort Log...",
                                                                           "E&xport Log...",
                                                                           "&Forward Log...",
                                                                           "Send &Log...",
                                                                           "-",
                                                                           "&TCP Server Enabled",
                                                                           "Pipe Server Enabled",
                                                                           "&Ignore Packets",
                                                                           "Connection Lo&g...",
                                                                           "-",
                                                                           "&Hide To Tray",
                                                                           "-",
                                                                           "Set&up Printer...",
                                                                           "&Print...",
                                                                           "-",
                                                                           "&Exit"}));
    EXPECT_EQ(Captions(FForm->findChild<QMenu*>("EditMenu")), (QStringList{"&Copy",
                                                                           "&Insert Comment...",
                                                                           "Inser&t Separator",
                                                                           "Reset Call Stac&k",
                                                                           "&Edit Title...",
                                                                           "Set &Background Color",
                                                                           "&Delete",
                                                                           "-",
                                                                           "Sa&ve Project",
                                                                           "Delete Pro&ject",
                                                                           "-",
                                                                           "Add Categor&y...",
                                                                           "Edit Cate&gory...",
                                                                           "De&lete Category",
                                                                           "-",
                                                                           "&Add Graph Entry...",
                                                                           "Edit Grap&h Entry...",
                                                                           "Delete Graph E&ntry",
                                                                           "-",
                                                                           "AutoView &Rules...",
                                                                           "AutoView Rule&s Enabled",
                                                                           "A&pply Builtin AutoView Rule",
                                                                           "-",
                                                                           "Cle&ar",
                                                                           "Reset C&onsole"}));
    EXPECT_EQ(Captions(FForm->findChild<QMenu*>("NavigateMenu")), (QStringList{"&Find...",
                                                                               "Find Previous",
                                                                               "Find &Next",
                                                                               "Go to Me&thod...",
                                                                               "Go to &Time...",
                                                                               "S&ynchronize...",
                                                                               "-",
                                                                               "B&ackward",
                                                                               "F&orward",
                                                                               "Browse &History...",
                                                                               "-",
                                                                               "&Jump to Matching Entry",
                                                                               "Jump to Metho&d Start",
                                                                               "Jump to &Method End",
                                                                               "-",
                                                                               "Fir&st",
                                                                               "&Previous",
                                                                               "Log Entry T&ype",
                                                                               "Ne&xt",
                                                                               "L&ast",
                                                                               "-",
                                                                               "Jump to P&rocess Entry",
                                                                               "Jump to &Thread Entry",
                                                                               "-",
                                                                               "To&ggle Bookmark",
                                                                               "G&o to Bookmark"}));
    // Only the first twelve items of the View menu are compared.
    EXPECT_EQ(Captions(FForm->ViewMenu()).mid(0, 12),
              (QStringList{"View C&ategories", "&Call Stack", "&Details", "&Watches", "&Viewer", "Tas&ks",
                           "Process &Flow", "Watches &Graph", "-", "Lock Toolbo&xes", "&Reset Toolboxes", "-"}));
    EXPECT_EQ(Captions(FForm->findChild<QMenu*>("AutoScrollMenu")),
              (QStringList{"Auto Scroll &Views", "Auto Scroll &Process Flow", "Auto Scroll &Watches Graph"}));
    EXPECT_EQ(Captions(FForm->findChild<QMenu*>("ClearMenu")),
              (QStringList{"Clear &Current View", "Clear Log &Entries", "Clear &AutoViews", "Clear &Watches",
                           "Clear Process &Flow"}));
    EXPECT_EQ(Captions(FForm->ViewRowsPopupMenu()), (QStringList{"&Copy",
                                                                 "&Insert Comment...",
                                                                 "Inser&t Separator",
                                                                 "&Edit Title...",
                                                                 "Set &Background Color",
                                                                 "&Delete",
                                                                 "Clear Log &Entries",
                                                                 "-",
                                                                 "To&ggle Bookmark",
                                                                 "G&o to Bookmark",
                                                                 "-",
                                                                 "&New View...",
                                                                 "&Edit View...",
                                                                 "Clo&se View",
                                                                 "C&lose Other Views",
                                                                 "Cl&one View...",
                                                                 "-",
                                                                 "View Filters Enabled",
                                                                 "-",
                                                                 "Cre&ate View",
                                                                 "Log Entr&y Details",
                                                                 "-",
                                                                 "Reset C&onsole"}));
    // The colour popup has Transparent plus twelve named colours; only the first, second and last
    // captions are checked.
    const QStringList colors = Captions(FForm->BackgroundColorPopupMenu());
    ASSERT_EQ(colors.size(), 13);
    EXPECT_EQ(colors[0], "Transparent");
    EXPECT_EQ(colors[1], "Olive (Color 1)");
    EXPECT_EQ(colors[12], "Gold (Color 12)");
    EXPECT_EQ(Captions(FForm->ViewTabsPopupMenu()),
              (QStringList{"&New View...", "&Edit View...", "Clo&se View", "C&lose Other Views",
                           "Cl&one View...", "-", "View Filters Enabled"}));
    EXPECT_EQ(Captions(FForm->TrayPopupMenu()), (QStringList{"Restore", "-", "&Exit"}));
}

TEST_F(MainActions, TheMainToolBarFollowsTheMenusOrder) {
    // A separator gives "-". A tool button whose default action differs from the bar's item
    // reports that default action. Other items report their own name, and widgets without an
    // action name report the widget's name, as the project combo box does. The lists are compared
    // as joined strings, so a failure prints the whole order.
    auto* bar = FForm->findChild<QToolBar*>("MainToolBar");
    QStringList names;
    for (QAction* item : bar->actions())
        if (item->isSeparator())
            names << "-";
        else if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(item));
                 button && button->defaultAction() && button->defaultAction() != item)
            names << button->defaultAction()->objectName();
        else if (!item->objectName().isEmpty())
            names << item->objectName();
        else if (QWidget* widget = bar->widgetForAction(item))
            names << widget->objectName();
    EXPECT_EQ(names.join(',').toStdString(), (QStringList{"OpenLogFileAction",
                                                          "SaveLogFileAction",
                                                          "ExportLogAction",
                                                          "ForwardLogAction",
                                                          "SendLogAction",
                                                          "PrintAction",
                                                          "-",
                                                          "CopyAction",
                                                          "InsertCommentAction",
                                                          "InsertResetCallstackAction",
                                                          "SetBackgroundColorAction",
                                                          "DeleteAction",
                                                          "ClearLogEntriesAction",
                                                          "AutoViewRulesAction",
                                                          "-",
                                                          "FindAction",
                                                          "JumpToMatchingEntryAction",
                                                          "JumpToMethodStartAction",
                                                          "JumpToMethodEndAction",
                                                          "NavigateFirstAction",
                                                          "NavigatePreviousAction",
                                                          "NavigateLogEntryTypeAction",
                                                          "NavigateNextAction",
                                                          "NavigateLastAction",
                                                          "BackwardAction",
                                                          "ForwardAction",
                                                          "-",
                                                          "NewViewAction",
                                                          "EditViewAction",
                                                          "CloseViewAction",
                                                          "AutoScrollViewsAction",
                                                          "-",
                                                          "ProjectComboBox",
                                                          "SaveProjectAction",
                                                          "DeleteProjectAction"})
                                                 .join(',')
                                                 .toStdString());
}

TEST_F(MainActions, CopyTakesTheSelectionOfThePanelWithTheFocus) {
    // The window must be active for setFocus to take effect. Copy then copies from whichever panel
    // has focus: the view gives the row title with CRLF, and the details tree gives its "Title =
    // inside" row.
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    Load();
    Select("inside");
    QApplication::clipboard()->clear();
    FForm->ActiveViewWidget()->setFocus();
    Trigger("CopyAction");
    EXPECT_EQ(QApplication::clipboard()->text(), "inside\r\n");

    // The details toolbox holds the focus: its own copy.
    QTreeView* details = FForm->ToolBoxDocks().Details().Tree();
    details->setFocus();
    ASSERT_TRUE(details->hasFocus());
    details->selectionModel()->select(details->model()->index(0, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Trigger("CopyAction");
    EXPECT_EQ(QApplication::clipboard()->text(), "Title = inside\r\n");
}

TEST_F(MainActions, DeleteRemovesTheSelectedEntriesFromEveryView) {
    // Hides set to false makes the type filter keep only the listed types, so the view shows
    // errors along with the methods around them. Deleting in the main view must also remove "first
    // error" from this view, while "second error" and both "Outer" rows stay.
    TView& errors = FForm->Project().ViewManager()->Add("Errors", vtNormal);
    FForm->Project().RootCategory()->AddView(&errors);
    errors.Rules().SetLogEntryTypeFilterHides(false);
    errors.Rules().LogEntryTypeFilter() = {ltError};
    errors.SetRulesEnabled(true);
    Load();
    // The methods around an entry show in every view.
    ASSERT_EQ(Titles(errors), (QStringList{"Outer", "first error", "Outer", "second error"}));
    Select("first error");
    View().SetRowSelected(RowOf("careful"), true);
    Trigger("DeleteAction");
    EXPECT_FALSE(Titles(View()).contains("first error"));
    EXPECT_FALSE(Titles(View()).contains("careful"));
    EXPECT_TRUE(Titles(View()).contains("inside"));
    EXPECT_EQ(Titles(errors), (QStringList{"Outer", "Outer", "second error"}));
}

TEST_F(MainActions, SeparatorsGoBehindTheFocusedEntryCommentsBeforeIt) {
    Load();
    // "last" is the final row, so the separator placed behind it lands at index count. A selected
    // separator disables Insert Comment and Edit Title. The reset-callstack entry goes right after
    // "careful" and copies its application name and time.
    const int count = View().LogEntryCount();
    Select("last");
    Trigger("InsertSeparatorAction");
    ASSERT_EQ(View().LogEntryCount(), count + 1);
    const TLogEntry* separator = View().Rows().Entry(count);
    EXPECT_EQ(separator->LogEntryType(), ltSeparator);
    EXPECT_EQ(View().Rows().Entry(count - 1)->Title(), "last");
    // Separators take neither comments nor titles.
    View().SelectOnly(count);
    EXPECT_FALSE(Named("InsertCommentAction")->isEnabled());
    EXPECT_FALSE(Named("EditTitleAction")->isEnabled());

    Select("careful");
    const QString origin = View().ActiveLogEntry()->AppName();
    const varlo::TVlDateTime time = View().ActiveLogEntry()->Time();
    Trigger("InsertResetCallstackAction");
    const TLogEntry* reset = View().Rows().Entry(RowOf("careful") + 1);
    EXPECT_EQ(reset->LogEntryType(), ltResetCallstack);
    EXPECT_EQ(reset->AppName(), origin);
    EXPECT_EQ(reset->Time(), time);
}

TEST_F(MainActions, TheBackgroundColoursColourTheSelectedEntries) {
    Load();
    Select("start");
    View().SetRowSelected(RowOf("careful"), true);
    Trigger("Color5Action");
    // The colour values compared here are the ones these two commands are expected to store. Rows
    // not selected keep clDefaultColor.
    EXPECT_EQ(View().RowColor(RowOf("start")), 0x00FFC49Au);
    EXPECT_EQ(View().RowColor(RowOf("careful")), 0x00FFC49Au);
    EXPECT_EQ(View().RowColor(RowOf("inside")), varlo::clDefaultColor);
    // The popup's named colour is the same command.
    FForm->findChild<QAction*>("Color12ActionItem")->trigger();
    EXPECT_EQ(View().RowColor(RowOf("start")), 0x009AEBFFu);
    Trigger("ColorTransparentAction");
    EXPECT_EQ(View().RowColor(RowOf("careful")), varlo::clDefaultColor);
}

// Each case pairs a clear action with the exact question it must ask.
struct TClearCase {
    const char* Action;
    const char* Question;
};

TEST_F(MainActions, EachClearCommandAsksAndClearsOnlyItsStore) {
    // For each case the project is cleared, the log is loaded and an AutoView is added. Five
    // counts are then taken: main view entries, stored packets, views, watches and processes.
    // Answering No must change nothing. Yes must change only the counts of the cleared store.
    const TClearCase cases[] = {
        {"ClearCurrentViewAction", "Really clear the current view?"},
        {"ClearLogEntriesAction", "Really clear all Log Entries?"},
        {"ClearAutoViewsAction", "Really clear all AutoViews?"},
        {"ClearWatchesAction", "Really clear all Watches?"},
        {"ClearProcessFlowAction", "Really clear all Process Flow entries?"},
    };
    for (const TClearCase& clear : cases) {
        SCOPED_TRACE(clear.Action);
        FForm->Project().ClearAll();
        Load();
        TView& autoView = FForm->Project().ViewManager()->Add("Auto", vtAutoView);
        FForm->Project().RootCategory()->AddView(&autoView);
        autoView.ReloadAll();
        TProject& project = FForm->Project();
        const auto snapshot = [&] {
            return std::array<int, 5>{View().LogEntryCount(), project.Packets().Count(),
                                      project.ViewManager()->Count(), project.Watches().Count(),
                                      project.ProcessFlowManager().Processes().Count()};
        };
        const std::array<int, 5> before = snapshot();
        // Without watches and processes in the fixture, the watches and process flow cases would
        // pass without clearing anything.
        ASSERT_GT(before[3], 0);
        ASSERT_GT(before[4], 0);
        FDialogs.Calls.clear();
        // Answers holds one reply for the single question each trigger asks.
        FDialogs.Answers = {inhouse::mrNo};
        Trigger(clear.Action);
        ASSERT_EQ(FDialogs.Calls.size(), 1u);
        EXPECT_EQ(FDialogs.Calls[0].Message, clear.Question);
        EXPECT_EQ(snapshot(), before); // No keeps everything

        FDialogs.Answers = {inhouse::mrYes};
        Trigger(clear.Action);
        std::array<int, 5> expected = before;
        const QString name = QString::fromLatin1(clear.Action);
        // Clearing the current view and clearing log entries both empty the main view. Clearing
        // AutoViews removes the one added view. The other two empty their stores.
        if (name == "ClearCurrentViewAction")
            expected[0] = 0;
        else if (name == "ClearLogEntriesAction")
            expected[0] = 0;
        else if (name == "ClearAutoViewsAction")
            expected[2] = before[2] - 1;
        else if (name == "ClearWatchesAction")
            expected[3] = 0;
        else
            expected[4] = 0;
        // The stored packets of the cleared kind go with it.
        if (name == "ClearLogEntriesAction" || name == "ClearWatchesAction" ||
            name == "ClearProcessFlowAction") {
            // The packet count is only required to drop, and the new count becomes the expected
            // value. The other four counts still have to match exactly.
            EXPECT_LT(project.Packets().Count(), before[1]);
            expected[1] = project.Packets().Count();
        }
        EXPECT_EQ(snapshot(), expected);
        // Clearing log entries empties the AutoView too, while clearing the current view leaves
        // the AutoView's entries in place.
        if (name == "ClearLogEntriesAction") {
            EXPECT_EQ(autoView.LogEntryCount(), 0);
        }
        if (name == "ClearCurrentViewAction") {
            EXPECT_GT(autoView.LogEntryCount(), 0);
        }
    }
}

TEST_F(MainActions, ResetConsoleClearsEverythingAndTheHistory) {
    // The window is shown and made active before the test starts. Switching to the AutoView and
    // back gives the history a backward step. After No both views remain. After Yes one empty view
    // is left, the watches are gone, both history steps are disabled and Delete has nothing to act
    // on.
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    Load();
    TView& autoView = FForm->Project().ViewManager()->Add("Auto", vtAutoView);
    FForm->Project().RootCategory()->AddView(&autoView);
    FForm->Project().ViewManager()->SetActiveView(&autoView);
    FForm->Project().ViewManager()->SetActiveView(FForm->Project().ViewManager()->TryGet(0));
    ASSERT_TRUE(Named("BackwardAction")->isEnabled());

    FDialogs.Answers = {inhouse::mrNo};
    Trigger("ResetConsoleAction");
    EXPECT_EQ(FForm->Project().ViewManager()->Count(), 2);

    FDialogs.Answers = {inhouse::mrYes};
    Trigger("ResetConsoleAction");
    EXPECT_EQ(FForm->Project().ViewManager()->Count(), 1);
    EXPECT_EQ(View().LogEntryCount(), 0);
    EXPECT_EQ(FForm->Project().Watches().Count(), 0);
    EXPECT_FALSE(Named("BackwardAction")->isEnabled());
    EXPECT_FALSE(Named("ForwardAction")->isEnabled());
    EXPECT_FALSE(Named("DeleteAction")->isEnabled());
}

TEST_F(MainActions, FirstNextPreviousAndLastFollowTheNavigationType) {
    Load();
    // Choosing Error checks only that radio item. First and Next then visit the two errors, and a
    // further Next stays put because no error follows. Warning with Previous from "second error"
    // reaches "careful", and Message with Last reaches "last".
    Trigger("NavigateErrorAction");
    EXPECT_EQ(FForm->NavigateLogEntryType(), ltError);
    EXPECT_TRUE(Named("NavigateErrorAction")->isChecked());
    EXPECT_FALSE(Named("NavigateMessageAction")->isChecked());
    Trigger("NavigateFirstAction");
    EXPECT_EQ(Focused(), "first error");
    Trigger("NavigateNextAction");
    EXPECT_EQ(Focused(), "second error");
    Trigger("NavigateNextAction");
    EXPECT_EQ(Focused(), "second error"); // none behind: stays
    Trigger("NavigateWarningAction");
    Trigger("NavigatePreviousAction");
    EXPECT_EQ(Focused(), "careful");
    Trigger("NavigateMessageAction");
    Trigger("NavigateLastAction");
    EXPECT_EQ(Focused(), "last");

    // The choice outlives the window.
    Trigger("NavigateErrorAction");
    // Shutdown runs before the form is destroyed, so its settings reach the config file. A fresh
    // config loaded from the same file must restore the Error choice. This form was built on the
    // local config, so it is reset while that config is still alive.
    FForm->Shutdown();
    FForm.reset();
    TConfigFile config(FDir.filePath("Config.ini"), FDir.path());
    config.Load();
    FForm = std::make_unique<Form>(TCommandLine::Parse({}, {}), config, FDispatcher);
    EXPECT_EQ(FForm->NavigateLogEntryType(), ltError);
    EXPECT_TRUE(Named("NavigateErrorAction")->isChecked());
    FForm.reset();
}

TEST_F(MainActions, BookmarksAreToggledAndVisited) {
    Load();
    Select("careful");
    // A set bookmark 3 enables only its own Go to item. Toggling it again turns that item off.
    Trigger("ToggleBookmark3Action");
    EXPECT_TRUE(Named("ToggleBookmark3Action")->isChecked());
    EXPECT_TRUE(Named("GotoBookmark3Action")->isEnabled());
    EXPECT_FALSE(Named("GotoBookmark4Action")->isEnabled());
    Select("start");
    Trigger("GotoBookmark3Action");
    EXPECT_EQ(Focused(), "careful");
    Trigger("ToggleBookmark3Action");
    EXPECT_FALSE(Named("GotoBookmark3Action")->isEnabled());
}

TEST_F(MainActions, MethodJumpsAndProcessFlowJumpsReachTheirEntries) {
    Load();
    // Method start from "inside" reaches "Outer"; the matching entry of that enter is a
    // leave-method entry, and method end from "inside" reaches the same kind.
    Select("inside");
    Trigger("JumpToMethodStartAction");
    EXPECT_EQ(Focused(), "Outer");
    Trigger("JumpToMatchingEntryAction");
    EXPECT_EQ(View().ActiveLogEntry()->LogEntryType(), ltLeaveMethod);
    Select("inside");
    Trigger("JumpToMethodEndAction");
    EXPECT_EQ(View().ActiveLogEntry()->LogEntryType(), ltLeaveMethod);

    Select("last");
    // The thread jump must show no dialog and must leave an active thread in the process flow.
    // That thread then enables the command that creates a thread view: it is filtered by thread,
    // named after "Worker", and holds "last". A second trigger reuses that view, so the view count
    // does not change.
    Trigger("JumpToThreadEntryAction");
    EXPECT_TRUE(FDialogs.Calls.empty());
    EXPECT_NE(FForm->ToolBoxDocks().ProcessFlow().GetActiveThread(), nullptr);
    // A thread selected in the process flow makes its view.
    ASSERT_TRUE(Named("CreateViewFromThreadAction")->isEnabled());
    Trigger("CreateViewFromThreadAction");
    EXPECT_EQ(View().ViewType(), vtThreadView);
    EXPECT_TRUE(View().Title().startsWith("Thread Worker ("));
    EXPECT_TRUE(View().Rules().FilterThread());
    EXPECT_TRUE(Titles(View()).contains("last"));
    // Asked again, the same view.
    const int views = FForm->Project().ViewManager()->Count();
    Trigger("CreateViewFromThreadAction");
    EXPECT_EQ(FForm->Project().ViewManager()->Count(), views);
}

TEST_F(MainActions, TheOptionsEntryFollowsTheOptionsHandler) {
    int page = -1;
    // The handler receives the options page number: 0 for Options and 4 for TCP Options. Without a
    // handler the Options entry is disabled.
    FForm->SetOnShowOptions([&](int p) { page = p; });
    Trigger("OptionsAction");
    EXPECT_EQ(page, 0);
    Trigger("TcpOptionsAction");
    EXPECT_EQ(page, 4);
    FForm->SetOnShowOptions(nullptr);
    EXPECT_FALSE(Named("OptionsAction")->isEnabled());
}

} // namespace

namespace {

// A missing program hides the entry. An empty file makes it visible, but starting it fails and
// produces exactly one message.
TEST_F(MainActions, TheBuilderEntryShowsOnlyWithTheProgramAndTellsWhenItCannotStart) {
    QAction* builder = FForm->findChild<QAction*>("ConfigurationBuilderAction");
    FForm->SetBuilderProgram(FDir.filePath("missing"));
    EXPECT_FALSE(builder->isVisible());
    // Present but not executable: the start fails and says so.
    const QString program = FDir.filePath("VarloBuilder");
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FForm->SetBuilderProgram(program);
    EXPECT_TRUE(builder->isVisible());
    builder->trigger();
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Message, "Could not start the Varlo Configuration Builder.");
}

} // namespace

namespace {

// The test is skipped unless the environment variable names a folder. The window is loaded at a
// fixed size, and each menu is popped at one point, grabbed and closed again. The main window and
// the Edit menu are then grabbed again in the dark style.
TEST_F(MainActions, ScreenshotsOfEveryMenu) {
    const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    const QString base = QString::fromLocal8Bit(dir) + "/menu-";
    FForm->resize(1500, 800);
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    Load();
    Select("inside");
    QCoreApplication::processEvents();
    EXPECT_TRUE(FForm->grab().save(base + "window.png"));
    // Closing each menu after its grab means only one popup is open at a time.
    const auto shot = [&](QMenu* menu, const QString& name) {
        ASSERT_NE(menu, nullptr) << name.toStdString();
        menu->popup(FForm->mapToGlobal(QPoint(40, 40)));
        QCoreApplication::processEvents();
        EXPECT_TRUE(menu->grab().save(base + name + ".png"));
        menu->close();
    };
    for (const char* name :
         {"FileMenu", "EditMenu", "NavigateMenu", "ViewMenu", "ToolsMenu", "HelpMenu", "ClearMenu",
          "ApplyBuiltinRuleMenu", "BackgroundColorMenu", "NavigateLogEntryTypeMenu", "ToggleBookmarkMenu",
          "GotoBookmarkMenu", "CreateViewMenu", "AutoScrollMenu"})
        shot(FForm->findChild<QMenu*>(name), QString::fromLatin1(name));
    shot(FForm->ViewRowsPopupMenu(), "ViewRowsPopup");
    shot(FForm->BackgroundColorPopupMenu(), "BackgroundColorPopup");
    shot(FForm->ViewTabsPopupMenu(), "ViewTabsPopup");
    shot(FForm->ColumnsPopupMenu(), "ColumnsPopup");
    shot(FForm->TrayPopupMenu(), "TrayPopup");

    FConfig->SetStyleName("Dark");
    FAppearance->LoadStyle();
    FAppearance->PropagateChanges();
    QCoreApplication::processEvents();
    EXPECT_TRUE(FForm->grab().save(base + "window-dark.png"));
    shot(FForm->findChild<QMenu*>("EditMenu"), "EditMenu-dark");
}

} // namespace

namespace {

} // namespace
