/*
 * Tests the main window's view-categories tool box: its tree of categories and views, its
 * commands, drag and drop, and the locking and reset of the docks. The fixture builds the main
 * window with a window state of 0. It answers each category edit dialog from the FNames queue
 * while recording the dialog's caption. A fatal QAbstractItemModelTester watches the tree's model
 * for the whole test. Shown prints the tree as indented text so a test compares all visible rows
 * at once. Focus clicks a row, which needs the window shown through ShowWindow first.
 * CategoriesDrag adds a helper that plays the drag events the platform would deliver.
 */
#include <QAbstractItemModelTester>
#include <QAction>
#include <QDockWidget>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "WidgetTestApp.h"
#include "console/CategoryTreeUnit.h"
#include "console/ConfigUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelAutoHideUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelPageControlUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/CategoriesToolBoxUnit.h"
#include "ui/CategoryEditUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxDocksUnit.h"

namespace {

using namespace console;
using Commands = ui::TMainCommands;

class CategoriesToolBox : public ui_test::TMainWindowFixture {
protected:
    CategoriesToolBox() : TMainWindowFixture([](TConfigFile& config) { config.SetWindowState(0); }) {
        FForm->Commands().SetDialogRunner([this](QDialog& dialog) {
            auto* form = qobject_cast<ui::TCategoryEditForm*>(&dialog);
            // Only category edit forms are answered. Each takes the front name of FNames, is
            // accepted and has its title recorded. Any other dialog, or one met with an empty
            // queue, is rejected.
            if (!form || FNames.empty())
                return int(QDialog::Rejected);
            FCaptions << dialog.windowTitle();
            form->SetCategoryName(FNames.front());
            FNames.pop_front();
            return int(QDialog::Accepted);
        });
        // Fatal mode ends the test at the first inconsistent model signal, through every change
        // the tests cause.
        FTester = std::make_unique<QAbstractItemModelTester>(
            Tree()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    ~CategoriesToolBox() override {
        // The tester watches the model that the form owns, so the tester is destroyed before the
        // form.
        FTester.reset();
        FForm.reset();
    }

    ui::TCategoriesToolBox& Box() { return FForm->ToolBoxDocks().Categories(); }
    QTreeView* Tree() { return Box().GetTree(); }
    TCategoryTreeModel& Model() { return Box().Model(); }
    TViewCategory& Root() { return *FForm->Project().RootCategory(); }
    TViewManager& Views() { return *FForm->Project().ViewManager(); }
    QAction* Act(Commands::TCommandId id) { return FForm->Commands().Action(id); }
    QDockWidget* Dock(const QString& name) { return FForm->findChild<QDockWidget*>(name); }

    // Creates the view through the view manager, then files it under the category and returns it.
    TView& AddView(const QString& title, TViewCategory& category, TViewType type = vtNormal) {
        TView& view = Views().Add(title, type);
        category.AddView(&view);
        return view;
    }
    // The tree as text, one row a line, indented by depth, a collapsed category marked "+".
    std::string Shown() { return ShownBelow({}, 0).toStdString(); }
    QString ShownBelow(const QModelIndex& parent, int depth) {
        QString text;
        for (int r = 0; r < Model().rowCount(parent); ++r) {
            const QModelIndex index = Model().index(r, 0, parent);
            // A row with children that is not expanded is marked "+" and its children are left
            // out. For example, a collapsed "Nested" at depth 2 prints as four spaces and
            // "+Nested".
            const bool closed = Model().rowCount(index) > 0 && !Tree()->isExpanded(index);
            text += QString(depth * 2, QLatin1Char(' ')) + (closed ? "+" : "") + index.data().toString() + "\n";
            if (!closed)
                text += ShownBelow(index, depth + 1);
        }
        return text;
    }
    // Clicks the centre of the row's visual rectangle, as a user would, so the window must be
    // shown for the rectangle to lie in the viewport.
    void Focus(const TCategoryItem& item) {
        const QModelIndex index = Model().IndexOf(item);
        ASSERT_TRUE(index.isValid());
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualRect(index).center());
    }
    void ShowWindow() {
        // Shown and exposed first, since clicks and drops need real geometry.
        FForm->resize(1200, 800);
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        // Docked, so that the tree is in sight.
        FForm->AutoHideDocks().SetAutoHidden(Dock(ui::TToolBoxDocks::kCategoriesDock), false);
    }

    std::unique_ptr<QAbstractItemModelTester> FTester;
    // Names handed out in order, one per accepted edit dialog.
    std::deque<QString> FNames;
    // Titles of the accepted edit dialogs, in the order they ran.
    QStringList FCaptions;
};

// Checks the dock's title, side and help context, the initial tree, and the tool bar's command
// texts with separators written as "-".
TEST_F(CategoriesToolBox, DockedWithTheProjectsTreeAndItsCommands) {
    QDockWidget* dock = Dock(ui::TToolBoxDocks::kCategoriesDock);
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->windowTitle(), "View Categories");
    EXPECT_EQ(FForm->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    EXPECT_EQ(Box().HelpContext(), 62);
    EXPECT_EQ(Shown(), "Views\n  All Log Entries\n");
    QStringList buttons;
    for (QAction* action : Box().ToolBar()->actions())
        buttons << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(buttons, (QStringList{"Add Categor&y...", "Edit Cate&gory...", "De&lete Category", "-",
                                    "&New View...", "&Edit View...", "&Close View"}));
    EXPECT_EQ(Box().PopupMenu()->actions().size(), 7);
}

TEST_F(CategoriesToolBox, ClickingAViewShowsItsTabAndATabFocusesItsRow) {
    ShowWindow();
    TViewCategory& sub = Root().Add("Sub");
    TView& second = AddView("Second", sub);
    TView& first = Views().Views(0);
    // Focusing a view row makes it the active view. With a view focused only the view commands
    // apply, so adding a category is off.
    Focus({nullptr, &second});
    EXPECT_EQ(Views().ActiveView(), &second);
    EXPECT_TRUE(Act(Commands::cmCategoryEditView)->isEnabled());
    EXPECT_FALSE(Act(Commands::cmAddCategory)->isEnabled());

    auto* pages = FForm->findChild<inhouse::TOstrelPageControl*>("ViewPageControl");
    // Switching tabs the other way focuses the first view's row in the tree.
    pages->SetActivePageIndex(Views().IndexOf(&first));
    EXPECT_EQ(Box().FocusedItem(), (TCategoryItem{nullptr, &first}));
    // The only normal view that is left may not be closed from the tree either.
    EXPECT_TRUE(Act(Commands::cmCategoryCloseView)->isEnabled());
    // Deleting the other view leaves the first as the only normal view.
    Views().DeleteView(&second);
    EXPECT_FALSE(Act(Commands::cmCategoryCloseView)->isEnabled());

    // A focused category shows the open-folder image and enables add and delete.
    Focus({&sub, nullptr});
    EXPECT_TRUE(Act(Commands::cmAddCategory)->isEnabled());
    EXPECT_TRUE(Act(Commands::cmDeleteCategory)->isEnabled());
    EXPECT_EQ(Model().IndexOf({&sub, nullptr}).data(TCategoryTreeModel::ImageIndexRole).toInt(),
              TCategoryTreeModel::kFolderOpenImage);
    // The root category can be neither deleted nor edited.
    Focus({&Root(), nullptr});
    EXPECT_FALSE(Act(Commands::cmDeleteCategory)->isEnabled());
    EXPECT_FALSE(Act(Commands::cmEditCategory)->isEnabled());
}

TEST_F(CategoriesToolBox, AddRenameAndDeleteCategoriesShowInTheTree) {
    ShowWindow();
    Focus({&Root(), nullptr});
    // Two names for the two add dialogs to come, taken in turn.
    FNames = {"Servers", "Nested"};
    Act(Commands::cmAddCategory)->trigger();
    // A new category goes under the focused one; the first added is index 0 there.
    TViewCategory& servers = Root().SubCategories(0);
    Focus({&servers, nullptr});
    Act(Commands::cmAddCategory)->trigger();
    TViewCategory& nested = servers.SubCategories(0);
    AddView("Web", nested);
    AddView("Auto", servers, vtAutoView);
    EXPECT_EQ(FCaptions, (QStringList{"Add Category", "Add Category"}));
    // Within a category, its sub-categories come before its views, and the auto view shows among
    // them as a view.
    EXPECT_EQ(Shown(), "Views\n  Servers\n    Nested\n      Web\n    Auto\n  All Log Entries\n");

    // Collapsed stays collapsed while the tree changes around it.
    Tree()->collapse(Model().IndexOf({&nested, nullptr}));
    // The collapsed Nested row is focused and renamed; its collapsed state survives the rename.
    Focus({&nested, nullptr});
    FNames = {"Renamed"};
    // The edit dialog goes through the same runner, so its caption is recorded as well.
    Act(Commands::cmEditCategory)->trigger();
    EXPECT_EQ(FCaptions.back(), "Edit Category");
    EXPECT_EQ(Shown(), "Views\n  Servers\n    +Renamed\n    Auto\n  All Log Entries\n");

    // No: nothing goes. Yes: the category goes with its views, and its parent is focused.
    Focus({&servers, nullptr});
    // No yes is queued for this first confirmation, so nothing is deleted and all three views
    // remain.
    Act(Commands::cmDeleteCategory)->trigger();
    EXPECT_EQ(Views().Count(), 3);
    FDialogs.Answers.push_back(inhouse::mrYes);
    Act(Commands::cmDeleteCategory)->trigger();
    // Web and Auto go with Servers and Nested, leaving only All Log Entries, so three views became
    // one.
    EXPECT_EQ(Views().Count(), 1);
    EXPECT_EQ(Shown(), "Views\n  All Log Entries\n");
    EXPECT_EQ(Box().FocusedItem(), (TCategoryItem{&Root(), nullptr}));
    EXPECT_EQ(Messages().last(),
              "Really delete this view category? Note that its views and sub categories are deleted as well.");
}

// A category holding the last normal view is kept. One message explains why, no confirmation is
// asked, and the root still has its one sub-category.
TEST_F(CategoriesToolBox, TheCategoryOfTheLastNormalViewIsKept) {
    ShowWindow();
    TViewCategory& only = Root().Add("Only");
    only.AddView(&Views().Views(0));
    Focus({&only, nullptr});
    Act(Commands::cmDeleteCategory)->trigger();
    EXPECT_EQ(Root().Count(), 1);
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Message,
              "This category cannot be deleted. Deleting this category would delete the last persistent view.");
}

// Drag events as the platform delivers them to the tree; the model holds the dragged row.
class CategoriesDrag : public CategoriesToolBox {
protected:
    // True when the tree took the drop.
    bool Drag(const TCategoryItem& source, const TCategoryItem& target) {
        const QModelIndex from = Model().IndexOf(source);
        const QModelIndex onto = Model().IndexOf(target);
        EXPECT_TRUE(from.isValid() && onto.isValid());
        // The dragged row is made current before the model builds its mime data.
        Tree()->selectionModel()->setCurrentIndex(from, QItemSelectionModel::ClearAndSelect);
        std::unique_ptr<QMimeData> data(Model().mimeData({from}));
        // No mime data means the model will not drag that row, so no event is sent.
        if (!data)
            return false;
        // Scrolled into view so that the centre of the target's rectangle lies in the viewport.
        Tree()->scrollTo(onto);
        const QPoint at = Tree()->visualRect(onto).center();
        QWidget* viewport = Tree()->viewport();
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        // A refused move is closed with a leave event, as the platform would send it, and no drop
        // follows.
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(viewport, &leave);
            return false;
        }
        QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drop);
        // The result is whether the view accepted the drop.
        return drop.isAccepted();
    }
};

// Each step checks the tree text after the move and where the focus ended.
TEST_F(CategoriesDrag, MovesRowsByTheRulesAndKeepsTheMovedRowFocused) {
    ShowWindow();
    TViewCategory& outer = Root().Add("Outer");
    TViewCategory& inner = outer.Add("Inner");
    TView& a = AddView("A", inner);
    TView& all = Views().Views(0);

    // A view onto a view of another category: beside it.
    EXPECT_TRUE(Drag({nullptr, &a}, {nullptr, &all}));
    // A lands in the root after All Log Entries and stays focused.
    EXPECT_EQ(Shown(), "Views\n  Outer\n    Inner\n  All Log Entries\n  A\n");
    EXPECT_EQ(Box().FocusedItem(), (TCategoryItem{nullptr, &a}));
    // A category into its own sub-category, or the root anywhere: refused, nothing moves.
    EXPECT_FALSE(Drag({&outer, nullptr}, {&inner, nullptr}));
    // The root has no parent to move it under, so every drag of it is refused.
    EXPECT_FALSE(Drag({&Root(), nullptr}, {&outer, nullptr}));
    // A category onto a view: nothing.
    EXPECT_FALSE(Drag({&outer, nullptr}, {nullptr, &all}));
    // A category into another: it comes first there.
    EXPECT_TRUE(Drag({&inner, nullptr}, {&Root(), nullptr}));
    // Inner is now a sibling of Outer and is listed before it.
    EXPECT_EQ(Shown(), "Views\n  Inner\n  Outer\n  All Log Entries\n  A\n");
    EXPECT_EQ(inner.Parent(), &Root());
}

TEST_F(CategoriesToolBox, LockedToolboxesCannotBeMovedOrFloated) {
    ShowWindow();
    // Locked is the default.
    EXPECT_TRUE(FForm->ToolboxesLocked());
    // The lock command shows checked while the docks are locked.
    EXPECT_TRUE(Act(Commands::cmLockToolboxes)->isChecked());
    const QList<QDockWidget*> docks = FForm->findChildren<QDockWidget*>();
    // While locked, every dock may only be closed.
    ASSERT_GE(docks.size(), 6);
    for (QDockWidget* dock : docks)
        EXPECT_EQ(dock->features(), QDockWidget::DockWidgetClosable) << dock->objectName().toStdString();
    // Showing and hiding through the View menu goes on.
    QDockWidget* categories = Dock(ui::TToolBoxDocks::kCategoriesDock);
    // The toggle action still hides and shows a locked dock.
    categories->toggleViewAction()->trigger();
    EXPECT_FALSE(categories->isVisible());
    categories->toggleViewAction()->trigger();
    EXPECT_TRUE(categories->isVisible());

    // Unlocking gives every dock moving, closing and floating.
    Act(Commands::cmLockToolboxes)->trigger();
    EXPECT_FALSE(Act(Commands::cmLockToolboxes)->isChecked());
    for (QDockWidget* dock : docks)
        EXPECT_TRUE(dock->features().testFlags(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable |
                                               QDockWidget::DockWidgetFloatable));
    // The lock comes back with the next start.
    FForm.reset();
    // Reading the config anew after the form is destroyed shows that the unlocked state was saved
    // by then.
    TConfigFile saved(FDir.filePath("Config.ini"), FDir.path());
    saved.Load();
    EXPECT_FALSE(saved.ToolboxesLocked());
}

TEST_F(CategoriesToolBox, ResetPutsEveryDockBackAndKeepsTheLock) {
    // A dock another part of the console adds is in the default as well.
    auto* extra = new QDockWidget(QStringLiteral("Extra"));
    extra->setObjectName(QStringLiteral("ExtraDock"));
    // Added before showing, so it counts among the docks the reset puts back.
    FForm->AddDockPanel(extra, Qt::RightDockWidgetArea);
    ShowWindow();
    // Unlocked to move and float docks, hide the extra one, and then locked again, so the reset
    // must keep the lock.
    FForm->SetToolboxesLocked(false);
    QDockWidget* categories = Dock(ui::TToolBoxDocks::kCategoriesDock);
    FForm->addDockWidget(Qt::RightDockWidgetArea, categories);
    Dock("ViewerDock")->setFloating(true);
    extra->hide();
    FForm->SetToolboxesLocked(true);

    // Categories go back to the left and auto-hidden, the viewer back to docked on the right, and
    // the hidden extra dock is shown again.
    Act(Commands::cmResetToolboxes)->trigger();
    EXPECT_EQ(FForm->dockWidgetArea(categories), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(FForm->AutoHideDocks().IsAutoHidden(categories));
    EXPECT_FALSE(Dock("ViewerDock")->isFloating());
    EXPECT_EQ(FForm->dockWidgetArea(Dock("ViewerDock")), Qt::RightDockWidgetArea);
    EXPECT_TRUE(extra->isVisible());
    EXPECT_TRUE(extra->toggleViewAction()->isChecked());
    // Closable only: the lock kept through the reset covers the extra dock too.
    EXPECT_EQ(extra->features(), QDockWidget::DockWidgetClosable);
    // The reset raises no message.
    EXPECT_TRUE(Messages().isEmpty());
}

// For review under Xvfb: the console with a nested category, light and dark.
TEST_F(CategoriesToolBox, ScreenshotsOfANestedCategory) {
    const QString dir = QString::fromLocal8Bit(qgetenv("VARLO_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    // A tree two categories deep with normal, session and auto views, so all kinds show in the
    // picture.
    TViewCategory& servers = Root().Add("Servers");
    TViewCategory& web = servers.Add("Web front ends");
    AddView("Requests", web);
    AddView("Slow requests", web);
    AddView("Session 7", servers, vtSessionView);
    TViewCategory& jobs = Root().Add("Jobs");
    AddView("Nightly import", jobs);
    AddView("Errors", Root(), vtAutoView);
    // The window's place and size come from the config before it is shown.
    FConfig->SetWindowLeft(0);
    FConfig->SetWindowTop(0);
    FConfig->SetWindowWidth(1500);
    FConfig->SetWindowHeight(950);
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    // Tall enough for the whole tree.
    FForm->resizeDocks({Dock(ui::TToolBoxDocks::kCategoriesDock)}, {480}, Qt::Vertical);
    for (const char* style : {"Light", "Dark"}) {
        FConfig->SetStyleName(style);
        // Each style is loaded from the config and spread to the widgets before the grab.
        FAppearance->LoadStyle();
        FAppearance->PropagateChanges();
        Focus({&web, nullptr});
        Tree()->scrollToTop();
        // Waits 300 milliseconds so the repaints after the switch land before the grab.
        QTest::qWait(300);
        FForm->grab().save(dir + "/categories-" + style + ".png");
    }
}

} // namespace
