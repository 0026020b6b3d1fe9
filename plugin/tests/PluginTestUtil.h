// Helpers shared by the plug-in core's tests: fixtures, line-ending conversion, options.
#pragma once

#include "VlInstrument.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace varlo::plugin::test {

inline QString FixturePath(const QString& name) {
    return QStringLiteral(VARLO_TEST_DATA_DIR) + u'/' + name;
}

inline QString ReadFixture(const QString& name) {
    QFile file(FixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The text with every LF turned into CR LF, as in a file written on Windows.
inline QString Crlf(const char* text) {
    return QString::fromUtf8(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

// Options that leave the uses clause alone, so that results show only the routines' calls.
inline TVlPluginOptions NoUses() {
    TVlPluginOptions o;
    o.FOptionInstrumentUses = false;
    return o;
}

} // namespace varlo::plugin::test

// Prints QStrings readably in assertion messages.
QT_BEGIN_NAMESPACE
// Line breaks are shown as \r and \n, since the tests are about them.
inline void PrintTo(const QString& s, std::ostream* os) {
    QString shown = s;
    shown.replace(QStringLiteral("\r"), QStringLiteral("\\r"))
        .replace(QStringLiteral("\n"), QStringLiteral("\\n\n"));
    *os << '"' << shown.toStdString() << '"';
}
QT_END_NAMESPACE
