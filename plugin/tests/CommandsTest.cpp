/*
 * Tests the instrumenter's commands: mapping a cursor to a text index, instrumenting or
 * uninstrumenting the routine at the cursor, choosing routines per unit, asking for a session name
 * and level, and reporting progress. The fake dialogs below record what the instrumenter hands
 * them and return a scripted answer. Each test installs them with SetOptionsAsker,
 * SetRoutineChooser or SetProgressSink before calling ProcessAllMethods, ProcessCurrentMethod or
 * InstrumentUnit. Most cases build a fresh instrumenter. The selection tests reuse one on purpose,
 * because the choice made in one command is carried into the next.
 */
#include "PluginTestUtil.h"

#include "VlInstrument.h"

#include <QStringList>

using namespace varlo::plugin;
using namespace varlo::plugin::test;

namespace {

// Two routines, the first with a nested one; line numbers matter for the cursor tests.
const char* const kUnit = "unit U;\n"                    // 1
                          "interface\n"                  // 2
                          "uses SysUtils;\n"             // 3
                          "implementation\n"             // 4
                          "procedure TFoo.Outer;\n"      // 5
                          "  procedure Inner;\n"         // 6
                          "  begin\n"                    // 7
                          "    X;\n"                     // 8
                          "  end;\n"                     // 9
                          "begin\n"                      // 10
                          "  Inner;\n"                   // 11
                          "end;\n"                       // 12
                          "\n"                           // 13
                          "procedure Fast; assembler;\n" // 14
                          "asm\n"                        // 15
                          "  nop\n"                      // 16
                          "end;\n"                       // 17
                          "end.\n";                      // 18

// When Answer is false it returns false and leaves sessionName and levelIndex as proposed. The
// instrumenter treats that as a cancel, as the test on cancelling shows.
class FakeAsker : public IVlOptionsAsker {
public:
    bool AskSelectionOptions(const QStringList& existingNames, QString& sessionName,
                             int32_t& levelIndex) override {
        // Calls counts across all commands. Offered, ProposedName and ProposedLevel hold only the
        // latest call's arguments.
        ++Calls;
        Offered = existingNames;
        ProposedName = sessionName;
        ProposedLevel = levelIndex;
        if (!Answer) {
            return false;
        }
        sessionName = AnswerName;
        levelIndex = AnswerLevel;
        return true;
    }
    int Calls = 0;
    QStringList Offered;
    QString ProposedName;
    // Stays -1 until the asker is first called.
    int32_t ProposedLevel = -1;
    bool Answer = true;
    QString AnswerName = QStringLiteral("Picked");
    int32_t AnswerLevel = 4;
};

// Lists each choice as its full name, "=" and its old state, in the order the instrumenter passes
// them. It looks up new states by FName, the short name, so keys are "Outer" or "Inner" while
// Listed shows "TFoo.Outer". Choices whose names are absent from NewStates keep the NewState the
// instrumenter gave them.
class FakeChooser : public IVlRoutineChooser {
public:
    bool ChooseRoutines(const TVlParser&, std::vector<TVlRoutineChoice>& choices) override {
        for (auto& c : choices) {
            Listed << c.Function->GetFullName() + u'=' + QString::number(c.OldState);
            const auto it = NewStates.find(c.Function->FName);
            if (it != NewStates.end()) {
                c.NewState = it->second;
            }
        }
        return Answer;
    }
    std::map<QString, int32_t> NewStates;
    QStringList Listed;
    bool Answer = true;
};

// Flattens every call into one log: texts are joined by '|' and positions are written as
// "position/maximum". The whole call order can then be compared in one assertion.
class FakeProgress : public IVlProgressSink {
public:
    void BeginProgress() override { Log << QStringLiteral("begin"); }
    void SetProgressTexts(const QString& top, const QString& bottom) override { Log << top + u'|' + bottom; }
    void SetProgressPosition(int32_t position, int32_t maximum) override {
        Log << QStringLiteral("%1/%2").arg(position).arg(maximum);
    }
    void EndProgress() override { Log << QStringLiteral("end"); }
    QStringList Log;
};

TEST(CursorToIndex, CountsLinesByLineFeeds) {
    const QString text = QStringLiteral("ab\r\ncd\nef");
    struct Case {
        int Line, Column, Index;
    };
    const Case cases[] = {{1, 1, 1}, {1, 2, 2}, {2, 1, 5}, {2, 2, 6},
                          {3, 2, 9}, {1, 9, 5}, // beyond the line's end: the next line's first character
                          {9, 1, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(TVlInstrumenter::CursorToIndex(text, c.Line, c.Column), c.Index)
            << c.Line << ":" << c.Column;
    }
}

TEST(CurrentMethod, PicksTheInnermostRoutineAtTheCursor) {
    struct Case {
        int Line, Column;
        const char* Instrumented; // the routine whose calls appear, or "" for no change
    };
    const Case cases[] = {
        {8, 5, "'Inner'"},
        {6, 3, "'Inner'"},
        {9, 6, "'Inner'"}, // up to the semicolon of "end;"
        {9, 7, "Self, 'Outer'"},
        {11, 3, "Self, 'Outer'"},
        {5, 1, "Self, 'Outer'"},
        {12, 4, "Self, 'Outer'"},
        {3, 1, ""},
        {13, 1, ""},
        {16, 3, ""}, // outside, and an assembler routine
    };
    for (const auto& c : cases) {
        TVlInstrumenter instrumenter(NoUses());
        QString text = QString::fromUtf8(kUnit);
        const bool changed = instrumenter.ProcessCurrentMethod(text, pmInstrument, c.Line, c.Column);
        const QString expected = QString::fromUtf8(c.Instrumented);
        EXPECT_EQ(changed, !expected.isEmpty()) << c.Line << ":" << c.Column;
        if (changed) {
            // Exactly one EnterMethod shows that only the routine at the cursor was instrumented,
            // not the one enclosing it.
            EXPECT_EQ(text.count(QStringLiteral("EnterMethod(")), 1);
            EXPECT_TRUE(text.contains(QStringLiteral("VlMain.EnterMethod(") + expected + u')'))
                << c.Line << ":" << c.Column;
        }
    }
}

TEST(CurrentMethod, UninstrumentsOnlyThatRoutine) {
    TVlInstrumenter instrumenter(NoUses());
    QString text = QString::fromUtf8(kUnit);
    instrumenter.ProcessAllMethods(text, pmInstrument);
    const QString both = text;
    // Uninstrumenting the nested Inner must leave Outer's calls in place. Uninstrumenting Outer as
    // well then gives back kUnit exactly, so the two commands undo instrumenting with no
    // leftovers.
    ASSERT_TRUE(instrumenter.ProcessCurrentMethod(text, pmUninstrument, 8, 5));
    EXPECT_FALSE(text.contains(QStringLiteral("'Inner'")));
    EXPECT_TRUE(text.contains(QStringLiteral("VlMain.LeaveMethod(Self, 'Outer');")));
    ASSERT_TRUE(instrumenter.ProcessCurrentMethod(text, pmUninstrument, 11, 1));
    EXPECT_EQ(text, QString::fromUtf8(kUnit));
}

// The listed old states (C=2, B=1, A=0) are read from the calls already in the text. They come in
// reverse source order. The expected calls depend on the old and the new state together, not on
// the new state alone.
TEST(InstrumentUnit, DecidesByStartingAndFinalState) {
    // A: none, B: both, C: only the enter call.
    const QString text =
        Crlf("unit U;\ninterface\nimplementation\n"
             "procedure A;\nbegin\n  X;\nend;\n"
             "procedure B;\nbegin\n  S.EnterMethod('B');\n  X;\n  S.LeaveMethod('B');\nend;\n"
             "procedure C;\nbegin\n  S.EnterMethod('C');\n  X;\nend;\nend.\n");
    struct Case {
        int A, B, C;
        const char* Enter; // which routines end with an enter call
        const char* Leave;
    };
    const Case cases[] = {
        {0, 1, 2, "BC", "B"}, // unchanged choice: nothing (B is rebuilt identically under its own name)
        {1, 1, 1, "ABC", "ABC"},
        {2, 0, 0, "A", "A"},
        {0, 2, 1, "C", "C"},
    };
    for (const auto& c : cases) {
        TVlPluginOptions o = NoUses();
        // S is the session name the text's existing calls already use.
        o.FOptionSessionName = QStringLiteral("S");
        TVlInstrumenter instrumenter(o);
        FakeChooser chooser;
        chooser.NewStates = {
            {QStringLiteral("A"), c.A}, {QStringLiteral("B"), c.B}, {QStringLiteral("C"), c.C}};
        instrumenter.SetRoutineChooser(&chooser);
        QString result = text;
        instrumenter.InstrumentUnit(result);
        EXPECT_EQ(chooser.Listed,
                  QStringList({QStringLiteral("C=2"), QStringLiteral("B=1"), QStringLiteral("A=0")}));
        for (const char* letter : {"A", "B", "C"}) {
            const QString name = QString::fromUtf8(letter);
            const bool enter = QString::fromUtf8(c.Enter).contains(name);
            const bool leave = QString::fromUtf8(c.Leave).contains(name);
            EXPECT_EQ(result.contains(QStringLiteral("S.EnterMethod('%1');").arg(name)), enter)
                << name.toStdString() << " " << c.A << c.B << c.C;
            EXPECT_EQ(result.contains(QStringLiteral("S.LeaveMethod('%1');").arg(name)), leave)
                << name.toStdString() << " " << c.A << c.B << c.C;
        }
    }
}

// Even though NewStates asks to instrument Outer, a cancelled chooser makes InstrumentUnit return
// false and leave the text as it was. The assembler routine Fast is never offered. Inner is listed
// under its enclosing class as TFoo.Inner, after Outer.
TEST(InstrumentUnit, CancelChangesNothingAndAssemblerIsNotListed) {
    TVlInstrumenter instrumenter(NoUses());
    FakeChooser chooser;
    chooser.Answer = false;
    chooser.NewStates = {{QStringLiteral("Outer"), 1}};
    instrumenter.SetRoutineChooser(&chooser);
    QString text = QString::fromUtf8(kUnit);
    EXPECT_FALSE(instrumenter.InstrumentUnit(text));
    EXPECT_EQ(text, QString::fromUtf8(kUnit));
    EXPECT_EQ(chooser.Listed, QStringList({QStringLiteral("TFoo.Outer=0"), QStringLiteral("TFoo.Inner=0")}));
}

TEST(SelectionOptions, AskerIsAskedOnceWithTheNamesOfTheFile) {
    TVlPluginOptions o = NoUses();
    o.FOptionAskForSessionName = true;
    o.FOptionSessionName = QStringLiteral("VlMain");
    o.FOptionLogLevel = 2;
    TVlInstrumenter instrumenter(o);
    FakeAsker asker;
    instrumenter.SetOptionsAsker(&asker);
    QString text =
        QStringLiteral("implementation\nprocedure A;\nbegin\n  Net.EnterMethod('A');\nend;\n"
                       "procedure B;\nbegin\n  vlmain.EnterMethod('B');\nend;\nprocedure C; begin end;\n");
    ASSERT_TRUE(instrumenter.ProcessAllMethods(text, pmInstrument));
    EXPECT_EQ(asker.Calls, 1);
    EXPECT_EQ(asker.ProposedName, QStringLiteral("VlMain"));
    EXPECT_EQ(asker.ProposedLevel, 2);
    // Offered holds the session names of the existing calls, in order of appearance and in their
    // own spelling. The file's vlmain appears, and the configured VlMain is not listed beside it.
    EXPECT_EQ(asker.Offered, QStringList({QStringLiteral("Net"), QStringLiteral("vlmain")}));
    // All three routines get the picked name and level 4's lvWarning, including A and B, whose
    // calls used other session names.
    EXPECT_EQ(text.count(QStringLiteral("Picked.EnterMethod(lvWarning, '")), 3);

    // The next command proposes the previous choice and offers it too.
    QString again = QStringLiteral("implementation\nprocedure D; begin end;\n");
    // The same instrumenter proposes the previous answer even though this text has no calls. It
    // offers that answer first, followed by the configured VlMain.
    ASSERT_TRUE(instrumenter.ProcessAllMethods(again, pmInstrument));
    EXPECT_EQ(asker.ProposedName, QStringLiteral("Picked"));
    EXPECT_EQ(asker.ProposedLevel, 4);
    EXPECT_EQ(asker.Offered, QStringList({QStringLiteral("Picked"), QStringLiteral("VlMain")}));
}

TEST(SelectionOptions, CancelStopsAndInvalidNamesFallBack) {
    TVlPluginOptions o = NoUses();
    o.FOptionAskForSessionName = true;
    TVlInstrumenter instrumenter(o);
    FakeAsker asker;
    asker.Answer = false;
    instrumenter.SetOptionsAsker(&asker);
    QString text = QStringLiteral("implementation\nprocedure A; begin end;\n");
    const QString before = text;
    // A cancelled asker stops the command before any change, and it returns false.
    EXPECT_FALSE(instrumenter.ProcessAllMethods(text, pmInstrument));
    EXPECT_EQ(text, before);

    asker.Answer = true;
    asker.AnswerName = QStringLiteral("  two words ");
    asker.AnswerLevel = 0;
    EXPECT_TRUE(instrumenter.ProcessAllMethods(text, pmInstrument));
    // A name with spaces falls back to the configured VlMain. Level 0 writes no level argument.
    EXPECT_TRUE(text.contains(QStringLiteral("VlMain.EnterMethod('A');"))) << text.toStdString();
    // Neither proposed nor offered afterwards.
    QString next = QStringLiteral("implementation\nprocedure B; begin end;\n");
    EXPECT_TRUE(instrumenter.ProcessAllMethods(next, pmInstrument));
    // The rejected name is not remembered: the configured name is proposed again.
    EXPECT_EQ(asker.ProposedName, QStringLiteral("VlMain"));
    EXPECT_FALSE(asker.Offered.join(u'|').contains(QStringLiteral("two words")))
        << asker.Offered.join(u'|').toStdString();
}

TEST(Progress, ReportsEachRoutine) {
    TVlInstrumenter instrumenter(NoUses());
    FakeProgress progress;
    instrumenter.SetProgressSink(&progress);
    QString text = QString::fromUtf8(kUnit);
    instrumenter.ProcessAllMethods(text, pmInstrument);
    // The assembler routine Fast is counted and reported too, giving 3 routines. Before each
    // routine, its texts are reported and then its position, starting at 0/3. The final update
    // step is reported at 3/3.
    EXPECT_EQ(progress.Log, QStringList({
                                QStringLiteral("begin"),
                                QStringLiteral("Getting and parsing source code...|"),
                                QStringLiteral("Processing Fast...|Function 0 of 3"),
                                QStringLiteral("0/3"),
                                QStringLiteral("Processing TFoo.Outer...|Function 1 of 3"),
                                QStringLiteral("1/3"),
                                QStringLiteral("Processing TFoo.Inner...|Function 2 of 3"),
                                QStringLiteral("2/3"),
                                QStringLiteral("Updating source code...|Function 3 of 3"),
                                QStringLiteral("3/3"),
                                QStringLiteral("end"),
                            }));
    // Ended also when the command fails.
    progress.Log.clear();
    // This text does not parse, so the command throws EVlPluginError. The log still ends with
    // "end", which shows EndProgress is called on the failure path as well.
    QString bad = QStringLiteral("x ! y");
    EXPECT_THROW(instrumenter.ProcessAllMethods(bad, pmInstrument), EVlPluginError);
    EXPECT_EQ(progress.Log.back(), QStringLiteral("end"));
}

} // namespace
