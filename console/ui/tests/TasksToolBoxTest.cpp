/*
 * Drives the Tasks start-page toolbox inside a full main window: its dock placement, the
 * recent-file rows, the quick search box, and the help cards with their links. The fixture
 * replaces outside effects with recorders. The file opener counts reset questions and answers yes,
 * and the dialog runner logs dialog object names and can answer a dialog through FAnswer. URL
 * opening and process starting only collect their arguments. Searches finish later than the
 * keypress that starts them, so the helpers wait for Cmd().Searching() to turn false before a test
 * reads the selected entry. The destructor clears the global hooks and destroys the form while the
 * recorders still exist.
 */
#include "ui/TasksToolBoxUnit.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "LibraryLogWriter.h"
#include "MainWindowFixture.h"
#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/FindUnit.h"
#include "ui/LogFileOpenerUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/SecretKeyUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "ui/UiUtilsUnit.h"

namespace {

using namespace console;
using Commands = ui::TMainCommands;

class TasksToolBox : public ui_test::TMainWindowFixture {
protected:
    // The opener's first callback is the reset question: the comma operator counts the call and
    // then answers true; the second callback also answers true.
    TasksToolBox() {
        FOpener = std::make_unique<ui::TLogFileOpener>(
            *FForm, &FKeys, [this] { return ++FResetQuestions, true; }, [] { return true; });
        FForm->SetFileOpener(FOpener.get());
        // The runner records the dialog's object name, lets FAnswer act on the dialog if a test
        // set one, and returns whatever result the dialog holds afterwards.
        Cmd().SetDialogRunner([this](QDialog& dialog) {
            FDialogsRun << dialog.objectName();
            if (FAnswer)
                FAnswer(dialog);
            return dialog.result();
        });
        // Both global hooks append what would have been opened or started and report success, so
        // no browser or program is launched.
        ui::SetUrlOpener([this](const QUrl& url) { return FOpened << url, true; });
        ui::SetProcessStarter([this](const QString& program, const QStringList& arguments) {
            return FStarted << (QStringList{program} + arguments), true;
        });
    }
    // The hooks are global and would outlive this fixture's lists, so they are reset first; FForm
    // is reset here, while FOpener and FKeys still exist, because the form holds a pointer to the
    // opener and derived members are destroyed only after this body.
    ~TasksToolBox() override {
        ui::SetUrlOpener({});
        ui::SetProcessStarter({});
        FForm.reset();
    }

    ui::TTasksToolBox& Tasks() { return FForm->ToolBoxDocks().Tasks(); }
    Commands& Cmd() { return FForm->Commands(); }
    TView& Active() { return *FForm->Project().ViewManager()->ActiveView(); }
    QString Path(const QString& name) const { return FDir.filePath(name); }
    QString Selected() {
        const TLogEntry* entry = Active().ActiveLogEntry();
        return entry ? entry->Title() : QStringLiteral("<none>");
    }
    void LoadTitles(const QStringList& titles) {
        test_support::WriteLibraryLog(Path("titles.vlg"), titles);
        FForm->OpenFiles({Path("titles.vlg")});
    }
    // Types the text into the box as the user does and presses Enter; waits for the search.
    void Enter(const QString& text) {
        QLineEdit* edit = Tasks().QuickSearchBox()->lineEdit();
        // A text that already equals the box's text is not retyped, so the box sees no edit and a
        // repeated Enter continues the search instead of starting again at the top.
        if (edit->text() != text) {
            edit->selectAll();
            // keyClicks with an empty string types nothing, so for an empty text the Delete key
            // removes the old text selected above.
            QTest::keyClicks(edit, text.isEmpty() ? QString() : text);
            if (text.isEmpty())
                QTest::keyClick(edit, Qt::Key_Delete);
        }
        QTest::keyClick(edit, Qt::Key_Return);
        // The helper waits up to 10 s for the command layer to stop searching before the test
        // reads the selection.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Cmd().Searching(); }, 10000));
    }
    QToolButton* Button(THelpCard card, int index) {
        return Tasks().CardButtons(card)[static_cast<size_t>(index)];
    }

    ui::TSecretKeyAsker FKeys;
    std::unique_ptr<ui::TLogFileOpener> FOpener;
    int FResetQuestions = 0;
    QStringList FDialogsRun;
    std::function<void(QDialog&)> FAnswer;
    QList<QUrl> FOpened;
    QList<QStringList> FStarted;
};

TEST_F(TasksToolBox, DockedAsTheTasksPanelInFrontOfTheDetailsAndCallStack) {
    auto* dock = FForm->findChild<QDockWidget*>(ui::TToolBoxDocks::kStartPageDock);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->widget(), &Tasks());
    EXPECT_EQ(dock->windowTitle(), "Tasks");
    EXPECT_EQ(Tasks().HelpContext(), 72);
    QStringList tabs;
    // tabifiedDockWidgets gives the other docks in the same tab group; sorting makes the check
    // independent of their order.
    for (const QDockWidget* other : FForm->tabifiedDockWidgets(dock))
        tabs << other->objectName();
    tabs.sort();
    EXPECT_EQ(tabs, QStringList({"CallStackDock", "DetailsDock"}));
    // Its toggle is in the View menu with the other toolboxes'.
    EXPECT_TRUE(FForm->ViewMenu()->actions().contains(dock->toggleViewAction()));
}

TEST_F(TasksToolBox, ShowsTheSixNewestRecentFilesAsPlainText) {
    QStringList loaded;
    // Nine files are loaded oldest first, while prepending keeps loaded newest first, the order
    // the recent list shows.
    for (int i = 1; i <= 9; ++i) {
        loaded.prepend(Path(QStringLiteral("day%1.vlg").arg(i)));
        FForm->ProjectLoadLogFile(loaded.first());
    }
    // A name holding markup and an entity checks that labels show it literally and that the
    // tooltip escapes it.
    FForm->ProjectLoadLogFile(Path("<b>bold&amp;.vlg"));
    loaded.prepend(Path("<b>bold&amp;.vlg"));
    // Ten files were loaded but only kRecentLogRowCount rows exist, so each row is compared with
    // the newest names in order.
    for (int i = 0; i < kRecentLogRowCount; ++i) {
        ui::TElidedLabel* label = Tasks().RecentLogFileLabel(i);
        EXPECT_FALSE(label->parentWidget()->isHidden()) << i;
        EXPECT_EQ(label->WholeText(), QFileInfo(loaded[i]).fileName()) << i;
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->toolTip(), Qt::convertFromPlainText(loaded[i], Qt::WhiteSpaceNoWrap));
    }
    // A shorter list hides the rows it does not fill.
    Tasks().UpdateRecentLogFiles({Path("only.vlg")});
    EXPECT_EQ(Tasks().RecentLogFileLabel(0)->WholeText(), "only.vlg");
    for (int i = 1; i < kRecentLogRowCount; ++i)
        EXPECT_TRUE(Tasks().RecentLogFileLabel(i)->parentWidget()->isHidden()) << i;
}

TEST_F(TasksToolBox, OneClickOnARecentFileLoadsItWithTheResetQuestion) {
    test_support::WriteLibraryLog(Path("first.vlg"), {"one"});
    test_support::WriteLibraryLog(Path("second.vlg"), {"two", "three"});
    FForm->OpenFiles({Path("first.vlg")});
    FForm->OpenFiles({Path("second.vlg")});
    // Only one of the two opens asked the reset question.
    EXPECT_EQ(FResetQuestions, 1);
    ASSERT_EQ(Tasks().RecentLogFileLabel(1)->text(), "first.vlg");
    // The window is shown and exposed so the mouse click reaches the label.
    FForm->resize(1200, 800);
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    QTest::mouseClick(Tasks().RecentLogFileLabel(1), Qt::LeftButton);
    // The test waits for the second reset question instead of checking straight after the click.
    ASSERT_TRUE(QTest::qWaitFor([this] { return FResetQuestions == 2; }, 10000));
    EXPECT_EQ(Active().Rows().Count(), 1);
    EXPECT_EQ(Active().Rows().Entry(0)->Title(), "one");
    // It is the newest again, on top of the list.
    EXPECT_EQ(FForm->RecentFiles().first(), Path("first.vlg"));
    EXPECT_EQ(Tasks().RecentLogFileLabel(0)->text(), "first.vlg");
}

TEST_F(TasksToolBox, EnterSearchesFromTheTopThenContinuesAndStartsOverAfterNothing) {
    LoadTitles({"start", "Order 1 saved", "idle", "order 2 saved", "done"});
    Active().SelectOnly(3); // a quick search ignores the selection at first
    // The search starts at the top, skipping the selected row 3, and stops at "Order 1 saved", so
    // the match ignores case.
    Enter("order");
    EXPECT_EQ(Selected(), "Order 1 saved");
    EXPECT_EQ(Cmd().SearchMode(), Commands::smQuickSearch);
    Enter("order");
    EXPECT_EQ(Selected(), "order 2 saved");
    Enter("order");
    // The third Enter finds nothing after the second match, reports it, and resets the state so
    // the fourth Enter starts at the top again.
    EXPECT_EQ(Messages(), QStringList{"Search string 'order' not found."});
    EXPECT_TRUE(Tasks().QuickSearchState().NewSearch());
    Enter("order");
    EXPECT_EQ(Selected(), "Order 1 saved");
    // The text heads the shared history, once.
    QStringList history;
    // Quick searches write to the same FindHistory config entry that the find dialog uses.
    FConfig->LoadUtf8Strings("FindHistory", history);
    EXPECT_EQ(history, QStringList{"order"});
    EXPECT_EQ(Tasks().QuickSearchHistory(), QStringList{"order"});
    EXPECT_EQ(Tasks().QuickSearchBox()->currentText(), "order");
}

TEST_F(TasksToolBox, EditingTheTextBetweenEntersStartsFromTheTopAgain) {
    LoadTitles({"Order 1 saved", "order 2 saved", "order 3 saved"});
    Enter("order");
    Enter("order");
    EXPECT_EQ(Selected(), "order 2 saved");
    // Changed text starts from the top, so "saved" selects the first row again.
    Enter("saved");
    EXPECT_EQ(Selected(), "Order 1 saved");
    // Picking the same text from the history is no edit.
    Tasks().QuickSearchBox()->setCurrentIndex(Tasks().QuickSearchBox()->findText("saved"));
    Enter("saved");
    EXPECT_EQ(Selected(), "order 2 saved");
    // The history keeps the newest text first and holds each text only once.
    EXPECT_EQ(Tasks().QuickSearchHistory(), QStringList({"saved", "order"}));
}

TEST_F(TasksToolBox, EnterInABlankBoxDoesNothing) {
    LoadTitles({"a", "b"});
    // Text of only spaces counts as blank: no search starts, nothing is selected or reported, and
    // the mode stays smFind.
    for (const char* text : {"", "   "}) {
        Enter(QString::fromLatin1(text));
        EXPECT_FALSE(Cmd().Searching());
        EXPECT_EQ(Selected(), "<none>");
    }
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(Cmd().SearchMode(), Commands::smFind);
}

TEST_F(TasksToolBox, FindNextContinuesTheQuickSearchNotTheDialogs) {
    LoadTitles({"alpha", "Beta one", "alpha again", "beta two", "beta three"});
    // A find-dialog record for "alpha" is stored so the test can see Find Next follow the quick
    // search instead.
    TFindRec dialog;
    dialog.Title = "alpha";
    FConfig->SetFindRec(dialog);
    Enter("beta");
    EXPECT_EQ(Selected(), "Beta one");
    // Find Next and Find Previous search asynchronously as well, so each one is awaited before the
    // selection is read.
    Cmd().Action(Commands::cmFindNext)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Cmd().Searching(); }, 10000));
    EXPECT_EQ(Selected(), "beta two");
    Cmd().Action(Commands::cmFindPrevious)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Cmd().Searching(); }, 10000));
    EXPECT_EQ(Selected(), "Beta one");
    // Nothing more before it: the start page starts over with its next Enter.
    Cmd().Action(Commands::cmFindPrevious)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Cmd().Searching(); }, 10000));
    EXPECT_TRUE(Tasks().QuickSearchState().NewSearch());
}

TEST_F(TasksToolBox, TheSearchBoxKeepsTheFocusItHad) {
    LoadTitles({"x", "needle"});
    FForm->show();
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    // The test gives the box focus and waits for it, because focus only arrives once the window is
    // active.
    Tasks().QuickSearchBox()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Tasks().SearchBoxHasFocus(); }, 5000));
    Enter("needle");
    EXPECT_EQ(Selected(), "needle");
    EXPECT_TRUE(Tasks().SearchBoxHasFocus());
}

TEST_F(TasksToolBox, MoreOpensTheFindDialogWhoseHistoryTheBoxThenShares) {
    LoadTitles({"one", "two"});
    // FAnswer acts as the user: it types "two" into the find form's title box and accepts the
    // dialog.
    FAnswer = [](QDialog& dialog) {
        auto& form = dynamic_cast<ui::TFindForm&>(dialog);
        form.TitleEdit()->setEditText("two");
        form.accept();
    };
    // Clicking More runs the find dialog through the fixture's runner; the accepted search moves
    // the selection and puts its text into the history the box shares.
    QTest::mouseClick(Tasks().MoreLabel(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Cmd().Searching(); }, 10000));
    EXPECT_EQ(FDialogsRun, QStringList{"FindForm"});
    EXPECT_EQ(Selected(), "two");
    EXPECT_EQ(Cmd().SearchMode(), Commands::smFind);
    EXPECT_EQ(Tasks().QuickSearchHistory(), QStringList{"two"});
}

TEST_F(TasksToolBox, CardLinksOpenTheirWebPageHelpTopicOrFolder) {
    QTemporaryDir docs;
    const QString examples = docs.filePath("examples/");
    ASSERT_TRUE(QDir().mkpath(examples));
    // The cards get an examples folder that exists and a source folder that is never created.
    Tasks().SetHelpFolders(examples, docs.filePath("source/pellan/"));
    // Buttons 0 and 1 open URLs and button 3 starts a program on the examples folder, so two URLs
    // and one started process are expected.
    Button(hcDotNet, 0)->click();
    Button(hcDotNet, 1)->click();
    Button(hcDotNet, 3)->click();
    ASSERT_EQ(FOpened.size(), 2);
    EXPECT_EQ(FOpened[0].scheme(), "https");
    EXPECT_EQ(FOpened[0].host(), "www.nuget.org");
    // The help-topic URL carries its topic number in the "context" query item.
    EXPECT_EQ(QUrlQuery(FOpened[1]).queryItemValue("context"), "23");
    EXPECT_EQ(FStarted, QList<QStringList>{QStringList({"xdg-open", examples})});
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(TasksToolBox, LinksWithoutTheirTargetAreHiddenAndNeverOpen) {
    QTemporaryDir docs;
    const QString examples = docs.filePath("examples/");
    ASSERT_TRUE(QDir().mkpath(examples));
    Tasks().SetHelpFolders(examples, docs.filePath("source/pellan/")); // no sources shipped
    EXPECT_TRUE(Button(hcPellan, 0)->isHidden());
    EXPECT_FALSE(Button(hcPellan, 3)->isHidden());
    EXPECT_TRUE(Button(hcPython, 3)->isHidden()); // "Logging Adapter"
    EXPECT_TRUE(Button(hcJava, 5)->isHidden());
    // The examples go while the card is shown: a click opens nothing and hides the link.
    ASSERT_TRUE(QDir(examples).removeRecursively());
    Button(hcPellan, 3)->click();
    EXPECT_TRUE(FStarted.isEmpty());
    EXPECT_TRUE(Button(hcPellan, 3)->isHidden());
    // The .NET card's folder link is hidden as well, although only the Pellan link was clicked.
    EXPECT_TRUE(Button(hcDotNet, 3)->isHidden());
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(TasksToolBox, AFailedOpenSaysSo) {
    // This hook stays for this test only; the fixture's destructor clears it afterwards.
    ui::SetUrlOpener([](const QUrl&) { return false; });
    Button(hcJava, 0)->click();
    // Exactly one error dialog is shown, and its message names the URL that could not be opened.
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Type, inhouse::mtError);
    EXPECT_TRUE(FDialogs.Calls[0].Message.startsWith("Could not open \"https://"));
}

TEST_F(TasksToolBox, TheDropdownOpensTheCardMenuBelowItAndSwitchesCards) {
    FForm->resize(1200, 800);
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    QLabel* dropdown = Tasks().HelpDropdownLabel();
    EXPECT_EQ(dropdown->text(), ".NET");
    QTest::mouseClick(dropdown, Qt::LeftButton);
    QMenu* menu = Tasks().PopupMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
    const QPoint labelBottomLeft = dropdown->mapToGlobal(QPoint(0, dropdown->height()));
    // The menu is placed 10 pixels below the label's bottom-left corner, in global coordinates.
    EXPECT_EQ(Tasks().CardMenuPosition(), labelBottomLeft + QPoint(0, 10));
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions, QStringList({".NET", "Python", "Pellan", "Java"}));
    // Triggering the fourth action switches to the Java card; the dropdown caption and the checked
    // action follow it.
    menu->actions()[3]->trigger();
    // The popup opened by the click is closed so it does not stay open for later tests.
    menu->hide();
    EXPECT_EQ(Tasks().Card(), hcJava);
    EXPECT_EQ(dropdown->text(), "Java");
    EXPECT_TRUE(Tasks().CardActions()[hcJava]->isChecked());
    EXPECT_FALSE(Tasks().CardActions()[hcDotNet]->isChecked());
}

TEST_F(TasksToolBox, PanelsStandSideBySideWhenWideAndStackWhenNarrow) {
    // A standalone toolbox, outside the main window, lets the test set its size directly.
    ui::TTasksToolBox tasks;
    tasks.resize(960, 420);
    tasks.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tasks));
    // Layout happens after show, so the test waits until the quick search panel has moved right of
    // x 0, which marks the side-by-side layout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tasks.QuickSearchPanel()->x() > 0; }, 5000));
    EXPECT_EQ(tasks.RecentFilesPanel()->y(), tasks.GettingStartedPanel()->y());
    // In the wide layout the quick search panel is 320 pixels wide, give or take one.
    EXPECT_NEAR(tasks.QuickSearchPanel()->width(), 320, 1);
    tasks.resize(300, 700);
    // At 300 by 700 the panels stack: the quick search panel sits at x 0, directly below the
    // recent-files panel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tasks.QuickSearchPanel()->x() == 0; }, 5000));
    EXPECT_EQ(tasks.QuickSearchPanel()->y(), tasks.RecentFilesPanel()->geometry().bottom() + 1);
    EXPECT_EQ(tasks.GettingStartedPanel()->height(), kStackedGettingStartedHeight);
}

// A narrow toolbox cuts a title or a file name with "…" inside its label, never at the edge of
// the label or of a panel; the tooltip tells it whole.
TEST_F(TasksToolBox, ANarrowToolboxCutsTitlesAndFileNamesWithAnEllipsis) {
    ui::TTasksToolBox tasks;
    const QStringList files = {Path("Orders of the northern warehouse, December 2026.vlg"),
                               Path("TimeServer.vlg"), Path("Database replication between both sites.vlg")};
    tasks.UpdateRecentLogFiles(files);
    tasks.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tasks));
    QLabel* helpWith = tasks.GettingStartedPanel()->findChildren<QLabel*>().value(0);
    ASSERT_NE(helpWith, nullptr);
    // Side by side in thirds while wider than high, else one below the other.
    for (const QSize size : {QSize(470, 300), QSize(400, 300), QSize(330, 240), QSize(300, 600), QSize(200, 600)}) {
        const int width = size.width();
        tasks.resize(size);
        // qWait(0) and processEvents let layout and eliding run after each resize, before any
        // label is measured.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        struct TShown {
            QLabel* Label;
            QString Whole, ToolTip;
        };
        // The "Help With:" heading is checked with the three file labels: its tooltip is its own
        // text, while a file's tooltip is its full path as escaped plain text.
        std::vector<TShown> shown = {{helpWith, "Help With:", "Help With:"}};
        for (int i = 0; i < files.size(); ++i)
            shown.push_back({tasks.RecentLogFileLabel(i), QFileInfo(files[i]).fileName(),
                             Qt::convertFromPlainText(files[i], Qt::WhiteSpaceNoWrap)});
        for (const TShown& s : shown) {
            const std::string where = std::to_string(width) + " " + s.Whole.toStdString();
            const QString text = s.Label->text();
            // A shortened text must be a prefix of the whole text followed by one ellipsis
            // character, so nothing is cut anywhere else.
            if (text != s.Whole) {
                EXPECT_TRUE(text.endsWith(u'\u2026')) << where << ": " << text.toStdString();
                EXPECT_TRUE(s.Whole.startsWith(text.chopped(1))) << where;
            }
            // The shown text must fit the label's contents rectangle, so the label itself clips
            // nothing.
            EXPECT_LE(s.Label->fontMetrics().horizontalAdvance(text), s.Label->contentsRect().width()) << where;
            // Walking up to the toolbox checks that no ancestor reaches past its parent's right
            // edge, so no panel clips the label either.
            for (const QWidget* w = s.Label; w != &tasks; w = w->parentWidget())
                EXPECT_LE(w->geometry().right(), w->parentWidget()->rect().right())
                    << where << ": " << w->objectName().toStdString();
            EXPECT_EQ(s.Label->toolTip(), s.ToolTip) << where;
        }
        // At 300 by 600 the stacked panels are wide enough for "TimeServer.vlg", so it must appear
        // unshortened there.
        if (size == QSize(300, 600)) {
            EXPECT_EQ(tasks.RecentLogFileLabel(1)->text(), "TimeServer.vlg") << "whole where it fits";
        }
    }
}

// The console with the start page in front, its recent files and the .NET card, in both
// styles, for a look by eye when VARLO_SCREENSHOT_DIR is set.
TEST_F(TasksToolBox, Screenshots) {
    const QString dir = QString::fromLocal8Bit(qgetenv("VARLO_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    QTemporaryDir docs;
    // The examples folder is created so the links that need it appear in the pictures.
    ASSERT_TRUE(QDir().mkpath(docs.filePath("examples")));
    Tasks().SetHelpFolders(docs.filePath("examples/"), docs.filePath("source/pellan/"));
    for (const char* name : {"Database.vlg", "TimeServer.vlg", "Orders.vlg"}) {
        test_support::WriteLibraryLog(Path(name), {"Order 1 saved", "Order 2 saved", "Shipping"});
        FForm->OpenFiles({Path(name)});
    }
    // The text is only set and Enter is not pressed, so the box shows it but no search runs.
    Tasks().QuickSearchBox()->setEditText("Order");
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    FForm->resize(1600, 1000); // the first show places the window as the settings say
    for (const char* style : {"Light", "Dark"}) {
        // Each style is set in the config, loaded and spread to all widgets, then given 200 ms to
        // repaint before the grab.
        FConfig->SetStyleName(style);
        FAppearance->LoadStyle();
        FAppearance->PropagateChanges();
        QTest::qWait(200);
        FForm->grab().save(dir + "/startpage-" + style + ".png");
    }
}

} // namespace
