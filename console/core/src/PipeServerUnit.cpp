/*
 * Runs a named-pipe listener that feeds each client's packets into the shared dispatcher.
 * SetActive creates or tears down the inhouse pipe server and wires its handlers. Each client is
 * served entirely inside the execute handler: the banners are exchanged, then packets are read
 * into a per-client scheduler until the stream fails or a packet is malformed. The client count,
 * connection log and string pool are set up at the start of Serve and undone at its end, whichever
 * way the loop ended.
 */
#include "console/PipeServerUnit.h"

#include "console/ByteReaders.h"
#include "console/SelfLogHookUnit.h"
#include "console/TcpListenerUnit.h"
#include "inhouse/OstrelPipeServerUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("PipeServer");

namespace console {

TPipeServer::TPipeServer(TPacketDispatcher& dispatcher)
    : TReceptionServer(dispatcher, false), FBannerTimeoutMs(kBannerTimeoutMs) {
    VL_METHOD();
}

TPipeServer::~TPipeServer() {
    VL_METHOD();
    SetActive(false);
}

bool TPipeServer::Active() const {
    VL_METHOD();
    return FServer && FServer->Active();
}

// Returns early when already in the requested state. Deactivating moves FServer out first, so
// Active() already reports false while the old server shuts down.
void TPipeServer::SetActive(bool active) {
    VL_METHOD();
    if (active == Active())
        return;
    if (!active) {
        std::unique_ptr<inhouse::TOstrelPipeServer> server = std::move(FServer);
        server->SetActive(false);
        return;
    }
    // The pipe name is copied into the handlers here, so a later change to FPipeName takes effect
    // only at the next activation.
    auto server = std::make_unique<inhouse::TOstrelPipeServer>(FPipeName.toStdString());
    // The whole client runs in the execute handler, so its disconnect step always
    // follows its own connect step on the same thread.
    server->SetOnExecute([this, name = FPipeName](inhouse::TOstrelPipeClient& client) { Serve(client, name); });
    server->SetOnError([](const std::exception& error) {
        SelfLog("PipeServer", skError,
                QStringLiteral("Pipe server: %1").arg(QString::fromUtf8(error.what())));
    });
    server->SetOnRefused([this, name = FPipeName](long long uid) {
        Log(QStringLiteral("Client refused: it runs as another user (uid %1)").arg(uid), clWarning, name);
    });
    server->SetActive(true);
    FServer = std::move(server);
}

void TPipeServer::Serve(inhouse::TOstrelPipeClient& client, const QString& name) {
    VL_METHOD();
    // The pool is set up before any packet is decoded and shut down as the very last step.
    inhouse::TOstrelStringPool::Initialize(262144);
    SelfLog("PipeServer", skMessage, QStringLiteral("Thread started: Pipe Client"));
    IncrementClientCount();
    std::unique_ptr<TPacketScheduler> scheduler = std::make_unique<TPacketScheduler>(FPacketDispatcher);
    inhouse::TOstrelPipeStream& stream = client.IOHandler();
    try {
        TSocketReader reader(stream.Handle());
        // The console's banner goes out first; the client's single banner line is then awaited
        // within the configured timeout.
        const std::string banner = std::string(kConsoleBanner) + "\n";
        if (stream.Write(banner.data(), banner.size()) < 0)
            throw ESocketError("Pipe write error");
        QString clientBanner = ReadBannerLine(reader, stream.Handle(), FBannerTimeoutMs.load()).trimmed();
        Log(QStringLiteral("Client connected: %1").arg(clientBanner), clConnect, name);
        for (;;) {
            std::unique_ptr<TPacket> packet;
            try {
                // A pipe has no position, so only the header's sizes bound each read; unaccepted
                // types and chunks return nullptr and are dropped.
                packet = TPacketFactory::GetPacketFromStream(reader, false, 0);
            } catch (const ESocketError&) {
                // Socket errors pass to the outer handler, which logs them as the client's end.
                throw;
            } catch (const EPacketReadError& error) {
                // Not in the connection log beyond the disconnect: the error handler's way.
                SelfLog("PipeServer", skError,
                        QStringLiteral("Pipe client: %1").arg(QString::fromUtf8(error.what())));
                break;
            }
            if (packet)
                scheduler->Schedule(std::move(packet));
        }
    } catch (const std::exception& error) {
        SelfLog("PipeServer", skMessage,
                QStringLiteral("Pipe client ended: %1").arg(QString::fromUtf8(error.what())));
    }
    // The scheduler is destroyed before Signal. This cleanup runs whether the loop ended by an
    // exception or by break.
    scheduler.reset();
    FPacketDispatcher.Signal();
    DecrementClientCount();
    Log(QStringLiteral("Client disconnected"), clDisconnect, name);
    SelfLog("PipeServer", skMessage, QStringLiteral("Thread ended: Pipe Client"));
    inhouse::TOstrelStringPool::Shutdown();
}

} // namespace console
