/*
 * Tests the in-house message box in three layers: the button specs built for each message
 * function, the pure layout arithmetic driven by a fake text measurer, and live boxes run through
 * a replaceable runner. Each live test sets Action; the runner installed by the fixture shows the
 * box, applies Action and returns the box's result. The result is -1 if Action left the box open.
 * Tests that install their own runner or help handler rely on TearDown to clear both, so no later
 * test calls into a finished test's captures.
 */
#include "inhouse/OstrelMessageBoxUnit.h"
#include "inhouse/OstrelWidgetDialogsUnit.h"

#include "WidgetTestApp.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace inhouse;

namespace {

// 7 pixels a character, 15 a line, wrapped anywhere: enough to check the sizing rules.
QSize FakeMeasure(const QString& text, bool bold, int width) {
    // Bold text is measured one pixel wider per character. Example: 100 plain characters at width
    // 300 give a natural 700 pixels, ceil(700/300) = 3 lines, widest capped at 300, height 45.
    const int perChar = bold ? 8 : 7;
    int lines = 0;
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const int natural = int(line.size()) * perChar;
        // Rounds up, and counts an empty line as one line, so a blank line between paragraphs
        // still adds 15 pixels of height.
        const int count = std::max(1, (natural + width - 1) / width);
        lines += count;
        // A line longer than the width is reported at the width, as a wrapped label would fill it.
        widest = std::max(widest, std::min(natural, width));
    }
    return {widest, lines * 15};
}

// One expected button layout: slot i of Captions, Results and the spec's Buttons describe the same
// button, Default is the slot index expected to carry the default flag, and Escape is the spec's
// EscapeResult.
struct TButtonRow {
    const char* Function;
    TMessageBoxSpec Spec;
    // The right-hand slots are filled first, so a single OK button sits in slot 2.
    const char* Captions[3]; // nullptr: hidden
    TModalResult Results[3];
    int Default;
    TModalResult Escape;
};

} // namespace

TEST(MessageBoxSpec, ButtonSetsOfEachFunction) {
    const TButtonRow rows[] = {
        {"ShowMessageBox",
         TMessageBoxSpec::MessageBox(mtWarning, "m", 0),
         {nullptr, nullptr, "OK"},
         {mrNone, mrNone, mrOk},
         2,
         mrOk},
        {"WithSuffix",
         TMessageBoxSpec::MessageBoxWithSuffix(mtError, "m", "s", 0),
         {nullptr, nullptr, "OK"},
         {mrNone, mrNone, mrOk},
         2,
         mrOk},
        {"AskYesNo",
         TMessageBoxSpec::YesNo(mtConfirmation, "m", 0),
         {nullptr, "Yes", "No"},
         {mrNone, mrYes, mrNo},
         1,
         mrNo},
        {"AskYesNoRemembered",
         TMessageBoxSpec::YesNoRemembered(mtConfirmation, "m", 0),
         {nullptr, "Yes", "No"},
         {mrNone, mrYes, mrNo},
         1,
         mrNo},
        {"AskYesNoCancel",
         TMessageBoxSpec::YesNoCancel(mtConfirmation, "m", 0),
         {"Yes", "No", "Cancel"},
         {mrYes, mrNo, mrCancel},
         0,
         mrCancel},
        {"ErrorReport",
         TMessageBoxSpec::ErrorReport("Varlo Console", "m", 166),
         {"Send", "Cancel", "Help"},
         {mrOk, mrCancel, mrNone},
         0,
         mrCancel},
    };
    for (const TButtonRow& row : rows) {
        SCOPED_TRACE(row.Function);
        for (int i = 0; i < 3; ++i) {
            const auto& b = row.Spec.Buttons[size_t(i)];
            // Presence is asserted, not expected, so a missing button stops this row before its
            // fields are dereferenced.
            ASSERT_EQ(b.has_value(), row.Captions[i] != nullptr) << i;
            if (!b)
                continue;
            EXPECT_EQ(b->Caption, row.Captions[i]);
            EXPECT_EQ(b->Result, row.Results[i]);
            // Checks both directions: the default slot has the flag and every other visible slot
            // lacks it.
            EXPECT_EQ(b->Default, i == row.Default);
        }
        EXPECT_EQ(row.Spec.EscapeResult, row.Escape);
        // Only the remembered yes/no question shows the ask-again check box; every other row must
        // have it off.
        EXPECT_EQ(row.Spec.ShowAskAgain, std::string(row.Function) == "AskYesNoRemembered");
    }
}

TEST(MessageBoxSpec, ErrorReportTexts) {
    const TMessageBoxSpec s = TMessageBoxSpec::ErrorReport("Varlo Console", "Access violation", 166);
    EXPECT_EQ(s.Prefix,
              "We are sorry for the inconvenience, but the Varlo Console has encountered a problem:\r\n");
    EXPECT_TRUE(s.MessageBold);
    EXPECT_TRUE(s.Suffix.startsWith("\r\nIn order to improve our product,"));
    EXPECT_TRUE(s.Suffix.endsWith("opens your email client with a prepared email. Thank you."));
    EXPECT_EQ(s.DesiredWidth, 350);
    // The copied text is the three texts joined with no extra separator, so the CRLF ends of
    // Prefix and Suffix are the only breaks.
    EXPECT_EQ(s.CopyText(), s.Prefix + "Access violation" + s.Suffix);
    // A product text with a format character is data, not format.
    EXPECT_TRUE(TMessageBoxSpec::ErrorReport("100% Tool", "m", 0).Prefix.contains("the 100% Tool has"));
}

TEST(MessageBoxLayout, ShortMessageKeepsTheDesign) {
    const auto r =
        TOstrelMessageBoxLayout::Compute(TMessageBoxSpec::MessageBox(mtInformation, "Done.", 0), FakeMeasure);
    // "Done." measures 5 x 7 = 35 by 15, far below the design size, so the client stays at the 314
    // x 112 minimum.
    EXPECT_EQ(r.Client, QSize(314, 112));
    EXPECT_EQ(*r.Message, QRect(68, 24, 35, 15));
    EXPECT_FALSE(r.Prefix);
    EXPECT_FALSE(r.Suffix);
    EXPECT_EQ(r.Buttons[2], QRect(221, 8, 75, 25));
    // The button panel is the bottom 39 pixels across the full width: top 112 - 39 = 73.
    EXPECT_EQ(r.ButtonPanel, QRect(0, 112 - 39, 314, 39));
}

TEST(MessageBoxLayout, LongMessageWrapsAt300AndGrowsTheForm) {
    const QString message(100, QLatin1Char('x')); // 700 pixels: three lines of 300
    const auto r =
        TOstrelMessageBoxLayout::Compute(TMessageBoxSpec::MessageBox(mtError, message, 0), FakeMeasure);
    EXPECT_EQ(r.Message->size(), QSize(300, 45));
    // Client width is message width plus 98, so a 300-pixel message gives 398, over the 314
    // minimum.
    EXPECT_EQ(r.Client.width(), 300 + 104 - 6);
    // Client height is message height plus 90: 45 + 90 = 135.
    EXPECT_EQ(r.Client.height(), 45 + 120 - 30);
    // Buttons keep their distance from the right edge.
    EXPECT_EQ(r.Buttons[2].right(), r.Client.width() - 314 + 295);
    // QRect bottom is inclusive, so a panel reaching the last row has bottom equal to height - 1.
    EXPECT_EQ(r.ButtonPanel.bottom(), r.Client.height() - 1);
}

TEST(MessageBoxLayout, LabelsStackInPrefixMessageSuffixOrderAtTheWidestWidth) {
    const TMessageBoxSpec s = TMessageBoxSpec::ErrorReport("Varlo Console", "boom", 0);
    const auto r = TOstrelMessageBoxLayout::Compute(s, FakeMeasure);
    ASSERT_TRUE(r.Prefix && r.Message && r.Suffix);
    // Bottom is inclusive, so top = previous bottom + 1 means the labels touch with no gap between
    // them.
    EXPECT_EQ(r.Prefix->top(), 24);
    EXPECT_EQ(r.Message->top(), r.Prefix->bottom() + 1);
    EXPECT_EQ(r.Suffix->top(), r.Message->bottom() + 1);
    // The error report spec asks for width 350, so the suffix wraps at or below it.
    EXPECT_LE(r.Suffix->width(), 350);
    // The short message "boom" is narrower than the other two labels, so the wider of prefix and
    // suffix sets the form width.
    EXPECT_EQ(r.Client.width(), std::max(r.Prefix->width(), r.Suffix->width()) + 104 - 6);
    const int total = r.Prefix->height() + r.Message->height() + r.Suffix->height();
    EXPECT_EQ(r.Client.height(), total + 120 - 30);
}

TEST(MessageBoxLayout, HeightGrowsByTheScaleFactor) {
    const QString message(100, QLatin1Char('x'));
    const auto r =
        TOstrelMessageBoxLayout::Compute(TMessageBoxSpec::MessageBox(mtError, message, 0), FakeMeasure, 1.5);
    // The scale multiplies the measured text height before the fixed margins are added: round(45 x
    // 1.5) = 68, so 68 + 90.
    EXPECT_EQ(r.Client.height(), 68 + 120 - 30); // 45 x 1.5 = 67.5, rounded
}

TEST(MessageBoxLayout, AMessageTallerThanTheScreenIsCutToKeepTheButtonsOnIt) {
    TMessageBoxSpec s = TMessageBoxSpec::ErrorReport("P", QString(3000, QLatin1Char('x')), 0);
    const auto full = TOstrelMessageBoxLayout::Compute(s, FakeMeasure);
    // The last argument is the largest client height allowed, standing for the available screen
    // height.
    const auto cut = TOstrelMessageBoxLayout::Compute(s, FakeMeasure, 1.0, 400);
    ASSERT_GT(full.Client.height(), 400);
    EXPECT_EQ(cut.Client.height(), 400);
    // Only the message shrinks, and by exactly the excess, so prefix, suffix and buttons keep
    // their full size.
    EXPECT_EQ(cut.Message->height(), full.Message->height() - (full.Client.height() - 400));
    EXPECT_EQ(cut.Suffix->top(), cut.Message->bottom() + 1);
    EXPECT_EQ(cut.ButtonPanel.bottom(), 399);
    // A box that fits is left alone.
    const auto small =
        TOstrelMessageBoxLayout::Compute(TMessageBoxSpec::MessageBox(mtError, "x", 0), FakeMeasure, 1.0, 400);
    // A limit above the natural height changes nothing; the design size of a one-character message
    // comes through intact.
    EXPECT_EQ(small.Client, QSize(314, 112));
}

// A box driven by the test instead of a modal loop.
class MessageBoxRun : public ::testing::Test {
protected:
    // Runs before each live test; WidgetTestApp is called before any box is built.
    void SetUp() override {
        WidgetTestApp();
        // Replaces the modal loop: the box is shown so visibility and focus behave as on screen,
        // then Action decides how it closes.
        SetMessageBoxRunner([this](TOstrelMessageBox& box) {
            box.show();
            LastBox = &box;
            Action(box);
            // A box still visible after Action was never closed, and -1 lets the test tell that
            // apart from any modal result.
            const int r = box.isVisible() ? -1 : box.result();
            LastBox = nullptr;
            return r;
        });
    }
    void TearDown() override {
        SetMessageBoxRunner({});
        SetHelpHandler({});
    }
    // Sent directly: QTest's own key device would outlive the shared application.
    static void Key(TOstrelMessageBox& box, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The event goes to the box itself rather than to its focused child, so this exercises the
        // box's own key handling.
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(&box, &press);
    }

    std::function<void(TOstrelMessageBox&)> Action;
    TOstrelMessageBox* LastBox = nullptr;
};

TEST_F(MessageBoxRun, EscapeAndEnterGiveEachFunctionsResults) {
    struct TCase {
        const char* Name;
        Qt::Key Key;
        std::function<int()> Call;
        int Expected;
    };
    const TCase cases[] = {
        {"message escape", Qt::Key_Escape, [] { return int(ShowMessageBox(mtInformation, "m")); }, mrOk},
        {"message enter", Qt::Key_Return, [] { return int(ShowErrorBox("m")); }, mrOk},
        {"yes/no escape", Qt::Key_Escape, [] { return int(AskYesNo(mtConfirmation, "m")); }, mrNo},
        {"yes/no enter", Qt::Key_Return, [] { return int(AskYesNo(mtWarning, "m")); }, mrYes},
        {"yes/no/cancel escape", Qt::Key_Escape, [] { return int(AskYesNoCancel(mtConfirmation, "m")); },
         mrCancel},
        {"yes/no/cancel enter", Qt::Key_Return, [] { return int(AskYesNoCancel(mtConfirmation, "m")); },
         mrYes},
        {"report escape", Qt::Key_Escape, [] { return int(ShowErrorReportBox("P", "m")); }, mrCancel},
        {"report enter", Qt::Key_Return, [] { return int(ShowErrorReportBox("P", "m")); }, mrOk},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Captures c by reference; that is sound only because Call runs the box within this same
        // iteration.
        Action = [&](TOstrelMessageBox& box) { Key(box, c.Key); };
        // Enter here reaches the box with the default button focused, so each function's default
        // button gives the Enter result.
        EXPECT_EQ(c.Call(), c.Expected);
    }
}

// Keys go where a user's keys go: to the focused control.
TEST_F(MessageBoxRun, EnterAndSpacePressTheFocusedButtonEscapeCancels) {
    struct TCase {
        const char* Name;
        std::function<int()> Call;
        std::vector<int> Buttons; // the visible ones that close the box
        std::vector<int> Results; // of each of them
        int Escape;
    };
    const TCase cases[] = {
        {"message", [] { return int(ShowMessageBox(mtInformation, "m")); }, {2}, {mrOk}, mrOk},
        {"yes/no", [] { return int(AskYesNo(mtConfirmation, "m")); }, {1, 2}, {mrYes, mrNo}, mrNo},
        {"remembered",
         [] {
             // The answer flag is written back by the call and ignored here; only the returned
             // bool, mapped to 1 or 0, is compared.
             bool a = true;
             return AskYesNoRemembered(mtConfirmation, "m", 0, a) ? 1 : 0;
         },
         {1, 2},
         {1, 0},
         0},
        {"yes/no/cancel",
         [] { return int(AskYesNoCancel(mtConfirmation, "m")); },
         {0, 1, 2},
         {mrYes, mrNo, mrCancel},
         mrCancel},
        {"report", [] { return int(ShowErrorReportBox("P", "m")); }, {0, 1}, {mrOk, mrCancel}, mrCancel},
    };
    const auto release = [](QWidget* w, Qt::Key key) {
        // A push button clicks on the release of Space, so a press alone would leave the box open
        // and the runner would return -1.
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(w, &up);
    };
    for (const TCase& c : cases) {
        for (size_t i = 0; i < c.Buttons.size(); ++i) {
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape}) {
                SCOPED_TRACE(std::string(c.Name) + " button " + std::to_string(c.Buttons[i]) + " key " +
                             std::to_string(int(key)));
                Action = [&](TOstrelMessageBox& box) {
                    // Focus is moved off the default button on purpose, so Enter must answer the
                    // focused button and not the default one.
                    box.Button(c.Buttons[i])->setFocus();
                    QWidget* focused = box.focusWidget();
                    // Asserted so that a button which refuses focus stops this Action early; the
                    // box then stays open and the result is -1.
                    ASSERT_EQ(focused, box.Button(c.Buttons[i]));
                    // Space carries its text as a real keyboard event would; Return, Enter and
                    // Escape carry none.
                    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
                    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
                    QApplication::sendEvent(focused, &press);
                    if (key == Qt::Key_Space)
                        release(focused, key);
                };
                // Escape gives the function's escape result whichever button holds focus; every
                // other key gives that button's own result.
                const int expected = key == Qt::Key_Escape ? c.Escape : c.Results[i];
                EXPECT_EQ(c.Call(), expected);
            }
        }
    }
}

// The questions of the builder: Tab moves off the default button, Enter answers what is focused.
TEST_F(MessageBoxRun, TabToAnotherButtonAndEnterAnswersThatButton) {
    struct TCase {
        const char* Name;
        std::function<int()> Call;
        int Tabs;
        int Expected;
    };
    const TCase cases[] = {
        {"save question: Tab to No", [] { return int(AskYesNoCancel(mtConfirmation, "Save?")); }, 1, mrNo},
        {"save question: Tab to Cancel", [] { return int(AskYesNoCancel(mtConfirmation, "Save?")); }, 2,
         mrCancel},
        {"delete question: Tab to No", [] { return int(AskYesNo(mtConfirmation, "Delete?")); }, 1, mrNo},
        {"delete question: no Tab", [] { return int(AskYesNo(mtConfirmation, "Delete?")); }, 0, mrYes},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Action = [&](TOstrelMessageBox& box) {
            // Each Tab is sent to whatever is focused at that moment, so focus moves one step per
            // press from the default button.
            for (int i = 0; i < c.Tabs; ++i) {
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                // AskYesNoCancel starts on Yes in slot 0, so one Tab reaches No and two reach
                // Cancel; AskYesNo starts on Yes in slot 1.
                QApplication::sendEvent(box.focusWidget(), &tab);
            }
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box.focusWidget(), &enter);
        };
        EXPECT_EQ(c.Call(), c.Expected);
    }
}

TEST_F(MessageBoxRun, EnterOnTheFocusedHelpButtonOpensHelpAndKeepsTheBox) {
    std::vector<int> topics;
    SetHelpHandler([&](int context) { topics.push_back(context); });
    Action = [](TOstrelMessageBox& box) {
        // Slot 2 of the error report is Help, whose result is mrNone, so pressing it must not
        // close the box.
        box.Button(2)->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box.focusWidget(), &enter);
        EXPECT_TRUE(box.isVisible());
        // The box is still open after Help, so Escape closes it and gives the report's escape
        // result, Cancel.
        Key(box, Qt::Key_Escape);
    };
    EXPECT_EQ(ShowErrorReportBox("Varlo Console", "m", 166), mrCancel);
    // The help handler receives the context number given to ShowErrorReportBox, exactly once.
    EXPECT_EQ(topics, std::vector<int>{166});
}

// A box asked for by a modal dialog (the builder's frameless about box) belongs to that dialog
// even when the window manager did not make it the active window, and is placed on its centre
// before it opens, not wherever the window manager puts windows.
TEST_F(MessageBoxRun, TheBoxOpensCentredOnTheModalDialogThatAskedForIt) {
    QWidget main;
    main.setGeometry(40, 40, 900, 700);
    main.show();
    QDialog about(&main, Qt::Dialog | Qt::FramelessWindowHint);
    about.setGeometry(300, 250, 430, 185);
    about.setWindowModality(Qt::ApplicationModal);
    about.show();
    // With no active window, only the modal dialog itself can lead the box to its owner.
    QApplication::setActiveWindow(nullptr);
    QWidget* parent = nullptr;
    QRect placed;
    bool moved = false;
    // Replaces the fixture's runner and never shows the box, so parent, position and the moved
    // flag are read as set before opening.
    SetMessageBoxRunner([&](TOstrelMessageBox& box) {
        parent = box.parentWidget();
        // Adds the frame allowance to the client size so the centre is compared against the
        // dialog's frame geometry.
        placed = QRect(box.pos(), box.size() + TOstrelMessageBoxLayout::kFrameAllowance);
        // WA_Moved is set once a position is given explicitly; without it the window manager
        // chooses where the box appears.
        moved = box.testAttribute(Qt::WA_Moved);
        return int(mrOk);
    });
    ShowErrorBox("The license document was not found.");
    EXPECT_EQ(parent, &about);
    EXPECT_TRUE(moved) << "its place is given to the window manager";
    // Allows a two-pixel rounding difference between the two centres.
    EXPECT_LE((placed.center() - about.frameGeometry().center()).manhattanLength(), 2);
    // The modal dialog is closed so that boxes in later tests do not pick it as their owner.
    about.hide();
}

TEST_F(MessageBoxRun, RememberedQuestionReportsTheTickedBox) {
    struct TCase {
        bool Tick;
        int Button;
        bool Result;
        bool AskAgain;
    };
    for (const TCase c :
         {TCase{true, 2, false, false}, TCase{false, 2, false, true}, TCase{true, 1, true, false}}) {
        Action = [&](TOstrelMessageBox& box) {
            ASSERT_TRUE(box.AskAgain()->isVisible());
            EXPECT_EQ(box.AskAgain()->text(), "Do not ask again");
            box.AskAgain()->setChecked(c.Tick);
            box.Button(c.Button)->click();
        };
        // Starts from the opposite of the expected value, so a function that leaves the flag
        // unwritten fails the check.
        bool askAgain = !c.AskAgain;
        EXPECT_EQ(AskYesNoRemembered(mtConfirmation, "Really?", 0, askAgain), c.Result);
        EXPECT_EQ(askAgain, c.AskAgain);
    }
}

TEST_F(MessageBoxRun, HelpButtonOpensTheTopicAndKeepsTheBoxOpen) {
    std::vector<int> topics;
    SetHelpHandler([&](int context) { topics.push_back(context); });
    Action = [](TOstrelMessageBox& box) {
        box.Button(2)->click();
        EXPECT_TRUE(box.isVisible());
        // Slot 1 is Cancel; clicking it closes the box with mrCancel.
        box.Button(1)->click();
    };
    EXPECT_EQ(ShowErrorReportBox("Varlo Console", "m", 166), mrCancel);
    EXPECT_EQ(topics, std::vector<int>{166});
}

TEST_F(MessageBoxRun, CtrlCCopiesTheVisibleTextsCtrlShiftCNothing) {
    Action = [](TOstrelMessageBox& box) {
        QGuiApplication::clipboard()->setText("before");
        // Ctrl+Shift+C must leave the clipboard as it was, so "before" survives.
        Key(box, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
        Key(box, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), box.Spec().CopyText());
        // Cleared so that the next check proves Ctrl+Insert copies on its own and does not just
        // find Ctrl+C's text.
        QGuiApplication::clipboard()->clear();
        Key(box, Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), box.Spec().CopyText());
        // Copying must not close the box; Escape then closes it.
        EXPECT_TRUE(box.isVisible());
        Key(box, Qt::Key_Escape);
    };
    ShowErrorReportBox("Varlo Console", "Division by zero");
}

TEST_F(MessageBoxRun, TypesGiveCaptionAndIconCustomNeither) {
    const std::pair<TMsgDlgType, const char*> types[] = {{mtWarning, "Warning"},
                                                         {mtError, "Error"},
                                                         {mtInformation, "Information"},
                                                         {mtConfirmation, "Confirmation"},
                                                         {mtCustom, ""}};
    for (const auto& [type, caption] : types) {
        Action = [&](TOstrelMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), caption);
            // mtCustom hides the image and gives it no pixmap; every other type shows one.
            EXPECT_EQ(box.Image()->isVisible(), type != mtCustom);
            EXPECT_EQ(box.Image()->pixmap().isNull(), type == mtCustom);
            Key(box, Qt::Key_Escape);
        };
        ShowMessageBox(type, "m");
    }
}

// The title bar shows the program's name after the caption; a short message must not cut it.
TEST_F(MessageBoxRun, TheBoxIsWideEnoughForItsWholeTitleBar) {
    const QString program = QGuiApplication::applicationDisplayName();
    // Sets a fixed program name for the title and restores the caller's name after the loop.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Varlo Configuration Builder"));
    for (const auto& [type, caption] : {std::pair{mtConfirmation, "Confirmation"}, std::pair{mtError, "Error"},
                                        std::pair{mtInformation, "Information"}}) {
        Action = [&, caption = caption](TOstrelMessageBox& box) {
            // The title is the caption, an em dash and the program name, the form this test
            // expects the title bar to show.
            const QString shown = QString::fromLatin1(caption) + QStringLiteral(" \u2014 Varlo Configuration Builder");
            int needed = 0;
            // Takes the wider of the system title font and the box font, both in bold, plus four
            // line heights for the title bar's own controls.
            for (QFont font : {QFontDatabase::systemFont(QFontDatabase::TitleFont), box.font()}) {
                font.setBold(true);
                needed = std::max(needed, QFontMetrics(font).horizontalAdvance(shown) + 4 * QFontMetrics(font).height());
            }
            EXPECT_GE(box.width(), needed) << caption;
            // The buttons keep their place at the right edge.
            for (QPushButton* button : box.findChildren<QPushButton*>()) {
                if (button->isVisible()) {
                    // Maps each visible button's right edge into box coordinates; widening the box
                    // must not leave any button past it.
                    EXPECT_LE(button->mapTo(&box, QPoint(button->width(), 0)).x(), box.width()) << caption;
                }
            }
            Key(box, Qt::Key_Escape);
        };
        ShowMessageBox(type, "Saved.");
    }
    QGuiApplication::setApplicationDisplayName(program);
}

TEST_F(MessageBoxRun, ApplicationTextsAreShownAsPlainText) {
    // Contains markup and an entity so that any rich-text rendering would change the label text or
    // its size.
    const QString hostile = QStringLiteral("<b>Session</b> <img src=\"x\"> &amp;");
    Action = [&](TOstrelMessageBox& box) {
        for (QLabel* label :
             {static_cast<QLabel*>(box.MessageLabel()), static_cast<QLabel*>(box.SuffixLabel())}) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        EXPECT_EQ(box.MessageLabel()->text(), hostile);
        EXPECT_EQ(box.SuffixLabel()->text(), "<i>name</i>");
        // Sized for the literal characters, not for what markup would render.
        EXPECT_GT(box.MessageLabel()->width(),
                  TOstrelMessageLabel::Measure(box.MessageLabel()->font(), "Session &", 300).width());
        Key(box, Qt::Key_Escape);
    };
    ShowMessageBoxWithSuffix(mtWarning, hostile, "<i>name</i>");
}

TEST_F(MessageBoxRun, RealFontWrapsLongWordsAndGrowsDownwards) {
    const QString path =
        QStringLiteral("/home/user/") + QString(120, QLatin1Char('a')) + QStringLiteral("/file.vlg");
    Action = [&](TOstrelMessageBox& box) {
        const QRect r = box.MessageLabel()->geometry();
        EXPECT_LE(r.width(), 300);
        // More than two line heights shows that the real font wrapped the path onto at least three
        // lines.
        EXPECT_GT(r.height(), 2 * box.MessageLabel()->fontMetrics().height());
        EXPECT_LE(box.width(), 300 + 104);
        // The form grows downwards, leaving at least the 39-pixel button panel below the message.
        EXPECT_GE(box.height(), r.bottom() + 39);
        Key(box, Qt::Key_Escape);
    };
    ShowErrorBox("Could not open " + path);
}

TEST_F(MessageBoxRun, WidgetDialogsServiceShowsTheInHouseBox) {
    TOstrelWidgetDialogs dialogs;
    // Constructing the widget dialogs service makes Dialogs() return it, so the calls below run
    // through this object.
    ASSERT_EQ(&Dialogs(), &dialogs);
    QString seen;
    Action = [&](TOstrelMessageBox& box) {
        seen = box.windowTitle() + "|" + box.MessageLabel()->text() + "|" + box.SuffixLabel()->text();
        // Return answers the default button, which is Yes for both questions.
        Key(box, Qt::Key_Return);
    };
    EXPECT_EQ(Dialogs().AskYesNo(mtConfirmation, "Delete?", 0), mrYes);
    EXPECT_EQ(seen, "Confirmation|Delete?|");
    EXPECT_EQ(Dialogs().AskYesNoCancel(mtConfirmation, "Save?", 0), mrYes);
    EXPECT_EQ(seen, "Confirmation|Save?|");
    Dialogs().ShowErrorBoxWithSuffix("Stored in:", "/tmp/vl1");
    // The suffix-taking error call shows its second text in the suffix label under the Error
    // caption; the questions leave the suffix empty.
    EXPECT_EQ(seen, "Error|Stored in:|/tmp/vl1");
}
