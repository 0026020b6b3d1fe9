/*
 * Holds the editable copies of view, marker and AutoView rule settings that an edit dialog works
 * on, plus the checks run before they are saved. A TRuleEditState is loaded from a TViewRules,
 * changed, checked with CheckTitle and written back with Store. TViewEditState and
 * TMarkerEditState wrap it with their own name, markers or colour. The five value filters are
 * reached through a table of member pointers, so Load and Store can loop over them. Helpers supply
 * picker lists, category trees, marker moves and a title pattern history kept in the config file.
 */
#include "console/RuleEditUnit.h"

#include <algorithm>

#include "console/ConfigUnit.h"
#include "console/InstanceCounterUnit.h"
#include "console/MarkerUnit.h"
#include "console/UtilsUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelRegexUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("RuleEdit");

namespace console {

// The log entry types a user can add to the type filter; OfferedTypes lists them in this order.
const std::array<TLogEntryType, 22> kSelectableLogEntryTypes = {
    ltDebug,      ltVerbose, ltMessage, ltWarning,  ltError,         ltFatal,          ltInternalError, ltConditional,
    ltAssert,     ltComment, ltVariableValue, ltCheckpoint, ltText,   ltBinary,         ltGraphic,       ltSource,
    ltObject,     ltWebContent, ltSystem, ltMemoryStatistic, ltDatabaseResult, ltDatabaseStructure,
};

namespace {

// Getter and setter member pointers for one value filter: whether it is on, its text, and whether
// it is inverted.
struct TFilterAccess {
    bool (TViewRules::*Filter)() const;
    void (TViewRules::*SetFilter)(bool);
    const QString& (TViewRules::*Text)() const;
    void (TViewRules::*SetText)(const QString&);
    bool (TViewRules::*Invert)() const;
    void (TViewRules::*SetInvert)(bool);
};

// In TFilterField order.
const TFilterAccess kAccess[kFilterFieldCount] = {
    {&TViewRules::FilterSession, &TViewRules::SetFilterSession, &TViewRules::Session, &TViewRules::SetSession,
     &TViewRules::InvertSession, &TViewRules::SetInvertSession},
    {&TViewRules::FilterApplication, &TViewRules::SetFilterApplication, &TViewRules::Application,
     &TViewRules::SetApplication, &TViewRules::InvertApplication, &TViewRules::SetInvertApplication},
    {&TViewRules::FilterHostname, &TViewRules::SetFilterHostname, &TViewRules::Hostname, &TViewRules::SetHostname,
     &TViewRules::InvertHostname, &TViewRules::SetInvertHostname},
    {&TViewRules::FilterProcess, &TViewRules::SetFilterProcess, &TViewRules::ProcessId, &TViewRules::SetProcessId,
     &TViewRules::InvertProcessId, &TViewRules::SetInvertProcessId},
    {&TViewRules::FilterThread, &TViewRules::SetFilterThread, &TViewRules::ThreadId, &TViewRules::SetThreadId,
     &TViewRules::InvertThreadId, &TViewRules::SetInvertThreadId},
};

QString TitleOf(TEditKind kind) {
    switch (kind) {
    case ekView: return QStringLiteral("view");
    case ekMarker: return QStringLiteral("marker");
    default: return QStringLiteral("AutoView rule");
    }
}

// Walks the category tree depth first, each parent before its subcategories, and records every
// category with its depth, the root being 0.
void AddCategories(TViewCategory* category, int depth, std::vector<std::pair<TViewCategory*, int>>& list) {
    list.emplace_back(category, depth);
    for (int i = 0; i < category->Count(); ++i)
        AddCategories(&category->SubCategories(i), depth + 1, list);
}

} // namespace

void TRuleEditState::Load(const TViewRules& rules) {
    VL_METHOD();
    for (int f = 0; f < kFilterFieldCount; ++f) {
        const TFilterAccess& a = kAccess[f];
        // Each filter slot gets the enabled flag, text and invert flag of the field at the same
        // index of kAccess.
        Filters[size_t(f)] = {(rules.*a.Filter)(), (rules.*a.Text)(), (rules.*a.Invert)()};
    }
    FilterTitle = rules.FilterTitle();
    Title = rules.Title();
    InvertTitle = rules.InvertTitle();
    CaseSensitiveTitle = rules.CaseSensitiveTitle();
    UseRegexTitle = rules.UseRegexTitle();
    TypeFilterHides = rules.LogEntryTypeFilterHides();
    Types = rules.LogEntryTypeFilter();
}

void TRuleEditState::Store(TViewRules& rules) const {
    VL_METHOD();
    for (int f = 0; f < kFilterFieldCount; ++f) {
        const TFilterAccess& a = kAccess[f];
        const TValueFilter& filter = Filters[size_t(f)];
        (rules.*a.SetFilter)(filter.Enabled);
        (rules.*a.SetText)(filter.Text);
        (rules.*a.SetInvert)(filter.Invert);
    }
    rules.SetFilterTitle(FilterTitle);
    rules.SetTitle(Title);
    rules.SetInvertTitle(InvertTitle);
    rules.SetCaseSensitiveTitle(CaseSensitiveTitle);
    rules.SetUseRegexTitle(UseRegexTitle);
    rules.SetLogEntryTypeFilterHides(TypeFilterHides);
    // LogEntryTypeFilter returns a reference that is assigned in place, so the whole type list is
    // replaced.
    rules.LogEntryTypeFilter() = Types;
}

QString TRuleEditState::FieldValue(TFilterField field, const TLogEntry& entry) {
    VL_METHOD();
    switch (field) {
    // Text fields go through TLogEntry::EscapeString; process and thread ids become decimal text.
    case ffSession: return TLogEntry::EscapeString(entry.Session());
    case ffApplication: return TLogEntry::EscapeString(entry.AppName());
    case ffHostname: return TLogEntry::EscapeString(entry.Hostname());
    case ffProcessId: return QString::number(entry.ProcessId());
    default: return QString::number(entry.ThreadId());
    }
}

void TRuleEditState::Suggest(const TLogEntry* activeEntry) {
    VL_METHOD();
    for (int f = 0; f < kFilterFieldCount; ++f) {
        TValueFilter& filter = Filters[size_t(f)];
        // Enabled filters keep what the user set. Only disabled ones are prefilled from the active
        // entry, or emptied when there is none, and they are reset to not inverted.
        if (filter.Enabled)
            continue;
        filter.Text = activeEntry ? FieldValue(TFilterField(f), *activeEntry) : QString();
        filter.Invert = false;
    }
}

QString TRuleEditState::PickerCategory(TFilterField field) {
    VL_METHOD();
    static const char* const kNames[] = {"Sessions", "Applications", "Hostnames", "Process IDs", "Thread IDs"};
    // kNames is indexed by field, so its five names follow TFilterField order.
    return QString::fromLatin1(kNames[field]);
}

QStringList TRuleEditState::PickList(TFilterField field, TInstanceCounter* counter) {
    VL_METHOD();
    QStringList list;
    // Without a counter the list stays empty.
    if (!counter)
        return list;
    switch (field) {
    case ffSession: counter->FillSessions(list); break;
    case ffApplication: counter->FillAppNames(list); break;
    case ffHostname: counter->FillHostnames(list); break;
    case ffProcessId: counter->FillProcessIds(list); break;
    default: counter->FillThreadIds(list); break;
    }
    return list;
}

QString TRuleEditState::FixIdText(const QString& text, bool& removed) {
    VL_METHOD();
    QString fixed;
    fixed.reserve(text.size());
    // Only digits, spaces and commas survive: "12, 3a4" becomes "12, 34", and removed is set
    // because the size shrank.
    for (QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ') || c == QLatin1Char(','))
            fixed += c;
    removed = fixed.size() != text.size();
    return fixed;
}

std::vector<TLogEntryType> TRuleEditState::OfferedTypes() const {
    VL_METHOD();
    std::vector<TLogEntryType> offered;
    // Types already in the filter are left out, so each type can be added only once.
    for (TLogEntryType type : kSelectableLogEntryTypes)
        if (std::find(Types.begin(), Types.end(), type) == Types.end())
            offered.push_back(type);
    return offered;
}

int TRuleEditState::DeleteType(int index) {
    VL_METHOD();
    // An out-of-range index leaves Types unchanged.
    if (index < 0 || index >= static_cast<int>(Types.size()))
        return Types.empty() ? -1 : std::min(index, static_cast<int>(Types.size()) - 1);
    Types.erase(Types.begin() + index);
    // Returns the index to select next. With three types, deleting index 2 leaves two and returns
    // min(2, 1) = 1; deleting the only one returns -1.
    return Types.empty() ? -1 : std::min(index, static_cast<int>(Types.size()) - 1);
}

TEditCheck TRuleEditState::CheckTitle(TEditKind kind) const {
    VL_METHOD();
    // With title filtering off the title is not checked; an empty TEditCheck means no problem was
    // found.
    if (!FilterTitle)
        return {};
    if (Title.trimmed().isEmpty())
        return {QStringLiteral("You need to enter a title pattern for the %1.").arg(TitleOf(kind)), epTitleMatching,
                ecPattern};
    QString error;
    // The pattern is validated only with UseRegexTitle on; if the validator gives no message, a
    // generic one is used.
    if (UseRegexTitle && !inhouse::TOstrelRegex::IsValidPattern(Title, error))
        return {error.isEmpty() ? QStringLiteral("Invalid regular expression") : error, epTitleMatching, ecPattern};
    return {};
}

std::vector<std::pair<TViewCategory*, int>> CategoryList(TViewCategory* root) {
    VL_METHOD();
    std::vector<std::pair<TViewCategory*, int>> list;
    if (root)
        AddCategories(root, 0, list);
    return list;
}

int MoveMarker(TMarkerManager& markers, int index, int delta) {
    VL_METHOD();
    const int target = index + delta;
    // An out-of-range source or target leaves the markers as they are and returns the old index.
    // With three markers, index 2 with delta +1 returns 2, while delta -1 moves the marker and
    // returns 1.
    if (index < 0 || index >= markers.Count() || target < 0 || target >= markers.Count())
        return index;
    markers.Move(index, target);
    return target;
}

TTitlePatternHistory::TTitlePatternHistory(TConfigFile* config) : FConfig(config) {
    VL_METHOD();
    // The history is read from the config section at construction; without a config it starts
    // empty.
    Reload();
}

void TTitlePatternHistory::Reload() {
    VL_METHOD();
    FItems.clear();
    if (FConfig)
        FConfig->LoadUtf8Strings(kSection, FItems);
}

void TTitlePatternHistory::Accept(const QString& pattern) {
    VL_METHOD();
    // Blank patterns are not recorded. Others go through TUtils::AddToHistory, bounded by
    // kMaximum, and are saved at once when a config is present.
    if (pattern.trimmed().isEmpty())
        return;
    TUtils::AddToHistory(FItems, pattern, kMaximum);
    if (FConfig)
        FConfig->SaveUtf8Strings(kSection, FItems);
}

TViewEditState::TViewEditState() : Markers(std::make_unique<TMarkerManager>()) {
    VL_METHOD();
}
TViewEditState::~TViewEditState() = default;

void TViewEditState::Load(const QString& name, const TViewRules& rules, const TMarkerManager* markers) {
    VL_METHOD();
    Name = name;
    HideMethodLogEntries = rules.HideMethodLogEntries();
    HideSeparators = rules.HideSeparators();
    HideResetCallstack = rules.HideResetCallstack();
    Rules.Load(rules);
    // Null markers mean the view has none, so the edit copy is cleared rather than keeping the
    // previous view's markers.
    if (markers)
        Markers->Assign(*markers);
    else
        Markers->Clear();
}

void TViewEditState::Store(TViewRules& rules, TMarkerManager& markers) const {
    VL_METHOD();
    rules.SetHideMethodLogEntries(HideMethodLogEntries);
    rules.SetHideSeparators(HideSeparators);
    rules.SetHideResetCallstack(HideResetCallstack);
    Rules.Store(rules);
    // The target markers are replaced by the edited copy.
    markers.Assign(*Markers);
}

TEditCheck TViewEditState::Check() const {
    VL_METHOD();
    // Checks stop at the first problem: name first, then category (a CategoryIndex below 0 means
    // none was chosen), then the title pattern.
    if (Name.trimmed().isEmpty())
        return {QStringLiteral("You need to enter a name for the view."), epGeneral, ecName};
    if (CategoryIndex < 0)
        return {QStringLiteral("You need to specify a category for the view."), epGeneral, ecCategory};
    return Rules.CheckTitle(ekView);
}

void TMarkerEditState::Load(const TMarker& marker) {
    VL_METHOD();
    Name = marker.Name();
    // Out-of-range colour indexes are clamped into kMarkerPalette, so a negative index becomes 0
    // and one past the end becomes the last entry.
    ColorIndex = std::clamp(marker.ColorIndex(), 0, static_cast<int>(kMarkerPalette.size()) - 1);
    Rules.Load(marker.Rules());
}

void TMarkerEditState::Store(TMarker& marker) const {
    VL_METHOD();
    marker.SetName(Name);
    const int index = std::clamp(ColorIndex, 0, static_cast<int>(kMarkerPalette.size()) - 1);
    marker.SetColorIndex(index);
    // The colour is taken from the palette entry at the same clamped index, so it matches the
    // stored index.
    marker.SetColor(kMarkerPalette[size_t(index)].Color);
    Rules.Store(marker.Rules());
}

TEditCheck TMarkerEditState::Check() const {
    VL_METHOD();
    if (Name.trimmed().isEmpty())
        return {QStringLiteral("You need to enter a name for the marker."), epGeneral, ecName};
    return Rules.CheckTitle(ekMarker);
}

} // namespace console
