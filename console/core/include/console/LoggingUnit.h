// The console's diagnostic self-log through the library's automatic instance: one session
// per console unit, everything into the rotating binary file Debug.vlg of the default
// configuration folder, switched on only by the argument "/Debug". The console loads that
// file like any other log file.
//
// The self-log's filter drops the process-flow packets of method enter and leave (the log
// entries of those calls stay). Each record of a unit (SelfLog) goes to that unit's
// session, with its colour. No key, password or payload is ever written here.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/VlSession.h"

namespace console {

// The connections of the self-log: the file protocol, appending, 128 KB buffer, 5 MB
// parts, five parts kept.
std::string SelfLogConnections(const QString& selfLogFile);

// True for "/Debug" in any case, nothing else.
bool IsDebugArgument(const QString& argument);
bool DebugMode();

// The session of a console unit in the automatic instance, added on first use.
varlo::TVlSession& ConsoleSession(std::string_view name, varlo::TVlColor color = varlo::clDefaultColor);

// A console unit's session and its colour (clDefaultColor: none of its own).
struct TConsoleSessionName {
    const char* Name;
    varlo::TVlColor Color;
};
// The sessions of the console's units, added by InitLogging.
std::span<const TConsoleSessionName> ConsoleSessionNames();
// Adds every session of ConsoleSessionNames (and sets its colour where it exists already).
void AddConsoleSessions();

// The version of the client library the console is built with, as the system information
// shows it (the library's own Version() is the unexpanded "$VLVERSION").
std::string_view LibraryVersion();

// Adds the sessions, sets the connections, the filter and the records' hook; with "/Debug"
// among the arguments enables the instance and logs the start and the system information;
// starts the stack tracking (raw mode) and logs whether that worked.
void InitLogging(const QStringList& arguments, const QString& selfLogFile);
// Stops the stack tracking, logs the end, leaves the process and detaches the filter and
// the hook.
void DoneLogging();

// An entry "System information" (ltSystem) with the groups of SystemInfoContext, when the
// session is on.
void LogSystemInfo(varlo::TVlSession& session);
// An error entry with the title, the groups of LogSystemInfo and the group "Stack Trace"
// ("0", "1", ... for the lines), when the session is on.
void LogStackTrace(varlo::TVlSession& session, std::string_view title, const std::vector<std::string>& lines);

// An enumeration's value names in declaration order, as they read in the code.
using TEnumNames = std::span<const char* const>;
extern const std::array<const char*, 7> kLevelEnumNames; // lvDebug .. lvControl
// The name of the value (its decimal number when the names have none).
std::string EnumName(TEnumNames names, int value);
// Logs the value's name as a string value under the name, when the session is on.
void LogEnum(varlo::TVlSession& session, std::string_view name, TEnumNames names, int value);

// Whether the self-log's filter drops the packet.
bool SelfLogFilterCancels(const varlo::TVlPacket& packet);

} // namespace console
