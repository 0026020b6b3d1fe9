// The view, marker and auto-view rule dialogs driven through the project's view commands;
// sub-dialogs are answered by the runner, never by a modal loop.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "WidgetTestApp.h"
#include "console/AutoViewRuleUnit.h"
#include "console/ConfigUnit.h"
#include "console/MarkerUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelCheckGroupBoxUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/AutoViewRulesUnit.h"
#include "ui/MultiValueUnit.h"
#include "ui/SelectLogEntryTypeUnit.h"
#include "ui/ViewDialogsUnit.h"

namespace {

using namespace console;
using ui::TViewEditForm;

// Answers each dialog by its kind; a missing answer cancels.
class TAnswers {
public:
    // Dispatch tries the handlers in this order. A handler runs only when the dialog's real class
    // matches it and the handler is set; otherwise the dialog is rejected.
    std::function<void(TViewEditForm&)> ViewEdit;
    std::function<void(ui::TMarkerEditForm&)> MarkerEdit;
    std::function<void(ui::TSelectLogEntryTypeForm&)> TypePicker;
    std::function<void(ui::TMultiValueForm&)> ValuePicker;
    std::function<void(ui::TAutoViewRulesEditForm&)> RuleEdit;
    std::function<void(ui::TManageAutoViewRulesForm&)> Rules;

    // TViewDialogs calls this in place of exec. The dialog is shown and events are processed so
    // its widgets exist on screen. The handler then answers it synchronously, and the result it
    // set is returned the way exec would return it.
    int operator()(QDialog& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        if (!Dispatch(dialog))
            dialog.reject();
        const int result = dialog.result();
        // The dialog is hidden before returning, as a finished exec would leave it.
        dialog.hide();
        return result;
    }

private:
    // dynamic_cast selects the handler by the dialog's actual class. The result is false when the
    // class differs or the handler is empty, so Dispatch moves on.
    template <class T> bool Try(QDialog& dialog, const std::function<void(T&)>& answer) {
        auto* form = dynamic_cast<T*>(&dialog);
        if (!form || !answer)
            return false;
        answer(*form);
        return true;
    }
    // Stops at the first handler that ran. False from every Try means no answer, and the caller
    // rejects the dialog.
    bool Dispatch(QDialog& d) {
        return Try(d, ViewEdit) || Try(d, MarkerEdit) || Try(d, TypePicker) || Try(d, ValuePicker) || Try(d, RuleEdit) ||
               Try(d, Rules);
    }
};

class ViewDialogs : public ::testing::Test {
protected:
    // FConfig is built from FDir in the initializer list, which works because FDir is declared
    // first. The project gets one active view, All, in the root category, and three messages:
    // sessions Main, Other and Main with process ids 12, 3 and 7, so filters can remove rows.
    ViewDialogs() : FConfig(FDir.filePath("Config.ini"), FDir.path()) {
        WidgetTestApp();
        FAll = &FProject.ViewManager()->Add("All", vtNormal);
        FProject.RootCategory()->AddView(FAll);
        FProject.ViewManager()->SetActiveView(FAll);
        // The three packets are added between BeginUpdate and EndUpdate, which must stay paired.
        FProject.BeginUpdate();
        for (auto [title, session, pid] : std::initializer_list<std::tuple<const char*, const char*, uint32_t>>{
                 {"one", "Main", 12}, {"two", "Other", 3}, {"three", "Main", 7}}) {
            auto entry = std::make_unique<TLogEntry>();
            entry->SetLogEntryTypeValue(ltMessage);
            entry->SetTitle(title);
            entry->SetOrigin("app", "host", session);
            entry->SetProcessId(pid);
            FProject.NewPacket(std::move(entry));
        }
        FProject.EndUpdate();
        // std::ref makes the dialogs call this fixture's FAnswers, whose handlers each test sets
        // after construction. A copy taken here would hold only empty handlers.
        FDialogs.SetRunner(std::ref(FAnswers));
        // From here on, the project's view commands open their dialogs through FDialogs and
        // therefore through FAnswers.
        FProject.SetViewDialogs(&FDialogs);
    }

    QTemporaryDir FDir;
    TConfigFile FConfig;
    TProject FProject;
    TView* FAll = nullptr;
    TAnswers FAnswers;
    ui::TViewDialogs FDialogs{&FConfig, nullptr};
    // Scripted message boxes: Calls records each message shown, and Answers queues the replies
    // that the delete questions below consume.
    inhouse::TScriptedDialogs FMessages;
};

TEST_F(ViewDialogs, EditViewSuggestsTheFocusedSessionAndFiltersForIt) {
    // Row 0 is the "one" message from session Main, so the editor proposes Main as the session
    // value.
    FAll->SelectOnly(0);
    FAnswers.ViewEdit = [](TViewEditForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Edit View"));
        const auto& session = form.RulePages().Field(ffSession);
        EXPECT_EQ(session.Values->currentText(), QStringLiteral("Main"));
        // The value box stays disabled until its filter box is checked, and checking it also
        // enables the pick and invert controls.
        EXPECT_FALSE(session.Values->isEnabled());
        session.Filter->setChecked(true);
        EXPECT_TRUE(session.Values->isEnabled() && session.Pick->isEnabled() && session.Invert->isEnabled());
        form.accept();
    };
    FProject.EditView(FAll);
    EXPECT_TRUE(FAll->Rules().FilterSession());
    EXPECT_EQ(FAll->Rules().Session(), QStringLiteral("Main"));
    // With the session filter on, only the two Main entries, "one" and "three", remain.
    EXPECT_EQ(FAll->Rows().Count(), 2);
}

TEST_F(ViewDialogs, NewViewTakesAFilterOfEveryKind) {
    // The process id pick button opens this picker. Accepting it unchanged still rewrites "12,3"
    // as the stored list checked below.
    FAnswers.ValuePicker = [](ui::TMultiValueForm& picker) {
        EXPECT_EQ(picker.windowTitle(), QStringLiteral("Select Process IDs"));
        picker.accept();
    };
    // Answers the Add Type click by choosing Warning, so the type filter holds ltWarning alone.
    FAnswers.TypePicker = [](ui::TSelectLogEntryTypeForm& picker) {
        picker.LogEntryTypeList()->setCurrentIndex(picker.LogEntryTypeList()->findText("Warning"));
        picker.accept();
    };
    // Answers the marker page's Add button with the name "errors" and palette index 8, which is
    // checked later against kMarkerPalette[8].
    FAnswers.MarkerEdit = [](ui::TMarkerEditForm& marker) {
        EXPECT_EQ(marker.windowTitle(), QStringLiteral("Add Marker"));
        marker.NameEdit()->setText("errors");
        marker.ColorList()->setCurrentIndex(8);
        marker.accept();
    };
    // One pass sets a filter of each kind. The sub-dialogs above are answered in turn while this
    // handler is still running.
    FAnswers.ViewEdit = [](TViewEditForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("New View"));
        form.NameEdit()->setText("Mine");
        form.HideSeparatorsCheck()->setChecked(true);
        const auto& pid = form.RulePages().Field(ffProcessId);
        pid.Filter->setChecked(true);
        pid.Values->setEditText("12a,3"); // the letter goes
        EXPECT_EQ(pid.Values->currentText(), QStringLiteral("12,3"));
        pid.Pick->click();
        form.RulePages().TitleGroup()->SetChecked(true);
        form.RulePages().PatternComboBox()->setEditText("^t");
        form.RulePages().RegexCheck()->setChecked(true);
        // OnlyTypesRadio makes the type list keep matching entries, so LogEntryTypeFilterHides is
        // false afterwards.
        form.RulePages().OnlyTypesRadio()->setChecked(true);
        form.RulePages().AddTypeButton()->click();
        form.MarkerPage()->AddButton()->click();
        form.accept();
    };
    FProject.NewView(nullptr);
    // NewView makes the new view active, so it is read back from the view manager.
    TView* view = FProject.ViewManager()->ActiveView();
    ASSERT_NE(view, FAll);
    EXPECT_EQ(view->Title(), QStringLiteral("Mine"));
    const TViewRules& rules = view->Rules();
    EXPECT_TRUE(rules.FilterProcess());
    EXPECT_EQ(rules.ProcessId(), QStringLiteral("3, 12")); // the picker sorts numbers
    EXPECT_TRUE(rules.FilterTitle() && rules.UseRegexTitle());
    EXPECT_EQ(rules.Title(), QStringLiteral("^t"));
    EXPECT_FALSE(rules.LogEntryTypeFilterHides());
    EXPECT_EQ(rules.LogEntryTypeFilter(), (TLogEntryTypeArray{ltWarning}));
    EXPECT_TRUE(rules.HideSeparators());
    ASSERT_EQ(view->Markers().Count(), 1);
    EXPECT_EQ(view->Markers().Markers(0).Name(), QStringLiteral("errors"));
    EXPECT_EQ(view->Markers().Markers(0).Color(), kMarkerPalette[8].Color);
    // The accepted pattern leads the history next time.
    QStringList history;
    // Accepting the form stores the title pattern in the TitlePatterns history of the config file.
    FConfig.LoadUtf8Strings("TitlePatterns", history);
    EXPECT_EQ(history, QStringList{"^t"});
}

TEST_F(ViewDialogs, OkChecksInOrderAndStaysOpen) {
    // The first accept fails on the empty name, keeps the form open and switches to the General
    // page. The second fails on the invalid regex "(" and switches to the title page. With regex
    // off, the third succeeds.
    FAnswers.ViewEdit = [this](TViewEditForm& form) {
        form.accept();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.Pages()->currentWidget()->objectName(), QStringLiteral("GeneralPage"));
        form.NameEdit()->setText("v");
        form.RulePages().TitleGroup()->SetChecked(true);
        form.RulePages().PatternComboBox()->setEditText("(");
        form.RulePages().RegexCheck()->setChecked(true);
        form.accept();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.Pages()->currentWidget()->objectName(), QStringLiteral("TitleMatchingPage"));
        form.RulePages().RegexCheck()->setChecked(false); // a plain pattern may hold "("
        form.accept();
        // Two messages, one for each failed accept; the successful third accept shows none.
        ASSERT_EQ(FMessages.Calls.size(), 2u);
        EXPECT_EQ(FMessages.Calls[0].Message, QStringLiteral("You need to enter a name for the view."));
    };
    FProject.NewView(nullptr);
    EXPECT_EQ(FProject.ViewManager()->ActiveView()->Rules().Title(), QStringLiteral("("));
}

TEST_F(ViewDialogs, CancelLeavesTheViewsMarkersUntouched) {
    FAll->Markers().Add("kept");
    FMessages.Answers.push_back(inhouse::mrYes); // the delete question
    FAnswers.MarkerEdit = [](ui::TMarkerEditForm& marker) {
        marker.NameEdit()->setText("added");
        marker.accept();
    };
    FAnswers.ViewEdit = [](TViewEditForm& form) {
        // With no item current, the Edit button starts disabled. Deleting "kept" and adding
        // "added" change only the form's list, and reject must discard both.
        QTreeWidget* list = form.MarkerPage()->MarkerList();
        EXPECT_FALSE(form.MarkerPage()->EditButton()->isEnabled());
        list->setCurrentItem(list->topLevelItem(0));
        form.MarkerPage()->DeleteButton()->click();
        form.MarkerPage()->AddButton()->click();
        EXPECT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("added"));
        form.reject();
    };
    FProject.EditView(FAll);
    ASSERT_EQ(FAll->Markers().Count(), 1);
    EXPECT_EQ(FAll->Markers().Markers(0).Name(), QStringLiteral("kept"));
}

TEST_F(ViewDialogs, AutoViewRulesAreAddedAndDeletedAtOnce) {
    // Queued for the confirmation the rules dialog asks before deleting.
    FMessages.Answers.push_back(inhouse::mrYes);
    FAnswers.RuleEdit = [](ui::TAutoViewRulesEditForm& editor) {
        editor.NameEdit()->setText("per thread");
        // Trigger 4 is chosen and its variable label clicked, which puts %thread% into the view
        // titles; the stored trigger is trThreadId.
        editor.TriggerRadio(4)->setChecked(true);
        QTest::mouseClick(editor.VariableLabel(4), Qt::LeftButton);
        editor.accept();
    };
    FAnswers.Rules = [this](ui::TManageAutoViewRulesForm& rules) {
        EXPECT_FALSE(rules.EditButton()->isEnabled());
        // Add runs the rule editor synchronously and writes the rule into the project at once,
        // while the manage dialog is still open. Delete likewise removes it at once and empties
        // the list.
        rules.AddButton()->click();
        ASSERT_EQ(FProject.AutoViewRules()->Count(), 1);
        EXPECT_EQ(FProject.AutoViewRules()->AutoViewRules(0).ViewTitles(), QStringLiteral("%thread%"));
        EXPECT_EQ(FProject.AutoViewRules()->AutoViewRules(0).TriggerType(), trThreadId);
        EXPECT_TRUE(rules.DeleteButton()->isEnabled());
        rules.DeleteButton()->click();
        EXPECT_EQ(FProject.AutoViewRules()->Count(), 0);
        EXPECT_EQ(rules.RuleList()->count(), 0);
        EXPECT_FALSE(rules.EditButton()->isEnabled());
        EXPECT_FALSE(rules.DeleteButton()->isEnabled());
        rules.reject(); // Esc closes like OK
        EXPECT_EQ(rules.result(), QDialog::Accepted);
    };
    FProject.EditAutoViews();
    // The last message shown is the delete confirmation.
    EXPECT_EQ(FMessages.Calls.back().Message, QStringLiteral("Really delete this AutoView rule?"));
}

// Pictures of the view editor with a filter of each kind on its pages, light and dark, when
// VARLO_SCREENSHOT_DIR is set.
TEST_F(ViewDialogs, GrabsPicturesOnRequest) {
    const QString dir = QString::fromLocal8Bit(qgetenv("VARLO_SCREENSHOT_DIR"));
    // Without the variable the test is skipped, so normal runs write no files.
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    // Following the system style is turned off, so the style name set below is what LoadStyle
    // applies.
    FConfig.SetFollowSystemStyle(false);
    ui::TAppearanceManager appearance(FConfig, [] { return false; });
    // The markers and the session, process, title and type filters give each page content to
    // picture. The session value includes a quoted item that contains a comma.
    FAll->Markers().Add("Errors").SetColorIndex(8);
    FAll->Markers().Add("Database").SetColorIndex(3);
    FAll->Rules().SetFilterSession(true);
    FAll->Rules().SetSession("Main, \"b, c\"");
    FAll->Rules().SetFilterProcess(true);
    FAll->Rules().SetProcessId("12, 3");
    FAll->Rules().SetInvertProcessId(true);
    FAll->Rules().SetFilterTitle(true);
    FAll->Rules().SetTitle("^(Open|Close) .*file$");
    FAll->Rules().SetUseRegexTitle(true);
    FAll->Rules().LogEntryTypeFilter() = {ltError, ltFatal, ltWarning};
    FAll->SelectOnly(0);
    for (const char* style : {"Dark", "Light"}) {
        FConfig.SetStyleName(style);
        appearance.LoadStyle();
        // Each page is made current and events are processed before the grab, so the picture shows
        // that page laid out. Files are named by page index and style.
        FAnswers.ViewEdit = [&](TViewEditForm& form) {
            for (int page = 0; page < form.Pages()->count(); ++page) {
                form.Pages()->setCurrentIndex(page);
                QCoreApplication::processEvents();
                EXPECT_TRUE(form.grab().save(QStringLiteral("%1/viewedit-%2-%3.png").arg(dir).arg(page).arg(style)));
            }
            // Rejecting leaves the view's rules as set above for the next style.
            form.reject();
        };
        FProject.EditView(FAll);
    }
}

} // namespace
