/*
 * Tests the modal shell dialogs: folder and computer pickers, the file dialogs reached through
 * Dialogs(), and the overwrite question on save. Real dialogs are driven by WhenModal, which
 * queues an action for the active modal dialog to run once that dialog's event loop starts. The
 * SaveOverwrite fixture instead installs runners that replace showing the file dialog and the
 * message box, scripting typed names and answers, and removes them in TearDown. Accepted computer
 * names go into the shared ComputerHistory.
 */
#include "WidgetTestApp.h"
#include "inhouse/OstrelMessageBoxUnit.h"
#include "inhouse/OstrelShellDialogsUnit.h"
#include "inhouse/OstrelWidgetDialogsUnit.h"
#include "inhouse/OstrelWindowTitleUnit.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace inhouse;

namespace {

// Runs the action on the modal dialog once the dialog's event loop runs.
void WhenModal(std::function<void(QDialog*)> action) {
    // A zero-delay timer fires only once an event loop runs, here the modal dialog's own, so
    // WhenModal has to be called before the call that opens the dialog. ASSERT_NE inside the
    // lambda leaves only the lambda.
    QTimer::singleShot(0, qApp, [action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

} // namespace

TEST(BrowseForFolder, CancelledLeavesThePath) {
    WidgetTestApp();
    QString path = QStringLiteral("/tmp/unchanged/");
    WhenModal([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Export Directory:");
        dialog->reject();
    });
    // Rejecting returns false and leaves the path as given, trailing slash included.
    EXPECT_FALSE(BrowseForFolder(nullptr, QStringLiteral("Export Directory:"), path));
    EXPECT_EQ(path, "/tmp/unchanged/");
}

TEST(BrowseForFolder, ConfirmedGivesTheChosenFolder) {
    WidgetTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.path() + QStringLiteral("/");
    WhenModal([](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->fileMode(), QFileDialog::Directory);
        static_cast<QDialog*>(files)->accept();
    });
    // Accepting without choosing keeps the starting folder. It comes back without the trailing
    // slash the test added.
    EXPECT_TRUE(BrowseForFolder(nullptr, QStringLiteral("Working Directory:"), path));
    EXPECT_EQ(path, dir.path()) << "starts in the given folder";
}

TEST(BrowseForComputer, AcceptsOnlyValidNamesAndRemembersThem) {
    WidgetTestApp();
    TOstrelHostHistory history;
    history.Add(QStringLiteral("buildserver"));
    TOstrelComputerDialog dialog(nullptr, QStringLiteral("Browse For Computer"),
                                 QStringLiteral("Select the hostname of a computer"), history);
    EXPECT_EQ(dialog.windowTitle(), "Browse For Computer");
    // The history passed in fills the name box, so its one entry is the box's one item.
    EXPECT_EQ(dialog.NameBox()->count(), 1);
    EXPECT_FALSE(dialog.CanAccept()) << "empty";
    dialog.SetHostName(QStringLiteral("pc name"));
    // CanAccept refuses an empty name and a name with an inner space. Surrounding spaces are
    // trimmed, so " office-pc " becomes "office-pc".
    EXPECT_FALSE(dialog.CanAccept());
    dialog.SetHostName(QStringLiteral(" office-pc "));
    EXPECT_TRUE(dialog.CanAccept());
    EXPECT_EQ(dialog.HostName(), "office-pc");

    QString name = QStringLiteral("old");
    WhenModal([](QDialog* modal) { modal->reject(); });
    EXPECT_FALSE(
        BrowseForComputer(nullptr, QStringLiteral("Browse For Computer"), QStringLiteral("t"), name));
    EXPECT_EQ(name, "old");

    WhenModal([](QDialog* modal) {
        // The modal dialog here is the TOstrelComputerDialog that BrowseForComputer opens, so it
        // is cast without a check.
        static_cast<TOstrelComputerDialog*>(modal)->SetHostName(QStringLiteral("10.0.0.7"));
        modal->accept();
    });
    EXPECT_TRUE(BrowseForComputer(nullptr, QStringLiteral("Browse For Computer"), QStringLiteral("t"), name));
    EXPECT_EQ(name, "10.0.0.7");
    // The accepted name is written back and placed first in ComputerHistory(), not in the local
    // history built above.
    EXPECT_EQ(ComputerHistory().Items().value(0), "10.0.0.7");
}

TEST(BrowseForComputer, TitleAndTypedNameAreShownAsPlainText) {
    WidgetTestApp();
    TOstrelComputerDialog dialog(nullptr, QStringLiteral("Browse"), QStringLiteral("<b>Pick</b> a host"),
                                 TOstrelHostHistory());
    dialog.SetHostName(QStringLiteral("<img src=x>"));
    // Markup in the title and in a typed name must not be interpreted, so every label in the
    // dialog must use Qt::PlainText.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

// A window manager draws the caption with the program's name after it, in bold, beside
// an icon and three buttons.
TEST(BrowseForComputer, TheDialogIsWideEnoughForItsWholeTitleBarAndItsTitleOnOneLine) {
    WidgetTestApp();
    const QString program = QGuiApplication::applicationDisplayName();
    // The display name is set for this test and restored at its end, because ShownWindowTitle
    // appends it.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Varlo Configuration Builder"));
    struct TCase {
        QString Caption, Shown;
    };
    for (const TCase& c : {TCase{QStringLiteral("Browse for Computer"),
                                 QStringLiteral("Browse for Computer \u2014 Varlo Configuration Builder")},
                           TCase{QStringLiteral("Browse for a Computer of the Network Here"),
                                 QStringLiteral("Browse for a Computer of the Network Here \u2014 "
                                                "Varlo Configuration Builder")},
                           TCase{QStringLiteral("Hosts - Varlo Configuration Builder"),
                                 QStringLiteral("Hosts - Varlo Configuration Builder")}}) {
        // A caption is shown with an em dash and the display name after it. The third caption
        // already ends in " - " and the display name, so it is shown unchanged.
        EXPECT_EQ(ShownWindowTitle(c.Caption), c.Shown);
        const QString title = QStringLiteral("Select the hostname of a computer");
        TOstrelComputerDialog dialog(nullptr, c.Caption, title, TOstrelHostHistory());
        dialog.show();
        int needed = 0;
        // The width needed is the bold caption's advance plus four line heights, to leave room for
        // the icon and buttons. It is measured in both the system title font and the dialog font,
        // and the larger value is kept.
        for (QFont font : {QFontDatabase::systemFont(QFontDatabase::TitleFont), dialog.font()}) {
            font.setBold(true);
            needed = std::max(needed, QFontMetrics(font).horizontalAdvance(c.Shown) +
                                          4 * QFontMetrics(font).height());
        }
        EXPECT_GE(dialog.width(), needed) << c.Caption.toStdString();
        EXPECT_GE(dialog.minimumWidth(), needed) << c.Caption.toStdString();
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text() == title) {
                // A label on one line is as tall at its own width as at 100000 pixels.
                EXPECT_EQ(label->heightForWidth(label->width()), label->heightForWidth(100000)) << "one line";
            }
        }
    }
    QGuiApplication::setApplicationDisplayName(program);
}

TEST(BrowseForComputer, ALongNameInTheHistoryLeavesTheDialogsWidth) {
    WidgetTestApp();
    const QString title = QStringLiteral("Select the hostname of a computer");
    TOstrelComputerDialog usual(nullptr, QStringLiteral("Browse for Computer"), title, TOstrelHostHistory());
    usual.show();
    TOstrelHostHistory history;
    const QString name = QStringLiteral("build-server-of-the-quality-assurance-department.") +
                         QString(60, u'n') + QStringLiteral(".example.com");
    history.Add(name);
    TOstrelComputerDialog dialog(nullptr, QStringLiteral("Browse for Computer"), title, history);
    dialog.show();
    ASSERT_EQ(dialog.NameBox()->itemText(0), name);
    // A very long history entry must not widen the dialog beyond one built with an empty history.
    // The full name stays available as the item's tooltip.
    EXPECT_EQ(dialog.width(), usual.width());
    EXPECT_EQ(dialog.NameBox()->itemData(0, Qt::ToolTipRole).toString(), name);
}

TEST(WidgetDialogs, SaveDialogStartsInTheFolderAndAddsTheSuffix) {
    WidgetTestApp();
    QTemporaryDir dir;
    TOstrelWidgetDialogs dialogs;
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Save Log File");
    request.Folder = dir.path();
    request.FileName = QStringLiteral("Orders");
    request.Filter = QStringLiteral("Log files (*.vlg)");
    request.DefaultSuffix = QStringLiteral("vlg");
    WhenModal([&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->windowTitle(), "Save Log File");
        EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(QDir(files->directory()).absolutePath(), QDir(dir.path()).absolutePath());
        dialog->accept();
    });
    // The default suffix is added to "Orders", and the result is the path inside the requested
    // folder.
    EXPECT_EQ(Dialogs().GetSaveFileName(request), dir.filePath("Orders.vlg"));
}

TEST(WidgetDialogs, CancelledOpenDialogGivesNothing) {
    WidgetTestApp();
    TOstrelWidgetDialogs dialogs;
    WhenModal([](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
        dialog->reject();
    });
    // A default request opens in ExistingFiles mode, and cancelling gives an empty list.
    EXPECT_TRUE(Dialogs().GetOpenFileNames(TFileDialogRequest{}).isEmpty());
}

namespace {

// A save dialog and its overwrite question, both scripted: each time the dialog shows, the
// next name is typed and Save pressed; each question gets the next answer.
class SaveOverwrite : public ::testing::Test {
protected:
    void SetUp() override {
        WidgetTestApp();
        ASSERT_TRUE(FDir.isValid());
        // An empty Orders.vlg is created so that typing "Orders" hits an existing file. The QFile
        // closes when SetUp returns.
        QFile existing(FDir.filePath(QStringLiteral("Orders.vlg")));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        // Each showing records the dialog's folder. Once no names are left the runner returns
        // Rejected, which ends the save with an empty result.
        SetFileDialogRunner([this](QFileDialog& dialog) {
            Shown << QDir(dialog.directory()).absolutePath();
            if (Names.isEmpty())
                return int(QDialog::Rejected);
            dialog.selectFile(Names.takeFirst());
            return int(QDialog::Accepted);
        });
        SetMessageBoxRunner([this](TOstrelMessageBox& box) {
            Questions << box.MessageLabel()->text();
            if (Check)
                Check(box);
            // When no answers are left the question gets mrNo.
            return int(Answers.isEmpty() ? mrNo : Answers.takeFirst());
        });
    }
    void TearDown() override {
        // Empty runners bring back the real dialogs for the tests that follow.
        SetFileDialogRunner({});
        SetMessageBoxRunner({});
    }
    QString Save(bool confirm = true) {
        TFileDialogRequest request;
        request.Caption = QStringLiteral("Save Log File");
        request.Folder = FDir.path();
        request.Filter = QStringLiteral("Log files (*.vlg)");
        request.DefaultSuffix = QStringLiteral("vlg");
        request.ConfirmOverwrite = confirm;
        return Dialogs().GetSaveFileName(request);
    }
    static QString Question(const QString& name) {
        return name + QStringLiteral(" already exists.\nDo you want to replace it?");
    }

    QTemporaryDir FDir;
    TOstrelWidgetDialogs FDialogs;
    QStringList Names;
    QList<TModalResult> Answers;
    QStringList Shown, Questions;
    std::function<void(TOstrelMessageBox&)> Check;
};

} // namespace

TEST_F(SaveOverwrite, AnExistingFileAsksWithItsNameAndNoShowsTheDialogAgain) {
    struct TCase {
        const char* Name;
        QStringList Typed;
        QList<TModalResult> Answers;
        QString Result; // in the folder; empty: cancelled
        int Questions;
        int Shown;
    };
    // In "no, then cancel", No shows the dialog a second time in the same folder; with no name
    // left it is rejected and the result is empty. In "no, then yes", typing "Orders.vlg" the
    // second time still gives a single suffix, and both questions name Orders.vlg.
    const TCase cases[] = {
        {"yes replaces", {"Orders"}, {mrYes}, "Orders.vlg", 1, 1},
        {"no, then another name", {"Orders", "Other"}, {mrNo}, "Other.vlg", 1, 2},
        {"no, then yes", {"Orders", "Orders.vlg"}, {mrNo, mrYes}, "Orders.vlg", 2, 2},
        {"no, then cancel", {"Orders"}, {mrNo}, "", 1, 2},
        {"a new file", {"New"}, {}, "New.vlg", 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Names = c.Typed;
        Answers = c.Answers;
        // The recorded lists are cleared for each case, since one fixture serves the whole loop.
        Shown.clear();
        Questions.clear();
        EXPECT_EQ(Save(), c.Result.isEmpty() ? QString() : FDir.filePath(c.Result));
        EXPECT_EQ(Questions, QStringList(c.Questions, Question("Orders.vlg")));
        EXPECT_EQ(Shown, QStringList(c.Shown, QDir(FDir.path()).absolutePath())) << "in the same folder";
    }
}

TEST_F(SaveOverwrite, NoQuestionWhenTheCallerWillAppendNorForOpenDialogs) {
    Names = {"Orders"};
    // With ConfirmOverwrite false there is no question, even though Orders.vlg exists.
    EXPECT_EQ(Save(false), FDir.filePath("Orders.vlg"));
    Names = {FDir.filePath("Orders.vlg")};
    TFileDialogRequest open;
    open.Folder = FDir.path();
    // An open dialog given the full path of an existing file returns it without asking.
    EXPECT_EQ(Dialogs().GetOpenFileName(open), FDir.filePath("Orders.vlg"));
    EXPECT_TRUE(Questions.isEmpty());
}

// The longest name a file can have here, and a longer one, wrap in a box that fits a
// 1024 x 768 screen with its frame, the whole name shown.
TEST_F(SaveOverwrite, ALongNameWrapsInABoxThatFitsA1024By768Screen) {
    // Check runs while the question box is being answered, so the box is shown first and its size
    // and layout are measured as displayed.
    Check = [](TOstrelMessageBox& box) {
        box.show();
        TOstrelMessageLabel* label = box.MessageLabel();
        const QSize frame = TOstrelMessageBoxLayout::kFrameAllowance;
        EXPECT_LE(box.width() + frame.width(), 1024);
        EXPECT_LE(box.height() + frame.height(), 768);
        EXPECT_TRUE(QRect(QPoint(0, 0), box.size()).contains(label->geometry()));
        // The label must be at least as tall as its wrapped text measured at its width, so no part
        // of the name is cut off.
        EXPECT_GE(label->height(),
                  TOstrelMessageLabel::Measure(label->font(), label->text(), label->width()).height());
        box.hide();
    };
    // 251 characters plus ".vlg" make a 255-character name. The longer name has 300 characters.
    const QString longest = QString(251, QLatin1Char('n')) + QStringLiteral(".vlg");
    QFile existing(FDir.filePath(longest));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    Names = {longest};
    Answers = {mrYes};
    EXPECT_EQ(Save(), FDir.filePath(longest));
    ASSERT_EQ(Questions, QStringList{Question(longest)});
    const QString longer = QString(296, QLatin1Char('n')) + QStringLiteral(".vlg");
    // AskYesNo goes through the same message box runner, so the Check and the recorded question
    // also apply to it; with no answers queued it gets mrNo.
    AskYesNo(mtWarning, Question(longer));
    EXPECT_EQ(Questions.last(), Question(longer));
}
