// The console's diagnostic self-log through the library's automatic instance: one session
// per console unit, everything into the rotating binary file Debug.vlg of the default
// configuration folder, switched on only by the argument "/Debug". The console loads that
// file like any other log file.
//
// The self-log's filter drops the process-flow packets of method enter and leave (the log
// entries of those calls stay). Records of the reception code (SelfLog) go to the
// "Logging" session. No key, password or payload is ever written here.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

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

// Sets the connections, the filter and the records' hook; with "/Debug" among the
// arguments enables the instance and logs the start.
void InitLogging(const QStringList& arguments, const QString& selfLogFile);
// Logs the end, leaves the process and detaches the filter and the hook.
void DoneLogging();

// Whether the self-log's filter drops the packet.
bool SelfLogFilterCancels(const varlo::TVlPacket& packet);

} // namespace console
