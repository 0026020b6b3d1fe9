/*
 * Tests the builder's main window end to end inside one Qt application. Each test starts the
 * window with or without a file, drives it through actions, key clicks and direct widget calls,
 * then checks the document, the lists, the preview text and the files written. Modal forms are not
 * shown to a user: FModals runs queued Steps on them and counts them in Shown. Questions and file
 * prompts are answered by FDialogs from its Answers and FileAnswers queues and recorded in Calls.
 * Steps and answers must be queued before the action that opens the dialog, in the order the
 * window asks.
 */
#include "builderui/MainForm.h"
#include "inhouse/OstrelPageControlUnit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "BuilderTestApp.h"
#include "builderui/BuilderDialogs.h"
#include "inhouse/OstrelCheckGroupBoxUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelHelpUnit.h"
#include "varlo/VlSession.h"

using namespace builderui;
using builder::TVlProtocolType;
using inhouse::TScriptedDialogs;

namespace {

// Reads the whole file as bytes. A failed open is a non-fatal failure naming the file, and readAll
// then gives an empty array, so the comparison that follows fails as well instead of the test
// stopping here.
QByteArray ReadFile(const QString& fileName) {
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return file.readAll();
}

// The data folder macro is pasted next to a string literal, so the build must define it as a
// string literal.
QString DataFile(const char* name) {
    return QStringLiteral(VARLO_TEST_DATA_DIR "/") + QString::fromLatin1(name);
}

// The application exists before the fixture's window.
struct TWithApp {
    TWithApp() { BuilderTestApp(); }
};

// Base classes are constructed before data members, so the private TWithApp base has the
// application in place before FDialogs, FModals, FFolder and FWindow are built. It also outlives
// them on destruction.
class MainFormTest : public ::testing::Test, private TWithApp {
protected:

    // The window as the program starts it with a file on its command line.
    void StartWith(const QString& fileName) {
        // The start file is loaded once the window is shown. processEvents lets queued work from
        // show finish, so any load message is already recorded when the test checks.
        FWindow.SetStartFile(fileName);
        FWindow.show();
        QCoreApplication::processEvents();
    }

    // Select Protocol, then Connection Options filled in by fill.
    void ScriptAddConnection(TVlProtocolType type, std::function<void(TEditProtocolForm&)> fill) {
        // Two steps, in the order the window opens the forms: the protocol picker is accepted once
        // the type is set, then the options form is filled.
        FModals.Steps.push_back([type](QDialog& dialog) {
            auto& select = dynamic_cast<TAddProtocolForm&>(dialog);
            select.SetProtocolType(type);
            return static_cast<int>(QDialog::Accepted);
        });
        FModals.Steps.push_back([fill](QDialog& dialog) {
            auto& options = dynamic_cast<TEditProtocolForm&>(dialog);
            fill(options);
            // Accept runs the form's own checks. A refused input therefore reaches the window as
            // Rejected.
            return options.Accept() ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
        });
    }

    // The name field is cleared before typing so that any prefilled name is replaced rather than
    // appended to. The colour is typed as hex digits.
    void ScriptSession(const QString& name, int level, const QString& color) {
        FModals.Steps.push_back([=](QDialog& dialog) {
            auto& form = dynamic_cast<TAddSessionForm&>(dialog);
            QLineEdit* nameEdit = form.findChild<QLineEdit*>(QStringLiteral("NameEdit"));
            nameEdit->clear();
            QTest::keyClicks(nameEdit, name);
            form.findChild<QComboBox*>(QStringLiteral("LevelBox"))->setCurrentIndex(level);
            QTest::keyClicks(form.findChild<QLineEdit*>(QStringLiteral("ColorEdit")), color);
            return form.Accept() ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
        });
    }

    // Finds a child by object name anywhere under the window. A miss is a non-fatal failure naming
    // the object, and null is returned.
    template <class T> T* Child(const char* name) const {
        T* child = FWindow.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Holds queued answers for questions (Answers) and file prompts (FileAnswers), and records
    // each call with its Kind, Type and Message in Calls.
    TScriptedDialogs FDialogs;
    TScriptedModals FModals;
    // Files written by a test go into this folder, which is removed with the fixture.
    QTemporaryDir FFolder;
    // Declared last, so it is built after the scripted dialogs and the folder and destroyed before
    // them.
    TMainForm FWindow;
};

TEST_F(MainFormTest, EditsTheFileOfTheCommandLineAndSavesWhatTheLibraryReads) {
    const QString fileName = FFolder.filePath(QStringLiteral("app.vlk"));
    // Working on a copy keeps the save from writing over the shared data file.
    ASSERT_TRUE(QFile::copy(DataFile("start.vlk"), fileName));
    StartWith(fileName);
    EXPECT_EQ(Child<QLineEdit>("AppNameEdit")->text(), QStringLiteral("Shop"));
    EXPECT_EQ(FWindow.ConnectionList()->topLevelItemCount(), 1);
    EXPECT_FALSE(FWindow.Document().Modified());

    // The add action is enabled only while the connections page is active.
    FWindow.PageControl()->SetActivePageIndex(builder::bpConnections);
    ScriptAddConnection(builder::ptTcp, [](TEditProtocolForm& options) {
        // Choosing ptTcp in the picker opens the options form on its TCP page.
        EXPECT_EQ(options.Pages()->currentIndex(), builder::opTcpOptions);
        auto* port = options.findChild<QLineEdit*>(QStringLiteral("Port"));
        port->clear();
        QTest::keyClicks(port, QStringLiteral("4229"));
        options.findChild<inhouse::TCheckGroupBox*>(QStringLiteral("Reconnect"))->CheckBox()->click();
    });
    // One trigger runs both queued steps, which is why Shown must reach 2.
    FWindow.Action(TMainForm::acAddConnection)->trigger();
    ASSERT_EQ(FModals.Shown, 2);
    ASSERT_EQ(FWindow.ConnectionList()->topLevelItemCount(), 2);
    // Column 1 lists only the options that were set, as key="value" pairs separated by commas.
    EXPECT_EQ(FWindow.ConnectionList()->topLevelItem(1)->text(1), QStringLiteral(R"(port="4229", reconnect="true")"));

    FWindow.PageControl()->SetActivePageIndex(builder::bpSessions);
    // The level box index is one above the level value: lvWarning + 1 comes back as lvWarning when
    // the library loads the saved file.
    ScriptSession(QStringLiteral("Database"), varlo::lvWarning + 1, QStringLiteral("00ff80"));
    FWindow.Action(TMainForm::acAddSession)->trigger();
    ASSERT_EQ(FWindow.SessionList()->count(), 2);
    EXPECT_TRUE(FWindow.Document().Modified());
    EXPECT_EQ(FWindow.ModifiedPanel()->text(), QStringLiteral("Modified"));
    EXPECT_TRUE(FWindow.Preview()->toPlainText().contains(QStringLiteral("Session.Database.Level = Warning")));

    FWindow.Action(TMainForm::acSave)->trigger();
    EXPECT_TRUE(FDialogs.Calls.empty()); // the opened file is written without asking
    EXPECT_FALSE(FWindow.Document().Modified());
    EXPECT_EQ(FWindow.ModifiedPanel()->text(), QString());
    // Byte-for-byte comparison with the golden file, so any change in ordering, spacing or line
    // endings fails here.
    EXPECT_EQ(ReadFile(fileName), ReadFile(DataFile("golden.vlk")));
    EXPECT_EQ(FWindow.windowTitle(), QStringLiteral("Varlo Configuration Builder"));

    // Loading the saved file with the runtime library checks that what the builder writes is what
    // the library reads.
    varlo::TVarlo varlo;
    varlo.LoadConfiguration(fileName.toStdString());
    EXPECT_FALSE(varlo.Enabled());
    EXPECT_EQ(varlo.AppName(), "Shop");
    // The pipe connection from the start file comes first, followed by the added TCP one.
    EXPECT_EQ(varlo.Connections(), R"(pipe(), tcp(port="4229", reconnect="true"))");
    varlo::TVlSession* session = varlo.AddSession("Database", true);
    EXPECT_EQ(session->Level(), varlo::lvWarning);
    // The typed 00ff80 is read as red 00, green ff, blue 80. Placing red in the lowest byte gives
    // 0x80FF00.
    EXPECT_EQ(session->Color(), 0x80FF00u); // red lowest
}

TEST_F(MainFormTest, TheStartFileIsOpenedOnceAndADroppedFileAsksFirst) {
    const QString fileName = FFolder.filePath(QStringLiteral("app.vlk"));
    ASSERT_TRUE(QFile::copy(DataFile("start.vlk"), fileName));
    StartWith(fileName);
    // keyClicks types at the cursor, so "2" lands after the loaded "Shop".
    QTest::keyClicks(Child<QLineEdit>("AppNameEdit"), QStringLiteral("2"));
    // Hiding and showing again must not reload the start file; a reload would drop the typed "2".
    FWindow.hide();
    FWindow.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Child<QLineEdit>("AppNameEdit")->text(), QStringLiteral("Shop2"));
    EXPECT_TRUE(FDialogs.Calls.empty());

    // Cancel at the save question leaves the dropped file unopened and the edit in place.
    FDialogs.Answers.push_back(inhouse::mrCancel);
    FWindow.OpenDroppedFile(DataFile("golden.vlk"));
    EXPECT_EQ(Child<QLineEdit>("AppNameEdit")->text(), QStringLiteral("Shop2"));
    // No discards the edit and opens the dropped file, which holds two connections.
    FDialogs.Answers.push_back(inhouse::mrNo);
    FWindow.OpenDroppedFile(DataFile("golden.vlk"));
    EXPECT_EQ(FWindow.ConnectionList()->topLevelItemCount(), 2);
    EXPECT_EQ(FWindow.Document().FileName(), DataFile("golden.vlk"));
    EXPECT_EQ(FDialogs.Calls.size(), 2u);
}

TEST_F(MainFormTest, ActionsFollowThePageAndTheSelection) {
    // An empty name starts the window without a file.
    StartWith(QString());
    QAction* add = FWindow.Action(TMainForm::acAddConnection);
    QAction* edit = FWindow.Action(TMainForm::acEditConnection);
    QAction* addSession = FWindow.Action(TMainForm::acAddSession);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(addSession->isEnabled());
    // The next-tab action moves from the start page to the connections page.
    FWindow.Action(TMainForm::acNextTab)->trigger();
    EXPECT_EQ(FWindow.PageControl()->ActivePageIndex(), builder::bpConnections);
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(addSession->isEnabled());

    // Adding through the document is enough for the list to show the new row.
    FWindow.Document().AddConnection(std::make_unique<builder::TVlPipeProtocolStub>());
    FWindow.ConnectionList()->setCurrentItem(FWindow.ConnectionList()->topLevelItem(0));
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(Child<QWidget>("DeleteConnectionButton")->isEnabled());
    // Edit follows the selection, not only the current item: clearing the selection disables it.
    FWindow.ConnectionList()->clearSelection();
    EXPECT_FALSE(edit->isEnabled());

    FWindow.Action(TMainForm::acPreviousTab)->trigger();
    FWindow.Action(TMainForm::acPreviousTab)->trigger();
    EXPECT_EQ(FWindow.PageControl()->ActivePageIndex(), builder::bpSessions);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(addSession->isEnabled());
}

TEST_F(MainFormTest, TheKeyIsMaskedInTheListAndThePreview) {
    StartWith(QString());
    FWindow.PageControl()->SetActivePageIndex(builder::bpConnections);
    ScriptAddConnection(builder::ptFile, [](TEditProtocolForm& options) {
        // Ticking the Encrypt group box gives access to the key field.
        options.findChild<inhouse::TCheckGroupBox*>(QStringLiteral("Encrypt"))->CheckBox()->click();
        auto* key = options.findChild<QLineEdit*>(QStringLiteral("Key"));
        EXPECT_EQ(key->echoMode(), QLineEdit::Password);
        QTest::keyClicks(key, QStringLiteral("s3cret"));
    });
    FWindow.Action(TMainForm::acAddConnection)->trigger();
    ASSERT_EQ(FWindow.ConnectionList()->topLevelItemCount(), 1);
    // Six typed characters show as eight stars, so the mask does not reveal the key's length.
    EXPECT_EQ(FWindow.ConnectionList()->topLevelItem(0)->text(1), QStringLiteral(R"(encrypt="true", key="********")"));
    EXPECT_FALSE(FWindow.Preview()->toPlainText().contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(FWindow.Preview()->toPlainText().contains(QStringLiteral(R"(key="********")")));

    const QString fileName = FFolder.filePath(QStringLiteral("k.vlk"));
    // The document has no file yet, so Save asks for a name, answered from FileAnswers.
    FDialogs.FileAnswers.push_back({fileName});
    FWindow.Action(TMainForm::acSave)->trigger();
    // Only the saved file holds the key in clear.
    EXPECT_TRUE(ReadFile(fileName).contains(R"(key="s3cret")"));
}

TEST_F(MainFormTest, EditingAConnectionFillsTheFormAndCopyTakesThePreview) {
    StartWith(QString());
    auto tcp = std::make_unique<builder::TVlTcpProtocolStub>();
    tcp->SetPort(4229);
    FWindow.Document().AddConnection(std::move(tcp));
    FWindow.PageControl()->SetActivePageIndex(builder::bpConnections);
    FWindow.ConnectionList()->setCurrentItem(FWindow.ConnectionList()->topLevelItem(0));
    FModals.Steps.push_back([](QDialog& dialog) {
        auto& options = dynamic_cast<TEditProtocolForm&>(dialog);
        EXPECT_EQ(options.ProtocolType(), builder::ptTcp);
        auto* port = options.findChild<QLineEdit*>(QStringLiteral("Port"));
        EXPECT_EQ(port->text(), QStringLiteral("4229"));
        port->clear(); // a blank field keeps the value
        QTest::keyClicks(options.findChild<QLineEdit*>(QStringLiteral("HostName")), QStringLiteral(".2"));
        return options.Accept() ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
    });
    // Ctrl+Enter on the list opens the options form for the current row.
    QTest::keyClick(FWindow.ConnectionList(), Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(FModals.Shown, 1);
    EXPECT_EQ(FWindow.ConnectionList()->topLevelItem(0)->text(1),
              QStringLiteral(R"(host="127.0.0.1.2", port="4229")"));
    // The edited row stays current after the form closes.
    EXPECT_EQ(FWindow.ConnectionList()->currentItem(), FWindow.ConnectionList()->topLevelItem(0));

    FWindow.Action(TMainForm::acCopyConfiguration)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), FWindow.Preview()->toPlainText());
}

TEST_F(MainFormTest, ClosingWithChangesAsksFirst) {
    StartWith(QString());
    QTest::keyClicks(Child<QLineEdit>("AppNameEdit"), QStringLiteral("App"));
    EXPECT_TRUE(FWindow.Document().Modified());
    // The preview lists only settings that differ from the defaults, so one typed name gives a
    // single line.
    EXPECT_EQ(FWindow.Preview()->toPlainText(), QStringLiteral("AppName = App\n"));

    FDialogs.Answers.push_back(inhouse::mrCancel);
    // close returns false when the save question is cancelled.
    EXPECT_FALSE(FWindow.close());
    EXPECT_TRUE(FWindow.isVisible());
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Message, QStringLiteral("Save changes to Varlo configuration file?"));

    // Yes, and the save fails: the window stays with its edits and says why.
    FDialogs.Answers.push_back(inhouse::mrYes);
    // The folder does not exist, so writing the chosen file fails.
    FDialogs.FileAnswers.push_back({FFolder.filePath(QStringLiteral("no/such/folder.vlk"))});
    EXPECT_FALSE(FWindow.close());
    EXPECT_TRUE(FWindow.isVisible());
    EXPECT_EQ(FDialogs.Calls.back().Kind, QStringLiteral("message"));
    EXPECT_TRUE(FDialogs.Calls.back().Message.startsWith(QStringLiteral("Cannot write file")));
    EXPECT_EQ(Child<QLineEdit>("AppNameEdit")->text(), QStringLiteral("App"));
    EXPECT_EQ(FWindow.ModifiedPanel()->text(), QStringLiteral("Modified"));

    FDialogs.Answers.push_back(inhouse::mrNo);
    // No closes without saving, even with the edits still pending.
    EXPECT_TRUE(FWindow.close());
}

// Claims Ctrl+E for a field, as a line edit does with the X11 key bindings (end of the line);
// the offscreen platform has the Windows ones.
class TLinuxLineEditKeys : public QObject {
protected:
    // Accepting ShortcutOverride tells Qt the focused widget wants the key itself, which would
    // normally stop a window shortcut on the same keys. Returning false still lets the key reach
    // the field.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->keyCombination() == (Qt::ControlModifier | Qt::Key_E)) {
            event->accept();
        }
        return false;
    }
};

// A text field's own keys don't take the window's commands away.
TEST_F(MainFormTest, TheWindowsShortCutsWorkWhileATextFieldHasTheFocus) {
    StartWith(QString());
    FWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    // Index 2 gives "Enabled = True", so the preview is not empty and the copy can be checked.
    Child<QComboBox>("EnabledBox")->setCurrentIndex(2);
    TLinuxLineEditKeys linuxKeys;
    for (const char* name : {"AppNameEdit", "SessionColorEdit"}) {
        SCOPED_TRACE(name);
        auto* field = Child<QLineEdit>(name);
        field->installEventFilter(&linuxKeys);
        Child<inhouse::TOstrelPageControl>("PageControl")
            ->SetActivePageIndex(std::string(name) == "AppNameEdit" ? 0 : 2);
        field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field);
        // Copy takes the preview.
        QApplication::clipboard()->clear();
        // Ctrl+P reaches the window's copy command although the field has focus.
        QTest::keyClick(field, Qt::Key_P, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), FWindow.Preview()->toPlainText());
        EXPECT_FALSE(QApplication::clipboard()->text().isEmpty());
    }
    auto* name = Child<QLineEdit>("AppNameEdit");
    Child<inhouse::TOstrelPageControl>("PageControl")->SetActivePageIndex(0);
    name->setFocus();
    // Exit, with the save question since the field was edited.
    QTest::keyClicks(name, QStringLiteral("App"));
    FDialogs.Answers.push_back(inhouse::mrNo);
    // Ctrl+E is claimed by the filter for the field, yet it still runs the window's exit command.
    QTest::keyClick(name, Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Message, QStringLiteral("Save changes to Varlo configuration file?"));
    EXPECT_FALSE(FWindow.isVisible());
}

TEST_F(MainFormTest, NewAsksAndCancelKeepsTheEdit) {
    StartWith(QString());
    // Index 2 is the choice that writes "Enabled = True".
    Child<QComboBox>("EnabledBox")->setCurrentIndex(2);
    EXPECT_EQ(FWindow.Preview()->toPlainText(), QStringLiteral("Enabled = True\n"));
    FDialogs.Answers.push_back(inhouse::mrCancel);
    FWindow.Action(TMainForm::acNew)->trigger();
    EXPECT_EQ(Child<QComboBox>("EnabledBox")->currentIndex(), 2);
    FDialogs.Answers.push_back(inhouse::mrNo);
    FWindow.Action(TMainForm::acNew)->trigger();
    // New returns the box to index 0, and the preview becomes empty because nothing differs from
    // the defaults.
    EXPECT_EQ(Child<QComboBox>("EnabledBox")->currentIndex(), 0);
    EXPECT_EQ(FWindow.Preview()->toPlainText(), QString());
    EXPECT_FALSE(FWindow.Document().Modified());
}

TEST_F(MainFormTest, AFileThatCannotBeOpenedIsReportedAndLeavesANewConfiguration) {
    const QString bad = FFolder.filePath(QStringLiteral("bad.vlk"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Lines end in CR LF, and the second line names a protocol the reader does not know.
    file.write("AppName = X\r\nConnections = foo()\r\n");
    file.close();
    StartWith(bad);
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Message, QStringLiteral("Protocol \"foo\" unknown"));
    // After the failed load, the window holds the unnamed, unmodified document.
    EXPECT_EQ(FWindow.Document().FileName(), QStringLiteral("Unnamed.vlk"));
    EXPECT_FALSE(FWindow.Document().Modified());
}

TEST_F(MainFormTest, ABinaryFileIsNotOpenedSoSaveCannotOverwriteIt) {
    const QString picture = FFolder.filePath(QStringLiteral("picture.vlk"));
    // The length is passed explicitly so that the embedded zero bytes stay part of the data.
    const QByteArray bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0", 20);
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    StartWith(QString());
    FDialogs.FileAnswers.push_back({picture});
    Child<QAction>("acOpen")->trigger();
    // The first call is the open prompt, the second is the error.
    ASSERT_EQ(FDialogs.Calls.size(), 2u);
    EXPECT_EQ(FDialogs.Calls[1].Type, inhouse::mtError);
    EXPECT_EQ(FDialogs.Calls[1].Message,
              QStringLiteral("The file \"%1\" is not a configuration file.").arg(picture));
    EXPECT_EQ(FWindow.Document().FileName(), QStringLiteral("Unnamed.vlk"));
    // Save asks for a name (cancelled here) instead of writing over the picture.
    Child<QAction>("acSave")->trigger();
    EXPECT_EQ(FDialogs.Calls.back().Kind, QStringLiteral("save"));
    EXPECT_EQ(ReadFile(picture), bytes);
}

TEST_F(MainFormTest, AControlCharacterInTheApplicationNameIsRefused) {
    StartWith(QString());
    auto* name = Child<QLineEdit>("AppNameEdit");
    QTest::keyClicks(name, QStringLiteral("Shop"));
    // Pasted: a line break, a vertical tab, an escape sequence.
    for (const QString& pasted :
         {QStringLiteral("\nEnabled = False"), QStringLiteral("\v2"), QStringLiteral("\x1b[31m")}) {
        // insert acts like a paste of the whole string at the cursor.
        name->insert(pasted);
        EXPECT_EQ(name->text(), QStringLiteral("Shop"));
    }
    // Each of the three refused pastes is reported with its own message.
    ASSERT_EQ(FDialogs.Calls.size(), 3u);
    EXPECT_EQ(FDialogs.Calls[1].Message,
              QStringLiteral("The application name cannot contain line breaks or other control characters, "
                             "because the configuration file could not hold it."));
    EXPECT_TRUE(FWindow.Preview()->toPlainText().contains(QStringLiteral("AppName = Shop")));
    EXPECT_FALSE(FWindow.Preview()->toPlainText().contains(QStringLiteral("Enabled")));
    // A tab is text the file holds.
    name->insert(QStringLiteral("\t1"));
    EXPECT_EQ(name->text(), QStringLiteral("Shop\t1"));
    EXPECT_EQ(FDialogs.Calls.size(), 3u);
}

TEST_F(MainFormTest, HelpOpensTheHelpPageAtTheWindowsTopic) {
    StartWith(QString());
    std::vector<QUrl> opened;
    // The opener records the URL instead of launching anything, and returns true to report
    // success.
    inhouse::SetHelpOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    Child<QAction>("acHelp")->trigger();
    // Reset before the assertions, because a failing ASSERT returns early and would otherwise
    // leave the opener installed for later tests.
    inhouse::SetHelpOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], inhouse::HelpUrl(builder::kMainFormHelpContext));
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://maltrey.example/varlo/help/?context=169"));
    EXPECT_TRUE(FDialogs.Calls.empty());
}

TEST_F(MainFormTest, SessionColorFieldTakesSixHexDigits) {
    StartWith(QString());
    auto* color = Child<QLineEdit>("SessionColorEdit");
    // The non-hex g is dropped, leaving the six digits 124567.
    QTest::keyClicks(color, QStringLiteral("12g4567"));
    EXPECT_EQ(color->text(), QStringLiteral("124567"));
    // The preview writes the colour as 0x followed by the six digits.
    EXPECT_TRUE(FWindow.Preview()->toPlainText().contains(QStringLiteral("SessionDefaults.Color = 0x124567")));
    // With five digits left, the colour is incomplete and disappears from the preview.
    QTest::keyClick(color, Qt::Key_Backspace);
    EXPECT_FALSE(FWindow.Preview()->toPlainText().contains(QStringLiteral("SessionDefaults.Color")));
}

TEST_F(MainFormTest, DeleteKeyInTheListAsksAndSelectsTheRowBefore) {
    StartWith(QString());
    FWindow.PageControl()->SetActivePageIndex(builder::bpSessions);
    for (const char* name : {"A", "B", "C"}) {
        // Sessions added through the document appear in the list in the order they were added.
        FWindow.Document().AddSession(std::make_unique<varlo::TVlSessionInfo>(name));
    }
    // Row 2 is the last session, C.
    FWindow.SessionList()->setCurrentRow(2);
    FDialogs.Answers.push_back(inhouse::mrYes);
    QTest::keyClick(FWindow.SessionList(), Qt::Key_Delete);
    EXPECT_EQ(FDialogs.Calls.back().Message, QStringLiteral("Really delete the selected session?"));
    ASSERT_EQ(FWindow.SessionList()->count(), 2);
    // Deleting the last row selects the row before it, so row 1 is current.
    EXPECT_EQ(FWindow.SessionList()->currentRow(), 1);

    // Ctrl+Enter edits: the form opens filled from the session.
    FModals.Steps.push_back([](QDialog& dialog) {
        auto& form = dynamic_cast<TAddSessionForm&>(dialog);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Edit Session"));
        // After C is deleted, row 1 holds B, so the form opens with B's name.
        EXPECT_EQ(form.Values().Name, QStringLiteral("B"));
        return static_cast<int>(QDialog::Rejected);
    });
    // Ctrl+Return on the session list opens the edit form for the current row.
    QTest::keyClick(FWindow.SessionList(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(FModals.Shown, 1);
}

} // namespace
