// The bar manager as the user meets it: the bars' popup opens "Customize...", the dialog
// changes the main tool bar, and the next start shows the user's bar.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/CloudIntegrationFormUnit.h"
#include "ui/CustomizeUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxBaseUnit.h"

namespace {

using namespace console;
using Form = ui::TMainForm;

// Fixture for the customize dialog tests. Each test gets a fresh temporary settings directory. The
// constructor only builds the settings and the objects that depend on them; each test calls Make
// itself, so a test can first rewrite Config.ini and call Start again.
class Customize : public ::testing::Test {
protected:
    Customize() {
        WidgetTestApp();
        Start(LoadedConfig());
    }
    // Resetting the window in the destructor body destroys it before any member, FEdit included,
    // so the dialog runner that captured this still sees a whole fixture while the window goes.
    ~Customize() override { FForm.reset(); }

    // Loads Config.ini from the temporary directory, then overrides three settings after Load, so
    // every start, including each Restart, runs without the TCP or pipe listener and with the
    // style taken from the settings instead of the system.
    std::unique_ptr<TConfigFile> LoadedConfig() {
        auto config = std::make_unique<TConfigFile>(FDir.filePath("Config.ini"), FDir.path());
        config->Load();
        config->SetTcpListenOnStartup(false);
        config->SetPipeListenOnStartup(false);
        config->SetFollowSystemStyle(false);
        return config;
    }
    // The settings and the process-wide objects on them, as a program start makes them.
    void Start(std::unique_ptr<TConfigFile> config) {
        // Teardown runs in the reverse order of construction: FShared is built on *FConfig and
        // *FAppearance, and the window on *FConfig. So each dependent is gone before the object it
        // refers to is replaced.
        FForm.reset();
        FShared.reset();
        FAppearance.reset();
        FConfig = std::move(config);
        FAppearance = std::make_unique<ui::TAppearanceManager>(*FConfig, [] { return false; });
        FShared = std::make_unique<ui::TSharedDataModule>(*FConfig, *FAppearance);
    }
    // Builds the main window with an empty command line and replaces how it runs dialogs. A
    // customize form is handed to FEdit, counted, and answered with the result FEdit left on it.
    // Any other dialog, or a customize form while FEdit is empty, returns Rejected at once and is
    // not counted.
    void Make() {
        FForm = std::make_unique<Form>(TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
        FForm->Commands().SetDialogRunner([this](QDialog& dialog) {
            auto* customize = dynamic_cast<ui::TCustomizeForm*>(&dialog);
            if (!customize || !FEdit)
                return int(QDialog::Rejected);
            ++FDialogsRun;
            FEdit(*customize);
            // accept() inside FEdit makes this Accepted and reject() makes it Rejected; the value
            // is returned where a modal run's result would be.
            return dialog.result();
        });
    }
    // Closes the window as at the end of a session and starts a new one on what it saved.
    void Restart() {
        // Shutdown comes before Start because Start destroys this window and loads Config.ini
        // afresh, so the new window sees only what reached the file.
        FForm->Shutdown();
        Start(LoadedConfig());
        Make();
    }
    // "Customize..." as the user reaches it: from the popup of the bars.
    void OpenCustomize() {
        // The popup is owned here and deleted on return. The action is found by object name rather
        // than position, and the last match wins. trigger() runs the dialog synchronously through
        // the runner from Make, so FEdit has finished when this returns.
        std::unique_ptr<QMenu> menu(FForm->Commands().CreateBarsPopupMenu());
        QAction* customize = nullptr;
        for (QAction* item : menu->actions())
            if (item->objectName() == "CustomizeAction")
                customize = item;
        // An ASSERT in a void helper only leaves the helper; the test goes on, and a missing
        // action shows up as FDialogsRun staying 0.
        ASSERT_NE(customize, nullptr);
        EXPECT_EQ(customize->text(), "&Customize...");
        customize->trigger();
    }
    // Looked up by name on each call because Restart replaces the window.
    QToolBar* Bar() const { return FForm->findChild<QToolBar*>("MainToolBar"); }
    // What the main tool bar shows, by name.
    QStringList BarNames() const {
        QStringList names;
        for (QAction* item : Bar()->actions()) {
            if (!item->isVisible())
                continue;
            if (item->isSeparator())
                names << "-";
            else if (auto* widget = qobject_cast<QWidgetAction*>(item))
                names << widget->defaultWidget()->objectName();
            else
                names << item->objectName();
        }
        return names;
    }
    // Refuses to click a missing or disabled button and names it in the failure, so an edit cannot
    // pass by pressing something the user could not press.
    static void Click(ui::TCustomizeForm& form, const char* button) {
        auto* push = form.findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(push, nullptr) << button;
        ASSERT_TRUE(push->isEnabled()) << button;
        push->click();
    }
    // Index of a command name in the dialog's working layout, not on the window's bar;
    // QList::indexOf gives -1 when the name is absent.
    static int At(const ui::TCustomizeForm& form, const char* name) {
        return static_cast<int>(form.Layout().Items().indexOf(QString::fromLatin1(name)));
    }
    // Gives an empty array when the file cannot be opened, so a contains() check on it then reads
    // false.
    QByteArray ConfigText() {
        QFile file(FDir.filePath("Config.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared first, so it is destroyed last and the settings directory outlives every object
    // that reads or writes Config.ini.
    QTemporaryDir FDir;
    inhouse::TScriptedDialogs FDialogs;
    TPacketDispatcher FDispatcher;
    std::unique_ptr<TConfigFile> FConfig;
    std::unique_ptr<ui::TAppearanceManager> FAppearance;
    std::unique_ptr<ui::TSharedDataModule> FShared;
    std::unique_ptr<Form> FForm;
    // The edit a test performs on the open customize form; while empty, every dialog is rejected
    // unseen.
    std::function<void(ui::TCustomizeForm&)> FEdit;
    // Counts the customize forms passed to FEdit, so a test can prove its edit actually ran.
    int FDialogsRun = 0;
};

TEST_F(Customize, TheDialogsChangesShowOnTheBarAndOutliveTheWindow) {
    Make();
    // The first start's bar, captured before any edit; its first three entries are asserted so the
    // later comparisons rest on a known head.
    const QStringList builtIn = BarNames();
    ASSERT_EQ(builtIn.mid(0, 3), (QStringList{"OpenLogFileAction", "SaveLogFileAction", "ExportLogAction"}));
    FEdit = [](ui::TCustomizeForm& form) {
        // Behind Close View: Make View Persistent, then Clear View Rules behind it.
        form.SelectBarItem(At(form, "CloseViewAction"));
        ASSERT_TRUE(form.SelectCommand("MakeViewPersistentAction"));
        Click(form, "AddButton");
        ASSERT_TRUE(form.SelectCommand("ClearViewRulesAction"));
        Click(form, "AddButton");
        form.SelectBarItem(At(form, "CopyAction"));
        Click(form, "RemoveButton");
        form.SelectBarItem(At(form, "SaveProjectAction"));
        Click(form, "MoveUpButton"); // in front of the project box
        form.accept();
    };
    OpenCustomize();
    ASSERT_EQ(FDialogsRun, 1);
    // Rebuilds the expected bar from the built-in one with the same steps the dialog took. For
    // example, [..., "CloseViewAction", "X"] becomes [..., "CloseViewAction",
    // "MakeViewPersistentAction", "ClearViewRulesAction", "X"].
    QStringList expected = builtIn;
    expected.removeOne("CopyAction");
    expected.insert(expected.indexOf("CloseViewAction") + 1, "MakeViewPersistentAction");
    expected.insert(expected.indexOf("MakeViewPersistentAction") + 1, "ClearViewRulesAction");
    // move(from, to) puts SaveProjectAction where the box was: ["ProjectComboBox",
    // "SaveProjectAction"] becomes ["SaveProjectAction", "ProjectComboBox"], matching the single
    // Move Up.
    expected.move(expected.indexOf("SaveProjectAction"), expected.indexOf("ProjectComboBox"));
    EXPECT_EQ(BarNames(), expected);
    // The combo box still chooses projects from the bar.
    EXPECT_EQ(FForm->ProjectComboBox()->parentWidget(), Bar());

    // The same bar after a restart shows the layout was written to Config.ini under its
    // [MainToolBar] section and read back.
    Restart();
    EXPECT_EQ(BarNames(), expected);
    EXPECT_TRUE(ConfigText().contains("[MainToolBar]"));

    // Reset brings back the built-in bar, and nothing of it stays in the settings.
    FEdit = [](ui::TCustomizeForm& form) {
        Click(form, "ResetButton");
        // Reset disables itself once the layout equals the built-in one.
        EXPECT_FALSE(form.findChild<QPushButton*>("ResetButton")->isEnabled());
        form.accept();
    };
    OpenCustomize();
    EXPECT_EQ(BarNames(), builtIn);
    Restart();
    EXPECT_EQ(BarNames(), builtIn);
    // After Reset and a restart the section is gone from the file entirely, not just written with
    // the built-in items.
    EXPECT_FALSE(ConfigText().contains("[MainToolBar]"));
}

TEST_F(Customize, CancelLeavesTheBarAsItWas) {
    Make();
    const QStringList before = BarNames();
    FEdit = [](ui::TCustomizeForm& form) {
        form.SelectBarItem(0);
        Click(form, "RemoveButton");
        Click(form, "AddSeparatorButton");
        // The removal and the added separator are made in the dialog's own layout; reject() drops
        // them, and the Restart below shows nothing was saved either.
        form.reject();
    };
    OpenCustomize();
    EXPECT_EQ(BarNames(), before);
    Restart();
    EXPECT_EQ(BarNames(), before);
}

TEST_F(Customize, ASavedBarNamingACommandThatIsGoneSkipsIt) {
    QFile file(FDir.filePath("Config.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Count=5 with five entries, one of which names no command. The result keeps FindAction and
    // ClearViewRulesAction; the two separators left side by side after the skip collapse into one
    // "-".
    file.write(
        "[MainToolBar]\nCount=5\n0=FindAction\n1=-\n2=RemovedLongAgoAction\n3=-\n4=ClearViewRulesAction\n");
    file.close();
    // Start again because the fixture constructor loaded the config before this file existed.
    Start(LoadedConfig());
    Make();
    EXPECT_EQ(BarNames(), (QStringList{"FindAction", "-", "ClearViewRulesAction"}));
}

TEST_F(Customize, TheDialogOffersTheCommandsByCategoryWithTheirCaptionsAndDescriptions) {
    Make();
    // Points the builder at a file that does not exist, which is why ConfigurationBuilderAction is
    // not offered further down.
    FForm->SetBuilderProgram(FDir.filePath("missing")); // hidden: not offered
    FEdit = [](ui::TCustomizeForm& form) {
        QStringList categories;
        for (int row = 0; row < form.CategoriesListBox()->count(); ++row)
            categories << form.CategoriesListBox()->item(row)->text();
        // Categories are listed in this fixed order.
        EXPECT_EQ(categories, (QStringList{"File", "Edit", "Navigate", "View", "Tools", "Help"}));
        // On the bar already: shown, described, not added again.
        ASSERT_TRUE(form.SelectCommand("CopyAction"));
        EXPECT_EQ(form.CommandsListBox()->currentItem()->text(), "Copy");
        EXPECT_EQ(form.DescriptionLabel()->text(), "Copy the selection of the active panel to the clipboard");
        // Add stays disabled for a command already on the bar, so a command cannot appear on the
        // bar twice.
        EXPECT_FALSE(form.findChild<QPushButton*>("AddButton")->isEnabled());
        // The commands of a submenu say whose they are.
        ASSERT_TRUE(form.SelectCommand("GotoBookmark3Action"));
        // A submenu's command is captioned with its own text followed by the submenu's in
        // parentheses.
        EXPECT_EQ(form.CommandsListBox()->currentItem()->text(), "Bookmark 3 (Go to Bookmark)");
        EXPECT_TRUE(form.findChild<QPushButton*>("AddButton")->isEnabled());
        // The project box, the persistence command, a graph command and Customize itself are all
        // offered.
        EXPECT_TRUE(form.SelectCommand("ProjectComboBox"));
        EXPECT_TRUE(form.SelectCommand("MakeViewPersistentAction"));
        EXPECT_TRUE(form.SelectCommand("AddGraphEntryAction"));
        EXPECT_TRUE(form.SelectCommand("CustomizeAction"));
        EXPECT_FALSE(form.SelectCommand("ConfigurationBuilderAction"));
        // The row's item tells what it is too.
        form.SelectBarItem(At(form, "FindAction"));
        EXPECT_EQ(form.DescriptionLabel()->text(), "Find a log entry by its title");
        form.reject();
    };
    OpenCustomize();
    EXPECT_EQ(FDialogsRun, 1);
}

TEST_F(Customize, MakeViewPersistentOnTheBarTurnsTheActiveAutoViewIntoANormalOne) {
    Make();
    FEdit = [](ui::TCustomizeForm& form) {
        ASSERT_TRUE(form.SelectCommand("MakeViewPersistentAction"));
        Click(form, "AddButton");
        form.accept();
    };
    OpenCustomize();
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    // The bar shows the command as a tool button, found through widgetForAction, so its enabled
    // state follows the action's.
    QAction* persistent = FForm->Action(Form::acMakeViewPersistent);
    auto* button = qobject_cast<QToolButton*>(Bar()->widgetForAction(persistent));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled()); // a normal view is active

    TViewManager& views = *FForm->Project().ViewManager();
    // A new automatic view, filed under the root category and made active, enables the button and
    // disables Close Other Views.
    TView& automatic = views.Add("Session Main", vtAutoView);
    FForm->Project().RootCategory()->AddView(&automatic);
    views.SetActiveView(&automatic);
    ASSERT_TRUE(button->isEnabled());
    EXPECT_FALSE(FForm->Action(Form::acCloseOtherViews)->isEnabled());
    // A real mouse click on the bar's button is what turns the view into a normal one.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(automatic.ViewType(), vtNormal);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(FForm->Action(Form::acCloseOtherViews)->isEnabled());
    // A normal view outlives Clear AutoViews.
    FDialogs.Answers = {inhouse::mrYes};
    FForm->Action(Form::acClearAutoViews)->trigger();
    EXPECT_EQ(views.IndexOf(&automatic), 1);
}

TEST_F(Customize, TheCloudBrowsersCommandTakesItsPlaceWhenItJoins) {
    Make();
    ui::TCloudIntegrationForm browser(*FConfig);
    // The command joins second on the bar and third in the File menu, after Open Recent.
    FForm->SetCloudBrowser(&browser);
    EXPECT_EQ(BarNames().mid(0, 3),
              (QStringList{"OpenLogFileAction", "OpenCloudBrowserAction", "SaveLogFileAction"}));
    QStringList file;
    for (QAction* item : FForm->findChild<QMenu*>("FileMenu")->actions())
        file << item->text();
    EXPECT_EQ(file.mid(0, 4), (QStringList{"&Open Log File...", "Open &Recent", "Open Cloud Browser...",
                                           "&Save Log File..."}));
    // The browser is detached before it goes out of scope, so the window is not left pointing at a
    // destroyed form.
    FForm->SetCloudBrowser(nullptr);
}

TEST_F(Customize, AClickOnARowItemEnablesWhatItAllows) {
    Make();
    FEdit = [](ui::TCustomizeForm& form) {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QListWidget* row = form.ToolBarListBox();
        ASSERT_GT(row->count(), 3);
        struct TCase {
            int Row;
            bool Up, Down;
        };
        // Row 1 allows both moves, row 0 only down, and the last row only up; Remove is enabled
        // for every row.
        const TCase cases[] = {{1, true, true}, {0, false, true}, {row->count() - 1, true, false}};
        for (const TCase& c : cases) {
            QListWidgetItem* item = row->item(c.Row);
            row->scrollToItem(item);
            // The item is scrolled into view first, so the click at its rectangle's center lands
            // on it in the viewport.
            QTest::mouseClick(row->viewport(), Qt::LeftButton, {}, row->visualItemRect(item).center());
            ASSERT_EQ(row->currentItem(), item) << c.Row;
            EXPECT_TRUE(form.findChild<QPushButton*>("RemoveButton")->isEnabled()) << c.Row;
            EXPECT_EQ(form.findChild<QPushButton*>("MoveUpButton")->isEnabled(), c.Up) << c.Row;
            EXPECT_EQ(form.findChild<QPushButton*>("MoveDownButton")->isEnabled(), c.Down) << c.Row;
        }
        // The buttons then act on the clicked item.
        const QString second = row->item(1)->data(Qt::UserRole).toString();
        QTest::mouseClick(row->viewport(), Qt::LeftButton, {}, row->visualItemRect(row->item(1)).center());
        Click(form, "MoveUpButton");
        EXPECT_EQ(form.Layout().Items().indexOf(second), 0);
        form.reject();
    };
    OpenCustomize();
    EXPECT_EQ(FDialogsRun, 1);
}

TEST_F(Customize, NoTwoCommandsOfACategoryShareACaption) {
    Make();
    FEdit = [](ui::TCustomizeForm& form) {
        QListWidget* categories = form.CategoriesListBox();
        for (int c = 0; c < categories->count(); ++c) {
            // Changing the category row refills the commands list, which is then read for
            // duplicates.
            categories->setCurrentRow(c);
            QStringList captions;
            for (int row = 0; row < form.CommandsListBox()->count(); ++row)
                captions << form.CommandsListBox()->item(row)->text();
            for (const QString& caption : captions)
                EXPECT_EQ(captions.count(caption), 1)
                    << categories->item(c)->text().toStdString() << ": " << caption.toStdString();
        }
        // The tree's commands are named by what they act on.
        const std::pair<const char*, const char*> tree[] = {
            {"CategoryNewViewAction", "New Category View..."},
            {"CategoryEditViewAction", "Edit Category View..."},
            {"CategoryCloseViewAction", "Close Category View"}};
        for (const auto& [name, caption] : tree) {
            ASSERT_TRUE(form.SelectCommand(name)) << name;
            EXPECT_EQ(form.CommandsListBox()->currentItem()->text(), caption);
        }
        form.reject();
    };
    OpenCustomize();
    ASSERT_EQ(FDialogsRun, 1);
    // Their menu keeps its captions.
    QStringList popup;
    // The context menu's own captions stay the short ones, so the longer captions appear only in
    // the dialog.
    for (QAction* item : FForm->Commands().CategoriesPopupMenu()->actions())
        if (!item->isSeparator())
            popup << item->text();
    for (const char* caption : {"&New View...", "&Edit View...", "&Close View"})
        EXPECT_TRUE(popup.contains(caption)) << caption;
}

TEST_F(Customize, ACaptionTooLongForItsRowShowsWholeAsATooltip) {
    Make();
    FEdit = [](ui::TCustomizeForm& form) {
        QListWidget* list = form.CommandsListBox();
        // 140 pixels is narrow enough that "Bookmark 3 (Go to Bookmark)" is clipped; the ASSERT
        // below checks that precondition.
        list->setFixedWidth(140);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_TRUE(form.SelectCommand("GotoBookmark3Action"));
        // Hides any earlier tip and waits until it is gone, so a stale tip is never read as this
        // item's. It then sends a ToolTip help event at the item's center and returns the tip
        // text, or an empty string when no tip shows.
        const auto tipAt = [list](QListWidgetItem* item) {
            QToolTip::hideText();
            EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
            list->scrollToItem(item);
            const QPoint at = list->visualItemRect(item).center();
            QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QListWidgetItem* cut = list->currentItem();
        ASSERT_TRUE(ui::CellIsClipped(*list, list->model()->index(list->row(cut), 0)))
            << "the case needs a row too narrow for its caption";
        // The tip is the whole caption converted to rich text as plain text would be.
        EXPECT_EQ(tipAt(cut), Qt::convertFromPlainText("Bookmark 3 (Go to Bookmark)", Qt::WhiteSpaceNormal));
        // A caption that fits has no tooltip of its own.
        ASSERT_TRUE(form.SelectCommand("FindNextAction"));
        EXPECT_EQ(tipAt(list->currentItem()), "");
        form.reject();
    };
    OpenCustomize();
    EXPECT_EQ(FDialogsRun, 1);
}

TEST_F(Customize, ASeparatorLeavesEveryRowItsHeight) {
    Make();
    FEdit = [](ui::TCustomizeForm& form) {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QListWidget* row = form.ToolBarListBox();
        // Every row must keep the first row's height, checked to be at least 16 pixels.
        const int height = row->visualItemRect(row->item(0)).height();
        ASSERT_GE(height, 16);
        // Behind the first item, and moved up in front of it.
        for (const bool first : {false, true}) {
            form.SelectBarItem(first ? 1 : 0);
            Click(form, first ? "MoveUpButton" : "AddSeparatorButton");
            ASSERT_EQ(form.Layout().Items()[first ? 0 : 1], console::TBarLayout::kSeparator);
            // Lets the list lay out the changed rows before their rectangles are measured.
            QCoreApplication::processEvents();
            for (int i = 0; i < row->count(); ++i)
                EXPECT_EQ(row->visualItemRect(row->item(i)).height(), height) << first << " " << i;
        }
        form.reject();
    };
    OpenCustomize();
    EXPECT_EQ(FDialogsRun, 1);
}

// Commands that don't fit go behind the bar's extension button: it shows in both styles.
TEST_F(Customize, TheBarsExtensionButtonStandsOutInBothStyles) {
    Make();
    FForm->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    // 600 pixels is narrower than the bar needs, so Qt moves the overflowing commands behind the
    // extension button.
    FForm->resize(600, 500); // narrower than the bar's commands
    for (const char* style : {"Dark", "Light"}) {
        FConfig->SetStyleName(style);
        FAppearance->LoadStyle();
        FAppearance->PropagateChanges();
        QCoreApplication::processEvents();
        // qt_toolbar_ext_button is the object name Qt gives a tool bar's extension button.
        auto* more = Bar()->findChild<QToolButton*>("qt_toolbar_ext_button");
        ASSERT_NE(more, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return more->isVisible(); }, 5000))
            << "the bar needs more commands than the window's width takes: " << FForm->width();
        // Scans the button's icon at the bar's icon size. Only pixels with alpha above 128 count
        // as ink, and lightnessF runs 0 to 1: for example, white ink on a ground of 0.2 gives 0.8,
        // which passes the 0.45 bound.
        const QImage glyph = more->icon().pixmap(Bar()->iconSize()).toImage();
        const QColor ground = more->palette().color(QPalette::Button);
        // The strongest contrast of the glyph's ink with the button.
        float most = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x) {
                const QColor ink = glyph.pixelColor(x, y);
                if (ink.alpha() > 128)
                    most = std::max(most, std::abs(ink.lightnessF() - ground.lightnessF()));
            }
        EXPECT_GT(most, 0.45) << style;
        // Screenshots are saved only when the environment names a directory.
        if (const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR"); !dir.isEmpty())
            Bar()->grab().save(QString::fromLocal8Bit(dir) + "/customize-toolbar-narrow-" + style + ".png");
    }
}

// For review: the dialog over the bar it changed, light and dark.
TEST_F(Customize, ScreenshotsOnRequest) {
    const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    const QString base = QString::fromLocal8Bit(dir) + "/customize-";
    Make();
    FForm->resize(1200, 500);
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    for (const char* style : {"Light", "Dark"}) {
        FConfig->SetStyleName(style);
        FAppearance->LoadStyle();
        FAppearance->PropagateChanges();
        FEdit = [&](ui::TCustomizeForm& form) {
            form.SelectBarItem(At(form, "CloseViewAction"));
            // Add is clicked only while enabled: the first style's accepted edit already put the
            // command on the bar, and on the second pass Add is disabled for it.
            if (form.SelectCommand("MakeViewPersistentAction") &&
                form.findChild<QPushButton*>("AddButton")->isEnabled())
                Click(form, "AddButton");
            form.SelectCommand("ClearViewRulesAction");
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            QTest::qWait(50); // the new palette's repaints
            EXPECT_TRUE(form.grab().save(base + "dialog-" + QLatin1String(style) + ".png"));
            form.accept();
        };
        OpenCustomize();
        QCoreApplication::processEvents();
        EXPECT_TRUE(Bar()->grab().save(base + "toolbar-" + QLatin1String(style) + ".png"));
    }
}

} // namespace
