/*
 * Parses and builds connection strings of the form name(key="value", ...), name(...), and reads
 * typed option values. TVlConnectionsParser splits the text into protocols and hands each
 * lowercased name and its raw option text to a callback. TVlOptionsParser splits that option text
 * into lowercased keys and decoded values for a second callback. TVlConnectionsBuilder writes the
 * same format, doubling quotes inside values so the parsers read them back. TVlLookupTable turns
 * stored strings into booleans, numbers, sizes, timespans, levels, colors and bytes, and
 * TVlProtocolVariables guards a string hash with a lock and expands $key$ placeholders.
 */
#include "varlo/VlConnections.h"

#include "varlo/VlUnicode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace varlo {

namespace {

// Every byte up to and including space counts as blank, so tabs, CR, LF and other control
// characters are trimmed. Bytes of multibyte UTF-8 sequences are above 127 and never match.
bool IsBlank(char c) noexcept {
    return static_cast<unsigned char>(c) <= 32;
}

// Rejects empty text and signs, so only plain decimal digits reach from_chars.
bool IsDigits(std::string_view text) noexcept {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits only, within the signed 32-bit range.
bool ParseNumber(std::string_view text, int64_t& number) noexcept {
    if (!IsDigits(text))
        return false;
    // Parsing into int32_t makes from_chars report an error for values above 2147483647, so they
    // are rejected instead of wrapping.
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    number = value;
    return true;
}

// Wraps text in double quotes for error messages, without escaping any quotes inside it.
std::string Quote(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string_view VlTrim(std::string_view text) noexcept {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Walks protocols of the form name(options) in order. A ')' inside a quoted part does not close
// the options. A doubled quote is stepped over whole, so it never toggles the quoting. Only a
// comma directly after ')' is skipped, and any other text before the next '(' becomes part of the
// next name. Blank input gives no callback. Example: File(path="a)b"), Console() calls back with
// "file" and path="a)b", then with "console" and an empty string.
void TVlConnectionsParser::Parse(std::string_view connections, const TVlConnectionsParserEvent& callback) {
    const std::string_view text = VlTrim(connections);
    const size_t n = text.size();
    // Both "Missing" errors report this position, one past the last character of the trimmed text.
    const std::string end = std::to_string(n + 1);
    size_t i = 0;
    while (i < n) {
        const size_t open = text.find('(', i);
        if (open == std::string_view::npos)
            throw EVarloError("Missing \"(\" at position " + end);
        // The name is the text between the previous protocol and '(', trimmed and passed through
        // AsciiLower.
        const std::string name = AsciiLower(VlTrim(text.substr(i, open - i)));
        const size_t start = open + 1;
        bool quoted = false;
        for (i = start; i < n; ++i) {
            if (text[i] == '"') {
                if (i + 1 < n && text[i + 1] == '"')
                    ++i; // a doubled quote leaves the quoting as it is
                else
                    quoted = !quoted;
            } else if (text[i] == ')' && !quoted) {
                break;
            }
        }
        // Running off the end means no closing ')' was found. An open quote is reported first.
        if (i >= n) {
            if (quoted)
                throw EVarloError("Quoted values not closed at protocol " + Quote(name));
            throw EVarloError("Missing \")\" at position " + end);
        }
        const std::string options(VlTrim(text.substr(start, i - start)));
        callback(*this, name, options);
        // Steps past ')'. A comma at the very end leaves i at n and ends the loop.
        ++i;
        if (i < n && text[i] == ',')
            ++i;
    }
}

// Splits option text into key=value pairs separated by commas outside quotes, and passes each
// lowercased key and decoded value to the callback. Inside a value a quote toggles quoting and a
// doubled quote yields one literal quote, so the builder's key="a""b" reads back as a"b. Text
// after the last comma that has no '=' throws. Empty options give no callback.
void TVlOptionsParser::Parse(std::string_view protocol, std::string_view options,
                             const TVlOptionsParserEvent& callback) {
    const std::string_view text = VlTrim(options);
    const size_t n = text.size();
    const std::string protocolName(protocol);
    size_t i = 0;
    while (i < n) {
        const size_t equals = text.find('=', i);
        if (equals == std::string_view::npos)
            throw EVarloError("Missing \"=\" at " + Quote(AsciiLower(protocol)) + " protocol");
        const std::string key = AsciiLower(VlTrim(text.substr(i, equals - i)));

        std::string value;
        // Blanks produced inside quotes survive the trimming: [FirstQuoted, LastQuoted).
        size_t firstQuoted = std::string::npos;
        size_t lastQuoted = 0;
        // Records the span of characters added while quoted, so the trimming below never eats
        // them.
        auto append = [&](char c, bool inQuotes) {
            if (inQuotes) {
                firstQuoted = std::min(firstQuoted, value.size());
                lastQuoted = value.size() + 1;
            }
            value += c;
        };
        bool quoted = false;
        const size_t start = equals + 1;
        for (i = start; i < n; ++i) {
            const char c = text[i];
            if (c == '"') {
                if (i + 1 < n && text[i + 1] == '"') {
                    if (i == start) {
                        // Two quotes alone are an empty quoted part. Three or more open the
                        // quoting with the first, so that a value the builder wrote with a
                        // leading double quote ("""x") reads back with it.
                        if (i + 2 < n && text[i + 2] == '"')
                            quoted = true;
                        else
                            ++i;
                        continue;
                    }
                    // After the first position, a doubled quote becomes one literal quote, and the
                    // extra ++i skips the second quote.
                    append('"', quoted);
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else if (c == ',' && !quoted) {
                // An unquoted comma ends this value, and the next pair starts after it.
                break;
            } else {
                append(c, quoted);
            }
        }
        // Reaching the end inside quotes throws instead of delivering a partial value.
        if (quoted)
            throw EVarloError("Quoted value not closed at protocol " + Quote(AsciiLower(protocol)));

        // Trims only blanks outside [firstQuoted, lastQuoted). Example: k= " a " builds value "  a
        // " with firstQuoted 1 and lastQuoted 4. left stops at 1 and right stays at 4, so the
        // callback gets " a ".
        size_t left = 0;
        size_t right = value.size();
        while (left < right && left < firstQuoted && IsBlank(value[left]))
            ++left;
        while (right > left && right > lastQuoted && IsBlank(value[right - 1]))
            --right;
        callback(*this, protocolName, key, value.substr(left, right - left));
        ++i; // past the comma
    }
}

// The builder starts with room for 256 characters and grows by doubling.
TVlConnectionsBuilder::TVlConnectionsBuilder() : FBuilder(256) {}

void TVlConnectionsBuilder::Clear() {
    FBuilder.Clear();
    FHasOptions = false;
}

// Calls go BeginProtocol, then any number of AddOption, then EndProtocol. A ", " goes before every
// protocol but the first, and the option separator state resets for the new protocol.
void TVlConnectionsBuilder::BeginProtocol(std::string_view name) {
    if (FBuilder.Count() > 0)
        FBuilder.Append(", ");
    FBuilder.Append(name);
    FBuilder.Append('(');
    FHasOptions = false;
}

void TVlConnectionsBuilder::EndProtocol() {
    FBuilder.Append(')');
}

// Writes key="value" with each quote in the value doubled, the form TVlOptionsParser reads back.
// The value a"b becomes key="a""b", and an empty value becomes key="". The key is written as
// given, without escaping.
void TVlConnectionsBuilder::AddOption(std::string_view key, std::string_view value) {
    if (FHasOptions)
        FBuilder.Append(", ");
    FBuilder.Append(key);
    FBuilder.Append("=\"");
    for (size_t at = 0;;) {
        const size_t quote = value.find('"', at);
        // Copies the text up to the next quote. When no quote remains, a length of npos takes the
        // rest.
        FBuilder.Append(value.substr(at, quote == std::string_view::npos ? quote : quote - at));
        if (quote == std::string_view::npos)
            break;
        FBuilder.Append("\"\"");
        at = quote + 1;
    }
    FBuilder.Append('"');
    FHasOptions = true;
}

// Booleans go out as true or false. GetBooleanValue reads true back, and false by its not
// matching.
void TVlConnectionsBuilder::AddOption(std::string_view key, bool value) {
    AddOption(key, std::string_view(value ? "true" : "false"));
}

// Levels and rotation modes are written with the same option names that GetLevelValue and
// GetRotateValue match when reading.
void TVlConnectionsBuilder::AddOption(std::string_view key, TVlLevel value) {
    AddOption(key, LevelOptionName(value));
}

void TVlConnectionsBuilder::AddOption(std::string_view key, TVlFileRotate value) {
    AddOption(key, FileRotateOptionName(value));
}

// Gets the stored value trimmed. A missing key and a blank value both count as absent, so every
// typed getter built on Lookup falls back to its default in both cases.
bool TVlLookupTable::Lookup(std::string_view key, std::string& value) const {
    value = FItems.Get(key);
    value = std::string(VlTrim(value));
    return !value.empty();
}

// Unlike Lookup, this returns the value untrimmed. Only a missing key or an empty string falls
// back, so a value made only of blanks is returned as it is.
std::string TVlLookupTable::GetStringValue(std::string_view key, std::string_view defaultValue) const {
    std::string value = FItems.Get(key);
    return value.empty() ? std::string(defaultValue) : value;
}

// A present value matches true or yes in any ASCII case, or exactly 1. Any other present value,
// such as off, gives false rather than the default.
bool TVlLookupTable::GetBooleanValue(std::string_view key, bool defaultValue) const {
    std::string value;
    if (!Lookup(key, value))
        return defaultValue;
    return SameTextAscii(value, "true") || value == "1" || SameTextAscii(value, "yes");
}

// Digits only, so signs, inner blanks and values above 2147483647 all give the default.
int32_t TVlLookupTable::GetIntegerValue(std::string_view key, int32_t defaultValue) const {
    std::string value;
    int64_t number = 0;
    if (!Lookup(key, value) || !ParseNumber(value, number))
        return defaultValue;
    return static_cast<int32_t>(number);
}

bool TVlLookupTable::ParseInteger(std::string_view text, int32_t& value) noexcept {
    int64_t number = 0;
    if (!ParseNumber(text, number))
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

// Reads a leading run of digits and an optional unit of kb, mb or gb in any case, with blanks
// allowed between them; no unit means kb. Example: "10 MB" gives 2 digits, unit "MB" and 10 *
// 1048576 = 10485760. An unknown unit or missing digits returns defaultKb * 1024.
int64_t TVlLookupTable::SizeToLong(std::string_view text, int64_t defaultKb) {
    text = VlTrim(text);
    const size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    const std::string_view unit = VlTrim(text.substr(digits));
    int64_t factor = 0;
    if (unit.empty() || SameTextAscii(unit, "kb"))
        factor = 1024;
    else if (SameTextAscii(unit, "mb"))
        factor = 1024 * 1024;
    else if (SameTextAscii(unit, "gb"))
        factor = 1024 * 1024 * 1024;
    int64_t number = 0;
    if (factor == 0 || !ParseNumber(text.substr(0, digits), number))
        return defaultKb * 1024;
    return number * factor;
}

int64_t TVlLookupTable::GetSizeValue(std::string_view key, int64_t defaultKb) const {
    std::string value;
    if (!Lookup(key, value))
        return defaultKb * 1024;
    return SizeToLong(value, defaultKb);
}

// Returns milliseconds. A final s, m, h or d in any case picks seconds, minutes, hours or days.
// Without such a letter the whole text is read as seconds. Example: "90m" gives 90 * 60000 =
// 5400000. Results above 4294967295 ms and unparsable text give the fallback.
uint32_t TVlLookupTable::GetTimespanValue(std::string_view key, int64_t defaultSeconds) const {
    constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
    // The default is clamped to what fits in uint32_t milliseconds before scaling. Negative
    // defaults give 0, and huge ones give 4294967 seconds.
    const auto fallback = static_cast<uint32_t>(std::clamp<int64_t>(defaultSeconds, 0, kMax / 1000) * 1000);
    std::string value;
    if (!Lookup(key, value))
        return fallback;
    std::string_view number = value;
    int64_t factor = 1000;
    // Lookup returned a non-empty string, so back() is valid. Only ASCII capitals are folded here.
    switch (value.back() >= 'A' && value.back() <= 'Z' ? value.back() + ('a' - 'A') : value.back()) {
    case 's':
        break;
    case 'm':
        factor = 60'000;
        break;
    case 'h':
        factor = 3'600'000;
        break;
    case 'd':
        factor = 86'400'000;
        break;
    default:
        // Any other final character, such as a digit, leaves the whole string for ParseNumber. A
        // final letter other than s, m, h or d then fails there.
        factor = 0;
    }
    if (factor != 0)
        number = VlTrim(number.substr(0, number.size() - 1));
    else
        factor = 1000;
    int64_t count = 0;
    // count is at most 2147483647 and factor at most 86400000, so their product fits in int64_t
    // before the range check.
    if (!ParseNumber(number, count) || count * factor > kMax)
        return fallback;
    return static_cast<uint32_t>(count * factor);
}

// Tries each level from lvDebug through lvFatal against its option name, ignoring ASCII case. The
// first match wins.
TVlLevel TVlLookupTable::GetLevelValue(std::string_view key, TVlLevel defaultValue) const {
    std::string value;
    if (Lookup(key, value))
        for (int level = lvDebug; level <= lvFatal; ++level)
            if (SameTextAscii(value, LevelOptionName(static_cast<TVlLevel>(level))))
                return static_cast<TVlLevel>(level);
    return defaultValue;
}

// Uses the same scan as GetLevelValue, over frNone through frMonthly.
TVlFileRotate TVlLookupTable::GetRotateValue(std::string_view key, TVlFileRotate defaultValue) const {
    std::string value;
    if (Lookup(key, value))
        for (int rotate = frNone; rotate <= frMonthly; ++rotate)
            if (SameTextAscii(value, FileRotateOptionName(static_cast<TVlFileRotate>(rotate))))
                return static_cast<TVlFileRotate>(rotate);
    return defaultValue;
}

// Requires a case-sensitive 0x, &H or $ prefix followed by 5 to 8 hex digits (3 or 4 bytes). With
// 4 bytes the first is dropped. The first remaining byte goes to the low byte of the result:
// "$FF8000" gives 0x0080FF, and "0x11223344" gives 0x443322.
TVlColor TVlLookupTable::GetColorValue(std::string_view key, TVlColor defaultValue) const {
    std::string value;
    if (!Lookup(key, value))
        return defaultValue;
    std::string_view digits = value;
    if (digits.starts_with("0x") || digits.starts_with("&H"))
        digits.remove_prefix(2);
    else if (digits.starts_with("$"))
        digits.remove_prefix(1);
    else
        return defaultValue;
    std::array<uint8_t, 4> bytes{};
    // Rounds the digit count up to whole bytes: 5 or 6 digits give 3, and 7 or 8 give 4.
    const size_t count = (digits.size() + 1) / 2;
    if (count != 3 && count != 4)
        return defaultValue;
    for (size_t i = 0; i < digits.size(); ++i) {
        const int nibble = HexValue(digits[i]);
        if (nibble < 0)
            return defaultValue;
        // Even positions fill the high nibble of byte i / 2 and odd positions fill its low nibble.
        bytes[i / 2] = static_cast<uint8_t>(bytes[i / 2] | (i % 2 == 0 ? nibble << 4 : nibble));
    }
    // An odd digit count reads as if a "0" followed the last digit.
    const uint8_t* rgb = bytes.data() + (count - 3);
    return static_cast<TVlColor>(rgb[0]) | (static_cast<TVlColor>(rgb[1]) << 8) |
           (static_cast<TVlColor>(rgb[2]) << 16);
}

// Copies the trimmed value's bytes into a buffer of exactly size bytes. Longer values are cut and
// shorter ones are zero-filled.
TVlBytes TVlLookupTable::GetBytesValue(std::string_view key, size_t size,
                                       const TVlBytes& defaultValue) const {
    std::string value;
    if (!Lookup(key, value))
        return defaultValue;
    TVlBytes bytes(size, 0);
    std::copy_n(value.begin(), std::min(size, value.size()), bytes.begin());
    return bytes;
}

// Each accessor holds FLock for its single call only, so Contains followed by Get is two separate
// locked steps.
void TVlProtocolVariables::Put(std::string_view key, std::string_view value) {
    std::lock_guard lock(FLock);
    FItems.Put(key, value);
}

bool TVlProtocolVariables::Add(std::string_view key, std::string_view value) {
    std::lock_guard lock(FLock);
    return FItems.Add(key, value);
}

std::string TVlProtocolVariables::Get(std::string_view key) const {
    std::lock_guard lock(FLock);
    return FItems.Get(key);
}

bool TVlProtocolVariables::Remove(std::string_view key) {
    std::lock_guard lock(FLock);
    return FItems.Remove(key);
}

bool TVlProtocolVariables::Contains(std::string_view key) const {
    std::lock_guard lock(FLock);
    return FItems.Contains(key);
}

void TVlProtocolVariables::Clear() {
    std::lock_guard lock(FLock);
    FItems.Clear();
}

size_t TVlProtocolVariables::Count() const {
    std::lock_guard lock(FLock);
    return FItems.Count();
}

// Replaces every $key$ with its value, one variable at a time in hash iteration order. The lock is
// held throughout because Restart and Next move the hash's single shared cursor. Matching against
// the stored key is case-sensitive. Each pass works on the output of earlier passes, so a value
// containing $other$ is expanded only if other comes later. Within a pass the search resumes after
// each replacement, so a value containing its own pattern is not expanded again.
std::string TVlProtocolVariables::Expand(std::string_view connections) {
    std::lock_guard lock(FLock);
    std::string text(connections);
    FItems.Restart();
    while (FItems.Next()) {
        const std::string pattern = "$" + FItems.CurrentKey() + "$";
        const std::string& replacement = FItems.CurrentValue();
        std::string result;
        size_t at = 0;
        size_t found = 0;
        while ((found = text.find(pattern, at)) != std::string::npos) {
            result.append(text, at, found - at);
            result += replacement;
            at = found + pattern.size();
        }
        result.append(text, at, std::string::npos);
        text = std::move(result);
    }
    return text;
}

} // namespace varlo
