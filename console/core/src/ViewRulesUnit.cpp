/*
 * Decides whether a log entry belongs in a view, and keeps those rules in a form that can be
 * copied, cleared and saved to or loaded from a view stream. Check runs the type-based hiding
 * first, then the title test, then the application, session, hostname, process and thread lists,
 * then the entry-type list, and returns false at the first rule that rejects. InitFilterList
 * parses each list once from its text into plain values and compiled re: patterns, so Check only
 * compares. SetTitle, SetCaseSensitiveTitle and LoadFromStream keep the title search state
 * (lowered text, lazily compiled regex and its validity flag) in step with the title and case
 * switch, so TitleMatches recompiles on its next regex call.
 */
#include "console/ViewRulesUnit.h"

#include <algorithm>
#include <array>

#include "console/ViewStreamUnit.h"
#include "inhouse/OstrelCsvUnit.h"
#include "inhouse/OstrelRegexUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ViewRules");

namespace console {

namespace {

// Lowers only ASCII A to Z, where adding 32 turns 'A' into 'a'. Every other code unit, accented
// letters included, comes back unchanged, so every comparison built on it ignores case for ASCII
// letters only.
char16_t LowerUnit(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// These types shape or separate the tree rather than carry a message. Check keeps them out of the
// entry-type list test and can drop them in marker mode.
bool IsStructural(TLogEntryType type) {
    return type == ltSeparator || type == ltEnterMethod || type == ltLeaveMethod || type == ltResetCallstack;
}

// Decimal text of an id in a caller's buffer: no allocation.
QStringView DecimalText(uint32_t value, std::array<char16_t, 10>& buffer) {
    // Digits are written backwards from the end of the buffer, and the view starts at the first
    // digit: 407 fills positions 7, 8 and 9 and gives a view of length 3. Ten units hold the
    // largest uint32_t, 4294967295, and the do-while yields "0" for zero.
    size_t at = buffer.size();
    do {
        buffer[--at] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    return QStringView(buffer.data() + at, static_cast<qsizetype>(buffer.size() - at));
}

} // namespace

// Turns one value into a list item that TMultiValueParser reads back as that value.
QString EscapeFilterValue(const QString& value) {
    // The parser drops an empty last field, so the empty value is a quoted empty field
    // followed by a comma (an empty list would reject every entry).
    if (value.isEmpty())
        return QStringLiteral("\"\",");
    QString item = TLogEntry::EscapeString(value);
    // If escaping left the value unchanged but it starts or ends with a space or control
    // character, it is wrapped in quotes so those edge characters sit inside a quoted field.
    if (item == value && !value.isEmpty() && (value.front().unicode() <= 32 || value.back().unicode() <= 32))
        item = QLatin1Char('"') + value + QLatin1Char('"');
    return item;
}

// Copy of text with its ASCII letters lowered. It precomputes the lowered title and search text
// that ContainsLowerAscii expects as its needle.
QString LowerAscii(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        c = QChar(LowerUnit(c.unicode()));
    return result;
}

// Different lengths fail at once. Otherwise each pair of code units is compared after LowerUnit,
// so non-ASCII units must match exactly.
bool SameTextAscii(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (LowerUnit(a[i].unicode()) != LowerUnit(b[i].unicode()))
            return false;
    return true;
}

namespace {

// Whether needle occurs in the code units [h, h + size) mapped by map; no allocation.
template <class Unit, class Map>
bool ContainsUnits(const Unit* h, qsizetype size, QStringView needle, Map map) {
    // A plain scan: each start position whose mapped unit equals the needle's first unit is
    // extended one unit at a time, so the worst case is size times needle length. The needle
    // itself is never mapped, so callers must pass it already in mapped form.
    const qsizetype n = needle.size();
    // An empty needle reports no match, so an empty title or search text never matches on this
    // path.
    if (n == 0 || n > size)
        return false;
    const char16_t* p = needle.utf16();
    const char16_t first = p[0];
    // last is the final start where the whole needle still fits: a size of 5 and a needle of 2
    // give starts 0 to 3.
    const qsizetype last = size - n;
    for (qsizetype i = 0; i <= last; ++i) {
        if (map(h[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < n && map(h[i + k]) == p[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// Dispatches on how the entry text is stored, so UTF-16 and Latin-1 titles are searched in place
// without building a QString.
template <class Map> bool ContainsIn(TEntryText haystack, QStringView needle, Map map) {
    if (!haystack.IsLatin1())
        return ContainsUnits(haystack.Utf16().utf16(), haystack.size(), needle, map);
    // Latin-1 bytes widen to their code units.
    const auto* bytes = reinterpret_cast<const uint8_t*>(haystack.Latin1().data());
    // Each Latin-1 byte equals its Unicode code point, so widening it before mapping lets one
    // UTF-16 needle serve both storages.
    return ContainsUnits(bytes, haystack.size(), needle, [&](uint8_t c) { return map(char16_t(c)); });
}

} // namespace

// The needle must already be lowered with LowerAscii, because only the haystack is mapped.
bool ContainsLowerAscii(QStringView haystack, QStringView lowerNeedle) {
    return ContainsUnits(haystack.utf16(), haystack.size(), lowerNeedle, LowerUnit);
}

bool ContainsLowerAscii(TEntryText haystack, QStringView lowerNeedle) {
    return ContainsIn(haystack, lowerNeedle, LowerUnit);
}

// Exact, case-sensitive containment through the identity map.
bool ContainsText(TEntryText haystack, QStringView needle) {
    return ContainsIn(haystack, needle, [](char16_t c) { return c; });
}

// Splits a multi-value field with the in-house CSV parser and returns the items in field order.
QStringList TMultiValueParser::Parse(const QString& text) {
    QStringList items;
    inhouse::TOstrelCsvParser::Parse(text, items);
    return items;
}

TViewRules::TViewRules() = default;
TViewRules::~TViewRules() = default;

// Keeps the raw text for saving and rebuilds Items from it. An item starting with re: becomes a
// compiled pattern; any other item stays a plain value that SameTextAscii compares.
void TViewRules::InitFilterList(TFilterList& list, const QString& text) {
    list.Text = text;
    list.Items.clear();
    for (const QString& item : TMultiValueParser::Parse(text)) {
        if (item.startsWith(QLatin1String("re:"))) {
            auto pattern = std::make_unique<inhouse::TOstrelRegex>();
            // mid(3) drops the three-character prefix, so "re:^web" compiles "^web", and that
            // source is also stored as the item's Value.
            const QString source = item.mid(3);
            // An item that does not compile is dropped; the rest of the list still works.
            if (pattern->TryCompile(source, false))
                list.Items.push_back({source, std::move(pattern)});
        } else {
            list.Items.push_back({item, nullptr});
        }
    }
}

// True as soon as any item matches: a pattern item by regex, a plain item by ASCII
// case-insensitive equality. An empty list never hits, so with its filter on and not inverted it
// rejects every entry.
bool TViewRules::ListHits(const TFilterList& list, const QString& value) {
    for (const TFilterItem& item : list.Items) {
        if (item.Pattern ? item.Pattern->Matches(value) : SameTextAscii(item.Value, value))
            return true;
    }
    return false;
}

// The same test for a numeric id, which is compared as decimal text without leading zeros, so the
// item "0042" never equals id 42.
bool TViewRules::ListHitsNumber(const TFilterList& list, uint32_t value) {
    std::array<char16_t, 10> buffer;
    const QStringView text = DecimalText(value, buffer);
    for (const TFilterItem& item : list.Items) {
        if (item.Pattern) {
            // A reused buffer: after the first call it never allocates.
            thread_local QString scratch;
            // Resizing to the id's length and then copying overwrites the whole scratch string, so
            // no digits from an earlier, longer id are left behind.
            scratch.resize(text.size());
            std::copy(text.begin(), text.end(), scratch.begin());
            if (item.Pattern->Matches(scratch))
                return true;
        } else if (SameTextAscii(item.Value, text)) {
            return true;
        }
    }
    return false;
}

// Unchanged text keeps the compiled search. Any change refreshes the lowered copy and clears the
// flags, so TitleMatches compiles again on its next regex call.
void TViewRules::SetTitle(const QString& value) {
    VL_METHOD();
    if (value == FTitle)
        return;
    FTitle = value;
    FTitleLower = LowerAscii(value);
    FTitleSearchInitialized = false;
    FTitleRegexInvalid = false;
}

// Case affects the compiled regex, so a change forces recompilation; the plain path reads the flag
// directly on each call.
void TViewRules::SetCaseSensitiveTitle(bool value) {
    VL_METHOD();
    if (value == FCaseSensitiveTitle)
        return;
    FCaseSensitiveTitle = value;
    FTitleSearchInitialized = false;
    FTitleRegexInvalid = false;
}

// In plain mode the raw title is searched for FTitle exactly or, when case is ignored, for the
// prelowered FTitleLower.
bool TViewRules::TitleMatches(TEntryText title) {
    if (!FUseRegexTitle) {
        if (FCaseSensitiveTitle)
            return ContainsText(title, FTitle);
        return ContainsLowerAscii(title, FTitleLower);
    }
    // The pattern is compiled once per change of title or case. A failed compile is kept as a null
    // search with the invalid flag set, so later calls do not retry it.
    if (!FTitleSearchInitialized) {
        FTitleSearchInitialized = true;
        auto search = std::make_unique<inhouse::TOstrelRegex>();
        FTitleRegexInvalid = !search->TryCompile(FTitle, FCaseSensitiveTitle);
        FTitleSearch = FTitleRegexInvalid ? nullptr : std::move(search);
    }
    // A pattern that does not compile never matches.
    // A reused buffer: after the first calls it never allocates.
    thread_local QString scratch;
    // Only the regex path copies the title into the per-thread scratch, because the regex takes a
    // QString.
    return FTitleSearch && FTitleSearch->Matches(title.CopyTo(scratch));
}

// Disabled rules pass everything. After type-based hiding, each title or list test rejects when
// its hit result equals its invert flag: a hit with invert off passes, and a hit with invert on is
// dropped.
bool TViewRules::Check(const TLogEntry& ALogEntry) {
    if (!FEnabled)
        return true;
    const TLogEntryType type = ALogEntry.LogEntryType();
    if (FHideSeparators && type == ltSeparator)
        return false;
    if (FHideResetCallstack && type == ltResetCallstack)
        return false;
    if (FHideMethodLogEntries && (type == ltEnterMethod || type == ltLeaveMethod))
        return false;
    // In marker mode, when the type list is a non-empty list of types to show, structural entries
    // are dropped too, because the type test at the end never looks at them.
    if (FMarkerMode && !FLogEntryTypeFilterHides && !FLogEntryTypeFilter.empty() && IsStructural(type))
        return false;
    // Separators and reset-callstack entries skip the title test, so it can never remove them.
    if (FFilterTitle && type != ltSeparator && type != ltResetCallstack) {
        if (TitleMatches(ALogEntry.Title()) == FInvertTitle)
            return false;
    }
    if (FFilterApplication && ListHits(FApplication, ALogEntry.AppName()) == FInvertApplication)
        return false;
    if (FFilterSession && ListHits(FSession, ALogEntry.Session()) == FInvertSession)
        return false;
    if (FFilterHostname && ListHits(FHostname, ALogEntry.Hostname()) == FInvertHostname)
        return false;
    if (FFilterProcess && ListHitsNumber(FProcessId, ALogEntry.ProcessId()) == FInvertProcessId)
        return false;
    if (FFilterThread && ListHitsNumber(FThreadId, ALogEntry.ThreadId()) == FInvertThreadId)
        return false;
    // Unknown and structural types bypass the type list. A list holding ltUnknown therefore
    // matches nothing.
    if (type != ltUnknown && !IsStructural(type)) {
        bool listed = false;
        for (TLogEntryType t : FLogEntryTypeFilter) {
            if (t == type) {
                listed = true;
                break;
            }
        }
        // Rejected when listed equals the hide flag: in hide mode a listed type goes, in show mode
        // an unlisted one does, so an empty show list rejects every remaining type.
        if (listed == FLogEntryTypeFilterHides)
            return false;
    }
    return true;
}

// Restores defaults: every list filter off, lists empty, the title empty and case-insensitive, and
// an empty type list in hide mode, which hides nothing. FEnabled and FMarkerMode are left as they
// are.
void TViewRules::Clear() {
    VL_METHOD();
    FFilterSession = FFilterApplication = FFilterProcess = FFilterHostname = FFilterThread = false;
    FFilterTitle = false;
    FHideSeparators = FHideMethodLogEntries = FHideResetCallstack = false;
    FInvertSession = FInvertThreadId = FInvertProcessId = FInvertHostname = FInvertApplication = false;
    FInvertTitle = false;
    // Going through the setters also resets the title search state.
    SetCaseSensitiveTitle(false);
    FUseRegexTitle = false;
    for (TFilterList* list : {&FSession, &FApplication, &FHostname, &FProcessId, &FThreadId})
        InitFilterList(*list, QString());
    SetTitle(QString());
    FLogEntryTypeFilter.clear();
    FLogEntryTypeFilterHides = true;
}

// Copies settings but not compiled state. Lists are rebuilt from the source's text and the title
// goes through the setters, so this object compiles its own patterns. FEnabled and FMarkerMode are
// not copied.
void TViewRules::Assign(const TViewRules& ASource) {
    VL_METHOD();
    FFilterSession = ASource.FFilterSession;
    FFilterApplication = ASource.FFilterApplication;
    FFilterProcess = ASource.FFilterProcess;
    FFilterHostname = ASource.FFilterHostname;
    FFilterThread = ASource.FFilterThread;
    InitFilterList(FSession, ASource.FSession.Text);
    InitFilterList(FApplication, ASource.FApplication.Text);
    InitFilterList(FHostname, ASource.FHostname.Text);
    InitFilterList(FProcessId, ASource.FProcessId.Text);
    InitFilterList(FThreadId, ASource.FThreadId.Text);
    FHideSeparators = ASource.FHideSeparators;
    FHideMethodLogEntries = ASource.FHideMethodLogEntries;
    FHideResetCallstack = ASource.FHideResetCallstack;
    FFilterTitle = ASource.FFilterTitle;
    FInvertTitle = ASource.FInvertTitle;
    SetCaseSensitiveTitle(ASource.FCaseSensitiveTitle);
    FUseRegexTitle = ASource.FUseRegexTitle;
    SetTitle(ASource.FTitle);
    FInvertApplication = ASource.FInvertApplication;
    FInvertSession = ASource.FInvertSession;
    FInvertHostname = ASource.FInvertHostname;
    FInvertProcessId = ASource.FInvertProcessId;
    FInvertThreadId = ASource.FInvertThreadId;
    FLogEntryTypeFilterHides = ASource.FLogEntryTypeFilterHides;
    FLogEntryTypeFilter = ASource.FLogEntryTypeFilter;
}

// Index of the single list filter that is on, in the order session 0, application 1, hostname 2,
// process 3, thread 4. It returns -1 when none or several are on, and ignores the title and type
// settings.
int TViewRules::OnlyFilter() const {
    const bool on[5] = {FFilterSession, FFilterApplication, FFilterHostname, FFilterProcess, FFilterThread};
    int found = -1;
    for (int i = 0; i < 5; ++i) {
        if (on[i]) {
            if (found >= 0)
                return -1;
            found = i;
        }
    }
    return found;
}

// True only when the list has exactly one item whose Value equals value, ignoring ASCII case. For
// a re: item that Value is the pattern source.
bool TViewRules::FiltersForValue(const TFilterList& list, const QString& value) {
    return list.Items.size() == 1 && SameTextAscii(list.Items[0].Value, value);
}

bool TViewRules::FiltersForSession(const QString& value) const {
    return OnlyFilter() == 0 && FiltersForValue(FSession, value);
}

bool TViewRules::FiltersForApplication(const QString& value) const {
    return OnlyFilter() == 1 && FiltersForValue(FApplication, value);
}

bool TViewRules::FiltersForHostname(const QString& value) const {
    return OnlyFilter() == 2 && FiltersForValue(FHostname, value);
}

// The id is compared as text, so the list must hold exactly its decimal form.
bool TViewRules::FiltersForProcess(uint32_t processId) const {
    return OnlyFilter() == 3 && FiltersForValue(FProcessId, QString::number(processId));
}

// Needs process and thread on and the three text lists off, with each id list holding exactly that
// one id.
bool TViewRules::FiltersForThread(uint32_t processId, uint32_t threadId) const {
    return FFilterProcess && FFilterThread && !FFilterSession && !FFilterApplication && !FFilterHostname &&
           FiltersForValue(FProcessId, QString::number(processId)) &&
           FiltersForValue(FThreadId, QString::number(threadId));
}

// Smallest byte count a rules record of this version can take, counting each string as its 4-byte
// length. Version 0 is 5 + 12 + 8 + 3 + 4 = 32 bytes, version 1 adds 1 for 33, and version 2 adds
// 13 for 46.
int32_t TViewRules::MinStreamSize(int32_t version) {
    // switches, three strings, the ids, hide switches, type mode, type count
    int32_t size = 5 + 3 * 4 + 2 * 4 + 1 + 1 + 1 + 4;
    if (version >= 1)
        size += 1; // HideResetCallstack
    if (version >= 2)
        size += 4 + 4 + 5; // title switches, title, inverts
    return size;
}

// Reads every field into locals in SaveToStream's order and only then assigns them. A damaged
// stream throws from the reader before any member changes, so the rules stay as they were.
void TViewRules::LoadFromStream(TViewStreamReader& stream, int32_t version) {
    VL_METHOD();
    // Everything is read before anything changes.
    bool filters[5];
    for (bool& f : filters)
        f = stream.ReadBool();
    const QString session = stream.ReadString(version);
    const QString application = stream.ReadString(version);
    const QString hostname = stream.ReadString(version);
    QString processId;
    QString threadId;
    // Version 0 stores the ids as int32 numbers. They become decimal text so the lists behave as
    // in later versions.
    if (version == 0) {
        processId = QString::number(stream.ReadInt32());
        threadId = QString::number(stream.ReadInt32());
    } else {
        processId = stream.ReadString(version);
        threadId = stream.ReadString(version);
    }
    const bool hideSeparators = stream.ReadBool();
    // Version 0 has no reset-callstack switch; from version 1 on it sits between hide-separators
    // and hide-methods.
    const bool hideResetCallstack = version >= 1 ? stream.ReadBool() : false;
    const bool hideMethods = stream.ReadBool();
    const bool typeFilterHides = stream.ReadBool();
    // ReadCount(1) rejects a count larger than the bytes left, since each type takes one byte, so
    // a corrupted count cannot force a huge allocation.
    const int32_t typeCount = stream.ReadCount(1);
    TLogEntryTypeArray types(static_cast<size_t>(typeCount));
    for (TLogEntryType& t : types) {
        const uint8_t value = stream.ReadByte();
        // A byte outside the known types becomes ltUnknown, which the type test never matches.
        t = value < kLogEntryTypeCount ? TLogEntryType(value) : ltUnknown;
    }
    bool title[4] = {false, false, false, false};
    QString titleText;
    bool inverts[5] = {false, false, false, false, false};
    // Older versions carry no title or invert switches, so these stay false and the title stays
    // empty.
    if (version >= 2) {
        for (bool& t : title)
            t = stream.ReadBool();
        titleText = stream.ReadString(version);
        for (bool& i : inverts)
            i = stream.ReadBool();
    }

    FFilterSession = filters[0];
    FFilterApplication = filters[1];
    FFilterHostname = filters[2];
    FFilterProcess = filters[3];
    FFilterThread = filters[4];
    InitFilterList(FSession, session);
    InitFilterList(FApplication, application);
    InitFilterList(FHostname, hostname);
    InitFilterList(FProcessId, processId);
    InitFilterList(FThreadId, threadId);
    FHideSeparators = hideSeparators;
    FHideResetCallstack = hideResetCallstack;
    FHideMethodLogEntries = hideMethods;
    FLogEntryTypeFilterHides = typeFilterHides;
    FLogEntryTypeFilter = std::move(types);
    FFilterTitle = title[0];
    FInvertTitle = title[1];
    FCaseSensitiveTitle = title[2];
    FUseRegexTitle = title[3];
    // The title and case are assigned directly rather than through the setters, so the lowered
    // copy and the search state are rebuilt here by hand.
    FTitle = titleText;
    FTitleLower = LowerAscii(titleText);
    FInvertApplication = inverts[0];
    FInvertSession = inverts[1];
    FInvertHostname = inverts[2];
    FInvertProcessId = inverts[3];
    FInvertThreadId = inverts[4];
    FTitleSearch.reset();
    FTitleSearchInitialized = false;
    FTitleRegexInvalid = false;
}

// Always writes the newest layout, with ids as strings, the reset-callstack switch, and the title
// and invert switches. The strings go through the UTF-8 writer, which ReadString pairs with from
// version 2 on.
void TViewRules::SaveToStream(TViewStreamWriter& stream) const {
    VL_METHOD();
    for (bool f : {FFilterSession, FFilterApplication, FFilterHostname, FFilterProcess, FFilterThread})
        stream.WriteBool(f);
    stream.WriteString(FSession.Text);
    stream.WriteString(FApplication.Text);
    stream.WriteString(FHostname.Text);
    stream.WriteString(FProcessId.Text);
    stream.WriteString(FThreadId.Text);
    stream.WriteBool(FHideSeparators);
    stream.WriteBool(FHideResetCallstack);
    stream.WriteBool(FHideMethodLogEntries);
    stream.WriteBool(FLogEntryTypeFilterHides);
    stream.WriteInt32(static_cast<int32_t>(FLogEntryTypeFilter.size()));
    for (TLogEntryType t : FLogEntryTypeFilter)
        stream.WriteByte(t);
    for (bool t : {FFilterTitle, FInvertTitle, FCaseSensitiveTitle, FUseRegexTitle})
        stream.WriteBool(t);
    stream.WriteString(FTitle);
    for (bool i : {FInvertApplication, FInvertSession, FInvertHostname, FInvertProcessId, FInvertThreadId})
        stream.WriteBool(i);
}

} // namespace console
