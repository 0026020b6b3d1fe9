/*
 * Exercises the parser that splits a connections string into protocols, the parser that splits a
 * protocol's options into key and value pairs, the builder that writes such strings, the
 * case-insensitive lookup table that turns option text into typed values, and the expansion of
 * protocol variables. The two parse helpers turn parser callbacks into one string each. They add
 * the exception text after a "!", so a case shows both what was reported before the error and the
 * error itself. ParseAll nests the options parser inside each connections callback, which lets the
 * round-trip test compare whole protocol and option structures. The lookup table tests pin down
 * the accepted number, size, time, level, rotation, colour and byte formats, and the default
 * returned for everything that is rejected.
 */
#include "varlo/VlConnections.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace varlo;

namespace {

// "name[options];name[options]", then "!message" when parsing raised.
std::string ParseConnections(std::string_view text) {
    // Callbacks append here in the order the parser reports protocols, so entries reported before
    // an exception stay in the result.
    std::string result;
    TVlConnectionsParser parser;
    try {
        parser.Parse(text,
                     [&](TVlConnectionsParser& sender, const std::string& name, const std::string& options) {
                         // The parser passes itself as the sender, and the check confirms it is
                         // the same object the caller created.
                         EXPECT_EQ(&sender, &parser);
                         result += name + "[" + options + "];";
                     });
    } catch (const EVarloError& e) {
        // Only EVarloError is caught here; any other exception fails the test instead of becoming
        // part of the result.
        result += std::string("!") + e.what();
    }
    return result;
}

// "key{value};key{value}", then "!message" when parsing raised.
std::string ParseOptions(std::string_view protocol, std::string_view text) {
    std::string result;
    TVlOptionsParser parser;
    try {
        parser.Parse(protocol, text,
                     [&](TVlOptionsParser&, const std::string& name, const std::string& key,
                         const std::string& value) {
                         // The options parser passes the protocol on unchanged as the name, even
                         // when its case differs, as the "File" check further down expects.
                         EXPECT_EQ(name, protocol);
                         result += key + "{" + value + "};";
                     });
    } catch (const EVarloError& e) {
        result += std::string("!") + e.what();
    }
    return result;
}

using TOptions = std::vector<std::pair<std::string, std::string>>;
using TProtocols = std::vector<std::pair<std::string, TOptions>>;

// Both parsers, as the core runs them.
TProtocols ParseAll(std::string_view connections) {
    TProtocols protocols;
    // Each protocol's options are parsed while the connections parser is still inside its
    // callback, so an error from either parser leaves ParseAll uncaught.
    TVlConnectionsParser().Parse(
        connections, [&](TVlConnectionsParser&, const std::string& name, const std::string& options) {
            TOptions pairs;
            TVlOptionsParser().Parse(name, options,
                                     [&](TVlOptionsParser&, const std::string&, const std::string& key,
                                         const std::string& value) { pairs.emplace_back(key, value); });
            // Protocols and options are kept in callback order, so comparing TProtocols also
            // checks both orders.
            protocols.emplace_back(name, pairs);
        });
    return protocols;
}

} // namespace

TEST(ConnectionsParser, SplitsProtocolsAndReportsErrorsWithPositions) {
    // Names come out lower-cased while options pass through raw, with their quotes and doubled
    // quotes left in. Error positions are one past the end of the text once outer blanks are
    // dropped: "  file(a=1  " becomes "file(a=1", which has 8 characters, so the missing ")" is
    // reported at 9. An unclosed quote names the protocol in lower case.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {" \t\r\n ", ""},
        {"pipe(reconnect=true, reconnect.interval=1s)", "pipe[reconnect=true, reconnect.interval=1s];"},
        {"  File ( a=1 ),TCP()  ", "file[a=1];tcp[];"},
        {"file() tcp()", "file[];tcp[];"},
        // A blank before the comma makes the comma part of the next name.
        {"file() , tcp()", "file[];, tcp[];"},
        {"file(caption=\"a) b\", x=\"\")", "file[caption=\"a) b\", x=\"\"];"},
        {"file(c=\"say \"\"hi)\"\" now\")", "file[c=\"say \"\"hi)\"\" now\"];"},
        {"file(c=x\"\")", "file[c=x\"\"];"},
        {"file", "!Missing \"(\" at position 5"},
        {"file(", "!Missing \")\" at position 6"},
        {"  file(a=1  ", "!Missing \")\" at position 9"},
        {"file(), tcp", "file[];!Missing \"(\" at position 12"},
        {"File(a=\"x)", "!Quoted values not closed at protocol \"file\""},
        {"file(), TCP (a=\"x\"\")", "file[];!Quoted values not closed at protocol \"tcp\""},
    };
    // The input is streamed into each failure message so that a failing row names itself.
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(ParseConnections(input), expected) << input;
}

TEST(OptionsParser, SplitsKeysAndValuesAndRemovesQuotes) {
    // Keys are lower-cased, and the value is everything after the first "=". In the value, a
    // doubled quote becomes one quote and quoted parts join the unquoted text around them. For
    // example, a"b,c"d gives ab,cd, because the comma inside the quotes is not a separator. A
    // trailing comma adds nothing, and a missing "=" names the protocol in lower case.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"   ", ""},
        {"reconnect=true, reconnect.interval=1s", "reconnect{true};reconnect.interval{1s};"},
        {" Key = value ,Other=x", "key{value};other{x};"},
        {"filename=a=b", "filename{a=b};"},
        {"caption=\"a, b) c\"", "caption{a, b) c};"},
        {"caption=\"say \"\"hi\"\"\"", "caption{say \"hi\"};"},
        {"caption=a\"\"b", "caption{a\"b};"},
        {"caption=a\"b,c\"d, x=1", "caption{ab,cd};x{1};"},
        {"caption=\"\"", "caption{};"},
        {"caption=", "caption{};"},
        {"a=, b=1", "a{};b{1};"},
        {"a=1,", "a{1};"},
        // Two quotes right after the equals sign are an empty quoted part.
        {"caption=\"\"abc", "caption{abc};"},
        {"caption=\"\"\"\"", "caption{\"};"},
        {"caption=\"\"\"\"abc", "caption{\"abc};"},
        // Blanks outside quotes are trimmed, blanks inside them kept.
        {"caption=  plain  ", "caption{plain};"},
        {"caption=\"  padded  \"", "caption{  padded  };"},
        {"caption= \" x\"  , y=2", "caption{ x};y{2};"},
        {"caption=\"\"\"x\"", "caption{\"x};"},
        {"novalue", "!Missing \"=\" at \"file\" protocol"},
        {"a=1, b", "a{1};!Missing \"=\" at \"file\" protocol"},
        {"caption=\"open", "!Quoted value not closed at protocol \"file\""},
        {"caption=\"\"\"", "!Quoted value not closed at protocol \"file\""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(ParseOptions("file", input), expected) << input;
    // The protocol name is lower-cased in messages and passed on as given.
    EXPECT_EQ(ParseOptions("File", "x"), "!Missing \"=\" at \"file\" protocol");
    EXPECT_EQ(ParseOptions("File", "x=1"), "x{1};");
}

TEST(ConnectionsBuilder, WritesQuotedOptionsSeparatedByCommaAndBlank) {
    // Every value is written in quotes, including booleans, numbers and empty strings, and any
    // quote inside a value is doubled. Options and protocols are both separated by a comma and a
    // blank.
    TVlConnectionsBuilder builder;
    builder.BeginProtocol("file");
    builder.AddOption("filename", "C:\\logs\\a \"b\".vlg");
    builder.AddOption("append", true);
    builder.AddOption("encrypt", false);
    builder.AddOption("maxparts", 5);
    // A value above 32 bits is written in full, so the int64_t overload does not truncate.
    builder.AddOption("buffer", int64_t{3000000000});
    // lvControl is written as "unknown". The level test below shows that reading "unknown" back
    // gives the default, not lvControl.
    builder.AddOption("level", lvControl);
    builder.AddOption("backlog.flushon", lvWarning);
    builder.AddOption("rotate", frDaily);
    // An empty string is still written, as caption="", rather than being dropped.
    builder.AddOption("caption", std::string());
    builder.EndProtocol();
    builder.BeginProtocol("tcp");
    // A protocol with no options is written with empty parentheses.
    builder.EndProtocol();
    EXPECT_EQ(builder.Connections(),
              "file(filename=\"C:\\logs\\a \"\"b\"\".vlg\", append=\"true\", encrypt=\"false\", "
              "maxparts=\"5\", buffer=\"3000000000\", level=\"unknown\", "
              "backlog.flushon=\"warning\", rotate=\"daily\", caption=\"\"), tcp()");
    // Clear drops all text, so the next protocol starts the string without a leading separator.
    builder.Clear();
    builder.BeginProtocol("pipe");
    builder.AddOption("reconnect", "true");
    builder.EndProtocol();
    EXPECT_EQ(builder.Connections(), "pipe(reconnect=\"true\")");
}

TEST(ConnectionsBuilder, EveryValueParsesBackToItself) {
    // The values clash with the syntax of both parsers: blanks that unquoted values would trim,
    // lone and doubled quotes, commas, parentheses, an equals sign, and a fragment that looks like
    // the start of another protocol.
    const std::string values[] = {
        "",
        " ",
        "  lead",
        "trail  ",
        "\t tab \t",
        "\"",
        "\"\"",
        "\"\"\"",
        "\"abc",
        "abc\"",
        "\"a\"",
        "\" x \"",
        "\"\" y",
        "a\"\"b",
        "a,b",
        "a)b",
        "(x)",
        "\"\")",
        "\",\"",
        "x=y, z=w",
        ") , tcp(a=\"",
        "$var$",
        "\xC3\xA4\xE2\x82\xAC",
        "1s",
        "\"\"abc",
        " \"quoted\" ",
        "\")\"",
    };
    // A fresh builder for each value, with a second protocol written after it, checks that the
    // value neither swallows nor spills into the text that follows.
    for (const auto& value : values) {
        TVlConnectionsBuilder builder;
        builder.BeginProtocol("file");
        builder.AddOption("first", value);
        builder.AddOption("second", value);
        builder.EndProtocol();
        builder.BeginProtocol("tcp");
        builder.AddOption("k", "after");
        builder.EndProtocol();
        const TProtocols expected{{"file", {{"first", value}, {"second", value}}}, {"tcp", {{"k", "after"}}}};
        TProtocols parsed;
        // ASSERT_NO_THROW returns from the whole test at the first value whose output fails to
        // parse, so the values after it are not checked.
        ASSERT_NO_THROW(parsed = ParseAll(builder.Connections())) << builder.Connections();
        EXPECT_EQ(parsed, expected) << "value [" << value << "] written as " << builder.Connections();
    }
}

TEST(LookupTable, PutAddRemoveAndKeysIgnoringCase) {
    // Put on an existing key replaces only the value; the key keeps the spelling it was first
    // stored with.
    TVlLookupTable table;
    table.Put("FileName", "a.vlg");
    table.Put("filename", "b.vlg");
    // Add refuses a key that is already present in any case, and the stored value stays "b.vlg".
    EXPECT_FALSE(table.Add("FILENAME", "c.vlg"));
    EXPECT_TRUE(table.Add("level", "debug"));
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.GetStringValue("FILENAME", "x"), "b.vlg");
    // Restart resets the table's iteration, and each Next moves to the following item, returning
    // false at the end.
    table.Items().Restart();
    ASSERT_TRUE(table.Items().Next());
    std::vector<std::string> keys{table.Items().CurrentKey()};
    ASSERT_TRUE(table.Items().Next());
    keys.push_back(table.Items().CurrentKey());
    // The spelling "FileName", stored first, survives the Put with "filename". The order of the
    // two keys is not assumed.
    EXPECT_NE(std::find(keys.begin(), keys.end(), "FileName"), keys.end());
    EXPECT_TRUE(table.Remove("LEVEL"));
    EXPECT_FALSE(table.Contains("level"));
    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.GetStringValue("filename", "x"), "x");
}

TEST(LookupTable, StringsAndBooleans) {
    TVlLookupTable table;
    // Strings are returned untrimmed, but an empty stored value counts as missing and gives the
    // default.
    table.Put("caption", "  kept as stored ");
    table.Put("empty", "");
    EXPECT_EQ(table.GetStringValue("caption", "d"), "  kept as stored ");
    EXPECT_EQ(table.GetStringValue("empty", "d"), "d");
    EXPECT_EQ(table.GetStringValue("absent", "d"), "d");

    // "true", "yes" and "1" are true in any case and with outer blanks. Any other text, "on"
    // included, gives false rather than the default. Each default is the opposite of the expected
    // result, so returning the default would fail the case.
    const std::pair<const char*, bool> booleans[] = {{"true", true}, {"Yes", true},   {"TRUE", true},
                                                     {"1", true},    {" yes ", true}, {"on", false},
                                                     {"0", false},   {"no", false},   {"false", false}};
    for (const auto& [text, expected] : booleans) {
        table.Put("b", text);
        EXPECT_EQ(table.GetBooleanValue("b", !expected), expected) << text;
    }
    // A missing or empty value gives the default.
    EXPECT_TRUE(table.GetBooleanValue("absent", true));
    EXPECT_TRUE(table.GetBooleanValue("empty", true));
}

struct NumberCase {
    const char* text;
    int64_t expected;
};

TEST(LookupTable, IntegersAreUnsignedDigitsWithin32Bits) {
    // Only plain decimal digits with optional outer blanks are accepted, up to 2147483647. A sign,
    // an inner blank, a hex prefix, a trailing letter or 2147483648 gives the default -5.
    const NumberCase cases[] = {{"42", 42},         {" 7 ", 7},  {"007", 7}, {"2147483647", 2147483647},
                                {"2147483648", -5}, {"+42", -5}, {"-1", -5}, {"7a", -5},
                                {"4 2", -5},        {"0x10", -5}};
    TVlLookupTable table;
    for (const auto& c : cases) {
        table.Put("n", c.text);
        EXPECT_EQ(table.GetIntegerValue("n", -5), c.expected) << c.text;
    }
    EXPECT_EQ(table.GetIntegerValue("absent", -5), -5);
}

TEST(LookupTable, SizesInBytesWithKilobytesAsTheDefaultUnit) {
    // A bare number counts as kilobytes: 512 gives 512 * 1024 = 524288. The units kb, mb and gb,
    // in any case and with or without a blank, multiply by 2^10, 2^20 and 2^30. The default 7 is
    // also in kilobytes, so rejected text yields 7 * 1024. The number must fit in 2147483647, but
    // the product may go beyond it, as 2147483647gb shows.
    const NumberCase cases[] = {
        {"512", 524288},
        {"1 MB", 1048576},
        {"1mb", 1048576},
        {"3 kb", 3072},
        {"3KB", 3072},
        {"2gb", 2147483648LL},
        {"2147483647gb", 2147483647LL << 30},
        {" 4 ", 4096},
        {"0", 0},
        {"1.5mb", 7 * 1024},
        {"-1", 7 * 1024},
        {"mb", 7 * 1024},
        {"1 m", 7 * 1024},
        {"1 tb", 7 * 1024},
        {"2147483648", 7 * 1024},
        {"1 mb x", 7 * 1024},
    };
    TVlLookupTable table;
    for (const auto& c : cases) {
        table.Put("size", c.text);
        EXPECT_EQ(table.GetSizeValue("size", 7), c.expected) << c.text;
        // The static SizeToLong is expected to give the same result as GetSizeValue for every
        // text.
        EXPECT_EQ(TVlLookupTable::SizeToLong(c.text, 7), c.expected) << c.text;
    }
    // A missing key gives the default, scaled the same way: 2048 becomes 2048 * 1024.
    EXPECT_EQ(table.GetSizeValue("absent", 2048), 2048 * 1024);
}

TEST(LookupTable, TimeSpansInMillisecondsWithSecondsAsTheDefaultUnit) {
    // A bare number counts as seconds, and the suffixes s, m, h and d are accepted in any case.
    // Text with ms, fractions, signs, w or inner blanks gives the default, 9 * 1000 = 9000. 49d,
    // which is 4233600000 ms, is accepted, while 50d, which is 4320000000, is rejected. That fits
    // a limit of 2^32 - 1 = 4294967295.
    const NumberCase cases[] = {
        {"1", 1000},           {"1s", 1000},  {"2 m", 120000}, {"3H", 10800000}, {"1d", 86400000},
        {"49d", 4233600000LL}, {"0", 0},      {"500ms", 9000}, {"1.5s", 9000},   {"-1", 9000},
        {"s", 9000},           {"50d", 9000}, {"5w", 9000},    {"1 2s", 9000},
    };
    TVlLookupTable table;
    for (const auto& c : cases) {
        table.Put("span", c.text);
        EXPECT_EQ(table.GetTimespanValue("span", 9), c.expected) << c.text;
    }
    // The default of 1 is also converted, into 1000 ms.
    EXPECT_EQ(table.GetTimespanValue("absent", 1), 1000u);
}

TEST(LookupTable, LevelsRotationsColoursAndBytes) {
    TVlLookupTable table;
    // Level names are matched ignoring case. "unknown", "control" and unrecognised text all give
    // the default.
    const std::pair<const char*, TVlLevel> levels[] = {{"Warning", lvWarning}, {"FATAL", lvFatal},
                                                       {"debug", lvDebug},     {"unknown", lvMessage},
                                                       {"loud", lvMessage},    {"control", lvMessage}};
    for (const auto& [text, expected] : levels) {
        table.Put("level", text);
        EXPECT_EQ(table.GetLevelValue("level", lvMessage), expected) << text;
    }
    // "yearly" is not a rotation name, so it gives the default, frWeekly.
    const std::pair<const char*, TVlFileRotate> rotations[] = {{"Daily", frDaily},
                                                               {"monthly", frMonthly},
                                                               {"HOURLY", frHourly},
                                                               {"none", frNone},
                                                               {"yearly", frWeekly}};
    for (const auto& [text, expected] : rotations) {
        table.Put("rotate", text);
        EXPECT_EQ(table.GetRotateValue("rotate", frWeekly), expected) << text;
    }

    // Only the prefixes "0x", "&H" and "$", in exactly that case, are accepted, with hex digits in
    // any case. The text's byte order is reversed: 0x123456 gives 0x563412. An eight-digit value
    // drops its first two digits. Four, ten or no digits, a bad digit, "0X", "&h" or no prefix
    // give the default.
    const std::pair<const char*, TVlColor> colours[] = {
        {"0xFF0000", 0x0000FF}, {"0x12FF0000", 0x0000FF}, {"0xff0000", 0x0000FF}, {"&H00FF00", 0x00FF00},
        {"$0000FF", 0xFF0000},  {"0x123456", 0x563412},   {"0xFFF00", 0x00F0FF},  {"0XFF0000", 0xABCDEF},
        {"&hFF0000", 0xABCDEF}, {"FF0000", 0xABCDEF},     {"0xFF00", 0xABCDEF},   {"0x1234567890", 0xABCDEF},
        {"0xGG0000", 0xABCDEF}, {"0x", 0xABCDEF},
    };
    for (const auto& [text, expected] : colours) {
        table.Put("color", text);
        EXPECT_EQ(table.GetColorValue("color", 0xABCDEF), expected) << text;
    }

    // The text's characters become the bytes. They are cut to 16 or, as "abcd" shows, padded with
    // zeros up to 16. A missing key returns the given default as it is, two bytes long.
    table.Put("key", "0123456789abcdefXYZW");
    EXPECT_EQ(table.GetBytesValue("key", 16),
              TVlBytes({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'}));
    table.Put("key", "abcd");
    EXPECT_EQ(table.GetBytesValue("key", 16),
              TVlBytes({'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(table.GetBytesValue("absent", 16, {1, 2}), TVlBytes({1, 2}));
}

TEST(ProtocolVariables, ExpandReplacesCaseSensitiveReferencesWithoutRescanning) {
    // A $name$ reference is replaced only when its spelling matches the stored key exactly. The
    // inserted text is not scanned again, so "$self$" expands once to "$self$$self$" and stops
    // there.
    TVlProtocolVariables variables;
    variables.Put("logdir", "/var/log/app");
    variables.Put("self", "$self$$self$");
    EXPECT_EQ(variables.Expand("file(filename=\"$logdir$/a.vlg\"), text(filename=\"$logdir$/b.txt\"), "
                               "tcp(caption=\"$LogDir$ $self$\")"),
              "file(filename=\"/var/log/app/a.vlg\"), text(filename=\"/var/log/app/b.txt\"), "
              "tcp(caption=\"$LogDir$ $self$$self$\")");
    // A name without a closing "$" is left as written.
    EXPECT_EQ(variables.Expand("logdir $logdir"), "logdir $logdir");
}

TEST(ProtocolVariables, TableOperationsIgnoreCase) {
    // Lookups ignore case, but Expand matches only the spelling the key was first stored with.
    TVlProtocolVariables variables;
    variables.Put("LogDir", "/a");
    EXPECT_FALSE(variables.Add("logdir", "/b"));
    EXPECT_EQ(variables.Get("LOGDIR"), "/a");
    variables.Put("logdir", "/c");
    // The key keeps its first spelling, which is the one references must use.
    EXPECT_EQ(variables.Expand("$LogDir$ $logdir$"), "/c $logdir$");
    EXPECT_TRUE(variables.Contains("logDIR"));
    // A missing variable reads as an empty string.
    EXPECT_EQ(variables.Get("missing"), "");
    EXPECT_TRUE(variables.Add("x", "1"));
    EXPECT_EQ(variables.Count(), 2u);
    EXPECT_TRUE(variables.Remove("X"));
    EXPECT_FALSE(variables.Remove("X"));
    variables.Clear();
    EXPECT_EQ(variables.Count(), 0u);
    // After Clear, no reference is replaced.
    EXPECT_EQ(variables.Expand("$LogDir$"), "$LogDir$");
}
