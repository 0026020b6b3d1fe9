/*
 * Tests the text formatter, which turns a log entry into one CRLF-terminated line. The pattern
 * mixes literal text with %name% tokens, each of which can carry a width after a comma and options
 * in braces. The fixture fixes invariant format settings, and every line it compiles is checked
 * against Compile's returned size. Tables cover each token, padding by characters, line breaks
 * folded to blanks, indentation driven by enter and leave entries, packets that produce nothing,
 * and timestamps compared with FormatDateTime. The timestamp checks include values no date can
 * show and 300000 random values for rounding. The last two tests drive the token factory and the
 * pattern parser directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlTextFormatter.h"

using namespace varlo;

namespace {

// Every field is fixed, so expected lines are constants. The color 0x00332211 prints as $112233,
// its bytes read from low to high. The level is always warning, whatever type is passed.
TVlPacketRef<TVlLogEntry> MakeEntry(std::string_view title = "Disk full", TVlLogEntryType type = ltWarning) {
    auto entry = MakePacket<TVlLogEntry>();
    entry->SetTimestamp(EncodeDateTime(2026, 12, 15, 10, 20, 30, 45));
    entry->SetLevel(lvWarning);
    entry->SetTitle(title);
    entry->SetAppName("App");
    entry->SetSessionName("Main");
    entry->SetHostName("host");
    entry->SetColor(0x00332211u);
    entry->SetThreadId(42);
    entry->SetProcessId(7);
    entry->SetLogEntryType(type);
    entry->SetViewerId(viTitle);
    return entry;
}

// A formatter with fixed settings, so the lines don't depend on the machine's locale.
class TextFormatterTest : public ::testing::Test {
protected:
    TextFormatterTest() { FFormatter.SetFormatSettings(TVlFormatSettings::Invariant()); }

    std::string Line(const TVlPacket& packet) {
        // Compile returns the byte count of the line it built, and the check ties that count to
        // Line().
        const int64_t size = FFormatter.Compile(packet);
        EXPECT_EQ(size, static_cast<int64_t>(FFormatter.Line().size()));
        return FFormatter.Line();
    }
    std::string Line(std::string_view pattern, const TVlPacket& packet) {
        FFormatter.SetPattern(pattern);
        return Line(packet);
    }

    TVlTextFormatter FFormatter;
};

TEST_F(TextFormatterTest, DefaultPatternWritesTimestampLevelAndTitle) {
    EXPECT_EQ(Line(*MakeEntry()), "[2026-12-15 10:20:30.045] Warning: Disk full\r\n");
}

struct TPatternCase {
    const char* Pattern;
    const char* Expected;
};

// Token names ignore case, and the pattern is trimmed. A width pads but never cuts, and a
// non-numeric width is ignored. A width placed after the braces leaves the whole token as literal
// text. Unknown tokens, "%%" and lone percent signs pass through unchanged.
TEST_F(TextFormatterTest, EveryTokenExpandsToItsField) {
    const TPatternCase cases[] = {
        {"%appname%", "App"},
        {"%session%", "Main"},
        {"%hostname%", "host"},
        {"%title%", "Disk full"},
        {"%level%", "Warning"},
        {"%color%", "$112233"},
        {"%logentrytype%", "Warning"},
        {"%viewerid%", "Title"},
        {"%thread%", "42"},
        {"%process%", "7"},
        {"%TITLE%|%Level%", "Disk full|Warning"},
        {"  <%title%>  ", "<Disk full>"}, // the pattern is trimmed
        {"%title,-12%|", "Disk full   |"},
        {"|%title,12%", "|   Disk full"},
        {"%title,3%", "Disk full"}, // never cut
        {"%title, -12 %|", "Disk full   |"},
        {"%title,x%|", "Disk full|"},
        {"%timestamp{hh:nn}%", "10:20"},
        {"%timestamp,20{hh:nn}%", "               10:20"},
        {"%timestamp{hh:nn},20%", "%timestamp{hh:nn},20%"},
        {"%timestamp{yyyy/mm/dd}%", "2026/12/15"},
        {"%unknown%", "%unknown%"},
        {"100%% sure", "100%% sure"},
        {"ends in %", "ends in %"},
        {"%title% 50%", "Disk full 50%"},
        {"a%b", "a%b"},
    };
    auto entry = MakeEntry();
    for (const auto& c : cases)
        EXPECT_EQ(Line(c.Pattern, *entry), std::string(c.Expected) + "\r\n") << c.Pattern;
}

// The bytes of whole lines: every level, UTF-8 and control characters passed through,
// line breaks in every field, long titles, and the tokens that take the general path.
TEST_F(TextFormatterTest, LineBytesTable) {
    // The 5302-character title is never truncated. Its CRLF folds to one blank.
    const std::string longTitle = std::string(300, 'L') + "\r\n" + std::string(5000, 'M');
    const std::string longLine = std::string(300, 'L') + " " + std::string(5000, 'M');
    struct TCase {
        std::string Pattern;
        std::string Title;
        std::string Expected;
    };
    // CR and LF, alone or in runs, become a single blank, in fields and in the pattern's literal
    // text alike. Other control bytes and the invalid byte 0xFF pass through. Braces on a token
    // that takes no options are ignored.
    const TCase cases[] = {
        {"[%timestamp%] %level%: %title%",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x98\x80",
         "[2026-12-15 10:20:30.045] Warning: Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"[%timestamp%] %level%: %title%", longTitle, "[2026-12-15 10:20:30.045] Warning: " + longLine},
        {"%title%", "\r\n", " "},
        {"%title%", "", ""},
        {"%title%", "tab\there\x01\x0B\x0C\x0E\xFF", "tab\there\x01\x0B\x0C\x0E\xFF"},
        {"%title%", "sixteen chars!!\n", "sixteen chars!! "},
        {"%title%", "\n" + std::string(31, 'a') + "\r", " " + std::string(31, 'a') + " "},
        {"%title%", std::string(16, 'b') + "\n" + std::string(15, 'c'),
         std::string(16, 'b') + " " + std::string(15, 'c')},
        {"%appname%|%session%|%hostname%|%title%", "t", "App|Main|host|t"},
        {"%thread% %process% %logentrytype% %viewerid%", "t", "42 7 Warning Title"},
        {"\xC3\xA9%title%\xC3\xA9 %% 5%", "x", "\xC3\xA9x\xC3\xA9 %% 5%"},
        {"a\r\nb %title% c\n\nd", "x", "a b x c d"},
        {"%timestamp%%timestamp%", "x", "2026-12-15 10:20:30.0452026-12-15 10:20:30.045"},
        {"%title{x}% %level,-8%|%color%", "x", "x Warning |$112233"},
        {"%timestamp{hh:nn:ss.zzz}% %title,4%", "x", "10:20:30.045    x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Line(c.Pattern, *MakeEntry(c.Title)), c.Expected + "\r\n") << c.Pattern << " / " << c.Title;

    FFormatter.SetPattern(kVlDefaultTextPattern);
    const char* const levels[] = {"Debug", "Verbose", "Message", "Warning", "Error", "Fatal", "Unknown"};
    // Indexing the names by the enum value assumes lvDebug is 0 and lvControl is 6, which prints
    // "Unknown".
    for (int level = lvDebug; level <= lvControl; ++level) {
        auto entry = MakeEntry("Processed request 1000000 in the worker pool");
        entry->SetLevel(static_cast<TVlLevel>(level));
        EXPECT_EQ(Line(*entry), std::string("[2026-12-15 10:20:30.045] ") + levels[level] +
                                    ": Processed request 1000000 in the worker pool\r\n");
    }
}

TEST_F(TextFormatterTest, WidthCountsCharactersNotBytes) {
    // "Grüße" is 5 characters but 7 bytes.
    EXPECT_EQ(Line("%title,-7%|", *MakeEntry("Gr\xC3\xBC\xC3\x9F"
                                             "e")),
              "Gr\xC3\xBC\xC3\x9F"
              "e  |\r\n");
}

TEST_F(TextFormatterTest, DefaultColorHasItsOwnName) {
    auto entry = MakeEntry();
    entry->SetColor(clDefaultColor);
    // The default color gets a name instead of a hex value.
    EXPECT_EQ(Line("%color%", *entry), "<default>\r\n");
}

TEST_F(TextFormatterTest, LineBreaksInATokenBecomeOneBlankPerRun) {
    auto entry = MakeEntry("first\r\n\r\nsecond\nthird\r");
    // "\r\n\r\n" gives one blank, and the trailing "\r" leaves a blank before the bar.
    EXPECT_EQ(Line("%title%|%appname%", *entry), "first second third |App\r\n");
    entry->SetTitle("a\n\nb");
    // "a\n\nb" folds to "a b", 3 characters, padded to 5.
    EXPECT_EQ(Line("%title,-5%|", *entry), "a b  |\r\n");
}

// Indentation adds three blanks per level in front of the title, not the level. An enter is
// printed at the outer level and then raises the level. A leave lowers the level first and is
// printed at the lower level.
TEST_F(TextFormatterTest, IndentFollowsEnterAndLeaveEntries) {
    FFormatter.SetPattern("%level%:%title%");
    FFormatter.SetIndent(true);
    EXPECT_EQ(Line(*MakeEntry("Run", ltEnterMethod)), "Warning:Run\r\n");
    EXPECT_EQ(Line(*MakeEntry("inside", ltMessage)), "Warning:   inside\r\n");
    EXPECT_EQ(Line(*MakeEntry("Nested", ltEnterMethod)), "Warning:   Nested\r\n");
    EXPECT_EQ(Line(*MakeEntry("deep", ltMessage)), "Warning:      deep\r\n");
    EXPECT_EQ(Line(*MakeEntry("Nested", ltLeaveMethod)), "Warning:   Nested\r\n");
    EXPECT_EQ(Line(*MakeEntry("Run", ltLeaveMethod)), "Warning:Run\r\n");
    // An unmatched leave never drives the level below zero.
    EXPECT_EQ(Line(*MakeEntry("Extra", ltLeaveMethod)), "Warning:Extra\r\n");
    EXPECT_EQ(Line(*MakeEntry("after", ltMessage)), "Warning:after\r\n");
}

// An enter seen while indentation is off still counts once it is turned on, so "inside" gets one
// level. Setting a pattern puts the level back to zero.
TEST_F(TextFormatterTest, IndentOffOrANewPatternResetsNesting) {
    FFormatter.SetPattern("%title%");
    EXPECT_EQ(Line(*MakeEntry("Run", ltEnterMethod)), "Run\r\n");
    EXPECT_EQ(Line(*MakeEntry("inside", ltMessage)), "inside\r\n");
    FFormatter.SetIndent(true);
    EXPECT_EQ(Line(*MakeEntry("inside", ltMessage)), "   inside\r\n");
    FFormatter.SetPattern("%title%");
    EXPECT_EQ(Line(*MakeEntry("inside", ltMessage)), "inside\r\n");
}

TEST_F(TextFormatterTest, PacketsOtherThanLogEntriesProduceNothing) {
    TVlMemoryStream stream;
    auto watch = MakePacket<TVlWatch>();
    auto command = MakePacket<TVlControlCommand>(ccClearAll);
    auto flow = MakePacket<TVlProcessFlow>(pfEnterMethod);
    auto header = MakePacket<TVlLogHeader>();
    Line(*MakeEntry()); // a line left from before must not be written again
    for (TVlPacket* packet : std::vector<TVlPacket*>{watch.Get(), command.Get(), flow.Get(), header.Get()}) {
        // Watch, control command, process flow and log header packets compile to 0 bytes, and
        // Write adds nothing for them.
        EXPECT_EQ(FFormatter.Compile(*packet), 0);
        FFormatter.Write(stream);
    }
    EXPECT_EQ(stream.Size(), 0);
}

TEST_F(TextFormatterTest, EmptyPatternGivesAnEmptyLine) {
    // A pattern of blanks trims to nothing, which leaves only the line break.
    EXPECT_EQ(Line("   ", *MakeEntry()), "\r\n");
}

TEST_F(TextFormatterTest, DefaultTimestampMatchesTheDateTimeFormatter) {
    FFormatter.SetPattern("%timestamp%");
    TVlFormatSettings settings = TVlFormatSettings::Invariant();
    settings.TimeSeparator = ".";
    // The values cover half-millisecond rounding into the next year, the top of the date range,
    // zero, just below zero and a leap day. Each is checked under both settings, because the
    // default format follows the time separator.
    const TVlDateTime values[] = {
        EncodeDateTime(2026, 12, 15, 10, 20, 30, 45),
        EncodeDateTime(2026, 12, 15, 10, 20, 30, 999),
        EncodeDateTime(2026, 12, 31, 23, 59, 59, 999) + 0.6 / 86400000.0, // rounds into the next year
        EncodeDateTime(2026, 12, 31, 23, 59, 59, 999) + 0.5 / 86400000.0,
        EncodeDateTime(2026, 12, 31, 23, 59, 59, 999) + 0.4999 / 86400000.0,
        0.0,
        2958465.0,
        2958465.99999,
        2958465.999999995, // rounds past the last millisecond of 9999
        std::nextafter(2958466.0, 0.0),
        -0.0000001,
        EncodeDateTime(2000, 2, 29, 0, 0, 0, 0),
        EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), // negative: the general path
        EncodeDateTime(9999, 12, 31, 23, 59, 59, 0),
    };
    for (const auto& s : {TVlFormatSettings::Invariant(), settings}) {
        FFormatter.SetFormatSettings(s);
        for (const TVlDateTime value : values) {
            auto entry = MakeEntry();
            entry->SetTimestamp(value);
            EXPECT_EQ(Line(*entry), FormatDateTime(kVlDefaultTimestampFormat, value, s) + "\r\n") << value;
        }
    }
}

// Times a date of years 1 to 9999 can show and times none can, through the compiled
// default pattern, the tokens' own expansion (a width) and formats given as options.
TEST_F(TextFormatterTest, ATimeNoDateShowsLeavesTheTimestampEmpty) {
    struct TTimeCase {
        TVlDateTime Value;
        bool Shown;
    };
    // NaN, the infinities, ±1e9 and one day past either end of years 1 to 9999 all leave the field
    // empty. -0.5 and the 1899 time are shown.
    const TTimeCase times[] = {
        {std::nan(""), false},
        {std::numeric_limits<double>::infinity(), false},
        {-std::numeric_limits<double>::infinity(), false},
        {1e9, false},
        {-1e9, false},
        {EncodeDate(9999, 12, 31) + 1, false},
        {EncodeDate(9999, 12, 31) + 1.5, false},
        {EncodeDate(1, 1, 1) - 1, false},
        {EncodeDate(1, 1, 1) - 1.5, false},
        {EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), true},
        {EncodeDate(1, 1, 1), true},
        {EncodeDateTime(1, 1, 1, 12, 0, 0, 0), true},
        {EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), true},
        {-0.5, true},
    };
    struct TFormatCase {
        const char* Pattern;
        std::string_view Format; // what the field holds for a time that can be shown
        const char* Empty = "";  // and for one that can't
    };
    // With width 1, an empty field is padded to a single blank, so that case expects " " instead
    // of "".
    const TFormatCase formats[] = {
        {"[%timestamp%] %title%", kVlDefaultTimestampFormat},
        {"[%timestamp,1%] %title%", kVlDefaultTimestampFormat, " "},
        {"[%timestamp{c}%] %title%", "c"},
        {"[%timestamp{hh:nn:ss.zzz}%] %title%", "hh:nn:ss.zzz"},
        {"[%timestamp{dddd d mmmm yyyy}%] %title%", "dddd d mmmm yyyy"},
        {"[%timestamp{'at' t ampm}%] %title%", "'at' t ampm"},
    };
    const TVlFormatSettings settings = TVlFormatSettings::Invariant();
    for (const TFormatCase& format : formats) {
        FFormatter.SetPattern(format.Pattern);
        for (const TTimeCase& time : times) {
            auto entry = MakeEntry();
            entry->SetTimestamp(time.Value);
            const std::string field =
                time.Shown ? FormatDateTime(format.Format, time.Value, settings) : format.Empty;
            std::string line;
            EXPECT_NO_THROW(line = Line(*entry)) << format.Pattern << " " << time.Value;
            EXPECT_EQ(line, "[" + field + "] Disk full\r\n") << format.Pattern << " " << time.Value;
            // and the next entry as ever
            EXPECT_EQ(Line(*MakeEntry()),
                      "[" + FormatDateTime(format.Format, MakeEntry()->Timestamp(), settings) +
                          "] Disk full\r\n")
                << format.Pattern;
        }
    }
    auto negative = MakeEntry();
    negative->SetTimestamp(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0));
    // The time of day of a value before day zero still reads 06:00, as it was encoded.
    EXPECT_EQ(Line("%timestamp%", *negative), "1899-12-29 06:00:00.000\r\n");
}

// The compiled default timestamp rounds the time of day as DecodeDateTime does, also
// where the milliseconds of the whole value and of its day fraction round apart.
TEST_F(TextFormatterTest, DefaultTimestampRoundsAsTheDateTimeFormatter) {
    const TVlFormatSettings settings = TVlFormatSettings::Invariant();
    std::vector<TVlDateTime> values;
    // 7 days × 6 milliseconds × 5 offsets gives 210 values, plus 2 per day around a half
    // millisecond, for 224 fixed values before the random ones.
    for (const double day : {0.0, 1.0, 45000.0, 46000.0, 46372.0, 1e6, 2958464.0}) {
        for (const double ms : {0.5, 499.5, 999.5, 1999.5, 59999.5, 86399999.5}) {
            for (const double offset : {0.0, -1e-4, 1e-4, -1e-7, 1e-7})
                values.push_back(day + (ms + offset) / 86400000.0);
        }
        // the doubles around a half millisecond
        const double half = day + 999.5 / 86400000.0;
        values.push_back(std::nextafter(half, 0.0));
        values.push_back(std::nextafter(half, 1e7));
    }
    // Times as the high-resolution clock makes them (microseconds of a day in recent
    // years) and anywhere in the fast path's range.
    std::mt19937_64 random(20261216);
    for (int i = 0; i < 150000; ++i) {
        // Days run from 43000 to 50999, and the microseconds from 0 to one short of a full day.
        const auto day = static_cast<double>(43000 + random() % 8000);
        const auto micros = static_cast<double>(random() % 86400000000ull);
        values.push_back(day + micros * (1.0 / 86400e6));
    }
    std::uniform_real_distribution<double> anywhere(0.0, 2958465.0);
    for (int i = 0; i < 150000; ++i)
        values.push_back(anywhere(random));
    FFormatter.SetPattern("%timestamp%");
    size_t differing = 0;
    auto entry = MakeEntry();
    for (const TVlDateTime value : values) {
        entry->SetTimestamp(value);
        const std::string expected = FormatDateTime(kVlDefaultTimestampFormat, value, settings) + "\r\n";
        const std::string line = Line(*entry);
        // Only the first five mismatches are printed, while the count covers every value.
        if (line != expected && ++differing <= 5)
            ADD_FAILURE() << std::setprecision(17) << value << ": " << line << " and not " << expected;
    }
    EXPECT_EQ(differing, 0u) << "of " << values.size();
}

TEST(TokenFactoryTest, SplitsNameWidthAndOptions) {
    // The width -8 and the options "hh:nn" are split off, and Value keeps the full source text.
    // Only the title token indents.
    const auto token = TVlTokenFactory::GetToken("%timestamp,-8{hh:nn}%");
    EXPECT_EQ(token->Options(), "hh:nn");
    EXPECT_EQ(token->Width(), -8);
    EXPECT_EQ(token->Value(), "%timestamp,-8{hh:nn}%");
    EXPECT_FALSE(token->Indent());
    EXPECT_TRUE(TVlTokenFactory::GetToken("%Title%")->Indent());
}

TEST(PatternParserTest, TokenizesLiteralRunsAndTokensInOrder) {
    TVlPatternParser parser;
    parser.SetPattern("[%timestamp%] x %title% 5%");
    std::vector<std::string> values;
    for (const auto& token : parser.Tokens())
        values.push_back(token->Value());
    // Literal runs become tokens of their own. The closing "5%" splits into " 5" and a lone "%".
    EXPECT_EQ(values, (std::vector<std::string>{"[", "%timestamp%", "] x ", "%title%", " 5", "%"}));
}

} // namespace
