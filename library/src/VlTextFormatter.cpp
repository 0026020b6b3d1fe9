/*
 * Turns log entries into text lines from a pattern of literal text mixed with %name% tokens.
 * SetPattern splits the pattern into tokens from TVlTokenFactory, and CompileSteps then tries to
 * reduce them to a flat list of steps. When every token qualifies, WriteSteps sizes the line once
 * from the entry and writes it with raw copies; otherwise ExpandTokens appends each token's text
 * and applies widths. Both paths collapse line breaks in field text into single blanks and indent
 * marked tokens by three spaces per open method. TVlTextFormatter formats one packet into a
 * CRLF-ended line that Write copies to a stream.
 */
#include "varlo/VlTextFormatter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlUnicode.h"

namespace varlo {

namespace {

std::string_view TrimText(std::string_view text) {
    // Every byte up to the blank counts as space, control characters included; bytes from 0x80 on
    // never do, so UTF-8 sequences stay whole.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

// A signed decimal integer, or 0 when the text is none.
int32_t ParseWidth(std::string_view text) {
    text = TrimText(text);
    // from_chars takes a leading minus but not a plus, so " +12 " gives 12, "-8" gives -8, and
    // "12px" gives 0.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters or a value out of int32 range give 0, which means no width.
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

// Whether the size bytes at text hold a CR or LF; 16 bytes at a time where SSE2 is there.
bool HasLineBreak(const char* text, size_t size) {
#ifdef __SSE2__
    if (size >= 16) {
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const auto breaks = [&](const char* at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))) != 0;
        };
        // For 40 bytes, the blocks at 0 and 16 are tested, then the tail block at 24 covers
        // 24..39. For exactly 16 bytes only the tail block runs.
        for (size_t i = 0; i + 16 < size; i += 16)
            if (breaks(text + i))
                return true;
        return breaks(text + size - 16); // the tail, overlapping what was tested
    }
#endif
    for (size_t i = 0; i < size; ++i)
        if (text[i] == '\r' || text[i] == '\n')
            return true;
    return false;
}

// Every run of CR and LF in the size bytes at text becomes one blank, in place; returns
// the new size.
size_t CollapseLineBreaks(char* text, size_t size) {
    size_t out = 0;
    bool inBreak = false;
    // "a\r\n\nb" becomes "a b", so a size of 5 turns into 3.
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (!inBreak)
                text[out++] = ' ';
            inBreak = true;
        } else {
            text[out++] = c;
            inBreak = false;
        }
    }
    return out;
}

// The same from position `from` of text on.
void CollapseLineBreaks(std::string& text, size_t from = 0) {
    // Most texts have no break, so they cost one scan and no write.
    if (from >= text.size() || !HasLineBreak(text.data() + from, text.size() - from))
        return;
    text.resize(from + CollapseLineBreaks(text.data() + from, text.size() - from));
}

void AppendDecimal(std::string& text, uint64_t value) {
    char digits[24];
    // 24 characters hold any uint64_t, which has at most 20 digits.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

// value in width digits with leading zeros; returns the end.
char* WriteDigits(char* out, int value, int width) {
    // Fills from the right and drops digits above width, so 12345 in width 4 gives "2345".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

void AppendDigits(std::string& text, int value, int width) {
    // Eight characters hold any width up to 8.
    char digits[8];
    text.append(digits, WriteDigits(digits, value, width));
}

// Room a line takes past its bound: short texts are copied in pieces of a fixed size,
// which the compiler makes a few moves instead of a call.
constexpr size_t kCopySlack = 32;

char* WriteText(char* out, std::string_view text) {
    if (text.empty()) // may have no data to copy from
        return out;
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// A field's text, its line breaks collapsed; where SSE2 is there, looked for while it
// is copied, 16 bytes at a time.
char* WriteField(char* out, const std::string& text) {
    const size_t size = text.size();
#ifdef __SSE2__
    if (size >= 16) {
        const char* from = text.data();
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        __m128i found = _mm_setzero_si128();
        // Each block is stored to out as it is loaded, and its CR/LF matches are ORed into found,
        // so the text is read only once. out must have room for size bytes.
        const auto copy = [&](size_t at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), bytes);
            found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        };
        for (size_t at = 0; at + 16 < size; at += 16)
            copy(at);
        copy(size - 16); // the tail, overlapping what was copied
        if (_mm_movemask_epi8(found) == 0)
            return out + size;
        // The text is already in out, so the breaks are collapsed there in place.
        return out + CollapseLineBreaks(out, size);
    }
#endif
    std::memcpy(out, text.data(), size);
    if (!HasLineBreak(out, size))
        return out + size;
    return out + CollapseLineBreaks(out, size);
}

// The milliseconds of a date-time of years 1899..9999, its day's fraction rounded as
// DecodeDateTime does (half away from zero, as llround) without the call: the fraction
// and its difference to the truncated milliseconds are exact. Rounding the whole value
// times 86400000 instead is off by one next to a half millisecond. Past the last
// millisecond of 9999 it stays there, as DecodeDateTime does.
int64_t RoundedMilliseconds(TVlDateTime value) noexcept {
    // The last millisecond of day 2958465, the highest day that InRange allows.
    constexpr int64_t kLast = (2958465 + 1) * int64_t{86400000} - 1;
    const auto day = static_cast<int64_t>(value);
    // For 1.5: day is 1, ms is 43200000.0, whole is the same, nothing is left to round, and the
    // result is 129600000.
    const double ms = (value - static_cast<double>(day)) * 86400000.0;
    const auto whole = static_cast<int64_t>(ms);
    return std::min(kLast, day * 86400000 + (ms - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole));
}

// "yyyy-mm-dd hh:nn:ss.zzz" without parsing the format for every line: the text up to
// the milliseconds is kept for the second it was made for.
class TDefaultTimestamp {
public:
    // Years 1899..9999; others take the general path.
    static bool InRange(TVlDateTime value) noexcept { return value >= 0 && value < 2958466.0; }
    // The most bytes Write writes.
    static size_t Bound(const TVlFormatSettings& settings) noexcept {
        // 17 digits and four fixed characters ("-", "-", " ", ".") make 21, plus two time
        // separators; with ":" that is 23.
        return 21 + 2 * settings.TimeSeparator.size();
    }

    // A value InRange at out; returns the end.
    char* Write(TVlDateTime value, const TVlFormatSettings& settings, char* out) {
        const int64_t ms = RoundedMilliseconds(value);
        const int64_t second = ms / 1000;
        // The prefix is rebuilt only when the second or the separator changes. FSecond starts at
        // -1, so the first call builds it, and later lines within the same second write only the
        // three millisecond digits.
        if (second != FSecond || settings.TimeSeparator != FSeparator)
            SetSecond(second, settings);
        // A fixed-size copy of the cached prefix, after which out advances only by the prefix's
        // real length.
        if (FPrefix.size() <= sizeof FShort) {
            std::memcpy(out, FShort, sizeof FShort); // kCopySlack covers what lies past
            out += FPrefix.size();
        } else {
            out = WriteText(out, FPrefix);
        }
        return WriteDigits(out, static_cast<int>(ms % 1000), 3);
    }

    bool Append(TVlDateTime value, const TVlFormatSettings& settings, std::string& text) {
        if (!InRange(value))
            return false;
        const size_t start = text.size();
        text.resize(start + Bound(settings) + kCopySlack);
        char* const end = Write(value, settings, text.data() + start);
        text.resize(static_cast<size_t>(end - text.data()));
        return true;
    }

private:
    void SetSecond(int64_t second, const TVlFormatSettings& settings) {
        // Decoding the whole second keeps DecodeDateTime from rounding milliseconds into the next
        // second; the milliseconds come from ms % 1000 instead.
        const TVlDateTimeParts t = DecodeDateTime(static_cast<double>(second * 1000) / 86400000.0);
        FPrefix.clear();
        AppendDigits(FPrefix, t.Year, 4);
        FPrefix += '-';
        AppendDigits(FPrefix, t.Month, 2);
        FPrefix += '-';
        AppendDigits(FPrefix, t.Day, 2);
        FPrefix += ' ';
        AppendDigits(FPrefix, t.Hour, 2);
        FPrefix += settings.TimeSeparator;
        AppendDigits(FPrefix, t.Minute, 2);
        FPrefix += settings.TimeSeparator;
        AppendDigits(FPrefix, t.Second, 2);
        FPrefix += '.';
        FSecond = second;
        FSeparator = settings.TimeSeparator;
        // When the prefix is longer than FShort, FShort is left as it was and Write copies FPrefix
        // instead.
        if (FPrefix.size() <= sizeof FShort)
            std::memcpy(FShort, FPrefix.data(), FPrefix.size());
    }

    int64_t FSecond = -1;
    std::string FSeparator;
    std::string FPrefix;
    char FShort[32] = {}; // FPrefix when it fits
};

class TVlLiteralToken final : public TVlToken {
public:
    // The base keeps the raw text as its value with width 0. FText has its breaks collapsed once,
    // so Expand appends it unchanged and reports no breaks.
    explicit TVlLiteralToken(std::string text) : TVlToken({}, text, 0), FText(std::move(text)) {
        CollapseLineBreaks(FText);
    }
    void Expand(const TVlLogEntry&, const TVlFormatSettings&, std::string& text) override { text += FText; }
    bool MayBreakLines() const noexcept override { return false; }
    std::string_view Text() const noexcept { return FText; }

private:
    std::string FText; // cleaned once
};

using TStringField = const std::string& (TVlLogEntry::*)() const noexcept;

template <TStringField Field> class TVlStringFieldToken final : public TVlToken {
public:
    using TVlToken::TVlToken;
    // Appends the entry's string field chosen by the member-function pointer. There is no
    // MayBreakLines override, so the base class's answer applies.
    void Expand(const TVlLogEntry& entry, const TVlFormatSettings&, std::string& text) override {
        text += (entry.*Field)();
    }
};

using TVlAppNameToken = TVlStringFieldToken<&TVlLogEntry::AppName>;
using TVlSessionToken = TVlStringFieldToken<&TVlLogEntry::SessionName>;
using TVlHostNameToken = TVlStringFieldToken<&TVlLogEntry::HostName>;
using TVlTitleToken = TVlStringFieldToken<&TVlLogEntry::Title>;

class TVlTimestampToken final : public TVlToken {
public:
    using TVlToken::TVlToken;
    // Only literal text in the options can bring a line break.
    bool MayBreakLines() const noexcept override { return !Options().empty(); }
    void Expand(const TVlLogEntry& entry, const TVlFormatSettings& settings, std::string& text) override {
        const TVlDateTime time = entry.Timestamp();
        // A time no date can show leaves the field empty, as in the console's exports;
        // the line itself is written.
        if (!DateTimeInRange(time))
            return;
        if (!Options().empty()) {
            // If FormatDateTime throws on an option format, the token falls back to the default
            // format instead of losing the line.
            try {
                text += FormatDateTime(Options(), time, settings);
                return;
            } catch (const std::exception&) {
                // A format the formatter refuses falls back to the default one.
            }
        }
        // Times within DateTimeInRange but outside TDefaultTimestamp's years go through the
        // general formatter with the same default format.
        if (!FDefault.Append(time, settings, text))
            text += FormatDateTime(kVlDefaultTimestampFormat, time, settings);
    }
    TDefaultTimestamp& Default() noexcept { return FDefault; }

private:
    TDefaultTimestamp FDefault;
};

class TVlLevelToken final : public TVlToken {
public:
    using TVlToken::TVlToken;
    bool MayBreakLines() const noexcept override { return false; }
    void Expand(const TVlLogEntry& entry, const TVlFormatSettings&, std::string& text) override {
        text += LevelName(entry.Level());
    }
};

class TVlColorToken final : public TVlToken {
public:
    using TVlToken::TVlToken;
    bool MayBreakLines() const noexcept override { return false; }
    void Expand(const TVlLogEntry& entry, const TVlFormatSettings&, std::string& text) override {
        const TVlColor color = entry.Color();
        if (color == clDefaultColor) {
            text += "<default>";
            return;
        }
        char hex[8];
        // The color's low byte prints first, so 0x0000FF gives "$FF0000". Eight characters hold
        // the dollar sign, six hex digits and the terminator.
        std::snprintf(hex, sizeof hex, "$%.2X%.2X%.2X", color & 0xFFu, (color >> 8) & 0xFFu,
                      (color >> 16) & 0xFFu);
        text += hex;
    }
};

class TVlLogEntryTypeToken final : public TVlToken {
public:
    using TVlToken::TVlToken;
    bool MayBreakLines() const noexcept override { return false; }
    void Expand(const TVlLogEntry& entry, const TVlFormatSettings&, std::string& text) override {
        text += LogEntryTypeName(entry.LogEntryType());
    }
};

class TVlViewerIdToken final : public TVlToken {
public:
    using TVlToken::TVlToken;
    bool MayBreakLines() const noexcept override { return false; }
    void Expand(const TVlLogEntry& entry, const TVlFormatSettings&, std::string& text) override {
        text += ViewerIdName(entry.ViewerId());
    }
};

class TVlThreadIdToken final : public TVlToken {
public:
    using TVlToken::TVlToken;
    bool MayBreakLines() const noexcept override { return false; }
    void Expand(const TVlLogEntry& entry, const TVlFormatSettings&, std::string& text) override {
        AppendDecimal(text, entry.ThreadId());
    }
};

class TVlProcessIdToken final : public TVlToken {
public:
    using TVlToken::TVlToken;
    bool MayBreakLines() const noexcept override { return false; }
    void Expand(const TVlLogEntry& entry, const TVlFormatSettings&, std::string& text) override {
        AppendDecimal(text, entry.ProcessId());
    }
};

template <class T> std::unique_ptr<TVlToken> Make(std::string options, std::string value, int32_t width) {
    return std::make_unique<T>(std::move(options), std::move(value), width);
}

struct TTokenEntry {
    std::string_view Name;
    std::unique_ptr<TVlToken> (*Create)(std::string, std::string, int32_t);
};

// Matched in order against the token's name, ignoring ASCII case. The null Create marks the title,
// which GetToken builds itself.
constexpr TTokenEntry kTokens[] = {
    {"%appname%", &Make<TVlAppNameToken>},     {"%session%", &Make<TVlSessionToken>},
    {"%hostname%", &Make<TVlHostNameToken>},   {"%title%", nullptr}, // indented: made apart
    {"%timestamp%", &Make<TVlTimestampToken>}, {"%level%", &Make<TVlLevelToken>},
    {"%color%", &Make<TVlColorToken>},         {"%logentrytype%", &Make<TVlLogEntryTypeToken>},
    {"%viewerid%", &Make<TVlViewerIdToken>},   {"%thread%", &Make<TVlThreadIdToken>},
    {"%process%", &Make<TVlProcessIdToken>},
};

} // namespace

TVlToken::TVlToken(std::string options, std::string value, int32_t width, bool indent)
    : FOptions(std::move(options)), FValue(std::move(value)), FIndent(indent), FWidth(width) {}

std::unique_ptr<TVlToken> TVlTokenFactory::GetToken(std::string_view token) {
    // Anything that does not both start and end with '%', including "%%" and a lone "%", becomes
    // literal text.
    if (token.size() <= 2 || token.front() != '%' || token.back() != '%')
        return std::make_unique<TVlLiteralToken>(std::string(token));
    std::string name(token);
    std::string options;
    // Options come from braces just before the closing '%': "%timestamp{hh}%" gives options "hh"
    // and the name "%timestamp%". Braces are removed before the width is read, so "%title,-20{x}%"
    // also parses.
    if (name[name.size() - 2] == '}') {
        const size_t open = name.find('{');
        if (open != std::string::npos && open < name.size() - 2) {
            options = name.substr(open + 1, name.size() - 2 - (open + 1));
            name.erase(open, name.size() - 1 - open);
        }
    }
    int32_t width = 0;
    const size_t comma = name.find(',');
    if (comma != std::string::npos) {
        // The width runs from the comma to the closing '%', so "%title,-20%" gives -20 and the
        // name "%title%".
        width = ParseWidth(std::string_view(name).substr(comma + 1, name.size() - 1 - (comma + 1)));
        name.erase(comma, name.size() - 1 - comma);
    }
    for (const TTokenEntry& entry : kTokens) {
        if (!SameTextAscii(entry.Name, name))
            continue;
        if (!entry.Create)
            return std::make_unique<TVlTitleToken>(std::move(options), std::string(token), width, true);
        return entry.Create(std::move(options), std::string(token), width);
    }
    // Unknown names like "%foo%" stay in the line as literal text.
    return std::make_unique<TVlLiteralToken>(std::string(token));
}

TVlPatternParser::TVlPatternParser() {
    FBuilder.reserve(256);
}

TVlPatternParser::~TVlPatternParser() = default;

void TVlPatternParser::SetPattern(std::string_view pattern) {
    FPattern = std::string(TrimText(pattern));
    FIndentLevel = 0;
    FSteps.clear();
    FTokens.clear();
    size_t position = 0;
    // A '%' starts a token that runs through the next '%' or to the end; other text runs up to the
    // next '%'. "[%level%] %title%" yields "[", "%level%", "] " and "%title%".
    while (position < FPattern.size()) {
        size_t end;
        if (FPattern[position] == '%') {
            const size_t close = FPattern.find('%', position + 1);
            end = close == std::string::npos ? FPattern.size() : close + 1;
        } else {
            end = FPattern.find('%', position);
            if (end == std::string::npos)
                end = FPattern.size();
        }
        FTokens.push_back(
            TVlTokenFactory::GetToken(std::string_view(FPattern).substr(position, end - position)));
        position = end;
    }
    CompileSteps();
}

const std::string& TVlPatternParser::Expand(const TVlLogEntry& logEntry, const TVlFormatSettings& settings) {
    // FBuilder's capacity is reused, and the returned reference stays valid only until the next
    // Expand.
    FBuilder.clear();
    ExpandTo(logEntry, settings, FBuilder);
    return FBuilder;
}

void TVlPatternParser::ExpandTo(const TVlLogEntry& logEntry, const TVlFormatSettings& settings,
                                std::string& out, std::string_view lineEnd) {
    if (FTokens.empty()) {
        out += lineEnd;
        return;
    }
    // A leave-method line is lowered before it is written and an enter-method line raised after,
    // so each pair lines up and the lines between sit one level deeper.
    if (logEntry.LogEntryType() == ltLeaveMethod && FIndentLevel > 0)
        --FIndentLevel;
    // WriteSteps declines when the pattern or entry does not fit the compiled path, and the tokens
    // are then expanded one by one.
    if (!WriteSteps(logEntry, settings, out, lineEnd)) {
        ExpandTokens(logEntry, settings, out);
        out += lineEnd;
    }
    if (logEntry.LogEntryType() == ltEnterMethod)
        ++FIndentLevel;
}

void TVlPatternParser::ExpandTokens(const TVlLogEntry& logEntry, const TVlFormatSettings& settings,
                                    std::string& out) {
    for (const auto& token : FTokens) {
        // The indent is added before start is taken, so it never counts toward the width.
        if (FIndent && token->Indent())
            out.append(static_cast<size_t>(FIndentLevel) * 3, ' ');
        const size_t start = out.size();
        token->Expand(logEntry, settings, out);
        if (token->MayBreakLines())
            CollapseLineBreaks(out, start);
        const int32_t width = token->Width();
        if (width == 0)
            continue;
        const size_t wanted =
            width < 0 ? static_cast<size_t>(-static_cast<int64_t>(width)) : static_cast<size_t>(width);
        // Length is measured in UTF-16 units rather than bytes.
        const size_t length = Utf16Length(std::string_view(out).substr(start));
        if (length >= wanted)
            continue;
        // Negative widths pad on the right and positive ones on the left, so width 5 with "ab"
        // gives "   ab". Text that is already as long is never cut.
        if (width < 0)
            out.append(wanted - length, ' ');
        else
            out.insert(start, wanted - length, ' ');
    }
}

namespace {
enum TStepKind : uint8_t {
    skLiteral,
    skAppName,
    skSession,
    skHostName,
    skTitle,
    skTimestamp,
    skLevel,
    skLogEntryType,
    skViewerId,
    skThreadId,
    skProcessId,
};
// The room reserved in a line for each thread or process id.
constexpr size_t kMaxUInt32Digits = 10;

// The entry's text of a string field step.
const std::string& FieldText(uint8_t kind, const TVlLogEntry& entry) noexcept {
    switch (kind) {
    case skAppName:
        return entry.AppName();
    case skSession:
        return entry.SessionName();
    case skHostName:
        return entry.HostName();
    default:
        // Reached only for skTitle, because FieldText is called just for the four string kinds.
        return entry.Title();
    }
}
} // namespace

void TVlPatternParser::CompileSteps() {
    // Clearing first means any early return below leaves FSteps empty, which makes WriteSteps
    // decline so that ExpandTo uses the tokens.
    FSteps.clear();
    FFields.clear();
    std::vector<TStep> steps;
    std::vector<TStep> fields;
    size_t fixedRoom = 0;
    size_t timestamps = 0;
    size_t indented = 0;
    steps.reserve(FTokens.size());
    for (const auto& owned : FTokens) {
        TVlToken* token = owned.get();
        // Padding counts characters: the tokens' way.
        if (token->Width() != 0)
            return;
        TStep step{skLiteral, token->Indent(), {}, token, {}};
        // The token's type picks the step kind; a timestamp with options, or any other type, ends
        // compilation.
        if (const auto* literal = dynamic_cast<const TVlLiteralToken*>(token)) {
            step.Text = literal->Text();
            // Short literals are also kept in Short, so WriteSteps can copy them with a fixed-size
            // move.
            if (step.Text.size() <= sizeof step.Short)
                step.Text.copy(step.Short, step.Text.size());
        } else if (dynamic_cast<const TVlAppNameToken*>(token))
            step.Kind = skAppName;
        else if (dynamic_cast<const TVlSessionToken*>(token))
            step.Kind = skSession;
        else if (dynamic_cast<const TVlHostNameToken*>(token))
            step.Kind = skHostName;
        else if (dynamic_cast<const TVlTitleToken*>(token))
            step.Kind = skTitle;
        else if (dynamic_cast<const TVlTimestampToken*>(token) && token->Options().empty())
            step.Kind = skTimestamp;
        else if (dynamic_cast<const TVlLevelToken*>(token))
            step.Kind = skLevel;
        else if (dynamic_cast<const TVlLogEntryTypeToken*>(token))
            step.Kind = skLogEntryType;
        else if (dynamic_cast<const TVlViewerIdToken*>(token))
            step.Kind = skViewerId;
        else if (dynamic_cast<const TVlThreadIdToken*>(token))
            step.Kind = skThreadId;
        else if (dynamic_cast<const TVlProcessIdToken*>(token))
            step.Kind = skProcessId;
        else
            return;
        if (step.Indent)
            ++indented;
        // Literals and ids have sizes known now and add to fixedRoom. Timestamps depend only on
        // the settings, so they are counted. The other fields' sizes depend on each entry, so they
        // are kept in fields for WriteSteps to measure.
        switch (step.Kind) {
        case skLiteral:
            fixedRoom += step.Text.size();
            break;
        case skTimestamp:
            ++timestamps;
            break;
        case skThreadId:
        case skProcessId:
            fixedRoom += kMaxUInt32Digits;
            break;
        default:
            fields.push_back(step);
            break;
        }
        steps.push_back(step);
    }
    for (int level = lvDebug; level <= lvControl; ++level) {
        const std::string_view name = LevelName(static_cast<TVlLevel>(level));
        // Each cached name is cut to its slot; WriteSteps uses the cache only when the full name
        // fits.
        name.copy(FLevelNames[level], std::min(name.size(), sizeof FLevelNames[level]));
    }
    FFields = std::move(fields);
    // The slack is added once per line to cover fixed-size copies that write past their text.
    FFixedRoom = fixedRoom + kCopySlack;
    FTimestamps = timestamps;
    FIndented = indented;
    FSteps = std::move(steps);
}

bool TVlPatternParser::WriteSteps(const TVlLogEntry& logEntry, const TVlFormatSettings& settings,
                                  std::string& out, std::string_view lineEnd) {
    if (FSteps.empty())
        return false;
    // The compiled path writes timestamps only through TDefaultTimestamp, so an entry outside its
    // years goes down the token path, which also leaves unshowable times empty.
    if (FTimestamps > 0 && !TDefaultTimestamp::InRange(logEntry.Timestamp()))
        return false;
    const size_t indent = FIndent ? static_cast<size_t>(FIndentLevel) * 3 : 0;
    // The most the line can take, made at once and cut to what was written.
    size_t bound =
        FFixedRoom + lineEnd.size() + FIndented * indent + FTimestamps * TDefaultTimestamp::Bound(settings);
    for (const TStep& step : FFields) {
        switch (step.Kind) {
        case skAppName:
        case skSession:
        case skHostName:
        case skTitle:
            bound += FieldText(step.Kind, logEntry).size();
            break;
        case skLevel:
            bound += LevelName(logEntry.Level()).size();
            break;
        case skLogEntryType:
            bound += LogEntryTypeName(logEntry.LogEntryType()).size();
            break;
        default:
            bound += ViewerIdName(logEntry.ViewerId()).size();
            break;
        }
    }
    const size_t start = out.size();
    // Sized once for the worst case; the writes below go straight into the string, and the string
    // is cut to the written length at the end.
    out.resize(start + bound);
    char* const begin = out.data();
    char* at = begin + start;
    for (const TStep& step : FSteps) {
        if (step.Indent && indent > 0) {
            std::memset(at, ' ', indent);
            at += indent;
        }
        switch (step.Kind) {
        case skLiteral:
            if (step.Text.size() <= sizeof step.Short) {
                // The whole Short buffer is copied, and at advances only by the text's size. The
                // extra bytes are overwritten later or cut off, and kCopySlack gives them room.
                std::memcpy(at, step.Short, sizeof step.Short);
                at += step.Text.size();
            } else {
                at = WriteText(at, step.Text);
            }
            break;
        case skAppName:
        case skSession:
        case skHostName:
        case skTitle:
            // WriteField may return less than the field's size when it collapses line breaks.
            at = WriteField(at, FieldText(step.Kind, logEntry));
            break;
        case skTimestamp:
            at = static_cast<TVlTimestampToken*>(step.Token)
                     ->Default()
                     .Write(logEntry.Timestamp(), settings, at);
            break;
        case skLevel: {
            const std::string_view name = LevelName(logEntry.Level());
            // Uses the name cached by CompileSteps when the level has a slot and the name fits it.
            if (logEntry.Level() <= lvControl && name.size() <= sizeof FLevelNames[0]) {
                std::memcpy(at, FLevelNames[logEntry.Level()], sizeof FLevelNames[0]);
                at += name.size();
            } else {
                at = WriteText(at, name);
            }
            break;
        }
        case skLogEntryType:
            at = WriteText(at, LogEntryTypeName(logEntry.LogEntryType()));
            break;
        case skViewerId:
            at = WriteText(at, ViewerIdName(logEntry.ViewerId()));
            break;
        case skThreadId:
            at = std::to_chars(at, at + kMaxUInt32Digits, logEntry.ThreadId()).ptr;
            break;
        case skProcessId:
            at = std::to_chars(at, at + kMaxUInt32Digits, logEntry.ProcessId()).ptr;
            break;
        }
    }
    at = WriteText(at, lineEnd);
    // Cut back to what was written; collapsed breaks and the slack make the line shorter than
    // bound.
    out.resize(static_cast<size_t>(at - begin));
    return true;
}

TVlTextFormatter::TVlTextFormatter() : FSettings(TVlFormatSettings::FromThreadLocale()) {
    // The default pattern means the formatter works without a SetPattern call.
    FParser.SetPattern(kVlDefaultTextPattern);
}

int64_t TVlTextFormatter::Compile(const TVlPacket& packet) {
    FLine.clear();
    // Other packet types leave FLine empty, so Compile returns 0 and Write writes nothing.
    if (packet.PacketType() != ptLogEntry)
        return 0;
    // Each line ends with CRLF regardless of platform.
    FParser.ExpandTo(static_cast<const TVlLogEntry&>(packet), FSettings, FLine, "\r\n");
    return static_cast<int64_t>(FLine.size());
}

void TVlTextFormatter::Write(TVlStream& stream) {
    if (!FLine.empty())
        stream.WriteBuffer(FLine.data(), FLine.size());
}

} // namespace varlo
