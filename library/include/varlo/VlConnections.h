// Connections strings and option values: the one definition of their syntax.
//
// A connections string names protocols with their option text, for example
// `file(filename="log.vlg", append="true"), tcp()`. The connections parser splits it
// into protocols, the options parser splits an option text into key/value pairs, and
// the connections builder writes strings that the two read back exactly: every value
// written by the builder, whatever it holds, parses back to itself. The lookup table
// stores option (and configuration) values as text and reads them typed; a value that
// does not match its type gives the caller's default and never raises.
//
// Parsers raise EVarloError with the texts of the format; callbacks already made stay
// made. The parsers, builder and lookup table are used by one thread at a time; the
// variables table locks itself.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "varlo/VlContainers.h"
#include "varlo/VlEnums.h"
#include "varlo/VlTypes.h"

namespace varlo {

// The text without the characters up to code 32 at both ends.
std::string_view VlTrim(std::string_view text) noexcept;

class TVlConnectionsParser;
class TVlOptionsParser;

// Protocol name (lower-cased, trimmed) and its trimmed option text.
using TVlConnectionsParserEvent = std::function<void(
    TVlConnectionsParser& sender, const std::string& protocol, const std::string& options)>;
// Protocol name as given, key (lower-cased, trimmed) and value (quotes removed).
using TVlOptionsParserEvent = std::function<void(TVlOptionsParser& sender, const std::string& protocol,
                                                 const std::string& key, const std::string& value)>;

class TVlConnectionsParser {
public:
    // An empty or blank string reports nothing. Errors: Missing "(" / Missing ")" at
    // position n (1-based, in the trimmed string), Quoted values not closed at protocol "x".
    void Parse(std::string_view connections, const TVlConnectionsParserEvent& callback);
};

class TVlOptionsParser {
public:
    // Options are separated by commas outside double quotes. In a value a double quote
    // switches quoting and is dropped, two in a row give one; a value made of two double
    // quotes alone is empty. Blanks at the ends of a value are dropped unless quoted.
    // Errors: Missing "=" at "x" protocol, Quoted value not closed at protocol "x".
    void Parse(std::string_view protocol, std::string_view options, const TVlOptionsParserEvent& callback);
};

// Writes connections strings: name(key="value", key="value"), name().
class TVlConnectionsBuilder {
public:
    TVlConnectionsBuilder();

    void Clear();
    void BeginProtocol(std::string_view name);
    void EndProtocol();

    // Every value is written between double quotes with its double quotes doubled.
    void AddOption(std::string_view key, std::string_view value);
    void AddOption(std::string_view key, const char* value) { AddOption(key, std::string_view(value)); }
    void AddOption(std::string_view key, bool value);
    // Integers in decimal (bool arguments take the overload above).
    template <std::integral T> void AddOption(std::string_view key, T value) {
        AddOption(key, std::string_view(std::to_string(value)));
    }
    void AddOption(std::string_view key, TVlLevel value);
    void AddOption(std::string_view key, TVlFileRotate value);

    const std::string& Connections() const { return FBuilder.Text(); }

private:
    TVlStringBuilder FBuilder;
    bool FHasOptions = false;
};

// Option values by key (ignoring case), read typed. A key that is absent or whose
// value is blank gives the default; defaults of sizes are in kilobytes and of time
// spans in seconds, and are converted like a value without unit.
class TVlLookupTable {
public:
    // Replaces the value (the key keeps its first spelling).
    void Put(std::string_view key, std::string_view value) { FItems.Put(key, value); }
    // Only when the key is absent; true when added.
    bool Add(std::string_view key, std::string_view value) { return FItems.Add(key, value); }
    bool Remove(std::string_view key) { return FItems.Remove(key); }
    void Clear() { FItems.Clear(); }
    bool Contains(std::string_view key) const { return FItems.Contains(key); }
    size_t Count() const { return FItems.Count(); }
    TVlStringHash& Items() { return FItems; }

    // The stored value as it is (not trimmed).
    std::string GetStringValue(std::string_view key, std::string_view defaultValue) const;
    // "true", "1", "yes" (any case) are true; any other text is false.
    bool GetBooleanValue(std::string_view key, bool defaultValue) const;
    // Digits only, within the signed 32-bit range.
    int32_t GetIntegerValue(std::string_view key, int32_t defaultValue) const;
    // Bytes: digits and an optional unit kb (also without unit), mb or gb.
    int64_t GetSizeValue(std::string_view key, int64_t defaultKb) const;
    // Milliseconds: digits and an optional unit letter s (also without unit), m, h or d.
    // A result beyond 32 bits gives the default.
    uint32_t GetTimespanValue(std::string_view key, int64_t defaultSeconds) const;
    // The lower-case names of the builder (debug ... fatal), any case.
    TVlLevel GetLevelValue(std::string_view key, TVlLevel defaultValue) const;
    TVlFileRotate GetRotateValue(std::string_view key, TVlFileRotate defaultValue) const;
    // "0x", "&H" or "$" and hex digits of RRGGBB or AARRGGBB (alpha ignored).
    TVlColor GetColorValue(std::string_view key, TVlColor defaultValue) const;
    // The trimmed text's bytes, cut or padded with zero bytes to size.
    TVlBytes GetBytesValue(std::string_view key, size_t size, const TVlBytes& defaultValue = {}) const;

    // The size conversion alone: bytes of text, or defaultKb * 1024 when it doesn't match.
    static int64_t SizeToLong(std::string_view text, int64_t defaultKb);
    // The integer conversion alone (the form of GetIntegerValue); false when it doesn't match.
    static bool ParseInteger(std::string_view text, int32_t& value) noexcept;

private:
    // The trimmed value, or nothing when absent or blank.
    bool Lookup(std::string_view key, std::string& value) const;

    TVlStringHash FItems;
};

// Variables that a connections string refers to as $name$. Every operation locks.
class TVlProtocolVariables {
public:
    void Put(std::string_view key, std::string_view value);
    bool Add(std::string_view key, std::string_view value);
    // Empty when absent.
    std::string Get(std::string_view key) const;
    bool Remove(std::string_view key);
    bool Contains(std::string_view key) const;
    void Clear();
    size_t Count() const;
    // Replaces every $key$ (the key as first stored, matched case-sensitively) by its
    // value, variable after variable, without rescanning what was inserted.
    std::string Expand(std::string_view connections);

private:
    mutable std::mutex FLock;
    TVlStringHash FItems; // guarded by FLock
};

} // namespace varlo
