/*
 * Formats doubles and integers as text under a TVlFormatSettings, and builds those settings from
 * the thread's C locale. A float first becomes a TDigits (decimal digits plus a power of ten)
 * through MakeDigits. RoundAt rounds it in decimal, and Fixed, Currency, General or Exponent lay
 * it out; FloatToStrF chooses among these. TFormatter walks a printf-like format string, reads
 * each directive's optional index, flags, width and precision, takes arguments in order from the
 * array and appends the padded result to the caller's string; any mismatch throws EVarloError.
 * FromThreadLocale reads numeric, monetary and time items with nl_langinfo_l, and
 * VlThreadFormatSettings caches its result per thread.
 */
#include "varlo/VlFormat.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

#include "varlo/VlTypes.h"
#include "varlo/VlUnicode.h"

namespace varlo {

namespace {

// A float as decimal digits: value = D[0].D[1]D[2]... x 10^E; D empty means zero.
// D never ends in '0'.
struct TDigits {
    bool Negative = false;
    std::string D;
    int E = 0;
};

// Keeps the TDigits rule that D never ends in '0', so D.size() is the count of significant digits
// that the layout functions rely on.
void StripZeros(TDigits& x) {
    while (!x.D.empty() && x.D.back() == '0') {
        x.D.pop_back();
    }
}

// Keeps the first keep digits, rounding half away from zero.
void RoundAt(TDigits& x, int keep) {
    // Nothing to drop; keep equal to the size leaves the value unchanged.
    if (keep >= static_cast<int>(x.D.size())) {
        return;
    }
    // A negative keep means the first digit lies more than one place below the cut, so the value
    // rounds to zero.
    if (keep < 0) {
        x.D.clear();
        return;
    }
    // Only the first dropped digit decides. Example: D "12345" with keep 3 looks at '4' and
    // becomes "123"; D "1995" with keep 3 sees '5' and carries "199" into "200", which StripZeros
    // turns into "2".
    const bool up = x.D[static_cast<size_t>(keep)] >= '5';
    x.D.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && x.D[static_cast<size_t>(i)] == '9') {
            x.D[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++x.D[static_cast<size_t>(i)];
        } else {
            x.D.insert(x.D.begin(), '1');
            ++x.E;
        }
    }
    // Resizing or carrying can leave trailing zeros, such as "200" above.
    StripZeros(x);
}

// The value with at most sig significant digits (1 to 17). Up to 15 digits the value
// is first taken to 15 digits (all a double holds), then rounded in decimal, so that
// 1.005 rounds as written.
TDigits MakeDigits(double value, int sig) {
    TDigits x;
    x.Negative = std::signbit(value);
    const double a = std::fabs(value);
    if (a == 0) {
        return x;
    }
    // Asking for 15 digits rounds off the binary noise of the double before the decimal rounding.
    // Example: 1.005 at sig 3 yields "1.00500000000000e+00", D "1005" after stripping, and
    // RoundAt(3) sees '5' and gives "101", that is 1.01.
    const int produce = sig <= 15 ? 15 : std::min(sig, 17);
    // to_chars, not printf: the thread's locale must not change the digits' layout.
    char buffer[64];
    // One byte is held back so the terminator written next always fits.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer - 1, a, std::chars_format::scientific, produce - 1);
    *result.ptr = '\0';
    const char* p = buffer;
    // Scientific output always has an 'e', so this loop stops there; the digits before it, minus
    // the point, become D.
    for (; *p != 'e'; ++p) {
        if (*p != '.') {
            x.D.push_back(*p);
        }
    }
    x.E = std::atoi(p + 1);
    StripZeros(x);
    RoundAt(x, sig);
    return x;
}

std::string Special(double value) {
    if (std::isnan(value)) {
        return "NAN";
    }
    return value < 0 ? "-INF" : "INF";
}

// Example with separator ",": "1234567" has size 7, so the first group is 7 % 3 = 1 digit, giving
// "1,234,567"; a size that divides by 3 starts with a full group of 3.
std::string GroupThousands(const std::string& integer, const std::string& separator) {
    if (separator.empty() || integer.size() <= 3) {
        return integer;
    }
    std::string out;
    out.reserve(integer.size() + (integer.size() / 3) * separator.size());
    const size_t first = integer.size() % 3 == 0 ? 3 : integer.size() % 3;
    out.append(integer, 0, first);
    for (size_t i = first; i < integer.size(); i += 3) {
        out += separator;
        out.append(integer, i, 3);
    }
    return out;
}

// The absolute value with decimals, from x rounded at the decimals. Returns whether
// anything but zeros remains (so "-0.00" is never written).
bool FixedDigits(TDigits x, int decimals, bool thousands, const TVlFormatSettings& s, std::string& out) {
    // Keeps every digit up to the last decimal place. Example: 123.45 (D "12345", E 2) with 1
    // decimal keeps 4 digits and rounds to "1235"; -0.004 (D "4", E -3) with 2 decimals keeps 0
    // digits, rounds to empty, and the function returns false, so no minus sign is written.
    RoundAt(x, x.E + 1 + decimals);
    std::string integer;
    if (x.D.empty() || x.E < 0) {
        integer = "0";
    } else {
        // Positions past the end of D stand for the zeros that StripZeros removed, so 1200 (D
        // "12", E 3) writes "1200".
        for (int i = 0; i <= x.E; ++i) {
            integer.push_back(i < static_cast<int>(x.D.size()) ? x.D[static_cast<size_t>(i)] : '0');
        }
    }
    out = thousands ? GroupThousands(integer, s.ThousandSeparator) : integer;
    if (decimals > 0) {
        out += s.DecimalSeparator;
        for (int i = 0; i < decimals; ++i) {
            // Digit index of the i-th decimal place; it is negative for leading zeros of small
            // values, e.g. 0.05 (E -2) writes '0' for the first place.
            const int pos = x.E + 1 + i;
            out.push_back(pos >= 0 && pos < static_cast<int>(x.D.size()) ? x.D[static_cast<size_t>(pos)]
                                                                         : '0');
        }
    }
    return !x.D.empty();
}

std::string Fixed(double value, int sig, int decimals, bool thousands, const TVlFormatSettings& s) {
    if (!std::isfinite(value)) {
        return Special(value);
    }
    const TDigits x = MakeDigits(value, sig);
    std::string out;
    const bool nonZero = FixedDigits(x, decimals, thousands, s, out);
    return x.Negative && nonZero ? "-" + out : out;
}

std::string Currency(double value, int sig, int decimals, const TVlFormatSettings& s) {
    if (!std::isfinite(value)) {
        return Special(value);
    }
    const TDigits x = MakeDigits(value, sig);
    std::string a;
    // The sign is shown only when the rounded amount is nonzero and the value is negative, so an
    // amount that rounds to zero takes the positive pattern.
    const bool negative = FixedDigits(x, decimals, true, s, a) && x.Negative;
    // "$" stands for the currency string, "1" for the amount.
    static constexpr const char* positive[4] = {"$1", "1$", "$ 1", "1 $"};
    static constexpr const char* negatives[16] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                                  "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                                  "$ -1", "1- $", "($ 1)", "(1 $)"};
    // A format index out of range falls back to the first pattern. Example: NegCurrFormat 1 writes
    // "-" + CurrencyString + amount.
    const char* pattern = negative ? negatives[s.NegCurrFormat < 16 ? s.NegCurrFormat : 0]
                                   : positive[s.CurrencyFormat < 4 ? s.CurrencyFormat : 0];
    std::string out;
    for (const char* p = pattern; *p != 0; ++p) {
        if (*p == '$') {
            out += s.CurrencyString;
        } else if (*p == '1') {
            out += a;
        } else {
            out += *p;
        }
    }
    return out;
}

// Example: e 5, minDigits 3 and plus true give "E+005"; a negative e always gets '-', and
// minDigits 0 adds no padding.
std::string ExponentText(int e, int minDigits, bool plus) {
    std::string digits = std::to_string(std::abs(e));
    if (static_cast<int>(digits.size()) < minDigits) {
        digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
    }
    return std::string("E") + (e < 0 ? "-" : (plus ? "+" : "")) + digits;
}

std::string General(double value, int precision, int expDigits, const TVlFormatSettings& s) {
    if (!std::isfinite(value)) {
        return Special(value);
    }
    // Rounding to precision digits can raise E, e.g. 9.99999 at precision 3 becomes D "1", E 1, so
    // the choice of layout below uses the rounded exponent.
    const TDigits x = MakeDigits(value, precision);
    if (x.D.empty()) {
        return "0";
    }
    std::string out = x.Negative ? "-" : "";
    const int n = static_cast<int>(x.D.size());
    // Scientific layout when the integer part needs more than precision digits or the value is
    // below 1E-5. Example at precision 15: 1e20 gives "1E20", 1e-6 gives "1E-6", and 0.0001 (E -4)
    // stays positional.
    if (x.E >= precision || x.E < -5) {
        out.push_back(x.D[0]);
        if (n > 1) {
            out += s.DecimalSeparator;
            out.append(x.D, 1);
        }
        return out + ExponentText(x.E, expDigits, false);
    }
    if (x.E < 0) {
        // Example: 0.0001 has D "1", E -4, so three zeros follow "0." and then the digits, giving
        // "0.0001".
        out += "0" + s.DecimalSeparator;
        out.append(static_cast<size_t>(-x.E - 1), '0');
        return out + x.D;
    }
    // Integer part, padded with zeros past D; 123.45 (D "12345", E 2) writes "123" and then ".45"
    // below.
    for (int i = 0; i <= x.E; ++i) {
        out.push_back(i < n ? x.D[static_cast<size_t>(i)] : '0');
    }
    if (n > x.E + 1) {
        out += s.DecimalSeparator;
        out.append(x.D, static_cast<size_t>(x.E) + 1);
    }
    return out;
}

std::string Exponent(double value, int precision, int expDigits, const TVlFormatSettings& s) {
    if (!std::isfinite(value)) {
        return Special(value);
    }
    // Precision can exceed 17 from the 'e' directive (up to 18); the extra places are written as
    // '0' by the loop below.
    const TDigits x = MakeDigits(value, std::min(precision, 17));
    // Zero is written as "0" with a zero exponent and no sign, even for -0.0.
    std::string out = x.Negative && !x.D.empty() ? "-" : "";
    out.push_back(x.D.empty() ? '0' : x.D[0]);
    // Example: 1234.5 at precision 3 with expDigits 3 gives D "123", E 3, and "1.23E+003";
    // precision 1 writes no decimal separator.
    if (precision > 1) {
        out += s.DecimalSeparator;
        for (int i = 1; i < precision; ++i) {
            out.push_back(i < static_cast<int>(x.D.size()) ? x.D[static_cast<size_t>(i)] : '0');
        }
    }
    return out + ExponentText(x.D.empty() ? 0 : x.E, expDigits, true);
}

// ---------------------------------------------------------------------------------
// The engine

class TFormatter {
public:
    // settings null: the calling thread's, fetched when a conversion first needs them.
    TFormatter(std::string& out, const TVlFormatSettings* settings, std::string_view format,
               const TVlFormatArg* args, size_t count)
        : S(settings), Format(format), Args(args), Count(count), Out(out) {}

    void Run();

private:
    // Every rejected directive, missing argument or wrong argument kind throws, and output already
    // appended to Out stays there.
    [[noreturn]] void Fail() const {
        throw EVarloError("Format '" + std::string(Format) + "' invalid or incompatible with argument");
    }
    // Arguments are taken in order from ArgIndex, which an explicit "n:" index can move back or
    // forward.
    const TVlFormatArg& NextArg() {
        if (ArgIndex >= Count) {
            Fail();
        }
        return Args[ArgIndex++];
    }
    // Fetched on first use, so a format without float directives never touches the locale.
    const TVlFormatSettings& Settings() {
        if (S == nullptr) {
            S = &VlThreadFormatSettings();
        }
        return *S;
    }
    // Digits or "*" at P; -1 when neither is there.
    int64_t ReadNumber();
    // Index, flags, width and precision of a directive starting at start.
    void ParseOptions(size_t start, bool& left, int64_t& width, int64_t& precision);
    void Directive();
    // Appends sign, zeros and digits (all ASCII) padded to the width.
    void PutNumber(bool negative, size_t zeros, std::string_view digits);
    // Appends text padded to the width (counted in UTF-16 code units).
    void PutText(std::string_view text);
    void IntegerText(const TVlFormatArg& a, bool asUnsigned, int precision);
    void HexText(const TVlFormatArg& a, int precision);

    // Null until Settings() is first called when the constructor was given null; after that it
    // points at the thread's cached settings.
    const TVlFormatSettings* S;
    std::string_view Format;
    const TVlFormatArg* Args;
    size_t Count;
    // Index of the next argument NextArg returns.
    size_t ArgIndex = 0;
    // Read position in Format; every parsing step advances it.
    size_t P = 0;
    std::string& Out;
    // Of the directive being written.
    int64_t Width = -1;
    bool Left = false;
};

int64_t TFormatter::ReadNumber() {
    // A '*' consumes the next argument, which must be an integer; it is clamped to the int32
    // range, so a huge value cannot overflow later size arithmetic.
    if (P < Format.size() && Format[P] == '*') {
        ++P;
        const TVlFormatArg& a = NextArg();
        if (a.Kind == TVlFormatArg::akInt32 || a.Kind == TVlFormatArg::akInt64) {
            return std::clamp<int64_t>(a.Int, INT32_MIN, INT32_MAX);
        }
        if (a.Kind == TVlFormatArg::akUInt32 || a.Kind == TVlFormatArg::akUInt64) {
            return static_cast<int64_t>(std::min<uint64_t>(a.UInt, INT32_MAX));
        }
        Fail();
    }
    // Returning -1 means "absent" to callers, so the width and precision defaults apply.
    if (P >= Format.size() || Format[P] < '0' || Format[P] > '9') {
        return -1;
    }
    int64_t n = 0;
    while (P < Format.size() && Format[P] >= '0' && Format[P] <= '9') {
        n = n * 10 + (Format[P] - '0');
        // Checked on each digit, so a long digit run fails before the int64 can overflow.
        if (n > INT32_MAX) {
            Fail();
        }
        ++P;
    }
    return n;
}

bool IsInteger(const TVlFormatArg& a) {
    return a.Kind == TVlFormatArg::akInt32 || a.Kind == TVlFormatArg::akInt64 ||
           a.Kind == TVlFormatArg::akUInt32 || a.Kind == TVlFormatArg::akUInt64;
}

void TFormatter::PutNumber(bool negative, size_t zeros, std::string_view digits) {
    const size_t length = (negative ? 1 : 0) + zeros + digits.size();
    // Width -1 (absent) or a width not larger than the content gives no padding.
    const size_t pad = Width > static_cast<int64_t>(length) ? static_cast<size_t>(Width) - length : 0;
    // Padding goes on the left by default and on the right with the '-' flag; zeros from the
    // precision go between the sign and the digits. Example: Width 6 with "-42" pads three spaces
    // first, giving "   -42".
    if (!Left && pad > 0) {
        Out.append(pad, ' ');
    }
    if (negative) {
        Out.push_back('-');
    }
    if (zeros > 0) {
        Out.append(zeros, '0');
    }
    Out.append(digits);
    if (Left && pad > 0) {
        Out.append(pad, ' ');
    }
}

void TFormatter::PutText(std::string_view text) {
    // Without a width nothing needs the length in UTF-16 code units.
    const size_t length = Width > 0 ? Utf16Length(text) : 0;
    // With Width 0 or absent, length stays 0 and pad is 0, so the text is appended as it is.
    const size_t pad = Width > static_cast<int64_t>(length) ? static_cast<size_t>(Width) - length : 0;
    if (!Left && pad > 0) {
        Out.append(pad, ' ');
    }
    Out.append(text);
    if (Left && pad > 0) {
        Out.append(pad, ' ');
    }
}

void TFormatter::IntegerText(const TVlFormatArg& a, bool asUnsigned, int precision) {
    bool negative = false;
    uint64_t magnitude;
    switch (a.Kind) {
    case TVlFormatArg::akInt32:
        // For 'u', an int32 keeps only its 32 bits, so -1 prints as 4294967295 and not as a 64-bit
        // value.
        if (asUnsigned) {
            magnitude = static_cast<uint32_t>(static_cast<int32_t>(a.Int));
        } else {
            negative = a.Int < 0;
            // Negating in unsigned arithmetic also handles the most negative value, whose
            // magnitude does not fit a signed type.
            magnitude = negative ? 0 - static_cast<uint64_t>(a.Int) : static_cast<uint64_t>(a.Int);
        }
        break;
    case TVlFormatArg::akInt64:
        // For 'u', an int64 prints its 64-bit pattern, so -1 becomes 18446744073709551615.
        negative = !asUnsigned && a.Int < 0;
        magnitude = negative ? 0 - static_cast<uint64_t>(a.Int) : static_cast<uint64_t>(a.Int);
        break;
    // Unsigned kinds use the UInt field directly.
    default:
        magnitude = a.UInt;
        break;
    }
    char digits[24];
    const size_t n =
        static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    // Precision is the minimum digit count; -1 (absent) adds no zeros. Example: 42 with precision
    // 5 gives "00042".
    const size_t zeros = precision > static_cast<int>(n) ? static_cast<size_t>(precision) - n : 0;
    PutNumber(negative, zeros, std::string_view(digits, n));
}

void TFormatter::HexText(const TVlFormatArg& a, int precision) {
    uint64_t v = a.UInt;
    // An int32 is taken as its 32-bit pattern, so -1 prints "FFFFFFFF"; the other kinds read the
    // UInt field.
    if (a.Kind == TVlFormatArg::akInt32) {
        v = static_cast<uint32_t>(static_cast<int32_t>(a.Int));
    }
    char digits[24];
    const size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, v, 16).ptr - digits);
    // to_chars writes lowercase hex digits; they are raised to uppercase here.
    for (size_t i = 0; i < n; ++i) {
        if (digits[i] >= 'a') {
            digits[i] = static_cast<char>(digits[i] - 'a' + 'A');
        }
    }
    const size_t zeros = precision > static_cast<int>(n) ? static_cast<size_t>(precision) - n : 0;
    PutNumber(false, zeros, std::string_view(digits, n));
}

// The longest prefix of text of at most units UTF-16 code units, never splitting a
// character.
std::string_view CutUtf16(std::string_view text, int64_t units) {
    int64_t used = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Length from the lead byte; a stray continuation or invalid byte counts as a one-byte
        // unit so the loop always advances.
        size_t len = b < 0x80             ? 1
                     : (b & 0xE0) == 0xC0 ? 2
                     : (b & 0xF0) == 0xE0 ? 3
                     : (b & 0xF8) == 0xF0 ? 4
                                          : 1;
        // A sequence cut short by the end of the text is measured only as far as it goes.
        len = std::min(len, text.size() - i);
        const int64_t cost = static_cast<int64_t>(Utf16Length(text.substr(i, len)));
        // The character that would pass the limit is left out whole, so a 4-byte sequence is never
        // cut in half.
        if (used + cost > units) {
            break;
        }
        used += cost;
        i += len;
    }
    return text.substr(0, i);
}

void TFormatter::ParseOptions(size_t start, bool& left, int64_t& width, int64_t& precision) {
    // Digits here are either an argument index ("%1:d") or a width ("%5d"). Only a following ':'
    // makes them an index; otherwise P goes back to start and they are read again as the width.
    if (P < Format.size() && Format[P] >= '0' && Format[P] <= '9') {
        const int64_t number = ReadNumber();
        if (P < Format.size() && Format[P] == ':') {
            ++P;
            ArgIndex = static_cast<size_t>(number);
        } else {
            P = start;
        }
    }
    if (P < Format.size() && Format[P] == '-') {
        left = true;
        ++P;
    }
    width = ReadNumber();
    // A '*' width argument of -1 returns -1 like an absent width but passes this test and becomes
    // width 1 with left alignment.
    if (width < 0 && P > start && Format[P - 1] == '*') {
        left = true; // a negative "*" width justifies left, as "-" would
        width = -width;
    }
    if (P < Format.size() && Format[P] == '.') {
        ++P;
        precision = ReadNumber();
        // A '.' with no digits means precision 0; a '*' whose argument is negative keeps the
        // negative value, which counts as no precision.
        if (precision < 0 && Format[P - 1] != '*') {
            precision = 0;
        }
    }
}

void TFormatter::Directive() {
    // P is just past '%'.
    const size_t start = P;
    bool left = false;
    int64_t width = -1;
    int64_t precision = -1;
    // A type letter right after the '%' (the common "%d", "%s") has nothing to parse.
    const char first = P < Format.size() ? static_cast<char>(Format[P] | 0x20) : '\0';
    // Any other character starts options; | 0x20 lowercases letters, so "%D" also skips parsing.
    if (first < 'a' || first > 'z') {
        ParseOptions(start, left, width, precision);
    }
    // A format ending inside a directive, such as "abc%5", has no type letter.
    if (P >= Format.size()) {
        Fail();
    }
    // Type letters are case-insensitive: "%X" works like "%x".
    const char type =
        static_cast<char>(Format[P] >= 'A' && Format[P] <= 'Z' ? Format[P] + ('a' - 'A') : Format[P]);
    ++P;
    const TVlFormatArg& a = NextArg();
    const bool isFloat = a.Kind == TVlFormatArg::akFloat;
    // Published to the members so that PutNumber and PutText pad this directive.
    Width = width;
    Left = left;
    // Bounds huge precisions before the narrowing to int; the float cases clamp further to what
    // their layouts support.
    const int prec = static_cast<int>(std::min<int64_t>(precision, 1 << 20));
    switch (type) {
    case 'd':
    case 'u':
        if (!IsInteger(a)) {
            Fail();
        }
        IntegerText(a, type == 'u', prec);
        break;
    case 'x':
        if (!IsInteger(a)) {
            Fail();
        }
        HexText(a, prec);
        break;
    case 'e':
        if (!isFloat) {
            Fail();
        }
        // With no precision, 15 significant digits; the exponent is always written with at least 3
        // digits and an explicit sign.
        PutText(Exponent(a.Float, precision < 0 ? 15 : std::clamp(prec, 1, 18), 3, Settings()));
        break;
    case 'g':
        if (!isFloat) {
            Fail();
        }
        // The general layout uses an exponent with no minimum digit count, such as "1E20".
        PutText(General(a.Float, precision < 0 ? 15 : std::clamp(prec, 1, 17), 0, Settings()));
        break;
    case 'f':
    case 'n':
        if (!isFloat) {
            Fail();
        }
        // Two decimals by default; 'n' adds thousand separators and 'f' does not.
        PutText(Fixed(a.Float, 15, precision < 0 ? 2 : std::min(prec, 18), type == 'n', Settings()));
        break;
    case 'm':
        if (!isFloat) {
            Fail();
        }
        {
            const TVlFormatSettings& settings = Settings();
            // The currency's own decimal count from the settings applies when no precision is
            // given.
            PutText(Currency(a.Float, 15, precision < 0 ? settings.CurrencyDecimals : std::min(prec, 18),
                             settings));
        }
        break;
    case 'p': {
        if (a.Kind != TVlFormatArg::akPointer) {
            Fail();
        }
        char buffer[24];
        // Zero-padded uppercase hex, two digits per byte of a pointer, e.g. 16 digits where
        // pointers take 8 bytes.
        std::snprintf(buffer, sizeof buffer, "%0*llX", static_cast<int>(sizeof(void*) * 2),
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(a.Pointer)));
        PutText(buffer);
        break;
    }
    case 's': {
        std::string_view value;
        if (a.Kind == TVlFormatArg::akString) {
            value = std::string_view(a.Str.Data, a.Str.Size);
        } else if (a.Kind == TVlFormatArg::akChar) {
            value = std::string_view(&a.Char, 1);
        } else {
            Fail();
        }
        // The precision limits the string in UTF-16 code units, not bytes.
        if (precision >= 0) {
            value = CutUtf16(value, precision);
        }
        PutText(value);
        break;
    }
    default:
        Fail();
    }
}

void TFormatter::Run() {
    // Reserves room for the literal text plus a guess of 16 bytes per argument.
    Out.reserve(Out.size() + Format.size() + 16 * Count);
    while (P < Format.size()) {
        const size_t percent = Format.find('%', P);
        if (percent == std::string_view::npos) {
            Out.append(Format.substr(P));
            break;
        }
        Out.append(Format.substr(P, percent - P));
        P = percent + 1;
        // "%%" writes a single '%' and consumes no argument.
        if (P < Format.size() && Format[P] == '%') {
            Out.push_back('%');
            ++P;
        } else {
            Directive();
        }
    }
}

} // namespace

// Default-constructed settings, built once on first call and shared afterwards.
const TVlFormatSettings& VlInvariantSettings() {
    static const TVlFormatSettings settings;
    return settings;
}

std::string VlFormatArgs(const TVlFormatSettings& settings, std::string_view format, const TVlFormatArg* args,
                         size_t count) {
    std::string out;
    // Settings are always given here, so the formatter never consults the thread's locale.
    TFormatter(out, &settings, format, args, count).Run();
    return out;
}

// Appends to out instead of replacing it; settings may be null to use the calling thread's
// settings.
void VlFormatArgsTo(std::string& out, const TVlFormatSettings* settings, std::string_view format,
                    const TVlFormatArg* args, size_t count) {
    TFormatter(out, settings, format, args, count).Run();
}

std::string FloatToStrF(double value, TVlFloatFormat format, int precision, int digits,
                        const TVlFormatSettings& settings) {
    // Precision is forced into 1 to 17 significant digits, so 0 acts as 1.
    precision = std::clamp(precision, 1, 17);
    switch (format) {
    case ffExponent:
        return Exponent(value, precision, std::clamp(digits, 0, 4), settings);
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        // Fixed layouts would need more significant digits than the precision allows, so General's
        // exponent form is used instead. Example: 123456 at precision 4 rounds to D "1235", E 5;
        // since 6 > 4, the result is "1.235E5".
        if (std::isfinite(value) && value != 0) {
            const TDigits x = MakeDigits(value, precision);
            if (x.E + 1 > precision) {
                return General(value, precision, 0, settings);
            }
        }
        digits = std::clamp(digits, 0, 18);
        if (format == ffCurrency) {
            return Currency(value, precision, digits, settings);
        }
        return Fixed(value, precision, digits, format == ffNumber, settings);
    }
    // ffGeneral and any unlisted format use the general layout, with digits as the minimum
    // exponent digit count.
    default:
        return General(value, precision, std::clamp(digits, 0, 4), settings);
    }
}

std::string FloatToStr(double value, const TVlFormatSettings& settings) {
    return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

} // namespace varlo

// ---------------------------------------------------------------------------------
// Settings from the thread's locale

namespace varlo {

namespace {

std::string Info(nl_item item, locale_t loc) {
    const char* text = nl_langinfo_l(item, loc);
    // A null answer is treated as an empty string; the text is converted from the locale's
    // encoding to UTF-8.
    return AnsiToUtf8(text != nullptr ? text : "");
}

int InfoChar(nl_item item, locale_t loc, int fallback) {
    const char* text = nl_langinfo_l(item, loc);
    // In the localeconv convention a CHAR_MAX byte means the value is not available, so the
    // fallback is used.
    if (text == nullptr || static_cast<unsigned char>(text[0]) == static_cast<unsigned char>(CHAR_MAX)) {
        return fallback;
    }
    return static_cast<signed char>(text[0]);
}

bool IsCLocale(int category, locale_t loc) {
#ifdef _NL_LOCALE_NAME
    // Uses the glibc locale-name query; a missing or "C"/"POSIX" name means that category keeps
    // the defaults.
    const char* name = nl_langinfo_l(_NL_LOCALE_NAME(category), loc);
    if (name == nullptr) {
        return true;
    }
    const std::string_view n(name);
    return n.empty() || n == "C" || n == "POSIX" || n.substr(0, 2) == "C.";
#else
    (void)category;
    (void)loc;
    // Without the name query no category counts as C, so every category is read from the locale.
    return false;
#endif
}

// strftime notation to ours; the separator character (if any) becomes sepToken.
std::string ConvertTimeFormat(std::string_view f, const std::string& separator, char sepToken) {
    std::string out;
    std::string literal;
    // Literal text collects between fields and is written in double quotes so the date format
    // reader does not take it as fields.
    const auto flush = [&] {
        if (!literal.empty()) {
            out += '"' + literal + '"';
            literal.clear();
        }
    };
    for (size_t i = 0; i < f.size(); ++i) {
        // A lone '%' at the end is kept as literal text.
        if (f[i] != '%' || i + 1 >= f.size()) {
            // The locale's separator is written as sepToken, e.g. "%d.%m.%Y" with separator "."
            // and token '/' becomes "dd/mm/yyyy".
            if (!separator.empty() && f.substr(i, separator.size()) == separator) {
                flush();
                out += sepToken;
                i += separator.size() - 1;
            } else if (f[i] == '"') {
                flush();
                // A double quote cannot go inside the double-quoted literal, so it is written
                // alone in single quotes.
                out += "'\"'";
            } else {
                literal += f[i];
            }
            continue;
        }
        char c = f[++i];
        // The E and O modifiers are skipped, so "%Ey" converts like "%y".
        if ((c == 'E' || c == 'O') && i + 1 < f.size()) {
            c = f[++i];
        }
        // strftime fields and ours; time zones, centuries and the like have none.
        static constexpr struct {
            char Field;
            const char* Token;
        } fields[] = {{'d', "dd"},  {'e', "d"},    {'m', "mm"},  {'y', "yy"},   {'Y', "yyyy"}, {'b', "mmm"},
                      {'h', "mmm"}, {'B', "mmmm"}, {'a', "ddd"}, {'A', "dddd"}, {'H', "hh"},   {'I', "hh"},
                      {'k', "h"},   {'l', "h"},    {'M', "nn"},  {'S', "ss"},   {'p', "ampm"}, {'P', "ampm"}};
        const char* token = nullptr;
        for (const auto& field : fields) {
            if (field.Field == c) {
                token = field.Token;
            }
        }
        // Newline and tab fields become spaces; "%%" becomes a literal '%'. Any other field
        // without a token is dropped.
        if (c == 'n' || c == 't') {
            literal += ' ';
        } else if (c == '%') {
            literal += '%';
        }
        if (token != nullptr) {
            flush();
            out += token;
        }
    }
    flush();
    return out;
}

// Replaces the composite fields (%T %R %D %F %r) by what they stand for.
std::string ExpandComposites(std::string_view f, locale_t loc, int depth = 0) {
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%' || i + 1 >= f.size()) {
            out += f[i];
            continue;
        }
        const char c = f[++i];
        switch (c) {
        case 'T':
            out += "%H:%M:%S";
            break;
        case 'R':
            out += "%H:%M";
            break;
        case 'D':
            out += "%m/%d/%y";
            break;
        case 'F':
            out += "%Y-%m-%d";
            break;
        case 'r':
            // %r expands to the locale's 12-hour format, which can contain %r itself; the depth
            // limit stops the recursion after two levels.
            if (depth < 2) {
                out += ExpandComposites(Info(T_FMT_AMPM, loc), loc, depth + 1);
            }
            break;
        default:
            out += '%';
            out += c;
            break;
        }
    }
    return out;
}

// The first literal character after the first field of a strftime format.
std::string FirstSeparator(std::string_view f) {
    // Example: "%d.%m.%Y" gives "."; "%H%M" gives empty because another field follows at once.
    size_t i = f.find('%');
    if (i == std::string_view::npos || i + 2 > f.size()) {
        return {};
    }
    i += 2;
    if (i < f.size() && f[i] != '%') {
        return std::string(1, f[i]);
    }
    return {};
}

void ReplaceToken(std::string& text, std::string_view from, std::string_view to) {
    // Only the first occurrence is replaced.
    const size_t at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

TVlFormatSettings TVlFormatSettings::FromThreadLocale() {
    TVlFormatSettings s;
    // Passing null to uselocale returns the thread's current locale without changing it.
    locale_t loc = uselocale(static_cast<locale_t>(nullptr));
    locale_t copy = nullptr;
    if (loc == LC_GLOBAL_LOCALE) {
        // POSIX leaves nl_langinfo_l undefined for LC_GLOBAL_LOCALE, so a real copy of the process
        // locale is queried and freed at the end; if copying fails, the defaults are returned.
        copy = duplocale(LC_GLOBAL_LOCALE);
        if (copy == nullptr) {
            return s;
        }
        loc = copy;
    }
    if (!IsCLocale(LC_NUMERIC, loc)) {
        const std::string decimal = Info(RADIXCHAR, loc);
        // An empty radix character keeps the default decimal separator; an empty thousands
        // separator is stored and turns grouping off.
        if (!decimal.empty()) {
            s.DecimalSeparator = decimal;
        }
        s.ThousandSeparator = Info(THOUSEP, loc);
    }
    if (!IsCLocale(LC_MONETARY, loc)) {
        s.CurrencyString = Info(CURRENCY_SYMBOL, loc);
        s.CurrencyDecimals = static_cast<uint8_t>(std::clamp(InfoChar(FRAC_DIGITS, loc, 2), 0, 18));
        const bool pPrecedes = InfoChar(P_CS_PRECEDES, loc, 1) != 0;
        const bool pSpace = InfoChar(P_SEP_BY_SPACE, loc, 0) != 0;
        // Index into Currency's positive patterns: bit 0 puts the symbol after the amount, bit 1
        // adds a space. Example: symbol after with a space gives 3, "1 $".
        s.CurrencyFormat = static_cast<uint8_t>((pPrecedes ? 0 : 1) + (pSpace ? 2 : 0));
        const bool nPrecedes = InfoChar(N_CS_PRECEDES, loc, 1) != 0;
        const bool nSpace = InfoChar(N_SEP_BY_SPACE, loc, 0) != 0;
        const int position = std::clamp(InfoChar(N_SIGN_POSN, loc, 1), 0, 4);
        // By sign position (parentheses, before all, after all, before the symbol,
        // after the symbol) for each placement of the symbol.
        static constexpr uint8_t table[4][5] = {
            {0, 1, 3, 1, 2},    // symbol first, no space
            {14, 9, 11, 9, 12}, // symbol first, space
            {4, 5, 7, 6, 7},    // symbol last, no space
            {15, 8, 10, 13, 10} // symbol last, space
        };
        // Row by symbol placement and space, column by sign position. Example: symbol first, no
        // space, sign before all (1) gives 1, "-$1".
        s.NegCurrFormat = table[(nPrecedes ? 0 : 2) + (nSpace ? 1 : 0)][position];
    }
    if (!IsCLocale(LC_TIME, loc)) {
        // Composites such as %D are expanded first so that FirstSeparator and ConvertTimeFormat
        // see the single fields.
        const std::string dateFormat = ExpandComposites(Info(D_FMT, loc), loc);
        const std::string timeFormat = ExpandComposites(Info(T_FMT, loc), loc);
        const std::string dateSep = FirstSeparator(dateFormat);
        const std::string timeSep = FirstSeparator(timeFormat);
        if (!dateSep.empty()) {
            s.DateSeparator = dateSep;
        }
        if (!timeSep.empty()) {
            s.TimeSeparator = timeSep;
        }
        s.ShortDateFormat = ConvertTimeFormat(dateFormat, dateSep, '/');
        // The platform has no long date format: the short one with the weekday, the
        // month's name and the whole year.
        std::string longDate = s.ShortDateFormat;
        // Example: "dd/mm/yyyy" becomes "dd/mmmm/yyyy", then "dddd, dd mmmm yyyy" once the slashes
        // turn into spaces.
        ReplaceToken(longDate, "mm", "mmmm");
        if (longDate.find("yyyy") == std::string::npos) {
            ReplaceToken(longDate, "yy", "yyyy");
        }
        for (char& c : longDate) {
            if (c == '/') {
                c = ' ';
            }
        }
        s.LongDateFormat = "dddd, " + longDate;
        s.LongTimeFormat = ConvertTimeFormat(timeFormat, timeSep, ':');
        s.ShortTimeFormat = s.LongTimeFormat;
        // The short time format drops the first ":ss", e.g. "hh:nn:ss" becomes "hh:nn".
        ReplaceToken(s.ShortTimeFormat, ":ss", "");
        s.TimeAMString = Info(AM_STR, loc);
        s.TimePMString = Info(PM_STR, loc);
        // ABMON_1/MON_1 and ABDAY_1/DAY_1 start runs of consecutive items, so adding i steps
        // through January to December and Sunday to Saturday.
        for (int i = 0; i < 12; ++i) {
            s.ShortMonthNames[i] = Info(static_cast<nl_item>(ABMON_1 + i), loc);
            s.LongMonthNames[i] = Info(static_cast<nl_item>(MON_1 + i), loc);
        }
        for (int i = 0; i < 7; ++i) {
            s.ShortDayNames[i] = Info(static_cast<nl_item>(ABDAY_1 + i), loc);
            s.LongDayNames[i] = Info(static_cast<nl_item>(DAY_1 + i), loc);
        }
    }
    if (copy != nullptr) {
        freelocale(copy);
    }
    return s;
}

} // namespace varlo

namespace varlo {

// The settings are read again only when the thread's locale object or the name of one
// of the categories they come from has changed (a setlocale of the process locale the
// thread follows, a uselocale of the thread). Like every locale-aware call of the C
// library, this must not run while another thread calls setlocale.
const TVlFormatSettings& VlThreadFormatSettings() {
    struct TCache {
        bool Valid = false;
        locale_t Handle = nullptr;
        std::string Names[3];
        TVlFormatSettings Settings;
    };
    // One cache per thread, so no lock is needed and each thread follows its own uselocale.
    thread_local TCache cache;
    const locale_t handle = uselocale(static_cast<locale_t>(nullptr));
#ifdef _NL_LOCALE_NAME
    static constexpr int kCategories[3] = {LC_NUMERIC, LC_MONETARY, LC_TIME};
    const char* names[3];
    // Both the handle and each category's name must match; setlocale on the global locale changes
    // the names while the handle stays LC_GLOBAL_LOCALE.
    bool same = cache.Valid && handle == cache.Handle;
    for (int i = 0; i < 3; ++i) {
        names[i] = nl_langinfo(_NL_LOCALE_NAME(kCategories[i]));
        if (names[i] == nullptr) {
            names[i] = "";
        }
        same = same && cache.Names[i] == names[i];
    }
    if (same) {
        return cache.Settings;
    }
    // A miss rebuilds everything and records the handle and names the settings were read under.
    cache.Settings = TVlFormatSettings::FromThreadLocale();
    cache.Handle = handle;
    for (int i = 0; i < 3; ++i) {
        cache.Names[i] = names[i];
    }
    cache.Valid = true;
#else
    (void)handle;
    // Without the name query a change cannot be detected, so the settings are rebuilt on every
    // call.
    cache.Settings = TVlFormatSettings::FromThreadLocale();
#endif
    return cache.Settings;
}

} // namespace varlo
