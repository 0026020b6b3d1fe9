// The value picker, the log entry type picker and the category name prompt.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/CategoryEditUnit.h"
#include "ui/MultiValueUnit.h"
#include "ui/SelectLogEntryTypeUnit.h"

namespace {

using namespace ui;

// Fixture for the three picker dialogs. FDialogs collects each dialog call the forms make, and
// tests read the message and type back through Calls.
class Pickers : public ::testing::Test {
protected:
    // Runs before each test body, so WidgetTestApp is in place before any form the test builds.
    Pickers() { WidgetTestApp(); }

    // Walks the list in its own order, so the expected lists also pin down how the form orders
    // rows: checked values typed in, then unchecked choices.
    static QStringList Rows(const QListWidget* list, Qt::CheckState state) {
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == state)
                rows << list->item(i)->text();
        return rows;
    }
    // Sends Return with the Control modifier, which the value edit treats as "add" rather than as
    // the dialog's OK.
    static void CtrlEnter(QWidget* widget) { QTest::keyClick(widget, Qt::Key_Return, Qt::ControlModifier); }

    inhouse::TScriptedDialogs FDialogs;
};

// The quoted "b, c" stays one value despite its comma. Values not among the choices are still
// listed, checked, ahead of the choices, and the choices come sorted: Database before Main.
TEST_F(Pickers, ValuePickerChecksTheTextAmongTheChoicesAndGivesItBack) {
    TMultiValueForm form;
    form.SetCategory("Sessions");
    form.SetChoices({"Main", "Database"});
    form.SetText("a, \"b, c\"");
    form.show();
    EXPECT_EQ(form.windowTitle(), "Select Sessions");
    EXPECT_EQ(Rows(form.ValueList(), Qt::Checked), QStringList({"a", "b, c"}));
    EXPECT_EQ(Rows(form.ValueList(), Qt::Unchecked), QStringList({"Database", "Main"}));
    EXPECT_EQ(form.Values(), "a, \"b, c\"");

    // The list order is a, "b, c", Database, Main, so index 2 is Database and index 0 is a.
    // Values() gives the checked rows in list order and quotes "b, c" again.
    form.ValueList()->item(2)->setCheckState(Qt::Checked); // Database
    form.ValueList()->item(0)->setCheckState(Qt::Unchecked); // a
    EXPECT_EQ(form.Values(), "\"b, c\", Database");
    // All checks every row, giving all four in list order; None then leaves no row checked and an
    // empty text.
    form.AllButton()->click();
    EXPECT_EQ(form.Values(), "a, \"b, c\", Database, Main");
    form.NoneButton()->click();
    EXPECT_EQ(form.Values(), "");
    EXPECT_EQ(Rows(form.ValueList(), Qt::Checked), QStringList());
}

TEST_F(Pickers, NumbersOnlyEditKeepsDigitsAndCtrlEnterAddsInOrder) {
    TMultiValueForm form;
    // With integers only, values sort by number: 4, 30, 100 rather than the text order 100, 30, 4.
    form.SetIntegerOnly(true);
    form.SetText("30, 4, 100");
    form.show();
    EXPECT_EQ(Rows(form.ValueList(), Qt::Checked), QStringList({"4", "30", "100"}));

    // Add stays disabled while the edit is empty. The edit drops non-digits, so "x" leaves it
    // empty and "1a2" becomes "12".
    EXPECT_FALSE(form.AddButton()->isEnabled());
    QTest::keyClicks(form.ValueEdit(), "x");
    EXPECT_EQ(form.ValueEdit()->text(), "");
    QTest::keyClicks(form.ValueEdit(), "1a2");
    EXPECT_EQ(form.ValueEdit()->text(), "12");
    EXPECT_TRUE(form.AddButton()->isEnabled());

    // The spy makes sure Ctrl+Enter empties the edit without a textChanged signal; 12 then lands
    // at its numeric place, between 4 and 30.
    QSignalSpy changes(form.ValueEdit(), &QLineEdit::textChanged);
    CtrlEnter(form.ValueEdit());
    EXPECT_EQ(form.ValueEdit()->text(), "");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(form.AddButton()->isEnabled());
    EXPECT_EQ(form.Values(), "4, 12, 30, 100");
    EXPECT_TRUE(form.isVisible()); // Ctrl+Enter is no OK

    // "Add" keeps the edit's text; a value typed twice is listed once.
    QTest::keyClicks(form.ValueEdit(), "30");
    // Unlike Ctrl+Enter, the Add button leaves "30" in the edit; 30 is already listed, so the
    // count stays at 4.
    form.AddButton()->click();
    EXPECT_EQ(form.ValueEdit()->text(), "30");
    EXPECT_EQ(form.ValueList()->count(), 4);
}

TEST_F(Pickers, TypePickerSelectsTheFirstItemAndRefusesAnEmptyList) {
    {
        // With no items added, OK is refused with one error box and the form stays open.
        TSelectLogEntryTypeForm form;
        form.show();
        form.accept();
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(FDialogs.Calls.size(), 1u);
        EXPECT_EQ(FDialogs.Calls[0].Message, "You need to select a Log Entry type.");
        EXPECT_EQ(FDialogs.Calls[0].Type, inhouse::mtError);
    }
    TSelectLogEntryTypeForm form;
    EXPECT_EQ(form.windowTitle(), "Add Log Entry");
    form.AddItem("Warning", QIcon(), console::ltWarning);
    form.AddItem("Error", QIcon(), console::ltError);
    // Setting row 1 before show() doesn't last: showing the form selects row 0.
    form.LogEntryTypeList()->setCurrentIndex(1);
    form.show();
    EXPECT_EQ(form.LogEntryTypeList()->currentIndex(), 0);
    form.LogEntryTypeList()->setCurrentIndex(1);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.LogEntryType(), console::ltError);
    // Still only the box from the empty form, so the accepted form raised none.
    EXPECT_EQ(FDialogs.Calls.size(), 1u);
}

TEST_F(Pickers, CategoryPromptRefusesAnEmptyNameAndKeepsAHistory) {
    QTemporaryDir dir;
    // The config writes to Config.ini in a temporary directory, so the category history starts
    // from just Net and Disk.
    console::TConfigFile config(dir.filePath("Config.ini"), dir.path());
    config.Load();
    config.SaveToFile();
    config.Load();
    config.SaveUtf8Strings("Categories", {"Net", "Disk"});
    {
        TCategoryEditForm form(config);
        EXPECT_EQ(form.CategoryComboBox()->count(), 2);
        EXPECT_EQ(form.CategoryName(), "");
        // A whitespace-only name is refused, and the stored history stays untouched.
        form.SetCategoryName("   ");
        form.show();
        form.accept();
        EXPECT_NE(form.result(), QDialog::Accepted);
        ASSERT_EQ(FDialogs.Calls.size(), 1u);
        EXPECT_EQ(FDialogs.Calls[0].Message, "The name of a view category cannot be empty.");
        QStringList stored;
        config.LoadUtf8Strings("Categories", stored);
        EXPECT_EQ(stored, QStringList({"Net", "Disk"}));

        // Surrounding spaces are trimmed, so " disk " is accepted and given back as "disk".
        form.SetCategoryName(" disk ");
        form.accept();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.CategoryName(), "disk");
    }
    // A new form reads the history back: "disk" comes first and "Disk" is gone, while the count
    // stays 2, so the new name stands in for the entry that differs only in case.
    TCategoryEditForm again(config);
    ASSERT_EQ(again.CategoryComboBox()->count(), 2);
    EXPECT_EQ(again.CategoryComboBox()->itemText(0), "disk");
    EXPECT_EQ(again.CategoryComboBox()->itemText(1), "Net");
}

// Saves pictures of the three forms for a look by eye when VARLO_SCREENSHOT_DIR is set.
TEST_F(Pickers, GrabsPicturesOnRequest) {
    // Runs only when the variable names a folder; otherwise the test is skipped.
    const QString dir = QString::fromLocal8Bit(qgetenv("VARLO_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    QTemporaryDir config;
    console::TConfigFile settings(config.filePath("Config.ini"), config.path());
    settings.SetFollowSystemStyle(false);
    ui::TAppearanceManager appearance(settings, [] { return false; });
    // Each round sets a style name and loads it, so every form is saved twice, with the suffixes
    // "-Dark.png" and "-Light.png".
    for (const char* style : {"Dark", "Light"}) {
        settings.SetStyleName(style);
        appearance.LoadStyle();
        const QString suffix = QStringLiteral("-") + style + QStringLiteral(".png");

        TMultiValueForm values;
        values.SetCategory("Sessions");
        values.SetChoices({"Main", "Database", "Network"});
        values.SetText("Main, \"b, c\"");
        values.show();
        QTest::keyClicks(values.ValueEdit(), "Orders");
        // Handles the events that show() and the typing left pending before the form is grabbed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(values.grab().save(dir + "/multivalue" + suffix));

        TSelectLogEntryTypeForm types;
        types.AddItem("Message", QIcon(), console::ltMessage);
        types.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(types.grab().save(dir + "/selectlogentrytype" + suffix));

        TCategoryEditForm category(settings);
        category.setWindowTitle("New Category");
        category.SetCategoryName("Network");
        category.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(category.grab().save(dir + "/categoryedit" + suffix));
    }
}

} // namespace
