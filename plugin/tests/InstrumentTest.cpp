/*
 * Checks the instrumenter that puts enter and leave calls into the routines of Pascal text, takes
 * them out again, rebuilds them, and adds its units to a uses clause. Most tests go through
 * Process, which runs ProcessAllMethods on a copy with given options and mode, and check the exact
 * output, that a second pass changes nothing, and that removing the calls gives the input back.
 * Tests that need the result flag or the notes call a TVlInstrumenter directly; its notes describe
 * only its latest call. Include files are written to temporary folders and found through
 * SetIncludeLookup or VlReadIncludedFile, and TVlTextEdits and VlIsValidSessionName are checked on
 * their own.
 */
#include "PluginTestUtil.h"

#include "VlIncludeFiles.h"
#include "VlInstrument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <vector>

using namespace varlo::plugin;
using namespace varlo::plugin::test;

namespace {

// One class method, TFoo.Bar, whose body holds one statement ending in a semicolon, in a unit
// without a uses clause.
const char* const kBarSource =
    "unit U;\ninterface\nimplementation\nprocedure TFoo.Bar;\nbegin\n  X;\nend;\nend.\n";

// Works on a copy, so the caller keeps the input to compare with, and drops the flag that
// ProcessAllMethods returns; tests that need the flag or Notes() keep an instrumenter of their
// own.
QString Process(const QString& text, TVlPluginOptions options, TVlProcessMode mode = pmInstrument) {
    TVlInstrumenter instrumenter(options);
    QString result = text;
    instrumenter.ProcessAllMethods(result, mode);
    return result;
}

// The enter call goes on its own line after `begin` and the leave call on its own line before
// `end`, both indented by two blanks; removing them gives the input back unchanged.
TEST(Instrument, InsertsTheCallsAsLaidOut) {
    const QString text = Crlf(kBarSource);
    const QString expected = Crlf("unit U;\ninterface\nimplementation\nprocedure TFoo.Bar;\nbegin\n"
                                  "  VlMain.EnterMethod(Self, 'Bar');\n  X;\n"
                                  "  VlMain.LeaveMethod(Self, 'Bar');\nend;\nend.\n");
    EXPECT_EQ(Process(text, NoUses()), expected);
    EXPECT_EQ(Process(expected, NoUses(), pmUninstrument), text);
}

// The second pass must return false, meaning no change, with and without rebuilding the arguments,
// so a call already in the form the options make is never rewritten.
TEST(Instrument, AgainWithTheSameOptionsChangesNothing) {
    for (bool replaceParams : {true, false}) {
        TVlPluginOptions o = NoUses();
        o.FOptionReplaceParams = replaceParams;
        const QString once = Process(Crlf(kBarSource), o);
        TVlInstrumenter instrumenter(o);
        QString twice = once;
        EXPECT_FALSE(instrumenter.ProcessAllMethods(twice, pmInstrument)) << replaceParams;
        EXPECT_EQ(twice, once) << replaceParams;
    }
}

// Levels 1 to 6 map to lvDebug, lvVerbose, lvMessage, lvWarning, lvError and lvFatal as the first
// argument; 0, 7 and -1 give none. A class function, a plain routine and a destructor are named as
// 'TFoo.Make' without Self; other methods and constructors pass Self and the bare name.
TEST(Instrument, ArgumentsByLevelAndRoutineKind) {
    struct Case {
        const char* Heading;
        int Level;
        const char* Enter;
    };
    const Case cases[] = {
        {"procedure TFoo.Bar;", 0, "VlMain.EnterMethod(Self, 'Bar');"},
        {"procedure TFoo.Bar;", 3, "VlMain.EnterMethod(lvMessage, Self, 'Bar');"},
        {"procedure TFoo.Bar;", 1, "VlMain.EnterMethod(lvDebug, Self, 'Bar');"},
        {"procedure TFoo.Bar;", 2, "VlMain.EnterMethod(lvVerbose, Self, 'Bar');"},
        {"procedure TFoo.Bar;", 4, "VlMain.EnterMethod(lvWarning, Self, 'Bar');"},
        {"procedure TFoo.Bar;", 5, "VlMain.EnterMethod(lvError, Self, 'Bar');"},
        {"procedure TFoo.Bar;", 6, "VlMain.EnterMethod(lvFatal, Self, 'Bar');"},
        {"procedure TFoo.Bar;", 7, "VlMain.EnterMethod(Self, 'Bar');"}, // outside the table: no level
        {"procedure TFoo.Bar;", -1, "VlMain.EnterMethod(Self, 'Bar');"},
        {"class function TFoo.Make: TFoo;", 0, "VlMain.EnterMethod('TFoo.Make');"},
        {"procedure Helper;", 0, "VlMain.EnterMethod('Helper');"},
        {"destructor TFoo.Destroy;", 0, "VlMain.EnterMethod('TFoo.Destroy');"},
        {"constructor TFoo.Create;", 5, "VlMain.EnterMethod(lvError, Self, 'Create');"},
    };
    for (const auto& c : cases) {
        TVlPluginOptions o = NoUses();
        o.FOptionLogLevel = c.Level;
        const QString text = QStringLiteral("implementation\n") + QString::fromUtf8(c.Heading) +
                             QStringLiteral("\nbegin\nend;\n");
        const QString enter = QString::fromUtf8(c.Enter);
        // The expected leave call is derived from the enter call, so each case states only the
        // enter call.
        QString leave = enter;
        leave.replace(QStringLiteral("EnterMethod"), QStringLiteral("LeaveMethod"));
        const QString expected = QStringLiteral("implementation\n") + QString::fromUtf8(c.Heading) +
                                 QStringLiteral("\nbegin\n  ") + enter + QStringLiteral("\n  ") + leave +
                                 QStringLiteral("\nend;\n");
        EXPECT_EQ(Process(text, o), expected) << c.Heading << " level " << c.Level;
    }
}

// Calls follow each routine's own `begin` plus two blanks: Inner's `begin` stands at four blanks,
// so its calls stand at six. The nested function gets no Self, while Outer does. With blank lines
// on, an empty line follows the enter call and one precedes the leave call; before Inner's leave
// call that line keeps the four blanks that stood before `end`.
TEST(Instrument, NestedRoutinesBlankLinesAndIndentation) {
    TVlPluginOptions o = NoUses();
    o.FOptionAddBlankLines = true;
    o.FOptionSessionName = QStringLiteral("Log");
    const QString text =
        Crlf("implementation\nprocedure TFoo.Outer;\n    function Inner: Integer;\n    begin\n"
             "      Result := 1;\n    end;\nbegin\n  Inner;\nend;\n");
    const QString expected =
        Crlf("implementation\nprocedure TFoo.Outer;\n    function Inner: Integer;\n    begin\n"
             "      Log.EnterMethod('Inner');\n\n      Result := 1;\n    \n"
             "      Log.LeaveMethod('Inner');\n    end;\nbegin\n"
             "  Log.EnterMethod(Self, 'Outer');\n\n  Inner;\n\n"
             "  Log.LeaveMethod(Self, 'Outer');\nend;\n");
    // The second pass and the removal must both handle the blank-line layout as well.
    const QString once = Process(text, o);
    EXPECT_EQ(once, expected);
    EXPECT_EQ(Process(once, o), once);
    EXPECT_EQ(Process(once, o, pmUninstrument), text);
}

// With TrackMethod, one call goes after `begin` and none before `end`.
TEST(Instrument, TrackMethod) {
    TVlPluginOptions o = NoUses();
    o.FOptionUseTrackMethod = true;
    EXPECT_EQ(Process(Crlf(kBarSource), o),
              Crlf("unit U;\ninterface\nimplementation\nprocedure TFoo.Bar;\nbegin\n"
                   "  VlMain.TrackMethod(Self, 'Bar');\n  X;\nend;\nend.\n"));

    // An existing leave call: removed when calls are rebuilt, renamed when only names are replaced,
    // kept otherwise.
    const QString existing = Crlf("implementation\nprocedure P;\nbegin\n  Old.EnterMethod('P');\n  X;\n"
                                  "  Old.LeaveMethod('P');\nend;\n");
    struct Case {
        bool ReplaceParams, ReplaceSession;
        const char* Expected;
    };
    // In order: rebuilding replaces both calls with one TrackMethod call; renaming only turns Old
    // into VlMain and keeps the leave call; with neither, the routine stays as written.
    const Case cases[] = {
        {true, true, "implementation\nprocedure P;\nbegin\n  VlMain.TrackMethod('P');\n  X;\nend;\n"},
        {false, true,
         "implementation\nprocedure P;\nbegin\n  VlMain.EnterMethod('P');\n  X;\n  "
         "VlMain.LeaveMethod('P');\nend;\n"},
        {false, false,
         "implementation\nprocedure P;\nbegin\n  Old.EnterMethod('P');\n  X;\n  "
         "Old.LeaveMethod('P');\nend;\n"},
    };
    for (const auto& c : cases) {
        o.FOptionReplaceParams = c.ReplaceParams;
        o.FOptionReplaceSessionName = c.ReplaceSession;
        EXPECT_EQ(Process(existing, o), Crlf(c.Expected)) << c.ReplaceParams << c.ReplaceSession;
    }
}

// Rebuilding the arguments also puts in the options' session name, so Other becomes VlMain even
// with session replacement off. Replacing only the session keeps lvError and 'X'. With neither,
// nothing changes.
TEST(Instrument, ReplaceOptionsOnExistingCalls) {
    const QString existing =
        Crlf("implementation\nprocedure TFoo.Bar;\nbegin\n  Other.EnterMethod(lvError, 'X');\n"
             "  Y;\n  Other.LeaveMethod(lvError, 'X');\nend;\n");
    struct Case {
        bool ReplaceParams, ReplaceSession;
        const char* Expected;
    };
    const Case cases[] = {
        {true, false,
         "implementation\nprocedure TFoo.Bar;\nbegin\n  VlMain.EnterMethod(Self, 'Bar');\n  Y;\n"
         "  VlMain.LeaveMethod(Self, 'Bar');\nend;\n"},
        {false, true,
         "implementation\nprocedure TFoo.Bar;\nbegin\n  VlMain.EnterMethod(lvError, 'X');\n  Y;\n"
         "  VlMain.LeaveMethod(lvError, 'X');\nend;\n"},
        {false, false,
         "implementation\nprocedure TFoo.Bar;\nbegin\n  Other.EnterMethod(lvError, 'X');\n  Y;\n"
         "  Other.LeaveMethod(lvError, 'X');\nend;\n"},
    };
    for (const auto& c : cases) {
        TVlPluginOptions o = NoUses();
        o.FOptionReplaceParams = c.ReplaceParams;
        o.FOptionReplaceSessionName = c.ReplaceSession;
        EXPECT_EQ(Process(existing, o), Crlf(c.Expected)) << c.ReplaceParams << c.ReplaceSession;
    }
}

// With rebuilding off, the missing leave call is added with the same arguments as the enter call
// already there.
TEST(Instrument, CompletesAMissingCall) {
    const QString onlyEnter =
        Crlf("implementation\nprocedure P;\nbegin\n  VlMain.EnterMethod('P');\n  X;\nend;\n");
    TVlPluginOptions o = NoUses();
    o.FOptionReplaceParams = false;
    EXPECT_EQ(Process(onlyEnter, o),
              Crlf("implementation\nprocedure P;\nbegin\n  VlMain.EnterMethod('P');\n  X;\n"
                   "  VlMain.LeaveMethod('P');\nend;\n"));
}

TEST(Instrument, HandWrittenCallsAreRemovedWithTheirLine) {
    // Not in the inserted form (indented by less than two blanks, or on the line of `begin`):
    // removed with the blanks after them.
    const QString text = QStringLiteral("implementation\nprocedure P;\nbegin\n VlMain.EnterMethod('P'); X;\n"
                                        "  Y;\n  VlMain.LeaveMethod('P');\nend;\n"
                                        "procedure Q;\nbegin VlMain.EnterMethod('Q');\n  Z;\nend;\n");
    // Worked through: in P the call and the blank after it go, leaving " X;"; in Q the call goes
    // with the line break and indentation after it, so `begin` and `Z;` end up on one line.
    EXPECT_EQ(Process(text, NoUses(), pmUninstrument),
              QStringLiteral("implementation\nprocedure P;\nbegin\n X;\n  Y;\nend;\n"
                             "procedure Q;\nbegin Z;\nend;\n"));
}

// Missing units are appended after the existing ones, and names are compared without regard to
// case: a clause holding Varlo.VCL gets only Varlo.VCL.VlAuto, and one holding both in another
// case is left alone. A conditional directive inside the list does not stop the append; Varlo goes
// after the {$ENDIF}.
TEST(Instrument, UsesClauseByProjectType) {
    struct Case {
        TVlProjectType Type;
        const char* Uses;
        const char* Expected;
    };
    const Case cases[] = {
        {ptVCL, "SysUtils", "SysUtils, Varlo.VCL.VlAuto, Varlo.VCL"},
        {ptFMX, "SysUtils", "SysUtils, Varlo.FMX.VlAuto, Varlo.FMX"},
        {ptCore, "SysUtils", "SysUtils, Varlo.Core.VlAuto, Varlo.Core"},
        {ptLegacy, "SysUtils", "SysUtils, VlAuto, Varlo"},
        {ptVCL, "Varlo.VCL", "Varlo.VCL, Varlo.VCL.VlAuto"},
        {ptVCL, "varlo.vcl, VARLO.VCL.VLAUTO", "varlo.vcl, VARLO.VCL.VLAUTO"}, // other case: already there
        {ptLegacy, "vlauto {$IFDEF X}, Extra{$ENDIF}", "vlauto {$IFDEF X}, Extra{$ENDIF}, Varlo"},
    };
    for (const auto& c : cases) {
        // Default-constructed options, with which units are added, as the expected clauses show.
        TVlPluginOptions o;
        o.FOptionProjectType = c.Type;
        const QString head = QStringLiteral("unit U;\ninterface\nuses ");
        const QString tail = QStringLiteral(";\nimplementation\nprocedure P; begin end;\nend.\n");
        const QString result = Process(head + QString::fromUtf8(c.Uses) + tail, o);
        EXPECT_TRUE(result.startsWith(head + QString::fromUtf8(c.Expected) + QStringLiteral(";\nimpl")))
            << c.Uses << " -> " << result.toStdString();
    }
}

// A unit without routines gets no call and so no units either: the clause is touched only along
// with other edits.
TEST(Instrument, UsesClauseLeftAloneWhenNothingElseChanges) {
    const QString text = QStringLiteral("unit U;\ninterface\nuses SysUtils;\nimplementation\nend.\n");
    EXPECT_EQ(Process(text, {}), text);
    // Off by option, and without an interface uses clause.
    TVlPluginOptions o;
    o.FOptionInstrumentUses = false;
    EXPECT_FALSE(
        Process(Crlf("unit U;\ninterface\nuses A;\nimplementation\nprocedure P; begin end;\nend.\n"), o)
            .contains(QStringLiteral("Varlo")));
}

// In programs and libraries the units join an existing clause. Otherwise a new clause, preceded by
// a blank line, goes after the heading and any compiler switches but before a conditional block.
// An interface part without a clause gets only the unit that the implementation clause does not
// already name. An unread include, a package, and text without a main block get no clause.
TEST(Instrument, UsesClauseOfProgramsAndWhereThereIsNone) {
    struct Case {
        const char* Head;     // up to the routine
        const char* Expected; // the head after instrumenting
    };
    const Case cases[] = {
        {"program P;\nuses A;\n", "program P;\nuses A, Varlo.VCL.VlAuto, Varlo.VCL;\n"},
        {"library L;\nuses Varlo.VCL;\n", "library L;\nuses Varlo.VCL, Varlo.VCL.VlAuto;\n"},
        {"program P(Input, Output);\n",
         "program P(Input, Output);\n\nuses\n  Varlo.VCL.VlAuto, Varlo.VCL;\n"},
        // Compiler switches stay before the new clause; a conditional block stays after it.
        {"program P;\n{$mode objfpc}{$H+}\n{$I+}\n{$ifdef X}{$endif}\n",
         "program P;\n{$mode objfpc}{$H+}\n{$I+}\n\nuses\n  Varlo.VCL.VlAuto, Varlo.VCL;\n{$ifdef "
         "X}{$endif}\n"},
        // An included file may hold the clause: none is added (the note says so).
        {"library L; // note\n{$I defs.inc}\n", "library L; // note\n{$I defs.inc}\n"},
        {"unit U;\ninterface\n{$modeswitch advancedrecords}\nimplementation\nuses Varlo.VCL;\n",
         "unit U;\ninterface\n{$modeswitch advancedrecords}\n\nuses\n  Varlo.VCL.VlAuto;\n"
         "implementation\nuses Varlo.VCL;\n"},
        // A program without a heading.
        {"{$mode objfpc}\n", "{$mode objfpc}\n\nuses\n  Varlo.VCL.VlAuto, Varlo.VCL;\n"},
        {"uses A;\n", "uses A, Varlo.VCL.VlAuto, Varlo.VCL;\n"},
        {"", "uses\n  Varlo.VCL.VlAuto, Varlo.VCL;\n\n"},
        // A package has no place for the units.
        {"package K;\n", "package K;\n"},
    };
    for (const auto& c : cases) {
        const QString tail = QStringLiteral("procedure Q; begin end;\nbegin\nend.\n");
        const QString result = Process(QString::fromUtf8(c.Head) + tail, {});
        // Everything before the routine must equal the expected head, so nothing else may be added
        // there.
        EXPECT_EQ(result.left(result.indexOf(QStringLiteral("procedure Q"))), QString::fromUtf8(c.Expected))
            << c.Head;
        EXPECT_TRUE(result.contains(QStringLiteral("VlMain.EnterMethod('Q');"))) << c.Head;
    }
    // Nor has an include file (no main block).
    const QString include = Process(QStringLiteral("{$mode objfpc}\nprocedure Q; begin end;\n"), {});
    EXPECT_TRUE(include.contains(QStringLiteral("VlMain.EnterMethod('Q');")));
    EXPECT_FALSE(include.contains(QStringLiteral("uses")));
}

// When the interface clause stands inside a conditional directive, or an include sits in its list,
// the units go to the implementation part: into its clause if it has one, otherwise into a new
// clause placed after `implementation` and whatever follows on that line, such as {$R x.res}.
TEST(Instrument, ConditionalUsesClausesLeaveTheUnitsToTheImplementationPart) {
    struct Case {
        const char* Interface;      // the interface part's uses clause
        const char* Implementation; // what follows `implementation`
        const char* Expected;       // the implementation part after instrumenting
    };
    const Case cases[] = {
        {"{$IFDEF W}\nuses Windows;\n{$ENDIF}\n", "\n", "\n\nuses\n  Varlo.VCL.VlAuto, Varlo.VCL;\n"},
        {"uses\n{$IFDEF W}\n  Windows;\n{$ELSE}\n  Types;\n{$ENDIF}\n", "\nuses SysUtils;\n",
         "\nuses SysUtils, Varlo.VCL.VlAuto, Varlo.VCL;\n"},
        {"{$IFDEF W}\nuses Windows;\n{$ELSE}\nuses Types;\n{$ENDIF}\n", " {$R x.res}\n",
         " {$R x.res}\n\nuses\n  Varlo.VCL.VlAuto, Varlo.VCL;\n"},
        {"uses A, {$I units.inc};\n", "\n", "\n\nuses\n  Varlo.VCL.VlAuto, Varlo.VCL;\n"},
    };
    for (const auto& c : cases) {
        const QString text = QStringLiteral("unit U;\ninterface\n") + QString::fromUtf8(c.Interface) +
                             QStringLiteral("implementation") + QString::fromUtf8(c.Implementation) +
                             QStringLiteral("procedure P; begin end;\nend.\n");
        const QString result = Process(text, {});
        EXPECT_TRUE(result.startsWith(QStringLiteral("unit U;\ninterface\n") +
                                      QString::fromUtf8(c.Interface) + QStringLiteral("implementation") +
                                      QString::fromUtf8(c.Expected) + QStringLiteral("procedure P;")))
            << c.Interface << " -> " << result.toStdString();
    }
    // The implementation part with the routines takes them, not an empty stand-in in another branch.
    const QString standIn =
        Process(QStringLiteral("unit U;\ninterface\n{$IFNDEF NONE}\nuses A;\nprocedure P;\nimplementation\n"
                               "procedure P; begin end;\n{$ELSE}\nimplementation\n{$ENDIF}\nend.\n"),
                {});
    // The first implementation part holds P; the one in the {$ELSE} branch is empty, and the units
    // must go to the first.
    EXPECT_TRUE(standIn.contains(QStringLiteral("{$IFNDEF NONE}\nuses A;\nprocedure P;\nimplementation\n\n"
                                                "uses\n  Varlo.VCL.VlAuto, Varlo.VCL;\nprocedure P;")))
        << standIn.toStdString();
}

// When both parts' clauses stand inside conditional directives, units added to either would be
// missing from the builds that skip it: nothing is added, and the note names them.
TEST(Instrument, UnitsAreNotAddedToAClauseEveryBuildMaySkip) {
    // The first case mixes an include, a conditional clause in each part and a const after the
    // interface clause; the others spell the directives as {$IFDEF}…{$ELSE} and as (*$IFOPT*) with
    // (*$IF*)…(*$IFEND*), so every spelling must count as conditional.
    const char* const cases[] = {
        // as in a unit of the compiler's own sources
        "{$I platform.inc}\n{$ifdef OS_WINDOWS}\n  uses\n    Windows;\n{$endif}\nconst C = 1;\n"
        "implementation\n{$IFDEF PPC_DELPHI3}\nUSES WinTypes, WinProcs;\n{$ENDIF}\n",
        "{$IFDEF W}uses A;{$ENDIF}\nimplementation\n{$IFDEF W}uses B;{$ELSE}uses C;{$ENDIF}\n",
        "(*$IFOPT D+*) uses A; (*$ENDIF*)\nimplementation\n(*$IF defined(W)*) uses B; (*$IFEND*)\n",
    };
    for (const char* middle : cases) {
        const QString text = QStringLiteral("unit U;\ninterface\n") + QString::fromUtf8(middle) +
                             QStringLiteral("procedure P; begin end;\nend.\n");
        TVlInstrumenter instrumenter;
        QString result = text;
        // Still true, because P gets its call; the note is the only trace of the units.
        ASSERT_TRUE(instrumenter.ProcessAllMethods(result, pmInstrument));
        EXPECT_TRUE(result.contains(QStringLiteral("VlMain.EnterMethod('P');")));
        EXPECT_FALSE(result.contains(QStringLiteral("Varlo"))) << result.toStdString();
        EXPECT_EQ(
            instrumenter.Notes(),
            QStringList{QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses "
                                       "clause: it stands inside a conditional directive, so not every "
                                       "build would use them. Add them where every build does.")})
            << middle;
    }
}

// Each source is instrumented, checked for a stable second pass and taken apart again, with blank
// lines off and on. The text must come back byte for byte, including the CRLF source and an `end`
// indented differently from its `begin`.
TEST(Instrument, RoundTripGivesBackTheBytes) {
    // Headings the earlier edits move, statements without a semicolon, layouts of every kind.
    const char* const sources[] = {
        "procedure P;begin X end;procedure Q;begin Y end;",
        "procedure P;\n  procedure N; begin A end;\nbegin N end;\n  procedure Q;begin end;",
        "procedure TFoo.Bar;\nbegin\n  inherited Insert(Index, AComponent)\nend;\n"
        "procedure B; begin if A then B else end; procedure C; begin repeat X until Y end;",
        "procedure P;\nbegin\n  X; // done\nend;\nprocedure Q;\nbegin\n  try X finally Y end\n  {$ifdef Z}; "
        "Z{$endif}\nend;",
        "procedure P;\r\nbegin\r\n    X\r\n  end;\r\n",
    };
    for (bool blankLines : {false, true}) {
        for (const char* source : sources) {
            TVlPluginOptions o = NoUses();
            o.FOptionAddBlankLines = blankLines;
            const QString text = QStringLiteral("implementation\n") + QString::fromUtf8(source) + u'\n';
            const QString once = Process(text, o);
            EXPECT_NE(once, text) << source;
            EXPECT_EQ(Process(once, o), once) << source << " twice";
            EXPECT_EQ(Process(once, o, pmUninstrument), text) << source << " blank lines " << blankLines;
        }
    }
}

// When the last statement has no semicolon, the leave call's line starts with "; " in place of its
// indentation, which closes the statement before it; after a semicolon, or in an empty body, the
// usual two blanks stand there. A line comment after the statement does not count as a separator,
// nor does a semicolon in only one branch of a conditional.
TEST(Instrument, LastStatementWithoutSemicolonGetsTheSeparator) {
    struct Case {
        const char* Body;  // between `begin` and `end`
        const char* Leave; // how the leave call's line starts
    };
    const Case cases[] = {
        {"\n  inherited Insert(Index, AComponent)\n", "\n; VlMain.LeaveMethod"},
        {"\n  if A then B else\n", "\n; VlMain.LeaveMethod"}, // the leave call runs on both paths
        {"\n  try X finally Y end\n", "\n; VlMain.LeaveMethod"},
        {"\n  X // note\n", "\n; VlMain.LeaveMethod"},
        {"\n  X;\n", "\n  VlMain.LeaveMethod"},
        {"\n  X; {c}\n", "\n  VlMain.LeaveMethod"},
        // Either branch may be the one compiled.
        {"\n{$IFDEF A}\n  X\n{$ELSE}\n  Y;\n{$ENDIF}\n", "\n; VlMain.LeaveMethod"},
        {"\n", "\n  VlMain.LeaveMethod"},
    };
    for (const auto& c : cases) {
        const QString text = QStringLiteral("implementation\nprocedure P;\nbegin") +
                             QString::fromUtf8(c.Body) + QStringLiteral("end;\n");
        // Only the start of the leave call's line and its end are checked, since the separator is
        // what differs between cases.
        const QString once = Process(text, NoUses());
        EXPECT_TRUE(once.contains(QString::fromUtf8(c.Leave) + QStringLiteral("('P');\nend;")))
            << once.toStdString();
        // Removal must take the "; " away together with the call.
        EXPECT_EQ(Process(once, NoUses(), pmUninstrument), text) << c.Body;
    }
    // Rebuilding an existing call keeps or adds the separator; a call written by hand after a
    // semicolon on the same line loses nothing but itself.
    const QString handWritten =
        QStringLiteral("implementation\nprocedure P;\nbegin\n  X; Old.LeaveMethod('P');\nend;\n");
    // Removal takes " Old.LeaveMethod('P');" off the line and keeps "X;"; instrumenting rebuilds
    // the call on a line of its own.
    EXPECT_EQ(Process(handWritten, NoUses(), pmUninstrument),
              QStringLiteral("implementation\nprocedure P;\nbegin\n  X;\nend;\n"));
    EXPECT_TRUE(
        Process(handWritten, NoUses()).contains(QStringLiteral("  X;\n  VlMain.LeaveMethod('P');\nend;")));
}

// Run for LF, CRLF and CR, with blank lines off and on. Default options are used, so the unit also
// gets a new uses clause.
TEST(Instrument, InsertedLinesTakeTheFilesOwnLineBreak) {
    const char* const source = "unit U;\ninterface\nimplementation\nprocedure TFoo.Bar;\nbegin\n  X\nend;\n"
                               "function F: Integer;\nbegin\n  Result := 1;\nend;\nend.\n";
    for (const QString& lineBreak : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")}) {
        for (bool blankLines : {false, true}) {
            TVlPluginOptions o; // with the uses clause the unit doesn't have yet
            o.FOptionAddBlankLines = blankLines;
            const QString text = QString::fromUtf8(source).replace(u'\n', lineBreak);
            const QString once = Process(text, o);
            ASSERT_NE(once, text);
            // Once every break of the file's own kind is removed, no CR or LF may remain, so no
            // inserted line brings a break of another kind.
            QString others = once;
            others.replace(lineBreak, QString());
            EXPECT_FALSE(others.contains(u'\r') || others.contains(u'\n'))
                << "mixed line breaks: " << once.toStdString();
            // Removal keeps the new uses clause, which starts with two breaks; that block is cut
            // out before comparing with the input.
            QString back = Process(once, o, pmUninstrument);
            back.replace(lineBreak + lineBreak + QStringLiteral("uses") + lineBreak +
                             QStringLiteral("  Varlo.VCL.VlAuto, Varlo.VCL;"),
                         QString());
            EXPECT_EQ(back, text) << "blank lines " << blankLines;
        }
    }
    // A text without a line break gets LF.
    EXPECT_EQ(
        Process(QStringLiteral("procedure P;begin end;"), NoUses()),
        QStringLiteral("procedure P;begin\n  VlMain.EnterMethod('P');   VlMain.LeaveMethod('P');\nend;"));
}

TEST(Instrument, CallsWhoseLineBreaksAnEditorChangedAreRemovedWhole) {
    // A last statement without a semicolon gets "; " before the leave call. An editor that holds
    // every line with LF hands the calls back with LF; taking them away must leave no ";".
    const QString original = Crlf("unit M;\ninterface\nimplementation\n"
                                  "function TMask.IsLiteral(Ch: Char): Boolean;\nbegin\n"
                                  "  Result := (not IsMaskChar(Ch)) or\n    (Ch in [':', '/'])\nend;\n"
                                  "procedure TMask.Clear;\nbegin\n  if FValue = '' then Exit;\n"
                                  "  FValue := ''\nend;\nend.\n");
    for (bool blankLines : {false, true}) {
        TVlPluginOptions o = NoUses();
        o.FOptionAddBlankLines = blankLines;
        QString instrumented = Process(original, o);
        ASSERT_TRUE(instrumented.contains(QStringLiteral("; VlMain.LeaveMethod(Self, 'IsLiteral');")));
        // Only the instrumented text is converted to LF, as an editor would hand it back; the
        // expected result is the original with LF breaks.
        QString lf = instrumented;
        lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QString expected = original;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(Process(lf, o, pmUninstrument), expected) << "blank lines " << blankLines;
    }
}

// `class procedure A` right after `class` could be read as a class method, but here it starts
// TFoo's member list, so TFoo is a class and both methods pass Self. A's existing Log call is
// rebuilt with VlMain, and the type declaration stays as it was.
TEST(Instrument, AClassDeclaredWithAMethodFirstKeepsSelfInItsMethods) {
    const QString text =
        QStringLiteral("implementation\ntype\n  TFoo = class procedure A; procedure B; end;\n"
                       "procedure TFoo.A;\nbegin\n  Log.EnterMethod(Self, 'A');\nend;\n"
                       "procedure TFoo.B;\nbegin\nend;\n");
    const QString once = Process(text, NoUses());
    EXPECT_TRUE(once.contains(QStringLiteral("VlMain.EnterMethod(Self, 'A');"))) << once.toStdString();
    EXPECT_TRUE(once.contains(QStringLiteral("VlMain.LeaveMethod(Self, 'B');"))) << once.toStdString();
    EXPECT_TRUE(once.startsWith(
        QStringLiteral("implementation\ntype\n  TFoo = class procedure A; procedure B; end;\n")));
}

// Methods of records, objects, record and type helpers and generic records, nested ones included,
// are named as 'TFoo.Bar' with no Self argument; methods of classes and class helpers pass Self.
// In the last case the record is TRec, not TFoo, so TFoo.Bar keeps Self.
TEST(Instrument, MethodsWhoseSelfIsNoObjectAreNamed) {
    struct Case {
        const char* Declaration;
        const char* Enter;
    };
    const Case cases[] = {
        {"TFoo = record procedure Bar; end;", "VlMain.EnterMethod('TFoo.Bar');"},
        {"TFoo = packed record procedure Bar; end;", "VlMain.EnterMethod('TFoo.Bar');"},
        {"TFoo = bitpacked record procedure Bar; end;", "VlMain.EnterMethod('TFoo.Bar');"},
        {"TFoo = object procedure Bar; end;", "VlMain.EnterMethod('TFoo.Bar');"},
        {"TFoo = object(TBase) procedure Bar; end;", "VlMain.EnterMethod('TFoo.Bar');"},
        {"TFoo = record helper for TRect procedure Bar; end;", "VlMain.EnterMethod('TFoo.Bar');"},
        {"TFoo = type helper for Integer procedure Bar; end;", "VlMain.EnterMethod('TFoo.Bar');"},
        {"TFoo<T> = record procedure Bar; end;", "VlMain.EnterMethod('TFoo.Bar');"},
        {"generic TFoo<K, V> = record procedure Bar; end;", "VlMain.EnterMethod('TFoo.Bar');"},
        {"TOuter = class type TFoo = record procedure Bar; end; end;", "VlMain.EnterMethod('TFoo.Bar');"},
        {"TFoo = class helper for TObject procedure Bar; end;", "VlMain.EnterMethod(Self, 'Bar');"},
        {"TFoo = class(TObject) procedure Bar; end;", "VlMain.EnterMethod(Self, 'Bar');"},
        {"TFoo = type Integer; TRec = record end;", "VlMain.EnterMethod(Self, 'Bar');"},
    };
    for (const auto& c : cases) {
        const QString text = QStringLiteral("unit U;\ninterface\ntype\n  ") +
                             QString::fromUtf8(c.Declaration) +
                             QStringLiteral("\nimplementation\nprocedure TFoo.Bar;\nbegin\nend;\nend.\n");
        EXPECT_TRUE(Process(text, NoUses()).contains(QString::fromUtf8(c.Enter))) << c.Declaration;
    }
    // A method of a nested type is named with the full qualified name from its heading.
    const QString nested =
        QStringLiteral("implementation\ntype TOuter = class type TInner = object end; end;\n"
                       "procedure TOuter.TInner.Run;\nbegin\nend;\n");
    EXPECT_TRUE(
        Process(nested, NoUses()).contains(QStringLiteral("VlMain.EnterMethod('TOuter.TInner.Run');")));
}

// Of two interface parts in {$IFDEF}/{$ELSE} branches, the later one, which declares Run and TFoo,
// takes the units, and its class declaration gives Bar its Self.
TEST(Instrument, TheLaterInterfacePartOfAConditionalUnitHolds) {
    const QString text = QStringLiteral(
        "unit U;\n{$IFDEF UNSUPPORTED}\ninterface\nimplementation\nend.\n{$ELSE}\ninterface\nuses SysUtils;\n"
        "procedure Run;\ntype TFoo = class procedure Bar; end;\nimplementation\nprocedure Run;\nbegin\nend;\n"
        "procedure TFoo.Bar;\nbegin\nend;\nend.\n{$ENDIF}\n");
    const QString result = Process(text, {});
    EXPECT_TRUE(result.contains(QStringLiteral("uses SysUtils, Varlo.VCL.VlAuto, Varlo.VCL;")))
        << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("VlMain.EnterMethod(Self, 'Bar');")));
    EXPECT_TRUE(result.contains(QStringLiteral("VlMain.EnterMethod('Run');")));

    // Without a uses clause in the later part the new one goes there.
    QString bare = text;
    // With the clause gone from the later part, the new clause goes right after that part's
    // `interface`.
    bare.remove(QStringLiteral("uses SysUtils;\n"));
    const QString added = Process(bare, {});
    EXPECT_TRUE(added.contains(
        QStringLiteral("{$ELSE}\ninterface\n\nuses\n  Varlo.VCL.VlAuto, Varlo.VCL;\nprocedure Run;")))
        << added.toStdString();
}

// The assembler routine NoOp keeps its body untouched, while Fast and Plain get calls; with
// FOptionIgnoreInline set, Fast gets none.
TEST(Instrument, AssemblerInlineAndBodylessRoutinesAreLeftAlone) {
    const QString text = ReadFixture(QStringLiteral("AsmInline.pas"));
    TVlPluginOptions o = NoUses();
    const QString all = Process(text, o);
    EXPECT_FALSE(all.mid(all.indexOf(QStringLiteral("procedure NoOp")))
                     .startsWith(QStringLiteral("procedure NoOp; assembler;\nasm\n  VlMain")));
    EXPECT_TRUE(all.contains(QStringLiteral("procedure NoOp; assembler;\nasm\n  nop\nend;")));
    EXPECT_TRUE(all.contains(QStringLiteral("VlMain.EnterMethod('Fast');")));
    EXPECT_TRUE(all.contains(QStringLiteral("VlMain.EnterMethod('Plain');")));
    o.FOptionIgnoreInline = true;
    EXPECT_FALSE(Process(text, o).contains(QStringLiteral("'Fast'")));

    // An external function, a forward declaration and a record's method declaration have no body
    // to instrument, so the text must come back unchanged.
    const QString declarations =
        QStringLiteral("implementation\nfunction F: Integer; cdecl; external 'x';\n"
                       "procedure L; forward;\ntype R = record procedure M; end;\nend.\n");
    EXPECT_EQ(Process(declarations, NoUses()), declarations);
}

// A uses clause stands before every declaration of its part, so a file included there may hold it.
// Where the included file can't be read, no second clause is added, and the note says why.
TEST(Instrument, AUsesClauseThatMayBeInAnUnreadIncludedFileGetsNoSecondOneButANote) {
    struct Case {
        const char* Head; // up to the implementation part
        const char* Include;
    };
    // SetIncludeLookup is never called, so no include can be read. Each case puts an include
    // before the first declaration of the part that would hold the clause; the note quotes the
    // directive as written, in any spelling.
    const Case hidden[] = {
        {"unit lber;\n{$mode objfpc}\ninterface\n{$linklib lber}\n{$include lber_typesh.inc}\n{$include "
         "lberh.inc}\n",
         "{$include lber_typesh.inc}"},
        {"unit U;\ninterface\n// the units\n{$I uses.inc}\ntype T = Integer;\n", "{$I uses.inc}"},
        {"unit U;\ninterface\n(*$INCLUDE 'uses.inc'*)\n", "(*$INCLUDE 'uses.inc'*)"},
        {"unit U;\ninterface\n{$ifdef X}{$i a.inc}{$endif}\n", "{$i a.inc}"},
        {"program P;\n{$i uses.inc}\nprocedure Q; begin end;\nbegin\nend.\n", "{$i uses.inc}"},
    };
    for (const Case& c : hidden) {
        SCOPED_TRACE(c.Head);
        const QString head = QString::fromUtf8(c.Head);
        const QString text = head.startsWith(u"program")
                                 ? head
                                 : head + QStringLiteral("implementation\nprocedure Q; begin end;\nend.\n");
        TVlInstrumenter instrumenter;
        QString result = text;
        // True because Q gets its call, even though no units are added.
        ASSERT_TRUE(instrumenter.ProcessAllMethods(result, pmInstrument));
        EXPECT_TRUE(result.contains(QStringLiteral("VlMain.EnterMethod('Q');")));
        EXPECT_FALSE(result.contains(QStringLiteral("Varlo"))) << result.toStdString();
        EXPECT_EQ(
            instrumenter.Notes(),
            QStringList{QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses "
                                       "clause: the file that %1 includes could not be read, and the "
                                       "clause may stand there. Add them where it stands.")
                            .arg(QString::fromUtf8(c.Include))});
        // Removing the calls adds nothing, so it has nothing to say.
        ASSERT_TRUE(instrumenter.ProcessAllMethods(result, pmUninstrument));
        // The same instrumenter removes the calls; its notes now reflect only this call.
        EXPECT_EQ(result, text);
        EXPECT_TRUE(instrumenter.Notes().isEmpty());
    }
    // A clause in sight, or an include after the part's first declaration, or an I/O switch: the
    // units go in as before.
    const char* seen[] = {
        "unit U;\ninterface\n{$I defs.inc}\nuses A;\n",
        "unit U;\ninterface\nconst C = 1;\n{$I more.inc}\n",
        "unit U;\ninterface\n{$I+}\n",
        "unit U;\ninterface\nuses A;\n{$I uses.inc}\n",
    };
    // A fresh instrumenter per head, so its Notes() hold only this call's notes.
    for (const char* head : seen) {
        TVlInstrumenter instrumenter;
        QString result =
            QString::fromUtf8(head) + QStringLiteral("implementation\nprocedure Q; begin end;\nend.\n");
        ASSERT_TRUE(instrumenter.ProcessAllMethods(result, pmInstrument));
        EXPECT_TRUE(result.contains(QStringLiteral("Varlo.VCL.VlAuto, Varlo.VCL;"))) << result.toStdString();
        EXPECT_TRUE(instrumenter.Notes().isEmpty()) << head;
    }
    // The implementation part's clause names the units already: nothing to add, nothing to say.
    TVlInstrumenter named;
    QString result =
        QStringLiteral("unit U;\ninterface\n{$I uses.inc}\nimplementation\nuses Varlo.VCL.VlAuto, "
                       "Varlo.VCL;\nprocedure Q; begin end;\nend.\n");
    ASSERT_TRUE(named.ProcessAllMethods(result, pmInstrument));
    EXPECT_TRUE(named.Notes().isEmpty());
}

// The included file is read beside the unit, then in the host's folders, as the compiler finds
// it: a file without a clause gets the clause added to the unit as any unit does; one with a
// clause is left, and the note names it; one naming the units already needs nothing.
TEST(Instrument, AnIncludedFileIsReadToSeeWhetherItHoldsTheClause) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString unitFolder = dir.filePath(QStringLiteral("src/unit"));
    const QString hostFolder = dir.filePath(QStringLiteral("inc"));
    ASSERT_TRUE(QDir().mkpath(unitFolder) && QDir().mkpath(hostFolder));
    const auto write = [](const QString& path, const char* text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // zconf.inc mentions uses only inside a comment, outer.inc reaches clause.inc through a nested
    // include, named.inc names the units in another case, and up.inc lies one folder above the
    // unit.
    write(unitFolder + QStringLiteral("/zconf.inc"), "{ no clause: uses in a comment }\n{$define ZLIB}\n");
    write(unitFolder + QStringLiteral("/clause.inc"), "uses\n  SysUtils, Classes;\n");
    write(unitFolder + QStringLiteral("/named.inc"), "uses SysUtils, varlo.vcl.vlauto, Varlo.VCL;\n");
    write(unitFolder + QStringLiteral("/outer.inc"), "// nested\n{$i clause.inc}\n");
    write(hostFolder + QStringLiteral("/platform.inc"), "const Linux = True;\n");
    write(hostFolder + QStringLiteral("/crth.inc"), "uses BaseUnix;\n");
    write(dir.filePath(QStringLiteral("src/up.inc")), "uses Up;\n");
    // A token the tokenizer doesn't know (an octal character) after the clause, and before one.
    write(unitFolder + QStringLiteral("/octal.inc"), "uses SysUtils;\nconst Tab = #&11;\n");
    write(unitFolder + QStringLiteral("/octalfirst.inc"), "const Tab = #&11;\nuses SysUtils;\n");
    // A FIFO would block a reader until a writer comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(unitFolder + QStringLiteral("/fifo.inc")).constData(), 0600), 0);
    const QString clauseNote =
        QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses "
                       "clause: it stands in %1, which %2 includes. Add them there.");
    const QString unreadNote =
        QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses "
                       "clause: the file that %1 includes could not be read, and the "
                       "clause may stand there. Add them where it stands.");
    struct Case {
        const char* Include;
        bool Added;         // the unit gets the clause
        const char* Holder; // the file named in the note, or "" for the unread note, or nullptr
    };
    // The cases show the lookup: case variants and the .inc extension are tried beside the unit,
    // then hostFolder is searched, and {$I %DATE%} names no file at all. octal.inc's clause is
    // found before the token that cannot be read, while octalfirst.inc fails before reaching it
    // and counts as unread.
    const Case cases[] = {
        {"{$I zconf.inc}", true, nullptr},
        {"{$I ZCONF.INC}", true, nullptr},    // found in lower case, as the compiler does
        {"{$i zconf}", true, nullptr},        // with .inc
        {"{$I platform.inc}", true, nullptr}, // in the host's folder
        {"{$I %DATE%}", true, nullptr},       // no file: the compiler's text
        {"{$I clause.inc}", false, "src/unit/clause.inc"},
        {"{$INCLUDE 'outer.inc'}", false, "src/unit/clause.inc"},
        {"{$I crth.inc}", false, "inc/crth.inc"},
        {"{$I ../up.inc}", false, "src/up.inc"},
        {"{$I named.inc}", false, nullptr},
        {"{$I octal.inc}", false, "src/unit/octal.inc"},
        {"{$I octalfirst.inc}", false, ""},
        {"{$I missing.inc}", false, ""},
        {"{$I fifo.inc}", false, ""}, // not a regular file: not read, and nothing waits on it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Include);
        const QString text =
            QStringLiteral("unit U;\ninterface\n%1\nimplementation\nprocedure Q; begin end;\nend.\n")
                .arg(QString::fromUtf8(c.Include));
        TVlInstrumenter instrumenter;
        // U.pas itself is never written; the lookup starts from its folder and then searches
        // hostFolder.
        instrumenter.SetIncludeLookup(unitFolder + QStringLiteral("/U.pas"), {hostFolder});
        QString result = text;
        ASSERT_TRUE(instrumenter.ProcessAllMethods(result, pmInstrument));
        EXPECT_EQ(result.contains(QStringLiteral("uses\n  Varlo.VCL.VlAuto, Varlo.VCL;")), c.Added)
            << result.toStdString();
        QStringList notes;
        // A null Holder means no note, an empty one the unread note, and any other the clause note
        // with that path under dir.
        if (c.Holder != nullptr && *c.Holder != 0)
            notes << clauseNote.arg(dir.filePath(QString::fromUtf8(c.Holder)), QString::fromUtf8(c.Include));
        else if (c.Holder != nullptr)
            notes << unreadNote.arg(QString::fromUtf8(c.Include));
        EXPECT_EQ(instrumenter.Notes(), notes);
    }
}

// ASSERT here returns only from WriteFile, so the calling test goes on after a failed open.
void WriteFile(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text.toUtf8());
}

// As the compiler finds them: a name without an extension as it is in every folder, then with
// .inc, .pp and .pas; each as written, in lower and in upper case, the relative name as a whole.
TEST(IncludeFiles, AreFoundAsTheCompilerFindsThem) {
    struct Case {
        const char* Name;
        std::vector<const char*> Files; // "inc/..." stands in the host's folder
        const char* Found;              // nullptr: none
    };
    // Each file's content is its own relative name, so Text shows which file was read. Mixed-case
    // files such as a.INC are never found, since only the name as written, in lower case and in
    // upper case is tried. a.x already has an extension, so no .inc is added. A relative name is
    // recased as a whole, so Sub/A.inc finds neither sub/a.inc nor SUB/A.INC when only Sub/a.inc
    // exists.
    const Case cases[] = {
        {"a", {"A.INC"}, "A.INC"},
        {"A", {"a.inc"}, "a.inc"},
        {"a.inc", {"A.INC"}, "A.INC"},
        {"Ab.Inc", {"AB.INC"}, "AB.INC"},
        {"a", {"a.INC"}, nullptr},
        {"a", {"A.inc"}, nullptr},
        {"a.inc", {"A.inc"}, nullptr},
        {"a.x", {"a.x.inc"}, nullptr},
        {"a", {"a", "a.inc"}, "a"},
        {"a", {"A", "a.pp"}, "A"},
        {"a", {"a.pp", "a.pas"}, "a.pp"},
        {"a", {"a.pas", "inc/a.pp"}, "inc/a.pp"}, // each extension in every folder before the next
        {"a", {"A", "inc/a"}, "A"},
        {"Sub/a.inc", {"sub/a.inc"}, "sub/a.inc"},
        {"Sub/a.inc", {"SUB/A.INC"}, "SUB/A.INC"},
        {"Sub/A.inc", {"Sub/a.inc"}, nullptr},
        {"%1/Abs/A.inc", {"Abs/a.inc"}, "Abs/a.inc"}, // absolute: only the file name
        {"%1/ABS/a.inc", {"Abs/a.inc"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("inc"))));
        for (const char* file : c.Files) {
            const QString path = dir.filePath(QString::fromUtf8(file));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(file);
        }
        // Replacing %1 with the folder makes the name absolute; then only the file name is
        // recased, so ABS/a.inc misses the folder Abs.
        const QString name = QString::fromUtf8(c.Name).replace(QStringLiteral("%1"), dir.path());
        // The case {"A", "inc/a"} finding A shows that case variants are tried in the unit folder
        // before the host folder; {"a.pas", "inc/a.pp"} finding inc/a.pp shows that .pp is tried
        // in every folder before .pas.
        const auto found = VlReadIncludedFile(name, dir.path(), {dir.filePath(QStringLiteral("inc"))});
        if (c.Found == nullptr) {
            // gtest evaluates the streamed message only when the expectation fails, that is, only
            // when a file was found.
            EXPECT_FALSE(found) << found->Path.toStdString();
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->Path, dir.filePath(QString::fromUtf8(c.Found)));
            EXPECT_EQ(found->Text, QString::fromUtf8(c.Found));
        }
    }
}

// The notes of instrumenting a unit whose interface part starts with the directive.
QStringList IncludeNotes(const QString& folder, const QString& directive, bool* added = nullptr) {
    // No host folders, so only the unit's folder is searched. Q always gets its call, so
    // ProcessAllMethods must report a change.
    TVlInstrumenter instrumenter;
    instrumenter.SetIncludeLookup(folder + QStringLiteral("/U.pas"), {});
    QString text = QStringLiteral("unit U;\ninterface\n%1\nimplementation\nprocedure Q; begin end;\nend.\n")
                       .arg(directive);
    EXPECT_TRUE(instrumenter.ProcessAllMethods(text, pmInstrument));
    if (added != nullptr)
        *added = text.contains(QStringLiteral("uses\n  Varlo.VCL.VlAuto, Varlo.VCL;"));
    return instrumenter.Notes();
}

// Guarded include files that all include one another make millions of paths through them; each
// file is read once, so the command ends, and a clause in the last one reached is still found.
TEST(Instrument, IncludeFilesThatIncludeEachOtherAreReadOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int count = 8;
    // Each of the 8 files includes all 8 inside an {$ifndef}/{$define} guard of its own, so the
    // paths multiply by 8 at every level; reading each file once ends the walk, and g8.inc is
    // still reached.
    const auto writeAll = [&](const QString& lastClause) {
        for (int i = 1; i <= count; ++i) {
            QString text = QStringLiteral("{ guarded }\n{$ifndef G%1}\n{$define G%1}\n").arg(i);
            for (int j = 1; j <= count; ++j)
                text += QStringLiteral("{$i g%1.inc}\n").arg(j);
            if (i == count)
                text += lastClause;
            WriteFile(dir.filePath(QStringLiteral("g%1.inc").arg(i)), text + QStringLiteral("{$endif}\n"));
        }
    };
    // No file holds a clause, so the unit gets the units and no note is given.
    writeAll(QString());
    bool added = false;
    EXPECT_TRUE(IncludeNotes(dir.path(), QStringLiteral("{$i g1.inc}"), &added).isEmpty());
    EXPECT_TRUE(added);

    // A file named again through a link to its folder is the same file.
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("loop"))));
    WriteFile(dir.filePath(QStringLiteral("self.inc")),
              QStringLiteral("{$ifndef SELF}\n{$define SELF}\n{$i loop/self.inc}\n{$endif}\n"));
    EXPECT_TRUE(IncludeNotes(dir.path(), QStringLiteral("{$i self.inc}"), &added).isEmpty());
    EXPECT_TRUE(added);

    // Rewritten with a clause in g8.inc only; the note must name that file, the last one reached.
    writeAll(QStringLiteral("uses SysUtils;\n"));
    EXPECT_EQ(
        IncludeNotes(dir.path(), QStringLiteral("{$i g1.inc}"), &added),
        QStringList{QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses "
                                   "clause: it stands in %1, which {$i g1.inc} includes. Add them there.")
                        .arg(dir.filePath(QStringLiteral("g%1.inc").arg(count)))});
    EXPECT_FALSE(added);
}

// Includes nested deeper than the compiler reads (32 files) are as unread: no clause is added,
// and the note says why.
TEST(Instrument, IncludesNestedBeyondTheScanAddNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto writeChain = [&](int length) {
        for (int i = 1; i <= length; ++i) {
            WriteFile(dir.filePath(QStringLiteral("c%1.inc").arg(i)),
                      i < length ? QStringLiteral("{$i c%1.inc}\n").arg(i + 1)
                                 : QStringLiteral("uses Deep;\n"));
        }
    };
    // c1.inc to c32.inc, with the clause in c32.inc, still lie within the files that are read, so
    // the note names c32.inc.
    writeChain(32); // the deepest chain the compiler reads
    bool added = true;
    EXPECT_EQ(
        IncludeNotes(dir.path(), QStringLiteral("{$i c1.inc}"), &added),
        QStringList{QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses "
                                   "clause: it stands in %1, which {$i c1.inc} includes. Add them there.")
                        .arg(dir.filePath(QStringLiteral("c32.inc")))});
    EXPECT_FALSE(added);
    // With 33 files the clause lies one level beyond the 32 that are read, so the depth note
    // replaces the clause note.
    writeChain(33);
    added = true;
    EXPECT_EQ(
        IncludeNotes(dir.path(), QStringLiteral("{$i c1.inc}"), &added),
        QStringList{QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses "
                                   "clause: the files that {$i c1.inc} includes nest deeper than the 32 "
                                   "levels that are read, and the clause may stand there. Add them "
                                   "where it stands.")});
    EXPECT_FALSE(added);
}

// Every include between the part's start and its first declaration may hold the clause: each is
// read in turn, up to the first that holds one or can't be read.
TEST(Instrument, AClauseInALaterIncludeIsFound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.filePath(QStringLiteral("defs.inc")), QStringLiteral("{$define DEFS}\n{$H+}\n"));
    WriteFile(dir.filePath(QStringLiteral("more.inc")), QStringLiteral("{ settings only }\n"));
    WriteFile(dir.filePath(QStringLiteral("uses.inc")), QStringLiteral("uses SysUtils, Classes;\n"));
    WriteFile(dir.filePath(QStringLiteral("named.inc")),
              QStringLiteral("uses SysUtils, Varlo.VCL.VlAuto, Varlo.VCL;\n"));
    const QString clauseNote =
        QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses clause: it "
                       "stands in %1, which {$i uses.inc} includes. Add them there.")
            .arg(dir.filePath(QStringLiteral("uses.inc")));
    struct Case {
        const char* Text;
        QString Note; // empty: none
        bool Added;
    };
    // defs.inc and more.inc hold no clause, so reading goes on to the next include. uses.inc holds
    // one, named.inc names the units and needs no note, and a conditional around the include gives
    // the conditional note. missing.inc stops the reading before uses.inc is reached, and an
    // include after `const C` is no longer read.
    const Case cases[] = {
        {"unit U; interface {$i defs.inc} {$i uses.inc}\n", clauseNote, false},
        {"unit U;\ninterface\n{$i defs.inc}\n{$i more.inc}\n{$i uses.inc}\ntype T = Integer;\n", clauseNote,
         false},
        {"program P;\n{$i defs.inc}\n// the units\n{$i uses.inc}\n", clauseNote, false},
        {"unit U; interface {$i defs.inc} {$i named.inc}\n", QString(), false},
        {"unit U; interface {$i defs.inc} {$ifdef W}{$i uses.inc}{$endif}\n",
         QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses clause: it stands "
                        "inside a conditional directive in %1, which {$i uses.inc} includes, so not every "
                        "build would use them. Add them where every build does.")
             .arg(dir.filePath(QStringLiteral("uses.inc"))),
         false},
        {"unit U; interface {$i defs.inc} {$i missing.inc} {$i uses.inc}\n",
         QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses clause: the file "
                        "that {$i missing.inc} includes could not be read, and the clause may stand there. "
                        "Add them where it stands."),
         false},
        {"unit U; interface {$i defs.inc} {$i more.inc}\n", QString(), true},
        {"unit U; interface {$i defs.inc} const C = 1; {$i uses.inc}\n", QString(),
         true}, // after a declaration
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Q is added in the part being checked; programs then get a main block, and units an
        // implementation part holding Q's body.
        QString text = QString::fromUtf8(c.Text) + QStringLiteral("procedure Q; begin end;\n");
        text += text.startsWith(u"program")
                    ? QStringLiteral("begin\nend.\n")
                    : QStringLiteral("implementation\nprocedure Q; begin end;\nend.\n");
        TVlInstrumenter instrumenter;
        instrumenter.SetIncludeLookup(dir.filePath(QStringLiteral("U.pas")), {});
        ASSERT_TRUE(instrumenter.ProcessAllMethods(text, pmInstrument));
        EXPECT_TRUE(text.contains(QStringLiteral("VlMain.EnterMethod('Q');")));
        EXPECT_EQ(text.contains(QStringLiteral("uses\n  Varlo.VCL.VlAuto, Varlo.VCL;")), c.Added)
            << text.toStdString();
        EXPECT_EQ(instrumenter.Notes(), c.Note.isEmpty() ? QStringList() : QStringList{c.Note});
    }
}

// Where the interface part (or a program's heading) starts in an included file, a clause in the
// text would stand before it or can't go anywhere: none is added, and the note says why.
TEST(Instrument, APartThatStartsInAnIncludedFileGetsNoClauseButANote) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.filePath(QStringLiteral("defs.inc")), QStringLiteral("{$H+}\n"));
    WriteFile(dir.filePath(QStringLiteral("head.inc")),
              QStringLiteral("interface\ntype IFoo = interface end;\nprocedure Q;\n"));
    WriteFile(dir.filePath(QStringLiteral("headuses.inc")),
              QStringLiteral("interface\nuses SysUtils, Classes;\nprocedure Q;\n"));
    WriteFile(dir.filePath(QStringLiteral("prog.inc")), QStringLiteral("program P;\n"));
    // The interface and implementation keywords both in the file, as a parser generator writes them.
    WriteFile(dir.filePath(QStringLiteral("whole.inc")),
              QStringLiteral("interface\nuses SysUtils, Classes;\nprocedure Q;\nimplementation\n"));
    WriteFile(dir.filePath(QStringLiteral("bare.inc")),
              QStringLiteral("interface\nprocedure Q;\nimplementation\n"));
    const QString startNote =
        QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses clause: %1, and "
                       "the clause may stand there. Add them where it stands.");
    const auto clauseIn = [&dir](const char* file, const char* directive) {
        return QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses clause: it "
                              "stands in %1, which %2 includes. Add them there.")
            .arg(dir.filePath(QString::fromUtf8(file)), QString::fromUtf8(directive));
    };
    struct Case {
        const char* Text;
        QString Note;
    };
    // head.inc starts the interface part without a clause; headuses.inc holds one, so the clause
    // note names it; gone.inc cannot be read; whole.inc holds both keywords and a clause; bare.inc
    // holds both keywords without one; prog.inc holds the program heading.
    const Case cases[] = {
        {"unit U;\n{$i head.inc}\nimplementation\nprocedure Q; begin end;\nend.\n",
         startNote.arg(QStringLiteral("the interface part starts in the file that {$i head.inc} includes"))},
        {"unit U;\n{$i defs.inc}\n{$i head.inc}\nimplementation\nprocedure Q; begin end;\nend.\n",
         startNote.arg(QStringLiteral("the interface part starts in the file that {$i head.inc} includes"))},
        {"unit U;\n{$i headuses.inc}\nimplementation\nprocedure Q; begin end;\nend.\n",
         clauseIn("headuses.inc", "{$i headuses.inc}")},
        {"unit U;\n{$i gone.inc}\nimplementation\nprocedure Q; begin end;\nend.\n",
         startNote.arg(QStringLiteral("the file that {$i gone.inc} includes could not be read"))},
        {"unit U;\n{$I whole.inc}\nconst C = 1;\nprocedure Q; begin end;\nend.\n",
         clauseIn("whole.inc", "{$I whole.inc}")},
        {"unit U;\n{$I bare.inc}\nprocedure Q; begin end;\nend.\n",
         startNote.arg(QStringLiteral("the interface part starts in the file that {$I bare.inc} includes"))},
        {"{$i prog.inc}\nprocedure Q; begin end;\nbegin\nend.\n",
         startNote.arg(QStringLiteral("the program heading stands in the file that {$i prog.inc} includes"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        QString text = QString::fromUtf8(c.Text);
        TVlInstrumenter instrumenter;
        instrumenter.SetIncludeLookup(dir.filePath(QStringLiteral("U.pas")), {});
        ASSERT_TRUE(instrumenter.ProcessAllMethods(text, pmInstrument));
        EXPECT_TRUE(text.contains(QStringLiteral("VlMain.EnterMethod('Q');")));
        EXPECT_FALSE(text.contains(QStringLiteral("Varlo"))) << text.toStdString();
        EXPECT_EQ(instrumenter.Notes(), QStringList{c.Note});
    }
}

// A clause in an included file that a conditional directive decides over, in the file or around
// an include that leads to it, is no place for the units either, even where it names them.
TEST(Instrument, AConditionalClauseInAnIncludedFileGetsTheConditionalNote) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.filePath(QStringLiteral("plain.inc")), QStringLiteral("uses Windows;\n"));
    WriteFile(dir.filePath(QStringLiteral("inside.inc")),
              QStringLiteral("{$ifdef OS_WINDOWS}\nuses Windows;\n{$endif}\n"));
    WriteFile(dir.filePath(QStringLiteral("named.inc")),
              QStringLiteral("{$ifdef W}uses Varlo.VCL.VlAuto, Varlo.VCL;{$endif}\n"));
    WriteFile(dir.filePath(QStringLiteral("outer.inc")),
              QStringLiteral("{$ifdef W}{$i plain.inc}{$endif}\n"));
    WriteFile(dir.filePath(QStringLiteral("split.inc")),
              QStringLiteral("uses A,\n{$ifdef W} B;{$else} C;{$endif}\n"));
    // Shaped like an include guard, but nothing is defined: a condition.
    WriteFile(dir.filePath(QStringLiteral("nofpc.inc")),
              QStringLiteral("{$ifndef FPC} uses Windows; {$endif}\n"));
    WriteFile(dir.filePath(QStringLiteral("other.inc")),
              QStringLiteral("{$ifndef FPC}\n{$define WIN}\nuses Windows;\n{$endif}\n"));
    struct Case {
        const char* Directive;
        const char* Holder;
        const char* Include = nullptr; // the include directive when the text holds more
    };
    // The condition may surround the include in the unit, when the note quotes just the include
    // directive from the Include field; stand inside the file; surround a nested include, where
    // outer.inc leads to plain.inc and the note names plain.inc; or cover part of the list, as in
    // split.inc. nofpc.inc and other.inc define nothing named FPC, so their {$ifndef FPC} is no
    // guard.
    const Case cases[] = {
        {"{$ifdef W}{$i plain.inc}{$endif}", "plain.inc", "{$i plain.inc}"},
        {"(*$IFNDEF W*) {$i plain.inc} (*$ENDIF*)", "plain.inc", "{$i plain.inc}"},
        {"{$i inside.inc}", "inside.inc"},
        {"{$i named.inc}", "named.inc"},
        {"{$i outer.inc}", "plain.inc"},
        {"{$i split.inc}", "split.inc"},
        {"{$i nofpc.inc}", "nofpc.inc"},
        {"{$i other.inc}", "other.inc"},
    };
    for (const Case& c : cases) {
        const QString directive = QString::fromUtf8(c.Directive);
        bool added = true;
        EXPECT_EQ(
            IncludeNotes(dir.path(), directive, &added),
            QStringList{QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses "
                                       "clause: it stands inside a conditional directive in %1, which %2 "
                                       "includes, so not every build would use them. Add them where "
                                       "every build does.")
                            .arg(dir.filePath(QString::fromUtf8(c.Holder)),
                                 QString::fromUtf8(c.Include != nullptr ? c.Include : c.Directive))});
        EXPECT_FALSE(added) << c.Directive;
    }
    // Not conditional: the clause the file holds is where the units go.
    EXPECT_EQ(
        IncludeNotes(dir.path(), QStringLiteral("{$i plain.inc}")),
        QStringList{QStringLiteral("The units Varlo.VCL.VlAuto, Varlo.VCL were not added to the uses "
                                   "clause: it stands in %1, which {$i plain.inc} includes. Add them there.")
                        .arg(dir.filePath(QStringLiteral("plain.inc")))});
}

// Each fixture runs under four variants of blank lines, TrackMethod, level and session name; the
// last session name is a Cyrillic identifier.
TEST(Instrument, FixturesRoundTrip) {
    struct Variant {
        bool BlankLines, Track;
        int Level;
        const char* Session;
    };
    const Variant variants[] = {{false, false, 0, "VlMain"},
                                {true, false, 3, "Log"},
                                {false, true, 6, "VlMain"},
                                {true, true, 0, "Другой"}};
    for (const char* name :
         {"Shapes.pas", "Conditional.pas", "AsmInline.pas", "Unicode.pas", "Instrumented.pas", "Values.pas",
          "Tool.pas", "Plugin.pas", "Stubbed.pas", "IncUses.pas"}) {
        const QString original = ReadFixture(QString::fromUtf8(name));
        for (const auto& v : variants) {
            TVlPluginOptions o = NoUses();
            o.FOptionAddBlankLines = v.BlankLines;
            o.FOptionUseTrackMethod = v.Track;
            o.FOptionLogLevel = v.Level;
            o.FOptionSessionName = QString::fromUtf8(v.Session);
            // Start from a file without calls, so that the round trip is exact.
            const QString bare = Process(original, o, pmUninstrument);
            // A fixture with no "Method(" anywhere holds no calls, so removing must leave it as it
            // is.
            if (!original.contains(QStringLiteral("Method("))) {
                EXPECT_EQ(bare, original) << name;
            }
            const QString once = Process(bare, o);
            EXPECT_NE(once, bare) << name;
            EXPECT_EQ(Process(once, o), once) << name << " twice, session " << v.Session;
            // pmUpdate on text the same options produced must change nothing.
            EXPECT_EQ(Process(once, o, pmUpdate), once) << name << " update";
            EXPECT_EQ(Process(once, o, pmUninstrument), bare) << name << " back, session " << v.Session;
        }
    }
}

// pmUpdate rebuilds the calls of A, which has them, and leaves B, which has none, without calls.
TEST(Instrument, UpdateTouchesOnlyInstrumentedRoutines) {
    const QString text = Crlf("implementation\nprocedure A;\nbegin\n  Old.EnterMethod('A');\n  X;\n"
                              "  Old.LeaveMethod('A');\nend;\nprocedure B;\nbegin\n  Y;\nend;\n");
    EXPECT_EQ(Process(text, NoUses(), pmUpdate),
              Crlf("implementation\nprocedure A;\nbegin\n  VlMain.EnterMethod('A');\n  X;\n"
                   "  VlMain.LeaveMethod('A');\nend;\nprocedure B;\nbegin\n  Y;\nend;\n"));
}

// The leave call lies inside the enter call's argument list, so the two edits overlap.
TEST(Instrument, OverlappingEditsStopTheCommand) {
    // The leave call the parser finds lies inside the enter call's statement.
    const QString text =
        QStringLiteral("unit U;\ninterface\nuses A;\nimplementation\nprocedure P;\nbegin\n"
                       "  VlMain.EnterMethod(Log.LeaveMethod(1));\nend;\nprocedure Q; begin end;\nend.\n");
    for (TVlProcessMode mode : {pmInstrument, pmUninstrument}) {
        TVlInstrumenter instrumenter;
        QString result = text;
        // Both modes throw, and the text that was passed in stays as it was.
        EXPECT_THROW(instrumenter.ProcessAllMethods(result, mode), EVlPluginError);
        EXPECT_EQ(result, text);
    }
}

// `?` is no token: the message names it, and the text is untouched.
TEST(Instrument, TokenizerErrorsAndEmptyText) {
    TVlInstrumenter instrumenter;
    QString bad = QStringLiteral("implementation\nprocedure P; begin X := Y ? Z; end;\n");
    const QString before = bad;
    try {
        instrumenter.ProcessAllMethods(bad, pmInstrument);
        FAIL() << "no error";
    } catch (const EVlPluginError& e) {
        EXPECT_STREQ(e.what(), "Unknown token: ?");
    }
    EXPECT_EQ(bad, before);
    QString empty;
    // Empty text has no routine, so the result is false and the text stays empty.
    EXPECT_FALSE(instrumenter.ProcessAllMethods(empty, pmInstrument));
    EXPECT_TRUE(empty.isEmpty());
}

// In "abcdef": "<" at 0, "cd" replaced by "XY", "|" at 2 and ">" at 6, the end of the text, give
// "<ab|XYef>". The insertion at the start of the replaced range goes before it.
TEST(TextEdits, AppliesFromTheHighestPositionAndRefusesOverlaps) {
    TVlTextEdits edits;
    edits.Insert(0, QStringLiteral("<"));
    edits.Replace(2, 2, QStringLiteral("XY"));
    edits.Insert(2, QStringLiteral("|")); // goes before the replaced range
    edits.Insert(6, QStringLiteral(">"));
    EXPECT_EQ(edits.Apply(QStringLiteral("abcdef")), QStringLiteral("<ab|XYef>"));

    // A Replace with length 0 acts as an insertion. Refused are ranges that share a character (1
    // to 3 and 3), two insertions at one place, and an insertion strictly inside a replaced range.
    const std::vector<std::pair<TVlEdit, TVlEdit>> overlapping = {
        {{1, 3, {}}, {3, 1, {}}},       // ranges share a character
        {{2, 0, {"a"}}, {2, 0, {"b"}}}, // two insertions at one place
        {{1, 3, {}}, {2, 0, {"x"}}},    // insertion inside a replaced range
    };
    for (const auto& [a, b] : overlapping) {
        TVlTextEdits bad;
        bad.Replace(a.Start, a.Length, a.Text);
        bad.Replace(b.Start, b.Length, b.Text);
        EXPECT_THROW(bad.Apply(QStringLiteral("abcdef")), EVlPluginError) << a.Start << " " << b.Start;
    }
    TVlTextEdits outside;
    // The range from 5 with length 2 ends at 7, past the 6 characters of "abcdef", so Apply
    // throws.
    outside.Replace(5, 2, {});
    EXPECT_THROW(outside.Apply(QStringLiteral("abcdef")), EVlPluginError);
}

TEST(Instrument, SessionNamesMustBeOneIdentifier) {
    struct Case {
        const char* Name;
        bool Valid;
    };
    // Valid names start with a letter or underscore and go on with letters, digits or underscores,
    // Unicode letters included. Invalid are the empty name, blanks, dotted names, a reserved word
    // in any case such as Begin, a leading digit, and punctuation or braces.
    const Case cases[] = {{"VlMain", true}, {"_s1", true},       {"Größe", true},  {"", false},
                          {" ", false},     {"Main.Sub", false}, {"Begin", false}, {"a b", false},
                          {"1x", false},    {"x;", false},       {"x!", false},    {"{c}", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(VlIsValidSessionName(QString::fromUtf8(c.Name)), c.Valid) << c.Name;
    }
    // A name from the options that is no identifier is replaced, and the user is told.
    TVlPluginOptions o = NoUses();
    // A name from the options that is no identifier is replaced with VlMain for the call and
    // reported in a note.
    o.FOptionSessionName = QStringLiteral("Main; Halt");
    TVlInstrumenter instrumenter(o);
    QString text = Crlf(kBarSource);
    ASSERT_TRUE(instrumenter.ProcessAllMethods(text, pmInstrument));
    EXPECT_TRUE(text.contains(QStringLiteral("VlMain.EnterMethod(Self, 'Bar');")));
    EXPECT_EQ(instrumenter.Notes(),
              QStringList{QStringLiteral("The session name \"Main; Halt\" of the options is "
                                         "no Pascal identifier; VlMain was used in its place.")});
    // Options() gives write access to the instrumenter's options, so the next call uses Log, and
    // its notes hold nothing from the call before.
    instrumenter.Options().FOptionSessionName = QStringLiteral("Log");
    ASSERT_TRUE(instrumenter.ProcessAllMethods(text, pmInstrument));
    EXPECT_TRUE(instrumenter.Notes().isEmpty());
}

} // namespace
