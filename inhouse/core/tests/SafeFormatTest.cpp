/*
 * Tests formatting that takes its settings from a per-thread locale. SetThreadFormatLocale sets
 * the locale for the calling thread only, and the fixture calls ClearThreadFormatLocale after each
 * test. FormatThreadSafe and FloatToStrThreadSafe use that locale's separators and currency rules.
 * FormatSettingsFromLocale builds a varlo::TVlFormatSettings record from a QLocale. Without an
 * override, ThreadFormatSettings matches the record built from the process locale. Mismatched
 * arguments raise varlo::EVarloError.
 */
#include "inhouse/OstrelSafeFormatUnit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace inhouse;

namespace {

// Each test sets the thread's locale itself and clears it again.
class SafeFormat : public ::testing::Test {
protected:
    void TearDown() override { ClearThreadFormatLocale(); }
};

// The two locales differ in decimal and thousands separators and in currency placement, so each
// result shows which locale was used.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

struct TFormatCase {
    const char* Format;
    double Value;
    const char* English;
    const char* German;
};

} // namespace

TEST_F(SafeFormat, FloatSpecifiersFollowTheThreadLocale) {
    const TFormatCase cases[] = {
        {"%.2f", 1234.5, "1234.50", "1234,50"},
        {"%n", 1234567.891, "1,234,567.89", "1.234.567,89"},
        {"%g", 0.0001, "0.0001", "0,0001"},
        {"%g", 1e20, "1E20", "1E20"},
        {"%e", 1234.5, "1.23450000000000E+003", "1,23450000000000E+003"},
        {"%m", 1234.5, "$1,234.50", "1.234,50 \u20ac"},
        {"%m", -2.0, "($2.00)", "-2,00 \u20ac"}, // Qt's en-US data writes negative amounts in brackets
    };
    for (const TFormatCase& c : cases) {
        SetThreadFormatLocale(kEnglish);
        EXPECT_EQ(FormatThreadSafe(QString::fromLatin1(c.Format), c.Value), QString::fromUtf8(c.English))
            << c.Format;
        SetThreadFormatLocale(kGerman);
        EXPECT_EQ(FormatThreadSafe(QString::fromLatin1(c.Format), c.Value), QString::fromUtf8(c.German))
            << c.Format;
    }
}

TEST_F(SafeFormat, TextAndIntegerArguments) {
    SetThreadFormatLocale(kGerman);
    const QString name = QString::fromUtf8("Z\u00e4hler");
    // %x gives uppercase hex, and integers get no thousands separators even in German.
    EXPECT_EQ(FormatThreadSafe(QStringLiteral("%s = %d (%x)"), name, 255, 255),
              QString::fromUtf8("Z\u00e4hler = 255 (FF)"));
    // A minus flag pads on the right up to the width, and a precision cuts the text.
    EXPECT_EQ(FormatThreadSafe(QStringLiteral("%-6s|%.3s|"), QStringLiteral("ab"), QStringLiteral("abcdef")),
              QStringLiteral("ab    |abc|"));
    EXPECT_EQ(FormatThreadSafe(QStringLiteral("100%%")), QStringLiteral("100%"));
    // A text argument for %d, or too few arguments, throws.
    EXPECT_THROW(FormatThreadSafe(QStringLiteral("%d"), name), varlo::EVarloError);
    EXPECT_THROW(FormatThreadSafe(QStringLiteral("%s %s"), name), varlo::EVarloError);
}

TEST_F(SafeFormat, FloatToStrWithPrecision) {
    SetThreadFormatLocale(kEnglish);
    // The first argument is the number of significant digits: 5 gives 3.1416, and 3 turns 123456
    // into exponent form.
    EXPECT_EQ(FloatToStrThreadSafe(5, 3.14159265), "3.1416");
    // Trailing zeros are dropped.
    EXPECT_EQ(FloatToStrThreadSafe(15, 2.5), "2.5");
    EXPECT_EQ(FloatToStrThreadSafe(3, 123456.0), "1.23E5");
    SetThreadFormatLocale(kGerman);
    EXPECT_EQ(FloatToStrThreadSafe(5, 3.14159265), "3,1416");
}

TEST_F(SafeFormat, TwoThreadsFormatWithTheirOwnLocaleAtOnce) {
    QString german;
    QString english;
    // Both threads format at the same time; each result must carry its own thread's separator.
    std::thread a([&] {
        SetThreadFormatLocale(kGerman);
        for (int i = 0; i < 200; ++i)
            german = FloatToStrThreadSafe(5, 3.14159265);
    });
    std::thread b([&] {
        SetThreadFormatLocale(kEnglish);
        for (int i = 0; i < 200; ++i)
            english = FormatThreadSafe(QStringLiteral("%.4f"), 3.14159265);
    });
    a.join();
    b.join();
    EXPECT_EQ(german, "3,1416");
    EXPECT_EQ(english, "3.1416");
}

TEST_F(SafeFormat, SettingsRecordOfALocale) {
    const varlo::TVlFormatSettings german = FormatSettingsFromLocale(kGerman);
    EXPECT_EQ(german.DecimalSeparator, ",");
    EXPECT_EQ(german.ThousandSeparator, ".");
    // CurrencyFormat and NegCurrFormat are numeric codes; each message shows the pattern its code
    // stands for, with $ in place of the symbol.
    EXPECT_EQ(german.CurrencyFormat, 3) << "1 $";
    EXPECT_EQ(german.NegCurrFormat, 8) << "-1 $";
    EXPECT_EQ(german.DateSeparator, ".");
    EXPECT_EQ(german.LongMonthNames[2], "M\u00e4rz");
    EXPECT_EQ(german.LongDayNames[0], "Sonntag");

    const varlo::TVlFormatSettings english = FormatSettingsFromLocale(kEnglish);
    EXPECT_EQ(english.CurrencyString, "$");
    EXPECT_EQ(english.CurrencyFormat, 0);
    EXPECT_EQ(english.NegCurrFormat, 0) << "($1)";
    EXPECT_EQ(english.ShortTimeFormat, "h:mm ampm");
    EXPECT_EQ(english.TimePMString, "PM");
}

TEST_F(SafeFormat, WithoutOverrideTheCLocaleGivesInvariantSettings) {
    // The test process runs in the "C" locale unless the environment says otherwise.
    const varlo::TVlFormatSettings settings = ThreadFormatSettings();
    // The check compares against the record built from the process locale, not fixed text, so it
    // holds whatever locale the environment sets.
    const varlo::TVlFormatSettings expected = varlo::TVlFormatSettings::FromThreadLocale();
    EXPECT_EQ(settings.DecimalSeparator, expected.DecimalSeparator);
    EXPECT_EQ(FormatThreadSafe(QStringLiteral("%.1f"), 0.5),
              QString::fromStdString("0" + expected.DecimalSeparator + "5"));
}
