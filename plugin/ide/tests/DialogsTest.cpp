/*
 * Checks the routine tree and the plug-in's dialogs against a small Pascal unit. TParsed builds
 * the routine choices from a parser the way the Instrument Unit command does. These choices feed
 * the tree tests directly and the instrument form through TVlRoutineTree. The SelectOptions
 * fixture installs scripted dialogs, so error boxes are recorded in FDialogs.Calls instead of
 * being shown, and removes them on tear-down. The About box tests grab the rendered form, check
 * the logo, the layout and the text contrast, and can save screenshots.
 */
#include "WidgetTestApp.h"

#include "VlPluginDialogs.h"
#include "VlRoutineTree.h"

#include <inhouse/OstrelDialogsUnit.h>
#include <inhouse/OstrelStyleManagerUnit.h>

#include <QApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace varlo::plugin;

namespace {

// The unit has a class routine spelled "TFoo" and another spelled "tfoo", a free procedure whose
// parameters span three lines, and a routine with a nested function. That routine calls only
// EnterMethod, so it is partly instrumented.
const char* const kUnit = R"(unit Demo;
interface
implementation
procedure TFoo.Zeta;
begin
end;
procedure Helper(A: Integer;
                 B: Integer;
                 C: string);
begin
end;
procedure tfoo.Alpha;
  function Inner: Integer;
  begin
    Result := 1;
  end;
begin
  VlMain.EnterMethod(Self, 'TFoo.Alpha');
end;
end.
)";

// The choices Instrument Unit offers, as the command builds them.
struct TParsed {
    TVlParser Parser;
    std::vector<TVlRoutineChoice> Choices;
    // Functions are taken from last to first. Routines without a body and assembler routines are
    // left out, because they cannot be offered.
    explicit TParsed(const char* text) {
        Parser.Parse(QString::fromUtf8(text));
        for (int i = Parser.Count() - 1; i >= 0; --i) {
            TVlFunction& f = Parser.Functions(i);
            if (!f.HasBody() || f.FIsAsm)
                continue;
            // Both enter and leave instrumented gives 1, one of the two gives 2, and neither gives
            // 0. The same value seeds both the old and the new state.
            const int32_t s = f.FEnterIsIstrumented && f.FLeaveIsIstrumented   ? 1
                              : f.FEnterIsIstrumented || f.FLeaveIsIstrumented ? 2
                                                                               : 0;
            Choices.push_back({&f, s, s});
        }
    }
};

// Collects the display text of a node's direct children in tree order.
std::vector<QString> Texts(const TVlNodeContainer& node) {
    std::vector<QString> texts;
    for (const auto& child : node.FChildren)
        texts.push_back(child->Text());
    return texts;
}

TEST(RoutineTree, FunctionsFirstThenClassesWithNestedRoutinesUnderTheirClass) {
    TParsed parsed(kUnit);
    TVlRoutineTree tree(parsed.Parser.FName, parsed.Choices);
    const TVlNodeContainer& root = tree.Root();
    EXPECT_EQ(root.Text(), QStringLiteral("Demo"));
    ASSERT_EQ(root.FChildren.size(), 2u);
    const TVlNodeContainer& functions = *root.FChildren[0];
    const TVlNodeContainer& foo = *root.FChildren[1];
    EXPECT_EQ(functions.FContainerType, ctFunctions);
    EXPECT_EQ(Texts(functions), std::vector<QString>{QStringLiteral("Helper")});
    // The line breaks and indentation inside Helper's parameter list collapse to single blanks,
    // because EsacapeCellText turns each whitespace run into one blank.
    EXPECT_EQ(functions.FChildren[0]->FParameters, QStringLiteral("(A: Integer; B: Integer; C: string)"));
    EXPECT_EQ(foo.FContainerType, ctClass);
    EXPECT_EQ(foo.Text().compare(QStringLiteral("TFoo"), Qt::CaseInsensitive), 0); // one node for both spellings
    // The nested Inner is listed under TFoo, beside its outer routine, and the names are sorted
    // without regard to case.
    EXPECT_EQ(Texts(foo), (std::vector<QString>{QStringLiteral("Alpha"), QStringLiteral("Inner"), QStringLiteral("Zeta")}));
}

TEST(RoutineTree, OneCallStartsMixedAndParentsFollowTheirChildren) {
    TParsed parsed(kUnit);
    TVlRoutineTree tree(parsed.Parser.FName, parsed.Choices);
    TVlNodeContainer& foo = *tree.Root().FChildren[1];
    TVlNodeContainer& alpha = *foo.FChildren[0];
    // Alpha has only an EnterMethod call, so it starts at 2. Inner and Zeta are 0, which makes
    // TFoo 2, and so the root is 2 as well.
    EXPECT_EQ(alpha.FNewState, 2);
    EXPECT_EQ(foo.FNewState, 2);
    EXPECT_EQ(tree.Root().FNewState, 2);
    tree.SetState(foo, 1); // a parent sets all its routines
    for (const auto& child : foo.FChildren)
        EXPECT_EQ(child->FNewState, 1);
    // The Functions node is still 0 because Helper is unchecked, so the root derives 2 from
    // children 0 and 1.
    EXPECT_EQ(tree.Root().FNewState, 2); // Helper is still unchecked
    tree.SetState(*tree.Root().FChildren[0]->FChildren[0], 1);
    // Checking Helper makes both root children 1, so the root becomes 1.
    EXPECT_EQ(tree.Root().FNewState, 1);
    tree.SetState(alpha, 0);
    EXPECT_EQ(foo.FNewState, 2);
    // After Apply, Alpha's choice is 0 and every other choice is 1, because the loop matches each
    // choice through its TVlFunction pointer.
    tree.Apply();
    for (const TVlRoutineChoice& c : parsed.Choices)
        EXPECT_EQ(c.NewState, c.Function->FName == u"Alpha" ? 0 : 1) << c.Function->FName.toStdString();
}

TEST(InstrumentForm, TreeShowsTheStatesAndClicksReachTheChoices) {
    WidgetTestApp();
    TParsed parsed(kUnit);
    TVlRoutineTree tree(parsed.Parser.FName, parsed.Choices);
    TInstrumentForm form(tree);
    QTreeWidget* view = form.Tree();
    ASSERT_EQ(view->topLevelItemCount(), 1);
    QTreeWidgetItem* root = view->topLevelItem(0);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Functions"));
    EXPECT_EQ(root->child(0)->child(0)->text(1), QStringLiteral("(A: Integer; B: Integer; C: string)"));
    // ItemOf maps a tree node to its widget item, so the check-state tests reach Alpha without
    // depending on the widget's row order.
    QTreeWidgetItem* alpha = form.ItemOf(*tree.Root().FChildren[1]->FChildren[0]);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(alpha->parent()->checkState(0), Qt::PartiallyChecked);
    // Checking the class item in the widget must reach its routine items. The root stays partly
    // checked until Helper is also checked below.
    alpha->parent()->setCheckState(0, Qt::Checked);
    EXPECT_EQ(alpha->checkState(0), Qt::Checked);
    EXPECT_EQ(root->checkState(0), Qt::PartiallyChecked);
    root->child(0)->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(root->checkState(0), Qt::Checked);
}

TEST(OptionsForm, RoundTripAndProjectTypesFollowTheUsesBox) {
    WidgetTestApp();
    TVlPluginOptions in;
    in.FOptionAddBlankLines = true;
    in.FOptionReplaceSessionName = false;
    in.FOptionAskForSessionName = true;
    in.FOptionInstrumentUses = false;
    in.FOptionProjectType = ptCore;
    in.FOptionIgnoreInline = true;
    in.FOptionSessionName = QStringLiteral("Haupt");
    in.FOptionLogLevel = 5;
    in.FOptionUseTrackMethod = true;
    TOptionsForm form;
    form.Fill(in);
    auto* core = form.findChild<QRadioButton*>(QStringLiteral("rbCore"));
    ASSERT_NE(core, nullptr);
    // With Instrument Uses off, the Core project type radio button is disabled. Clicking the
    // checkbox enables it again.
    EXPECT_FALSE(core->isEnabled());
    EXPECT_EQ(core->toolTip(), QStringLiteral("Varlo.Core, Varlo.Core.VlAuto"));
    form.findChild<QCheckBox*>(QStringLiteral("chkInstrumentUses"))->click();
    EXPECT_TRUE(core->isEnabled());
    // Log level 5 is shown in the combo box as "Error".
    EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("cbxLogLevel"))->currentText(), QStringLiteral("Error"));
    TVlPluginOptions out;
    form.Take(out);
    EXPECT_TRUE(out.FOptionInstrumentUses);
    // Take reports the Instrument Uses box as it is after the click. The field is set back so that
    // the remaining fields can be compared with the input one by one.
    out.FOptionInstrumentUses = false;
    EXPECT_EQ(out.FOptionAddBlankLines, in.FOptionAddBlankLines);
    EXPECT_EQ(out.FOptionReplaceSessionName, in.FOptionReplaceSessionName);
    EXPECT_EQ(out.FOptionReplaceParams, in.FOptionReplaceParams);
    EXPECT_EQ(out.FOptionAskForSessionName, in.FOptionAskForSessionName);
    EXPECT_EQ(out.FOptionProjectType, in.FOptionProjectType);
    EXPECT_EQ(out.FOptionIgnoreInline, in.FOptionIgnoreInline);
    EXPECT_EQ(out.FOptionSessionName, in.FOptionSessionName);
    EXPECT_EQ(out.FOptionLogLevel, in.FOptionLogLevel);
    EXPECT_EQ(out.FOptionUseTrackMethod, in.FOptionUseTrackMethod);
}

class SelectOptions : public ::testing::Test {
protected:
    void SetUp() override {
        WidgetTestApp();
        inhouse::SetDialogs(&FDialogs);
    }
    void TearDown() override { inhouse::SetDialogs(nullptr); }
    // Sends a single synthetic key press, without modifiers, straight to the widget.
    static void Key(QWidget* w, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    inhouse::TScriptedDialogs FDialogs;
};

TEST_F(SelectOptions, BlankNameIsRejectedWithTheMessage) {
    EXPECT_TRUE(SessionNameError(QStringLiteral("   ")));
    EXPECT_FALSE(SessionNameError(QStringLiteral(" Main ")));
    TSelectOptionsForm form({});
    form.SetSessionName(QStringLiteral("  "));
    // A name made only of blanks is refused: the dialog stays open and exactly one error box is
    // recorded.
    form.accept();
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Message, QStringLiteral("You need to enter a session name!"));
    // Surrounding blanks are accepted and then trimmed from the returned name.
    form.SetSessionName(QStringLiteral(" Main "));
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.SessionName(), QStringLiteral("Main"));
}

// The name becomes code ("<name>.EnterMethod"): a name that is no identifier is refused, in
// both places a session name is typed, with the focus back in the field.
TEST_F(SelectOptions, ANameThatIsNoIdentifierIsRefusedWithAMessage) {
    // The refused names cover a blank inside the name, a leading digit, a reserved word, a dot, a
    // hyphen and a semicolon.
    const char* refused[] = {"Sess 2", "2nd", "begin", "a.b", "x-y", "Main;"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        const QString message =
            QStringLiteral("The session name \"%1\" is not a valid identifier.").arg(QString::fromUtf8(name));
        EXPECT_EQ(SessionNameError(QString::fromUtf8(name)), message);

        FDialogs.Calls.clear();
        TSelectOptionsForm select({QStringLiteral("VlMain")});
        select.show();
        select.SetSessionName(QString::fromUtf8(name));
        select.accept();
        EXPECT_NE(select.result(), QDialog::Accepted);
        TOptionsForm options;
        options.show();
        options.Fill(TVlPluginOptions{});
        options.findChild<QLineEdit*>(QStringLiteral("edtSessionName"))->setText(QString::fromUtf8(name));
        options.accept();
        EXPECT_NE(options.result(), QDialog::Accepted);
        ASSERT_EQ(FDialogs.Calls.size(), 2u);
        EXPECT_EQ(FDialogs.Calls[0].Message, message);
        EXPECT_EQ(FDialogs.Calls[1].Message, message);
        // After the refusal, the focus is back in the session name field.
        EXPECT_EQ(options.focusWidget(), options.findChild<QLineEdit*>(QStringLiteral("edtSessionName")));
    }
    // Surrounding blanks are trimmed and a non-ASCII letter is allowed, so these names pass both
    // the check and the Options dialog.
    for (const char* name : {"VlMain", " _Net2 ", "Sitzung\u00e4"}) {
        EXPECT_FALSE(SessionNameError(QString::fromUtf8(name))) << name;
        TOptionsForm options;
        options.Fill(TVlPluginOptions{});
        options.findChild<QLineEdit*>(QStringLiteral("edtSessionName"))->setText(QString::fromUtf8(name));
        options.accept();
        EXPECT_EQ(options.result(), QDialog::Accepted) << name;
        TVlPluginOptions taken;
        options.Take(taken);
        EXPECT_EQ(taken.FOptionSessionName, QString::fromUtf8(name).trimmed());
    }
}

TEST_F(SelectOptions, UpAndDownMoveBetweenNameAndList) {
    TSelectOptionsForm empty({});
    auto* emptyName = empty.findChild<QLineEdit*>(QStringLiteral("edtSessionName"));
    emptyName->setText(QStringLiteral("kept"));
    // With an empty list, Down in the name field changes nothing.
    Key(emptyName, Qt::Key_Down); // nothing to go to
    EXPECT_EQ(emptyName->text(), QStringLiteral("kept"));

    TSelectOptionsForm form({QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Last")});
    auto* name = form.findChild<QLineEdit*>(QStringLiteral("edtSessionName"));
    auto* list = form.findChild<QListWidget*>(QStringLiteral("lbxSessionNames"));
    // Up from the name field selects the last entry and copies it into the field.
    Key(name, Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(name->text(), QStringLiteral("Last"));
    // Down on the last entry clears the list selection and returns to the name field, and the
    // field keeps its text.
    Key(list, Qt::Key_Down); // past the last entry: back to the name field
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_EQ(name->text(), QStringLiteral("Last"));
    // Down from the name field selects the first entry and copies it into the field.
    Key(name, Qt::Key_Down);
    EXPECT_EQ(name->text(), QStringLiteral("First"));
}

// The About box shows the product logo as the builder's does, drawn from the one picture;
// with VARLO_SCREENSHOT_DIR set it is saved there to be looked at.
TEST(PluginAbout, ShowsTheLogoBesideTheNameAndTheLink) {
    WidgetTestApp();
    TAboutForm form(nullptr);
    auto* logo = form.findChild<QSvgWidget*>(QStringLiteral("Logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->renderer()->isValid());
    form.adjustSize();
    const QImage picture = logo->grab().toImage();
    EXPECT_EQ(picture.pixelColor(8, 32), QColor(0x1f, 0x5f, 0xa8));
    EXPECT_EQ(picture.pixelColor(32, 43), QColor(Qt::white)); // the V's point
    const QLabel* title = form.findChild<QLabel*>(QStringLiteral("lblTitle"));
    ASSERT_NE(title, nullptr);
    // The title must begin at or to the right of a point 64 pixels into the logo, so the text sits
    // beside the picture rather than over it.
    EXPECT_GE(title->mapTo(&form, QPoint()).x(), logo->mapTo(&form, QPoint(64, 0)).x());
    const QString folder = qEnvironmentVariable("VARLO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        form.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/plugin-about.png")));
    }
}

// Relative luminance of a colour (sRGB), for the contrast of text and background.
double Luminance(QColor c) {
    // Channels are gamma-decoded from sRGB before weighting. Example: white gives 1.0 and black
    // gives 0.0, so their ratio below is (1.0 + 0.05) / (0.0 + 0.05) = 21.
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The name and the link stand out from the box in the light and in the dark palette; with
// VARLO_SCREENSHOT_DIR set both are saved there to be looked at.
TEST(PluginAbout, TheTextsAreReadableInLightAndDark) {
    WidgetTestApp();
    const QPalette before = QApplication::palette();
    for (const QString& style : {inhouse::kStyleLight, inhouse::kStyleDark}) {
        SCOPED_TRACE(style.toStdString());
        QApplication::setPalette(inhouse::TStyleManager::Palette(style));
        TAboutForm form(nullptr);
        form.adjustSize();
        const QImage picture = form.grab().toImage();
        for (const char* name : {"lblTitle", "lblLink"}) {
            const auto* label = form.findChild<QLabel*>(QLatin1String(name));
            ASSERT_NE(label, nullptr);
            const QRect area(label->mapTo(&form, QPoint()), label->size());
            // The label's top-left pixel is taken as its background.
            const double background = Luminance(picture.pixelColor(area.topLeft()));
            double contrast = 1;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const double l = Luminance(picture.pixelColor(x, y));
                    // The test keeps the highest ratio over all the label's pixels, so a single
                    // pixel that stands out far enough from the background is enough to pass.
                    contrast = std::max(contrast, (std::max(l, background) + 0.05) /
                                                      (std::min(l, background) + 0.05));
                }
            }
            // The threshold is 4.5:1, the usual minimum contrast for normal-size text.
            EXPECT_GE(contrast, 4.5) << name;
        }
        const QString folder = qEnvironmentVariable("VARLO_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            form.show();
            QCoreApplication::processEvents();
            const QString file = style == inhouse::kStyleDark ? QStringLiteral("/plugin-about-dark.png")
                                                              : QStringLiteral("/plugin-about-light.png");
            EXPECT_TRUE(form.grab().save(folder + file));
        }
    }
    // The palette saved before the loop is restored, so later tests run with the application's
    // original colours.
    QApplication::setPalette(before);
}

} // namespace
