// Instrumenting of Pascal routines: inserts, updates and removes the enter/leave logging calls of
// the routines the parser found, and adds the logging units to the interface uses clause.
//
// Contract: every command works on a text in memory and returns whether it changed. All edits
// are computed against the parsed text and applied together; edits that would overlap (nesting
// the keyword counting got wrong) raise EVlPluginError and leave the text unchanged, as do
// tokenizer errors. Routines without a body and assembler routines are never edited. Removing a
// call that this code inserted gives back the text from before, character for character (the
// units added to the uses clause stay). The calls compile where the text did: a last statement
// without a semicolon gets one before the leave call, a module without a uses clause gets one, and
// methods whose Self is no object (records, old-style objects, helpers) are named, not passed.
// Inserted lines end with the text's own line break (LF when it has none), and removing takes a
// call's line with whichever line break it has. The user is reached only through the three small
// interfaces below and the notes a command leaves (Notes), so no window is needed. A uses clause
// that stands in an included file is never added to or doubled: the note says so; an included
// file is read to see whether it holds one, and where it can't be read none is added either. Nor
// are the units added to a clause a conditional directive decides over: the note names them.
#pragma once

#include "VlParser.h"
#include "VlTextEdits.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace varlo::plugin {

enum TVlProjectType : uint8_t { ptVCL, ptFMX, ptCore, ptLegacy };
// "VCL", "FMX", "Core" or "Legacy" in any case; nothing for another text.
std::optional<TVlProjectType> ProjectTypeOf(const QString& text);
enum TVlProcessMode : uint8_t { pmInstrument, pmUninstrument, pmUpdate };

inline constexpr const char16_t* kVlDefaultSessionName = u"VlMain";

struct TVlPluginOptions {
    bool FOptionAddBlankLines = false;
    bool FOptionReplaceSessionName = true;
    bool FOptionReplaceParams = true;
    QString FOptionSessionName = QString::fromUtf16(kVlDefaultSessionName);
    int32_t FOptionLogLevel = 0; // 0 none, 1..6 Debug..Fatal
    bool FOptionAskForSessionName = false;
    bool FOptionInstrumentUses = true;
    TVlProjectType FOptionProjectType = ptVCL;
    bool FOptionIgnoreInline = false;
    bool FOptionUseTrackMethod = false;
};

struct TVlSelectionOptions {
    QString SessionName;
    QString LogLevel; // "lvDebug" .. "lvFatal", empty for none
    bool CheckedAlready = false;
};

// "lvDebug" .. "lvFatal" for 1..6; empty for 0 and any level outside the table.
QString VlLevelText(int32_t level);
// The text's first line break (CR LF, LF or CR): the one inserted code uses. LF when it has none.
QString VlLineBreakOf(const QString& text);
// The two units of the project type, in the order they are added.
QStringList VlProjectUnits(TVlProjectType type);
// True when the name tokenizes as exactly one identifier (keywords are not identifiers).
bool VlIsValidSessionName(const QString& name);
// The name when valid, else the default session name.
QString VlSessionNameOrDefault(const QString& name);

// Asks for the session name and level of one command (the "Select Options" dialog).
class IVlOptionsAsker {
public:
    virtual ~IVlOptionsAsker() = default;
    // existingNames: the names to offer. sessionName and levelIndex (0 None .. 6 Fatal) come in
    // as the proposal and go out as the choice; false when the user cancelled.
    virtual bool AskSelectionOptions(const QStringList& existingNames, QString& sessionName,
                                     int32_t& levelIndex) = 0;
};

// Shows a command's progress (the "Updating Source Code" window).
class IVlProgressSink {
public:
    virtual ~IVlProgressSink() = default;
    virtual void BeginProgress() = 0;
    virtual void SetProgressTexts(const QString& top, const QString& bottom) = 0;
    virtual void SetProgressPosition(int32_t position, int32_t maximum) = 0;
    virtual void EndProgress() = 0;
};

// Call states of a routine: as found (0 none, 1 both, 2 one of them) and as chosen
// (0 unchecked, 1 checked, 2 mixed).
struct TVlRoutineChoice {
    TVlFunction* Function = nullptr;
    int32_t OldState = 0;
    int32_t NewState = 0;
};

// Lets the user pick the routines of Instrument Unit (the "Instrument Unit" dialog).
class IVlRoutineChooser {
public:
    virtual ~IVlRoutineChooser() = default;
    // choices come in with NewState == OldState; false when the user cancelled.
    virtual bool ChooseRoutines(const TVlParser& parser, std::vector<TVlRoutineChoice>& choices) = 0;
};

class TVlInstrumenter {
public:
    explicit TVlInstrumenter(const TVlPluginOptions& options = {}) : FOptions(options) {}

    TVlPluginOptions& Options() { return FOptions; }
    void SetOptionsAsker(IVlOptionsAsker* asker) { FAsker = asker; }
    void SetProgressSink(IVlProgressSink* sink) { FProgress = sink; }
    void SetRoutineChooser(IVlRoutineChooser* chooser) { FChooser = chooser; }
    // Where the files that include directives name are read: beside the unit (an empty name: not
    // known), then in the host's folders in order.
    void SetIncludeLookup(const QString& unitFileName, const QStringList& folders);

    // Instrument, Uninstrument or Update All Methods.
    bool ProcessAllMethods(QString& text, TVlProcessMode mode);
    // Instrument or Uninstrument Current Method; line and column are 1-based.
    bool ProcessCurrentMethod(QString& text, TVlProcessMode mode, int32_t line, int32_t column);
    bool InstrumentUnit(QString& text);
    // What the last command has to tell the user besides its changes (units it could not add);
    // empty when it has nothing to say.
    const QStringList& Notes() const { return FNotes; }

    QString BuildArguments(const TVlFunction& f, const QString& level) const;
    QString BuildCallText(const TVlFunction& f, const QString& sessionName, bool enter,
                          const QString& level) const;
    // 1-based index of the character at the 1-based line and column; a column beyond the line's
    // end gives the first character of the next line.
    static int32_t CursorToIndex(const QString& text, int32_t line, int32_t column);

    QString FPreviousSessionName;
    int32_t FPreviousLogLevel = 0;

private:
    struct TCallRange {
        int32_t Start = 0;   // 0-based, inclusive
        int32_t End = 0;     // 0-based, exclusive
        int32_t Indent = -1; // the routine's indentation in a call of the inserted form, else -1
    };

    // separator: the leave call starts with "; " in place of two blanks, ending a statement that
    // has no semicolon of its own.
    QString CallText(const TVlFunction& f, const QString& sessionName, bool enter, const QString& level,
                     int32_t indent, bool separator) const;
    bool GetSelectionOptions(TVlSelectionOptions& selection);
    void InstrumentRoutine(const TVlFunction& f, const TVlSelectionOptions& selection);
    void UninstrumentRoutine(const TVlFunction& f);
    void AddUnitsToUses();
    TCallRange EnterRemoval(const TVlFunction& f) const;
    TCallRange LeaveRemoval(const TVlFunction& f, int32_t enterEnd) const;
    void Start(const QString& text);
    // addUses: whether the logging units go into the uses clause (not when calls are only removed).
    bool Finish(QString& text, bool addUses);
    void Progress(const TVlFunction& f, int32_t done, int32_t total);

    TVlPluginOptions FOptions;
    IVlOptionsAsker* FAsker = nullptr;
    IVlProgressSink* FProgress = nullptr;
    IVlRoutineChooser* FChooser = nullptr;
    bool FHasPrevious = false;
    QString FUnitFolder;
    QStringList FIncludeFolders;

    // State of the running command.
    TVlParser FParser;
    QString FText;
    QString FLineBreak = QStringLiteral("\n"); // the text's own
    TVlTextEdits FEdits;
    int32_t FTotal = 0;
    QStringList FNotes;
};

} // namespace varlo::plugin
