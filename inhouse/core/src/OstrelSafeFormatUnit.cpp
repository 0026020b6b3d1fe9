/*
 * Builds the engine's format-settings record from a QLocale and lets each thread set its own, so
 * numbers can be formatted under a chosen locale without changing the process-wide one.
 * FormatSettingsFromLocale derives separators, currency layout, date and time patterns and month
 * and day names. SetThreadFormatLocale keeps the locale with its derived settings in a
 * thread_local slot. ThreadFormatSettings returns a copy of those settings, or the engine's
 * thread-locale settings when none are set, and FloatToStrThreadSafe formats through whichever
 * applies.
 */
#include "inhouse/OstrelSafeFormatUnit.h"

#include <optional>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("SafeFormat");

namespace inhouse {

namespace {

// The override and the settings made from it once, so a call costs a copy, not a lookup.
struct TThreadOverride {
    QLocale Locale;
    varlo::TVlFormatSettings Settings;
};
thread_local std::optional<TThreadOverride> tOverride;

std::string Utf8(const QString& s) {
    return s.toStdString();
}

// Qt's and the engine's date notation agree except for the AM/PM marker ("AP" in Qt,
// "ampm" here) and "t", the time zone in Qt but the short time here: it is dropped.
std::string DateTimeFormat(const QString& qt) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        // Quoted literal text passes through unchanged, quotes included; a doubled quote toggles
        // twice, so it also passes through as it stands.
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
        } else if (quoted) {
            out += c;
        } else if (c == u'A' || c == u'a') {
            // A lone "a" or "A" also becomes "ampm"; a following P or p is consumed with it, so
            // "h:mm AP" gives "h:mm ampm".
            if (i + 1 < qt.size() && (qt[i + 1] == u'P' || qt[i + 1] == u'p'))
                ++i;
            out += QStringLiteral("ampm");
        } else if (c == u't') {
            // A run such as "ttt" is swallowed whole, and the spaces before it are trimmed, so
            // "HH:mm t" ends as "HH:mm".
            while (i + 1 < qt.size() && qt[i + 1] == u't')
                ++i;
            while (out.endsWith(u' '))
                out.chop(1);
        } else {
            out += c;
        }
    }
    return out.toStdString();
}

// Turns no-break and narrow no-break spaces into plain spaces and the locale's minus sign into
// "-", so currency text can be compared with the ASCII patterns below.
QString Normalised(QString s, const QLocale& locale) {
    for (QChar& c : s)
        if (c == QChar(0x00A0) || c == QChar(0x202F))
            c = u' ';
    s.replace(locale.negativeSign(), QStringLiteral("-"));
    return s;
}

// Gives the position of the first pattern equal to text, or fallback when none matches exactly.
uint8_t PatternIndex(const QString& text, const char* const* patterns, int count, uint8_t fallback) {
    for (int i = 0; i < count; ++i)
        if (text == QLatin1String(patterns[i]))
            return static_cast<uint8_t>(i);
    return fallback;
}

} // namespace

varlo::TVlFormatSettings FormatSettingsFromLocale(const QLocale& locale) {
    VL_METHOD();
    varlo::TVlFormatSettings s;
    s.DecimalSeparator = Utf8(locale.decimalPoint());
    s.ThousandSeparator = Utf8(locale.groupSeparator());
    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    s.CurrencyString = Utf8(symbol);

    auto pattern = [&](double value) {
        // Formats ±1 with no decimals and writes "$" in place of the symbol, so a locale printing
        // "1 €" yields "1 $", which is index 3 of kPositive.
        QString text = Normalised(locale.toCurrencyString(value, symbol, 0), locale);
        text.replace(symbol, QStringLiteral("$"));
        return text;
    };
    static const char* const kPositive[] = {"$1", "1$", "$ 1", "1 $"};
    static const char* const kNegative[] = {"($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",  "1-$",   "1$-",
                                            "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
    // A layout missing from the tables falls back to "$1" for positive values and "-$1" for
    // negative ones.
    s.CurrencyFormat = PatternIndex(pattern(1), kPositive, 4, 0);
    s.NegCurrFormat = PatternIndex(pattern(-1), kNegative, 16, 1);

    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    // The first non-letter of the short format is taken as the separator, so "dd.MM.yyyy" gives
    // "."; a format with no such character leaves DateSeparator as the record was built.
    for (QChar c : shortDate)
        if (!c.isLetter()) {
            s.DateSeparator = Utf8(QString(c));
            break;
        }
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    for (QChar c : shortTime)
        if (!c.isLetter()) {
            s.TimeSeparator = Utf8(QString(c));
            break;
        }
    s.ShortDateFormat = DateTimeFormat(shortDate);
    s.LongDateFormat = DateTimeFormat(locale.dateFormat(QLocale::LongFormat));
    s.ShortTimeFormat = DateTimeFormat(shortTime);
    s.LongTimeFormat = DateTimeFormat(locale.timeFormat(QLocale::LongFormat));
    s.TimeAMString = Utf8(locale.amText());
    s.TimePMString = Utf8(locale.pmText());
    for (int m = 0; m < 12; ++m) {
        s.ShortMonthNames[m] = Utf8(locale.monthName(m + 1, QLocale::ShortFormat));
        s.LongMonthNames[m] = Utf8(locale.monthName(m + 1, QLocale::LongFormat));
    }
    // Qt counts Monday as 1 and Sunday as 7; the record starts on Sunday.
    for (int d = 0; d < 7; ++d) {
        // d 0 maps to Qt's 7 (Sunday), and d 1 to 6 map unchanged to Monday through Saturday.
        const int qtDay = d == 0 ? 7 : d;
        s.ShortDayNames[d] = Utf8(locale.dayName(qtDay, QLocale::ShortFormat));
        s.LongDayNames[d] = Utf8(locale.dayName(qtDay, QLocale::LongFormat));
    }
    return s;
}

void SetThreadFormatLocale(const QLocale& locale) {
    VL_METHOD();
    // Replaces any earlier override on this thread only; other threads keep their own.
    tOverride = TThreadOverride{locale, FormatSettingsFromLocale(locale)};
}

void ClearThreadFormatLocale() {
    VL_METHOD();
    // After this the thread falls back to the engine's thread-locale settings.
    tOverride.reset();
}

varlo::TVlFormatSettings ThreadFormatSettings() {
    if (tOverride)
        return tOverride->Settings;
    return varlo::TVlFormatSettings::FromThreadLocale();
}

QString FloatToStrThreadSafe(int precision, double value) {
    // precision is passed to FloatToStrF unchanged, and the settings come from this thread's
    // override when one is set.
    return QString::fromStdString(
        varlo::FloatToStrF(value, varlo::ffGeneral, precision, 0, ThreadFormatSettings()));
}

} // namespace inhouse
