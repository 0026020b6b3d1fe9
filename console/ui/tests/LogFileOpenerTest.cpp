// Log files opened through the main window, and the key dialog of encrypted ones.
#include "ui/LogFileOpenerUnit.h"

#include <QCheckBox>
#include <QFile>
#include <QMimeData>
#include <QDropEvent>
#include <QUrl>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "LibraryLogWriter.h"
#include "WidgetTestApp.h"
#include "console/ConfigUnit.h"
#include "console/LogEntryUnit.h"
#include "console/MainFormRulesUnit.h"
#include "console/PacketStoreUnit.h"
#include "console/ProjectUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/SecretKeyUnit.h"
#include "varlo/VlFileProtocol.h"
#include "varlo/VlPackets.h"

namespace {

using namespace console;

// Builds a main form whose config lives in a temporary folder, with TCP and pipe listening off, so
// the form starts no servers. The opener gets the key asker and a reset-question callback that
// counts each call and always answers yes. The form needs the config and the opener needs the
// form, so construction runs in that order, and the opener is then handed back to the form.
class LogFileOpener : public ::testing::Test {
protected:
    LogFileOpener() {
        WidgetTestApp();
        FConfig = std::make_unique<TConfigFile>(FDir.filePath("Config.ini"), FDir.path());
        FConfig->SetTcpListenOnStartup(false);
        FConfig->SetPipeListenOnStartup(false);
        FForm = std::make_unique<ui::TMainForm>(TCommandLine::Parse({}, {}), *FConfig, FDispatcher);
        FOpener = std::make_unique<ui::TLogFileOpener>(
            *FForm, &FKeys, [this] { return ++FResetQuestions, true; }, [] { return true; });
        FForm->SetFileOpener(FOpener.get());
    }

    QString Path(const QString& name) const { return FDir.filePath(name); }

    void WriteLog(const QString& file, const QStringList& titles, const std::string& options = {}) {
        test_support::WriteLibraryLog(file, titles, options);
    }

    // Only packets that are log entries give titles, so other packet kinds in a loaded file never
    // appear in the compared lists.
    QStringList Titles() {
        QStringList titles;
        for (int32_t i = 0; i < FForm->Project().Packets().Count(); ++i)
            if (auto* entry = dynamic_cast<TLogEntry*>(FForm->Project().Packets().Packets(i)))
                titles << entry->Title();
        return titles;
    }

    void TriggerOpen() {
        auto* open = FForm->findChild<QAction*>(QStringLiteral("OpenLogFileAction"));
        ASSERT_NE(open, nullptr);
        open->trigger();
    }

    // FDir is declared first, so the folder exists before the config file inside it is made. It is
    // destroyed last, after everything that writes into it.
    QTemporaryDir FDir;
    // The tests queue file answers in FileAnswers and dialog replies in Answers, then read back
    // each dialog shown from Calls.
    inhouse::TScriptedDialogs FDialogs;
    TPacketDispatcher FDispatcher;
    std::unique_ptr<TConfigFile> FConfig;
    std::unique_ptr<ui::TMainForm> FForm;
    ui::TSecretKeyAsker FKeys;
    std::unique_ptr<ui::TLogFileOpener> FOpener;
    int FResetQuestions = 0;
};

TEST_F(LogFileOpener, FileChosenInOpenShowsItsEntriesInTheView) {
    WriteLog(Path("a.vlg"), {"one", "two", "three"});
    // The answer must be queued before the trigger, because the open dialog takes its path from
    // this queue. The recorded kind "openMany" shows that the multi-file chooser was used.
    FDialogs.FileAnswers.push_back({Path("a.vlg")});
    TriggerOpen();
    EXPECT_EQ(Titles(), QStringList({"one", "two", "three"}));
    EXPECT_EQ(FForm->CountText(), "0 of 3 log entries"); // none selected, three in the view
    EXPECT_FALSE(FDialogs.Calls.empty());
    EXPECT_EQ(FDialogs.Calls.back().Kind, "openMany");
}

TEST_F(LogFileOpener, BadFileShowsTheErrorBoxAndTheNextFileStillLoads) {
    QFile bad(Path("bad.vlg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("nothing of ours");
    bad.close();
    WriteLog(Path("b.vlg"), {"after"});
    // A missing file, a non-log file and a good file are opened in one call. Each failure gets its
    // own error box, so two are expected. The loop still loads b.vlg, so only "after" ends up in
    // the store.
    FForm->OpenFiles({Path("missing.vlg"), Path("bad.vlg"), Path("b.vlg")});
    EXPECT_EQ(Titles(), QStringList({"after"}));
    QStringList errors;
    for (const auto& call : FDialogs.Calls)
        if (call.Kind == "message" && call.Type == inhouse::mtError)
            errors << call.Message;
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[1], "The specified file is not a valid log file!");
}

// A file broken after its first entries: they stay, the box says which file stopped and
// why, and the caption names the file as after a whole load. One broken at its first
// packet keeps nothing and leaves the caption.
TEST_F(LogFileOpener, ALoadStoppedPartWayNamesTheFileInTheBoxAndTheCaption) {
    // This fixed byte run makes the reader stop with "The packet's fields exceed its size." It is
    // appended both after a complete log and after the bare "VLGF" head.
    const QByteArray broken =
        QByteArray::fromHex("04000a000000") + QByteArray(10, '\0') + QByteArray(64, 'z');
    WriteLog(Path("head.vlg"), {"one", "two"});
    QFile head(Path("head.vlg"));
    ASSERT_TRUE(head.open(QIODevice::ReadOnly));
    const struct {
        QString File;
        QByteArray Bytes;
        QStringList Kept;
    } cases[] = {
        {Path("part of a day.vlg"), head.readAll() + broken, {"one", "two"}},
        {Path("nothing.vlg"), "VLGF" + broken, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        QFile file(c.File);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Bytes);
        file.close();
        // The store and the dialog record are reset for each case, so the kept titles and the
        // single error belong only to this file. The caption is read before loading so it can be
        // compared after.
        FForm->Project().ClearAll();
        FDialogs.Calls.clear();
        const QString caption = FForm->windowTitle();
        FForm->OpenFiles({c.File});
        EXPECT_EQ(Titles(), c.Kept);
        QStringList errors;
        for (const auto& call : FDialogs.Calls)
            if (call.Kind == "message" && call.Type == inhouse::mtError)
                errors << call.Message;
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0],
                  QString("Loading \"%1\" stopped after %2 packets: The packet's fields exceed its size.")
                      .arg(c.File)
                      .arg(FForm->Project().Packets().Count()));
        // The caption changes only when entries were kept. It then names the file in the same way
        // a complete load does.
        EXPECT_EQ(FForm->windowTitle(), c.Kept.isEmpty() ? caption : LoadedFileCaption(caption, c.File));
    }
}

TEST_F(LogFileOpener, ResetQuestionComesOnceForAListIntoAFilledProject) {
    WriteLog(Path("a.vlg"), {"one"});
    WriteLog(Path("b.vlg"), {"two"});
    // The first load goes into an empty project, so no question is asked. Then two files go into a
    // filled project: one question covers the whole list, the yes answer resets the project, and
    // both files load. That is why "one" appears only once.
    FForm->OpenFiles({Path("a.vlg")});
    EXPECT_EQ(FResetQuestions, 0); // the project was empty
    FForm->OpenFiles({Path("a.vlg"), Path("b.vlg")});
    EXPECT_EQ(FResetQuestions, 1);
    EXPECT_EQ(Titles(), QStringList({"one", "two"})); // reset, then both
}

TEST_F(LogFileOpener, EncryptedFileOpensWithTheKeyTypedInTheForm) {
    // The writer encrypts with "right key". The runner is called once per key prompt. The first
    // attempt types "wrong", the opener asks again, and the form then shows the previously typed
    // text.
    WriteLog(Path("e.vlg"), {"secret"}, "encrypt=true, key=\"right key\"");
    QStringList shown;
    std::deque<QString> typed{"wrong", "right key"};
    FKeys.SetRunner([&](ui::TSecretKeyForm& form) {
        shown << form.KeyEdit()->text();
        EXPECT_EQ(form.KeyEdit()->echoMode(), QLineEdit::Password);
        form.KeyEdit()->setText(typed.front());
        typed.pop_front();
        return int(QDialog::Accepted);
    });
    FForm->OpenFiles({Path("e.vlg")});
    EXPECT_EQ(Titles(), QStringList({"secret"}));
    EXPECT_EQ(shown, QStringList({"", "wrong"})); // the previous text comes back
}

TEST_F(LogFileOpener, DroppedFilesOpenUnlessTheProjectIsHeld) {
    WriteLog(Path("d.vlg"), {"dropped"});
    // While the project is held, DropFiles refuses and loads nothing. The hold is released before
    // the real drop.
    FForm->Project().LockForAction(true);
    EXPECT_FALSE(FForm->DropFiles({Path("d.vlg")}));
    EXPECT_TRUE(Titles().isEmpty());
    FForm->Project().LockForAction(false);

    // No drag source owns this data in a synthetic drop, so the test deletes it itself, after the
    // event and its queued load are done.
    auto* data = new QMimeData; // owned by the event's sender in real drops
    data->setUrls({QUrl::fromLocalFile(Path("d.vlg"))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    // QWidget::event is protected, but QObject::event is public. The cast lets the test deliver
    // the drop directly, since offscreen there is no drag manager to do it.
    static_cast<QObject*>(FForm.get())->event(&drop); // no drag manager offscreen
    EXPECT_TRUE(drop.isAccepted());
    // The titles are checked only after pending events run, because the load for the accepted drop
    // happens after the event returns.
    QCoreApplication::processEvents();
    EXPECT_EQ(Titles(), QStringList({"dropped"}));
    delete data;
}

// The form without a modal loop: what the asker gives back on OK and on Cancel.
TEST(SecretKeyForm, OkGivesTheTextAndChoiceCancelGivesNothing) {
    WidgetTestApp();
    // Each case pairs the dialog result the runner returns with what AskSecretKey must return.
    struct TCase {
        int Result;
        bool Expected;
    };
    for (const TCase& c : {TCase{QDialog::Accepted, true}, TCase{QDialog::Rejected, false}}) {
        ui::TSecretKeyAsker asker;
        QLineEdit* edit = nullptr;
        // The runner takes the place of the modal loop. It sees the form filled from the entry:
        // text "before", clear-text checked and normal echo. Unchecking the box switches the echo
        // to Password at once.
        asker.SetRunner([&](ui::TSecretKeyForm& form) {
            EXPECT_EQ(form.windowTitle(), "Enter Secret Key");
            EXPECT_EQ(form.KeyEdit()->text(), "before");
            EXPECT_TRUE(form.ClearTextCheck()->isChecked());
            EXPECT_EQ(form.KeyEdit()->echoMode(), QLineEdit::Normal);
            form.KeyEdit()->setText("typed");
            form.ClearTextCheck()->setChecked(false);
            EXPECT_EQ(form.KeyEdit()->echoMode(), QLineEdit::Password);
            edit = form.KeyEdit();
            return c.Result;
        });
        // The entry starts with ShowClearText true. On Accepted it must come back with the typed
        // text and the unchecked state. On Rejected only the false return is checked.
        TSecretKeyEntry entry{QStringLiteral("before"), true};
        EXPECT_EQ(asker.AskSecretKey(entry), c.Expected);
        EXPECT_NE(edit, nullptr);
        if (c.Expected) {
            EXPECT_EQ(entry.Text, "typed");
            EXPECT_FALSE(entry.ShowClearText);
        }
        entry.Wipe();
    }
}

TEST(SecretKeyForm, ClearButtonEmptiesTheEditAndTakeEntryLeavesItEmpty) {
    WidgetTestApp();
    ui::TSecretKeyForm form;
    // SetEntry puts "abc" in the edit; the clear button must then empty it, and the button must
    // carry its tooltip.
    form.SetEntry({QStringLiteral("abc"), false});
    form.ClearButton()->click();
    EXPECT_TRUE(form.KeyEdit()->text().isEmpty());
    EXPECT_EQ(form.ClearButton()->toolTip(), "Clear secret key");
    form.KeyEdit()->setText("key");
    TSecretKeyEntry entry;
    // TakeEntry copies the text into the entry and empties the edit, so the key does not stay in
    // the widget.
    form.TakeEntry(entry);
    EXPECT_EQ(entry.Text, "key");
    EXPECT_TRUE(form.KeyEdit()->text().isEmpty());
    entry.Wipe();
}

} // namespace

namespace {

// Opening a.vlg records it as the newest recent file and puts it at the end of the caption. Saving
// takes its path from the queued file answer and must end the control-command hold. Reopening the
// saved file into the filled project asks the reset question once, and the recent list is kept
// newest first.
TEST_F(LogFileOpener, SavedLogOpensAgainAndReloadsWithoutTheResetQuestion) {
    WriteLog(Path("a.vlg"), {"one", "two"});
    FForm->OpenFiles({Path("a.vlg")});
    EXPECT_EQ(FForm->RecentFiles().value(0), Path("a.vlg"));
    EXPECT_TRUE(FForm->windowTitle().endsWith("a.vlg]"));

    FDialogs.FileAnswers.push_back({Path("saved.vlg")});
    FForm->Action(ui::TMainForm::acSaveLogFile)->trigger();
    EXPECT_EQ(FDialogs.Calls.back().Kind, "save");
    EXPECT_FALSE(FForm->Intake().BlockControlCommands()); // the hold ended
    ASSERT_TRUE(QFile::exists(Path("saved.vlg")));

    FForm->OpenFiles({Path("saved.vlg")});
    EXPECT_EQ(FResetQuestions, 1);
    EXPECT_EQ(Titles(), QStringList({"one", "two"}));
    EXPECT_EQ(FForm->RecentFiles(), QStringList({Path("saved.vlg"), Path("a.vlg")}));

    // Reloading the last file replaces the project without another reset question, so the counter
    // stays at 1.
    FForm->Action(ui::TMainForm::acReloadLastLogFile)->trigger();
    EXPECT_EQ(FResetQuestions, 1);
    EXPECT_EQ(Titles(), QStringList({"one", "two"}));
}

} // namespace
