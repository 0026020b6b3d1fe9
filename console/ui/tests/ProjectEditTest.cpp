/*
 * Checks the project name dialog. A parameterized test clicks OK once per TCase and expects one of
 * two outcomes. Either the dialog accepts, returns the name and makes no dialog calls, or it stays
 * open and shows exactly one error box whose message starts with ErrorStart. A second test checks
 * that SetDropDownList turns the editable combo box into a fixed list that still gives back the
 * chosen item.
 */
#include "ui/ProjectEditUnit.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "WidgetTestApp.h"
#include "inhouse/OstrelDialogsUnit.h"

namespace {

struct TCase {
    const char* Name;
    bool Accepted;
    // Empty for accepted cases; for refused ones it is compared only as a prefix of the message.
    const char* ErrorStart; // of the error box, when refused
};

class ProjectEdit : public ::testing::TestWithParam<TCase> {
protected:
    ProjectEdit() { WidgetTestApp(); }
    inhouse::TScriptedDialogs FDialogs;
};

TEST_P(ProjectEdit, OkClosesOnlyWithAUsableName) {
    const TCase& c = GetParam();
    ui::TProjectEditForm form;
    form.ProjectComboBox()->addItems({"Existing"});
    form.ProjectComboBox()->setCurrentText(QString::fromUtf8(c.Name));
    form.show();
    form.findChild<QPushButton*>("OkButton")->click();
    EXPECT_EQ(form.result() == QDialog::Accepted, c.Accepted);
    EXPECT_EQ(form.isVisible(), !c.Accepted);
    if (c.Accepted) {
        EXPECT_TRUE(FDialogs.Calls.empty());
        EXPECT_EQ(form.ProjectName(), QString::fromUtf8(c.Name));
    } else {
        ASSERT_EQ(FDialogs.Calls.size(), 1u);
        EXPECT_EQ(FDialogs.Calls[0].Type, inhouse::mtError);
        EXPECT_TRUE(FDialogs.Calls[0].Message.startsWith(QString::fromUtf8(c.ErrorStart)));
    }
}

// "Existing" passes although it is already listed. Whitespace-only counts as no name. "?" and "/"
// are refused as invalid characters, while ":" and spaces inside a name are allowed.
INSTANTIATE_TEST_SUITE_P(
    Names, ProjectEdit,
    ::testing::Values(TCase{"Release: nightly", true, ""}, TCase{"Existing", true, ""},
                      TCase{"  ", false, "You need to specify a name for the project."},
                      TCase{"What?", false, "The specified name for the project contains one or more invalid"},
                      TCase{"a/b", false, "The specified name for the project contains one or more invalid"}));

TEST(ProjectEditForm, ADropDownListOffersOnlyTheItems) {
    WidgetTestApp();
    ui::TProjectEditForm form;
    form.ProjectComboBox()->addItems({"One", "Two"});
    EXPECT_TRUE(form.ProjectComboBox()->isEditable());
    form.SetDropDownList(true);
    EXPECT_FALSE(form.ProjectComboBox()->isEditable());
    form.ProjectComboBox()->setCurrentText("Two");
    EXPECT_EQ(form.ProjectName(), "Two");
}

} // namespace
