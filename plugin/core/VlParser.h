// Routine parser of the IDE plug-in: finds, in the tokens of one Pascal source file, every routine
// of the implementation part with the positions of its heading, main block and final `end`, the
// enter and leave logging calls already in it, the module name, the units of the uses clauses and
// where the interface uses clause ends (or, without one, where a uses clause can go).
//
// Contract: keyword-driven, not a full grammar: routines are recognised by their keywords, nesting
// by counting block keywords; class, record, object and interface type declarations are skipped.
// Positions are 1-based UTF-16 positions in the parsed text, 0 when not found; a routine without
// a body here (external, forward, a declaration inside a type) has FBeginPosition and FEndPosition
// 0. Tokenizer errors pass to the caller; an error inside one routine drops only that routine.
#pragma once

#include "VlTokenizer.h"

#include <inhouse/OstrelHashesUnit.h>
#include <varlo/VlContainers.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace varlo::plugin {

enum TVlFunctionType : uint8_t { ftNormal, ftClassMethod, ftMethod, ftNested };

class TVlFunction {
public:
    TVlFunction() = default;
    // Detaches its nested routines and leaves its parent's list.
    ~TVlFunction();
    TVlFunction(const TVlFunction&) = delete;
    TVlFunction& operator=(const TVlFunction&) = delete;

    // Outermost enclosing class member decides for nested routines: "TFoo.Inner".
    QString GetFullName() const;
    bool HasBody() const { return FBeginPosition > 0 && FEndPosition > FBeginPosition; }

    int32_t FPosition = 0;
    int32_t FIndent = 0;
    int32_t FBeginPosition = 0;
    int32_t FEndPosition = 0;
    TVlFunctionType FFunctionType = ftNormal;
    QString FName;
    QString FMemberOfClass;
    bool FIsClassMember = false;
    QString FParamaters;
    bool FIsAsm = false;
    bool FIsInline = false;
    bool FIsConstructor = false;
    bool FIsDestructor = false;
    // A method of a record, an old-style object or a record or type helper declared in this text:
    // its Self is no TObject.
    bool FSelfIsValue = false;
    bool FEnterIsIstrumented = false;
    uint32_t FEnterBeginPosition = 0;
    uint32_t FEnterEndPosition = 0;
    QString FEnterIdentifier;
    bool FLeaveIsIstrumented = false;
    uint32_t FLeaveBeginPosition = 0;
    uint32_t FLeaveEndPosition = 0;
    uint32_t FLeaveIdentifierPosition = 0;
    QString FLeaveIdentifier;
    TVlFunction* FParent = nullptr;    // not owned
    std::vector<TVlFunction*> FNested; // not owned
    void* FData = nullptr;             // the user interface's link, not owned
};

struct TVlUsesInclude {
    QString Directive;        // as written
    bool Conditional = false; // a conditional directive decides over it
};

// Where the logging units can go in one part of a module: its uses clause, or a place for one.
struct TVlUsesPlace {
    int32_t End = 0;          // 1-based position of the clause's semicolon; 0 when the part has none
    bool Conditional = false; // a conditional directive decides over the clause or a part of it
    int32_t NewIndex = -1;    // 0-based index where a new clause can go; -1 when there is no place
    int32_t Depth = 0;        // conditional nesting where the part starts
    // The include directives before the part's first declaration (`{$I Uses.inc}`), in order,
    // where the part's clause may stand unseen. With StartInInclude those right after a unit's
    // heading.
    std::vector<TVlUsesInclude> Includes;
    // A unit whose interface keyword isn't in the text: a file included after its heading may hold it.
    bool StartInInclude = false;
};

class TVlParser {
public:
    TVlParser();

    // Tokenizes and parses the text (after Clear). Tokenizer errors pass to the caller.
    void Parse(const QString& text);
    void Clear();

    int Count() const { return static_cast<int>(FFunctions.size()); }
    // In completion order: nested routines stand before their parent.
    TVlFunction& Functions(int index) const { return *FFunctions.at(static_cast<size_t>(index)); }

    // Add a name unless the list holds it already, compared without regard to case.
    void AddExistingUnit(const QString& name);
    void AddSessionName(const QString& name);
    // Whether the uses clauses name the unit, without regard to case.
    bool HasExistingUnit(const QString& name);
    // The last token before the 1-based position that is neither whitespace nor a comment;
    // nullptr when there is none.
    const TVlTokenObject* SignificantTokenBefore(int32_t position) const;
    // Whether a statement put before the 1-based position needs a semicolon to part it from what
    // stands before: the last significant token is neither a semicolon nor `begin`, or a
    // conditional directive lies between them (a branch may end without one).
    bool NeedsSeparatorBefore(int32_t position) const;

    QString FName;
    varlo::TVlStringList FSessionNames;
    varlo::TVlStringList FExistingUnits;
    // The interface uses clause; when a conditional block holds more than one interface part,
    // the last one read holds.
    bool FUsesFound = false;
    int32_t FUsesEnd = 0;
    // The interface part of a unit, or a program or library (also one without a heading); a new
    // clause goes after the interface keyword or the heading and the compiler switches right after
    // it (a mode switch must stand before the uses clause). No place in a package or include file.
    TVlUsesPlace FMainUses;
    // The implementation part of a unit (of several, the first one holding routines).
    TVlUsesPlace FImplementationUses;

private:
    const TVlTokenObject& Cur() const { return FTokens[FIndex]; }
    bool Is(TVlTokenType type) const { return Cur().FTokenType == type; }
    bool IsKeyword(TVlKeywordType kw) const { return Cur().FKeywordType == kw; }
    void Next();
    void Skip();
    QString ReadQualifiedName();
    // The nearest token before the cursor that is neither whitespace nor a comment.
    const TVlTokenObject* PreviousSignificant() const;

    void ParseTokens();
    void CollectValueTypes();
    void ReadModuleHeading(TVlKeywordType kind);
    // Starts a part whose uses clause the place records; anchor is the token it starts with, or
    // FTokens.size() for the start of the text.
    void StartUsesPart(TVlUsesPlace& place, size_t anchor) const;
    void ReadUsesInto(TVlUsesPlace& place);
    int32_t ConditionalDepth(size_t index) const;
    void EnterImplementation();
    void ParseInterfacePart();
    void ParseUses();
    void SkipClassDeclaration();
    void SkipRecord();
    bool IsTypeDeclarationKeyword() const;
    void ParseRoutine(TVlFunctionType type, TVlFunction* parent);
    void ReadParameters(TVlFunction& f);
    bool ReadDirectives(TVlFunction& f);
    void ScanBody(TVlFunction& f);
    void FindEnterCall(TVlFunction& f);
    void FindLeaveCall(TVlFunction& f);
    void PassToSemicolon();
    void CheckFinalEnd();

    std::vector<TVlTokenObject> FTokens;
    size_t FIndex = 0;
    bool FImplementationSeen = false;
    bool FInterfaceSeen = false;
    size_t FHeadingEnd = 0; // the last token of the module heading
    TVlKeywordType FModuleKind = ktNone;
    bool FMainBlockSeen = false; // a `begin` at the top level of a text without a heading
    size_t FFunctionsBeforeImplementation = 0;
    std::vector<std::unique_ptr<TVlFunction>> FFunctions;
    // Case-insensitive indexes of the two name lists.
    inhouse::TOstrelIntegerHash FUnitIndex;
    inhouse::TOstrelIntegerHash FSessionIndex;
    // Names of the types whose methods' Self is no TObject (see FSelfIsValue).
    inhouse::TOstrelIntegerHash FValueTypes;
};

bool VlIsWhitespaceOrComment(const TVlTokenObject& token);
// +1 for a directive that opens a conditional block ({$IFDEF X}, (*$IF X*), ...), -1 for one that
// closes it, else 0.
int VlConditionalStep(const TVlTokenObject& token);
// The name of the compiler directive a comment holds ("IFDEF" for `{$IFDEF X}`); empty for any
// other token.
// rest: what follows the name, up to the comment's end.
QStringView VlDirectiveName(const TVlTokenObject& token, QStringView* rest = nullptr);

} // namespace varlo::plugin
