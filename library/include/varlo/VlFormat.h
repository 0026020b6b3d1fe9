// The format engine behind every title, watch value and message the library formats:
// Pascal-style format strings ("%d", "%1:s", "%-10.3f", "%*.*d", "%m", ...) and the
// float-to-text conversions they use, with explicit format settings.
//
// Contract:
// - Directives: % [index ":"] ["-"] [width] ["." precision] type, type one of
//   d u x e f g n m p s (either case) and "%%". Width and precision may be "*", taken
//   from the next (integer) argument. An index sets the argument the directive uses;
//   the following directives go on from there.
// - Arguments are checked at run time: a missing argument, a wrong type (a float for
//   %d, an integer for %f or %s, ...) or a malformed directive throws EVarloError
//   "Format '<format>' invalid or incompatible with argument". Never undefined.
// - %d, %u and %x take integers of any width (%u and %x see 8- to 32-bit values as
//   32-bit unsigned, 64-bit ones as 64-bit); %e %f %g %n %m take floats; %s takes
//   strings and chars; %p pointers. Width and precision count UTF-16 code units.
// - Floats are first rounded to 15 significant digits, then to the requested decimals
//   half away from zero, so 1.005 with "%.2f" gives "1.01"; a value that rounds to zero
//   loses its sign. %f %n %m: 2 decimals by default (%m: CurrencyDecimals); %e: 15
//   significant digits, "1.23450000000000E+003"; %g: 15 significant digits, fixed
//   without trailing zeros unless the exponent reaches the precision or the value is
//   below 1E-5, then "1.5E-7", "1E20" (no "+", no leading zeros).
// - VlFormat without settings uses the invariant settings; pass settings (for the
//   calling thread's locale: TVlFormatSettings::FromThreadLocale()) to localise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace varlo {

struct TVlFormatSettings {
    std::string DecimalSeparator = ".";
    std::string ThousandSeparator = ",";
    std::string CurrencyString = "\xC2\xA4"; // U+00A4, the generic currency sign
    // Positive amounts: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    uint8_t CurrencyFormat = 0;
    // Negative amounts: 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$",
    // 7 "1$-", 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $",
    // 14 "($ 1)", 15 "(1 $)".
    uint8_t NegCurrFormat = 0;
    uint8_t CurrencyDecimals = 2;
    std::string DateSeparator = "/";
    std::string TimeSeparator = ":";
    std::string ShortDateFormat = "MM/dd/yyyy";
    std::string LongDateFormat = "dddd, dd MMMM yyyy";
    std::string ShortTimeFormat = "HH:mm";
    std::string LongTimeFormat = "HH:mm:ss";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
    // Sunday first.
    std::string ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string LongDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                   "Thursday", "Friday", "Saturday"};

    static TVlFormatSettings Invariant() { return {}; }
    // The calling thread's locale (uselocale), read with the thread-safe *_l calls.
    // Categories set to "C"/"POSIX" keep the invariant values; texts in another
    // codeset than UTF-8 are taken as Windows-1252 when they aren't valid UTF-8.
    static TVlFormatSettings FromThreadLocale();
};

// One format argument: a tag and the value, referring to (not copying) string data.
struct TVlFormatArg {
    enum TKind : uint8_t { akInt32, akInt64, akUInt32, akUInt64, akFloat, akString, akChar, akPointer };
    TKind Kind;
    union {
        int64_t Int;
        uint64_t UInt;
        double Float;
        const void* Pointer;
        char Char;
        struct {
            const char* Data;
            size_t Size;
        } Str;
    };
};

namespace detail {

template <typename T> TVlFormatArg MakeFormatArg(const T& value) {
    using D = std::decay_t<T>;
    TVlFormatArg a{};
    if constexpr (std::is_same_v<D, bool>) {
        static_assert(!std::is_same_v<D, bool>, "format a bool as text explicitly");
    } else if constexpr (std::is_same_v<D, char>) {
        a.Kind = TVlFormatArg::akChar;
        a.Char = value;
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        a.Kind = sizeof(D) > 4 ? TVlFormatArg::akInt64 : TVlFormatArg::akInt32;
        a.Int = static_cast<int64_t>(value);
    } else if constexpr (std::is_integral_v<D>) {
        a.Kind = sizeof(D) > 4 ? TVlFormatArg::akUInt64 : TVlFormatArg::akUInt32;
        a.UInt = static_cast<uint64_t>(value);
    } else if constexpr (std::is_enum_v<D>) {
        return MakeFormatArg(static_cast<std::underlying_type_t<D>>(value));
    } else if constexpr (std::is_floating_point_v<D>) {
        a.Kind = TVlFormatArg::akFloat;
        a.Float = static_cast<double>(value);
    } else if constexpr (std::is_array_v<T>) {
        static_assert(std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>,
                      "unsupported format argument type");
        // A char array (a string literal): up to its first NUL, never past its end. Not
        // compared with nullptr, which warns in consumers (-Wnonnull-compare).
        const char* end = std::char_traits<char>::find(value, std::extent_v<T>, '\0');
        a.Kind = TVlFormatArg::akString;
        a.Str.Data = value;
        a.Str.Size = end ? static_cast<size_t>(end - value) : std::extent_v<T>;
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        a.Kind = TVlFormatArg::akString;
        a.Str.Data = value != nullptr ? value : "";
        a.Str.Size = value != nullptr ? std::char_traits<char>::length(value) : 0;
    } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>) {
        a.Kind = TVlFormatArg::akPointer;
        a.Pointer = static_cast<const void*>(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        const std::string_view s(value);
        a.Kind = TVlFormatArg::akString;
        a.Str.Data = s.data();
        a.Str.Size = s.size();
    } else {
        static_assert(std::is_pointer_v<D>, "unsupported format argument type");
    }
    return a;
}

} // namespace detail

// The engine: formats with count arguments.
std::string VlFormatArgs(const TVlFormatSettings& settings, std::string_view format, const TVlFormatArg* args,
                         size_t count);

template <typename... Args>
std::string VlFormat(const TVlFormatSettings& settings, std::string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return VlFormatArgs(settings, format, nullptr, 0);
    } else {
        const TVlFormatArg list[] = {detail::MakeFormatArg(args)...};
        return VlFormatArgs(settings, format, list, sizeof...(Args));
    }
}

// Formats with the invariant settings.
const TVlFormatSettings& VlInvariantSettings();
template <typename... Args> std::string VlFormat(std::string_view format, const Args&... args) {
    return VlFormat(VlInvariantSettings(), format, args...);
}

// Float to text as the format engine writes it.
enum TVlFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// precision: significant digits (1 to 17; at most 15 are taken from the value, the
// rest are zeros only for ffExponent past 15). digits: ffGeneral and ffExponent the
// minimum exponent digits (0 to 4); ffFixed, ffNumber, ffCurrency the decimals (0 to
// 18). ffFixed/ffNumber/ffCurrency switch to ffGeneral when the value has more than
// precision digits before the decimal point. NaN and infinities give "NAN", "INF", "-INF".
std::string FloatToStrF(double value, TVlFloatFormat format, int precision, int digits,
                        const TVlFormatSettings& settings);
// ffGeneral with 15 digits.
std::string FloatToStr(double value, const TVlFormatSettings& settings);

} // namespace varlo
