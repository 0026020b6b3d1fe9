// Formatting that never touches shared, global format settings: every call builds its
// format-settings record from the calling thread's locale, so background threads may
// format while the main thread changes nothing.
//
// The thread's locale is the C library's locale of the thread (uselocale) unless the thread
// has set an override with SetThreadFormatLocale; the override is a QLocale, whose data is
// built into Qt, so no system locale needs to be installed. Format strings and the float
// text follow the library's format engine (varlo/VlFormat.h); QString arguments are passed
// as text. A format that does not fit its arguments throws varlo::EVarloError.
#pragma once

#include "varlo/VlFormat.h"
#include "varlo/VlTypes.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <string>

namespace inhouse {

// Only the calling thread is affected.
void SetThreadFormatLocale(const QLocale& locale);
void ClearThreadFormatLocale();

// The settings record of a QLocale: separators, currency, date and time formats, names.
varlo::TVlFormatSettings FormatSettingsFromLocale(const QLocale& locale);
// The calling thread's settings, built for this call (from the override when one is set).
varlo::TVlFormatSettings ThreadFormatSettings();

namespace detail {
inline std::string ToFormatArg(const QString& s) {
    return s.toStdString();
}
inline std::string ToFormatArg(QStringView s) {
    return s.toString().toStdString();
}
inline std::string ToFormatArg(QChar c) {
    return QString(c).toStdString();
}
template <class T> const T& ToFormatArg(const T& value) {
    return value;
}
} // namespace detail

template <typename... Args> QString FormatThreadSafe(const QString& format, const Args&... args) {
    const varlo::TVlFormatSettings settings = ThreadFormatSettings();
    return QString::fromStdString(
        varlo::VlFormat(settings, format.toStdString(), detail::ToFormatArg(args)...));
}

// General float format with `precision` significant digits, in the thread's settings.
QString FloatToStrThreadSafe(int precision, double value);

} // namespace inhouse
