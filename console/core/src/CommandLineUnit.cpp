/*
 * Turns the program's arguments into a TCommandLine. Slash options are matched case-insensitively,
 * and any argument not recognized is treated as a log file to open. StartState and
 * TrayIconVisibleAtStart then combine the parsed line with the stored start settings.
 */
#include "console/CommandLineUnit.h"

#include <QDir>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("CommandLine");

namespace console {

namespace {

bool HasPrefix(const QString& argument, const char* prefix) {
    return argument.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

bool Is(const QString& argument, const char* name) {
    return argument.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString ValueOf(const QString& argument) {
    // Takes the text after the first colon, trimmed, so "/TcpPort: 8080 " gives "8080".
    return argument.mid(argument.indexOf(u':') + 1).trimmed();
}

} // namespace

TCommandLine TCommandLine::Parse(const QStringList& arguments, const QString& programFolder) {
    VL_METHOD();
    TCommandLine result;
    for (const QString& argument : arguments) {
        if (Is(argument, "/AutoStart")) {
            result.AutoStarted = true;
        } else if (Is(argument, "/Minimized")) {
            result.StartMinimized = true;
        } else if (HasPrefix(argument, "/TcpPort:") || HasPrefix(argument, "/Listen:")) {
            const QString value = ValueOf(argument);
            // The digit check rejects values such as "-1" or "+80" that toInt would accept. toInt
            // still rejects values too large for an int, and a port that fails either check is
            // ignored.
            bool digitsOnly = !value.isEmpty();
            for (QChar c : value)
                digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
            bool ok = false;
            const int port = value.toInt(&ok);
            if (digitsOnly && ok) {
                result.CustomTcpPort = port;
                result.UseCustomTcpPort = true;
            }
        } else if (HasPrefix(argument, "/PipeName:")) {
            result.CustomPipeName = ValueOf(argument);
            result.UseCustomPipeName = true;
        } else if (HasPrefix(argument, "/ConfigDir:")) {
            QString value = ValueOf(argument);
            // A value starting with ".\" or "./" is resolved against the program folder, so
            // "./cfg" with folder /opt/app becomes /opt/app/cfg.
            if (value.left(2) == QLatin1String(".\\") || value.left(2) == QLatin1String("./"))
                value = QDir(programFolder).filePath(value.mid(2));
            result.ConfigDir = value;
            result.UseConfigDir = true;
        } else if (Is(argument, "/Debug")) {
            // The self-log reads it.
        } else {
            result.LogFiles.append(argument);
        }
    }
    return result;
}

} // namespace console

namespace console {

TStartState StartState(const TCommandLine& line, const TStartSettings& settings) {
    VL_METHOD();
    // An explicit /Minimized wins. Otherwise an autostart follows AutoStartMinimized and a normal
    // start follows StartMinimized, and either setting gives a hidden window, not a minimized one.
    if (line.StartMinimized)
        return ssMinimized;
    const bool hidden = line.AutoStarted ? settings.AutoStartMinimized : settings.StartMinimized;
    return hidden ? ssHidden : ssShown;
}

bool TrayIconVisibleAtStart(const TCommandLine& line, const TStartSettings& settings) {
    VL_METHOD();
    // The icon is shown when the settings always want it, or when the window starts hidden by the
    // same choice StartState makes, leaving /Minimized aside.
    return settings.AlwaysShowTrayIcon || (line.AutoStarted ? settings.AutoStartMinimized : settings.StartMinimized);
}

} // namespace console
