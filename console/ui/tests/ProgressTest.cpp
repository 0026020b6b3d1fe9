/*
 * Tests the progress dialog. The static BeginProgress builds and shows a form with the given title
 * and message and disables its owner until EndProgress, which also sets the caller's pointer to
 * null. UpdateProgress keeps the earlier maximum when given -1, and maps 64-bit maxima onto the
 * bar. Cancel and Escape set a flag on the TProgressWindow wrapper and disable the button while
 * the form stays shown. SetUp runs WidgetTestApp before each test.
 */
#include "ui/ProgressUnit.h"

#include "WidgetTestApp.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace ui;

namespace {

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override { WidgetTestApp(); }
};

TEST_F(ProgressTest, BeginShowsTheTextsAndDisablesTheOwnerUntilEnd) {
    QWidget owner;
    owner.show();
    TProgressForm* form = TProgressForm::BeginProgress(&owner, "Loading ...", "Loading log file. Please wait ...", 200);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Loading ...");
    EXPECT_EQ(form->MessageLabel()->text(), "Loading log file. Please wait ...");
    EXPECT_EQ(form->MessageLabel()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->CancelClicked());
    form->UpdateSubMessage("12 packets");
    EXPECT_EQ(form->SubMessageLabel()->text(), "12 packets");
    // EndProgress takes the pointer by reference: the test expects it to be null afterwards and
    // the owner to be enabled again.
    TProgressForm::EndProgress(form);
    EXPECT_EQ(form, nullptr);
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(ProgressTest, UpdateWithMaximumMinusOneKeepsTheMaximumAndLargeMaximaScale) {
    TProgressForm form(nullptr);
    form.UpdateProgress(10, 100);
    // A maximum of -1 means "unchanged", so the bar keeps the 100 from the call before and only
    // moves to 50.
    form.UpdateProgress(50, -1);
    EXPECT_EQ(form.MaxValue(), 100);
    EXPECT_EQ(form.ProgressBar()->maximum(), 100);
    EXPECT_EQ(form.ProgressBar()->value(), 50);
    // 2^40 is past the int range of QProgressBar, so the bar can't hold it as it is; the test only
    // requires that half of the maximum still shows as half of the bar.
    const int64_t big = int64_t{1} << 40;
    form.UpdateProgress(big / 2, big);
    EXPECT_EQ(form.ProgressBar()->value() * 2, form.ProgressBar()->maximum());
}

TEST_F(ProgressTest, CancelAndEscapeSetTheFlagAndDisableTheButton) {
    for (bool escape : {false, true}) {
        TProgressWindow window(nullptr);
        window.BeginProgress("Saving ...", "Saving log file. Please wait ...", 3);
        EXPECT_FALSE(window.CancelClicked());
        if (escape)
            window.Form()->reject();
        else
            window.Form()->CancelButton()->click();
        window.ProcessMessages();
        EXPECT_TRUE(window.CancelClicked());
        EXPECT_FALSE(window.Form()->CancelButton()->isEnabled());
        EXPECT_TRUE(window.Form()->isVisible());
        // EndProgress nulls Form() and clears CancelClicked, so each loop round starts from a
        // fresh window.
        window.EndProgress();
        EXPECT_EQ(window.Form(), nullptr);
        EXPECT_FALSE(window.CancelClicked());
    }
}

} // namespace

namespace {

// Saves a picture of the window for a look by eye when VARLO_SCREENSHOT_DIR is set.
TEST_F(ProgressTest, GrabsAPictureOnRequest) {
    const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    TProgressForm* form = TProgressForm::BeginProgress(nullptr, "Loading ...", "Loading log file. Please wait ...", 100);
    form->UpdateSubMessage("12345 packets");
    form->UpdateProgress(40);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->grab().save(QString::fromLocal8Bit(dir) + "/progress.png"));
    TProgressForm::EndProgress(form);
}

} // namespace
