#include "VlInstrument.h"

#include "VlIncludeFiles.h"

#include <inhouse/OstrelHashesUnit.h>

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <unordered_map>

namespace varlo::plugin {

std::optional<TVlProjectType> ProjectTypeOf(const QString& text) {
    const QString upper = text.toUpper();
    if (upper == u"VCL")
        return ptVCL;
    if (upper == u"FMX")
        return ptFMX;
    if (upper == u"CORE")
        return ptCore;
    if (upper == u"LEGACY")
        return ptLegacy;
    return std::nullopt;
}

namespace {

const QString kTwoBlanks = QStringLiteral("  ");
const QString kSeparator = QStringLiteral("; ");

bool IsBlankChar(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The length of the line break (CR LF, LF or CR) that starts at index i, 0 when none does.
qsizetype LineBreakAt(QStringView text, qsizetype i) {
    if (i < 0 || i >= text.size()) {
        return 0;
    }
    if (text.at(i) == u'\r') {
        return i + 1 < text.size() && text.at(i + 1) == u'\n' ? 2 : 1;
    }
    return text.at(i) == u'\n' ? 1 : 0;
}

// The length of the line break that ends right before index end, 0 when none does.
qsizetype LineBreakBefore(QStringView text, qsizetype end) {
    if (end >= 2 && text.mid(end - 2, 2) == u"\r\n") {
        return 2;
    }
    return end >= 1 && (text.at(end - 1) == u'\n' || text.at(end - 1) == u'\r') ? 1 : 0;
}

// The number of blanks when the text is a line break followed by blanks only, else -1. Any
// line break counts, so that calls inserted before a file's line breaks were followed still go.
int32_t IndentAfterLineBreak(QStringView text) {
    const qsizetype lineBreak = LineBreakAt(text, 0);
    if (lineBreak == 0) {
        return -1;
    }
    const QStringView blanks = text.mid(lineBreak);
    for (QChar c : blanks) {
        if (c != u' ') {
            return -1;
        }
    }
    return static_cast<int32_t>(blanks.size());
}

// Ends the progress window also when a command fails.
class TProgressScope {
public:
    explicit TProgressScope(IVlProgressSink* sink) : FSink(sink) {
        if (FSink != nullptr) {
            FSink->BeginProgress();
        }
    }
    ~TProgressScope() {
        if (FSink != nullptr) {
            FSink->EndProgress();
        }
    }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

private:
    IVlProgressSink* FSink;
};

// What the file an include directive names holds of a uses clause.
struct TIncludedClause {
    bool Readable = true;
    bool TooDeep = false; // the includes nest deeper than the compiler reads
    bool HasClause = false;
    bool Conditional = false; // a conditional directive decides over the clause or an include to it
    QString Path;             // the file holding the clause
    QStringList Units;        // the units it names
    QString PartStart;        // the keyword a part starts with there ("interface", "program"), if any
};

// Include files nest as deep as the compiler reads them: the unit's own include is level 1.
constexpr int kMaxIncludeDepth = 32;

// The first word after a directive's name: the symbol of `{$IFNDEF X}` or `{$DEFINE X}`.
QStringView DirectiveSymbol(const TVlTokenObject& t) {
    QStringView rest;
    VlDirectiveName(t, &rest);
    rest = rest.trimmed();
    qsizetype n = 0;
    while (n < rest.size() && (rest[n].isLetterOrNumber() || rest[n] == u'_'))
        ++n;
    return rest.left(n);
}

// The conditional nesting the file's text itself stands in: 1 when an include guard
// (`{$IFNDEF X} {$DEFINE X} ... {$ENDIF}` around all of it) wraps it, which is taken when the file
// is first included, the only time its clause counts. A block that defines nothing is a condition.
int32_t GuardDepth(const std::vector<TVlTokenObject>& tokens) {
    const auto significant = [](const TVlTokenObject& t) {
        return t.FTokenType != ttWhitespace && t.FTokenType != ttInlineComment &&
               (!VlIsWhitespaceOrComment(t) || !VlDirectiveName(t).isEmpty());
    };
    const auto first = std::find_if(tokens.begin(), tokens.end(), significant);
    const auto last = std::find_if(tokens.rbegin(), tokens.rend(), significant);
    if (first == tokens.end() || VlDirectiveName(*first).compare(u"IFNDEF", Qt::CaseInsensitive) != 0 ||
        VlConditionalStep(*last) != -1) {
        return 0;
    }
    const auto define = std::find_if(first + 1, tokens.end(), significant);
    if (define == tokens.end() || VlDirectiveName(*define).compare(u"DEFINE", Qt::CaseInsensitive) != 0 ||
        DirectiveSymbol(*define).isEmpty() ||
        DirectiveSymbol(*define).compare(DirectiveSymbol(*first), Qt::CaseInsensitive) != 0) {
        return 0;
    }
    int32_t depth = 0;
    for (auto it = first; it != last.base() - 1; ++it) {
        depth += VlConditionalStep(*it);
        if (depth == 0) {
            return 0; // the block closes before the end: not around all of it
        }
    }
    return 1;
}

// Finds the first uses clause of an included file, or of a file it includes in turn, following
// the includes depth first as the compiler does, and the start of a part it may hold. Each file
// is read and scanned once per command: one scanned already holds no clause (the scan stops at
// the first), and one being scanned is named again only where an include guard keeps it out.
class TIncludeScan {
public:
    explicit TIncludeScan(const QStringList& folders) : FFolders(folders) {}

    // conditional: a conditional directive decides over the directive itself.
    void Find(const QString& directive, const QString& folder, int depth, bool conditional,
              TIncludedClause& result) {
        const QString name = VlIncludedName(directive);
        if (name.isEmpty()) {
            return;
        }
        if (depth > kMaxIncludeDepth) {
            result.Readable = false;
            result.TooDeep = true;
            return;
        }
        const std::optional<TVlIncludedFile>& file = Read(folder, name);
        if (!file) {
            result.Readable = false;
            return;
        }
        // By the file it is, whatever way a link leads to it.
        const QString canonical = QFileInfo(file->Path).canonicalFilePath();
        const QString& key = canonical.isEmpty() ? file->Path : canonical;
        if (FScanned.contains(key)) {
            return;
        }
        FScanned.insert(key);
        // A clause stands near the top: the text before a token the tokenizer doesn't know is
        // still read, and only a clause found there counts.
        std::vector<TVlTokenObject> tokens;
        bool cut = false;
        try {
            tokens = VlTokenize(file->Text);
        } catch (const EVlUnknownToken& e) {
            qsizetype lineStart = 0;
            for (int32_t line = 1; line < e.Line() && lineStart >= 0; ++line) {
                lineStart = file->Text.indexOf(u'\n', lineStart);
                lineStart = lineStart < 0 ? -1 : lineStart + 1;
            }
            try {
                tokens = VlTokenize(file->Text.left(std::max<qsizetype>(lineStart, 0)));
                cut = true;
            } catch (const EVlPluginError&) {
                result.Readable = false;
                return;
            }
        } catch (const EVlPluginError&) {
            result.Readable = false;
            return;
        }
        const int32_t base = GuardDepth(tokens);
        int32_t nesting = 0;
        const TVlTokenObject* previous = nullptr; // the last token that is no whitespace or comment
        for (size_t i = 0; i < tokens.size(); ++i) {
            const TVlTokenObject& t = tokens[i];
            if (!VlIsWhitespaceOrComment(t)) {
                const bool typeKeyword = previous != nullptr && previous->FTokenType == ttEqualSign;
                if (result.PartStart.isEmpty() && t.FTokenType == ttKeyword && !typeKeyword &&
                    (t.FKeywordType == ktInterface || t.FKeywordType == ktUnit ||
                     t.FKeywordType == ktProgram || t.FKeywordType == ktLibrary)) {
                    result.PartStart = t.FText.toLower();
                }
                previous = &t;
            }
            if (t.FTokenType == ttKeyword && t.FKeywordType == ktUses) {
                result.HasClause = true;
                result.Path = file->Path;
                result.Conditional = conditional || nesting != base;
                QString unit;
                for (++i; i < tokens.size() && tokens[i].FTokenType != ttSemicolon; ++i) {
                    const TVlTokenObject& u = tokens[i];
                    nesting += VlConditionalStep(u);
                    if (u.FTokenType == ttIdentifier || u.FTokenType == ttKeyword ||
                        u.FTokenType == ttPeriod) {
                        unit += u.FText;
                    } else if (u.FTokenType == ttComma && !unit.isEmpty()) {
                        result.Units.append(unit);
                        unit.clear();
                    }
                }
                result.Conditional = result.Conditional || nesting != base;
                if (!unit.isEmpty()) {
                    result.Units.append(unit);
                }
                return;
            }
            nesting += VlConditionalStep(t);
            if ((t.FTokenType == ttBraceComment || t.FTokenType == ttBracketComment) &&
                !VlIncludedName(t.FText).isEmpty()) {
                Find(t.FText, QFileInfo(file->Path).absolutePath(), depth + 1, conditional || nesting != base,
                     result);
                if (result.HasClause || !result.Readable) {
                    return;
                }
            }
        }
        result.Readable = !cut;
    }

private:
    const std::optional<TVlIncludedFile>& Read(const QString& folder, const QString& name) {
        const QString key = folder + u'\n' + name;
        auto it = FFiles.find(key);
        if (it == FFiles.end()) {
            it = FFiles.emplace(key, VlReadIncludedFile(name, folder, FFolders)).first;
        }
        return it->second;
    }

    const QStringList& FFolders;
    std::unordered_map<QString, std::optional<TVlIncludedFile>> FFiles; // by folder and name
    QSet<QString> FScanned;                                             // by canonical path
};

} // namespace

void TVlInstrumenter::SetIncludeLookup(const QString& unitFileName, const QStringList& folders) {
    FUnitFolder = unitFileName.isEmpty() ? QString() : QFileInfo(unitFileName).absolutePath();
    FIncludeFolders = folders;
}

QString VlLevelText(int32_t level) {
    static const char16_t* const texts[] = {u"lvDebug",   u"lvVerbose", u"lvMessage",
                                            u"lvWarning", u"lvError",   u"lvFatal"};
    if (level < 1 || level > 6) {
        return {};
    }
    return QString::fromUtf16(texts[level - 1]);
}

QString VlLineBreakOf(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const qsizetype length = LineBreakAt(text, i)) {
            return text.mid(i, length);
        }
    }
    return QStringLiteral("\n");
}

QStringList VlProjectUnits(TVlProjectType type) {
    switch (type) {
    case ptFMX:
        return {QStringLiteral("Varlo.FMX.VlAuto"), QStringLiteral("Varlo.FMX")};
    case ptCore:
        return {QStringLiteral("Varlo.Core.VlAuto"), QStringLiteral("Varlo.Core")};
    case ptLegacy:
        return {QStringLiteral("VlAuto"), QStringLiteral("Varlo")};
    case ptVCL:
    default:
        return {QStringLiteral("Varlo.VCL.VlAuto"), QStringLiteral("Varlo.VCL")};
    }
}

bool VlIsValidSessionName(const QString& name) {
    try {
        const auto tokens = VlTokenize(name);
        return tokens.size() == 1 && tokens.front().FTokenType == ttIdentifier;
    } catch (const EVlPluginError&) {
        return false;
    }
}

QString VlSessionNameOrDefault(const QString& name) {
    return VlIsValidSessionName(name) ? name : QString::fromUtf16(kVlDefaultSessionName);
}

QString TVlInstrumenter::BuildArguments(const TVlFunction& f, const QString& level) const {
    QString args = level.isEmpty() ? QString() : level + QStringLiteral(", ");
    if (!f.FIsClassMember) {
        args += u'\'' + f.FName + u'\'';
    } else if (f.FFunctionType == ftClassMethod || f.FIsDestructor || f.FSelfIsValue) {
        args += u'\'' + f.FMemberOfClass + u'.' + f.FName + u'\'';
    } else {
        args += QStringLiteral("Self, '") + f.FName + u'\'';
    }
    return args;
}

QString TVlInstrumenter::BuildCallText(const TVlFunction& f, const QString& sessionName, bool enter,
                                       const QString& level) const {
    return CallText(f, sessionName, enter, level, f.FIndent, false);
}

QString TVlInstrumenter::CallText(const TVlFunction& f, const QString& sessionName, bool enter,
                                  const QString& level, int32_t indentSize, bool separator) const {
    const QString indent(indentSize, u' ');
    const QString args = BuildArguments(f, level);
    if (enter) {
        const QString method =
            FOptions.FOptionUseTrackMethod ? QStringLiteral("TrackMethod") : QStringLiteral("EnterMethod");
        QString text = FLineBreak + QStringLiteral("  ") + indent + sessionName + u'.' + method + u'(' +
                       args + QStringLiteral(");");
        if (FOptions.FOptionAddBlankLines) {
            text += FLineBreak;
        }
        return text;
    }
    if (FOptions.FOptionUseTrackMethod) {
        return {};
    }
    QString text = FOptions.FOptionAddBlankLines ? FLineBreak + indent : QString();
    text += (separator ? kSeparator : kTwoBlanks) + sessionName + QStringLiteral(".LeaveMethod(") + args +
            QStringLiteral(");") + FLineBreak + indent;
    return text;
}

int32_t TVlInstrumenter::CursorToIndex(const QString& text, int32_t line, int32_t column) {
    qsizetype lineStart = 0;
    for (int32_t l = 1; l < line; ++l) {
        const qsizetype lf = text.indexOf(u'\n', lineStart);
        if (lf < 0) {
            return static_cast<int32_t>(text.size()) + 1;
        }
        lineStart = lf + 1;
    }
    qsizetype lineEnd = text.indexOf(u'\n', lineStart);
    if (lineEnd < 0) {
        lineEnd = text.size();
    }
    qsizetype index = lineStart + std::max(column, 1) - 1;
    if (index > lineEnd) {
        index = lineEnd + 1;
    }
    return static_cast<int32_t>(index) + 1;
}

bool TVlInstrumenter::GetSelectionOptions(TVlSelectionOptions& selection) {
    if (selection.CheckedAlready) {
        return true;
    }
    const QString optionName = VlSessionNameOrDefault(FOptions.FOptionSessionName);
    if (!FOptions.FOptionAskForSessionName || FAsker == nullptr) {
        if (optionName != FOptions.FOptionSessionName) {
            FNotes.append(QStringLiteral("The session name \"%1\" of the options is no Pascal identifier; %2 "
                                         "was used in its place.")
                              .arg(FOptions.FOptionSessionName, optionName));
        }
        selection.SessionName = optionName;
        selection.LogLevel = VlLevelText(FOptions.FOptionLogLevel);
        selection.CheckedAlready = true;
        return true;
    }
    QString name = FHasPrevious ? FPreviousSessionName : optionName;
    int32_t level = FHasPrevious ? FPreviousLogLevel : FOptions.FOptionLogLevel;
    QStringList offered;
    inhouse::TOstrelIntegerHash seen;
    seen.SetMode(inhouse::hmIgnoreCase);
    auto offer = [&offered, &seen](const QString& candidate) {
        if (!candidate.isEmpty() && !seen.Contains(candidate)) {
            seen.Add(candidate, 0);
            offered.append(candidate);
        }
    };
    for (const auto& existing : FParser.FSessionNames.Items()) {
        offer(QString::fromStdString(existing));
    }
    if (FHasPrevious) {
        offer(FPreviousSessionName);
    }
    offer(optionName);
    if (!FAsker->AskSelectionOptions(offered, name, level)) {
        return false;
    }
    name = name.trimmed();
    // The dialog refuses a name that is no identifier; one that comes through anyway is used
    // as the option's name and never proposed or offered again.
    const bool valid = VlIsValidSessionName(name);
    FPreviousSessionName = valid ? name : optionName;
    FPreviousLogLevel = level;
    FHasPrevious = true;
    selection.SessionName = valid ? name : optionName;
    selection.LogLevel = VlLevelText(level);
    selection.CheckedAlready = true;
    return true;
}

// What removing the enter call takes away. A call in the inserted form (a line break and at least
// two blanks right after `begin`) is taken with exactly that prefix, so the text around it comes
// back as it was; any other call from its first character to the blanks after its semicolon. The
// indentation is read from the text, not from the heading, which earlier edits may have moved.
TVlInstrumenter::TCallRange TVlInstrumenter::EnterRemoval(const TVlFunction& f) const {
    const int32_t afterBegin = f.FBeginPosition - 1 + 5;
    const auto callStart = static_cast<int32_t>(f.FEnterBeginPosition) - 1;
    const auto rangeEnd = static_cast<int32_t>(f.FEnterEndPosition);
    int32_t semicolon = rangeEnd - 1;
    while (semicolon > callStart && IsBlankChar(FText.at(semicolon))) {
        --semicolon;
    }
    const int32_t blanks = IndentAfterLineBreak(QStringView(FText).mid(afterBegin, callStart - afterBegin));
    if (blanks >= kTwoBlanks.size() && FText.at(semicolon) == u';') {
        int32_t end = semicolon + 1;
        if (FOptions.FOptionAddBlankLines) {
            end += static_cast<int32_t>(LineBreakAt(FText, end));
        }
        return {afterBegin, end, blanks - static_cast<int32_t>(kTwoBlanks.size())};
    }
    return {callStart, rangeEnd};
}

// The leave call likewise: the inserted form is two blanks (or the separator), the call, a line
// break and the indentation of the final `end`; with blank lines a line break and the indentation
// before it.
TVlInstrumenter::TCallRange TVlInstrumenter::LeaveRemoval(const TVlFunction& f, int32_t enterEnd) const {
    const int32_t endIndex = f.FEndPosition - 1;
    const auto identifier = static_cast<int32_t>(f.FLeaveIdentifierPosition) - 1;
    const auto semicolon = static_cast<int32_t>(f.FLeaveEndPosition) - 1;
    const int32_t indentSize =
        FText.at(semicolon) == u';'
            ? IndentAfterLineBreak(QStringView(FText).mid(semicolon + 1, endIndex - semicolon - 1))
            : -1;
    int32_t start = identifier - 2;
    const QStringView lead = QStringView(FText).mid(start, 2);
    // Taking the range away must not join the tokens around it into one (`X; Log.LeaveMethod(..);`
    // written by hand on the line of X).
    const bool joins = start > 0 && (FText.at(start - 1).isLetterOrNumber() || FText.at(start - 1) == u'_');
    if (indentSize >= 0 && start >= enterEnd && (lead == kTwoBlanks || lead == kSeparator) && !joins) {
        if (FOptions.FOptionAddBlankLines && start - indentSize > enterEnd &&
            QStringView(FText).mid(start - indentSize, indentSize) == QString(indentSize, u' ')) {
            const qsizetype lineBreak = LineBreakBefore(FText, start - indentSize);
            if (lineBreak > 0 && start - indentSize - lineBreak >= enterEnd) {
                start -= static_cast<int32_t>(indentSize + lineBreak);
            }
        }
        return {start, endIndex, indentSize};
    }
    return {static_cast<int32_t>(f.FLeaveBeginPosition) - 1, semicolon + 1};
}

void TVlInstrumenter::InstrumentRoutine(const TVlFunction& f, const TVlSelectionOptions& selection) {
    if (f.FIsInline && FOptions.FOptionIgnoreInline) {
        return;
    }
    const QString& session = selection.SessionName;
    const int32_t afterBegin = f.FBeginPosition - 1 + 5;
    const int32_t endIndex = f.FEndPosition - 1;
    const bool replaceParams = FOptions.FOptionReplaceParams;
    int32_t enterEnd = afterBegin;

    if (f.FEnterIsIstrumented) {
        const TCallRange range = EnterRemoval(f);
        enterEnd = range.End;
        if (replaceParams) {
            const QString kept = FText.mid(afterBegin, range.Start - afterBegin);
            const int32_t indent = range.Indent >= 0 ? range.Indent : f.FIndent;
            FEdits.Replace(afterBegin, range.End - afterBegin,
                           CallText(f, session, true, selection.LogLevel, indent, false) + kept);
        } else if (FOptions.FOptionReplaceSessionName && session != f.FEnterIdentifier) {
            FEdits.Replace(static_cast<int32_t>(f.FEnterBeginPosition) - 1,
                           static_cast<int32_t>(f.FEnterIdentifier.size()), session);
        }
    } else {
        FEdits.Insert(afterBegin, BuildCallText(f, session, true, selection.LogLevel));
    }

    if (f.FLeaveIsIstrumented) {
        const TCallRange range = LeaveRemoval(f, enterEnd);
        if (replaceParams) {
            const QString kept = FText.mid(range.End, endIndex - range.End);
            const int32_t indent = range.Indent >= 0 ? range.Indent : f.FIndent;
            // The new call follows what stays between the old one and `end`.
            const TVlTokenObject* last = FParser.SignificantTokenBefore(f.FEndPosition);
            const bool keptStatement = last != nullptr && last->FP - 1 >= range.End;
            const bool separator = FParser.NeedsSeparatorBefore((keptStatement ? endIndex : range.Start) + 1);
            FEdits.Replace(range.Start, endIndex - range.Start,
                           kept + CallText(f, session, false, selection.LogLevel, indent, separator));
        } else if (FOptions.FOptionReplaceSessionName && session != f.FLeaveIdentifier) {
            FEdits.Replace(static_cast<int32_t>(f.FLeaveIdentifierPosition) - 1,
                           static_cast<int32_t>(f.FLeaveIdentifier.size()), session);
        }
    } else if (!FOptions.FOptionUseTrackMethod) {
        FEdits.Insert(endIndex, CallText(f, session, false, selection.LogLevel, f.FIndent,
                                         FParser.NeedsSeparatorBefore(f.FEndPosition)));
    }
}

void TVlInstrumenter::UninstrumentRoutine(const TVlFunction& f) {
    if (f.FIsInline && FOptions.FOptionIgnoreInline) {
        return;
    }
    int32_t enterEnd = f.FBeginPosition - 1 + 5;
    if (f.FEnterIsIstrumented) {
        const TCallRange range = EnterRemoval(f);
        enterEnd = range.End;
        FEdits.Replace(range.Start, range.End - range.Start, QString());
    }
    if (f.FLeaveIsIstrumented) {
        const TCallRange range = LeaveRemoval(f, enterEnd);
        FEdits.Replace(range.Start, range.End - range.Start, QString());
    }
}

void TVlInstrumenter::AddUnitsToUses() {
    if (!FOptions.FOptionInstrumentUses) {
        return;
    }
    QStringList missing;
    for (const QString& unit : VlProjectUnits(FOptions.FOptionProjectType)) {
        if (!FParser.HasExistingUnit(unit)) {
            missing.append(unit);
        }
    }
    if (missing.isEmpty()) {
        return;
    }
    // The interface part's clause (or the program's) unless a conditional directive decides over
    // it: then the implementation part's, where the routines that log are.
    const TVlUsesPlace& main = FParser.FMainUses;
    const TVlUsesPlace& implementation = FParser.FImplementationUses;
    const bool implementationUsable =
        implementation.End > 0 ? !implementation.Conditional : implementation.NewIndex >= 0;
    const TVlUsesPlace& place =
        main.End > 0 && main.Conditional && implementationUsable ? implementation : main;
    const QString units = missing.join(QStringLiteral(", "));
    const QString conditionalNote =
        QStringLiteral("The units %1 were not added to the uses clause: it stands inside a conditional "
                       "directive%2, so not every build would use them. Add them where every build does.");
    if (place.End > 0 && place.Conditional) {
        FNotes.append(conditionalNote.arg(units, QString()));
        return;
    }
    if (place.End == 0 && !place.Includes.empty()) {
        // A clause in an included file: a second one would not compile. The files are read in
        // the order the compiler reads them, up to the first that holds a clause or can't be read.
        TIncludeScan scan(FIncludeFolders);
        TIncludedClause included;
        QString directive; // the unit's include that led to what was found
        QString startsIn;  // the one that holds the start of a part
        for (const TVlUsesInclude& include : place.Includes) {
            directive = include.Directive;
            scan.Find(include.Directive, FUnitFolder, 1, include.Conditional, included);
            if (startsIn.isEmpty() && !included.PartStart.isEmpty()) {
                startsIn = include.Directive;
            }
            if (included.HasClause || !included.Readable) {
                break;
            }
        }
        const QString notAdded =
            QStringLiteral("The units %1 were not added to the uses clause: %2, and the clause may stand "
                           "there. Add them where it stands.");
        if (!included.Readable) {
            const QString why =
                included.TooDeep
                    ? QStringLiteral(
                          "the files that %1 includes nest deeper than the %2 levels that are read")
                          .arg(directive, QString::number(kMaxIncludeDepth))
                    : QStringLiteral("the file that %1 includes could not be read").arg(directive);
            FNotes.append(notAdded.arg(units, why));
            return;
        }
        if (included.HasClause && included.Conditional) {
            FNotes.append(conditionalNote.arg(
                units, QStringLiteral(" in %1, which %2 includes").arg(included.Path, directive)));
            return;
        }
        if (included.HasClause) {
            QStringList stillMissing;
            for (const QString& unit : missing) {
                if (!included.Units.contains(unit, Qt::CaseInsensitive)) {
                    stillMissing.append(unit);
                }
            }
            if (!stillMissing.isEmpty()) {
                FNotes.append(
                    QStringLiteral("The units %1 were not added to the uses clause: it stands in %2, "
                                   "which %3 includes. Add them there.")
                        .arg(stillMissing.join(QStringLiteral(", ")), included.Path, directive));
            }
            return;
        }
        if (place.StartInInclude || !startsIn.isEmpty()) {
            // A new clause in the text would stand before the part's start, or none can go there.
            const QString& from = startsIn.isEmpty() ? place.Includes.front().Directive : startsIn;
            const QString why =
                place.StartInInclude || included.PartStart == u"interface"
                    ? QStringLiteral("the interface part starts in the file that %1 includes").arg(from)
                    : QStringLiteral("the %1 heading stands in the file that %2 includes")
                          .arg(included.PartStart, from);
            FNotes.append(notAdded.arg(units, why));
            return;
        }
    }
    if (place.End > 0) {
        FEdits.Insert(place.End - 1, QStringLiteral(", ") + units);
    } else if (place.NewIndex == 0) {
        FEdits.Insert(0, QStringLiteral("uses") + FLineBreak + kTwoBlanks + units + u';' + FLineBreak +
                             FLineBreak);
    } else if (place.NewIndex > 0) {
        QString clause =
            FLineBreak + FLineBreak + QStringLiteral("uses") + FLineBreak + kTwoBlanks + units + u';';
        if (place.NewIndex >= FText.size() || !IsBlankChar(FText.at(place.NewIndex))) {
            clause += FLineBreak;
        }
        FEdits.Insert(place.NewIndex, clause);
    }
}

void TVlInstrumenter::Start(const QString& text) {
    FEdits = TVlTextEdits();
    FNotes.clear();
    FText = text;
    FLineBreak = VlLineBreakOf(text);
    if (FProgress != nullptr) {
        FProgress->SetProgressTexts(QStringLiteral("Getting and parsing source code..."), QString());
    }
    FParser.Parse(FText);
    FTotal = FParser.Count();
}

void TVlInstrumenter::Progress(const TVlFunction& f, int32_t done, int32_t total) {
    if (FProgress == nullptr) {
        return;
    }
    FProgress->SetProgressTexts(QStringLiteral("Processing %1...").arg(f.GetFullName()),
                                QStringLiteral("Function %1 of %2").arg(done).arg(total));
    FProgress->SetProgressPosition(done, total);
}

bool TVlInstrumenter::Finish(QString& text, bool addUses) {
    if (FProgress != nullptr) {
        FProgress->SetProgressTexts(QStringLiteral("Updating source code..."),
                                    QStringLiteral("Function %1 of %1").arg(FTotal));
        FProgress->SetProgressPosition(FTotal, FTotal);
    }
    if (FEdits.IsEmpty()) {
        FParser.Clear();
        return false;
    }
    if (addUses) {
        AddUnitsToUses();
    }
    QString result = FEdits.Apply(FText);
    FParser.Clear();
    if (result == text) {
        return false;
    }
    text = std::move(result);
    return true;
}

bool TVlInstrumenter::ProcessAllMethods(QString& text, TVlProcessMode mode) {
    TProgressScope scope(FProgress);
    Start(text);
    TVlSelectionOptions selection;
    for (int32_t i = FTotal - 1; i >= 0; --i) {
        const TVlFunction& f = FParser.Functions(i);
        Progress(f, FTotal - 1 - i, FTotal);
        if (f.FIsAsm || !f.HasBody()) {
            continue;
        }
        if (mode == pmUninstrument) {
            UninstrumentRoutine(f);
            continue;
        }
        if (mode == pmUpdate && !f.FEnterIsIstrumented && !f.FLeaveIsIstrumented) {
            continue;
        }
        if (!GetSelectionOptions(selection)) {
            break;
        }
        InstrumentRoutine(f, selection);
    }
    return Finish(text, mode != pmUninstrument);
}

bool TVlInstrumenter::ProcessCurrentMethod(QString& text, TVlProcessMode mode, int32_t line, int32_t column) {
    TProgressScope scope(FProgress);
    Start(text);
    const int32_t index = CursorToIndex(FText, line, column);
    FTotal = 1; // one routine at most
    for (int32_t i = 0; i < FParser.Count(); ++i) {
        const TVlFunction& f = FParser.Functions(i);
        if (!f.HasBody() || index < f.FPosition || index > f.FEndPosition + 3) {
            continue;
        }
        Progress(f, 0, 1);
        if (!f.FIsAsm) {
            TVlSelectionOptions selection;
            if (mode == pmUninstrument) {
                UninstrumentRoutine(f);
            } else if (GetSelectionOptions(selection)) {
                InstrumentRoutine(f, selection);
            }
        }
        break;
    }
    return Finish(text, mode != pmUninstrument);
}

bool TVlInstrumenter::InstrumentUnit(QString& text) {
    TProgressScope scope(FProgress);
    Start(text);
    std::vector<TVlRoutineChoice> choices;
    for (int32_t i = FTotal - 1; i >= 0; --i) {
        TVlFunction& f = FParser.Functions(i);
        if (f.FIsAsm || !f.HasBody() || (f.FIsInline && FOptions.FOptionIgnoreInline)) {
            continue;
        }
        const int32_t state = f.FEnterIsIstrumented && f.FLeaveIsIstrumented   ? 1
                              : f.FEnterIsIstrumented || f.FLeaveIsIstrumented ? 2
                                                                               : 0;
        choices.push_back(TVlRoutineChoice{&f, state, state});
    }
    if (FChooser == nullptr || !FChooser->ChooseRoutines(FParser, choices)) {
        FParser.Clear();
        return false;
    }
    TVlSelectionOptions selection;
    const auto total = static_cast<int32_t>(choices.size());
    FTotal = total;
    for (int32_t done = 0; done < total; ++done) {
        const TVlRoutineChoice& choice = choices[static_cast<size_t>(done)];
        const TVlFunction& f = *choice.Function;
        Progress(f, done, total);
        const int32_t from = choice.OldState;
        const int32_t to = choice.NewState;
        const bool instrument = (from == 0 && to != 0) || (from == 1 && to == 1) || (from == 2 && to == 1);
        const bool uninstrument = (from == 1 && to != 1) || (from == 2 && to == 0);
        if (uninstrument) {
            UninstrumentRoutine(f);
        } else if (instrument) {
            if (!GetSelectionOptions(selection)) {
                break;
            }
            InstrumentRoutine(f, selection);
        }
    }
    return Finish(text, true);
}

} // namespace varlo::plugin
