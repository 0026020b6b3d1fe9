/*
 * Exercises the main form's commands through a Google Test fixture that builds the form over a
 * temporary config directory, with a scripted project-name prompt. Each test triggers actions,
 * switches views or feeds log entries into the project, then checks action enablement, menus, the
 * caption, the project combo box and view state. The prompt callback records the caption, names,
 * preset and drop-down flag of every prompt and takes its reply from the front of Answers, so a
 * test fills Answers before any command that asks for a name. Persistence tests call Shutdown,
 * reload the config with NewConfig and build a second form over the same directory.
 */
#include "ui/MainUnit.h"

#include <QComboBox>
#include <cstring>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "WidgetTestApp.h"
#include "cloud/CloudIntegrationUnit.h"
#include "console/ConfigUnit.h"
#include "console/LogEntryUnit.h"
#include "console/SelectionUnit.h"
#include "console/ProjectFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelPageControlUnit.h"
#include "ui/LogEntryViewerUnit.h"
#include "ui/ViewWidgetUnit.h"

namespace {

using namespace console;
using Form = ui::TMainForm;

// Loads nothing; reports every file as loaded, as the real opener does.
class TRecordingOpener final : public ui::IFileOpener {
public:
    // Keeps a reference, so the form must outlive the opener; each test declares the opener after
    // its form, so the opener is destroyed first.
    explicit TRecordingOpener(Form& form) : FForm(form) {}
    void OpenFiles(const QStringList& files) override {
        Opened << files;
        // Sampled during the open so that a test can check the form blocks control commands only
        // while files are being opened, and has released the block once OpenFiles returns.
        HeldWhileOpening = FForm.Intake().BlockControlCommands();
        // Loading through the form is what feeds the recent-files menu, the caption and the reload
        // command.
        for (const QString& file : files)
            FForm.ProjectLoadLogFile(file);
    }
    // Accumulates across calls until a test clears it.
    QStringList Opened;
    bool HeldWhileOpening = false;

private:
    Form& FForm;
};

class MainFormCommands : public ::testing::Test {
protected:
    // FConfig is created before any test body runs, so Make can always dereference it.
    MainFormCommands() {
        WidgetTestApp();
        FConfig = NewConfig();
    }

    // The config lives in the temporary directory, so each test starts from an empty state while a
    // second form built in the same test reads back what Shutdown wrote.
    std::unique_ptr<TConfigFile> NewConfig() {
        auto config = std::make_unique<TConfigFile>(FDir.filePath("Config.ini"), FDir.path());
        config->Load();
        // Listening is turned off so that constructing a form opens neither a TCP nor a pipe
        // listener.
        config->SetTcpListenOnStartup(false);
        config->SetPipeListenOnStartup(false);
        return config;
    }

    // Builds the form from an empty command line, the shared config and the dispatcher, without
    // showing it.
    std::unique_ptr<Form> Make() {
        auto form = std::make_unique<Form>(TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
        // The prompt returns false and leaves name untouched when Answers is empty; otherwise it
        // writes the next answer into name and returns true.
        form->SetProjectPrompt([this](const QString& caption, const QStringList& names, bool dropDown, QString& name) {
            Prompts << caption;
            PromptNames = names;
            // Captured before the answer overwrites name, so it holds the name the form proposed,
            // for example the project currently shown.
            PromptPreset = name;
            PromptDropDown = dropDown;
            if (Answers.empty())
                return false;
            name = Answers.front();
            Answers.pop_front();
            return true;
        });
        return form;
    }

    // Shown and active: history recording starts with the first activation.
    std::unique_ptr<Form> MakeShown() {
        auto form = Make();
        form->show();
        // EXPECT rather than ASSERT, because the fatal assertions may only be used in functions
        // returning void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }

    // Registers the view with the manager and files it under the root category; the returned
    // reference is only valid until the view is deleted.
    static TView& AddView(Form& form, const QString& title, TViewType type = vtNormal) {
        TView& view = form.Project().ViewManager()->Add(title, type);
        form.Project().RootCategory()->AddView(&view);
        return view;
    }

    // Switches through the page control, the same path a tab click takes; this relies on each page
    // index matching the manager's index for that view.
    static void Activate(Form& form, const TView& view) {
        auto* pages = form.findChild<inhouse::TOstrelPageControl*>("ViewPageControl");
        pages->SetActivePageIndex(form.Project().ViewManager()->IndexOf(&view));
    }

    // An empty string stands for "no active view".
    static QString ActiveTitle(Form& form) {
        TView* view = form.Project().ViewManager()->ActiveView();
        return view ? view->Title() : QString();
    }

    static QStringList Items(const QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }

    // Declared before FConfig, so the directory is destroyed after the config that writes into it.
    QTemporaryDir FDir;
    // Its Calls record the messages the form shows; the path-name test reads them.
    inhouse::TScriptedDialogs FDialogs;
    TPacketDispatcher FDispatcher;
    std::unique_ptr<TConfigFile> FConfig;
    // Prompts gathers every caption, while PromptNames, PromptPreset and PromptDropDown hold only
    // the most recent prompt's values.
    QStringList Prompts;
    QStringList PromptNames;
    QString PromptPreset;
    bool PromptDropDown = false;
    // Consumed from the front, one answer per prompt.
    std::deque<QString> Answers;
    // Carries the expected session-column state from the first form to the restarted one.
    bool FSession = false;
};

TEST_F(MainFormCommands, MenusHoldTheirActionsAndEveryActionHasACategory) {
    auto form = Make();
    QStringList titles;
    // Hidden menu-bar entries are skipped, so only the visible menus must match.
    for (QAction* menu : form->menuBar()->actions())
        if (menu->isVisible())
            titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Navigate", "&View", "&Tools", "&Help"}));
    // Walks every action id from 0 up to acCount and requires a category and an "Action" suffix on
    // the object name for each one.
    for (int i = 0; i < Form::acCount; ++i) {
        QAction* action = form->Action(static_cast<Form::TActionId>(i));
        EXPECT_FALSE(action->property("category").toString().isEmpty()) << action->objectName().toStdString();
        EXPECT_TRUE(action->objectName().endsWith("Action"));
    }
    auto* file = form->findChild<QMenu*>("FileMenu");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->actions().first(), form->Action(Form::acOpenLogFile));
    EXPECT_EQ(file->actions().last(), form->Action(Form::acExit));
    // Nothing to reload and no custom save wired yet.
    EXPECT_FALSE(form->Action(Form::acReloadLastLogFile)->isEnabled());
    EXPECT_FALSE(form->Action(Form::acSaveCustomLogFile)->isEnabled());
    int calls = 0;
    // Once a handler is set, triggering the save command calls it exactly once.
    form->SetOnSaveCustomLogFile([&] { ++calls; });
    form->Action(Form::acSaveCustomLogFile)->trigger();
    EXPECT_EQ(calls, 1);
}

// History starts at "All Log Entries": after activating B and then C it reads All, B, C; two steps
// back reach All, which disables Backward, and one step forward returns to B.
TEST_F(MainFormCommands, BackwardAndForwardWalkTheVisitedViews) {
    auto form = MakeShown();
    TView& b = AddView(*form, "B");
    TView& c = AddView(*form, "C");
    TView& d = AddView(*form, "D");
    EXPECT_FALSE(form->Action(Form::acBackward)->isEnabled());
    Activate(*form, b);
    Activate(*form, c);
    ASSERT_TRUE(form->Action(Form::acBackward)->isEnabled());
    form->Action(Form::acBackward)->trigger();
    EXPECT_EQ(ActiveTitle(*form), "B");
    form->Action(Form::acBackward)->trigger();
    EXPECT_EQ(ActiveTitle(*form), "All Log Entries");
    EXPECT_FALSE(form->Action(Form::acBackward)->isEnabled());
    form->Action(Form::acForward)->trigger();
    EXPECT_EQ(ActiveTitle(*form), "B");
    // A fresh activation after stepping back drops the forward entry C, so Forward turns off while
    // Backward stays on.
    Activate(*form, d);
    EXPECT_FALSE(form->Action(Form::acForward)->isEnabled());
    EXPECT_TRUE(form->Action(Form::acBackward)->isEnabled());
}

// History here is All, B, C, B; deleting C clears it in both directions, B stays active and two
// pages remain (All and B).
TEST_F(MainFormCommands, ClosingAViewOfTheHistoryEmptiesIt) {
    auto form = MakeShown();
    TView& b = AddView(*form, "B");
    TView& c = AddView(*form, "C");
    Activate(*form, b);
    Activate(*form, c);
    Activate(*form, b);
    form->Project().DeleteView(&c);
    EXPECT_FALSE(form->Action(Form::acBackward)->isEnabled());
    EXPECT_FALSE(form->Action(Form::acForward)->isEnabled());
    EXPECT_EQ(ActiveTitle(*form), "B");
    EXPECT_EQ(form->findChild<inhouse::TOstrelPageControl*>("ViewPageControl")->PageCount(), 2);
}

// With only the initial normal view, Close View is disabled and triggering it leaves the single
// view in place.
TEST_F(MainFormCommands, CloseViewCommandsKeepTheLastNormalView) {
    auto form = Make();
    auto* pages = form->findChild<inhouse::TOstrelPageControl*>("ViewPageControl");
    EXPECT_FALSE(form->Action(Form::acCloseView)->isEnabled());
    EXPECT_FALSE(pages->CanCloseTab());
    form->Action(Form::acCloseView)->trigger();
    EXPECT_EQ(form->Project().ViewManager()->Count(), 1);

    TView& autoView = AddView(*form, "Auto", vtAutoView);
    AddView(*form, "Other", vtNormal);
    // The tab's close button follows without a tab change.
    EXPECT_TRUE(pages->CanCloseTab());
    // While a normal view is active, Close Other Views is on and Make View Persistent is off.
    EXPECT_TRUE(form->Action(Form::acCloseOtherViews)->isEnabled());
    EXPECT_FALSE(form->Action(Form::acMakeViewPersistent)->isEnabled());
    // With the auto view active, the roles swap: it can be closed or made persistent, but the
    // other views cannot be closed.
    Activate(*form, autoView);
    EXPECT_TRUE(form->Action(Form::acCloseView)->isEnabled());
    EXPECT_TRUE(form->Action(Form::acMakeViewPersistent)->isEnabled());
    EXPECT_FALSE(form->Action(Form::acCloseOtherViews)->isEnabled());
    form->Action(Form::acMakeViewPersistent)->trigger();
    EXPECT_EQ(autoView.ViewType(), vtNormal);
    EXPECT_TRUE(form->Action(Form::acCloseOtherViews)->isEnabled());

    // Auto, now normal, is the only view left, so it cannot be closed from the menu or from its
    // tab.
    form->Action(Form::acCloseOtherViews)->trigger();
    ASSERT_EQ(form->Project().ViewManager()->Count(), 1);
    EXPECT_EQ(ActiveTitle(*form), "Auto");
    EXPECT_EQ(pages->PageCount(), 1);
    EXPECT_FALSE(form->Action(Form::acCloseView)->isEnabled());
    EXPECT_FALSE(pages->CanCloseTab());
}

// The Views menu holds one item per view, in tab order, with a check mark on the active view.
TEST_F(MainFormCommands, TheViewsMenuListsEveryViewAndActivatesTheChosenOne) {
    auto form = Make();
    AddView(*form, "Errors & Warnings");
    AddView(*form, "Third");
    QMenu* menu = form->ViewsMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    // The ampersand is doubled so that Qt shows it literally instead of turning it into a keyboard
    // mnemonic.
    EXPECT_EQ(menu->actions()[1]->text(), "Errors && Warnings"); // no mnemonic from a title
    menu->actions()[2]->trigger();
    EXPECT_EQ(ActiveTitle(*form), "Third");
    EXPECT_TRUE(form->ViewsMenu()->actions()[2]->isChecked());
    // Next after the last tab is the first; previous before the first the last.
    form->Action(Form::acNextView)->trigger();
    EXPECT_EQ(ActiveTitle(*form), "All Log Entries");
    form->Action(Form::acPreviousView)->trigger();
    EXPECT_EQ(ActiveTitle(*form), "Third");
}

TEST_F(MainFormCommands, LoadedFilesFillTheRecentMenuCaptionAndReload) {
    auto form = Make();
    TRecordingOpener opener(*form);
    form->SetFileOpener(&opener);
    // Eleven opens of f1 to f11: the recent list keeps ten, newest first, so f11 heads it, f2 ends
    // it and f1 drops out.
    for (int i = 1; i <= 11; ++i)
        form->OpenFiles({QString("/logs/f%1.vlg").arg(i)});
    EXPECT_TRUE(opener.HeldWhileOpening);
    EXPECT_FALSE(form->Intake().BlockControlCommands());
    QMenu* recent = form->RecentMenu();
    ASSERT_EQ(recent->actions().size(), 10);
    EXPECT_EQ(recent->actions().first()->text(), "/logs/f11.vlg");
    EXPECT_EQ(recent->actions().last()->text(), "/logs/f2.vlg");
    // Ten brackets pass the caption's limit: the eleventh starts it over.
    EXPECT_EQ(form->windowTitle(), "Varlo Console [...] - [/logs/f11.vlg]");

    opener.Opened.clear();
    // Index 3 counts f11, f10, f9, f8, so f8 is reopened and then moves to the front of the list.
    recent->actions()[3]->trigger();
    EXPECT_EQ(opener.Opened, QStringList{"/logs/f8.vlg"});
    EXPECT_EQ(form->RecentFiles().first(), "/logs/f8.vlg");

    ASSERT_TRUE(form->Action(Form::acReloadLastLogFile)->isEnabled());
    opener.Opened.clear();
    // Reload opens the file at the front of the recent list, which is now f8.
    form->Action(Form::acReloadLastLogFile)->trigger();
    EXPECT_EQ(opener.Opened, QStringList{"/logs/f8.vlg"});
    // The reload cleared the project, which brings the plain caption back first.
    EXPECT_EQ(form->windowTitle(), "Varlo Console - [/logs/f8.vlg]");
}

TEST_F(MainFormCommands, RecentFilesAndTheLastSessionSurviveARestart) {
    {
        auto form = Make();
        TRecordingOpener opener(*form);
        form->SetFileOpener(&opener);
        form->OpenFiles({"/logs/a.vlg", "/logs/b.vlg"});
        AddView(*form, "Kept View");
        // Shutdown writes the recent files and the last session into the config directory; the
        // file check below depends on it.
        form->Shutdown();
    }
    EXPECT_TRUE(QFile::exists(FDir.filePath("Projects/_LastSavedProject.sdd")));
    // A fresh config over the same directory reads back what Shutdown stored.
    FConfig = NewConfig();
    auto form = Make();
    // Newest first: b was opened after a.
    EXPECT_EQ(form->RecentFiles(), (QStringList{"/logs/b.vlg", "/logs/a.vlg"}));
    // The last session's views are checked only after show().
    form->show();
    QStringList titles;
    for (int i = 0; i < form->Project().ViewManager()->Count(); ++i)
        titles << form->Project().ViewManager()->Views(i).Title();
    EXPECT_EQ(titles, (QStringList{"All Log Entries", "Kept View"}));
    // The restored session is not a named project, so the combo box shows the "<None>" item.
    EXPECT_EQ(form->ProjectComboBox()->currentText(), "<None>");
}

TEST_F(MainFormCommands, SaveAndDeleteProjectKeepTheComboBoxInStep) {
    auto form = Make();
    QComboBox* box = form->ProjectComboBox();
    EXPECT_EQ(Items(box), QStringList{"<None>"});
    EXPECT_FALSE(form->Action(Form::acDeleteProject)->isEnabled());

    // Two saves: the first takes "Alpha" and the second "Beta"; after the second, the combo box is
    // sorted after "<None>" and selects Beta.
    Answers = {"Alpha", "Beta"};
    form->Action(Form::acSaveProject)->trigger();
    form->Action(Form::acSaveProject)->trigger();
    EXPECT_EQ(Prompts, (QStringList{"Save Project", "Save Project"}));
    EXPECT_FALSE(PromptDropDown);
    EXPECT_EQ(PromptPreset, "Alpha"); // the shown project is offered
    EXPECT_TRUE(QFile::exists(FDir.filePath("Projects/Alpha.vlj")));
    EXPECT_EQ(Items(box), (QStringList{"<None>", "Alpha", "Beta"}));
    EXPECT_EQ(box->currentText(), "Beta");
    EXPECT_TRUE(form->Action(Form::acDeleteProject)->isEnabled());

    // Saving under a listed name overwrites it and selects the existing item.
    Answers = {"Alpha"};
    form->Action(Form::acSaveProject)->trigger();
    EXPECT_EQ(Items(box), (QStringList{"<None>", "Alpha", "Beta"}));
    EXPECT_EQ(box->currentText(), "Alpha");

    // Names are case-sensitive: a second project.
    Answers = {"alpha"};
    // "alpha" differs from "Alpha" only in case, and it still becomes a fourth item.
    form->Action(Form::acSaveProject)->trigger();
    EXPECT_EQ(box->count(), 4);

    box->setCurrentIndex(2); // Beta
    Answers = {"Alpha"};
    // Deleting asks with a drop-down preset to the shown project, Beta; the project deleted is
    // "Alpha", so Beta stays selected and Alpha.vlj is gone.
    form->Action(Form::acDeleteProject)->trigger();
    EXPECT_TRUE(PromptDropDown);
    EXPECT_EQ(PromptPreset, "Beta");
    EXPECT_EQ(box->currentText(), "Beta");
    EXPECT_FALSE(QFile::exists(FDir.filePath("Projects/Alpha.vlj")));

    Answers = {"Beta"};
    // Deleting the shown project moves the selection back to "<None>", leaving "<None>" and
    // "alpha".
    form->Action(Form::acDeleteProject)->trigger();
    EXPECT_EQ(box->currentText(), "<None>");
    EXPECT_EQ(Items(box), (QStringList{"<None>", "alpha"}));
    Answers = {"alpha"};
    form->Action(Form::acDeleteProject)->trigger();
    EXPECT_EQ(PromptPreset, "alpha"); // the first project while none is shown
    // Only "<None>" remains, so there is nothing left to delete.
    EXPECT_FALSE(form->Action(Form::acDeleteProject)->isEnabled());
}

TEST_F(MainFormCommands, AProjectNameThatIsAPathIsRefused) {
    auto form = Make();
    Answers = {"../outside"};
    // Saved under the Projects folder, "../outside" would resolve to outside.vlj directly in the
    // temporary directory, and that is the file checked.
    form->Action(Form::acSaveProject)->trigger();
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_TRUE(FDialogs.Calls[0].Message.startsWith("The specified name for the project contains"));
    EXPECT_FALSE(QFile::exists(FDir.filePath("outside.vlj")));
    // The refusal shows one message and adds nothing: the combo box keeps only "<None>".
    EXPECT_EQ(form->ProjectComboBox()->count(), 1);
}

TEST_F(MainFormCommands, ChoosingAProjectLoadsItsViews) {
    auto form = MakeShown();
    AddView(*form, "Saved View");
    Answers = {"Layout"};
    form->Action(Form::acSaveProject)->trigger();
    // Manager index 1 is "Saved View", after the initial view at 0.
    form->Project().DeleteView(form->Project().ViewManager()->TryGet(1));
    // Item 0 is "<None>" and item 1 is "Layout"; changing the selection alone loads a project,
    // with no command.
    form->ProjectComboBox()->setCurrentIndex(0);
    ASSERT_EQ(form->Project().ViewManager()->Count(), 1);
    form->ProjectComboBox()->setCurrentIndex(1);
    ASSERT_EQ(form->Project().ViewManager()->Count(), 2);
    EXPECT_EQ(form->Project().ViewManager()->Views(1).Title(), "Saved View");
    EXPECT_EQ(form->findChild<inhouse::TOstrelPageControl*>("ViewPageControl")->PageCount(), 2);
    // The loaded views also get pages and an active view widget, not only manager entries.
    EXPECT_NE(form->ActiveViewWidget(), nullptr);
}

TEST_F(MainFormCommands, HideToTrayAndRestoreFollowTheTraySettings) {
    auto form = MakeShown();
    // Tray availability is injected, so the test does not depend on the desktop having a
    // notification area.
    form->SetTrayAvailable([] { return true; });
    form->Action(Form::acHideToTray)->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->TrayIcon()->isVisible());
    form->Action(Form::acRestore)->trigger();
    EXPECT_TRUE(form->isVisible());
    // With always-show off, the tray icon appears only while the window is hidden.
    EXPECT_FALSE(form->TrayIcon()->isVisible()); // AlwaysShowTrayIcon is off

    // Once always-show is on, restoring keeps the icon visible; HideApp and RestoreApp are the
    // calls behind the two actions.
    FConfig->SetTrayAlwaysShow(true);
    form->HideApp();
    form->RestoreApp();
    EXPECT_TRUE(form->TrayIcon()->isVisible());
}

TEST_F(MainFormCommands, ClosingHidesToTheTrayUntilExit) {
    FConfig->SetTrayMinimizeInsteadClose(true);
    FConfig->SetResetOnMinimize(true);
    auto form = MakeShown();
    form->SetTrayAvailable([] { return true; });
    AddView(*form, "Auto", vtAutoView);
    // close() returns false because the close event is refused and the window is hidden instead.
    EXPECT_FALSE(form->close());
    EXPECT_FALSE(form->isVisible());
    // Reset-on-minimize removed the auto view, leaving only the initial view.
    EXPECT_EQ(form->Project().ViewManager()->Count(), 1); // the reset cleared the auto view
    form->RestoreApp();
    AddView(*form, "Auto", vtAutoView);
    // Exit really closes the window, so the hide-and-reset path is skipped and both views remain.
    form->Action(Form::acExit)->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Project().ViewManager()->Count(), 2); // closed, not reset and hidden

    // Without a notification area the window is never hidden where nobody finds it.
    auto other = MakeShown();
    other->SetTrayAvailable([] { return false; });
    // With no tray reported, hiding falls back to minimizing, so the window stays visible.
    other->Action(Form::acHideToTray)->trigger();
    EXPECT_TRUE(other->isVisible());
    EXPECT_TRUE(other->isMinimized());
}

} // namespace

namespace {

// Counts ShowLogEntry calls and remembers the last entry passed; error reports are ignored.
class TCountingFollower final : public console::ISelectionFollower {
public:
    void ShowLogEntry(console::TLogEntry* entry) override {
        ++Calls;
        Shown = entry;
    }
    void ShowLogEntryError(console::TLogEntry*, const QString&) override {}
    int Calls = 0;
    console::TLogEntry* Shown = nullptr;
};

// Builds a message entry with only a title set.
std::unique_ptr<console::TLogEntry> Entry(const QString& title) {
    auto entry = std::make_unique<console::TLogEntry>();
    entry->SetLogEntryTypeValue(console::ltMessage);
    entry->SetTitle(title);
    return entry;
}

TEST_F(MainFormCommands, TheActiveViewsSelectionDrivesTheFollowersOncePerEntry) {
    auto form = Make();
    TView& other = AddView(*form, "Other");
    TCountingFollower follower;
    form->Selection().Add(follower);
    // BeginUpdate and EndUpdate bracket the three packets as one batch.
    form->Project().BeginUpdate();
    for (const char* title : {"one", "two", "three"})
        form->Project().NewPacket(Entry(title));
    form->Project().EndUpdate();
    // The initial view is still active, because AddView does not switch views.
    TView& all = *form->Project().ViewManager()->ActiveView();
    ASSERT_EQ(all.LogEntryCount(), 3);

    // Reset so that only the selections below are counted.
    follower.Calls = 0;
    all.SelectOnly(1);
    ASSERT_EQ(follower.Calls, 1);
    EXPECT_EQ(follower.Shown->Title(), "two");
    // One entry selected out of three.
    EXPECT_EQ(form->CountText(), "1 of 3 log entries");
    // The same entry again: only the details follow.
    all.SelectOnly(1);
    EXPECT_EQ(follower.Calls, 1);
    // A view in the background changes nothing.
    other.SelectOnly(0);
    EXPECT_EQ(follower.Calls, 1);

    // Clearing the project passes a null entry to the followers.
    form->Project().ClearAll();
    EXPECT_EQ(follower.Shown, nullptr);
    // Removed before the follower, declared after the form, goes out of scope first.
    form->Selection().Remove(follower);
}

TEST_F(MainFormCommands, ColumnChoicesApplyToEveryViewAndPersist) {
    {
        auto form = Make();
        TView& second = AddView(*form, "Second");
        ASSERT_FALSE(second.ColumnVisible(vcID));
        // Column commands apply to every view, including Second, which is not active.
        form->Action(Form::acShowID)->trigger();
        // The session column's starting state is read from its action rather than assumed, and is
        // then toggled.
        const bool session = form->Action(Form::acShowSession)->isChecked();
        ASSERT_EQ(second.ColumnVisible(vcSession), session);
        form->Action(Form::acShowSession)->trigger();
        form->Action(Form::acTimeAsOffset)->trigger();
        EXPECT_TRUE(second.ColumnVisible(vcID));
        EXPECT_EQ(second.ColumnVisible(vcSession), !session);
        // Stored in the fixture so the restarted form can be checked against the toggled state.
        FSession = !session;
        EXPECT_EQ(second.TimeFormat(), tfOffset);
        // The time-format actions are exclusive: choosing offset unchecks timestamp.
        EXPECT_FALSE(form->Action(Form::acTimeAsTimestamp)->isChecked());
        form->Shutdown();
    }
    // A fresh config and form confirm that the columns and time format came back from what
    // Shutdown stored.
    FConfig = NewConfig();
    auto form = Make();
    TView& view = *form->Project().ViewManager()->ActiveView();
    EXPECT_TRUE(view.ColumnVisible(vcID));
    EXPECT_EQ(view.ColumnVisible(vcSession), FSession);
    EXPECT_EQ(view.TimeFormat(), tfOffset);
    EXPECT_TRUE(form->Action(Form::acTimeAsOffset)->isChecked());
    EXPECT_EQ(form->Action(Form::acShowSession)->isChecked(), FSession);
}

} // namespace

namespace {

TEST_F(MainFormCommands, TheRightButtonOnTheTabRowOpensTheTabsPopup) {
    auto form = MakeShown();
    auto* pages = form->findChild<inhouse::TOstrelPageControl*>("ViewPageControl");
    QMenu* popup = form->ViewTabsPopupMenu();
    EXPECT_TRUE(popup->actions().contains(form->Action(Form::acCloseView)));
    // Below the tabs, on the page, nothing opens.
    QTest::mouseRelease(pages, Qt::RightButton, {}, QPoint(40, pages->Rules().ContentTop() + 20));
    EXPECT_FALSE(popup->isVisible());
    // A point near the top-left corner falls on the tab row, where the release opens the popup.
    QTest::mouseRelease(pages, Qt::RightButton, {}, QPoint(20, 8));
    EXPECT_TRUE(popup->isVisible());
    // Closed so the popup does not outlive the test.
    popup->close();
}

} // namespace

namespace {

TEST_F(MainFormCommands, GrabsAPictureOnRequest) {
    // Runs only when this environment variable names an output directory; otherwise the test is
    // skipped.
    const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    auto form = Make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The window is filled with a file, two extra views, a saved project and 30 entries before any
    // picture is taken.
    TRecordingOpener opener(*form);
    form->SetFileOpener(&opener);
    form->OpenFiles({"/home/user/logs/orders.vlg"});
    AddView(*form, "Errors");
    AddView(*form, "Session Main", vtAutoView);
    Answers = {"Release"};
    form->Action(Form::acSaveProject)->trigger();
    form->Project().BeginUpdate();
    for (int i = 0; i < 30; ++i)
        form->Project().NewPacket(Entry(QString("entry %1").arg(i)));
    form->Project().EndUpdate();
    // Pending events are processed so that the layout and each popup are painted before the grab.
    QCoreApplication::processEvents();
    const QString base = QString::fromLocal8Bit(dir);
    EXPECT_TRUE(form->grab().save(base + "/main-window.png"));
    QMenu* views = form->ViewsMenu();
    views->popup(form->mapToGlobal(QPoint(300, 80)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(views->grab().save(base + "/views-menu.png"));
    views->close();
    QMenu* file = form->findChild<QMenu*>("FileMenu");
    file->popup(form->mapToGlobal(QPoint(0, 20)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(file->grab().save(base + "/file-menu.png"));
    file->close();
}

} // namespace

namespace {

TEST_F(MainFormCommands, ViewFiltersEnabledReloadsTheActiveViewWithOrWithoutItsRules) {
    auto form = Make();
    TView& errors = AddView(*form, "Errors");
    // With Hides false, the type filter keeps only the listed types, so the view shows the single
    // ltError entry out of three.
    errors.Rules().SetLogEntryTypeFilterHides(false);
    errors.Rules().LogEntryTypeFilter() = {ltError};
    errors.SetRulesEnabled(true);
    form->Project().BeginUpdate();
    for (TLogEntryType type : {ltMessage, ltError, ltMessage}) {
        auto entry = Entry("entry");
        entry->SetLogEntryTypeValue(type);
        form->Project().NewPacket(std::move(entry));
    }
    form->Project().EndUpdate();
    Activate(*form, errors);
    QAction* filters = form->Action(Form::acViewFiltersEnabled);
    ASSERT_TRUE(filters->isChecked());
    EXPECT_EQ(errors.LogEntryCount(), 1);
    // Turning filters off reloads the view without its rules: all three entries appear and none is
    // selected, giving "0 of 3".
    filters->trigger();
    EXPECT_FALSE(errors.RulesEnabled());
    EXPECT_EQ(errors.LogEntryCount(), 3);
    EXPECT_EQ(form->CountText(), "0 of 3 log entries");
    // Turning filters back on reapplies the rules, and the count returns to 1.
    filters->trigger();
    EXPECT_EQ(errors.LogEntryCount(), 1);
    // The check mark shows the view that is active.
    Activate(*form, form->Project().ViewManager()->Views(0));
    // The check mark is refreshed from the newly active view's own setting.
    EXPECT_EQ(filters->isChecked(), form->Project().ViewManager()->Views(0).RulesEnabled());
}

} // namespace

namespace {

// Both overloads of Entry live in the same unnamed namespace; this one may also attach a copy of
// data as the entry's data block.
std::unique_ptr<TLogEntry> Entry(TLogEntryType type, const char* title, const QByteArray& data = {}) {
    auto entry = std::make_unique<TLogEntry>();
    entry->SetLogEntryTypeValue(type);
    entry->SetTitle(title);
    // Empty data means no block is attached at all.
    if (!data.isEmpty()) {
        // The block has exactly data.size() bytes, and that same size is passed along with it.
        auto block = std::make_unique<uint8_t[]>(size_t(data.size()));
        std::memcpy(block.get(), data.constData(), size_t(data.size()));
        entry->SetDataBlock(std::move(block), int32_t(data.size()));
    }
    return entry;
}

} // namespace

TEST_F(MainFormCommands, ANextFileReferenceIsFollowedOnceWhenSelected) {
    auto form = MakeShown();
    QStringList requested;
    // The requester records each id instead of fetching anything.
    form->SetVirtualFileRequester([&](const QString& id) { requested << id; });
    TProject& project = form->Project();
    project.BeginUpdate();
    project.NewPacket(Entry(ltMessage, "before"));
    project.NewPacket(Entry(ltAdjacentVirtualFileReference, "next",
                            "id=file-2\r\ncreatetimestamp=5\r\nside=NEXT\r\n"));
    project.EndUpdate();
    TView& view = *project.ViewManager()->ActiveView();
    // Selecting the reference requests "file-2" once and turns the entry into its inactive type.
    view.SelectOnly(1);
    ASSERT_NE(view.ActiveLogEntry(), nullptr);
    EXPECT_EQ(requested, QStringList({"file-2"}));
    EXPECT_EQ(view.ActiveLogEntry()->LogEntryType(), ltInactiveAdjacentVirtualFileReference);
    view.SelectOnly(0);
    // Selecting away and back leaves the request list unchanged, because the entry is now
    // inactive.
    view.SelectOnly(1);
    EXPECT_EQ(requested, QStringList({"file-2"})); // a used reference asks nothing more
}

TEST_F(MainFormCommands, TheCloudPanelFollowsTheKeysAndTheLoadingState) {
    auto form = MakeShown();
    // With no cloud keys set, the panel reports cloud as disabled.
    EXPECT_EQ(form->CloudStatusText(), "Cloud disabled");
    EXPECT_EQ(form->CloudStatusHint(), "Cloud disabled (no cloud keys are set)");
    // A loading state in progress switches the panel to enabled and puts the percentage, 30, in
    // the hint.
    form->DoOnCloudIntegrationLoadingStateChanged(cloud::TVirtualFileLoadingState::InProgress("f", 30));
    EXPECT_EQ(form->CloudStatusText(), "Cloud enabled");
    EXPECT_EQ(form->CloudStatusHint(), "Cloud enabled (loading file - 30%)");
    // Once loading completes, the hint is just the status text.
    form->DoOnCloudIntegrationLoadingStateChanged(cloud::TVirtualFileLoadingState::Complete("f"));
    EXPECT_EQ(form->CloudStatusHint(), "Cloud enabled"); // no hint: the text itself
    // Setting a write key and refreshing the status also yields "Cloud enabled".
    FConfig->SetWriteKey("w");
    form->UpdateCloudStatus();
    EXPECT_EQ(form->CloudStatusText(), "Cloud enabled");
}

TEST_F(MainFormCommands, ViewsAndViewersTakeTheirFontAreasAtTheFirstShow) {
    // Font settings go into the config before the form is built, because the fonts are applied at
    // the first show.
    FConfig->SetFixedFontName("Courier 10 Pitch");
    FConfig->SetFixedFontSize(13);
    FConfig->SetFontAreaState("General_Views", true);
    auto form = MakeShown();
    QCoreApplication::processEvents(); // the fonts follow the first show
    EXPECT_EQ(form->ActiveViewWidget()->font().family(), "Courier 10 Pitch");
    EXPECT_EQ(form->ActiveViewWidget()->font().pointSize(), 13);
    // Viewer 1 has a text edit whose area uses the fixed font regardless of the views' area.
    ui::TLogEntryViewerManager& viewers = form->ViewerToolBox().Viewers();
    ASSERT_GT(viewers.Count(), 0);
    ASSERT_NE(viewers.FindViewer(1), nullptr);
    auto* text = viewers.FindViewer(1)->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font().family(), "Courier 10 Pitch"); // the text viewer's area is fixed

    // Switching the views' area off and calling UpdateAreaFonts takes the fixed font away from the
    // view widget.
    FConfig->SetFontAreaState("General_Views", false);
    form->UpdateAreaFonts();
    EXPECT_NE(form->ActiveViewWidget()->font().family(), "Courier 10 Pitch");
}

namespace {

// Each view from index first on: its title and the titles of its rows.
std::string ViewsFrom(const TViewManager& views, int first) {
    // Produces text such as "Session Main: a c d", one piece per view, joined with " | "; a view
    // that is not automatic carries " (not auto)", so the expected strings only match auto views.
    QStringList shown;
    for (int i = first; i < views.Count(); ++i) {
        const TView& view = views.Views(i);
        QStringList rows;
        for (TRowIndex r = 0; r < view.Rows().Count(); ++r)
            rows << view.Rows().Entry(r)->Title();
        shown << view.Title() + (view.ViewType() == vtAutoView ? QString() : QStringLiteral(" (not auto)")) +
                     QStringLiteral(": ") + rows.join(QLatin1Char(' '));
    }
    return shown.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(MainFormCommands, EachApplyBuiltinRuleCommandMakesOneAutoViewPerValue) {
    auto form = Make();
    // Title, session, application and host for one entry, plus its process and thread ids.
    struct TFields {
        const char *Title, *Session, *App, *Host;
        uint32_t Process, Thread;
    };
    // "main" shares the view of "Main": the values ignore case.
    const TFields entries[] = {
        {"a", "Main", "shop", "pc1", 10, 1},
        {"b", "Net", "shop", "pc1", 10, 2},
        {"c", "Main", "tool", "pc2", 11, 3},
        {"d", "main", "shop", "pc1", 10, 1},
    };
    for (const TFields& fields : entries) {
        std::unique_ptr<TLogEntry> entry = Entry(fields.Title);
        // SetOrigin takes the application, then the host, then the session, which is not the order
        // the struct's fields are declared in.
        entry->SetOrigin(fields.App, fields.Host, fields.Session);
        entry->SetProcessId(fields.Process);
        entry->SetThreadId(fields.Thread);
        // Added without BeginUpdate/EndUpdate, one packet at a time.
        form->Project().NewPacket(std::move(entry));
    }
    struct TCase {
        Form::TActionId Id;
        const char* Shown;
    };
    const TCase cases[] = {
        {Form::acApplySessionRule, "Session Main: a c d | Session Net: b"},
        {Form::acApplyApplicationRule, "Application shop: a b d | Application tool: c"},
        {Form::acApplyHostnameRule, "Host pc1: a b d | Host pc2: c"},
        {Form::acApplyProcessRule, "Process 10: a b d | Process 11: c"},
        {Form::acApplyThreadRule, "Thread 1: a d | Thread 2: b | Thread 3: c"},
    };
    const TViewManager& views = *form->Project().ViewManager();
    for (const TCase& c : cases) {
        QAction* action = form->Action(c.Id);
        ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        // Views before this count are ignored, so each command is checked only against the views
        // it created.
        const int before = views.Count();
        action->trigger();
        // Thread groups a and d under 1, b under 2 and c under 3; session groups "main" with
        // "Main", giving a, c, d.
        EXPECT_EQ(ViewsFrom(views, before), c.Shown);
        // The values are remembered: a second time makes nothing.
        action->trigger();
        EXPECT_EQ(ViewsFrom(views, before), c.Shown) << "again";
    }
}

} // namespace
