// Conversions between the builder's QString and the library's UTF-8 strings.
#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "inhouse/OstrelIniLineUnit.h"

namespace builder {

inline std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A name or value for a line of a configuration file: a line break in it, wherever it came
// from, reaches the file as a blank (inhouse::IniLineText), never as the end of the line.
inline std::string ToUtf8Line(const QString& text) {
    return ToUtf8(inhouse::IniLineText(text));
}

} // namespace builder
