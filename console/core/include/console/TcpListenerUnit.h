// The console's TCP log server: applications connect, both sides send one banner
// line, then the client sends packets and the console answers each with "OK".
//
// One accepting thread and one thread per connection. Each connection schedules its
// packets through its own TPacketScheduler and counts as a dispatcher client while
// it is up. A client that sends no banner line within the banner time-out (30 s) or
// a line over 4 KiB is disconnected; a malformed packet ends only its client; an
// over-size packet is skipped and still answered. Accept failures are retried (see
// platform::SocketServer) and go to the self-log. SetActive(false) (and the
// destructor) closes every connection and waits for its thread; it never waits on
// the main thread, so it is safe under load.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/ReceptionServerUnit.h"
#include "platform/SocketServer.h"

namespace console {

class TSocketReader;

inline constexpr const char* kConsoleBanner = "Varlo Console v4.0.0.236";
inline constexpr int kBannerTimeoutMs = 30000;
inline constexpr size_t kMaxBannerLength = 4096;

// Reads one line up to LF from the reader of socket handle, waiting at most timeoutMs
// in total; without CR and LF. Throws ESocketError on time-out, for a line over
// kMaxBannerLength bytes, or when the connection ends.
QString ReadBannerLine(TSocketReader& reader, int socketHandle, int timeoutMs);

inline constexpr const char* kAllInterfaces = "0.0.0.0";

// The addresses to listen on: every interface when useAllInterfaces, else those of
// interfaces that are local addresses now or "127.0.0.1", each once. When none
// of them applies, "127.0.0.1": an empty choice never opens every interface.
QStringList TcpBindAddresses(bool useAllInterfaces, const QStringList& interfaces,
                             const QStringList& localAddresses);

class TTcpListener final : public TReceptionServer {
public:
    explicit TTcpListener(TPacketDispatcher& dispatcher = TPacketDispatcher::GetSingleton());
    ~TTcpListener();
    TTcpListener(const TTcpListener&) = delete;
    TTcpListener& operator=(const TTcpListener&) = delete;

    // Listens on each of Addresses at Port (0: an ephemeral port, the one the
    // first address got for all, then see BoundPort). Throws platform::SocketError
    // when an address cannot be bound; then nothing listens.
    void SetActive(bool active);
    // Numeric addresses; empty: 127.0.0.1. Takes effect at the next activation.
    const QStringList& Addresses() const { return FAddresses; }
    void SetAddresses(const QStringList& addresses) { FAddresses = addresses; }
    bool Active() const { return FActive; }
    uint16_t Port() const { return FPort; }
    void SetPort(uint16_t port) { FPort = port; }
    uint16_t BoundPort() const { return FServers.empty() ? 0 : FServers.front()->Listener().Port(); }

    // May change while the listener runs: a connection reads them for each packet
    // (the banner time-out when it starts).
    bool EnablePacketSizeLimit() const { return FEnablePacketSizeLimit.load(); }
    void SetEnablePacketSizeLimit(bool value) { FEnablePacketSizeLimit.store(value); }
    uint32_t PacketSizeLimit() const { return FPacketSizeLimit.load(); }
    void SetPacketSizeLimit(uint32_t value) { FPacketSizeLimit.store(value); }
    void SetBannerTimeout(int ms) { FBannerTimeoutMs.store(ms); }

private:
    void Serve(platform::ServerConnection& connection);

    uint16_t FPort = 4228;
    bool FActive = false;
    std::atomic<bool> FEnablePacketSizeLimit{false};
    std::atomic<uint32_t> FPacketSizeLimit{2097152};
    std::atomic<int> FBannerTimeoutMs{kBannerTimeoutMs};
    QStringList FAddresses;
    std::vector<std::unique_ptr<platform::SocketServer>> FServers;
};

} // namespace console
