/*
 * Tests TCheckGroupBox, a group box whose check box switches the enabled state of its contents. It
 * also tests TCheckGroupBoxRules, the sizing rules that decide whether the caption fits on the
 * check box and how many spaces pad the frame title to make room for it. The widget tests check
 * that ticking, nesting, caption changes and alignment keep the layout and the enabled state
 * consistent.
 */
#include "WidgetTestApp.h"
#include "inhouse/OstrelCheckGroupBoxUnit.h"

#include <gtest/gtest.h>

#include <QLineEdit>

using namespace inhouse;

namespace {

// Only makes sure the test application exists before each widget test.
class CheckGroupBox : public ::testing::Test {
protected:
    void SetUp() override { WidgetTestApp(); }
};

} // namespace

TEST(TCheckGroupBoxRules, CaptionFitsOnlyWithRoomToSpare) {
    // 100 + 10 + 19 = 129: fits in 130, not in 129.
    const TCheckGroupBoxCaption fits =
        TCheckGroupBoxRules::Caption(QStringLiteral("Filter"), 100, 10, 130, 1.0);
    // CheckBoxWidth 124 is the 100 passed in plus 24, the same +24 the widget test below sees at
    // scale 1.
    EXPECT_TRUE(fits.CheckBoxGetsCaption);
    EXPECT_EQ(fits.CheckBoxWidth, 124);
    // In each case shown the frame title has two spaces per caption character: Filter's 6 give 12,
    // Time range's 10 give 20 and 200 give 400.
    EXPECT_EQ(fits.FrameCaption, QString(12, u' '));
    const TCheckGroupBoxCaption tight =
        TCheckGroupBoxRules::Caption(QStringLiteral("Filter"), 100, 10, 129, 1.0);
    EXPECT_FALSE(tight.CheckBoxGetsCaption);
    EXPECT_EQ(tight.FrameCaption, QString(12, u' ')) << "the gap widens anyway";
    EXPECT_EQ(TCheckGroupBoxRules::Caption(QStringLiteral("x"), 10, 10, 500, 1.5).CheckBoxWidth, 39);
    EXPECT_EQ(TCheckGroupBoxRules::InitialCheckBoxWidth(1.25), 23);
}

// The callback runs for a real click and also for SetChecked(true), as the count of 2 shows.
// SetCheckedEnables(false) inverts the link, so the contents are enabled only while unticked and
// Enable() reports false.
TEST_F(CheckGroupBox, UntickingDisablesTheContentsButNotTheCheckBox) {
    TCheckGroupBox box;
    box.resize(300, 120);
    auto* edit = new QLineEdit(&box);
    auto* other = new QLineEdit(&box);
    int clicks = 0;
    box.SetOnCheckBoxClick([&] { ++clicks; });
    EXPECT_TRUE(box.Checked());
    EXPECT_TRUE(box.Enable());

    // click() goes through the check box as a user would, so the callback fires.
    box.CheckBox()->click(); // as the user does
    EXPECT_FALSE(box.Checked());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(other->isEnabled());
    EXPECT_TRUE(box.CheckBox()->isEnabled());
    EXPECT_EQ(clicks, 1);

    box.SetChecked(true);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(clicks, 2);

    box.SetCheckedEnables(false);
    EXPECT_FALSE(box.Enable());
    EXPECT_FALSE(edit->isEnabled()) << "contents enabled only while unticked now";
    box.SetChecked(false);
    EXPECT_TRUE(edit->isEnabled());
}

// Disabling the outer box disables the sibling and the inner box's check box. Enabling it again
// re-enables them, but the leaf stays off because the inner box is still unticked.
TEST_F(CheckGroupBox, DisablingTheBoxItselfAndEnablingItAgainKeepsSwitchedOffContentsOff) {
    TCheckGroupBox outer;
    auto* inner = new TCheckGroupBox(&outer);
    auto* leaf = new QLineEdit(inner);
    auto* sibling = new QLineEdit(&outer);
    inner->SetChecked(false);
    ASSERT_FALSE(leaf->isEnabled());

    outer.setEnabled(false);
    EXPECT_FALSE(sibling->isEnabled());
    EXPECT_FALSE(inner->CheckBox()->isEnabled());
    outer.setEnabled(true);
    EXPECT_TRUE(sibling->isEnabled());
    EXPECT_TRUE(inner->CheckBox()->isEnabled());
    EXPECT_FALSE(leaf->isEnabled()) << "the inner box still switches it off";
}

// The check box width is the caption's advance plus 24. A caption of 200 W's does not fit in 400
// pixels, so the check box keeps the previous caption while the frame title still widens to 400
// spaces.
TEST_F(CheckGroupBox, CaptionGoesToTheCheckBoxOnlyWhenItFits) {
    TCheckGroupBox box;
    box.resize(400, 100);
    box.SetCaption(QStringLiteral("Time range"));
    EXPECT_EQ(box.Caption(), "Time range");
    EXPECT_EQ(box.title(), QString(20, u' '));
    EXPECT_EQ(box.CheckBox()->width(),
              box.fontMetrics().horizontalAdvance(QStringLiteral("Time range")) + 24);

    const QString wide(200, u'W');
    box.SetCaption(wide);
    EXPECT_EQ(box.Caption(), "Time range") << "too wide: the check box keeps its caption";
    EXPECT_EQ(box.title(), QString(400, u' '));
}

// The box is shown so the resize to 500 reaches it and the check box is placed again. Right
// alignment leaves kCheckBoxLeft free at the right edge; left alignment puts the box at x
// kCheckBoxLeft.
TEST_F(CheckGroupBox, RightAlignedBoxSitsAtTheRightEdge) {
    TCheckGroupBox box;
    box.resize(300, 100);
    box.show(); // a hidden widget gets its resize events only when shown
    box.SetCaption(QStringLiteral("On"));
    box.SetBoxAlignment(Qt::AlignRight);
    EXPECT_EQ(box.CheckBox()->geometry().right() + 1, 300 - TCheckGroupBoxRules::kCheckBoxLeft);
    box.resize(500, 100);
    EXPECT_EQ(box.CheckBox()->geometry().right() + 1, 500 - TCheckGroupBoxRules::kCheckBoxLeft);
    box.SetBoxAlignment(Qt::AlignLeft);
    EXPECT_EQ(box.CheckBox()->x(), TCheckGroupBoxRules::kCheckBoxLeft);
}
