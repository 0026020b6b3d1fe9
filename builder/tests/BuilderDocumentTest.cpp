/*
 * Tests the builder document against scripted dialogs: the modified flag and change callback, the
 * preview text, key masking, saving and its file format, the save-before-close question, opening
 * files, deleting rows, and session name checks. Each test queues file names and button answers on
 * TScriptedDialogs beforehand and then checks the recorded calls. A separate test checks
 * ActionStateFor and WrapPage.
 */
#include "builder/BuilderDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ConfigFileFixture.h"
#include "builder/DialogModels.h"
#include "inhouse/OstrelDialogsUnit.h"

using namespace builder;
using namespace varlo;
using inhouse::TScriptedDialogs;

namespace {

// Converts to std::string so that a failed EXPECT_EQ prints readable text.
std::string Text(const QString& text) {
    return text.toStdString();
}

class BuilderDocumentTest : public ConfigFileTest {
protected:
    // Counts change notifications, so a test can check that each edit reports exactly one change.
    BuilderDocumentTest() {
        FDocument.SetOnChange([this] { ++FChanges; });
    }

    // The smallest real edit. Setting Enabled marks the document modified and adds "Enabled =
    // True" to the preview.
    void Edit() {
        TVlConfigurationValues values = FDocument.Values();
        values.Enabled = true;
        FDocument.SetValues(values);
    }

    // The kinds of the dialog calls so far, in order.
    std::vector<std::string> CallKinds() const {
        // Lets a test compare the whole dialog sequence at once, e.g. {"save", "message"}.
        std::vector<std::string> kinds;
        for (const auto& call : FDialogs.Calls) {
            kinds.push_back(call.Kind.toStdString());
        }
        return kinds;
    }

    // FileAnswers supply file dialog results, Answers supply button results, and Calls records
    // each dialog shown.
    TScriptedDialogs FDialogs;
    TVlBuilderDocument FDocument;
    int FChanges = 0;
};

using Kinds = std::vector<std::string>;

// Each edit raises the change count by one. Preview lines end in CRLF, and Connections is listed
// before Enabled.
TEST_F(BuilderDocumentTest, EveryChangeMarksModifiedAndRefreshes) {
    EXPECT_FALSE(FDocument.Modified());
    EXPECT_EQ(Text(FDocument.FileName()), "Unnamed.vlk");
    EXPECT_EQ(Text(FDocument.ModifiedText()), "");
    Edit();
    EXPECT_TRUE(FDocument.Modified());
    EXPECT_EQ(Text(FDocument.ModifiedText()), "Modified");
    EXPECT_EQ(Text(FDocument.PreviewText()), "Enabled = True\r\n");
    EXPECT_EQ(FChanges, 1);
    FDocument.AddConnection(std::make_unique<TVlPipeProtocolStub>());
    EXPECT_EQ(FChanges, 2);
    EXPECT_EQ(Text(FDocument.PreviewText()), "Connections = pipe()\r\nEnabled = True\r\n");
}

// The embedded quote checks escaping: in the file it is doubled ("s3cret""x"), after a UTF-8 byte
// order mark. The file is created with mode 0600 because it holds the key.
TEST_F(BuilderDocumentTest, TheKeyIsMaskedWhereShownAndKeptInTheFile) {
    auto file = std::make_unique<TVlFileProtocolStub>();
    file->SetEncrypt(true);
    file->SetKey(QStringLiteral("s3cret\"x"));
    FDocument.AddConnection(std::move(file));
    EXPECT_EQ(Text(FDocument.ConnectionOptions(0)), R"(encrypt="true", key="********")");
    EXPECT_EQ(Text(FDocument.PreviewText()), "Connections = file(encrypt=\"true\", key=\"********\")\r\n");
    EXPECT_FALSE(FDocument.PreviewText().contains(QStringLiteral("s3cret")));

    FDialogs.FileAnswers.push_back({Path("secret.vlk")});
    ASSERT_TRUE(FDocument.Save());
    EXPECT_EQ(Read(Path("secret.vlk")),
              QByteArray("\xEF\xBB\xBF" "Connections = file(encrypt=\"true\", key=\"s3cret\"\"x\")\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(Path("secret.vlk").toLocal8Bit().constData(), &st), 0);
    // Only the permission bits are compared, so file-type bits in st_mode do not matter.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// After the first save names the file, a second Save writes there without opening another dialog,
// so exactly one dialog call is recorded.
TEST_F(BuilderDocumentTest, SaveAsksForANameOnceThenWritesThere) {
    Edit();
    FDialogs.FileAnswers.push_back({Path("a.vlk")});
    ASSERT_TRUE(FDocument.Save());
    EXPECT_EQ(CallKinds(), Kinds{"save"});
    EXPECT_EQ(FDialogs.Calls[0].Caption, QStringLiteral("Save Configuration File"));
    EXPECT_FALSE(FDocument.Modified());
    EXPECT_TRUE(FDocument.AlreadySaved());
    EXPECT_EQ(FDocument.FileName(), Path("a.vlk"));
    EXPECT_EQ(Read(Path("a.vlk")), QByteArray("\xEF\xBB\xBF" "Enabled = True\r\n"));

    TVlConfigurationValues values = FDocument.Values();
    values.Enabled = false;
    FDocument.SetValues(values);
    ASSERT_TRUE(FDocument.Save());
    EXPECT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(Read(Path("a.vlk")), QByteArray("\xEF\xBB\xBF" "Enabled = False\r\n"));
}

TEST_F(BuilderDocumentTest, CancelledSaveAsChangesNothing) {
    Edit();
    // No file answer is queued, so the dialog counts as cancelled and SaveAs returns false.
    EXPECT_FALSE(FDocument.SaveAs());
    EXPECT_TRUE(FDocument.Modified());
    EXPECT_FALSE(FDocument.AlreadySaved());
    EXPECT_EQ(Text(FDocument.FileName()), "Unnamed.vlk");
}

TEST_F(BuilderDocumentTest, FailedSaveKeepsTheStateAndSaysWhy) {
    Edit();
    // The folder does not exist, so the write fails, and the error message carries the system
    // reason.
    FDialogs.FileAnswers.push_back({Path("missing/folder/a.vlk")});
    EXPECT_FALSE(FDocument.Save());
    EXPECT_TRUE(FDocument.Modified());
    EXPECT_FALSE(FDocument.AlreadySaved());
    EXPECT_EQ(Text(FDocument.FileName()), "Unnamed.vlk");
    ASSERT_EQ(CallKinds(), (Kinds{"save", "message"}));
    EXPECT_EQ(FDialogs.Calls[1].Type, inhouse::mtError);
    EXPECT_TRUE(FDialogs.Calls[1].Message.startsWith(QStringLiteral("Cannot write file \"")));
    EXPECT_TRUE(FDialogs.Calls[1].Message.contains(QStringLiteral("No such file or directory")));

    // Saved once, a later failure keeps the name and the flag.
    FDialogs.FileAnswers.push_back({Path("b.vlk")});
    ASSERT_TRUE(FDocument.SaveAs());
    // Mode 0500 leaves the folder unwritable. The mode is restored before the checks so that the
    // fixture can still remove the folder.
    ASSERT_EQ(::chmod(FFolder.path().toLocal8Bit().constData(), 0500), 0);
    Edit();
    const bool saved = FDocument.Save();
    ::chmod(FFolder.path().toLocal8Bit().constData(), 0700);
    // Root ignores permission bits, so under root the save may succeed and these checks are
    // skipped.
    if (::geteuid() != 0) {
        EXPECT_FALSE(saved);
        EXPECT_TRUE(FDocument.Modified());
    }
    EXPECT_EQ(FDocument.FileName(), Path("b.vlk"));
}

TEST_F(BuilderDocumentTest, TheSaveQuestion) {
    // Answer, file name of the save dialog (empty: cancelled), whether the configuration
    // is replaced, whether a file was written.
    struct Case {
        // Cancel keeps the configuration. No discards it. Yes with a cancelled save dialog keeps
        // it. Yes with a file name saves and then replaces it.
        inhouse::TModalResult answer;
        bool giveName;
        bool replaced;
    } cases[] = {
        {inhouse::mrCancel, false, false},
        {inhouse::mrNo, false, true},
        {inhouse::mrYes, false, false}, // the save was cancelled
        {inhouse::mrYes, true, true},
    };
    for (const Case& c : cases) {
        TScriptedDialogs dialogs;
        TVlBuilderDocument document;
        TVlConfigurationValues values;
        values.AppName = QStringLiteral("App");
        document.SetValues(values);
        dialogs.Answers.push_back(c.answer);
        if (c.giveName) {
            dialogs.FileAnswers.push_back({Path("q.vlk")});
        }
        EXPECT_EQ(document.CloseConfiguration(), c.replaced) << c.answer;
        // Setting AppName is the unsaved change, so an empty AppName shows that a new
        // configuration replaced it.
        EXPECT_EQ(document.Values().AppName.isEmpty(), c.replaced) << c.answer;
        ASSERT_FALSE(dialogs.Calls.empty());
        EXPECT_EQ(Text(dialogs.Calls[0].Kind), "askYesNoCancel");
        EXPECT_EQ(Text(dialogs.Calls[0].Message), "Save changes to Varlo configuration file?");
        EXPECT_EQ(dialogs.Calls[0].Type, inhouse::mtConfirmation);
    }
    // Without changes nothing is asked.
    TScriptedDialogs dialogs;
    TVlBuilderDocument document;
    // A fresh, unchanged document closes without asking anything.
    EXPECT_TRUE(document.CloseConfiguration());
    EXPECT_TRUE(dialogs.Calls.empty());
}

TEST_F(BuilderDocumentTest, OpenAsksFirstAndAFailedSaveOpensNothing) {
    const QString other = Write("\xEF\xBB\xBF" "AppName = Other\r\n", QStringLiteral("other.vlk"));
    Edit();
    FDialogs.FileAnswers.push_back({other});
    FDialogs.Answers.push_back(inhouse::mrYes);
    FDialogs.FileAnswers.push_back({Path("missing/x.vlk")});
    // The open dialog comes first, then the question about unsaved changes. The Yes answer leads
    // to a save in a missing folder, which fails, so nothing is opened and the edit stays.
    FDocument.OpenCommand();
    EXPECT_EQ(CallKinds(), (Kinds{"open", "askYesNoCancel", "save", "message"}));
    EXPECT_EQ(FDialogs.Calls[0].Caption, QStringLiteral("Load Configuration File"));
    EXPECT_EQ(FDocument.Values().Enabled, true);
    EXPECT_TRUE(FDocument.Modified());

    FDialogs.Answers.push_back(inhouse::mrNo);
    // Answering No discards the edit. The opened file's values replace everything, Enabled is left
    // unset, and the document counts as saved under that name.
    FDocument.OpenWithQuestion(other);
    EXPECT_EQ(Text(FDocument.Values().AppName), "Other");
    EXPECT_FALSE(FDocument.Values().Enabled.has_value());
    EXPECT_FALSE(FDocument.Modified());
    EXPECT_TRUE(FDocument.AlreadySaved());
    EXPECT_EQ(FDocument.FileName(), other);
}

TEST_F(BuilderDocumentTest, FailedOpenLeavesANewConfiguration) {
    const QString bad = Write("Connections = foo()\r\nSession.Main.Level = Error\r\n");
    Edit();
    FDocument.AddSession(std::make_unique<TVlSessionInfo>("Old"));
    // An unknown protocol makes the open fail with one error message. The old session and edit are
    // gone, leaving a new, empty, unnamed configuration.
    EXPECT_FALSE(RunCommand([&] { FDocument.OpenFile(bad); }));
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(Text(FDialogs.Calls[0].Message), "Protocol \"foo\" unknown");
    EXPECT_EQ(FDocument.ConnectionCount(), 0u);
    EXPECT_EQ(FDocument.SessionCount(), 0u);
    EXPECT_FALSE(FDocument.Modified());
    EXPECT_FALSE(FDocument.AlreadySaved());
    EXPECT_EQ(Text(FDocument.FileName()), "Unnamed.vlk");
    EXPECT_EQ(Text(FDocument.PreviewText()), "");
}

TEST_F(BuilderDocumentTest, OpenFillsTheGeneralValues) {
    // Keys are matched without case, level = loud reads as lvMessage, and the 0x prefix is dropped
    // from the color. The connection options show only the non-default port.
    const QString file = Write("enabled = false\r\nappname = Shop\r\nlevel = loud\r\ndefaultlevel = error\r\n"
                               "sessiondefaults.active = true\r\nsessiondefaults.color = 0x0000ff\r\n"
                               "Connections = tcp(port=\"4229\")\r\nSession.Db.Active = False\r\n");
    FDocument.OpenFile(file);
    const TVlConfigurationValues& v = FDocument.Values();
    EXPECT_EQ(v.Enabled, false);
    EXPECT_EQ(Text(v.AppName), "Shop");
    EXPECT_EQ(v.Level, lvMessage);
    EXPECT_EQ(v.DefaultLevel, lvError);
    EXPECT_EQ(v.SessionDefaultsActive, true);
    EXPECT_EQ(Text(v.SessionDefaultsColor), "0000ff");
    EXPECT_EQ(Text(FDocument.ConnectionProtocol(0)), "tcp");
    EXPECT_EQ(Text(FDocument.ConnectionOptions(0)), R"(port="4229")");
    EXPECT_EQ(FDocument.Session(0).Name(), "Db");
    EXPECT_FALSE(FDocument.Modified());
}

TEST_F(BuilderDocumentTest, DeleteAsksAndSelectsTheRowBefore) {
    for (int i = 0; i < 3; ++i) {
        FDocument.AddConnection(std::make_unique<TVlPipeProtocolStub>());
    }
    // No answer is queued, so the question gets No: nothing is deleted and the selection stays at
    // 1.
    EXPECT_EQ(FDocument.DeleteConnection(1), 1); // No
    EXPECT_EQ(FDocument.ConnectionCount(), 3u);
    EXPECT_EQ(Text(FDialogs.Calls[0].Message), "Really delete the selected connection?");
    FDialogs.Answers = {inhouse::mrYes, inhouse::mrYes, inhouse::mrYes};
    // Deleting the last of three rows selects the one before it. Deleting the only row left
    // returns -1.
    EXPECT_EQ(FDocument.DeleteConnection(2), 1);
    EXPECT_EQ(FDocument.DeleteConnection(0), 0);
    EXPECT_EQ(FDocument.DeleteConnection(0), -1);
    EXPECT_EQ(FDocument.ConnectionCount(), 0u);
    EXPECT_FALSE(FDocument.PreviewText().contains(QStringLiteral("Connections")));

    FDocument.AddSession(std::make_unique<TVlSessionInfo>("Main"));
    FDialogs.Answers = {inhouse::mrYes};
    EXPECT_EQ(FDocument.DeleteSession(0), -1);
    EXPECT_EQ(Text(FDialogs.Calls.back().Message), "Really delete the selected session?");
    // With no sessions left, no question is asked and 0 is returned.
    EXPECT_EQ(FDocument.DeleteSession(0), 0); // nothing selected that exists
}

TEST_F(BuilderDocumentTest, SessionNamesCompareWithoutCase) {
    FDocument.AddSession(std::make_unique<TVlSessionInfo>("Main"));
    // Comparison ignores case, so MAIN collides with Main.
    EXPECT_FALSE(FDocument.SessionNameAvailable(QStringLiteral("MAIN")));
    EXPECT_TRUE(FDocument.SessionNameAvailable(QStringLiteral("Db")));
}

// General disables every action. On the other two pages, Add is always enabled, while Edit and
// Delete need a selected row of that page's kind.
TEST(BuilderActionsTest, EnablingFollowsThePageAndTheSelection) {
    struct Case {
        TVlBuilderPage page;
        bool connection;
        bool session;
        TVlActionState expected;
    } cases[] = {
        {bpGeneral, true, true, {}},
        {bpConnections, false, true, {true, false, false, false, false, false}},
        {bpConnections, true, true, {true, true, true, false, false, false}},
        {bpSessions, true, false, {false, false, false, true, false, false}},
        {bpSessions, true, true, {false, false, false, true, true, true}},
    };
    for (const Case& c : cases) {
        const TVlActionState s = ActionStateFor(c.page, c.connection, c.session);
        const TVlActionState& e = c.expected;
        EXPECT_EQ((std::array{s.AddConnection, s.EditConnection, s.DeleteConnection, s.AddSession, s.EditSession,
                              s.DeleteSession}),
                  (std::array{e.AddConnection, e.EditConnection, e.DeleteConnection, e.AddSession, e.EditSession,
                              e.DeleteSession}))
            << c.page;
    }
    // Pages wrap around both ways over three pages: 2+1 gives 0, and 0-1 gives 2.
    EXPECT_EQ(WrapPage(2, 1), 0);
    EXPECT_EQ(WrapPage(0, -1), 2);
    EXPECT_EQ(WrapPage(1, 1), 2);
}

} // namespace
