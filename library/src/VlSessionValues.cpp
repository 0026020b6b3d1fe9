// Variable values, watches and named counters of TVlSessionCore. A value entry and its
// watch twin render the value with the same function.
#include <cstdint>
#include <string>

#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlSession.h"
#include "varlo/VlUnicode.h"

namespace varlo {

namespace {

// "%d" / "%u", with hex " ($%.<digits>x)". Values narrower than 32 bits show the hex
// digits of their 32-bit two's complement, as the format engine treats them.
template <class T> std::string IntText(T value, bool includeHex, int digits) {
    // The signedness of T picks %d or %u.
    const char* decimal = std::is_signed_v<T> ? "%d" : "%u";
    if (!includeHex)
        return VlFormat(decimal, value);
    // digits is passed as the precision of %.*x, which is a minimum digit count: 255 as int32 with
    // 8 gives "255 ($000000ff)". Callers pass two digits per byte of the type.
    return VlFormat(std::string(decimal) + " ($%.*x)", value, digits, value);
}

std::string FloatText(long double value) {
    // The value is narrowed to double, so any long double precision beyond that is dropped. The
    // thread's format settings are used, unlike the invariant ones for object properties.
    return FloatToStr(static_cast<double>(value), VlThreadFormatSettings());
}

std::string CurrencyText(int64_t currency) {
    // Fixed point with four implied decimals: 12345 becomes 1.2345.
    return FloatText(static_cast<long double>(currency) / 10000.0L);
}

std::string DateTimeText(TVlDateTime value) {
    // Uses the "c" format with the thread's format settings.
    return FormatDateTime("c", value, VlThreadFormatSettings());
}

std::string CharText(char32_t value) {
    std::u16string units;
    // Supplementary code points become a surrogate pair: U+1F600 gives v = 0xF600, high 0xD800 +
    // 0x3D = 0xD83D, low 0xDC00 + 0x200 = 0xDE00.
    if (value >= 0x10000 && value <= 0x10FFFF) {
        const char32_t v = value - 0x10000;
        units += static_cast<char16_t>(0xD800 + (v >> 10));
        units += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
        // Values above 0x10FFFF become U+FFFD. Anything below 0x10000 is stored unchanged as one
        // unit.
        units += static_cast<char16_t>(value > 0x10FFFF ? 0xFFFD : value);
    }
    return Utf16ToUtf8(units);
}

std::string WideText(const char16_t* value) {
    // A null pointer yields an empty string; otherwise the view runs to the first zero unit.
    return value ? Utf16ToUtf8(std::u16string_view(value)) : std::string();
}

// Every bit of the address, whatever the platform's pointer width.
std::string PointerText(const void* value) {
    // The precision is two hex digits per pointer byte, e.g. 16 on a 64-bit build.
    return VlFormat("$%.*x", static_cast<int>(sizeof(void*) * 2),
                    static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value)));
}

std::string BoolText(bool value) {
    return value ? "True" : "False";
}

std::string Quoted(std::string_view text) {
    // Embedded quotes are not escaped: the text it's becomes 'it's'.
    std::string result("'");
    result += text;
    result += '\'';
    return result;
}

} // namespace

template <class F>
void TVlSessionCore::ValueOf(std::string_view methodName, TVlLevel level, std::string_view name,
                             const F& render) noexcept {
    try {
        // The title becomes "name = value", e.g. LogInteger of X with 5 gives "X = 5". render runs
        // inside the try, so formatting errors are reported under methodName and not thrown.
        std::string title(name);
        title += " = ";
        title += render();
        SendLogEntryOf(level, title, viTitle, ltVariableValue);
    } catch (const std::exception& e) {
        InternalErrorOf(methodName, e);
    }
}

template <class F>
void TVlSessionCore::WatchOf(std::string_view methodName, TVlLevel level, std::string_view name,
                             TVlWatchType watchType, const F& render) noexcept {
    try {
        // The rendered text goes out unquoted, with the caller's watch type. Value and watch
        // methods share the render helpers, but only value entries wrap strings and chars in
        // quotes.
        SendWatchOf(level, name, watchType, render());
    } catch (const std::exception& e) {
        InternalErrorOf(methodName, e);
    }
}

void TVlSessionCore::LogBoolean(TVlLevel level, std::string_view name, bool value) {
    // Every Log method tests the level before calling ValueOf, so formatting is skipped for
    // disabled levels. The lambdas capture by reference and run before ValueOf returns.
    if (IsOn(level))
        ValueOf("LogBoolean", level, name, [&] { return BoolText(value); });
}
void TVlSessionCore::LogChar(TVlLevel level, std::string_view name, char32_t value) {
    if (IsOn(level))
        ValueOf("LogChar", level, name, [&] { return Quoted(CharText(value)); });
}
void TVlSessionCore::LogString(TVlLevel level, std::string_view name, std::string_view value) {
    if (IsOn(level))
        ValueOf("LogString", level, name, [&] { return Quoted(value); });
}
void TVlSessionCore::LogWideString(TVlLevel level, std::string_view name, std::u16string_view value) {
    if (IsOn(level))
        ValueOf("LogWideString", level, name, [&] { return Quoted(Utf16ToUtf8(value)); });
}
void TVlSessionCore::LogPChar(TVlLevel level, std::string_view name, const char* value) {
    // A null pointer is logged as an empty quoted string ''.
    if (IsOn(level))
        ValueOf("LogPChar", level, name, [&] { return Quoted(value ? std::string_view(value) : ""); });
}
void TVlSessionCore::LogPWideChar(TVlLevel level, std::string_view name, const char16_t* value) {
    if (IsOn(level))
        ValueOf("LogPWideChar", level, name, [&] { return Quoted(WideText(value)); });
}
// Hex digit counts follow the type's size: 2 for 8-bit, 4 for 16-bit, 8 for 32-bit and 16 for
// 64-bit.
void TVlSessionCore::LogInteger(TVlLevel level, std::string_view name, int32_t value, bool includeHex) {
    if (IsOn(level))
        ValueOf("LogInteger", level, name, [&] { return IntText(value, includeHex, 8); });
}
void TVlSessionCore::LogCardinal(TVlLevel level, std::string_view name, uint32_t value, bool includeHex) {
    if (IsOn(level))
        ValueOf("LogCardinal", level, name, [&] { return IntText(value, includeHex, 8); });
}
void TVlSessionCore::LogShortint(TVlLevel level, std::string_view name, int8_t value, bool includeHex) {
    if (IsOn(level))
        ValueOf("LogShortint", level, name, [&] { return IntText(value, includeHex, 2); });
}
void TVlSessionCore::LogSmallint(TVlLevel level, std::string_view name, int16_t value, bool includeHex) {
    if (IsOn(level))
        ValueOf("LogSmallint", level, name, [&] { return IntText(value, includeHex, 4); });
}
void TVlSessionCore::LogByte(TVlLevel level, std::string_view name, uint8_t value, bool includeHex) {
    if (IsOn(level))
        ValueOf("LogByte", level, name, [&] { return IntText(value, includeHex, 2); });
}
void TVlSessionCore::LogWord(TVlLevel level, std::string_view name, uint16_t value, bool includeHex) {
    if (IsOn(level))
        ValueOf("LogWord", level, name, [&] { return IntText(value, includeHex, 4); });
}
void TVlSessionCore::LogInt64(TVlLevel level, std::string_view name, int64_t value, bool includeHex) {
    if (IsOn(level))
        ValueOf("LogInt64", level, name, [&] { return IntText(value, includeHex, 16); });
}
void TVlSessionCore::LogUInt64(TVlLevel level, std::string_view name, uint64_t value, bool includeHex) {
    if (IsOn(level))
        ValueOf("LogUInt64", level, name, [&] { return IntText(value, includeHex, 16); });
}
void TVlSessionCore::LogSingle(TVlLevel level, std::string_view name, float value) {
    if (IsOn(level))
        ValueOf("LogSingle", level, name, [&] { return FloatText(value); });
}
void TVlSessionCore::LogDouble(TVlLevel level, std::string_view name, double value) {
    if (IsOn(level))
        ValueOf("LogDouble", level, name, [&] { return FloatText(value); });
}
void TVlSessionCore::LogExtended(TVlLevel level, std::string_view name, long double value) {
    if (IsOn(level))
        ValueOf("LogExtended", level, name, [&] { return FloatText(value); });
}
// currency is the scaled int64 that CurrencyText divides by 10000.
void TVlSessionCore::LogCurrency(TVlLevel level, std::string_view name, int64_t currency) {
    if (IsOn(level))
        ValueOf("LogCurrency", level, name, [&] { return CurrencyText(currency); });
}
void TVlSessionCore::LogDateTime(TVlLevel level, std::string_view name, TVlDateTime value) {
    if (IsOn(level))
        ValueOf("LogDateTime", level, name, [&] { return DateTimeText(value); });
}
void TVlSessionCore::LogPointer(TVlLevel level, std::string_view name, const void* value) {
    if (IsOn(level))
        ValueOf("LogPointer", level, name, [&] { return PointerText(value); });
}

void TVlSessionCore::PointOf(TVlLevel level, std::string_view title, int32_t x, int32_t y) noexcept {
    try {
        // No IsOn check is made here. Title "P" with 3 and 4 gives "P = (X: 3; Y: 4)".
        SendLogEntryOf(level, VlFormat("%s = (X: %d; Y: %d)", title, x, y), viTitle, ltVariableValue);
    } catch (const std::exception& e) {
        InternalErrorOf("LogPoint", e);
    }
}

void TVlSessionCore::RectOf(TVlLevel level, std::string_view title, int32_t left, int32_t top, int32_t right,
                            int32_t bottom) noexcept {
    try {
        // Sent as an ltVariableValue title entry, like the single-value methods, e.g. "R = (Left:
        // 0; Top: 0; Right: 10; Bottom: 5)".
        SendLogEntryOf(
            level,
            VlFormat("%s = (Left: %d; Top: %d; Right: %d; Bottom: %d)", title, left, top, right, bottom),
            viTitle, ltVariableValue);
    } catch (const std::exception& e) {
        InternalErrorOf("LogRect", e);
    }
}

void TVlSessionCore::WatchBoolean(TVlLevel level, std::string_view name, bool value) {
    if (IsOn(level))
        WatchOf("WatchBoolean", level, name, wtBoolean, [&] { return BoolText(value); });
}
void TVlSessionCore::WatchChar(TVlLevel level, std::string_view name, char32_t value) {
    if (IsOn(level))
        WatchOf("WatchChar", level, name, wtChar, [&] { return CharText(value); });
}
void TVlSessionCore::WatchString(TVlLevel level, std::string_view name, std::string_view value) {
    if (IsOn(level))
        WatchOf("WatchString", level, name, wtString, [&] { return std::string(value); });
}
// The wide and narrow string forms all share wtString, just as all integer widths share wtInteger.
void TVlSessionCore::WatchWideString(TVlLevel level, std::string_view name, std::u16string_view value) {
    if (IsOn(level))
        WatchOf("WatchWideString", level, name, wtString, [&] { return Utf16ToUtf8(value); });
}
void TVlSessionCore::WatchPChar(TVlLevel level, std::string_view name, const char* value) {
    if (IsOn(level))
        WatchOf("WatchPChar", level, name, wtString, [&] { return std::string(value ? value : ""); });
}
void TVlSessionCore::WatchPWideChar(TVlLevel level, std::string_view name, const char16_t* value) {
    if (IsOn(level))
        WatchOf("WatchPWideChar", level, name, wtString, [&] { return WideText(value); });
}
void TVlSessionCore::WatchInteger(TVlLevel level, std::string_view name, int32_t value, bool includeHex) {
    if (IsOn(level))
        WatchOf("WatchInteger", level, name, wtInteger, [&] { return IntText(value, includeHex, 8); });
}
void TVlSessionCore::WatchCardinal(TVlLevel level, std::string_view name, uint32_t value, bool includeHex) {
    if (IsOn(level))
        WatchOf("WatchCardinal", level, name, wtInteger, [&] { return IntText(value, includeHex, 8); });
}
void TVlSessionCore::WatchShortint(TVlLevel level, std::string_view name, int8_t value, bool includeHex) {
    if (IsOn(level))
        WatchOf("WatchShortint", level, name, wtInteger, [&] { return IntText(value, includeHex, 2); });
}
void TVlSessionCore::WatchSmallint(TVlLevel level, std::string_view name, int16_t value, bool includeHex) {
    if (IsOn(level))
        WatchOf("WatchSmallint", level, name, wtInteger, [&] { return IntText(value, includeHex, 4); });
}
void TVlSessionCore::WatchByte(TVlLevel level, std::string_view name, uint8_t value, bool includeHex) {
    if (IsOn(level))
        WatchOf("WatchByte", level, name, wtInteger, [&] { return IntText(value, includeHex, 2); });
}
void TVlSessionCore::WatchWord(TVlLevel level, std::string_view name, uint16_t value, bool includeHex) {
    if (IsOn(level))
        WatchOf("WatchWord", level, name, wtInteger, [&] { return IntText(value, includeHex, 4); });
}
void TVlSessionCore::WatchInt64(TVlLevel level, std::string_view name, int64_t value, bool includeHex) {
    if (IsOn(level))
        WatchOf("WatchInt64", level, name, wtInteger, [&] { return IntText(value, includeHex, 16); });
}
void TVlSessionCore::WatchUInt64(TVlLevel level, std::string_view name, uint64_t value, bool includeHex) {
    if (IsOn(level))
        WatchOf("WatchUInt64", level, name, wtInteger, [&] { return IntText(value, includeHex, 16); });
}
void TVlSessionCore::WatchSingle(TVlLevel level, std::string_view name, float value) {
    if (IsOn(level))
        WatchOf("WatchSingle", level, name, wtFloat, [&] { return FloatText(value); });
}
void TVlSessionCore::WatchDouble(TVlLevel level, std::string_view name, double value) {
    if (IsOn(level))
        WatchOf("WatchDouble", level, name, wtFloat, [&] { return FloatText(value); });
}
void TVlSessionCore::WatchExtended(TVlLevel level, std::string_view name, long double value) {
    if (IsOn(level))
        WatchOf("WatchExtended", level, name, wtFloat, [&] { return FloatText(value); });
}
// Currency is watched as wtFloat, matching its decimal rendering.
void TVlSessionCore::WatchCurrency(TVlLevel level, std::string_view name, int64_t currency) {
    if (IsOn(level))
        WatchOf("WatchCurrency", level, name, wtFloat, [&] { return CurrencyText(currency); });
}
void TVlSessionCore::WatchDateTime(TVlLevel level, std::string_view name, TVlDateTime value) {
    if (IsOn(level))
        WatchOf("WatchDateTime", level, name, wtTimestamp, [&] { return DateTimeText(value); });
}
void TVlSessionCore::WatchPointer(TVlLevel level, std::string_view name, const void* value) {
    if (IsOn(level))
        WatchOf("WatchPointer", level, name, wtAddress, [&] { return PointerText(value); });
}
void TVlSessionCore::SendCustomWatch(TVlLevel level, std::string_view name, std::string_view value,
                                     TVlWatchType watchType) {
    if (IsOn(level))
        WatchOf("SendCustomWatch", level, name, watchType, [&] { return std::string(value); });
}

void TVlSessionCore::CounterOf(TVlLevel level, std::string_view name, int32_t delta) {
    // Any positive delta increments, and zero or a negative delta decrements; callers here pass
    // only 1 or -1.
    const char* methodName = delta > 0 ? "IncCounter" : "DecCounter";
    int32_t value = 0;
    try {
        // The lock covers only the counter update. It is released at the end of the try block, so
        // the watch below is sent without holding FCriticalSection.
        std::lock_guard lock(FCriticalSection);
        value = delta > 0 ? FCounter.Inc(name) : FCounter.Dec(name);
    } catch (const std::exception& e) {
        InternalErrorOf(methodName, e);
        // A failed update sends no watch.
        return;
    }
    // The updated count is sent as plain decimal, with no hex part.
    WatchOf(methodName, level, name, wtInteger, [&] { return VlFormat("%d", value); });
}

void TVlSessionCore::IncCounter(TVlLevel level, std::string_view name) {
    if (IsOn(level))
        CounterOf(level, name, 1);
}

void TVlSessionCore::DecCounter(TVlLevel level, std::string_view name) {
    if (IsOn(level))
        CounterOf(level, name, -1);
}

void TVlSessionCore::ResetCounter(std::string_view name) {
    // Takes the same lock as CounterOf. No level test is made and no watch is sent.
    std::lock_guard lock(FCriticalSection);
    FCounter.Remove(name);
}

} // namespace varlo
