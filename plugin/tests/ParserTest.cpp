/*
 * Checks TVlParser against small Pascal sources built in memory and one fixture file. Each test
 * parses a text, then reads the routine list back through Count and Functions, along with
 * unit-level fields such as FName, FUsesFound and FExistingUnits. Expected positions are 1-based
 * character offsets computed with PosOf on the exact parsed text, so they follow the text rather
 * than fixed numbers. The cases cover heading kinds, nested and anonymous routines, bodiless
 * declarations, enter/leave call detection, uses clauses, type declarations that must not pass for
 * routines, and malformed input that either drops a routine or throws.
 */
#include "PluginTestUtil.h"

#include "VlParser.h"

#include <QStringList>

using namespace varlo::plugin;
using namespace varlo::plugin::test;

namespace {

// Puts the body after a minimal unit header with an empty interface, so it lands in the
// implementation part, where routines are collected. The prefix is 33 characters, so callers must
// measure positions on the returned text and not on the body.
QString Impl(const char* body) {
    return QStringLiteral("unit U;\ninterface\nimplementation\n") + QString::fromUtf8(body);
}

// Linear search by full name that returns the first match or nullptr, so callers assert non-null
// before dereferencing. The pointer refers into the parser's own storage.
const TVlFunction* Find(const TVlParser& p, const QString& fullName) {
    for (int i = 0; i < p.Count(); ++i) {
        if (p.Functions(i).GetFullName() == fullName) {
            return &p.Functions(i);
        }
    }
    return nullptr;
}

// Turns indexOf's 0-based index into the parser's 1-based positions. For example, "procedure" at
// index 33 of an Impl text gives 34, and a missing needle gives -1 + 1 = 0.
int PosOf(const QString& text, const char* needle, int from = 0) {
    return static_cast<int>(text.indexOf(QString::fromUtf8(needle), from)) + 1;
}

TEST(Parser, MethodFields) {
    const QString text = Impl("procedure TFoo.Bar(A: Integer); begin X; end;");
    TVlParser p;
    p.Parse(text);
    ASSERT_EQ(p.Count(), 1);
    const TVlFunction& f = p.Functions(0);
    EXPECT_EQ(f.FFunctionType, ftMethod);
    EXPECT_TRUE(f.FIsClassMember);
    EXPECT_EQ(f.FMemberOfClass, QStringLiteral("TFoo"));
    EXPECT_EQ(f.FName, QStringLiteral("Bar"));
    // The text is kept with its parentheses.
    EXPECT_EQ(f.FParamaters, QStringLiteral("(A: Integer)"));
    // The heading's position is where its first keyword starts.
    EXPECT_EQ(f.FPosition, PosOf(text, "procedure"));
    EXPECT_EQ(f.FIndent, 0);
    EXPECT_EQ(f.FBeginPosition, PosOf(text, "begin"));
    // This is the first "end;" in the text, which is the routine's final end, since the body holds
    // no other.
    EXPECT_EQ(f.FEndPosition, PosOf(text, "end;"));
    // The body has no enter or leave call, so both flags stay false.
    EXPECT_FALSE(f.FEnterIsIstrumented);
    EXPECT_FALSE(f.FLeaveIsIstrumented);
    EXPECT_EQ(p.FName, QStringLiteral("U"));
}

TEST(Parser, HeadingKinds) {
    struct Case {
        const char* Source;
        TVlFunctionType Type;
        const char* FullName;
        const char* Params;
        bool Constructor, Destructor, Inline;
    };
    // When a list is present, the captured parameter text runs from its opening parenthesis to the
    // heading's semicolon, so "Add" keeps its line break and its ": Int64". A heading with no list
    // or with an empty "()" gives an empty string. A dotted name of three parts still counts as
    // ftMethod.
    const Case cases[] = {
        {"class function TFoo.Make: TFoo; begin end;", ftClassMethod, "TFoo.Make", "", false, false, false},
        {"constructor TFoo.Create(const A, B: string; C: Integer = 1); begin end;", ftMethod, "TFoo.Create",
         "(const A, B: string; C: Integer = 1)", true, false, false},
        {"destructor TFoo.Destroy; begin end;", ftMethod, "TFoo.Destroy", "", false, true, false},
        {"function Add(A,\n  B: Integer): Int64; inline; begin end;", ftNormal, "Add",
         "(A,\n  B: Integer): Int64", false, false, true},
        {"procedure Empty(); begin end;", ftNormal, "Empty", "", false, false, false},
        {"function F: Integer; overload; begin end;", ftNormal, "F", "", false, false, false},
        {"procedure Ns.Sub.Run; begin end;", ftMethod, "Ns.Sub.Run", "", false, false, false},
    };
    // Each case gets a fresh parser, so no state carries over between cases, and every assertion
    // is labelled with its source.
    for (const auto& c : cases) {
        TVlParser p;
        p.Parse(Impl(c.Source));
        ASSERT_EQ(p.Count(), 1) << c.Source;
        const TVlFunction& f = p.Functions(0);
        EXPECT_EQ(f.FFunctionType, c.Type) << c.Source;
        EXPECT_EQ(f.GetFullName(), QString::fromUtf8(c.FullName)) << c.Source;
        EXPECT_EQ(f.FParamaters, QString::fromUtf8(c.Params)) << c.Source;
        EXPECT_EQ(f.FIsConstructor, c.Constructor) << c.Source;
        EXPECT_EQ(f.FIsDestructor, c.Destructor) << c.Source;
        EXPECT_EQ(f.FIsInline, c.Inline) << c.Source;
        EXPECT_TRUE(f.HasBody()) << c.Source;
    }
}

// With a leading "class", the position is that word and not "function", and FIndent counts the two
// blanks before it.
TEST(Parser, ClassMethodStartsAtClass) {
    const QString text = Impl("  class function TFoo.Make: TFoo; begin end;");
    TVlParser p;
    p.Parse(text);
    ASSERT_EQ(p.Count(), 1);
    EXPECT_EQ(p.Functions(0).FPosition, PosOf(text, "class"));
    EXPECT_EQ(p.Functions(0).FIndent, 2);
}

TEST(Parser, NestedRoutinesComeFirstAndKnowTheirParent) {
    TVlParser p;
    p.Parse(Impl("procedure TFoo.Outer;\n  procedure Inner;\n    function Deep: Integer;\n    begin end;\n"
                 "  begin end;\nbegin\nend;\nprocedure Plain;\n  procedure Local; begin end;\nbegin end;"));
    // The five routines are Deep, Inner and Outer from the first chain, then Local and Plain. Each
    // inner routine is listed before the routine that holds it.
    ASSERT_EQ(p.Count(), 5);
    EXPECT_EQ(p.Functions(0).FName, QStringLiteral("Deep"));
    EXPECT_EQ(p.Functions(1).FName, QStringLiteral("Inner"));
    EXPECT_EQ(p.Functions(2).FName, QStringLiteral("Outer"));
    EXPECT_EQ(p.Functions(0).FFunctionType, ftNested);
    // FParent holds the address of the enclosing entry inside the same parser, so the test
    // compares addresses.
    EXPECT_EQ(p.Functions(0).FParent, &p.Functions(1));
    EXPECT_EQ(p.Functions(1).FParent, &p.Functions(2));
    // FNested holds only direct children: Outer has Inner but not Deep.
    ASSERT_EQ(p.Functions(2).FNested.size(), 1u);
    // Nested routines take the class prefix of the method that holds them. Local, inside the plain
    // procedure, gets no prefix.
    EXPECT_EQ(p.Functions(0).GetFullName(), QStringLiteral("TFoo.Deep"));
    EXPECT_EQ(p.Functions(1).GetFullName(), QStringLiteral("TFoo.Inner"));
    EXPECT_EQ(p.Functions(3).GetFullName(), QStringLiteral("Local"));
    EXPECT_EQ(p.Functions(4).GetFullName(), QStringLiteral("Plain"));
}

TEST(Parser, RoutinesWithoutBodyHaveNoBlockPositions) {
    const char* cases[] = {
        "procedure X; external 'lib.dll';",
        "function F: Integer; cdecl; external 'x';",
        "function G(A: Integer): Integer; stdcall; external 'x' name 'g';",
        "function W: Integer; winapi; external 'x';",
        "procedure Later(A: Integer); forward;",
    };
    for (const char* c : cases) {
        TVlParser p;
        // A following routine is appended so that a bodiless declaration wrongly taking the next
        // begin/end block would show up in Next's positions.
        const QString text = Impl(c) + QStringLiteral("\nprocedure Next;\nbegin\n  Y;\nend;\n");
        p.Parse(text);
        ASSERT_EQ(p.Count(), 2) << c;
        EXPECT_FALSE(p.Functions(0).HasBody()) << c;
        EXPECT_EQ(p.Functions(0).FBeginPosition, 0) << c;
        EXPECT_EQ(p.Functions(0).FEndPosition, 0) << c;
        // The next block stays the next routine's.
        EXPECT_EQ(p.Functions(1).FName, QStringLiteral("Next")) << c;
        // None of the bodiless cases contains "begin", so the first match is Next's.
        EXPECT_EQ(p.Functions(1).FBeginPosition, PosOf(text, "begin")) << c;
        EXPECT_EQ(p.Functions(1).FParent, nullptr) << c;
    }
}

TEST(Parser, FindsBothCallsWithTheirRanges) {
    const QString text = Impl("procedure TFoo.Bar;\nbegin VlMain.EnterMethod(Self, 'Bar'); DoIt; "
                              "VlMain.LeaveMethod(Self, 'Bar'); end;");
    TVlParser p;
    p.Parse(text);
    ASSERT_EQ(p.Count(), 1);
    const TVlFunction& f = p.Functions(0);
    ASSERT_TRUE(f.FEnterIsIstrumented);
    ASSERT_TRUE(f.FLeaveIsIstrumented);
    EXPECT_EQ(f.FEnterIdentifier, QStringLiteral("VlMain"));
    EXPECT_EQ(f.FLeaveIdentifier, QStringLiteral("VlMain"));
    // The enter range runs from the session identifier through the blank after its semicolon. The
    // leave range starts at the blank before its identifier and ends on its semicolon.
    const int enterAt = PosOf(text, "VlMain.Enter");
    const int leaveAt = PosOf(text, "VlMain.Leave");
    EXPECT_EQ(f.FEnterBeginPosition, uint32_t(enterAt));
    EXPECT_EQ(f.FEnterEndPosition, uint32_t(PosOf(text, "DoIt") - 1)); // the blank after ';'
    EXPECT_EQ(f.FLeaveIdentifierPosition, uint32_t(leaveAt));
    EXPECT_EQ(f.FLeaveBeginPosition, uint32_t(leaveAt - 1)); // the blank before
    EXPECT_EQ(f.FLeaveEndPosition, uint32_t(PosOf(text, "; end;")));
    // The session identifier appears in both calls but is recorded once.
    ASSERT_EQ(p.FSessionNames.Count(), 1u);
    EXPECT_EQ(p.FSessionNames.Get(0), "VlMain");
}

TEST(Parser, CallDetectionStopsAtBlockKeywords) {
    struct Case {
        const char* Body;
        bool Enter, Leave;
        const char* Session;
    };
    // Enter is found only as the first statement, or right after "inherited;", and never inside
    // try. Leave is not found inside finally, but it is found between other statements. Method
    // names match regardless of case, blanks around "." and "(" are allowed, and a call with no
    // session identifier is ignored.
    const Case cases[] = {
        {"begin try VlMain.EnterMethod('X'); finally end; end;", false, false, ""},
        {"begin X; try Y; finally VlMain.LeaveMethod('X'); end; end;", false, false, ""},
        {"begin inherited; VlMain.EnterMethod('X'); end;", true, false, "VlMain"},
        {"begin Main.trackmethod(Self, 'X'); end;", true, false, "Main"},
        {"begin Foo.Bar; Other.EnterMethod('X'); end;", false, false, ""},
        {"begin S . LeaveMethod ( 'X' ) end;", false, true, "S"},
        {"begin X; Log.LeaveMethod('X'); Y; end;", false, true, "Log"},
        {"begin X; LeaveMethod('X'); end;", false, false, ""},
    };
    for (const auto& c : cases) {
        TVlParser p;
        p.Parse(Impl("procedure P;\n") + QString::fromUtf8(c.Body));
        ASSERT_EQ(p.Count(), 1) << c.Body;
        const TVlFunction& f = p.Functions(0);
        EXPECT_EQ(f.FEnterIsIstrumented, c.Enter) << c.Body;
        EXPECT_EQ(f.FLeaveIsIstrumented, c.Leave) << c.Body;
        // When neither flag is expected, the leave identifier must be empty.
        const QString session = c.Enter ? f.FEnterIdentifier : f.FLeaveIdentifier;
        EXPECT_EQ(session, QString::fromUtf8(c.Session)) << c.Body;
    }
}

TEST(Parser, LeaveWithoutSemicolonEndsBeforeEnd) {
    const QString text = Impl("procedure P;\nbegin\n  X;\n  VlMain.LeaveMethod('P')\nend;");
    TVlParser p;
    p.Parse(text);
    ASSERT_EQ(p.Count(), 1);
    EXPECT_TRUE(p.Functions(0).FLeaveIsIstrumented);
    // With no semicolon, the leave range ends on the line break just before "end".
    EXPECT_EQ(p.Functions(0).FLeaveEndPosition, uint32_t(PosOf(text, "\nend;")));
}

TEST(Parser, UsesClauses) {
    TVlParser p;
    const QString text = QStringLiteral("unit U;\ninterface\nuses\n  SysUtils, System.Classes {$IFDEF X}, "
                                        "Extra{$ENDIF};\nimplementation\nuses sysutils, Math;\nend.");
    p.Parse(text);
    EXPECT_TRUE(p.FUsesFound);
    EXPECT_EQ(p.FUsesEnd, PosOf(text, ";\nimplementation"));
    ASSERT_EQ(p.FExistingUnits.Count(), 4u);
    EXPECT_EQ(p.FExistingUnits.Get(1), "System.Classes");
    EXPECT_EQ(p.FExistingUnits.Get(3), "Math"); // "sysutils" was there already
    // Lookup ignores case.
    EXPECT_TRUE(p.HasExistingUnit(QStringLiteral("SYSUTILS")));

    // A uses clause only in the implementation part leaves FUsesFound false and FUsesEnd at 0.
    TVlParser none;
    none.Parse(QStringLiteral("unit U;\ninterface\nimplementation\nuses SysUtils;\nend."));
    EXPECT_FALSE(none.FUsesFound);
    EXPECT_EQ(none.FUsesEnd, 0);

    TVlParser program;
    // A program takes its name from the program heading, and its uses clause does not set
    // FUsesFound.
    program.Parse(QStringLiteral("program P;\nuses\n  Unit1 in 'u.pas', Forms;\nbegin\nend."));
    EXPECT_EQ(program.FName, QStringLiteral("P"));
    EXPECT_FALSE(program.FUsesFound);
    EXPECT_EQ(program.FExistingUnits.Get(0), "Unit1in");
}

TEST(Parser, InterfaceDeclarationsAreNotRoutines) {
    TVlParser p;
    p.Parse(QStringLiteral("unit U;\ninterface\nprocedure A;\nfunction B: Integer;\ntype TFoo = class\n"
                           "  procedure C;\nend;\nimplementation\nprocedure A; begin end;\nend."));
    // Only the implementation routine counts. The interface headings and the class member are not
    // listed.
    ASSERT_EQ(p.Count(), 1);
    EXPECT_EQ(p.Functions(0).FName, QStringLiteral("A"));
}

// Type declarations in the implementation part must neither swallow the routines after them nor
// lend them a wrong parent.
TEST(Parser, TypeDeclarationsInTheImplementationAreSkipped) {
    // Every entry puts some type declaration before TFoo.Run and Two. It covers class and
    // interface forms, object, records with methods and variant parts, procedural types, helpers,
    // and local classes whose members start right after "class".
    const char* declarations[] = {
        "type EFoo = class(Exception);",
        "type TFooClass = class of TFoo;",
        "type TFwd = class;",
        "type IFoo = interface(IInterface) ['{00000000-0000-0000-0000-000000000000}'] procedure M; end;",
        "type TObj = object X: Integer; procedure M; procedure N; end;",
        "type TRec = record X: Integer; function M: Integer; procedure N; end;",
        "type TVar = record case Integer of 0: (A: Integer); 1: (B: record C: Byte; end); end;",
        "type TProc = procedure of object; TFunc = function: Integer of object;",
        "type TH = class helper for TObject procedure M; end;",
        // A method right after `class` is a member of the new class, not a class method.
        "type TLocal = class procedure A; function B: Integer; end;",
        "type TLocal = packed class procedure A; end;",
        "type TLocal = class class procedure A; end;",
    };
    for (const char* d : declarations) {
        TVlParser p;
        p.Parse(Impl(d) +
                QStringLiteral("\nprocedure TFoo.Run;\nbegin\n  X;\nend;\nprocedure Two; begin end;"));
        const TVlFunction* run = Find(p, QStringLiteral("TFoo.Run"));
        ASSERT_NE(run, nullptr) << d;
        EXPECT_EQ(run->FFunctionType, ftMethod) << d;
        EXPECT_TRUE(run->HasBody()) << d;
        EXPECT_EQ(run->FParent, nullptr) << d;
        const TVlFunction* two = Find(p, QStringLiteral("Two"));
        ASSERT_NE(two, nullptr) << d;
        EXPECT_EQ(two->FParent, nullptr) << d;
        // Member declarations inside the types may be listed, but only Run and Two may have a
        // body.
        for (int i = 0; i < p.Count(); ++i) {
            if (&p.Functions(i) != run && &p.Functions(i) != two) {
                EXPECT_FALSE(p.Functions(i).HasBody()) << d << " " << p.Functions(i).FName.toStdString();
            }
        }
    }
}

TEST(Parser, AnonymousMethodsLeaveTheirParentWhole) {
    // The anonymous methods' own begin/end pairs belong to P's body. P must stay a single entry
    // whose end is the last "end;" in the text.
    const QString text = Impl("procedure P;\nbegin\n  Run(procedure begin if A then begin B; end; end);\n"
                              "  Run(procedure(X: Integer) begin C; end);\n"
                              "  F := function: Integer var I: Integer; begin Result := 1; end;\nend;");
    TVlParser p;
    p.Parse(text);
    ASSERT_EQ(p.Count(), 1);
    EXPECT_EQ(p.Functions(0).FName, QStringLiteral("P"));
    EXPECT_EQ(p.Functions(0).FBeginPosition, PosOf(text, "begin"));
    EXPECT_EQ(p.Functions(0).FEndPosition, static_cast<int>(text.lastIndexOf(QStringLiteral("end;"))) + 1);
}

TEST(Parser, MiscountedBlockDropsTheRoutine) {
    // The conditional branches leave one `begin` unmatched: the routine would end at `end.`.
    TVlParser p;
    p.Parse(Impl("procedure Good; begin end;\nprocedure Bad;\nbegin\n{$IFDEF A}\n  if X then begin\n{$ELSE}\n"
                 "  if Y then begin\n{$ENDIF}\n    Z;\n  end;\nend;\nend."));
    // Only Good remains, because Bad's begin/end count does not balance.
    ASSERT_EQ(p.Count(), 1);
    EXPECT_EQ(p.Functions(0).FName, QStringLiteral("Good"));
}

TEST(Parser, AsmBlocks) {
    TVlParser p;
    p.Parse(
        Impl("procedure A; assembler;\nasm\n  mov eax, 1\nend;\nprocedure B;\nbegin\n  asm nop end;\nend;"));
    ASSERT_EQ(p.Count(), 2);
    // FIsAsm is set only when the routine's own block is asm, not when an asm block sits inside
    // begin/end, which still counts as a body.
    EXPECT_TRUE(p.Functions(0).FIsAsm);
    EXPECT_FALSE(p.Functions(1).FIsAsm);
    EXPECT_TRUE(p.Functions(1).HasBody());
}

TEST(Parser, ErrorsAndEmptyText) {
    TVlParser p;
    // An unknown character inside a routine makes Parse throw rather than skip the routine.
    EXPECT_THROW(p.Parse(Impl("procedure A; begin X ! Y; end;")), EVlUnknownToken);
    // The same parser is reused after the throw, and an empty text leaves no routines.
    p.Parse(QString());
    EXPECT_EQ(p.Count(), 0);
    // Tokens ending inside a routine drop only that routine.
    p.Parse(Impl("procedure A; begin end;\nprocedure B; begin X;"));
    ASSERT_EQ(p.Count(), 1);
    EXPECT_EQ(p.Functions(0).FName, QStringLiteral("A"));
}

TEST(Parser, ShapesFixture) {
    TVlParser p;
    p.Parse(ReadFixture(QStringLiteral("Shapes.pas")));
    struct Expected {
        const char* FullName;
        TVlFunctionType Type;
        bool Body;
    };
    // The fixture's expected order shows nested routines, which carry the class prefix, before the
    // method that holds them. "Later" appears twice: first as the bodiless forward declaration,
    // then as the full routine.
    const Expected expected[] = {
        {"LibAbs", ftNormal, false},
        {"Later", ftNormal, false},
        {"TShape.Create", ftMethod, true},
        {"TShape.Destroy", ftMethod, true},
        {"TShape.Kind", ftClassMethod, true},
        {"TShape.One", ftNested, true},
        {"TShape.Scale", ftNested, true},
        {"TShape.Area", ftMethod, true},
        {"TPoint2.Sum", ftMethod, true},
        {"TPoint2.Reset", ftMethod, true},
        {"Twice", ftNormal, true},
        {"Later", ftNormal, true},
    };
    QStringList got;
    for (int i = 0; i < p.Count(); ++i) {
        got << p.Functions(i).GetFullName();
    }
    // On a count mismatch, every parsed name is printed to show what was found.
    ASSERT_EQ(p.Count(), static_cast<int>(std::size(expected))) << got.join(u' ').toStdString();
    for (int i = 0; i < p.Count(); ++i) {
        const TVlFunction& f = p.Functions(i);
        EXPECT_EQ(f.GetFullName(), QString::fromUtf8(expected[i].FullName)) << i;
        EXPECT_EQ(f.FFunctionType, expected[i].Type) << expected[i].FullName;
        EXPECT_EQ(f.HasBody(), expected[i].Body) << expected[i].FullName;
    }
    EXPECT_EQ(p.FName, QStringLiteral("Shapes"));
    EXPECT_TRUE(p.FUsesFound);
}

} // namespace
