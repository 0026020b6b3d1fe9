#include "VlParser.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>

namespace varlo::plugin {

namespace {

bool IsStopKeyword(TVlKeywordType kw) {
    switch (kw) {
    case ktAsm:
    case ktBegin:
    case ktCase:
    case ktClass:
    case ktConstructor:
    case ktDestructor:
    case ktEnd:
    case ktFunction:
    case ktProcedure:
    case ktRecord:
    case ktTry:
        return true;
    default:
        return false;
    }
}

bool IsDirective(TVlKeywordType kw) {
    switch (kw) {
    case ktCdecl:
    case ktDeprecated:
    case ktDynamic:
    case ktExperimental:
    case ktExport:
    case ktExternal:
    case ktForward:
    case ktInline:
    case ktMessage:
    case ktOverload:
    case ktOverride:
    case ktPascal:
    case ktPlatform:
    case ktRegister:
    case ktReintroduce:
    case ktSafecall:
    case ktStdcall:
    case ktVarargs:
    case ktVirtual:
        return true;
    default:
        return false;
    }
}

bool IsAnonymousStart(TVlKeywordType kw) {
    return kw == ktOf || kw == ktBegin || kw == ktAsm || kw == ktVar || kw == ktConst || kw == ktType ||
           kw == ktLabel;
}

bool IsRoutineKeyword(TVlKeywordType kw) {
    return kw == ktConstructor || kw == ktDestructor || kw == ktFunction || kw == ktProcedure;
}

bool SameText(const QString& a, const char16_t* b) {
    return a.compare(QStringView(b), Qt::CaseInsensitive) == 0;
}

uint32_t LastCharOf(const TVlTokenObject& t) {
    return static_cast<uint32_t>(t.FP + t.FText.size() - 1);
}

// The name of the compiler directive the comment holds ("IFDEF" for `{$IFDEF X}`), and what
// follows it; empty for any other comment.
QStringView DirectiveName(const TVlTokenObject& t, QStringView* rest = nullptr) {
    QStringView text(t.FText);
    if (t.FTokenType == ttBraceComment && text.startsWith(u"{$")) {
        text = text.mid(2);
    } else if (t.FTokenType == ttBracketComment && text.startsWith(u"(*$")) {
        text = text.mid(3);
    } else {
        return {};
    }
    qsizetype n = 0;
    while (n < text.size() && text[n].isLetter()) {
        ++n;
    }
    if (rest != nullptr) {
        *rest = text.mid(n);
    }
    return text.left(n);
}

bool IsDirectiveOf(QStringView name, std::initializer_list<const char16_t*> names) {
    for (const char16_t* d : names) {
        if (name.compare(QStringView(d), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int VlConditionalStep(const TVlTokenObject& t) {
    const QStringView name = DirectiveName(t);
    if (IsDirectiveOf(name, {u"IF", u"IFDEF", u"IFNDEF", u"IFOPT", u"IFC"})) {
        return 1;
    }
    return IsDirectiveOf(name, {u"ENDIF", u"IFEND", u"ENDC"}) ? -1 : 0;
}

QStringView VlDirectiveName(const TVlTokenObject& t, QStringView* rest) {
    return DirectiveName(t, rest);
}

namespace {

bool IsInclude(const TVlTokenObject& t) {
    QStringView rest;
    const QStringView name = DirectiveName(t, &rest);
    if (name.compare(u"I", Qt::CaseInsensitive) == 0) {
        return !rest.startsWith(u'+') && !rest.startsWith(u'-'); // {$I+} is a switch
    }
    return IsDirectiveOf(name, {u"INCLUDE"});
}

// A directive that opens, switches or closes a conditional block, or includes a file: a new uses
// clause must not move past it, or it would become conditional or land after declarations.
bool IsConditionalOrInclude(const TVlTokenObject& t) {
    return VlConditionalStep(t) != 0 || IsDirectiveOf(DirectiveName(t), {u"ELSE", u"ELSEIF", u"ELSEC"}) ||
           IsInclude(t);
}

} // namespace

bool VlIsWhitespaceOrComment(const TVlTokenObject& token) {
    switch (token.FTokenType) {
    case ttWhitespace:
    case ttInlineComment:
    case ttBraceComment:
    case ttBracketComment:
        return true;
    default:
        return false;
    }
}

TVlFunction::~TVlFunction() {
    for (TVlFunction* nested : FNested) {
        nested->FParent = nullptr;
    }
    if (FParent != nullptr) {
        auto& siblings = FParent->FNested;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

QString TVlFunction::GetFullName() const {
    if (FParent != nullptr) {
        const TVlFunction* outer = FParent;
        while (outer->FParent != nullptr) {
            outer = outer->FParent;
        }
        return outer->FIsClassMember ? outer->FMemberOfClass + u'.' + FName : FName;
    }
    return FIsClassMember ? FMemberOfClass + u'.' + FName : FName;
}

TVlParser::TVlParser() {
    FUnitIndex.SetMode(inhouse::hmIgnoreCase);
    FSessionIndex.SetMode(inhouse::hmIgnoreCase);
    FValueTypes.SetMode(inhouse::hmIgnoreCase);
}

void TVlParser::Clear() {
    FFunctions.clear();
    FTokens.clear();
    FIndex = 0;
    FImplementationSeen = false;
    FInterfaceSeen = false;
    FHeadingEnd = 0;
    FModuleKind = ktNone;
    FMainBlockSeen = false;
    FFunctionsBeforeImplementation = 0;
    FName.clear();
    FSessionNames.Clear();
    FExistingUnits.Clear();
    FUnitIndex.Clear();
    FSessionIndex.Clear();
    FValueTypes.Clear();
    FUsesFound = false;
    FUsesEnd = 0;
    FMainUses = {};
    FImplementationUses = {};
}

void TVlParser::AddExistingUnit(const QString& name) {
    if (!FUnitIndex.Contains(name)) {
        FUnitIndex.Add(name, 0);
        FExistingUnits.Add(name.toStdString());
    }
}

void TVlParser::AddSessionName(const QString& name) {
    if (!FSessionIndex.Contains(name)) {
        FSessionIndex.Add(name, 0);
        FSessionNames.Add(name.toStdString());
    }
}

bool TVlParser::HasExistingUnit(const QString& name) {
    return FUnitIndex.Contains(name);
}

bool TVlParser::NeedsSeparatorBefore(int32_t position) const {
    auto it = std::lower_bound(FTokens.begin(), FTokens.end(), position,
                               [](const TVlTokenObject& t, int32_t p) { return t.FP < p; });
    while (it != FTokens.begin()) {
        --it;
        if (IsConditionalOrInclude(*it)) {
            return true;
        }
        if (!VlIsWhitespaceOrComment(*it)) {
            return it->FTokenType != ttSemicolon && it->FKeywordType != ktBegin;
        }
    }
    return false;
}

const TVlTokenObject* TVlParser::SignificantTokenBefore(int32_t position) const {
    auto it = std::lower_bound(FTokens.begin(), FTokens.end(), position,
                               [](const TVlTokenObject& t, int32_t p) { return t.FP < p; });
    while (it != FTokens.begin()) {
        --it;
        if (!VlIsWhitespaceOrComment(*it)) {
            return &*it;
        }
    }
    return nullptr;
}

void TVlParser::Parse(const QString& text) {
    Clear();
    FTokens = VlTokenize(text);
    if (FTokens.empty()) {
        return;
    }
    CollectValueTypes();
    try {
        ParseTokens();
    } catch (const EEndReached&) {
        // The tokens ended: keep the routines found so far.
    }
    if (FModuleKind == ktNone && FMainBlockSeen && FMainUses.End == 0) {
        StartUsesPart(FMainUses, FTokens.size()); // a program without a heading
    }
    if (FModuleKind == ktUnit && !FInterfaceSeen) {
        // The interface keyword follows the heading, so a file included right after it holds it.
        for (size_t i = FHeadingEnd + 1; i < FTokens.size() && VlIsWhitespaceOrComment(FTokens[i]); ++i) {
            if (IsInclude(FTokens[i])) {
                FMainUses.Includes.push_back({FTokens[i].FText, ConditionalDepth(i) != 0});
                FMainUses.StartInInclude = true;
            }
        }
    }
}

void TVlParser::Next() {
    if (FIndex + 1 >= FTokens.size()) {
        throw EEndReached("End reached");
    }
    ++FIndex;
}

void TVlParser::Skip() {
    while (VlIsWhitespaceOrComment(Cur())) {
        Next();
    }
}

QString TVlParser::ReadQualifiedName() {
    QString name;
    while (true) {
        const TVlTokenType type = Cur().FTokenType;
        if (type == ttIdentifier || type == ttKeyword || type == ttPeriod) {
            name += Cur().FText;
        } else if (type != ttWhitespace) {
            return name;
        }
        Next();
    }
}

const TVlTokenObject* TVlParser::PreviousSignificant() const {
    for (size_t i = FIndex; i > 0; --i) {
        if (!VlIsWhitespaceOrComment(FTokens[i - 1])) {
            return &FTokens[i - 1];
        }
    }
    return nullptr;
}

// Each handler leaves the cursor on the last token it consumed.
void TVlParser::ParseTokens() {
    while (true) {
        const TVlKeywordType kw = Cur().FKeywordType;
        if (kw == ktClass) {
            // After "=" (or "packed") `class` starts a class type, even when a method follows
            // at once (`TFoo = class procedure A; end;`): class methods are declared in its body.
            const TVlTokenObject* before = PreviousSignificant();
            const bool typeStart =
                before != nullptr && (before->FTokenType == ttEqualSign || before->FKeywordType == ktPacked);
            const size_t start = FIndex;
            Next();
            Skip();
            const bool isMethod = !typeStart && (IsKeyword(ktFunction) || IsKeyword(ktProcedure));
            FIndex = start;
            if (isMethod) {
                ParseRoutine(ftClassMethod, nullptr);
            } else {
                SkipClassDeclaration();
            }
        } else if (IsRoutineKeyword(kw)) {
            ParseRoutine(ftNormal, nullptr);
        } else if (kw == ktImplementation) {
            EnterImplementation();
        } else if (IsTypeDeclarationKeyword()) {
            // `IFoo = interface ... end`, `TObj = object ... end`: not the unit's interface part.
            SkipClassDeclaration();
        } else if (kw == ktInterface) {
            // Also after an implementation part: `{$IFDEF X} interface implementation end.
            // {$ELSE} interface uses ...` holds the unit twice, and the later part is the real one.
            ParseInterfacePart();
        } else if (kw == ktRecord) {
            SkipRecord();
        } else if (kw == ktUnit || kw == ktProgram || kw == ktLibrary || kw == ktPackage) {
            ReadModuleHeading(kw);
        } else if (kw == ktUses) {
            if (FImplementationSeen) {
                ReadUsesInto(FImplementationUses);
            } else if (FModuleKind != ktUnit && FModuleKind != ktPackage) {
                ReadUsesInto(FMainUses); // a program's or library's, also without a heading
            } else {
                ParseUses();
            }
        } else if (kw == ktBegin && FModuleKind == ktNone && !FImplementationSeen) {
            FMainBlockSeen = true;
        }
        Next();
    }
}

bool TVlParser::IsTypeDeclarationKeyword() const {
    const TVlKeywordType kw = Cur().FKeywordType;
    if (kw != ktInterface && kw != ktDispinterface && kw != ktObject) {
        return false;
    }
    const TVlTokenObject* before = PreviousSignificant();
    return before != nullptr &&
           (before->FTokenType == ttEqualSign || (kw == ktObject && before->FKeywordType == ktPacked));
}

void TVlParser::ReadModuleHeading(TVlKeywordType kind) {
    if (FModuleKind != ktNone) {
        return; // a second heading in another branch of a conditional block: the first one holds
    }
    FModuleKind = kind;
    Next();
    Skip();
    FName = ReadQualifiedName();
    // `program P(Input, Output);`, `unit U platform;`: the heading ends at its semicolon.
    PassToSemicolon();
    FHeadingEnd = FIndex;
    if (kind == ktProgram || kind == ktLibrary) {
        StartUsesPart(FMainUses, FIndex);
    }
}

void TVlParser::StartUsesPart(TVlUsesPlace& place, size_t anchor) const {
    const bool atStart = anchor >= FTokens.size();
    place = {};
    place.Depth = atStart ? 0 : ConditionalDepth(anchor);
    std::optional<size_t> last;
    if (!atStart) {
        last = anchor;
    }
    for (size_t i = atStart ? 0 : anchor + 1; i < FTokens.size() && VlIsWhitespaceOrComment(FTokens[i]);
         ++i) {
        if (IsConditionalOrInclude(FTokens[i])) {
            break;
        }
        if (FTokens[i].FTokenType != ttWhitespace) {
            last = i;
        }
    }
    place.NewIndex = last ? static_cast<int32_t>(LastCharOf(FTokens[*last])) : 0;
    // A clause stands before every declaration of its part, so only a file included there can
    // hold it.
    for (size_t i = atStart ? 0 : anchor + 1; i < FTokens.size() && VlIsWhitespaceOrComment(FTokens[i]);
         ++i) {
        if (IsInclude(FTokens[i])) {
            place.Includes.push_back({FTokens[i].FText, ConditionalDepth(i) != place.Depth});
        }
    }
}

int32_t TVlParser::ConditionalDepth(size_t index) const {
    int32_t depth = 0;
    for (size_t i = 0; i < index && i < FTokens.size(); ++i) {
        if (FTokens[i].FTokenType == ttBraceComment || FTokens[i].FTokenType == ttBracketComment) {
            depth += VlConditionalStep(FTokens[i]);
        }
    }
    return depth;
}

// A clause whose keyword or semicolon stands in a conditional block the part doesn't, or that
// includes a file, may not be the one compiled; a second clause in one part can only be another
// branch.
void TVlParser::ReadUsesInto(TVlUsesPlace& place) {
    const size_t start = FIndex;
    const int32_t depth = ConditionalDepth(start);
    ParseUses();
    bool include = false;
    for (size_t i = start; i < FIndex; ++i) {
        include = include || IsInclude(FTokens[i]);
    }
    if (place.End != 0) {
        place.Conditional = true;
        return;
    }
    place.End = Cur().FP;
    place.Conditional = depth != place.Depth || ConditionalDepth(FIndex) != depth || include;
}

// Of several implementation parts (branches of a conditional block) the one holding routines is
// where the calls go; an empty stand-in before or after it doesn't count.
void TVlParser::EnterImplementation() {
    const bool earlierHasRoutines = FImplementationSeen && FFunctions.size() > FFunctionsBeforeImplementation;
    FImplementationSeen = true;
    if (!earlierHasRoutines) {
        StartUsesPart(FImplementationUses, FIndex);
        FFunctionsBeforeImplementation = FFunctions.size();
    }
}

// Names declared as `= [packed] record`, `= [packed] object` or `= type helper`: a record helper
// is a record here, a class helper's Self is an object of the class it helps.
void TVlParser::CollectValueTypes() {
    const auto count = static_cast<ptrdiff_t>(FTokens.size());
    // The next token in the direction that is neither whitespace nor a comment; -1 or count past
    // either end.
    auto significant = [this, count](ptrdiff_t i, ptrdiff_t step) {
        do {
            i += step;
        } while (i >= 0 && i < count && VlIsWhitespaceOrComment(FTokens[static_cast<size_t>(i)]));
        return i;
    };
    auto at = [this, count](ptrdiff_t i) -> const TVlTokenObject* {
        return i >= 0 && i < count ? &FTokens[static_cast<size_t>(i)] : nullptr;
    };
    for (ptrdiff_t i = 0; i < count; ++i) {
        if (at(i)->FTokenType != ttEqualSign) {
            continue;
        }
        ptrdiff_t j = significant(i, 1);
        if (at(j) != nullptr && (at(j)->FKeywordType == ktPacked || SameText(at(j)->FText, u"bitpacked"))) {
            j = significant(j, 1);
        }
        const TVlTokenObject* kind = at(j);
        const TVlTokenObject* after = at(significant(j, 1));
        const bool value =
            kind != nullptr &&
            (kind->FKeywordType == ktRecord || kind->FKeywordType == ktObject ||
             (kind->FKeywordType == ktType && after != nullptr && after->FKeywordType == ktHelper));
        if (!value) {
            continue;
        }
        ptrdiff_t n = significant(i, -1);
        if (at(n) != nullptr && at(n)->FTokenType == ttGreaterThan) {
            // A generic `TList<T> = record`: the name stands before the type parameters.
            int depth = 0;
            for (; at(n) != nullptr; n = significant(n, -1)) {
                if (at(n)->FTokenType == ttGreaterThan) {
                    ++depth;
                } else if (at(n)->FTokenType == ttLesserThan && --depth == 0) {
                    break;
                }
            }
            n = significant(n, -1);
        }
        const TVlTokenObject* name = at(n);
        if (name != nullptr && name->FTokenType == ttIdentifier && !FValueTypes.Contains(name->FText)) {
            FValueTypes.Add(name->FText, 0);
        }
    }
}

void TVlParser::ParseInterfacePart() {
    // Each interface part starts afresh: the last one read holds.
    FInterfaceSeen = true;
    FUsesFound = false;
    FUsesEnd = 0;
    StartUsesPart(FMainUses, FIndex);
    while (!IsKeyword(ktImplementation)) {
        if (IsKeyword(ktUses)) {
            ReadUsesInto(FMainUses);
            if (!FUsesFound) {
                FUsesFound = true;
                FUsesEnd = FMainUses.End;
            }
        }
        Next();
    }
    EnterImplementation();
}

void TVlParser::ParseUses() {
    Next();
    while (!Is(ttSemicolon)) {
        if (Is(ttIdentifier) || Is(ttKeyword)) {
            const QString unit = ReadQualifiedName();
            AddExistingUnit(unit);
        } else {
            Next();
        }
    }
}

void TVlParser::SkipClassDeclaration() {
    Next();
    Skip();
    // `class of T` is a metaclass type, `class;` and `class(TBase);` have no member list.
    if (IsKeyword(ktOf)) {
        return;
    }
    if (Is(ttOpenParenthese)) {
        while (!Is(ttCloseParenthese)) {
            Next();
        }
        Next();
        Skip();
    }
    if (Is(ttSemicolon)) {
        return;
    }
    while (!IsKeyword(ktEnd)) {
        Next();
    }
}

void TVlParser::SkipRecord() {
    int depth = 1;
    while (depth > 0) {
        Next();
        if (IsKeyword(ktRecord)) {
            ++depth;
        } else if (IsKeyword(ktEnd)) {
            --depth;
        }
    }
}

void TVlParser::PassToSemicolon() {
    while (!Is(ttSemicolon)) {
        Next();
    }
}

void TVlParser::ParseRoutine(TVlFunctionType type, TVlFunction* parent) {
    auto f = std::make_unique<TVlFunction>();
    try {
        f->FFunctionType = type;
        f->FPosition = Cur().FP;
        f->FIndent = Cur().FX - 1;
        if (type == ftClassMethod) {
            Next();
            Skip();
        }
        f->FIsConstructor = IsKeyword(ktConstructor);
        f->FIsDestructor = IsKeyword(ktDestructor);
        Next();
        Skip();
        // `procedure of object` is a procedural type; `procedure begin`, `procedure var ...` an
        // anonymous method: neither is a routine, and the block keywords stay for the caller to count.
        if (IsAnonymousStart(Cur().FKeywordType)) {
            --FIndex;
            return;
        }
        const QString name = ReadQualifiedName();
        if (name.isEmpty()) {
            return; // an anonymous routine
        }
        ReadParameters(*f);
        if (ReadDirectives(*f)) {
            ScanBody(*f);
        } else {
            --FIndex; // the caller's next step lands on the token after the directives
        }
        if (f->FFunctionType == ftNormal && name.contains(u'.')) {
            f->FFunctionType = ftMethod;
        }
        f->FIsClassMember = f->FFunctionType == ftClassMethod || f->FFunctionType == ftMethod;
        const qsizetype dot = name.indexOf(u'.');
        if (f->FIsClassMember && dot >= 0) {
            f->FMemberOfClass = name.left(dot);
            f->FName = name.mid(dot + 1);
            // The type is the last part before the routine's own name (`TOuter.TInner.Run`).
            const QString owner = name.left(name.lastIndexOf(u'.'));
            f->FSelfIsValue = FValueTypes.Contains(owner.mid(owner.lastIndexOf(u'.') + 1));
        } else {
            f->FName = name;
        }
    } catch (const std::exception&) {
        return; // the routine is dropped; the caller goes on
    }
    if (parent != nullptr) {
        parent->FNested.push_back(f.get());
        f->FParent = parent;
    }
    if (f->FEnterIsIstrumented) {
        AddSessionName(f->FEnterIdentifier);
    }
    if (f->FLeaveIsIstrumented) {
        AddSessionName(f->FLeaveIdentifier);
    }
    FFunctions.push_back(std::move(f));
}

void TVlParser::ReadParameters(TVlFunction& f) {
    Skip();
    if (Is(ttSemicolon)) {
        Next();
        return;
    }
    bool parenthesised = false;
    if (Is(ttOpenParenthese)) {
        parenthesised = true;
        QString collected;
        Next();
        while (!Is(ttCloseParenthese)) {
            collected += Cur().FText;
            Next();
        }
        Next();
        collected = collected.trimmed();
        if (!collected.isEmpty()) {
            f.FParamaters = u'(' + collected + u')';
        }
    } else if (!Is(ttColon)) {
        Next();
    }
    Skip();
    if (Is(ttColon)) {
        Next();
        Skip();
        const QString resultType = ReadQualifiedName();
        // A parameterless function keeps empty parameters; its result type is still consumed so
        // that the directives after it are read as directives.
        if (parenthesised) {
            f.FParamaters += QStringLiteral(": ") + resultType;
        }
    }
    Skip();
    if (Is(ttSemicolon)) {
        Next();
    }
}

// False when the routine has no body here (external or forward).
bool TVlParser::ReadDirectives(TVlFunction& f) {
    bool hasBody = true;
    while (true) {
        Skip();
        const TVlKeywordType kw = Cur().FKeywordType;
        if (!IsDirective(kw)) {
            return hasBody;
        }
        if (kw == ktExternal || kw == ktForward) {
            hasBody = false;
        } else if (kw == ktInline) {
            f.FIsInline = true;
        }
        PassToSemicolon();
        Next();
    }
}

void TVlParser::ScanBody(TVlFunction& f) {
    int depth = 0;
    bool mainSeen = false;
    while (true) {
        const TVlKeywordType kw = Cur().FKeywordType;
        switch (kw) {
        case ktBegin:
        case ktAsm:
            if (depth == 0) {
                mainSeen = true;
                f.FBeginPosition = Cur().FP;
                f.FIsAsm = kw == ktAsm;
                FindEnterCall(f);
            }
            ++depth;
            break;
        case ktCase:
        case ktTry:
            ++depth;
            break;
        case ktEnd:
            if (depth == 1) {
                f.FEndPosition = Cur().FP;
                FindLeaveCall(f);
                if (mainSeen) {
                    CheckFinalEnd();
                    return;
                }
                f.FEndPosition = 0;
                f.FLeaveIsIstrumented = false;
                f.FLeaveBeginPosition = f.FLeaveEndPosition = f.FLeaveIdentifierPosition = 0;
                f.FLeaveIdentifier.clear();
                --depth;
            } else if (depth == 0) {
                f.FEndPosition = 0;
                return; // a declaration inside a type: no body
            } else {
                --depth;
            }
            break;
        case ktRecord:
            SkipRecord();
            break;
        case ktClass:
            SkipClassDeclaration();
            break;
        case ktExternal:
        case ktForward:
            // After a directive the list above doesn't know (`winapi; external 'x';`).
            if (depth == 0 && !mainSeen) {
                PassToSemicolon();
                return;
            }
            break;
        case ktConstructor:
        case ktDestructor:
        case ktFunction:
        case ktProcedure:
            ParseRoutine(ftNested, &f);
            break;
        default:
            break;
        }
        Next();
    }
}

// A routine's final `end` is always followed by a semicolon; anything else (`end.`, `end)`) means
// the block keywords were counted wrongly (conditional compilation, an anonymous method), and
// editing at those positions would damage the text.
void TVlParser::CheckFinalEnd() {
    for (size_t i = FIndex + 1; i < FTokens.size(); ++i) {
        if (!VlIsWhitespaceOrComment(FTokens[i])) {
            if (FTokens[i].FTokenType == ttSemicolon) {
                return;
            }
            break;
        }
    }
    throw EVlPluginError("Unbalanced routine block");
}

void TVlParser::FindEnterCall(TVlFunction& f) {
    const size_t start = FIndex;
    auto restore = [this, start] { FIndex = start; };
    Next();
    while (!Is(ttIdentifier)) {
        if (IsStopKeyword(Cur().FKeywordType)) {
            return restore();
        }
        Next();
    }
    const TVlTokenObject& session = Cur();
    Next();
    Skip();
    if (!Is(ttPeriod)) {
        return restore();
    }
    Next();
    Skip();
    if (!Is(ttIdentifier) ||
        !(SameText(Cur().FText, u"EnterMethod") || SameText(Cur().FText, u"TrackMethod"))) {
        return restore();
    }
    while (!Is(ttSemicolon)) {
        if (IsStopKeyword(Cur().FKeywordType)) {
            return restore();
        }
        Next();
    }
    size_t last = FIndex;
    while (last + 1 < FTokens.size() && FTokens[last + 1].FTokenType == ttWhitespace) {
        ++last;
    }
    f.FEnterIsIstrumented = true;
    f.FEnterBeginPosition = static_cast<uint32_t>(session.FP);
    f.FEnterEndPosition = LastCharOf(FTokens[last]);
    f.FEnterIdentifier = session.FText;
    restore();
}

void TVlParser::FindLeaveCall(TVlFunction& f) {
    const size_t endIndex = FIndex;
    size_t i = endIndex;
    auto skipBack = [this](size_t j) {
        while (j > 0 && VlIsWhitespaceOrComment(FTokens[j])) {
            --j;
        }
        return j;
    };
    while (i > 0) {
        --i;
        const TVlTokenObject& t = FTokens[i];
        if (IsStopKeyword(t.FKeywordType)) {
            break;
        }
        if (t.FTokenType != ttIdentifier || !SameText(t.FText, u"LeaveMethod") || i == 0) {
            continue;
        }
        size_t j = skipBack(i - 1);
        if (FTokens[j].FTokenType != ttPeriod || j == 0) {
            i = j + 1;
            continue;
        }
        j = skipBack(j - 1);
        if (FTokens[j].FTokenType != ttIdentifier) {
            i = j + 1;
            continue;
        }
        f.FLeaveIsIstrumented = true;
        f.FLeaveIdentifierPosition = static_cast<uint32_t>(FTokens[j].FP);
        f.FLeaveIdentifier = FTokens[j].FText;
        size_t first = j;
        while (first > 0 && FTokens[first - 1].FTokenType == ttWhitespace &&
               static_cast<uint32_t>(FTokens[first - 1].FP) > f.FEnterEndPosition) {
            --first;
        }
        f.FLeaveBeginPosition = static_cast<uint32_t>(FTokens[first].FP);
        size_t k = i + 1;
        while (k < endIndex && FTokens[k].FTokenType != ttSemicolon &&
               !IsStopKeyword(FTokens[k].FKeywordType)) {
            ++k;
        }
        if (k < endIndex && FTokens[k].FTokenType == ttSemicolon) {
            f.FLeaveEndPosition = LastCharOf(FTokens[k]);
        } else if (FTokens[k].FKeywordType == ktEnd) {
            f.FLeaveEndPosition = LastCharOf(FTokens[k - 1]);
        } else {
            f.FLeaveIsIstrumented = false; // unreachable shape; stay safe
        }
        break;
    }
    FIndex = endIndex;
}

} // namespace varlo::plugin
