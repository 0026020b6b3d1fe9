// The logic of the rule editors (view, marker and auto-view rule dialogs) without widgets:
// what the controls hold, what is read back into the rules, the suggestions from the
// active log entry, the id-text filter, the type list, the marker list, the category list
// and the checks of OK in their order. The dialogs only show this state.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "console/LogEntryUnit.h"
#include "console/ViewRulesUnit.h"

namespace console {

class TConfigFile;
class TMarker;
class TMarkerManager;
class TViewCategory;
class TInstanceCounter;

enum TFilterField : uint8_t { ffSession, ffApplication, ffHostname, ffProcessId, ffThreadId };
inline constexpr int kFilterFieldCount = 5;

// The 22 types a type list may hold, in the picker's order.
extern const std::array<TLogEntryType, 22> kSelectableLogEntryTypes;

struct TValueFilter {
    bool Enabled = false;
    QString Text;
    bool Invert = false;
    bool operator==(const TValueFilter&) const = default;
};

// The pages of the editors; a failed check names the page and the control to focus.
enum TEditPage : uint8_t { epGeneral, epTrigger, epFilters, epTitleMatching, epLogEntries, epMarkers };
enum TEditControl : uint8_t { ecNone, ecName, ecCategory, ecViewNames, ecPattern };
enum TEditKind : uint8_t { ekView, ekMarker, ekAutoViewRule };

struct TEditCheck {
    QString Message; // empty: passed
    TEditPage Page = epGeneral;
    TEditControl Control = ecNone;
    bool Passed() const { return Message.isEmpty(); }
};

// The filter pages shared by all three editors.
class TRuleEditState {
public:
    std::array<TValueFilter, kFilterFieldCount> Filters;
    bool FilterTitle = false;
    QString Title;
    bool InvertTitle = false;
    bool CaseSensitiveTitle = false;
    bool UseRegexTitle = false;
    bool TypeFilterHides = true;
    TLogEntryTypeArray Types;

    void Load(const TViewRules& rules);
    void Store(TViewRules& rules) const;
    // Every filter that is off takes the entry's value (escaped for the value-list parser;
    // ids as decimals), or empty without an entry; its invert box is cleared.
    void Suggest(const TLogEntry* activeEntry);

    static QString FieldValue(TFilterField field, const TLogEntry& entry);
    // "Sessions", "Applications", "Hostnames", "Process IDs", "Thread IDs".
    static QString PickerCategory(TFilterField field);
    static bool IntegerOnly(TFilterField field) { return field == ffProcessId || field == ffThreadId; }
    // The values seen so far for the field's pick list.
    static QStringList PickList(TFilterField field, TInstanceCounter* counter);
    // Keeps digits, blanks and commas; removed tells whether anything went.
    static QString FixIdText(const QString& text, bool& removed);

    // The selectable types the list does not hold yet, in the picker's order.
    std::vector<TLogEntryType> OfferedTypes() const;
    void AddType(TLogEntryType type) { Types.push_back(type); }
    // Removes the type at index; the index to select afterwards (-1: the list is empty).
    int DeleteType(int index);

    // Checks 3 and 4 of OK (the title pattern), for the given editor.
    TEditCheck CheckTitle(TEditKind kind) const;
};

// The category drop-down list: the root, then every category depth-first, with its depth.
std::vector<std::pair<TViewCategory*, int>> CategoryList(TViewCategory* root);

// Moves the marker at index by delta (-1 up, +1 down) within the list; the new index (the
// same one at either end).
int MoveMarker(TMarkerManager& markers, int index, int delta);

// The history of title patterns (settings list "TitlePatterns", hex of UTF-8, ten at most).
class TTitlePatternHistory {
public:
    static constexpr int kMaximum = 10;
    static inline const QString kSection = QStringLiteral("TitlePatterns");
    explicit TTitlePatternHistory(TConfigFile* config);
    const QStringList& Items() const { return FItems; }
    void Reload();
    // Moves the pattern to the top and saves the list.
    void Accept(const QString& pattern);

private:
    TConfigFile* FConfig;
    QStringList FItems;
};

// The view editor's state besides the filters.
class TViewEditState {
public:
    TViewEditState();
    ~TViewEditState();

    QString Name;
    int CategoryIndex = 0; // into CategoryList(root); -1: none
    bool HideMethodLogEntries = false;
    bool HideSeparators = false;
    bool HideResetCallstack = false;
    TRuleEditState Rules;
    std::unique_ptr<TMarkerManager> Markers;

    void Load(const QString& name, const TViewRules& rules, const TMarkerManager* markers);
    void Store(TViewRules& rules, TMarkerManager& markers) const;
    // Checks of OK in their order.
    TEditCheck Check() const;
};

// The marker editor's state besides the filters.
class TMarkerEditState {
public:
    QString Name;
    int ColorIndex = 0; // into kMarkerPalette
    TRuleEditState Rules;

    void Load(const TMarker& marker);
    // Name, colour index, the palette's colour, the rules (in marker mode as loaded).
    void Store(TMarker& marker) const;
    TEditCheck Check() const;
};

} // namespace console
