#include "console/LoggingUnit.h"

#include <QFile>
#include <atomic>

#include "console/SelfLogHookUnit.h"
#include "varlo/VlAuto.h"
#include "varlo/VlConnections.h"
#include "varlo/VlPackets.h"

namespace console {

namespace {

std::atomic<bool> gDebugMode{false};

} // namespace

std::string SelfLogConnections(const QString& selfLogFile) {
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

bool IsDebugArgument(const QString& argument) {
    return argument.compare(QStringLiteral("/Debug"), Qt::CaseInsensitive) == 0;
}

bool DebugMode() { return gDebugMode.load(); }

varlo::TVlSession& ConsoleSession(std::string_view name, varlo::TVlColor color) {
    varlo::TVarlo& instance = varlo::VlInstance();
    varlo::TVlSession* session = instance.GetSession(name);
    if (!session) {
        session = instance.AddSession(name, true);
        session->SetColor(color);
    }
    return *session;
}

bool SelfLogFilterCancels(const varlo::TVlPacket& packet) {
    if (packet.PacketType() != varlo::ptProcessFlow)
        return false;
    const auto type = static_cast<const varlo::TVlProcessFlow&>(packet).ProcessFlowType();
    return type == varlo::pfEnterMethod || type == varlo::pfLeaveMethod;
}

void InitLogging(const QStringList& arguments, const QString& selfLogFile) {
    varlo::TVlSession& logging = ConsoleSession("Logging", 0x808080);
    varlo::TVarlo& instance = varlo::VlInstance();
    instance.SetConnections(SelfLogConnections(selfLogFile));
    instance.SetOnFilter([](varlo::TVarloCore&, varlo::TVlPacket& packet, bool& cancel) {
        if (SelfLogFilterCancels(packet))
            cancel = true;
    });
    for (const QString& argument : arguments) {
        if (IsDebugArgument(argument)) {
            gDebugMode.store(true);
            instance.SetEnabled(true);
            logging.EnterProcess();
            logging.LogMessage("Logging subsystem initialized");
            break;
        }
    }
    SetSelfLogHandler([](TSelfLogKind kind, const QString& text) {
        varlo::TVlSession& session = ConsoleSession("Logging", 0x808080);
        const std::string title = text.toStdString();
        switch (kind) {
        case skWarning: session.LogWarning(title); break;
        case skError: session.LogError(title); break;
        default: session.LogMessage(title); break;
        }
    });
}

void DoneLogging() {
    varlo::TVlSession& logging = ConsoleSession("Logging", 0x808080);
    logging.LogMessage("Shutting down logging subsystem");
    if (gDebugMode.load())
        logging.LeaveProcess();
    SetSelfLogHandler({});
    varlo::VlInstance().SetOnFilter({});
    // Writes out what the file protocol buffered.
    varlo::VlInstance().SetEnabled(false);
    gDebugMode.store(false);
}

} // namespace console
