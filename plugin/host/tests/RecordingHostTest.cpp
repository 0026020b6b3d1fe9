// Loads the real plug-in library with dlopen into a host that records what the plug-in
// registers and does: menus, key bindings, an editor buffer with an undo counter, messages.
#include "WidgetTestApp.h"

#include "VlIdeServices.h"

#include <inhouse/OstrelDialogsUnit.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <map>

using namespace varlo::plugin;

namespace {

using TEntry = bool (*)(IVlIdeServices*, void*, TVlTerminateProc*);

// Opens the library only once, through a function-local static, so it stays loaded for the whole
// test run and every Load shares its state. If opening fails, a failure is recorded and null is
// returned. Otherwise the result is the looked-up entry symbol cast to TEntry.
TEntry Entry() {
    static void* library = dlopen(VARLO_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    return library == nullptr ? nullptr : reinterpret_cast<TEntry>(dlsym(library, "INITWIZARD0001"));
}

// Reads a file from the data folder into a std::string. If the file can't be opened, the failure
// names the file and the text read is empty.
std::string Fixture(const char* name) {
    QFile file(QStringLiteral(VARLO_PLUGIN_DATA_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

// One key binding as the plug-in hands it over. Press matches on ShortCut, and the first test maps
// ShortCut to MenuItem.
struct TBinding {
    std::string ShortCut;
    std::function<bool()> Handler;
    std::string MenuItem;
};

// One object plays the IDE services, the open module, its editor and the key-binding sink, so
// CurrentModule and GetModuleFileEditor can hand back this. Each registration is recorded in
// public fields the tests read. The handles 7, 3 and 11 are checked again on removal, so the
// plug-in must pass back exactly what it was given.
class TRecordingHost : public IVlIdeServices, public IVlModule, public IVlSourceEditor, public IVlKeyBindingServices {
public:
    // Services
    int32_t AddWizard(IVlWizard* wizard) override {
        // A failing registration stores nothing, so the failure test can check that no wizard
        // remains.
        if (FailWizard)
            return -1;
        Wizard = wizard;
        return 7;
    }
    void RemoveWizard(int32_t index) override {
        EXPECT_EQ(index, 7);
        Wizard = nullptr;
    }
    int32_t AddKeyboardBinding(IVlKeyboardBinding* binding) override {
        if (FailBinding)
            return -1;
        // The names are recorded first. BindKeyboard then calls AddKeyBinding on this host
        // synchronously, so Bindings is filled before the handle is returned.
        BindingName = binding->GetName();
        BindingDisplayName = binding->GetDisplayName();
        binding->BindKeyboard(*this);
        return 3;
    }
    void RemoveKeyboardBinding(int32_t index) override {
        EXPECT_EQ(index, 3);
        // Removal drops every binding at once, which lets the termination test expect an empty
        // list.
        Bindings.clear();
    }
    // The five default captions put "Tools" at index 3, the index the first test expects the
    // plug-in to insert at.
    std::vector<std::string> MainMenuCaptions() override { return Captions; }
    int32_t InsertMenu(int32_t index, const TVlMenu& menu) override {
        if (FailMenu)
            return -1;
        MenuIndex = index;
        // The menu is kept by value, and Click later runs the OnClick handlers of this copy.
        Menu = menu;
        HasMenu = true;
        return 11;
    }
    void RemoveMenu(int32_t handle) override {
        EXPECT_EQ(handle, 11);
        HasMenu = false;
        Menu = {};
    }
    // An empty Path means no module is open, so commands find nothing to work on.
    IVlModule* CurrentModule() override { return Path.empty() ? nullptr : this; }
    inhouse::IOstrelDialogs& Messages() override { return Dialogs; }
    // Module
    std::string FileName() override { return Path; }
    std::vector<std::string> IncludeFolders() override { return Folders; }
    int32_t GetModuleFileCount() override { return 2; }
    // Two files are reported, but only index 1 yields an editor; index 0 gives null.
    IVlSourceEditor* GetModuleFileEditor(int32_t index) override { return index == 1 ? this : nullptr; }
    // Editor
    int32_t GetText(int32_t position, char* buffer, int32_t count) override {
        // Every call is counted, including those past the end, so a test can tell whether a
        // command read the buffer at all.
        ++Reads;
        // A position at or past the end returns 0, which tells a reader that nothing more is
        // there.
        if (position < 0 || static_cast<size_t>(position) >= Buffer.size())
            return 0;
        // The copy is clipped to what remains: a 10-byte buffer read at position 8 with count 5
        // copies min(5, 2) = 2 bytes. No terminating null is written.
        const size_t n = std::min(static_cast<size_t>(count), Buffer.size() - static_cast<size_t>(position));
        std::memcpy(buffer, Buffer.data() + position, n);
        return static_cast<int32_t>(n);
    }
    void ReplaceAll(const std::string& utf8) override {
        // Each write saves the previous text first, so Undo.size() counts writes and UndoLast can
        // step back through them.
        Undo.push_back(Buffer);
        Buffer = utf8;
    }
    bool CursorPos(int32_t& line, int32_t& column) override {
        // Lines are 1-based, as the tests set them: the index of the line in the split text plus
        // one.
        line = CursorLine;
        column = CursorColumn;
        return true;
    }
    // Key bindings
    void AddKeyBinding(const std::string& shortCut, std::function<bool()> handler, const std::string& menuItemName) override {
        // Bindings are kept in registration order. A repeated shortcut is kept twice, and Press
        // uses the first.
        Bindings.push_back({shortCut, std::move(handler), menuItemName});
    }

    // Runs the first item with this name. An unknown name is recorded as a test failure.
    void Click(const std::string& name) {
        for (const TVlMenuEntry& e : Menu.Items) {
            if (e.Name == name) {
                e.OnClick();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << name;
    }
    // Returns whatever the handler returns. An unknown shortcut is recorded as a failure and
    // yields false.
    bool Press(const std::string& shortCut) {
        for (const TBinding& b : Bindings) {
            if (b.ShortCut == shortCut)
                return b.Handler();
        }
        ADD_FAILURE() << "no binding " << shortCut;
        return false;
    }
    // Undo must not be empty here, because back() on an empty vector is undefined.
    void UndoLast() {
        Buffer = Undo.back();
        Undo.pop_back();
    }

    bool FailWizard = false, FailBinding = false, FailMenu = false;
    std::vector<std::string> Captions{"File", "Edit", "Search", "Tools", "Help"};
    IVlWizard* Wizard = nullptr;
    std::string BindingName, BindingDisplayName;
    std::vector<TBinding> Bindings;
    TVlMenu Menu;
    bool HasMenu = false;
    int32_t MenuIndex = -1;
    // The default path ends in .pas, so commands run on the buffer without a test setting Path.
    std::string Path = "/src/Shapes.pas";
    std::vector<std::string> Folders;
    std::string Buffer;
    std::vector<std::string> Undo;
    int Reads = 0;
    int32_t CursorLine = 1, CursorColumn = 1;
    // Records every message the plug-in shows in Calls, with its Type and Message.
    inhouse::TScriptedDialogs Dialogs;
};

class RecordingHost : public ::testing::Test {
protected:
    // WidgetTestApp provides the application that the dialogs and timers need. Each fixture gets a
    // fresh temporary folder and points the config variable at it, so options written by one test
    // never reach another.
    void SetUp() override {
        WidgetTestApp();
        ASSERT_TRUE(FConfig.isValid());
        qputenv("XDG_CONFIG_HOME", FConfig.path().toLocal8Bit());
        qputenv("VARLO_INSTALL_PATH", FConfig.path().toLocal8Bit()); // holds no programs
    }
    void TearDown() override {
        // Terminates a registration the test left behind, so the next test starts with the plug-in
        // unregistered.
        if (FTerminate != nullptr)
            FTerminate();
        qunsetenv("VARLO_INSTALL_PATH");
    }
    bool Load() {
        TEntry entry = Entry();
        // The entry receives the host and fills FTerminate, which TearDown and the tests call
        // later.
        return entry != nullptr && entry(&FHost, nullptr, &FTerminate);
    }
    // Options as the plug-in reads them: without the uses clause unless a test wants it.
    void WriteOptions(const char* body) {
        // Tests write this file before Load, under the temporary config folder.
        QDir().mkpath(FConfig.filePath(QStringLiteral("Varlo/Tavrin/IdePlugins")));
        QFile file(FConfig.filePath(QStringLiteral("Varlo/Tavrin/IdePlugins/Pellan.ini")));
        // ASSERT_TRUE here only returns from WriteOptions, so the test itself goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
    }

    QTemporaryDir FConfig;
    TRecordingHost FHost;
    TVlTerminateProc FTerminate = nullptr;
};

TEST_F(RecordingHost, RegistersWizardMenuAndSixBindingsAndTerminationRemovesThem) {
    ASSERT_TRUE(Load());
    ASSERT_NE(FHost.Wizard, nullptr);
    EXPECT_EQ(FHost.Wizard->GetIDString(), "Ostrel.Varlo.IDEPlugin");
    EXPECT_EQ(FHost.Wizard->GetName(), "Varlo Pellan IDE Plugin");
    EXPECT_TRUE(FHost.Wizard->GetState());
    EXPECT_EQ(FHost.BindingDisplayName, "Varlo IDE Plugin");
    EXPECT_EQ(FHost.BindingName, "Varlo Pellan IDE Plugin");
    EXPECT_EQ(FHost.MenuIndex, 3); // before "Tools"
    EXPECT_EQ(FHost.Menu.Caption, "Varlo");
    std::vector<std::string> names;
    for (const TVlMenuEntry& e : FHost.Menu.Items)
        names.push_back(e.Separator ? "-" : e.Name);
    const std::vector<std::string> expected{
        "VL_InstrumentUnit", "-", "VL_InstrumentCurrentMethod", "VL_UninstrumentCurrentMethod", "-",
        "VL_InstrumentAllMethods", "VL_UninstrumentAllMethods", "VL_UpdateAllMethods", "-", "VL_VarloConsole",
        "VL_VarloConfigurationBuilder", "VL_VarloHelp", "VL_VarloontheWeb", "-", "VL_Options", "VL_AboutVarloPlugin"};
    EXPECT_EQ(names, expected);
    std::map<std::string, std::string> bindings;
    for (const TBinding& b : FHost.Bindings)
        bindings[b.ShortCut] = b.MenuItem;
    const std::map<std::string, std::string> expectedBindings{
        {"Ctrl+Alt+I", "VL_InstrumentUnit"},       {"Ctrl+Alt+N", "VL_InstrumentCurrentMethod"},
        {"Ctrl+Alt+J", "VL_UninstrumentCurrentMethod"}, {"Ctrl+Alt+U", "VL_UpdateAllMethods"},
        {"Ctrl+Alt+A", "VL_InstrumentAllMethods"}, {"Ctrl+Alt+X", "VL_UninstrumentAllMethods"}};
    EXPECT_EQ(bindings, expectedBindings);
    EXPECT_EQ(FHost.Bindings.size(), 6u);

    FTerminate();
    // Cleared so TearDown doesn't terminate a second time. The reload below sets it again, and
    // TearDown ends that registration.
    FTerminate = nullptr;
    EXPECT_EQ(FHost.Wizard, nullptr);
    EXPECT_TRUE(FHost.Bindings.empty());
    EXPECT_FALSE(FHost.HasMenu);
    EXPECT_TRUE(Load()) << "loads again after termination";
}

TEST_F(RecordingHost, FailedRegistrationLeavesNothingRegistered) {
    // Each pass uses a fresh host with exactly one failing registration: menu on pass 0, wizard on
    // pass 1, key binding on pass 2.
    for (int failing = 0; failing < 3; ++failing) {
        TRecordingHost host;
        host.FailMenu = failing == 0;
        host.FailWizard = failing == 1;
        host.FailBinding = failing == 2;
        TVlTerminateProc terminate = nullptr;
        EXPECT_FALSE(Entry()(&host, nullptr, &terminate)) << failing;
        EXPECT_FALSE(host.HasMenu) << failing;
        EXPECT_EQ(host.Wizard, nullptr) << failing;
        EXPECT_TRUE(host.Bindings.empty()) << failing;
        // A terminate procedure is handed out even when loading fails.
        ASSERT_NE(terminate, nullptr);
        terminate(); // harmless after a failure
    }
    EXPECT_TRUE(Load()) << "a later registration succeeds";
}

TEST_F(RecordingHost, InstrumentAllWritesOneUndoStepAndUninstrumentRestoresTheText) {
    // The uses clause is turned off so that uninstrumenting can be compared byte for byte with the
    // fixture.
    WriteOptions("[Settings]\nInstrumentUses=0\n");
    ASSERT_TRUE(Load());
    const std::string original = Fixture("Shapes.pas");
    FHost.Buffer = original;
    FHost.Click("VL_InstrumentAllMethods");
    // The whole file is written once, as a single undo step.
    ASSERT_EQ(FHost.Undo.size(), 1u);
    EXPECT_NE(FHost.Buffer.find("VlMain.EnterMethod(Self, 'Create');"), std::string::npos);
    EXPECT_NE(FHost.Buffer.find("VlMain.LeaveMethod('Twice');"), std::string::npos);
    EXPECT_EQ(FHost.Buffer.substr(FHost.Buffer.size() - 5), "end.\n") << "the last characters stay";
    const std::string instrumented = FHost.Buffer;

    FHost.Press("Ctrl+Alt+U"); // update: nothing to change, nothing written
    EXPECT_EQ(FHost.Undo.size(), 1u);
    FHost.Press("Ctrl+Alt+A"); // already instrumented: the same text is not written again
    EXPECT_EQ(FHost.Undo.size(), 1u);

    FHost.Press("Ctrl+Alt+X");
    // The second write restores the fixture exactly. The two UndoLast calls then walk back through
    // both saved texts.
    ASSERT_EQ(FHost.Undo.size(), 2u);
    EXPECT_EQ(FHost.Buffer, original);
    FHost.UndoLast();
    EXPECT_EQ(FHost.Buffer, instrumented);
    FHost.UndoLast();
    EXPECT_EQ(FHost.Buffer, original);
    EXPECT_TRUE(FHost.Dialogs.Calls.empty());
}

TEST_F(RecordingHost, CurrentMethodCommandsTouchOnlyTheRoutineAtTheCursor) {
    WriteOptions("[Settings]\nInstrumentUses=0\n");
    ASSERT_TRUE(Load());
    const std::string original = Fixture("Shapes.pas");
    FHost.Buffer = original;
    // The line of "Result := A * 2;" inside Twice.
    const QStringList lines = QString::fromStdString(original).split(u'\n');
    // indexOf gives -1 when the line is missing, which becomes 0 and is caught by the ASSERT
    // below.
    FHost.CursorLine = static_cast<int32_t>(lines.indexOf(QStringLiteral("    Result := A * 2;"))) + 1;
    ASSERT_GT(FHost.CursorLine, 0);
    FHost.CursorColumn = 5;
    FHost.Press("Ctrl+Alt+N");
    ASSERT_EQ(FHost.Undo.size(), 1u);
    EXPECT_NE(FHost.Buffer.find("VlMain.EnterMethod('Twice');"), std::string::npos);
    EXPECT_EQ(FHost.Buffer.find("EnterMethod(Self"), std::string::npos) << "no other routine changed";
    FHost.Press("Ctrl+Alt+J");
    EXPECT_EQ(FHost.Buffer, original);
}

TEST_F(RecordingHost, UsesClauseGetsTheUnitsOfTheProjectType) {
    // Without InstrumentUses=0 the uses clause is changed, and the units follow the project type.
    WriteOptions("[Settings]\nProjectType=fmx\n");
    ASSERT_TRUE(Load());
    FHost.Buffer = Fixture("Shapes.pas");
    FHost.Click("VL_InstrumentAllMethods");
    EXPECT_NE(FHost.Buffer.find("SysUtils, Classes, Varlo.FMX.VlAuto, Varlo.FMX;"), std::string::npos);
}

// The uses clause in an included file: no second clause, and the user is told in a message.
// The included file is looked for beside the module and in the folders the host names: there it
// holds the clause with the units, so nothing is added and nothing said; where it can't be read,
// nothing is added and the user is told.
TEST_F(RecordingHost, AUsesClauseInAnIncludedFileIsLeftAndTheUserIsTold) {
    // No include folders are set and the module's folder doesn't exist, so the included file can't
    // be read.
    ASSERT_TRUE(Load());
    FHost.Path = "/src/IncUses.pas";
    FHost.Buffer = Fixture("IncUses.pas");
    FHost.Click("VL_InstrumentAllMethods");
    ASSERT_EQ(FHost.Undo.size(), 1u);
    EXPECT_EQ(FHost.Buffer.find("Varlo.VCL"), std::string::npos);
    EXPECT_NE(FHost.Buffer.find("VlMain.EnterMethod(Self, 'Step');"), std::string::npos);
    ASSERT_EQ(FHost.Dialogs.Calls.size(), 1u);
    EXPECT_EQ(FHost.Dialogs.Calls[0].Type, inhouse::mtWarning);
    EXPECT_EQ(
        FHost.Dialogs.Calls[0].Message,
        QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses clause: the file "
                       "that {$include IncUses.inc} includes could not be read, and the clause may stand "
                       "there. Add them where it stands."));

    // "/nowhere" is tried first and the data folder second. The buffer is reset and the messages
    // cleared so the second run is judged alone.
    FHost.Folders = {"/nowhere", VARLO_PLUGIN_DATA_DIR};
    FHost.Buffer = Fixture("IncUses.pas");
    FHost.Dialogs.Calls.clear();
    FHost.Click("VL_InstrumentAllMethods");
    EXPECT_EQ(FHost.Buffer.find("Varlo.VCL"), std::string::npos);
    // The streamed message is only evaluated when the check fails, so Calls[0] is only read when a
    // message exists.
    EXPECT_TRUE(FHost.Dialogs.Calls.empty()) << FHost.Dialogs.Calls[0].Message.toStdString();
}

TEST_F(RecordingHost, ReadingKeepsTheLastCharactersAndACharacterSplitBetweenPieces) {
    WriteOptions("[Settings]\nInstrumentUses=0\n");
    ASSERT_TRUE(Load());
    // The header is 36 bytes, ending in "{". The x filler brings the text to 32,766 bytes, which
    // places the two-byte character at indices 32,766 and 32,767. The y filler then reaches 39,960
    // bytes, and the 30-byte tail closes the brace comment, giving 39,990 bytes.
    std::string text = "unit Big;\ninterface\nimplementation\n{";
    text += std::string(32766 - text.size(), 'x'); // bytes 32,767 and 32,768 are the 'ü'
    text += "\xC3\xBC";
    text += std::string(40000 - text.size() - 40, 'y');
    text += "}\nprocedure P;\nbegin\nend;\nend.";
    FHost.Buffer = text;
    FHost.Click("VL_InstrumentAllMethods");
    ASSERT_EQ(FHost.Undo.size(), 1u);
    // The only change comes after the comment, so the character keeps its offset.
    EXPECT_EQ(FHost.Buffer.substr(32766, 2), "\xC3\xBC");
    EXPECT_EQ(FHost.Buffer.substr(FHost.Buffer.size() - 4), "end.");
    EXPECT_NE(FHost.Buffer.find("VlMain.EnterMethod('P');"), std::string::npos);
}

TEST_F(RecordingHost, InvalidUtf8FailsTheCommandWithAMessageAndWritesNothing) {
    ASSERT_TRUE(Load());
    // A byte 0xFF inside a comment makes the whole text invalid UTF-8.
    FHost.Buffer = Fixture("Shapes.pas") + "\n{ \xFF }";
    const std::string before = FHost.Buffer;
    FHost.Click("VL_InstrumentAllMethods");
    EXPECT_EQ(FHost.Buffer, before);
    EXPECT_TRUE(FHost.Undo.empty());
    ASSERT_EQ(FHost.Dialogs.Calls.size(), 1u);
    EXPECT_EQ(FHost.Dialogs.Calls[0].Message, QStringLiteral("The source isn't valid UTF-8; nothing was changed."));
}

TEST_F(RecordingHost, CommandsNeedASourceModule) {
    ASSERT_TRUE(Load());
    FHost.Buffer = Fixture("Shapes.pas");
    // An empty path gives no current module, and the other two extensions aren't source. The
    // handler still reports true, but nothing is read or written.
    for (const char* name : {"", "/src/Form.dfm", "/src/readme.txt"}) {
        FHost.Path = name;
        EXPECT_TRUE(FHost.Press("Ctrl+Alt+A"));
        EXPECT_TRUE(FHost.Undo.empty()) << name;
        EXPECT_EQ(FHost.Reads, 0) << name;
    }
    // Free Pascal's units and programs as well as the IDE's own kinds.
    for (const char* name : {"/src/Project.DPR", "/src/shapes.pp", "/src/tool.lpr", "/src/Unit1.pas"}) {
        FHost.Path = name;
        // Reads is never reset, so each path is compared with the count before its own command.
        const int before = FHost.Reads;
        FHost.Press("Ctrl+Alt+A");
        EXPECT_GT(FHost.Reads, before) << name;
    }
}

TEST_F(RecordingHost, ACommandWhileAnotherRunsDoesNothing) {
    WriteOptions("[Settings]\nInstrumentUses=0\n");
    ASSERT_TRUE(Load());
    const std::string original = Fixture("Shapes.pas");
    FHost.Buffer = original;
    int reentered = 0;
    // Runs while the progress window lets events through.
    QTimer::singleShot(0, [&] {
        ++reentered;
        FHost.Press("Ctrl+Alt+X");
        FHost.Press("Ctrl+Alt+A");
    });
    FHost.Click("VL_InstrumentAllMethods");
    EXPECT_EQ(reentered, 1);
    EXPECT_EQ(FHost.Undo.size(), 1u);
    EXPECT_EQ(FHost.Undo[0], original);
}

TEST_F(RecordingHost, StartingAMissingProgramShowsItsMessage) {
    ASSERT_TRUE(Load());
    FHost.Click("VL_VarloConsole");
    FHost.Click("VL_VarloConfigurationBuilder");
    ASSERT_EQ(FHost.Dialogs.Calls.size(), 2u);
    EXPECT_EQ(FHost.Dialogs.Calls[0].Message, QStringLiteral("Couldn't launch the Varlo Console."));
    EXPECT_EQ(FHost.Dialogs.Calls[1].Message, QStringLiteral("Couldn't launch the Varlo Configuration Builder."));
}

// Answers the modal dialog that a command opens, once it is up.
void WhenModal(std::function<void(QWidget*)> answer, int tries = 1000) {
    // Reposts itself to the event loop until a modal widget is up, for at most the given number of
    // tries. If none appears, the answer is never run.
    QTimer::singleShot(0, [answer, tries] {
        if (QWidget* modal = QApplication::activeModalWidget())
            answer(modal);
        else if (tries > 0)
            WhenModal(answer, tries - 1);
    });
}

TEST_F(RecordingHost, InstrumentUnitChangesTheRoutinesCheckedInTheDialog) {
    WriteOptions("[Settings]\nInstrumentUses=0\n");
    ASSERT_TRUE(Load());
    FHost.Buffer = Fixture("Shapes.pas");
    QString rootText;
    WhenModal([&](QWidget* modal) {
        auto* tree = modal->findChild<QTreeWidget*>(QStringLiteral("vstFunctions"));
        // This ASSERT only leaves the lambda; the write checks after Press then fail.
        ASSERT_NE(tree, nullptr);
        QTreeWidgetItem* root = tree->topLevelItem(0);
        // The root row shows the unit's name, and its first child holds the routines.
        rootText = root->text(0);
        QTreeWidgetItem* functions = root->child(0);
        for (int i = 0; i < functions->childCount(); ++i) {
            if (functions->child(i)->text(0) == u"Twice")
                functions->child(i)->setCheckState(0, Qt::Checked);
        }
        modal->findChild<QAbstractButton*>(QStringLiteral("btnChange"))->click();
    });
    FHost.Press("Ctrl+Alt+I");
    EXPECT_EQ(rootText, QStringLiteral("Shapes"));
    ASSERT_EQ(FHost.Undo.size(), 1u);
    EXPECT_NE(FHost.Buffer.find("VlMain.EnterMethod('Twice');"), std::string::npos);
    EXPECT_EQ(FHost.Buffer.find("EnterMethod(Self"), std::string::npos);

    // Cancelling the dialog must leave the buffer and the undo list as they are.
    WhenModal([](QWidget* modal) { modal->findChild<QAbstractButton*>(QStringLiteral("btnCancel"))->click(); });
    FHost.Press("Ctrl+Alt+I");
    EXPECT_EQ(FHost.Undo.size(), 1u) << "cancelled: nothing written";
}

TEST_F(RecordingHost, AskedSessionNameGoesIntoTheCalls) {
    WriteOptions("[Settings]\nInstrumentUses=0\nAskForSessionName=1\n");
    ASSERT_TRUE(Load());
    FHost.Buffer = Fixture("Shapes.pas");
    int asked = 0;
    WhenModal([&](QWidget* modal) {
        ++asked;
        // The spaces around the name must be trimmed, as the expected "Haupt." shows.
        modal->findChild<QLineEdit*>(QStringLiteral("edtSessionName"))->setText(QStringLiteral(" Haupt "));
        modal->findChild<QAbstractButton*>(QStringLiteral("btnOK"))->click();
    });
    FHost.Click("VL_InstrumentAllMethods");
    EXPECT_EQ(asked, 1);
    EXPECT_NE(FHost.Buffer.find("Haupt.EnterMethod('Twice');"), std::string::npos);
    // The entered name replaces the default prefix in every call.
    EXPECT_EQ(FHost.Buffer.find("VlMain."), std::string::npos);
}

} // namespace
