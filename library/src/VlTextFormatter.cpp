#include "varlo/VlTextFormatter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlUnicode.h"

namespace varlo {

namespace {

std::string_view TrimText(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

// A signed decimal integer, or 0 when the text is none.
int32_t ParseWidth(std::string_view text) {
    text = TrimText(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

bool HasLineBreak(const char* text, size_t size) {
    return std::memchr(text, '\r', size) != nullptr || std::memchr(text, '\n', size) != nullptr;
}

// Every run of CR and LF from position `from` on becomes one blank, in place.
void CollapseLineBreaks(std::string& text, size_t from = 0) {
    if (from >= text.size() || !HasLineBreak(text.data() + from, text.size() - from))
        return;
    size_t out = from;
    bool inBreak = false;
    for (size_t i = from; i < text.size(); ++i) {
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
    text.resize(out);
}

void AppendDecimal(std::string& text, uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

void AppendDigits(std::string& text, int value, int width) {
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    text.append(digits, static_cast<size_t>(width));
}

// "yyyy-mm-dd hh:nn:ss.zzz" without parsing the format for every line: the text up to
// the milliseconds is kept for the second it was made for.
class TDefaultTimestamp {
public:
    bool Append(TVlDateTime value, const TVlFormatSettings& settings, std::string& text) {
        if (!(value >= 0) || value > 2958465.0) // outside years 1899..9999: the general path
            return false;
        const auto ms = static_cast<int64_t>(std::llround(value * 86400000.0));
        const int64_t second = ms / 1000;
        if (second != FSecond || settings.TimeSeparator != FSeparator) {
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
        }
        text += FPrefix;
        AppendDigits(text, static_cast<int>(ms % 1000), 3);
        return true;
    }

private:
    int64_t FSecond = -1;
    std::string FSeparator;
    std::string FPrefix;
};

class TVlLiteralToken final : public TVlToken {
public:
    explicit TVlLiteralToken(std::string text) : TVlToken({}, text, 0), FText(std::move(text)) {
        CollapseLineBreaks(FText);
    }
    void Expand(const TVlLogEntry&, const TVlFormatSettings&, std::string& text) override { text += FText; }
    bool MayBreakLines() const noexcept override { return false; }

private:
    std::string FText; // cleaned once
};

using TStringField = const std::string& (TVlLogEntry::*)() const noexcept;

template <TStringField Field> class TVlStringFieldToken final : public TVlToken {
public:
    using TVlToken::TVlToken;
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
        if (!Options().empty()) {
            try {
                text += FormatDateTime(Options(), entry.Timestamp(), settings);
                return;
            } catch (const std::exception&) {
                // A format the formatter refuses falls back to the default one.
            }
        }
        if (!FDefault.Append(entry.Timestamp(), settings, text))
            text += FormatDateTime(kVlDefaultTimestampFormat, entry.Timestamp(), settings);
    }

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
    if (token.size() <= 2 || token.front() != '%' || token.back() != '%')
        return std::make_unique<TVlLiteralToken>(std::string(token));
    std::string name(token);
    std::string options;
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
    return std::make_unique<TVlLiteralToken>(std::string(token));
}

TVlPatternParser::TVlPatternParser() {
    FBuilder.reserve(256);
}

TVlPatternParser::~TVlPatternParser() = default;

void TVlPatternParser::SetPattern(std::string_view pattern) {
    FPattern = std::string(TrimText(pattern));
    FIndentLevel = 0;
    FTokens.clear();
    size_t position = 0;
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
}

const std::string& TVlPatternParser::Expand(const TVlLogEntry& logEntry, const TVlFormatSettings& settings) {
    FBuilder.clear();
    ExpandTo(logEntry, settings, FBuilder);
    return FBuilder;
}

void TVlPatternParser::ExpandTo(const TVlLogEntry& logEntry, const TVlFormatSettings& settings,
                                std::string& out) {
    if (FTokens.empty())
        return;
    if (logEntry.LogEntryType() == ltLeaveMethod && FIndentLevel > 0)
        --FIndentLevel;
    for (const auto& token : FTokens) {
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
        const size_t length = Utf16Length(std::string_view(out).substr(start));
        if (length >= wanted)
            continue;
        if (width < 0)
            out.append(wanted - length, ' ');
        else
            out.insert(start, wanted - length, ' ');
    }
    if (logEntry.LogEntryType() == ltEnterMethod)
        ++FIndentLevel;
}

TVlTextFormatter::TVlTextFormatter() : FSettings(TVlFormatSettings::FromThreadLocale()) {
    FParser.SetPattern(kVlDefaultTextPattern);
}

int64_t TVlTextFormatter::Compile(const TVlPacket& packet) {
    if (packet.PacketType() != ptLogEntry) {
        FLine.clear();
        return 0;
    }
    FLine.clear();
    FParser.ExpandTo(static_cast<const TVlLogEntry&>(packet), FSettings, FLine);
    FLine += "\r\n";
    return static_cast<int64_t>(FLine.size());
}

void TVlTextFormatter::Write(TVlStream& stream) {
    if (!FLine.empty())
        stream.WriteBuffer(FLine.data(), FLine.size());
}

} // namespace varlo
