// The console's filter: a rule set decides for one log entry whether it passes. Every
// view, marker and auto-view rule owns one.
//
// A rule set holds up to five value filters (session, application, host, process id,
// thread id), each a list parsed from comma-separated text whose items are plain values
// (compared ignoring ASCII case) or "re:" patterns (case-insensitive regular expressions),
// three hide switches for structural entries, a title test (substring or regular
// expression) and a list of entry types to hide or to show only.
//
// Check never allocates per entry and never throws: patterns are compiled once per change
// (value lists when their text is set, the title pattern on first use after a change), and
// a pattern that does not compile or hits the match limit never matches.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/LogEntryUnit.h"

class QIODevice;

namespace inhouse {
class TOstrelRegex;
}

namespace console {

class TViewStreamReader;
class TViewStreamWriter;

using TLogEntryTypeArray = std::vector<TLogEntryType>;

// The parser of filter texts: the in-house CSV line rules.
class TMultiValueParser {
public:
    static QStringList Parse(const QString& text);
};

class TViewRules {
public:
    TViewRules();
    ~TViewRules();
    TViewRules(const TViewRules&) = delete;
    TViewRules& operator=(const TViewRules&) = delete;

    bool Check(const TLogEntry& ALogEntry);

    void Clear();
    void Assign(const TViewRules& ASource);

    bool FiltersForSession(const QString& value) const;
    bool FiltersForApplication(const QString& value) const;
    bool FiltersForHostname(const QString& value) const;
    bool FiltersForProcess(uint32_t processId) const;
    bool FiltersForThread(uint32_t processId, uint32_t threadId) const;

    // Throws EViewStreamError for a damaged stream; this rule set is then unchanged.
    void LoadFromStream(TViewStreamReader& stream, int32_t version);
    void SaveToStream(TViewStreamWriter& stream) const;
    // The fewest bytes a rule set takes in a stream of that version.
    static int32_t MinStreamSize(int32_t version);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    bool MarkerMode() const { return FMarkerMode; }
    void SetMarkerMode(bool v) { FMarkerMode = v; }

    bool FilterSession() const { return FFilterSession; }
    void SetFilterSession(bool v) { FFilterSession = v; }
    bool FilterApplication() const { return FFilterApplication; }
    void SetFilterApplication(bool v) { FFilterApplication = v; }
    bool FilterProcess() const { return FFilterProcess; }
    void SetFilterProcess(bool v) { FFilterProcess = v; }
    bool FilterHostname() const { return FFilterHostname; }
    void SetFilterHostname(bool v) { FFilterHostname = v; }
    bool FilterThread() const { return FFilterThread; }
    void SetFilterThread(bool v) { FFilterThread = v; }

    const QString& Session() const { return FSession.Text; }
    void SetSession(const QString& v) { InitFilterList(FSession, v); }
    const QString& Application() const { return FApplication.Text; }
    void SetApplication(const QString& v) { InitFilterList(FApplication, v); }
    const QString& Hostname() const { return FHostname.Text; }
    void SetHostname(const QString& v) { InitFilterList(FHostname, v); }
    const QString& ProcessId() const { return FProcessId.Text; }
    void SetProcessId(const QString& v) { InitFilterList(FProcessId, v); }
    const QString& ThreadId() const { return FThreadId.Text; }
    void SetThreadId(const QString& v) { InitFilterList(FThreadId, v); }

    bool HideSeparators() const { return FHideSeparators; }
    void SetHideSeparators(bool v) { FHideSeparators = v; }
    bool HideMethodLogEntries() const { return FHideMethodLogEntries; }
    void SetHideMethodLogEntries(bool v) { FHideMethodLogEntries = v; }
    bool HideResetCallstack() const { return FHideResetCallstack; }
    void SetHideResetCallstack(bool v) { FHideResetCallstack = v; }
    bool LogEntryTypeFilterHides() const { return FLogEntryTypeFilterHides; }
    void SetLogEntryTypeFilterHides(bool v) { FLogEntryTypeFilterHides = v; }
    const TLogEntryTypeArray& LogEntryTypeFilter() const { return FLogEntryTypeFilter; }
    TLogEntryTypeArray& LogEntryTypeFilter() { return FLogEntryTypeFilter; }
    void SetLogEntryTypeFilterLength(size_t length) { FLogEntryTypeFilter.resize(length, ltUnknown); }

    bool InvertSession() const { return FInvertSession; }
    void SetInvertSession(bool v) { FInvertSession = v; }
    bool InvertThreadId() const { return FInvertThreadId; }
    void SetInvertThreadId(bool v) { FInvertThreadId = v; }
    bool InvertProcessId() const { return FInvertProcessId; }
    void SetInvertProcessId(bool v) { FInvertProcessId = v; }
    bool InvertHostname() const { return FInvertHostname; }
    void SetInvertHostname(bool v) { FInvertHostname = v; }
    bool InvertApplication() const { return FInvertApplication; }
    void SetInvertApplication(bool v) { FInvertApplication = v; }

    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value);
    bool FilterTitle() const { return FFilterTitle; }
    void SetFilterTitle(bool v) { FFilterTitle = v; }
    bool InvertTitle() const { return FInvertTitle; }
    void SetInvertTitle(bool v) { FInvertTitle = v; }
    bool CaseSensitiveTitle() const { return FCaseSensitiveTitle; }
    void SetCaseSensitiveTitle(bool value);
    bool UseRegexTitle() const { return FUseRegexTitle; }
    void SetUseRegexTitle(bool v) { FUseRegexTitle = v; }
    // The last compilation of the title pattern failed.
    bool TitleRegexInvalid() const { return FTitleRegexInvalid; }

private:
    struct TFilterItem {
        QString Value;
        std::unique_ptr<inhouse::TOstrelRegex> Pattern; // none for a plain value
    };
    struct TFilterList {
        QString Text;
        std::vector<TFilterItem> Items;
    };

    static void InitFilterList(TFilterList& list, const QString& text);
    static bool ListHits(const TFilterList& list, const QString& value);
    static bool ListHitsNumber(const TFilterList& list, uint32_t value);
    static bool FiltersForValue(const TFilterList& list, const QString& value);
    bool TitleMatches(TEntryText title);
    // The one filter switched on among the five.
    int OnlyFilter() const;

    bool FFilterSession = false;
    bool FFilterApplication = false;
    bool FFilterProcess = false;
    bool FFilterHostname = false;
    bool FFilterThread = false;
    TFilterList FSession;
    TFilterList FApplication;
    TFilterList FHostname;
    TFilterList FThreadId;
    TFilterList FProcessId;
    bool FHideSeparators = false;
    bool FHideMethodLogEntries = false;
    bool FLogEntryTypeFilterHides = true;
    TLogEntryTypeArray FLogEntryTypeFilter;
    bool FHideResetCallstack = false;
    bool FInvertSession = false;
    bool FInvertThreadId = false;
    bool FInvertProcessId = false;
    bool FInvertHostname = false;
    bool FInvertApplication = false;
    QString FTitle;
    QString FTitleLower;
    std::unique_ptr<inhouse::TOstrelRegex> FTitleSearch;
    bool FFilterTitle = false;
    bool FInvertTitle = false;
    bool FCaseSensitiveTitle = false;
    bool FTitleSearchInitialized = false;
    bool FUseRegexTitle = false;
    bool FTitleRegexInvalid = false;
    bool FMarkerMode = false;
    bool FEnabled = true;
};

// The value as one item of a filter text that gives back exactly this value: escaped like
// a CSV field, and quoted also where the parser would trim it.
QString EscapeFilterValue(const QString& value);
// ASCII letters lowered; other characters as they are.
QString LowerAscii(const QString& text);
// Whether needle (ASCII-lowered already) occurs in haystack with its ASCII letters
// lowered; an empty needle never occurs. Allocates nothing.
bool ContainsLowerAscii(QStringView haystack, QStringView lowerNeedle);
bool ContainsLowerAscii(TEntryText haystack, QStringView lowerNeedle);
// Whether needle occurs in haystack, character for character; an empty needle never
// occurs. Allocates nothing.
bool ContainsText(TEntryText haystack, QStringView needle);
// Equality ignoring ASCII letter case.
bool SameTextAscii(QStringView a, QStringView b);

} // namespace console
