// The console's local-socket log server: applications whose library uses the pipe
// protocol connect at the pipe name, both sides send one banner line, then the
// client sends packets; nothing is answered and no size limit applies.
//
// Built on inhouse::TOstrelPipeServer (one thread per client). A client that sends
// no banner line within 30 s or a line over 4 KiB is disconnected; a malformed
// packet ends only its client; a peer of another user is refused and the refusal
// goes to the connection log. Client counts and log entries work as for the TCP
// listener, with the pipe name as the client text.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "console/ReceptionServerUnit.h"

namespace inhouse {
class TOstrelPipeServer;
class TOstrelPipeClient;
} // namespace inhouse

namespace console {

class TPipeServer final : public TReceptionServer {
public:
    explicit TPipeServer(TPacketDispatcher& dispatcher = TPacketDispatcher::GetSingleton());
    ~TPipeServer();
    TPipeServer(const TPipeServer&) = delete;
    TPipeServer& operator=(const TPipeServer&) = delete;

    // Throws when the pipe cannot be created (another server owns the name, ...).
    void SetActive(bool active);
    bool Active() const;
    // Takes effect at the next activation (the clients keep the name they came on).
    const QString& PipeName() const { return FPipeName; }
    void SetPipeName(const QString& name) { FPipeName = name; }
    void SetBannerTimeout(int ms) { FBannerTimeoutMs.store(ms); }

private:
    void Serve(inhouse::TOstrelPipeClient& client, const QString& name);

    QString FPipeName = QStringLiteral("varlo");
    std::atomic<int> FBannerTimeoutMs;
    std::unique_ptr<inhouse::TOstrelPipeServer> FServer;
};

} // namespace console
