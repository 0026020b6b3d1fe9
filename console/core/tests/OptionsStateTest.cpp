// The options dialog's logic: its pages filled from the settings, the checks of OK, and
// applying the result to the settings, the autostart entry and the servers.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "console/AutostartUnit.h"
#include "console/ConfigUnit.h"
#include "console/OptionsStateUnit.h"
#include "console/SharedQuestionsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "varlo/VlDateTimeFormat.h"

using namespace console;

namespace {

// Records what the options asked of the main window.
struct TFakeTarget : IOptionsTarget {
    // Both servers report as enabled unless a case turns them off. The counters below record each
    // call Apply makes on the window.
    bool TcpOn = true, PipeOn = true;
    int TcpClients = 0, PipeClients = 0;
    int TcpRestarts = 0, PipeRestarts = 0, FontApplies = 0, StyleReloads = 0, Repaints = 0;
    // -1 means Apply never set the tray icon. Otherwise it holds 0 or 1.
    int TrayVisible = -1;
    bool LimitEnabled = false;
    uint32_t Limit = 0;

    void SetTrayIconVisible(bool visible) override { TrayVisible = visible; }
    void SetTcpPacketSizeLimit(bool enabled, uint32_t limit) override {
        LimitEnabled = enabled;
        Limit = limit;
    }
    bool TcpServerEnabled() const override { return TcpOn; }
    int TcpClientCount() const override { return TcpClients; }
    void RestartTcpServer() override { ++TcpRestarts; }
    bool PipeServerEnabled() const override { return PipeOn; }
    int PipeClientCount() const override { return PipeClients; }
    void RestartPipeServer() override { ++PipeRestarts; }
    void ApplyFonts() override { ++FontApplies; }
    void QueueStyleReload() override { ++StyleReloads; }
    void RepaintViews() override { ++Repaints; }
};

// Each test gets a fresh temporary folder holding Config.ini and the autostart folder, so settings
// and the desktop entry never leave it. FDialogs records each dialog shown in Calls and answers
// from Answers.
class OptionsState : public ::testing::Test {
protected:
    // Members are built in declaration order: FDir exists before FConfig and FAutostart take paths
    // inside it, and FState is built from both of those.
    OptionsState()
        : FConfig(FDir.filePath("Config.ini"), FDir.path()),
          FAutostart(FDir.filePath("autostart"), QStringLiteral("/opt/varlo/bin/VarloConsole")),
          FState(FConfig, FAutostart) {}
    // One local address by default. The fonts are given unsorted so tests can see Load sort them.
    void Load(const QStringList& local = {"192.168.1.5"}) { FState.Load(local, {"Mono B", "Mono A"}); }
    TOptionsValues& V() { return FState.Values(); }
    // The settings as the next start reads them.
    std::unique_ptr<TConfigFile> Saved() {
        // A second TConfigFile on the same file shows what Apply wrote to disk, not what FConfig
        // holds in memory.
        auto config = std::make_unique<TConfigFile>(FDir.filePath("Config.ini"), FDir.path());
        config->Load();
        return config;
    }
    QTemporaryDir FDir;
    TConfigFile FConfig;
    TAutostartEntry FAutostart;
    TOptionsState FState;
    TFakeTarget FTarget;
    inhouse::TScriptedDialogs FDialogs;
};

} // namespace

// Stores a value for most pages, then checks that Load turns each into the form value the dialog
// shows.
TEST_F(OptionsState, LoadFillsEveryPageFromTheSettings) {
    FConfig.SetTrayStartMinimized(true);
    FConfig.SetTrayMinimizeInsteadClose(true);
    FConfig.SetIgnoreClear(false);
    FConfig.SetTrayNeverRestore(false);
    FConfig.SetTrayRestoreOnFirstPacket(true);
    FConfig.SetBooleanOption(kDialogsSection, "ClearWatches", false);
    FConfig.SetTimeFormatString("hh:nn");
    FConfig.SaveUtf8Strings(kTimeFormatHistorySection, {"hh:nn", "yyyy"});
    FConfig.SetTcpPort(5000);
    FConfig.SetPipeName("other");
    FConfig.SetFixedFontName("Mono A");
    FConfig.SetFixedFontSize(12);
    FConfig.SetFontAreaState("Viewer_List", true);
    FConfig.SetFollowSystemStyle(false);
    FConfig.SetStyleName("Dark");
    Load();

    EXPECT_TRUE(V().StartMinimized);
    EXPECT_TRUE(V().MinimizeInsteadClose);
    EXPECT_FALSE(V().AutoStart);
    EXPECT_FALSE(V().IgnoreClear);
    EXPECT_EQ(V().RestoreChoice, rsRestoreOnFirstPacket);
    // Six confirmation boxes. Only index 3, whose question ClearWatches is stored false, is off;
    // the others show their default true.
    EXPECT_EQ(V().Confirmations, (std::array<bool, 6>{true, true, true, false, true, true}));
    EXPECT_EQ(V().TimeFormatString, "hh:nn");
    EXPECT_EQ(V().TimeFormatHistory, QStringList({"hh:nn", "yyyy"}));
    // Numbers are kept as text, the way the dialog's edit boxes hold them.
    EXPECT_EQ(V().TcpPort, "5000");
    // No limit was stored, so the default limit shows as text.
    EXPECT_EQ(V().PacketSizeLimit, "2097152");
    EXPECT_EQ(V().PipeName, "other");
    // Sorted, whatever order the font list came in.
    EXPECT_EQ(V().FixedFonts, QStringList({"Mono A", "Mono B"}));
    EXPECT_EQ(V().FixedFontSize, "12");
    // Fourteen font areas in a fixed order. Only Viewer_List was stored; the rest show their
    // defaults, and some can't be changed.
    ASSERT_EQ(V().FontAreas.size(), 14u);
    EXPECT_EQ(V().FontAreas[0].DisplayText, "Binary Viewer");
    EXPECT_TRUE(V().FontAreas[0].Checked); // its default
    EXPECT_TRUE(V().FontAreas[2].Checked); // List Viewer, stored
    EXPECT_FALSE(V().FontAreas[3].Changeable);
    EXPECT_FALSE(V().FollowSystemStyle);
    EXPECT_TRUE(V().DarkTheme);
}

// Ask stored false lets the remembered default decide: true or missing gives always reset, and
// false gives never reset. Ask true or missing means ask again, whatever the default holds.
TEST_F(OptionsState, TheResetChoiceComesFromTheRememberedQuestion) {
    struct TCase {
        int Ask, Default; // -1: not stored
        TResetChoice Expected;
    } cases[] = {
        {-1, -1, rcAskForReset}, {1, 0, rcAskForReset}, {0, -1, rcAlwaysReset},
        {0, 1, rcAlwaysReset},   {0, 0, rcNeverReset},
    };
    for (const TCase& c : cases) {
        // Erasing both sections each round keeps one case's stored values from leaking into the
        // next.
        FConfig.Image().EraseSection(kDialogsSection);
        FConfig.Image().EraseSection(kDialogDefaultsSection);
        if (c.Ask >= 0)
            FConfig.SetBooleanOption(kDialogsSection, "OpenResetDialog", c.Ask);
        if (c.Default >= 0)
            FConfig.SetBooleanOption(kDialogDefaultsSection, "OpenResetDialog", c.Default);
        Load();
        EXPECT_EQ(V().ResetChoice, c.Expected) << c.Ask << " " << c.Default;
    }
}

// Changes at least one value on each page, applies the result, then reads Config.ini anew to see
// what a restart would find.
TEST_F(OptionsState, ApplyWritesEveryPageAndSavesConfigIni) {
    Load();
    V().SingleInstanceOnly = true;
    V().AlwaysShowTrayIcon = true;
    V().ResetChoice = rcNeverReset;
    V().RestoreChoice = rsAlwaysRestore;
    V().Confirmations[0] = false;
    V().TimeUseSystemDefaults = true;
    V().TcpListenOnStartup = false;
    V().PipeListenOnStartup = false;
    V().FixedFontName = "Mono B";
    V().FixedFontSize = "9";
    V().FontAreas[1].Checked = true;
    V().FollowSystemStyle = false;
    V().DarkTheme = true;
    // Apply comes after a passing Check, as OK does it.
    ASSERT_TRUE(FState.Check().Passed());
    // The second argument is the size to fall back to when the typed font size is unusable. A
    // valid "9" is given here, so it is unused.
    FState.Apply(FTarget, 10);

    auto s = Saved();
    EXPECT_TRUE(s->SingleInstanceOnly());
    EXPECT_TRUE(s->TrayAlwaysShow());
    // rcNeverReset is stored as the question switched off with a remembered answer of false.
    EXPECT_FALSE(s->GetBooleanOption(kDialogsSection, "OpenResetDialog", true));
    EXPECT_FALSE(s->GetBooleanOption(kDialogDefaultsSection, "OpenResetDialog", true));
    EXPECT_FALSE(s->TrayNeverRestore());
    EXPECT_FALSE(s->TrayRestoreOnFirstPacket());
    // The three restore flags exclude each other: rsAlwaysRestore sets only the always-restore
    // one.
    EXPECT_TRUE(s->TrayAlwaysRestoreOnPacket());
    // Confirmations[0] maps to ResetConsole. ClearLogEntries, left alone, stays true.
    EXPECT_FALSE(s->GetBooleanOption(kDialogsSection, "ResetConsole", true));
    EXPECT_TRUE(s->GetBooleanOption(kDialogsSection, "ClearLogEntries", false));
    EXPECT_TRUE(s->TimeUseSystemDefaults());
    EXPECT_FALSE(s->TcpListenOnStartup());
    EXPECT_FALSE(s->PipeListenOnStartup());
    EXPECT_EQ(s->FixedFontName(), "Mono B");
    EXPECT_EQ(s->FixedFontSize(), 9);
    EXPECT_TRUE(s->GetFontAreaState("Viewer_Inspector"));
    EXPECT_FALSE(s->FollowSystemStyle());
    EXPECT_EQ(s->StyleName(), "Dark");
    // The tray, fonts, style and views are each updated once on the window.
    EXPECT_EQ(FTarget.TrayVisible, 1);
    EXPECT_EQ(FTarget.FontApplies, 1);
    EXPECT_EQ(FTarget.StyleReloads, 1);
    EXPECT_EQ(FTarget.Repaints, 1);
    EXPECT_EQ(FTarget.TcpRestarts + FTarget.PipeRestarts, 0); // nothing of theirs changed
    // No question was needed, since nothing that forces a restart changed.
    EXPECT_TRUE(FDialogs.Calls.empty());
}

// While following the system style, DarkTheme false is ignored and StyleName keeps its stored
// "Dark".
TEST_F(OptionsState, FollowingTheSystemKeepsTheStoredStyleName) {
    FConfig.SetFollowSystemStyle(false);
    FConfig.SetStyleName("Dark");
    Load();
    V().FollowSystemStyle = true;
    V().DarkTheme = false;
    FState.Apply(FTarget, 10);
    EXPECT_TRUE(Saved()->FollowSystemStyle());
    EXPECT_EQ(Saved()->StyleName(), "Dark");
}

// Each case sets just enough to reach one failing check, in order: pipe name, TCP port, packet
// size limit, then interfaces. A passing result has an empty message with opGeneral and ocNone.
// The limit is checked only when enabled, so "junk" passes while it is off, and at least one
// interface must be ticked only when all interfaces are off. A limit too large for an integer
// gives its own message.
TEST_F(OptionsState, TheChecksOfOkInTheirOrder) {
    struct TCase {
        const char* Pipe;
        const char* Port;
        bool LimitOn;
        const char* Limit;
        bool AllInterfaces;
        bool AnyChecked;
        const char* Message; // empty: passes
        TOptionsPage Page;
        TOptionsControl Control;
    } cases[] = {
        {"", "", true, "", false, false, "The named pipe for the pipe server cannot be empty.", opPipes,
         ocPipeName},
        {"../x", "1", false, "", true, false,
         "The named pipe for the pipe server may only hold letters, digits, '.', '_' and '-'.", opPipes,
         ocPipeName},
        {"p", "", true, "", false, false, "You need to enter a TCP port.", opTcp, ocTcpPort},
        {"p", "42a", false, "", true, false, "You need to enter a valid TCP port.", opTcp, ocTcpPort},
        {"p", "0", false, "", true, false, "The TCP port must be in range 1-65535.", opTcp, ocTcpPort},
        {"p", "65536", false, "", true, false, "The TCP port must be in range 1-65535.", opTcp, ocTcpPort},
        {"p", "99999999999", false, "", true, false, "The TCP port must be in range 1-65535.", opTcp,
         ocTcpPort},
        {"p", "65535", true, "", false, false, "You need to enter a packet size limit.", opTcp,
         ocPacketSizeLimit},
        {"p", "1", true, "-5", true, false, "You need to enter a valid packet size limit.", opTcp,
         ocPacketSizeLimit},
        {"p", "1", true, "99999999999", true, false, "'99999999999' is not a valid integer value.", opTcp,
         ocPacketSizeLimit},
        {"p", "1", false, "junk", false, false, "You need to select at least one interface to listen on.",
         opTcp, ocInterfaces},
        {"p", "1", true, "0", false, true, "", opGeneral, ocNone},
        {"p", "1", false, "", true, false, "", opGeneral, ocNone},
    };
    Load();
    for (const TCase& c : cases) {
        V().PipeName = c.Pipe;
        V().TcpPort = c.Port;
        V().EnablePacketSizeLimit = c.LimitOn;
        V().PacketSizeLimit = c.Limit;
        V().UseAllInterfaces = c.AllInterfaces;
        // All interfaces are unticked, and then only the last is set from the case, which is
        // enough to test "at least one".
        for (TOptionsInterface& i : V().Interfaces)
            i.Checked = false;
        V().Interfaces.back().Checked = c.AnyChecked;
        // The page and control in the result tell the dialog where to send the user.
        const TOptionsCheck check = FState.Check();
        EXPECT_EQ(check.Message, c.Message) << c.Pipe << " " << c.Port << " " << c.Limit;
        EXPECT_EQ(check.Page, c.Page) << c.Message;
        EXPECT_EQ(check.Control, c.Control) << c.Message;
    }
}

// Each flag enables the controls that hang off one box. The time format is off while system
// defaults are used, and the interface list is off while all interfaces are used.
TEST_F(OptionsState, DependentControlsFollowTheirBox) {
    Load();
    TOptionsEnabled e = FState.Enabled();
    EXPECT_FALSE(e.AutoStartMinimized);
    EXPECT_FALSE(e.ResetOnMinimize);
    EXPECT_TRUE(e.TimeFormat);
    EXPECT_FALSE(e.PacketSizeLimit);
    EXPECT_TRUE(e.Interfaces); // loopback only by default
    EXPECT_FALSE(e.ThemeChoice);
    V().AutoStart = true;
    V().MinimizeInsteadClose = true;
    V().TimeUseSystemDefaults = true;
    V().EnablePacketSizeLimit = true;
    V().UseAllInterfaces = true;
    V().FollowSystemStyle = false;
    e = FState.Enabled();
    EXPECT_TRUE(e.AutoStartMinimized);
    EXPECT_TRUE(e.ResetOnMinimize);
    EXPECT_FALSE(e.TimeFormat);
    EXPECT_TRUE(e.PacketSizeLimit);
    EXPECT_FALSE(e.Interfaces);
    EXPECT_TRUE(e.ThemeChoice);
}

// The all and none buttons change only the changeable areas; fixed ones keep their stored or
// default state. With none, only Viewer_Source stays ticked. With all, Viewer_Text, stored off,
// stays off.
TEST_F(OptionsState, AllAndNoneLeaveTheFixedAreasAsStored) {
    FConfig.SetFontAreaState("Viewer_Text", false);
    Load();
    FState.SetFontAreasChecked(false);
    for (const TOptionsFontArea& area : V().FontAreas)
        EXPECT_EQ(area.Checked, area.Key == "Viewer_Source") << area.Key.toStdString();
    FState.SetFontAreasChecked(true);
    for (const TOptionsFontArea& area : V().FontAreas)
        EXPECT_EQ(area.Checked, area.Key != "Viewer_Text") << area.Key.toStdString();
}

// Checks the font size fallback and a stored font that is not installed.
TEST_F(OptionsState, TheFontSizeFallsBackToThePlatformsAndAMissingFontStaysListed) {
    FConfig.SetFixedFontName("Gone Mono");
    Load();
    // The stored font, though missing, is kept in the list and sorted in with the rest.
    EXPECT_EQ(V().FixedFonts, QStringList({"Gone Mono", "Mono A", "Mono B"}));
    // Empty, non-numeric and zero sizes all fall back to the size passed to Apply, here 11.
    for (const char* size : {"", "big", "0"}) {
        V().FixedFontSize = size;
        FState.Apply(FTarget, 11);
        EXPECT_EQ(FConfig.FixedFontSize(), 11) << size;
    }
    V().FixedFontSize = "16"; // typed, not one of the list's
    FState.Apply(FTarget, 11);
    EXPECT_EQ(Saved()->FixedFontSize(), 16);
    EXPECT_EQ(Saved()->FixedFontName(), "Gone Mono");
}

// The history is full at ten. The trimmed new format matches "HH:NN" at index 4 without regard to
// case, so that entry is removed and the new one put first. The list stays at ten and f9 stays
// last.
TEST_F(OptionsState, TheTimeFormatIsTrimmedAndGoesToTheTopOfItsHistory) {
    QStringList history;
    for (int i = 0; i < 10; ++i)
        history << QStringLiteral("f%1").arg(i);
    history[4] = "HH:NN";
    FConfig.SaveUtf8Strings(kTimeFormatHistorySection, history);
    Load();
    V().TimeFormatString = "  hh:nn  ";
    FState.Apply(FTarget, 10);
    auto s = Saved();
    EXPECT_EQ(s->TimeFormatString(), "hh:nn");
    QStringList stored;
    s->LoadUtf8Strings(kTimeFormatHistorySection, stored);
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored.front(), "hh:nn");
    EXPECT_FALSE(stored.contains("HH:NN")); // an equal entry moved up, not doubled
    EXPECT_EQ(stored.back(), "f9");
    EXPECT_EQ(s->Image().ReadString(kTimeFormatHistorySection, "0", {}), "68683A6E6E"); // hex of UTF-8
}

TEST_F(OptionsState, ThePreviewShowsMicrosecondsOrSaysTheFormatIsInvalid) {
    // 0.000456 is seconds, divided by 86400 seconds per day because the date-time counts in days.
    // This adds 456 microseconds to the 123 milliseconds.
    const varlo::TVlDateTime time = varlo::EncodeDateTime(2024, 3, 5, 14, 7, 9, 123) + 0.000456 / 86400.0;
    // The format is trimmed before use, and each "u" shows one more digit of the fraction.
    EXPECT_EQ(TOptionsState::TimePreview(" hh:nn:ss.uuuuuu ", time), "14:07:09.123456");
    EXPECT_EQ(TOptionsState::TimePreview("yyyy-mm-dd", time), "2024-03-05");
    EXPECT_EQ(TOptionsState::TimePreview("hh:nn", 1e12), ""); // no date can show it: empty, as everywhere
}

TEST_F(OptionsState, InterfacesListLoopbackThenTheMachinesAndKeepAStoredOneThatIsDown) {
    FConfig.SetTcpInterfaces({"10.0.0.9", "192.168.1.5"});
    Load({"127.0.0.1", "192.168.1.5", "::1"});
    ASSERT_EQ(V().Interfaces.size(), 4u);
    EXPECT_EQ(V().Interfaces[0], (TOptionsInterface{"127.0.0.1", false}));
    EXPECT_EQ(V().Interfaces[1], (TOptionsInterface{"192.168.1.5", true}));
    EXPECT_EQ(V().Interfaces[2], (TOptionsInterface{"::1", false}));
    EXPECT_EQ(V().Interfaces[3], (TOptionsInterface{"10.0.0.9", true}));
    V().Interfaces[0].Checked = true;
    V().Interfaces[3].Checked = false;
    FState.Apply(FTarget, 10);
    // Only ticked interfaces are saved, in list order rather than the order they were stored.
    EXPECT_EQ(Saved()->TcpInterfaces(), QStringList({"127.0.0.1", "192.168.1.5"})); // list order
}

// With nothing stored, loopback is ticked, which also satisfies Check. Saving that same list
// counts as no change, so there is no restart.
TEST_F(OptionsState, WithoutStoredInterfacesLoopbackIsCheckedAndOkNeitherFailsNorRestarts) {
    Load();
    EXPECT_EQ(V().Interfaces[0], (TOptionsInterface{"127.0.0.1", true}));
    EXPECT_FALSE(V().Interfaces[1].Checked);
    EXPECT_TRUE(FState.Check().Passed());
    FState.Apply(FTarget, 10);
    EXPECT_EQ(FTarget.TcpRestarts, 0);
    EXPECT_EQ(Saved()->TcpInterfaces(), QStringList({"127.0.0.1"}));
}

// Clients are connected, yet a limit change alone reaches the listener through
// SetTcpPacketSizeLimit with no question and no restart.
TEST_F(OptionsState, OnlyTheSizeLimitReachesTheRunningListenerWithoutARestart) {
    FTarget.TcpClients = 3;
    Load();
    V().EnablePacketSizeLimit = true;
    V().PacketSizeLimit = "4096";
    FState.Apply(FTarget, 10);
    EXPECT_TRUE(FTarget.LimitEnabled);
    EXPECT_EQ(FTarget.Limit, 4096u);
    EXPECT_EQ(FTarget.TcpRestarts, 0);
    EXPECT_TRUE(FDialogs.Calls.empty());
    EXPECT_EQ(Saved()->TcpPacketSizeLimit(), 4096);
}

// With the limit off, the typed 123 is dropped and the stored 777 stays. The listener is told the
// limit is off.
TEST_F(OptionsState, ADisabledLimitKeepsTheStoredValue) {
    FConfig.SetTcpEnablePacketSizeLimit(true);
    FConfig.SetTcpPacketSizeLimit(777);
    Load();
    V().EnablePacketSizeLimit = false;
    V().PacketSizeLimit = "123";
    FState.Apply(FTarget, 10);
    EXPECT_FALSE(FTarget.LimitEnabled);
    EXPECT_EQ(Saved()->TcpPacketSizeLimit(), 777);
}

// Changing the port or the interfaces restarts an enabled listener. With clients connected, the
// user is asked first and "No" skips the restart. A disabled server is never restarted or asked
// about.
TEST_F(OptionsState, TcpChangesRestartTheListenerAskingFirstWhileClientsAreConnected) {
    struct TCase {
        const char* Name;
        bool ServerOn;
        int Clients;
        inhouse::TModalResult Answer;
        void (*Change)(TOptionsValues&);
        bool Asked;
        int Restarts;
    } cases[] = {
        {"port, no clients", true, 0, inhouse::mrNo, [](TOptionsValues& v) { v.TcpPort = "5001"; }, false, 1},
        {"port, clients, yes", true, 2, inhouse::mrYes, [](TOptionsValues& v) { v.TcpPort = "5001"; }, true,
         1},
        {"port, clients, no", true, 2, inhouse::mrNo, [](TOptionsValues& v) { v.TcpPort = "5001"; }, true, 0},
        {"port, server off", false, 0, inhouse::mrYes, [](TOptionsValues& v) { v.TcpPort = "5001"; }, false,
         0},
        {"all interfaces", true, 0, inhouse::mrNo, [](TOptionsValues& v) { v.UseAllInterfaces = true; },
         false, 1},
        {"an interface", true, 0, inhouse::mrNo, [](TOptionsValues& v) { v.Interfaces[1].Checked = true; },
         false, 1},
        {"same interfaces", true, 0, inhouse::mrNo, [](TOptionsValues&) {}, false, 0},
    };
    for (const TCase& c : cases) {
        // The config is reset each round, so every case starts from port 5000 with loopback only.
        FConfig.SetTcpPort(5000);
        FConfig.SetTcpUseAllInterfaces(false);
        FConfig.SetTcpInterfaces({"127.0.0.1"});
        Load();
        // Resetting the target clears the counts and the server answers from the last case.
        FTarget = {};
        FTarget.TcpOn = c.ServerOn;
        FTarget.TcpClients = c.Clients;
        FDialogs.Calls.clear();
        // One answer is queued per case, and a case that asks nothing leaves it unused.
        FDialogs.Answers = {c.Answer};
        c.Change(V());
        FState.Apply(FTarget, 10);
        ASSERT_EQ(FDialogs.Calls.size(), c.Asked ? 1u : 0u) << c.Name;
        if (c.Asked) {
            EXPECT_EQ(FDialogs.Calls[0].Message,
                      QStringLiteral("You changed the TCP settings and there are %1 "
                                     "clients connected. Restart the TCP listener and "
                                     "disconnect all clients?")
                          .arg(c.Clients));
        }
        EXPECT_EQ(FTarget.TcpRestarts, c.Restarts) << c.Name;
        EXPECT_EQ(FTarget.PipeRestarts, 0) << c.Name;
    }
}

// An unchanged name never asks, even with clients connected. Names differ by letter case, so
// "Varlo" counts as a change.
TEST_F(OptionsState, APipeNameChangeRestartsThePipeServerAskingFirstWhileClientsAreConnected) {
    struct TCase {
        const char* NewName;
        int Clients;
        inhouse::TModalResult Answer;
        bool Asked;
        int Restarts;
    } cases[] = {
        {"varlo", 4, inhouse::mrYes, false, 0}, // unchanged
        {"other", 0, inhouse::mrNo, false, 1},
        {"other", 4, inhouse::mrYes, true, 1},
        {"other", 4, inhouse::mrNo, true, 0},
        {"Varlo", 0, inhouse::mrNo, false, 1}, // another socket: names are file names
    };
    for (const TCase& c : cases) {
        FConfig.SetPipeName("varlo");
        Load();
        FTarget = {};
        FTarget.PipeClients = c.Clients;
        FDialogs.Calls.clear();
        FDialogs.Answers = {c.Answer};
        V().PipeName = c.NewName;
        FState.Apply(FTarget, 10);
        ASSERT_EQ(FDialogs.Calls.size(), c.Asked ? 1u : 0u) << c.NewName;
        if (c.Asked) {
            EXPECT_EQ(FDialogs.Calls[0].Message,
                      "You changed the pipe settings and there are 4 clients connected. "
                      "Restart the pipe server and disconnect all clients?");
        }
        EXPECT_EQ(FTarget.PipeRestarts, c.Restarts) << c.NewName << " " << c.Clients;
        EXPECT_EQ(FTarget.TcpRestarts, 0);
        // The new name is saved even when the user declined the restart.
        EXPECT_EQ(FConfig.PipeName(), c.NewName);
    }
}

// Turning AutoStart on writes a desktop entry whose Exec line quotes the program path and adds
// /AutoStart. The next Load reports it on, and turning it off deletes the file.
TEST_F(OptionsState, AutostartWritesTheDesktopEntryAndRemovesItWhenSwitchedOff) {
    Load();
    EXPECT_FALSE(V().AutoStart);
    V().AutoStart = true;
    FState.Apply(FTarget, 10);
    QFile file(FAutostart.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nExec=\"/opt/varlo/bin/VarloConsole\" /AutoStart\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nName=Varlo Console\n"));

    Load();
    EXPECT_TRUE(V().AutoStart);
    V().AutoStart = false;
    FState.Apply(FTarget, 10);
    EXPECT_FALSE(QFile::exists(FAutostart.FileName()));
}

// AutoStart left off with no entry present: Apply does not even create the autostart folder.
TEST_F(OptionsState, AutostartOffWithoutAnEntryTouchesNothing) {
    Load();
    FState.Apply(FTarget, 10);
    EXPECT_FALSE(QDir(FDir.filePath("autostart")).exists());
}

TEST_F(OptionsState, AFailingAutostartEntryIsToldAndTheRestStillApplies) {
    // A plain file named autostart makes creating the folder fail.
    QFile blocker(FDir.filePath("autostart")); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Load();
    V().AutoStart = true;
    V().TcpListenOnStartup = false;
    FState.Apply(FTarget, 10);
    // The failure shows one error dialog naming the desktop file, and the other settings are still
    // saved.
    ASSERT_EQ(FDialogs.Calls.size(), 1u);
    EXPECT_EQ(FDialogs.Calls[0].Type, inhouse::mtError);
    EXPECT_TRUE(FDialogs.Calls[0].Message.contains("VarloConsole.desktop"))
        << FDialogs.Calls[0].Message.toStdString();
    EXPECT_FALSE(Saved()->TcpListenOnStartup());
}

// The path is wrapped in double quotes. Inside them, a quote, dollar, backtick or backslash gets a
// backslash, every backslash is then doubled again, and % becomes %%. For example, /x/"q" gives
// /x/\"q\" and then /x/\\"q\\".
TEST(AutostartEntry, TheExecLineKeepsEveryCharacterOfThePathLiteral) {
    struct TCase {
        const char* Program;
        const char* Exec;
    } cases[] = {
        {"/usr/bin/VarloConsole", R"("/usr/bin/VarloConsole" /AutoStart)"},
        {"/home/a b/Varlo", R"("/home/a b/Varlo" /AutoStart)"},
        {"/x/\"q\"", R"("/x/\\"q\\"" /AutoStart)"},
        {"/x/$HOME`id`", R"("/x/\\$HOME\\`id\\`" /AutoStart)"},
        {"/x/back\\slash", R"("/x/back\\\\slash" /AutoStart)"},
        {"/x/100%", R"("/x/100%%" /AutoStart)"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TAutostartEntry::ExecValue(QString::fromUtf8(c.Program)), QString::fromUtf8(c.Exec))
            << c.Program;
}
