// The common base of the console's exceptions. Every error the console core raises
// derives from it, so a GUI action can catch one type and show its message.
#pragma once

#include <QString>
#include <stdexcept>

namespace console {

class EConsoleError : public std::runtime_error {
public:
    explicit EConsoleError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit EConsoleError(const char* message) : std::runtime_error(message) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

} // namespace console
