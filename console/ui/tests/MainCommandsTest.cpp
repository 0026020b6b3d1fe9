/*
 * Widget tests for the main window's command set, run against a real main form built by the shared
 * window fixture with its config loaded. Every modal dialog goes through a replaceable runner, so
 * each test sets FAnswer to fill in and accept or reject the dialog in place of a person. The
 * commands then act on logs written and loaded per test: inserting comments, editing titles,
 * finding, jumping to methods or times, synchronizing views, browsing history, printing to PDF and
 * starting external tools. Searches run asynchronously, so tests wait for Searching() to clear
 * before checking the selection. Tool tests write small shell scripts that record their arguments
 * or environment into files, which the test polls for.
 */
#include "ui/MainCommandsUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <csignal>

#include <gtest/gtest.h>

#include "LibraryLogWriter.h"
#include "MainWindowFixture.h"
#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/LogFileUnit.h"
#include "console/ProjectUnit.h"
#include "console/ToolsUnit.h"
#include "console/UtilsUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelPageControlUnit.h"
#include "inhouse/OstrelStyleManagerUnit.h"
#include "inhouse/OstrelStyleNamesUnit.h"
#include "inhouse/OstrelWidgetDialogsUnit.h"
#include "ui/DetailsToolBoxUnit.h"
#include "ui/EditUnit.h"
#include "ui/FindUnit.h"
#include "ui/GotoMethodUnit.h"
#include "ui/GotoTimeUnit.h"
#include "ui/LogUnit.h"
#include "ui/MainUnit.h"
#include "ui/PrintUnit.h"
#include "ui/SortPacketsFormUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "ui/ToolsEditUnit.h"
#include "ui/ViewPickerUnit.h"

namespace {

using namespace console;
using Form = ui::TMainForm;
using Commands = ui::TMainCommands;

// Fixture shared by all command tests; FAnswer, FDialogsRun and FSearchStates are reset per test
// because gtest builds a new fixture object for each one.
class MainCommands : public ui_test::TMainWindowFixture {
protected:
    // The runner replaces the dialog's own event loop: it counts the run and hands the dialog to
    // FAnswer, and the runner's return value stands for what exec() would have returned.
    MainCommands() : TMainWindowFixture([](TConfigFile& config) { config.Load(); }) {
        Cmd().SetDialogRunner([this](QDialog& dialog) {
            ++FDialogsRun;
            // With no answer set, a dialog is treated as cancelled, so commands triggered without
            // an answer take their cancel path.
            if (!FAnswer)
                return int(QDialog::Rejected);
            FAnswer(dialog);
            // The answer decides the outcome through the dialog's result; an accept() that the
            // form refuses leaves the result unchanged and the command sees no acceptance.
            return dialog.result();
        });
        // Records each state reported at the end of a search, so tests can check the outcome
        // without relying on a message box being shown.
        Cmd().SetOnSearchDone([this](TViewSearch::TState state) { FSearchStates.push_back(state); });
    }

    Commands& Cmd() { return FForm->Commands(); }
    QAction* Act(Commands::TCommandId id) { return Cmd().Action(id); }
    // Dereferences the active view without a check; tests call it only while the project has one.
    TView& Active() { return *FForm->Project().ViewManager()->ActiveView(); }

    // Entries as an application logs them, loaded into the console.
    void Load(const QStringList& titles) {
        // The counter gives each call its own file (log1.vlg, log2.vlg, ...), so a second Load in
        // one test never overwrites a file the project already read.
        const QString file = FDir.filePath(QString("log%1.vlg").arg(++FFiles));
        test_support::WriteLibraryLog(file, titles);
        TNoProgress progress;
        // The entries are appended to the form's own project, so they show in its views.
        TLogFiles(FForm->Project(), progress).LoadLogFile(file, false);
    }
    QStringList SavedTitles() {
        // Round trip through the saved format: saves the form's project, then reads the file into
        // a separate project so the check sees only what was written to disk.
        const QString file = FDir.filePath("saved.vlg");
        TNoProgress progress;
        EXPECT_TRUE(TLogFiles(FForm->Project(), progress).SaveLogFile(file));
        TProject other;
        TLogFiles(other, progress).LoadLogFile(file, false);
        QStringList titles;
        // Only packets that are log entries yield a title; any other packet kind in the file is
        // skipped.
        for (int i = 0; i < other.Packets().Count(); ++i)
            if (auto* entry = dynamic_cast<TLogEntry*>(other.Packets().Packets(i)))
                titles << entry->Title();
        return titles;
    }
    QString Selected() {
        const TLogEntry* entry = Active().ActiveLogEntry();
        // The placeholder stands apart from any title the tests load, so "no selection" compares
        // cleanly in EXPECT_EQ.
        return entry ? entry->Title() : QStringLiteral("<none>");
    }
    void WaitForSearch() {
        // Gives an asynchronous search up to 10 seconds to report that it has finished.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Cmd().Searching(); }, 10000));
    }
    TView& AddView(const QString& title) {
        TView& view = FForm->Project().ViewManager()->Add(title, vtNormal);
        // The view is registered with the view manager and also placed under the project's root
        // category.
        FForm->Project().RootCategory()->AddView(&view);
        return view;
    }
    void Activate(const TView& view) {
        auto* pages = FForm->findChild<inhouse::TOstrelPageControl*>("ViewPageControl");
        // Activation goes through the page control, so the helper relies on page indexes matching
        // the view manager's order.
        pages->SetActivePageIndex(FForm->Project().ViewManager()->IndexOf(&view));
    }

    // Set by each test before triggering a command; it runs inside the dialog runner while the
    // dialog is still open.
    std::function<void(QDialog&)> FAnswer;
    // Counts dialogs handed to the runner, which lets tests prove a command stopped before opening
    // any dialog.
    int FDialogsRun = 0;
    // Filled in the order searches end; ssRunning here means the search was stopped before it
    // reached a result.
    std::vector<TViewSearch::TState> FSearchStates;
};

TEST_F(MainCommands, EachCommandHasItsCaptionShortcutAndMenu) {
    // One row per command: caption with its mnemonic, shortcut text, the "category" property and
    // the object name of the menu that must list it.
    struct TCase {
        Commands::TCommandId Id;
        const char* Caption;
        const char* ShortCut;
        const char* Category;
        const char* Menu;
    } cases[] = {
        {Commands::cmInsertComment, "&Insert Comment...", "Ins", "Edit", "EditMenu"},
        {Commands::cmEditTitle, "&Edit Title...", "Ctrl+Return", "Edit", "EditMenu"},
        {Commands::cmFind, "&Find...", "Ctrl+F", "Navigate", "NavigateMenu"},
        {Commands::cmFindPrevious, "Find Previous", "Ctrl+F3", "Navigate", "NavigateMenu"},
        {Commands::cmFindNext, "Find &Next", "F3", "Navigate", "NavigateMenu"},
        {Commands::cmGotoMethod, "Go to Me&thod...", "Ctrl+G", "Navigate", "NavigateMenu"},
        {Commands::cmGotoTime, "Go to &Time...", "Shift+Ctrl+G", "Navigate", "NavigateMenu"},
        {Commands::cmSynchronize, "S&ynchronize...", "Ctrl+Y", "Navigate", "NavigateMenu"},
        {Commands::cmBrowseHistory, "Browse &History...", "Shift+Ctrl+H", "Navigate", "NavigateMenu"},
    };
    for (const TCase& c : cases) {
        QAction* action = Act(c.Id);
        EXPECT_EQ(action->text(), c.Caption);
        // The shortcut text is parsed into a QKeySequence, so the compared value does not depend
        // on how the action spells it.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(c.ShortCut))) << c.Caption;
        EXPECT_EQ(action->property("category").toString(), c.Category);
        EXPECT_TRUE(FForm->findChild<QMenu*>(c.Menu)->actions().contains(action)) << c.Caption;
        // Owned by the form itself, which puts the command among the window's actions that the
        // duplicate scan below walks.
        EXPECT_EQ(action->parent(), FForm.get());
    }
    // The window's one list: no shortcut twice.
    QMap<QString, QString> owners;
    // Every shortcut of every window action goes into a map keyed by its text; finding a key
    // already in the map means two actions share it.
    for (QAction* action : FForm->actions())
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_FALSE(owners.contains(key.toString()))
                << key.toString().toStdString() << " " << action->objectName().toStdString();
            owners[key.toString()] = action->objectName();
        }
    // The Navigate menu reads as designed: find first, the history after them.
    QStringList navigate;
    for (QAction* item : FForm->findChild<QMenu*>("NavigateMenu")->actions())
        navigate << (item->isSeparator() ? "-" : item->text());
    // Only the first ten items are fixed; separators are written as "-", so the history commands
    // follow a single separator after Synchronize.
    EXPECT_EQ(navigate.mid(0, 10),
              (QStringList{"&Find...", "Find Previous", "Find &Next", "Go to Me&thod...", "Go to &Time...",
                           "S&ynchronize...", "-", "B&ackward", "F&orward", "Browse &History..."}));
}

TEST_F(MainCommands, EntryCommandsFollowTheFocusedEntry) {
    // Before any log is loaded there is no focused entry, so the entry commands start disabled.
    EXPECT_FALSE(Act(Commands::cmInsertComment)->isEnabled());
    EXPECT_FALSE(Act(Commands::cmEditTitle)->isEnabled());
    EXPECT_FALSE(Act(Commands::cmSynchronize)->isEnabled());
    EXPECT_FALSE(Act(Commands::cmBrowseHistory)->isEnabled());
    // Go to Method does not depend on a selection and is enabled even with no entries.
    EXPECT_TRUE(Act(Commands::cmGotoMethod)->isEnabled());
    // The log writer turns "!separator" into a separator entry, which the selection of row 1 below
    // relies on.
    Load({"first", "!separator", "third"});
    Active().SelectOnly(0);
    EXPECT_TRUE(Act(Commands::cmInsertComment)->isEnabled());
    EXPECT_TRUE(Act(Commands::cmEditTitle)->isEnabled());
    EXPECT_TRUE(Act(Commands::cmSynchronize)->isEnabled());
    Active().SelectOnly(1); // a separator takes no title
    EXPECT_FALSE(Act(Commands::cmInsertComment)->isEnabled());
    EXPECT_FALSE(Act(Commands::cmEditTitle)->isEnabled());
    // Synchronize needs only an entry, not one with a title, so it stays on for the separator.
    EXPECT_TRUE(Act(Commands::cmSynchronize)->isEnabled());
}

TEST_F(MainCommands, ACommentGoesBeforeTheSelectedEntryIntoViewAndSavedLog) {
    Load({"open", "read", "close"});
    TLogEntry* read = Active().Rows().Entry(1);
    // A distinct time on the selected entry, so the check below can tell whether the comment took
    // this time or the current one.
    read->SetTime(45000.5);
    Active().SelectOnly(1);
    FAnswer = [](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TEditForm&>(dialog);
        EXPECT_EQ(form.windowTitle(), "Insert Comment");
        EXPECT_EQ(form.NameLabel()->text(), "Insert a comment before the selected Log Entry:");
        EXPECT_TRUE(form.UseCurrentTimeCheckbox()->isVisibleTo(&form));
        EXPECT_TRUE(form.UseCurrentTime()); // the default
        form.EditMemo()->setPlainText("  checked by hand  ");
        // With "use current time" turned off, the comment copies the time of the entry it is
        // inserted before.
        form.SetUseCurrentTime(false);
        form.accept();
    };
    Act(Commands::cmInsertComment)->trigger();
    // The comment lands at row 1, before the selected entry, with its text trimmed of surrounding
    // spaces.
    EXPECT_EQ(Titles(Active()), (QStringList{"open", "checked by hand", "read", "close"}));
    const TLogEntry* comment = Active().Rows().Entry(1);
    EXPECT_EQ(comment->LogEntryType(), ltComment);
    EXPECT_DOUBLE_EQ(comment->Time(), 45000.5);
    // The checkbox choice is written to the config under Comments/UseCurrentTime, so the next
    // dialog starts from it.
    EXPECT_FALSE(FConfig->GetBooleanOption("Comments", "UseCurrentTime", true));
    EXPECT_EQ(SavedTitles(), (QStringList{"open", "checked by hand", "read", "close"}));
}

TEST_F(MainCommands, ABlankCommentIsRefusedAndTheDialogStaysOpen) {
    Load({"open"});
    Active().SelectOnly(0);
    bool accepted = true;
    // The flag starts true, so the test fails unless the form really refused the accept.
    FAnswer = [&](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TEditForm&>(dialog);
        form.EditMemo()->setPlainText("   ");
        form.accept();
        // Read right after accept(): a refused accept leaves the result not Accepted, and the
        // dialog runner passes that result back.
        accepted = form.result() == QDialog::Accepted;
    };
    Act(Commands::cmInsertComment)->trigger();
    // A refused accept counts as not accepted, so the command inserts nothing.
    EXPECT_FALSE(accepted);
    EXPECT_EQ(Messages(), QStringList{"The message of a new comment cannot be empty."});
    EXPECT_EQ(Titles(Active()), QStringList{"open"});
}

TEST_F(MainCommands, EditTitleTakesTheTrimmedTextEvenWhenEmpty) {
    Load({"open", "read"});
    Active().SelectOnly(1);
    // Two passes on the same entry: a padded title, then one of spaces only, which trims to an
    // empty title that is still taken.
    for (const char* typed : {"  read twice ", "   "}) {
        FAnswer = [&](QDialog& dialog) {
            auto& form = dynamic_cast<ui::TEditForm&>(dialog);
            EXPECT_EQ(form.windowTitle(), "Edit Title");
            // On opening, the cursor sits at the end of the current title so typing appends to it.
            EXPECT_EQ(form.EditMemo()->textCursor().position(), form.EditMemo()->toPlainText().size());
            form.EditMemo()->setPlainText(typed);
            form.accept();
        };
        Act(Commands::cmEditTitle)->trigger();
        // The stored title equals the typed text after trimming, e.g. "  read twice " becomes
        // "read twice" and "   " becomes "".
        EXPECT_EQ(Active().Rows().Entry(1)->Title(), QString(typed).trimmed());
    }
    EXPECT_TRUE(Messages().isEmpty());
    // An empty title is kept through saving and reloading, and no message was shown for it.
    EXPECT_EQ(SavedTitles(), (QStringList{"open", ""}));
}

TEST_F(MainCommands, FindSelectsTheMatchAndFindNextAndPreviousContinue) {
    // Two entries contain "order" in different letter cases; the first hit being "Order 1 saved"
    // shows the default search ignores case.
    Load({"start", "Order 1 saved", "idle", "order 2 saved", "done"});
    FAnswer = [](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TFindForm&>(dialog);
        // The Find button stays disabled until there is text to search for.
        EXPECT_FALSE(form.FindButton()->isEnabled());
        form.TitleEdit()->setEditText("order");
        EXPECT_TRUE(form.FindButton()->isEnabled());
        form.accept();
    };
    Act(Commands::cmFind)->trigger();
    // The search runs after the dialog closes, and while it runs the intake holds control commands
    // back.
    EXPECT_TRUE(FForm->Intake().BlockControlCommands()); // held while it runs
    WaitForSearch();
    EXPECT_FALSE(FForm->Intake().BlockControlCommands());
    EXPECT_EQ(Selected(), "Order 1 saved");
    Act(Commands::cmFindNext)->trigger();
    WaitForSearch();
    // Find Next carries on from the current selection with the remembered search, without opening
    // a dialog.
    EXPECT_EQ(Selected(), "order 2 saved");
    Act(Commands::cmFindNext)->trigger();
    WaitForSearch();
    // With no further match, the search reports it and leaves the last match selected.
    EXPECT_EQ(Messages(), QStringList{"Search string 'order' not found."});
    EXPECT_EQ(Selected(), "order 2 saved");
    Act(Commands::cmFindPrevious)->trigger();
    WaitForSearch();
    EXPECT_EQ(Selected(), "Order 1 saved");
    // The title is remembered for the next dialog and in the history.
    QStringList history;
    // The search text is stored both in the FindHistory list and as the current find record in the
    // config.
    FConfig->LoadUtf8Strings("FindHistory", history);
    EXPECT_EQ(history, QStringList{"order"});
    EXPECT_EQ(FConfig->FindRec().Title, "order");
}

TEST_F(MainCommands, AnInvalidPatternIsShownAndKeepsTheDialogOpen) {
    Load({"(open"});
    bool accepted = true;
    FAnswer = [&](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TFindForm&>(dialog);
        // Turning on regular expressions disables "whole word", as the two options are not offered
        // together.
        form.RegularExpressionCheckBox()->setChecked(true);
        EXPECT_FALSE(form.WholeWordCheckBox()->isEnabled());
        form.TitleEdit()->setEditText("(open");
        form.accept();
        accepted = form.result() == QDialog::Accepted;
    };
    Act(Commands::cmFind)->trigger();
    // The pattern "(open" has an unclosed group, so it does not compile; the dialog refuses to
    // close and no search starts.
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(Cmd().Searching());
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Type, inhouse::mtError);
    EXPECT_FALSE(FDialogs.Calls[0].Message.isEmpty());
    // A stored pattern that no longer compiles finds nothing and says why.
    TFindRec rec;
    rec.Title = "(open";
    rec.RegularExpression = true;
    FConfig->SetFindRec(rec);
    Act(Commands::cmFindNext)->trigger();
    WaitForSearch();
    // The search ends with ssInvalidPattern and adds a second message box, and nothing gets
    // selected.
    EXPECT_EQ(FSearchStates.back(), TViewSearch::ssInvalidPattern);
    EXPECT_EQ(FDialogs.Calls.size(), 2u);
    EXPECT_EQ(Selected(), "<none>");
}

TEST_F(MainCommands, ACancelledSearchReleasesTheProjectAndSaysNothing) {
    Load({"a", "b", "c"});
    TFindRec rec;
    rec.Title = "zzz";
    // Started directly on the active view with a title that matches nothing, so the search is
    // still running when the next lines check it.
    Cmd().StartSearch(Active(), rec, false);
    ASSERT_TRUE(Cmd().Searching());
    EXPECT_TRUE(FForm->Intake().BlockControlCommands());
    // Cancelling clears Searching and releases the control-command hold at once, without waiting
    // for the event loop.
    Cmd().CancelSearch();
    EXPECT_FALSE(Cmd().Searching());
    EXPECT_FALSE(FForm->Intake().BlockControlCommands());
    // Lets any queued search notification arrive, so the checks below would see a late message if
    // one were sent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Messages().isEmpty());
    // The only state reported is ssRunning, i.e. the search was stopped, not reported as found or
    // not found.
    EXPECT_EQ(FSearchStates, std::vector<TViewSearch::TState>{TViewSearch::ssRunning});
    // Closing the searched view ends the search the same way.
    TView& other = AddView("Other");
    FForm->Project().ViewManager()->SetActiveView(&other);
    Cmd().StartSearch(other, rec, false);
    // Deleting the view being searched ends its search, and as with a cancel no message is shown.
    FForm->Project().DeleteView(&other);
    WaitForSearch();
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(MainCommands, GoToMethodFiltersByTitleAndJumpsToTheChoice) {
    // Three enter/leave pairs make six method rows; "writing" is an ordinary entry and is not
    // listed.
    Load({"!enter Main", "!enter SaveOrder", "writing", "!leave SaveOrder", "!enter Load", "!leave Load",
          "!leave Main"});
    FAnswer = [](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TGotoMethodForm&>(dialog);
        EXPECT_TRUE(form.SearchMatchLabel()->text().isEmpty());
        form.SearchEdit()->setText("  SAVE ");
        // The filter is trimmed and case-insensitive, so "  SAVE " matches the enter and the leave
        // of SaveOrder: 2 matches among 6 rows, the other 4 greyed out.
        EXPECT_EQ(form.SearchMatchLabel()->text(), "2 of 6 matches found.");
        EXPECT_EQ(form.MatchCount(), 2);
        EXPECT_EQ(form.DisabledCount(), 4);
        // Down moves into the list onto the first match; Up from it returns to the filter.
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        form.SearchEdit()->setFocus();
        // Down from the filter moves into the list onto the first match, the enter row titled
        // SaveOrder.
        QTest::keyClick(form.SearchEdit(), Qt::Key_Down);
        EXPECT_EQ(form.SearchTree()->currentItem()->text(0), "SaveOrder");
        QTest::keyClick(form.SearchTree(), Qt::Key_Down);
        EXPECT_EQ(form.FocusedNode(), 2);                 // the leave row
        // Below the leave row there is no match, so Down leaves the focus where it is.
        QTest::keyClick(form.SearchTree(), Qt::Key_Down); // nothing acceptable below
        EXPECT_EQ(form.FocusedNode(), 2);
        QTest::keyClick(form.SearchTree(), Qt::Key_Up);
        QTest::keyClick(form.SearchTree(), Qt::Key_Up);
        // Two Ups go from the leave row to the enter row and then out of the list back to the
        // filter.
        EXPECT_TRUE(form.SearchEdit()->hasFocus());
        form.SearchTree()->setFocus();
        QTest::keyClick(form.SearchTree(), Qt::Key_Home);
        QTest::keyClick(form.SearchTree(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(form.FocusedNode(), 2); // the matching leave row
        QTest::keyClick(form.SearchTree(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(form.FocusedNode(), 2); // Main is greyed out: no move
        QTest::keyClick(form.SearchTree(), Qt::Key_End);
        // End then Return accept the last match, the SaveOrder leave row.
        QTest::keyClick(form.SearchTree(), Qt::Key_Return);
    };
    Act(Commands::cmGotoMethod)->trigger();
    EXPECT_EQ(Selected(), "SaveOrder");
    // The main view selects the leave entry itself, whose title is also the method name.
    EXPECT_EQ(Active().Rows().Entry(Active().ActiveRow())->LogEntryType(), ltLeaveMethod);
}

// A click on OK takes the focus from the list only after it has chosen.
TEST_F(MainCommands, GoToMethodTakesAMouseClickOnOk) {
    Load({"!enter Main", "writing", "!leave Main"});
    FAnswer = [](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TGotoMethodForm&>(dialog);
        // Shown and active so that the keyboard and mouse events are delivered as they would be to
        // a real window.
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // Down moves from the filter onto the first match, Main's enter row, which enables OK.
        QTest::keyClick(form.SearchEdit(), Qt::Key_Down);
        auto* ok = form.findChild<QPushButton*>("OkButton");
        ASSERT_TRUE(ok && ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    };
    Act(Commands::cmGotoMethod)->trigger();
    EXPECT_EQ(Selected(), "Main");
}

TEST_F(MainCommands, GoToTimeJumpsToAnEntryInRangeAndRemembersTheChoice) {
    Load({"early", "late"});
    // The two times differ by half a unit, more than the one hour range chosen below covers.
    Active().Rows().Entry(0)->SetTime(46000.0);
    Active().Rows().Entry(1)->SetTime(46000.5);
    FAnswer = [](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TGotoTimeForm&>(dialog);
        // The dialog opens on the first row's time when no choice has been stored.
        EXPECT_DOUBLE_EQ(form.Timestamp(), 46000.0);    // the first row's time
        form.SearchRangeComboBox()->setCurrentIndex(6); // "1 Hour"
        // Around 46000.0 with an hour's range, only the first of the two rows is in range.
        EXPECT_EQ(form.SearchMatchLabel()->text(), "1 of 2 matches found.");
        form.SetTimestamp(46000.5);
        // Moving the timestamp to 46000.5 brings the second row into range and hides the first.
        EXPECT_EQ(form.VisibleCount(), 1);
        EXPECT_TRUE(form.SearchTree()->topLevelItem(0)->isHidden());
        form.SearchTree()->setCurrentItem(form.SearchTree()->topLevelItem(1));
        form.accept();
    };
    Act(Commands::cmGotoTime)->trigger();
    EXPECT_EQ(Selected(), "late");
    // The range index is stored under GotoTimestamp/RangeIndex when the dialog is accepted.
    EXPECT_EQ(FConfig->GetIntegerOption("GotoTimestamp", "RangeIndex", -1), 6);
    FAnswer = [](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TGotoTimeForm&>(dialog);
        EXPECT_DOUBLE_EQ(form.Timestamp(), 46000.5); // the stored choice
        EXPECT_EQ(form.SearchRangeComboBox()->currentIndex(), 6);
        // The clear button restores the first row's time and the default range.
        form.SearchClearButton()->click();
        EXPECT_DOUBLE_EQ(form.Timestamp(), 46000.0);
        EXPECT_EQ(form.SearchRangeComboBox()->currentIndex(), console::kDefaultSearchRange);
        // A rejected dialog does not move the selection, so "late" stays selected.
        form.reject();
    };
    Act(Commands::cmGotoTime)->trigger();
    EXPECT_EQ(Selected(), "late");
}

TEST_F(MainCommands, GoToTimeOffersOkOnlyWhileTheListHasTheFocusAndARow) {
    Load({"early", "late"});
    Active().Rows().Entry(0)->SetTime(46000.0);
    Active().Rows().Entry(1)->SetTime(46000.5);
    // The same dialog steps run twice: first finished with Return in the list, then with a mouse
    // click on OK.
    bool enter = true;
    FAnswer = [&](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TGotoTimeForm&>(dialog);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // With the date picker focused, OK is disabled, and Return there does not close the
        // dialog.
        form.DatePicker()->setFocus();
        EXPECT_FALSE(form.OkButton()->isEnabled());
        QTest::keyClick(form.DatePicker(), Qt::Key_Return);
        EXPECT_TRUE(form.isVisible()); // Enter there chooses nothing
        // Entering the list takes its first row in sight.
        form.SearchTree()->setFocus();
        // Focusing the list makes its first visible row current, which enables OK.
        EXPECT_EQ(form.SearchTree()->currentItem(), form.SearchTree()->topLevelItem(0));
        EXPECT_TRUE(form.OkButton()->isEnabled());
        // No row in sight: nothing to choose.
        form.SearchRangeComboBox()->setCurrentIndex(0);
        form.SetTimestamp(47000.0);
        EXPECT_FALSE(form.OkButton()->isEnabled());
        form.SearchRangeComboBox()->setCurrentIndex(console::kDefaultSearchRange);
        form.SetTimestamp(46000.0);
        form.SearchTree()->setCurrentItem(form.SearchTree()->topLevelItem(1));
        EXPECT_TRUE(form.OkButton()->isEnabled());
        if (enter)
            QTest::keyClick(form.SearchTree(), Qt::Key_Return);
        else
            QTest::mouseClick(form.OkButton(), Qt::LeftButton); // the list keeps the focus
    };
    Act(Commands::cmGotoTime)->trigger();
    EXPECT_EQ(Selected(), "late");
    Active().SelectOnly(0);
    // Row 0 is reselected first, so "late" being selected after the second run comes from the
    // mouse-click path.
    enter = false;
    Act(Commands::cmGotoTime)->trigger();
    EXPECT_EQ(Selected(), "late");
}

TEST_F(MainCommands, SortingEmptiesTheToolboxesUnderTheActionHold) {
    Load({"late", "early"});
    // The rows are loaded out of time order so that sorting has to swap them.
    Active().Rows().Entry(0)->SetTime(46000.5);
    Active().Rows().Entry(1)->SetTime(46000.0);
    Active().SelectOnly(1);
    ASSERT_EQ(Selected(), "early");
    // The details toolbox shows facts about the selected entry; the sort must leave it empty.
    const ui::TDetailsToolBox& details = FForm->ToolBoxDocks().Details();
    ASSERT_GT(details.Facts().Count(), 0);
    ASSERT_TRUE(Act(Commands::cmEditTitle)->isEnabled());
    bool heldWhileOpen = false;
    FAnswer = [&](QDialog& dialog) {
        auto& sort = dynamic_cast<ui::TSortPacketsForm&>(dialog);
        // Read while the sort dialog is open: control commands are held and the window does not
        // accept drops.
        heldWhileOpen = FForm->Intake().BlockControlCommands() && !FForm->acceptDrops();
        sort.SortButton()->click();
        // The sort completes asynchronously; the wait gives the dialog up to 20 seconds to reach
        // Accepted.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sort.result() == QDialog::Accepted; }, 20000));
    };
    FForm->Action(Form::acSortPackets)->trigger();
    EXPECT_TRUE(heldWhileOpen);
    EXPECT_FALSE(FForm->Intake().BlockControlCommands());
    // After sorting, the order follows the times, the selection is cleared, the details are
    // emptied and the entry commands turn off.
    EXPECT_EQ(Titles(Active()), (QStringList{"early", "late"}));
    EXPECT_EQ(Selected(), "<none>");
    EXPECT_EQ(details.Facts().Count(), 0);
    EXPECT_FALSE(Act(Commands::cmEditTitle)->isEnabled());
    EXPECT_FALSE(Act(Commands::cmInsertComment)->isEnabled());
    EXPECT_FALSE(Act(Commands::cmSynchronize)->isEnabled());
}

TEST_F(MainCommands, SynchronizeShowsTheEntryInTheChosenViewOrGoesBack) {
    Load({"one", "two"});
    TView& all = Active();
    TView& copy = AddView("Copy");
    // Reloading fills the copy with all loaded entries, while the "Empty" view stays without
    // entries.
    copy.ReloadAll();
    TView& empty = AddView("Empty");
    Activate(all);
    all.SelectOnly(1);
    TView* pick = &copy;
    FAnswer = [&](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TSynchronizeForm&>(dialog);
        // The dialog opens on the active view's row, drawn in bold.
        EXPECT_EQ(form.SelectedView(), &all); // the active view's row is current
        EXPECT_TRUE(form.ViewTree()->currentItem()->font(0).bold());
        // Every item in the tree is matched by wildcard, and the one whose text equals the chosen
        // view's title becomes current.
        for (QTreeWidgetItem* item : form.ViewTree()->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
            if (item->text(0) == pick->Title())
                form.ViewTree()->setCurrentItem(item);
        form.accept();
    };
    Act(Commands::cmSynchronize)->trigger();
    // Synchronizing into the copy activates it and selects the same entry, "two".
    EXPECT_EQ(&Active(), &copy);
    EXPECT_EQ(Selected(), "two");
    EXPECT_TRUE(Messages().isEmpty());
    pick = &empty;
    Activate(all);
    Act(Commands::cmSynchronize)->trigger();
    // The empty view lacks the entry, so the active view stays as it was and a message says why.
    EXPECT_EQ(&Active(), &all);
    EXPECT_EQ(Messages(), QStringList{"The specified view does not contain the selected Log Entry."});
}

TEST_F(MainCommands, BrowseHistoryActivatesTheChosenView) {
    // The main window is shown and waited for until active before the history is built.
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    TView& a = Active();
    TView& b = AddView("B");
    TView& c = AddView("C");
    // Activating a, then b, then c builds a history of three with c as the current view.
    Activate(b);
    Activate(c);
    ASSERT_TRUE(Act(Commands::cmBrowseHistory)->isEnabled());
    FAnswer = [&](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TBrowseHistoryForm&>(dialog);
        EXPECT_EQ(form.ViewTree()->topLevelItemCount(), 3);
        EXPECT_EQ(form.SelectedView(), &c);
        // Row 0 is the oldest view, a; choosing it leaves only Forward available in the history.
        form.SetCurrentRow(0);
        form.accept();
    };
    Act(Commands::cmBrowseHistory)->trigger();
    EXPECT_EQ(&Active(), &a);
    EXPECT_TRUE(FForm->Action(Form::acForward)->isEnabled());
    EXPECT_FALSE(FForm->Action(Form::acBackward)->isEnabled());
}

// The PDF's text, one entry per page (pdftotext marks page ends with form feeds).
QStringList PdfPages(const QString& file) {
    QProcess pdftotext;
    // -layout keeps the spaces at the start of lines, which the indent checks on printed titles
    // rely on; "-" sends the text to stdout.
    pdftotext.start("pdftotext", {"-layout", file, "-"});
    // On failure one line of explanation is returned, so the page count checks fail with readable
    // output.
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {"pdftotext failed"};
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(QLatin1Char('\f'));
    // The text after the last form feed is blank, so that trailing piece is dropped to keep one
    // item per page.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QStringList Lines(const QString& page) {
    QStringList lines;
    // Blank lines are dropped but leading spaces kept, so each page's lines are header, entries
    // and footer with their indentation intact.
    for (const QString& line : page.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line;
    return lines;
}

class MainCommandsPrint : public MainCommands {
protected:
    // The print dialog answered with a PDF file and the range.
    void PrintTo(const QString& pdf, QAbstractPrintDialog::PrintRange range, int from = 0, int to = 0) {
        // Captures the file name and range by value, as the answer runs after PrintTo has called
        // trigger.
        FAnswer = [=, this](QDialog& dialog) {
            auto& print = dynamic_cast<QPrintDialog&>(dialog);
            // Records the page span and whether "selection" is offered before the answer changes
            // any setting.
            Offered = {print.minPage(), print.maxPage()};
            SelectionOffered = print.testOption(QAbstractPrintDialog::PrintSelection);
            // Output goes to a PDF file, so the print can be read back with pdftotext.
            print.printer()->setOutputFormat(QPrinter::PdfFormat);
            print.printer()->setOutputFileName(pdf);
            print.setPrintRange(range);
            if (range == QAbstractPrintDialog::PageRange)
                print.setFromTo(from, to);
            // Sets Accepted without exec(), the result the dialog runner returns to the print
            // command.
            dialog.setResult(QDialog::Accepted);
        };
        Act(Commands::cmPrint)->trigger();
    }
    // Uses the same metrics the command computes from its printer and the configured print font,
    // so the expected page breaks match.
    int LinesPerPage() { return ui::PrintMetricsFor(Cmd().Printer(), ui::PrintFont(*FConfig)).LinesPerPage; }
    std::pair<int, int> Offered;
    bool SelectionOffered = false;
};

TEST_F(MainCommandsPrint, AViewPrintsToPdfPageByPage) {
    QStringList titles{"!enter Outer", "inside", "!leave Outer"};
    // Zero-padded numbers ("entry 000" to "entry 149") keep each line a fixed width and easy to
    // compare.
    for (int i = 0; i < 150; ++i)
        titles << QString("entry %1").arg(i, 3, 10, QLatin1Char('0'));
    Load(titles);
    const int lines = LinesPerPage();
    ASSERT_GT(lines, 10);
    // 153 entries split into pages by rounding up; e.g. with 60 lines a page, (153 + 59) / 60 = 3
    // pages.
    const int pages = (153 + lines - 1) / lines;
    const QString pdf = FDir.filePath("all.pdf");
    PrintTo(pdf, QAbstractPrintDialog::AllPages);
    EXPECT_EQ(Offered, std::make_pair(1, pages));
    EXPECT_FALSE(SelectionOffered); // nothing selected
    const QStringList text = PdfPages(pdf);
    ASSERT_EQ(text.size(), pages);
    QStringList printed;
    for (int p = 0; p < pages; ++p) {
        const QStringList page = Lines(text[p]);
        ASSERT_GE(page.size(), 3);
        // Each page starts with the header line and ends with "Page N"; the lines between are
        // entries.
        EXPECT_TRUE(page.first().trimmed().startsWith("Varlo Log")) << page.first().toStdString();
        EXPECT_EQ(page.last().trimmed(), QString("Page %1").arg(p + 1));
        for (const QString& line : page.mid(1, page.size() - 2))
            printed << line;
    }
    // All 153 entries print, each on its own line, none split or lost between pages.
    ASSERT_EQ(printed.size(), 153);
    // Inside the method the title is indented; the leave entry is back at the enter's level.
    const auto indent = [](const QString& line) { return line.size() - line.trimmed().size(); };
    // The enter entry prints its method name, and later lines are compared against its indent.
    EXPECT_EQ(printed[0].trimmed(), "Outer");
    EXPECT_GT(indent(printed[1]), indent(printed[0]));
    EXPECT_EQ(indent(printed[2]), indent(printed[0]));
    EXPECT_EQ(printed.last().trimmed(), "entry 149");
}

TEST_F(MainCommandsPrint, APageRangeAndTheSelectionPrintTheirEntriesOnly) {
    QStringList titles;
    for (int i = 0; i < 120; ++i)
        titles << QString("entry %1").arg(i, 3, 10, QLatin1Char('0'));
    Load(titles);
    const int lines = LinesPerPage();
    const QString pdf = FDir.filePath("range.pdf");
    PrintTo(pdf, QAbstractPrintDialog::PageRange, 2, 2);
    QStringList page = Lines(PdfPages(pdf).value(0));
    ASSERT_GE(page.size(), 3);
    // Page 2 starts with the entry at index lines; e.g. with 50 lines a page it begins with "entry
    // 050".
    EXPECT_EQ(page[1].trimmed(), QString("entry %1").arg(lines, 3, 10, QLatin1Char('0')));
    // Page 2 holds a full page or what remains of the 120 entries; with 50 lines a page that is
    // min(50, 70) = 50.
    EXPECT_EQ(page.size() - 2, std::min(lines, 120 - lines));
    Active().SelectOnly(7);
    // Rows 7 and 3 are selected, and they print in row order, not the order they were selected.
    Active().SetRowSelected(3, true);
    PrintTo(pdf, QAbstractPrintDialog::Selection);
    EXPECT_TRUE(SelectionOffered);
    page = Lines(PdfPages(pdf).value(0));
    EXPECT_EQ(page.mid(1, page.size() - 2), (QStringList{"entry 003", "entry 007"}));
}

TEST_F(MainCommandsPrint, AnEmptyViewOrAPageWithoutRoomPrintsNothing) {
    // With no log there is nothing to print: the message appears and no print dialog opens.
    Act(Commands::cmPrint)->trigger();
    EXPECT_EQ(Messages(), QStringList{console::kNothingToPrint});
    EXPECT_EQ(FDialogsRun, 0);
    Load({"one"});
    // A 12 mm square page cannot hold a line, so printing stops with kPageTooSmall before any
    // dialog.
    Cmd().Printer().setPageSize(QPageSize(QSizeF(12, 12), QPageSize::Millimeter));
    Act(Commands::cmPrint)->trigger();
    EXPECT_EQ(Messages().last(), console::kPageTooSmall);
    EXPECT_EQ(FDialogsRun, 0);
}

class MainCommandsTools : public MainCommands {
protected:
    // A program that writes each argument on a line of args.txt in its working folder.
    QString RecordingTool() {
        // Writes to args.tmp and renames it, so args.txt appears only when complete and the
        // polling reader never sees half a file; the space in the script name tests path quoting.
        return Script("record tool.sh",
                      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.tmp\nmv args.tmp args.txt\n");
    }
    // A shell script of the test's own, executable.
    QString Script(const QString& name, const QByteArray& text) {
        const QString script = FDir.filePath(name);
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        // Owner read, write and execute only, enough for the tool command to start it.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return script;
    }
    QStringList RecordedArguments(const QString& folder) {
        const QString file = folder + "/args.txt";
        // Waits up to 20 seconds for the tool to write its file; "not started" stands in for the
        // arguments if it never does.
        if (!QTest::qWaitFor([&] { return QFile::exists(file); }, 20000))
            return {"not started"};
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        QStringList lines = QString::fromUtf8(in.readAll()).split('\n');
        // The file ends with a newline, so splitting leaves an empty last item, which is removed.
        lines.removeLast();
        return lines;
    }
    QStringList MenuTitles() {
        QStringList titles;
        // Hidden items are skipped, so the list shows the menu as a user sees it.
        for (QAction* item : FForm->findChild<QMenu*>("ToolsMenu")->actions())
            if (item->isVisible())
                titles << (item->isSeparator() ? "-" : item->text());
        return titles;
    }
};

TEST_F(MainCommandsTools, AToolGetsTheSavedLogAsOneArgumentInItsFolder) {
    Load({"one", "two"});
    const QString folder = FDir.filePath("work dir");
    QDir().mkpath(folder);
    TTool tool;
    tool.FProgramPath = RecordingTool();
    tool.FWorkingDirectory = folder;
    // %L and %l both expand to the saved log's path; the quoted part stays one argument with its
    // apostrophe; %e expands to the temporary folder path.
    tool.FParameters = "--log=%L \"it's %l\" plain %e";
    tool.FSaveLogFile = true;
    ASSERT_TRUE(Cmd().ExecuteTool(tool));
    // With FSaveLogFile set, the log is saved as Log.vlg in the temporary folder before the tool
    // starts.
    const QString log = TUtils::GetTempPath() + "Log.vlg";
    EXPECT_EQ(RecordedArguments(folder),
              (QStringList{"--log=" + log, "it's " + log, "plain", TUtils::GetTempPath()}));
    TProject loaded;
    TNoProgress progress;
    TLogFiles(loaded, progress).LoadLogFile(log, false);
    // Reading the saved file back gives the two loaded entries, proving the tool received a
    // complete log.
    EXPECT_EQ(loaded.Packets().Count(), 2);
    EXPECT_TRUE(Messages().isEmpty());
}

// The console ignores SIGPIPE and SIGXFSZ for itself; a tool gets both back at their defaults.
TEST_F(MainCommandsTools, AToolStartsWithTheDefaultSignals) {
    // Both signals are ignored here as in the console, and the previous handlers are kept to be
    // restored.
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    const auto oldFileSize = std::signal(SIGXFSZ, SIG_IGN);
    const QString folder = FDir.filePath("signals");
    QDir().mkpath(folder);
    TTool tool;
    tool.FProgramPath =
        Script("signals tool.sh", "#!/bin/sh\ngrep '^SigIgn' /proc/self/status | cut -f2 > args.tmp\nmv args.tmp args.txt\n");
    tool.FWorkingDirectory = folder;
    EXPECT_TRUE(Cmd().ExecuteTool(tool));
    const QStringList recorded = RecordedArguments(folder);
    // The old handlers are restored before any assertion, so a failure cannot leave the signals
    // ignored for later tests.
    std::signal(SIGPIPE, oldPipe);
    std::signal(SIGXFSZ, oldFileSize);
    ASSERT_EQ(recorded.size(), 1) << recorded.join('|').toStdString();
    bool ok = false;
    const qulonglong ignored = recorded[0].toULongLong(&ok, 16);
    ASSERT_TRUE(ok) << recorded[0].toStdString();
    // SigIgn is a hex mask with bit n-1 set for each ignored signal n; a zero bit means the tool
    // runs with that signal at its default.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u);
}

// The exports land in a temporary folder of the test's own.
class MainCommandsToolExports : public MainCommandsTools {
protected:
    // The body runs after the base fixtures are built, so only temporary paths looked up later see
    // the test's own folder.
    MainCommandsToolExports() : FOldTemp(qgetenv("TMPDIR")) { qputenv("TMPDIR", FTemp.path().toLocal8Bit()); }
    // Restores the previous TMPDIR value so later tests use the usual temporary folder.
    ~MainCommandsToolExports() override { qputenv("TMPDIR", FOldTemp); }
    QTemporaryDir FTemp;
    QByteArray FOldTemp;
};

TEST_F(MainCommandsToolExports, AToolWithExportLogGetsTheExportedFile) {
    Load({"alpha", "beta"});
    const QString folder = FDir.filePath("export run");
    QDir().mkpath(folder);
    const QString script = FDir.filePath("copy tool.sh");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script copies its first argument, the exported file, through a temporary name so
    // received.txt appears only when complete.
    file.write("#!/bin/sh\ncp \"$1\" received.tmp && mv received.tmp received.txt\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TTool tool;
    tool.FProgramPath = script;
    tool.FWorkingDirectory = folder;
    // %E gives the exported file's path as the tool's one argument.
    tool.FParameters = "%E";
    tool.FExportLog = true;
    tool.FExportFormat = ftCsv;
    tool.FCsvEncoding = ceUTF8;
    tool.FExportLogOptions.Watches = false;
    ASSERT_TRUE(Cmd().ExecuteTool(tool));
    const QString received = folder + "/received.txt";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(received); }, 20000));
    QFile in(received);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(in.readAll());
    // Both entry titles appear in the CSV the tool received.
    EXPECT_TRUE(csv.contains("alpha") && csv.contains("beta")) << csv.toStdString();
    EXPECT_TRUE(Messages().isEmpty());

    // HTML: the page in the temporary folder, its pictures beside it.
    tool.FProgramPath = RecordingTool();
    // For an HTML export the recorded argument is index.html in the temporary folder.
    tool.FParameters = "%e";
    tool.FExportFormat = ftHtml;
    ASSERT_TRUE(Cmd().ExecuteTool(tool));
    const QString page = TUtils::GetTempPath() + "index.html";
    EXPECT_EQ(RecordedArguments(folder), QStringList{page});
    QFile html(page);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(html.readAll().contains("alpha"));
    // The export writes the page's pictures into an "images" folder beside it.
    EXPECT_TRUE(QDir(TUtils::GetTempPath() + "images").exists());
}

TEST_F(MainCommandsToolExports, AFailedExportStopsTheToolWithTheError) {
    Load({"alpha"});
    // A folder named Log.xml sits where the export file would go, so writing the file fails.
    ASSERT_TRUE(QDir().mkpath(TUtils::GetTempPath() + "Log.xml")); // a folder where the file goes
    const QString folder = FDir.filePath("run");
    QDir().mkpath(folder);
    TTool tool;
    tool.FProgramPath = RecordingTool();
    tool.FWorkingDirectory = folder;
    tool.FExportLog = true;
    tool.FExportFormat = ftXml;
    // The export failure stops the tool: one message naming the file, the hold released, and no
    // args.txt because the tool never started.
    EXPECT_FALSE(Cmd().ExecuteTool(tool));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains("Log.xml")) << Messages()[0].toStdString();
    EXPECT_FALSE(FForm->Intake().BlockControlCommands());
    EXPECT_FALSE(QFile::exists(folder + "/args.txt"));
}

TEST_F(MainCommandsTools, AProgramThatCannotStartSaysWhy) {
    TTool tool;
    // Three ways a program cannot start: an absolute path to nothing, a name not found anywhere,
    // and a plain file without execute permission.
    tool.FProgramPath = FDir.filePath("missing-tool");
    EXPECT_FALSE(Cmd().ExecuteTool(tool));
    tool.FProgramPath = "no-such-program-anywhere";
    EXPECT_FALSE(Cmd().ExecuteTool(tool));
    QFile plain(FDir.filePath("plain.txt"));
    plain.open(QIODevice::WriteOnly);
    plain.close();
    tool.FProgramPath = plain.fileName();
    EXPECT_FALSE(Cmd().ExecuteTool(tool));
    EXPECT_EQ(Messages(),
              (QStringList{QString("The program '%1' was not found.").arg(FDir.filePath("missing-tool")),
                           "The program 'no-such-program-anywhere' was not found.",
                           QString("The program '%1' is not executable.").arg(plain.fileName())}));
}

TEST_F(MainCommandsTools, ConfigureToolsEditsTheUserToolsAndTheMenuFollows) {
    // A tool added directly to the manager counts as global and is listed in the menu after the
    // first separator.
    Cmd().Tools().Add().FTitle = "Global viewer"; // tag 0
    Cmd().BuildToolsMenu();
    EXPECT_EQ(MenuTitles(), (QStringList{"&Options...", "Configure &Tools...", "-", "Global viewer", "-"}));
    std::deque<std::function<void(QDialog&)>> steps;
    // Dialogs open one inside another, and each takes the next step from the queue in the order
    // they appear.
    FAnswer = [&](QDialog& dialog) {
        auto step = steps.front();
        steps.pop_front();
        step(dialog);
    };
    const auto fill = [](const char* title, const char* program) {
        return [=](QDialog& dialog) {
            auto& edit = dynamic_cast<ui::TToolsEditForm&>(dialog);
            edit.TitleEdit()->setEditText(title);
            edit.ProgramEdit()->setEditText(program);
            edit.accept();
        };
    };
    // The first step answers the Configure Tools dialog; the steps after it answer the Add and
    // Edit dialogs it opens in turn.
    steps = {[&](QDialog& dialog) {
                 auto& configure = dynamic_cast<ui::TConfigureToolsForm&>(dialog);
                 EXPECT_EQ(configure.ToolList()->count(), 0); // global tools are not shown
                 // The first Add is refused for lack of a program; its message box is answered by
                 // the first of FDialogs.Answers.
                 configure.AddTool();                         // refused: no program
                 configure.AddTool();
                 configure.AddTool();
                 configure.ToolList()->setCurrentRow(0);
                 configure.EditTool();
                 EXPECT_EQ(configure.ToolList()->item(0)->text(), "Renamed");
                 configure.ToolList()->setCurrentRow(1);
                 // Deleting the last row asks for confirmation, answered with mrYes, and then
                 // selects the row before it.
                 configure.DeleteTool(); // the last row: the one before it is selected
                 EXPECT_EQ(configure.ToolList()->count(), 1);
                 EXPECT_EQ(configure.ToolList()->currentRow(), 0);
                 dialog.accept();
             },
             [](QDialog& dialog) {
                 auto& edit = dynamic_cast<ui::TToolsEditForm&>(dialog);
                 EXPECT_EQ(edit.windowTitle(), "Add Tool");
                 edit.TitleEdit()->setEditText("No program");
                 edit.accept();
                 EXPECT_NE(edit.result(), QDialog::Accepted);
             },
             fill("First", "/bin/true"), fill("Second", "/bin/echo"),
             [](QDialog& dialog) {
                 auto& edit = dynamic_cast<ui::TToolsEditForm&>(dialog);
                 EXPECT_EQ(edit.windowTitle(), "Edit Tool");
                 EXPECT_EQ(edit.TitleEdit()->currentText(), "First");
                 edit.TitleEdit()->setEditText("  Renamed ");
                 edit.accept();
             }};
    // Answers for the message boxes in the order they appear: the refusal, then the delete
    // question.
    FDialogs.Answers = {inhouse::mrOk, inhouse::mrYes}; // the refusal, then the delete question
    Act(Commands::cmConfigureTools)->trigger();
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(Messages(),
              (QStringList{"You need to enter the program to execute.", "Really delete this tool?"}));
    EXPECT_EQ(MenuTitles(), (QStringList{"&Options...", "Configure &Tools...", "-", "Global viewer", "-", "Renamed"}));
    // Saved at shutdown and back at the next start, the global tool not among them.
    FForm.reset();
    FForm = std::make_unique<Form>(TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
    // After the restart only the user tool returns; the global tool was not saved with them, so
    // the two separators stand together.
    EXPECT_EQ(MenuTitles(), (QStringList{"&Options...", "Configure &Tools...", "-", "-", "Renamed"}));
}

TEST_F(MainCommandsTools, TheParameterMacrosLinkOpensTheToolDialogsHelp) {
    std::vector<int> opened;
    // Records the help context numbers instead of opening help.
    inhouse::SetHelpHandler([&](int context) { opened.push_back(context); });
    TToolManager tools;
    // A tool with a tag gives EditTool an existing tool to open.
    tools.Add().FTag = 1;
    // The form takes its own dialog runner, which activates the help link in each dialog it runs
    // and then rejects it.
    ui::TConfigureToolsForm configure(tools, *FConfig, [](QDialog& dialog) {
        auto* link = dialog.findChild<QLabel*>("ParameterMacrosLabel");
        EXPECT_TRUE(link && link->text().contains("Learn more about parameter macros"));
        if (link)
            Q_EMIT link->linkActivated("help");
        return int(QDialog::Rejected);
    });
    configure.AddTool();
    configure.EditTool();
    // The handler is cleared so later tests do not report into the local vector.
    inhouse::SetHelpHandler(nullptr);
    EXPECT_EQ(opened, (std::vector<int>{96, 97})); // "Add Tool", "Edit Tool"
}

TEST_F(MainCommandsTools, ADamagedUserToolsFileIsToldOnceAndSkipped) {
    QFile file(FDir.filePath("UserTools.vlt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Twelve bytes written with an explicit length so the embedded zero bytes are kept; the result
    // is not a valid tools file.
    file.write("VLT2\x01\x00\x00\x00\x05\x00\x00\x00", 12);
    file.close();
    // Clears earlier calls so the count below holds only what the new form reports at start.
    FDialogs.Calls.clear();
    FForm = std::make_unique<Form>(TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
    ASSERT_EQ(Messages().size(), 1);
    // One message starting with kInvalidToolsFile, and no tool is loaded from the damaged file.
    EXPECT_TRUE(Messages()[0].startsWith(kInvalidToolsFile));
    EXPECT_EQ(FForm->Commands().Tools().Count(), 0);
}

// The splash is always on top: the box of a damaged file must not wait under it.
TEST_F(MainCommandsTools, AStartUpBoxShowsWithTheSplashOutOfItsWay) {
    // The old form is destroyed first because it saves its tools on the way out, which would
    // replace the damaged file written next.
    FForm.reset(); // saves its tools
    QFile file(FDir.filePath("UserTools.vlt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("damaged");
    file.close();
    ui::TSplashForm splash;
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    bool boxSeen = false;
    bool splashAside = false;
    QTimer poll;
    // Every 10 ms the timer looks for an active modal dialog, records whether it is visible while
    // the splash is hidden, and rejects it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            boxSeen = true;
            splashAside = box->isVisible() && !splash.isVisible();
            box->reject();
        }
    });
    poll.start(10);
    {
        // Within this scope real message boxes are shown, so the timer can find the box as an
        // active modal widget.
        inhouse::TOstrelWidgetDialogs boxes; // the real boxes
        FForm = std::make_unique<Form>(TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
    }
    // Puts the test's recording dialogs back so later checks and tests see no real boxes.
    inhouse::SetDialogs(&FDialogs);
    poll.stop();
    EXPECT_TRUE(boxSeen);
    EXPECT_TRUE(splashAside);
    // The splash is shown again once the box is closed.
    EXPECT_TRUE(splash.isVisible()); // back for the rest of the start
}

// Pictures of the dialogs for review, saved when VARLO_SCREENSHOT_DIR names a folder.
TEST_F(MainCommands, GrabsTheDialogsOnRequest) {
    const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR");
    // Without the variable the test is skipped, so ordinary runs save no pictures.
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    const QString base = QString::fromLocal8Bit(dir);
    Load({"!enter Main", "!enter SaveOrder", "Order 1 saved", "!leave SaveOrder", "!leave Main"});
    for (TRowIndex r = 0; r < Active().Rows().Count(); ++r)
        Active().Rows().Entry(r)->SetTime(46371.5 + r / 86400.0);
    AddView("Errors");
    Active().SelectOnly(1);
    const auto grab = [&](const char* name) {
        // Copies the name pointer into the returned lambda because the outer call's parameter is
        // gone by the time a dialog runs.
        return [&, name](QDialog& dialog) {
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            QCoreApplication::processEvents();
            EXPECT_TRUE(dialog.grab().save(base + "/" + name + ".png"));
            dialog.reject();
        };
    };
    FAnswer = [&](QDialog& dialog) {
        dynamic_cast<ui::TFindForm&>(dialog).TitleEdit()->setEditText("order");
        grab("find-dialog")(dialog);
    };
    Act(Commands::cmFind)->trigger();
    FAnswer = [&](QDialog& dialog) {
        dynamic_cast<ui::TEditForm&>(dialog).EditMemo()->setPlainText("checked by hand");
        grab("comment-dialog")(dialog);
    };
    Act(Commands::cmInsertComment)->trigger();
    FAnswer = grab("view-picker");
    Act(Commands::cmSynchronize)->trigger();
    FAnswer = [&](QDialog& dialog) {
        dynamic_cast<ui::TGotoMethodForm&>(dialog).SearchEdit()->setText("save");
        grab("goto-method")(dialog);
    };
    Act(Commands::cmGotoMethod)->trigger();
    FAnswer = grab("goto-time");
    Act(Commands::cmGotoTime)->trigger();
    FAnswer = [&](QDialog& dialog) {
        dialog.resize(900, 760);
        grab("print-preview")(dialog);
    };
    Act(Commands::cmPrintPreview)->trigger();
    FAnswer = [&](QDialog& dialog) {
        auto& edit = dynamic_cast<ui::TToolsEditForm&>(dialog);
        edit.TitleEdit()->setEditText("Open in editor");
        edit.ProgramEdit()->setEditText("/usr/bin/editor");
        edit.ParametersEdit()->setEditText("%l");
        edit.SaveLogFileCheckBox()->setChecked(true);
        grab("tool-dialog")(dialog);
    };
    // The tool dialog is built directly and handed to the answer, without going through a command.
    ui::TToolsEditForm tool(*FConfig);
    FAnswer(tool);
    // The dark style: the greyed method rows must stay readable as greyed.
    ASSERT_TRUE(inhouse::TStyleManager::TrySetStyle(inhouse::kStyleDark));
    FAnswer = [&](QDialog& dialog) {
        dynamic_cast<ui::TFindForm&>(dialog).TitleEdit()->setEditText("order");
        grab("find-dialog-dark")(dialog);
    };
    Act(Commands::cmFind)->trigger();
    FAnswer = [&](QDialog& dialog) {
        dynamic_cast<ui::TGotoMethodForm&>(dialog).SearchEdit()->setText("save");
        grab("goto-method-dark")(dialog);
    };
    Act(Commands::cmGotoMethod)->trigger();
    // Switches back to the light style so later tests start from it.
    inhouse::TStyleManager::TrySetStyle(inhouse::kStyleLight);
}

} // namespace
