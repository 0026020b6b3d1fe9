/*
 * Table tests for TCommandLine::Parse and for the start-state rules built on its result. Each case
 * gives the arguments and every field expected back. The folder passed to Parse is the base for a
 * relative config folder. The second table combines command-line flags with three tray settings
 * and checks the window state, the tray icon and the splash screen together.
 */
#include "console/CommandLineUnit.h"

#include <gtest/gtest.h>

using console::TCommandLine;

namespace {

struct TCase {
    QStringList Arguments;
    bool AutoStarted, Minimized, UsePort;
    int Port;
    bool UsePipe;
    QString Pipe;
    QString ConfigDir;
    QStringList Files;
};

} // namespace

// Option names ignore case but must match whole, so "/AutoStartX" is read as a log file. A port
// that is negative, not a number, empty or too large leaves no custom port, and "/listen:" works
// like "/TcpPort:". A pipe name is trimmed, and an empty one still counts as given. A relative
// config folder written with backslashes is resolved under the program folder, while an absolute
// one stays. "/Debug" is taken as an option; every other argument is a log file, spaces kept.
TEST(CommandLineTest, Table) {
    const TCase cases[] = {
        {{}, false, false, false, 0, false, {}, {}, {}},
        {{"/autostart", "/MINIMIZED"}, true, true, false, 0, false, {}, {}, {}},
        {{"/AutoStartX"}, false, false, false, 0, false, {}, {}, {"/AutoStartX"}},
        {{"/TcpPort: 5000 "}, false, false, true, 5000, false, {}, {}, {}},
        {{"/listen:4300"}, false, false, true, 4300, false, {}, {}, {}},
        {{"/TcpPort:-1"}, false, false, false, 0, false, {}, {}, {}},
        {{"/TcpPort:12ab"}, false, false, false, 0, false, {}, {}, {}},
        {{"/TcpPort:"}, false, false, false, 0, false, {}, {}, {}},
        {{"/TcpPort:99999999999"}, false, false, false, 0, false, {}, {}, {}},
        {{"/PipeName: mine "}, false, false, false, 0, true, "mine", {}, {}},
        {{"/PipeName:"}, false, false, false, 0, true, "", {}, {}},
        {{"/ConfigDir:.\\cfg"}, false, false, false, 0, false, {}, "/opt/varlo/cfg", {}},
        {{"/configdir:/home/u/c"}, false, false, false, 0, false, {}, "/home/u/c", {}},
        {{"/Debug", "a.vlg", "b c.vlg"}, false, false, false, 0, false, {}, {}, {"a.vlg", "b c.vlg"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const TCommandLine line = TCommandLine::Parse(c.Arguments, "/opt/varlo");
        EXPECT_EQ(line.AutoStarted, c.AutoStarted);
        EXPECT_EQ(line.StartMinimized, c.Minimized);
        EXPECT_EQ(line.UseCustomTcpPort, c.UsePort);
        EXPECT_EQ(line.CustomTcpPort, c.Port);
        EXPECT_EQ(line.UseCustomPipeName, c.UsePipe);
        EXPECT_EQ(line.CustomPipeName, c.Pipe);
        EXPECT_EQ(line.UseConfigDir, !c.ConfigDir.isEmpty());
        EXPECT_EQ(line.ConfigDir, c.ConfigDir);
        EXPECT_EQ(line.LogFiles, c.Files);
    }
}

// Command-line /minimized gives a minimized window even where a setting alone would hide it.
// StartMinimized hides the window only without autostart, and AutoStartMinimized only with it. The
// tray icon shows when TrayAlwaysShow is on or when the start-minimized setting that applies is
// on, and the splash screen shows only for a window started as shown.
TEST(StartStateTest, Table) {
    using namespace console;
    struct {
        bool AutoStart, Minimized, Always, StartMin, AutoStartMin;
        TStartState State;
        bool Tray;
    } cases[] = {
        {false, false, false, false, false, ssShown, false},
        {false, true, false, false, false, ssMinimized, false},
        {false, true, false, true, false, ssMinimized, true},
        {false, false, false, true, false, ssHidden, true},
        {false, false, true, false, false, ssShown, true},
        {false, false, false, false, true, ssShown, false},
        {true, false, false, true, false, ssShown, false}, // autostart replaces StartMinimized
        {true, false, false, false, true, ssHidden, true},
        {true, true, false, false, true, ssMinimized, true},
    };
    for (const auto& c : cases) {
        TCommandLine line;
        line.AutoStarted = c.AutoStart;
        line.StartMinimized = c.Minimized;
        const TStartSettings settings{c.Always, c.StartMin, c.AutoStartMin};
        EXPECT_EQ(StartState(line, settings), c.State);
        EXPECT_EQ(TrayIconVisibleAtStart(line, settings), c.Tray);
        EXPECT_EQ(ShowSplash(StartState(line, settings)), c.State == ssShown);
    }
}
