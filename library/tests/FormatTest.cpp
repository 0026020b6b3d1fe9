/*
 * Checks VlFormat and its relatives, which take a format string in the
 * "%[index:][-][width][.precision]letter" style and a format settings record, against exact
 * expected strings. Cases cover integer, string, float and currency conversions, argument indices
 * and "*" widths, the rules that throw, and FloatToStrF. The locale tests switch the thread's
 * locale with uselocale and check that the settings read from it are correct and that
 * VlThreadSafeFormat follows it. Every test restores the previous locale before freeing its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale.h>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlFormat.h"
#include "varlo/VlUtils.h"

namespace varlo {
namespace {

// A settings record that differs from the invariant one wherever it can.
TVlFormatSettings EuroSettings() {
    TVlFormatSettings s;
    s.DecimalSeparator = ",";
    s.ThousandSeparator = ".";
    s.CurrencyString = "\xE2\x82\xAC"; // €
    s.CurrencyFormat = 3;              // "1 €"
    s.NegCurrFormat = 8;               // "-1 €"
    s.CurrencyDecimals = 2;
    return s;
}

struct TCase {
    std::string Got;
    const char* Expected;
};

// Uses the case index in the failure message, since the expected strings alone may not show which
// case failed.
void CheckAll(const std::vector<TCase>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].Got, cases[i].Expected) << "case " << i;
    }
}

TEST(FormatTest, Integers) {
    CheckAll({
        {VlFormat("%d", 42), "42"},
        {VlFormat("[%5d]", 42), "[   42]"},
        {VlFormat("[%-5d]", 42), "[42   ]"},
        {VlFormat("%.5d", -42), "-00042"},
        {VlFormat("%.1d", 123), "123"},
        {VlFormat("%d", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {VlFormat("%d", std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {VlFormat("%u", -1), "4294967295"},
        {VlFormat("%u", int64_t{-1}), "18446744073709551615"},
        {VlFormat("%u", static_cast<int16_t>(-1)), "4294967295"},
        {VlFormat("%x", 255), "FF"},
        {VlFormat("%.4x", 255), "00FF"},
        {VlFormat("%x", -1), "FFFFFFFF"},
        {VlFormat("%x", int64_t{-1}), "FFFFFFFFFFFFFFFF"},
        {VlFormat("%D and %X", 7, 10), "7 and A"},
    });
}

TEST(FormatTest, StringsChars) {
    CheckAll({
        {VlFormat("%s", "abc"), "abc"},
        {VlFormat("%s|%s", std::string("x"), std::string_view("y")), "x|y"},
        {VlFormat("%.2s", "abc"), "ab"},
        {VlFormat("[%5s]", "ab"), "[   ab]"},
        {VlFormat("[%-5s]", "ab"), "[ab   ]"},
        {VlFormat("%s", 'c'), "c"},
        {VlFormat("%s", static_cast<const char*>(nullptr)), ""},
        // Width and precision count UTF-16 units: € is one, 😀 two.
        {VlFormat("[%3s]", "\xE2\x82\xAC"), "[  \xE2\x82\xAC]"},
        {VlFormat("%.1s", "\xE2\x82\xAC"
                          "x"),
         "\xE2\x82\xAC"},
        {VlFormat("%.1s", "\xF0\x9F\x98\x80"), ""},
        {VlFormat("%.2s", "\xF0\x9F\x98\x80"
                          "x"),
         "\xF0\x9F\x98\x80"},
    });
}

TEST(FormatTest, IndexStarAndPercent) {
    CheckAll({
        {VlFormat("%1:s %0:s", "a", "b"), "b a"},
        {VlFormat("%1:s %s", "a", "b", "c"), "b c"},
        {VlFormat("%0:s-%0:s", "a"), "a-a"},
        {VlFormat("[%*d]", 5, 42), "[   42]"},
        {VlFormat("[%*d]", -5, 42), "[42   ]"},
        {VlFormat("%.*f", 3, 1.0), "1.000"},
        {VlFormat("[%*.*f]", 8, 2, 3.14159), "[    3.14]"},
        {VlFormat("100%% of %d", 3), "100% of 3"},
        {VlFormat("no directives"), "no directives"},
        {VlFormat("%p", reinterpret_cast<void*>(uintptr_t{0x1234ABCD})), "000000001234ABCD"},
        {VlFormat("%p", nullptr), "0000000000000000"},
    });
}

TEST(FormatTest, FixedNumberAndScientific) {
    CheckAll({
        {VlFormat("%f", 1234.5), "1234.50"},
        {VlFormat("%.0f", 2.5), "3"},
        {VlFormat("%.0f", -2.5), "-3"},
        {VlFormat("%.2f", 1.005), "1.01"},
        {VlFormat("%.2f", -0.001), "0.00"},
        {VlFormat("%.3f", 0.0005), "0.001"},
        {VlFormat("%.2f", 9.999), "10.00"},
        {VlFormat("%f", 1e20), "100000000000000000000.00"},
        {VlFormat("%n", 1234567.891), "1,234,567.89"},
        {VlFormat("%.0n", 999.5), "1,000"},
        {VlFormat("%n", -1234.5), "-1,234.50"},
        {VlFormat("%n", 123.0), "123.00"},
        {VlFormat("%e", 1234.5), "1.23450000000000E+003"},
        {VlFormat("%.3e", 1234.5), "1.23E+003"},
        {VlFormat("%.3e", -0.000123456), "-1.23E-004"},
        {VlFormat("%.2e", 9.99), "1.0E+001"},
        {VlFormat("%e", 0.0), "0.00000000000000E+000"},
        {VlFormat("%f|%g", std::nan(""), -INFINITY), "NAN|-INF"},
    });
}

TEST(FormatTest, GeneralIsShortestOfFixedOrScientific) {
    CheckAll({
        {VlFormat("%g", 1e20), "1E20"},
        {VlFormat("%g", 1.5e-7), "1.5E-7"},
        {VlFormat("%g", 0.0001), "0.0001"},
        {VlFormat("%g", 0.00002), "0.00002"},
        {VlFormat("%g", 123.456), "123.456"},
        {VlFormat("%g", 100.0), "100"},
        {VlFormat("%g", 0.0), "0"},
        {VlFormat("%g", -2.5), "-2.5"},
        {VlFormat("%g", 0.1 + 0.2), "0.3"},
        {VlFormat("%g", 1.0 / 3), "0.333333333333333"},
        {VlFormat("%g", 123456789012345.0), "123456789012345"},
        {VlFormat("%g", 1e15), "1E15"},
        {VlFormat("%.3g", 1234.0), "1.23E3"},
        {VlFormat("%.3g", 0.5), "0.5"},
    });
}

TEST(FormatTest, SettingsAreUsed) {
    // Every settings-taking form below must use these settings instead of the invariant ones.
    const TVlFormatSettings e = EuroSettings();
    CheckAll({
        {VlFormat(e, "%f", 1234.5), "1234,50"},
        {VlFormat(e, "%n", 1234567.891), "1.234.567,89"},
        {VlFormat(e, "%m", 1234.5), "1.234,50 \xE2\x82\xAC"},
        {VlFormat(e, "%m", -1234.5), "-1.234,50 \xE2\x82\xAC"},
        {VlFormat(e, "%.0m", 2.0), "2 \xE2\x82\xAC"},
        {VlFormat(e, "%g", 1.5e-7), "1,5E-7"},
        {VlFormat(e, "%e", 1234.5), "1,23450000000000E+003"},
        {VlFormat(e, "%d", 1234567), "1234567"},
        {VlFormat(e, "[%8m]", 1.0), "[  1,00 \xE2\x82\xAC]"},
        {VlFormat("%m", 1234.5), "\xC2\xA4"
                                 "1,234.50"},
        {VlFormat("%m", -1234.5), "(\xC2\xA4"
                                  "1,234.50)"},
    });
    TVlFormatSettings three;
    // The currency decimals apply to %m when it has no precision.
    three.CurrencyDecimals = 3;
    EXPECT_EQ(VlFormat(three, "%m", 1.5), "\xC2\xA4"
                                          "1.500");
}

TEST(FormatTest, EveryCurrencyPattern) {
    TVlFormatSettings s;
    s.CurrencyString = "$";
    const char* positive[] = {"$1.00", "1.00$", "$ 1.00", "1.00 $"};
    // CurrencyFormat 0..3 selects the symbol's side and whether a space is added.
    for (uint8_t i = 0; i < 4; ++i) {
        s.CurrencyFormat = i;
        EXPECT_EQ(VlFormat(s, "%m", 1.0), positive[i]) << int(i);
    }
    const char* negative[] = {"($1.00)", "-$1.00",  "$-1.00",   "$1.00-",  "(1.00$)", "-1.00$",
                              "1.00-$",  "1.00$-",  "-1.00 $",  "-$ 1.00", "1.00 $-", "$ 1.00-",
                              "$ -1.00", "1.00- $", "($ 1.00)", "(1.00 $)"};
    // NegCurrFormat 0..15 selects among the negative patterns listed in order.
    for (uint8_t i = 0; i < 16; ++i) {
        s.NegCurrFormat = i;
        EXPECT_EQ(VlFormat(s, "%m", -1.0), negative[i]) << int(i);
    }
}

TEST(FormatTest, BadFormatsAndArgumentsThrow) {
    try {
        (void)VlFormat("%d", 1.5);
        FAIL() << "no exception";
    } catch (const EVarloError& e) {
        EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
    }
    const auto throws = [](auto&& call) { EXPECT_THROW(call(), EVarloError); };
    throws([] { return VlFormat("%f", 1); });
    throws([] { return VlFormat("%s", 1); });
    throws([] { return VlFormat("%d", "1"); });
    // Also refused: a missing argument, an index past the last one, a trailing "%", a directive
    // without a letter, and an unknown letter.
    throws([] { return VlFormat("%d"); });
    throws([] { return VlFormat("%d %d", 1); });
    throws([] { return VlFormat("%5:d", 1); });
    throws([] { return VlFormat("50%"); });
    throws([] { return VlFormat("%-5", 1); });
    throws([] { return VlFormat("%q", 1); });
    // A pointer is required for %p and a floating value for %f/%x mismatches; a "*" must take an
    // integer, and a width too large to hold throws.
    throws([] { return VlFormat("%p", 1); });
    throws([] { return VlFormat("%x", 1.0); });
    throws([] { return VlFormat("%*d", "x", 1); });
    throws([] { return VlFormat("%99999999999d", 1); });
}

TEST(FormatTest, FloatToStrF) {
    const TVlFormatSettings inv;
    CheckAll({
        {FloatToStrF(1234.5, ffFixed, 15, 2, inv), "1234.50"},
        {FloatToStrF(1e20, ffFixed, 15, 2, inv), "1E20"},
        {FloatToStrF(1234.5678, ffExponent, 4, 2, inv), "1.235E+03"},
        {FloatToStrF(1234.5, ffNumber, 15, 1, inv), "1,234.5"},
        {FloatToStrF(0.5, ffCurrency, 15, 2, inv), "\xC2\xA4"
                                                   "0.50"},
        {FloatToStrF(1.5e-7, ffGeneral, 15, 2, inv), "1.5E-07"},
        {FloatToStrF(2.0 / 3, ffGeneral, 4, 0, inv), "0.6667"},
        {FloatToStrF(1234.5, ffFixed, 15, 2, EuroSettings()), "1234,50"},
        {FloatToStr(0.1, inv), "0.1"},
    });
}

TEST(FormatTest, CLocaleGivesInvariantSettings) {
    // A separate "C" locale object, used only for this thread.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    ASSERT_NE(c, static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(c);
    const TVlFormatSettings s = TVlFormatSettings::FromThreadLocale();
    const std::string text = VlThreadSafeFormat("%n|%m", 1234.5, 2.0);
    // The previous locale is restored before c is freed, because freeing a locale still in use is
    // not allowed.
    uselocale(previous);
    freelocale(c);
    const TVlFormatSettings inv = TVlFormatSettings::Invariant();
    EXPECT_EQ(s.DecimalSeparator, inv.DecimalSeparator);
    EXPECT_EQ(s.ThousandSeparator, inv.ThousandSeparator);
    EXPECT_EQ(s.CurrencyString, inv.CurrencyString);
    EXPECT_EQ(s.ShortDateFormat, inv.ShortDateFormat);
    // Month names come back in English in the C locale.
    EXPECT_EQ(s.LongMonthNames[11], "December");
    // VlThreadSafeFormat gave the invariant output while "C" was in force.
    EXPECT_EQ(text, "1,234.50|\xC2\xA4"
                    "2.00");
}

// The thread's settings are kept between calls but follow every change of its locale.
TEST(FormatTest, ThreadSettingsFollowTheThreadsLocale) {
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (german == static_cast<locale_t>(nullptr)) {
        // Skips where this locale is not installed; the next test builds one itself.
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    }
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    ASSERT_NE(c, static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(c);
    const std::string before = VlThreadSafeFormat("%n|%d", 1234.5, 1234567);
    uselocale(german);
    const std::string during = VlThreadSafeFormat("%n|%d", 1234.5, 1234567);
    uselocale(c);
    // Changing back must return the C output, not a result kept from the German call.
    const std::string after = VlThreadSafeFormat("%n|%d", 1234.5, 1234567);
    uselocale(previous);
    freelocale(german);
    freelocale(c);
    EXPECT_EQ(before, "1,234.50|1234567");
    // Decimal and grouping follow German, but %d still has no grouping.
    EXPECT_EQ(during, "1.234,50|1234567");
    EXPECT_EQ(after, before);
}

// VlFormatTo appends; a failure leaves what was there before the text it had written.
TEST(FormatTest, FormatToAppends) {
    std::string text = "title: ";
    // Width counts the two-byte UTF-8 "é" as one unit, so "%3s" adds two spaces.
    VlFormatTo(text, nullptr, "%d|%-4s|%3s|%x", -42, "ab", "\xC3\xA9", 255u);
    EXPECT_EQ(text, "title: -42|ab  |  \xC3\xA9|FF");
    std::string failed = "kept";
    EXPECT_THROW(VlFormatTo(failed, nullptr, "%d %d", 1), EVarloError);
    // Only the original prefix is checked; text written before the failure may remain after it.
    EXPECT_EQ(failed.substr(0, 4), "kept");
}

// Builds a German locale into a temporary folder with localedef, where the system has
// the locale sources; no installed locale is needed.
TEST(FormatTest, GermanLocaleGivesItsSettings) {
    if (std::system("command -v localedef >/dev/null 2>&1") != 0 ||
        !std::filesystem::exists("/usr/share/i18n/locales/de_DE")) {
        GTEST_SKIP() << "no localedef or locale sources";
    }
    char folder[] = "/tmp/varlo_locale_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string command =
        std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    const int built = std::system(command.c_str());
    const char* oldPath = std::getenv("LOCPATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    // Makes glibc look up locales in the new folder as well; the old value is restored right after
    // newlocale.
    setenv("LOCPATH", folder, 1);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable(); // glibc's newlocale never frees its copy of LOCPATH
#endif
    // Only tried when localedef succeeded.
    locale_t german = built == 0 ? newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr))
                                 : static_cast<locale_t>(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    if (oldPath != nullptr) {
        setenv("LOCPATH", savedPath.c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
    TVlFormatSettings s;
    if (german != static_cast<locale_t>(nullptr)) {
        const locale_t previous = uselocale(german);
        s = TVlFormatSettings::FromThreadLocale();
        // The digits themselves must not come out in the thread's locale.
        EXPECT_EQ(FloatToStr(2.5, s), "2,5");
        // Without explicit settings VlFormat stays invariant even while the German locale is in
        // force.
        EXPECT_EQ(VlFormat("%g|%e", 12.5, 1.5), "12.5|1.50000000000000E+000");
        uselocale(previous);
        freelocale(german);
    }
    std::error_code ignored;
    // Cleans up before the skip below, because GTEST_SKIP returns from the test.
    std::filesystem::remove_all(folder, ignored);
    if (german == static_cast<locale_t>(nullptr)) {
        GTEST_SKIP() << "the locale could not be built";
    }
    EXPECT_EQ(s.DecimalSeparator, ",");
    EXPECT_EQ(s.ThousandSeparator, ".");
    EXPECT_EQ(s.CurrencyString, "\xE2\x82\xAC");
    EXPECT_EQ(s.CurrencyFormat, 3);
    EXPECT_EQ(s.NegCurrFormat, 8);
    EXPECT_EQ(s.CurrencyDecimals, 2);
    EXPECT_EQ(s.DateSeparator, ".");
    // The "/" in the short date format stands for the date separator, which FormatDateTime below
    // turns into ".".
    EXPECT_EQ(s.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(s.LongTimeFormat, "hh:nn:ss");
    EXPECT_EQ(s.ShortTimeFormat, "hh:nn");
    EXPECT_EQ(s.LongMonthNames[0], "Januar");
    EXPECT_EQ(s.LongDayNames[0], "Sonntag");
    EXPECT_EQ(VlFormat(s, "%m|%n", -1234.5, 1234567.0), "-1.234,50 \xE2\x82\xAC|1.234.567,00");
    // "c" combines the short date and the long time.
    EXPECT_EQ(FormatDateTime("c", EncodeDateTime(2024, 3, 5, 14, 7, 9, 0), s), "05.03.2024 14:07:09");
}

} // namespace
} // namespace varlo
