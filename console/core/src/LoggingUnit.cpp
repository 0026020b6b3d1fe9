/*
 * Sets up the console's own logging. InitLogging creates one session per console unit with its
 * color, points the logging instance at a rotating log file, and installs a filter that drops
 * method enter and leave packets. It enables the instance only when a /Debug argument is given. It
 * also sends self-log hook calls to unit sessions and starts stack tracking. DoneLogging undoes
 * these steps and then disables the instance. gDebugMode is the state the two share.
 */
#include "console/LoggingUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

#include "console/SelfLogHookUnit.h"
#include "platform/OsInfo.h"
#include "platform/StackTrace.h"
#include "varlo/VlAuto.h"
#include "varlo/VlConnections.h"
#include "varlo/VlMethodScope.h"
#include "varlo/VlPackets.h"
#include "varlo/VlViewerContexts.h"

VL_UNIT_SESSION("Logging");

namespace console {

namespace {

// Set by InitLogging when it sees /Debug, read by DebugMode and DoneLogging, and cleared at the
// end of DoneLogging.
std::atomic<bool> gDebugMode{false};

constexpr varlo::TVlColor kLoggingColor = 0x808080;

// Uses the same color as the "Logging" entry of kConsoleSessions, so both name the session with
// one color.
varlo::TVlSession& LoggingSession() {
    return ConsoleSession("Logging", kLoggingColor);
}

// The groups of the system information: the console, the automatic instance, and the
// operating system as uname reports it.
void AppendSystemInfo(varlo::TVlInspectorViewerContext& context) {
    context.StartGroup("Console");
    context.AppendKeyValue("Product", std::string_view("Varlo "));
    context.AppendKeyValue("Application", std::string_view("Varlo Console"));
    context.AppendKeyValue("Version", std::string_view("4.0.0.236"));

    // The Library group reports the process-wide instance's current settings, with both levels
    // shown by name through EnumName.
    const varlo::TVarlo& instance = varlo::VlInstance();
    context.StartGroup("Library");
    context.AppendKeyValue("AppName", instance.AppName());
    context.AppendKeyValue("Connections", instance.Connections());
    context.AppendKeyValue("DefaultLevel", EnumName(kLevelEnumNames, instance.DefaultLevel()));
    context.AppendKeyValue("HostName", instance.HostName());
    context.AppendKeyValue("Level", EnumName(kLevelEnumNames, instance.Level()));
    context.AppendKeyValue("Version", LibraryVersion());

    // The operating system group is added only when ReadOsInfo succeeds; otherwise the context
    // ends with the Library group.
    platform::TOsInfo os;
    if (platform::ReadOsInfo(os)) {
        context.StartGroup("Operating System");
        context.AppendKeyValue("Name", os.Name);
        context.AppendKeyValue("Release", os.Release);
        context.AppendKeyValue("Version", os.Version);
        context.AppendKeyValue("Machine", os.Machine);
    }
}

} // namespace

namespace {

// Names and colors of the sessions AddConsoleSessions sets up at start; entries with
// clDefaultColor keep the library's default color.
const TConsoleSessionName kConsoleSessions[] = {
    {"Watches", 0x9AD7FF},
    {"ProcessFlow", varlo::clDefaultColor},
    {"ControlCommand", varlo::clDefaultColor},
    {"Chunk", varlo::clDefaultColor},
    {"Packet", 0x9AC0FF},
    {"InstanceCounter", varlo::clDefaultColor},
    {"SortPackets", varlo::clDefaultColor},
    {"Project", 0x9AFFEB},
    {"ConnectionLog", varlo::clDefaultColor},
    {"TcpListener", 0xFFC49A},
    {"PipeServer", 0xFFC49A},
    {"LogEntry", varlo::clDefaultColor},
    {"Config", varlo::clDefaultColor},
    {"Utils", varlo::clDefaultColor},
    {"Const", varlo::clDefaultColor},
    {"Logging", kLoggingColor},
    {"MultiValue", varlo::clDefaultColor},
    {"SelectLogEntryType", varlo::clDefaultColor},
    {"CategoryEdit", varlo::clDefaultColor},
    {"ProjectEdit", varlo::clDefaultColor},
    {"Progress", varlo::clDefaultColor},
    {"SaveCustomLogFile", varlo::clDefaultColor},
    {"ViewRules", varlo::clDefaultColor},
    {"Marker", varlo::clDefaultColor},
    {"View", 0x9AFFB2},
    {"AutoViewRule", 0x9AFFFF},
    {"BuiltinAutoViewRules", varlo::clDefaultColor},
    {"ViewEdit", varlo::clDefaultColor},
    {"MarkerEdit", varlo::clDefaultColor},
    {"ManageAutoViewRules", varlo::clDefaultColor},
    {"AutoViewRulesEdit", varlo::clDefaultColor},
    {"ExportDialog", varlo::clDefaultColor},
    {"SendLog", varlo::clDefaultColor},
    {"ForwardDialog", varlo::clDefaultColor},
    {"PacketScheduler", varlo::clDefaultColor},
    {"Options", varlo::clDefaultColor},
    {"Main", varlo::clDefaultColor},
    {"LogEntryViewer", varlo::clDefaultColor},
    {"WatchesGraphToolBox", varlo::clDefaultColor},
    {"CloudIntegration", varlo::clDefaultColor},
    {"CloudIntegrationListener", varlo::clDefaultColor},
    {"CloudIntegrationForm", varlo::clDefaultColor},
    // The in-house units' sessions.
    {"MessageBox", varlo::clDefaultColor},
    {"WatchesGraph", 0x9AEBFF},
};

} // namespace

std::span<const TConsoleSessionName> ConsoleSessionNames() {
    VL_METHOD();
    return kConsoleSessions;
}

std::string_view LibraryVersion() {
    VL_METHOD();
    return VARLO_LIBRARY_VERSION;
}

// Indexed by level value, from lvDebug at 0 to lvControl at 6, as EnumName expects.
const std::array<const char*, 7> kLevelEnumNames = {"lvDebug",   "lvVerbose", "lvMessage", "lvWarning",
                                                    "lvError",   "lvFatal",   "lvControl"};

void AddConsoleSessions() {
    VL_METHOD();
    for (const TConsoleSessionName& entry : ConsoleSessionNames())
        ConsoleSession(entry.Name).SetColor(entry.Color);
}

// A value inside the array gives its name, any other gives the number as text: 3 gives
// "lvWarning", while 7 or -1 give "7" and "-1".
std::string EnumName(TEnumNames names, int value) {
    VL_METHOD();
    if (value >= 0 && static_cast<size_t>(value) < names.size())
        return names[static_cast<size_t>(value)];
    return std::to_string(value);
}

// Nothing is formatted while the session is off.
void LogEnum(varlo::TVlSession& session, std::string_view name, TEnumNames names, int value) {
    VL_METHOD();
    if (session.IsOn())
        session.LogString(name, EnumName(names, value));
}

// Returns before gathering anything when the session is off; otherwise logs one ltSystem entry
// holding the groups from AppendSystemInfo.
void LogSystemInfo(varlo::TVlSession& session) {
    VL_METHOD();
    if (!session.IsOn())
        return;
    varlo::TVlInspectorViewerContext context;
    AppendSystemInfo(context);
    session.LogCustomContext("System information", varlo::ltSystem, &context);
}

// Runs only when the session logs at lvError. The trace group follows the system information, one
// key per line numbered "0", "1", … in the order given.
void LogStackTrace(varlo::TVlSession& session, std::string_view title, const std::vector<std::string>& lines) {
    VL_METHOD();
    if (!session.IsOn(varlo::lvError))
        return;
    varlo::TVlInspectorViewerContext context;
    AppendSystemInfo(context);
    context.StartGroup("Stack Trace");
    for (size_t i = 0; i < lines.size(); ++i)
        context.AppendKeyValue(std::to_string(i), lines[i]);
    session.LogCustomContext(varlo::lvError, title, varlo::ltError, &context);
}

// Describes one file protocol that appends to selfLogFile, buffers up to 128KB, and rotates at 5MB
// keeping up to 5 parts. The file name goes through QFile::encodeName, the local 8-bit file name
// encoding.
std::string SelfLogConnections(const QString& selfLogFile) {
    VL_METHOD();
    varlo::TVlConnectionsBuilder builder;
    builder.BeginProtocol("file");
    builder.AddOption("append", true);
    builder.AddOption("buffer", "128KB");
    builder.AddOption("filename", QFile::encodeName(selfLogFile).toStdString());
    builder.AddOption("maxsize", "5MB");
    builder.AddOption("maxparts", "5");
    builder.EndProtocol();
    return builder.Connections();
}

// Compares the whole argument ignoring case, so "/debug" and "/DEBUG" match but "-Debug" or
// "/Debug:x" don't.
bool IsDebugArgument(const QString& argument) {
    VL_METHOD();
    return argument.compare(QStringLiteral("/Debug"), Qt::CaseInsensitive) == 0;
}

bool DebugMode() {
    VL_METHOD();
    return gDebugMode.load();
}

// A thin wrapper over VlUnitSession, so every console unit's session is looked up by name the same
// way.
varlo::TVlSession& ConsoleSession(std::string_view name, varlo::TVlColor color) {
    return varlo::VlUnitSession(name, color);
}

// True only for process-flow packets of the enter-method or leave-method kind; other process flow,
// such as EnterProcess and LeaveProcess, passes the filter.
bool SelfLogFilterCancels(const varlo::TVlPacket& packet) {
    if (packet.PacketType() != varlo::ptProcessFlow)
        return false;
    const auto type = static_cast<const varlo::TVlProcessFlow&>(packet).ProcessFlowType();
    return type == varlo::pfEnterMethod || type == varlo::pfLeaveMethod;
}

// The order matters: sessions and colors come first, the connections and filter are set before the
// instance is enabled, and logging starts only after that.
void InitLogging(const QStringList& arguments, const QString& selfLogFile) {
    AddConsoleSessions();
    varlo::TVlSession& logging = LoggingSession();
    varlo::TVarlo& instance = varlo::VlInstance();
    // Connections are set on every start, but SetEnabled(true) is called only for a /Debug
    // argument below.
    instance.SetConnections(SelfLogConnections(selfLogFile));
    instance.SetOnFilter([](varlo::TVarloCore&, varlo::TVlPacket& packet, bool& cancel) {
        if (SelfLogFilterCancels(packet))
            cancel = true;
    });
    // Only the first /Debug argument counts; the break keeps the process scope from being entered
    // twice.
    for (const QString& argument : arguments) {
        if (IsDebugArgument(argument)) {
            gDebugMode.store(true);
            // On a first start the configuration folder doesn't exist yet, and the file
            // protocol connects once, at enabling.
            QDir().mkpath(QFileInfo(selfLogFile).absolutePath());
            instance.SetEnabled(true);
            // Paired with LeaveProcess in DoneLogging, which runs it only while gDebugMode is set.
            logging.EnterProcess();
            logging.LogMessage("Logging subsystem initialized");
            LogSystemInfo(logging);
            break;
        }
    }
    // Warnings and errors go to their own levels and any other kind becomes a message, in the
    // session named by the unit.
    SetSelfLogHandler([](std::string_view unit, TSelfLogKind kind, const QString& text) {
        varlo::TVlSession& session = ConsoleSession(unit);
        const std::string title = text.toStdString();
        switch (kind) {
        case skWarning:
            session.LogWarning(title);
            break;
        case skError:
            session.LogError(title);
            break;
        default:
            session.LogMessage(title);
            break;
        }
    });
    // Both outcomes are logged to the Logging session.
    if (platform::StartStackTracking(true))
        logging.LogMessage("Exception tracking initialized");
    else
        logging.LogError("Exception tracking failed");
}

// Undoes InitLogging: stops stack tracking, leaves the process scope, removes the hook and filter,
// then disables the instance.
void DoneLogging() {
    varlo::TVlSession& logging = LoggingSession();
    // Three outcomes are told apart: tracking was never active, it stopped, or stopping it failed.
    if (!platform::StackTrackingActive())
        logging.LogWarning("Exception tracking inactive");
    else if (platform::StopStackTracking())
        logging.LogMessage("Exception tracking removed");
    else
        logging.LogError("Exception unhooking failed");
    logging.LogMessage("Shutting down logging subsystem");
    if (gDebugMode.load())
        logging.LeaveProcess();
    // Empty callables detach the handler and filter installed by InitLogging.
    SetSelfLogHandler({});
    varlo::VlInstance().SetOnFilter({});
    // Writes out what the file protocol buffered.
    varlo::VlInstance().SetEnabled(false);
    // Cleared last, so a later InitLogging starts from the same state as the first.
    gDebugMode.store(false);
}

} // namespace console
