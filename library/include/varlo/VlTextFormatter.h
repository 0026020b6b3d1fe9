// The text formatter: one line of UTF-8 text per log entry, laid out by a pattern of
// tokens such as %timestamp% and %title%, optionally indented by method nesting.
//
// Pattern syntax: literal text and tokens of the form %name,width{options}%, width
// and options both optional and the options last. Names compare ignoring case; an
// unknown name, "%%" and a lone trailing "%" are literal text. A negative width pads
// after the text, a positive one before it; text is never cut.
//
// Contract:
// - Compile gives the line (with CR LF) for a log entry and an empty line (0 bytes)
//   for every other packet; Write writes it. Never changes the packet.
// - A line never breaks: every run of CR and LF characters inside an expanded token
//   becomes one blank, so a title holding line breaks can't forge further lines.
// - The indent level follows the enter and leave entries in the order they arrive,
//   whatever their session or thread; setting the pattern resets it.
// - Numbers and date-times use the format settings given (the creating thread's
//   locale by default); %timestamp% options use the notation of VlDateTimeFormat.h.
// - Not thread-safe: one formatter belongs to one protocol, used under its lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/VlContainers.h"
#include "varlo/VlFormat.h"
#include "varlo/VlFormatter.h"
#include "varlo/VlPackets.h"

namespace varlo {

inline constexpr std::string_view kVlDefaultTextPattern = "[%timestamp%] %level%: %title%";
inline constexpr std::string_view kVlDefaultTimestampFormat = "yyyy-mm-dd hh:nn:ss.zzz";

class TVlToken {
public:
    TVlToken(std::string options, std::string value, int32_t width, bool indent = false);
    virtual ~TVlToken() = default;
    TVlToken(const TVlToken&) = delete;
    TVlToken& operator=(const TVlToken&) = delete;

    // Appends the token's text for the entry.
    virtual void Expand(const TVlLogEntry& logEntry, const TVlFormatSettings& settings,
                        std::string& text) = 0;
    // False when the expansion can't hold CR or LF (spares the scan for them).
    virtual bool MayBreakLines() const noexcept { return true; }

    // The text between the braces.
    const std::string& Options() const noexcept { return FOptions; }
    // The token as written in the pattern.
    const std::string& Value() const noexcept { return FValue; }
    int32_t Width() const noexcept { return FWidth; }
    // Only the title token is indented.
    bool Indent() const noexcept { return FIndent; }

private:
    std::string FOptions;
    std::string FValue;
    bool FIndent;
    int32_t FWidth;
};

class TVlTokenFactory {
public:
    // Creates the token for one piece of a tokenized pattern (a literal when it is none).
    static std::unique_ptr<TVlToken> GetToken(std::string_view token);
};

class TVlPatternParser {
public:
    TVlPatternParser();
    ~TVlPatternParser();
    TVlPatternParser(const TVlPatternParser&) = delete;
    TVlPatternParser& operator=(const TVlPatternParser&) = delete;

    const std::string& Pattern() const noexcept { return FPattern; }
    // Trims and tokenizes the pattern; the indent level goes back to 0.
    void SetPattern(std::string_view pattern);
    bool Indent() const noexcept { return FIndent; }
    void SetIndent(bool value) noexcept { FIndent = value; }
    int32_t IndentLevel() const noexcept { return FIndentLevel; }
    const std::vector<std::unique_ptr<TVlToken>>& Tokens() const noexcept { return FTokens; }

    // The entry's text by the pattern (without line end); valid until the next call.
    const std::string& Expand(const TVlLogEntry& logEntry, const TVlFormatSettings& settings);
    // The same, appended to out, then lineEnd.
    void ExpandTo(const TVlLogEntry& logEntry, const TVlFormatSettings& settings, std::string& out,
                  std::string_view lineEnd = {});

private:
    // A token of the compiled pattern: what the line writer lays out itself.
    struct TStep {
        uint8_t Kind;
        bool Indent;
        std::string_view Text; // a literal's cleaned text
        TVlToken* Token;
        char Short[16]; // a literal of up to 16 bytes, for a copy of a fixed size
    };
    // Compiles the tokens into steps when each of them has one (else FSteps stays empty).
    void CompileSteps();
    // The line through the compiled steps, written into out in one piece; false (out
    // untouched) when this entry needs the tokens' own expansion.
    bool WriteSteps(const TVlLogEntry& logEntry, const TVlFormatSettings& settings, std::string& out,
                    std::string_view lineEnd);
    // Token by token, each appending its text.
    void ExpandTokens(const TVlLogEntry& logEntry, const TVlFormatSettings& settings, std::string& out);

    std::string FBuilder; // the text being built
    std::vector<std::unique_ptr<TVlToken>> FTokens;
    std::vector<TStep> FSteps;
    // The steps' room in a line, apart from the fields' text, the timestamps and the
    // indent: those vary by entry, settings and nesting.
    size_t FFixedRoom = 0;
    size_t FTimestamps = 0;
    size_t FIndented = 0;
    std::vector<TStep> FFields;               // the steps whose text varies with the entry
    char FLevelNames[lvControl + 1][16] = {}; // for copies of a fixed size
    std::string FPattern;
    bool FIndent = false;
    int32_t FIndentLevel = 0;
};

class TVlTextFormatter final : public TVlFormatter {
public:
    // The default pattern, no indent, the calling thread's locale.
    TVlTextFormatter();

    int64_t Compile(const TVlPacket& packet) override;
    void Write(TVlStream& stream) override;

    const std::string& Pattern() const noexcept { return FParser.Pattern(); }
    void SetPattern(std::string_view pattern) { FParser.SetPattern(pattern); }
    bool Indent() const noexcept { return FParser.Indent(); }
    void SetIndent(bool value) noexcept { FParser.SetIndent(value); }
    const TVlFormatSettings& FormatSettings() const noexcept { return FSettings; }
    void SetFormatSettings(TVlFormatSettings settings) { FSettings = std::move(settings); }

    // The last compiled line (UTF-8, with CR LF; empty for packets without a line).
    const std::string& Line() const noexcept { return FLine; }

private:
    std::string FLine;
    TVlPatternParser FParser;
    TVlFormatSettings FSettings;
};

} // namespace varlo
