/*
 * Accepts TCP clients for the console and feeds their packets to a dispatcher. SetActive binds one
 * socket server per address in FAddresses, loopback when the list is empty, and starts them only
 * after every bind succeeded. Each accepted connection is handled by Serve, which swaps banner
 * lines with the client, counts it, then reads packets in a loop, hands each to a per-connection
 * TPacketScheduler and answers every packet with OK. The banner timeout and packet size settings
 * are atomics read per connection or per packet, so they can change while clients are connected.
 */
#include "console/TcpListenerUnit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include "console/ByteReaders.h"
#include "console/SelfLogHookUnit.h"
#include "inhouse/OstrelStringPoolUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("TcpListener");

namespace console {

namespace {

// Formats the peer as address:port for log lines; ?:0 when the peer cannot be queried, and an
// empty address with port 0 for families other than IPv4 and IPv6.
QString PeerText(int handle) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return QStringLiteral("?:0");
    char text[INET6_ADDRSTRLEN] = {};
    int port = 0;
    if (address.ss_family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
        port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
        port = ntohs(in6->sin6_port);
    }
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(text)).arg(port);
}

QString ErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace

// Reads the client's banner one byte at a time up to a newline, which is not returned; bytes
// already buffered are taken without polling. The timeout covers the whole line, not each byte:
// with 5000 ms and 4800 ms already spent, poll waits at most 200 ms. Throws ESocketError on
// timeout or when the line exceeds kMaxBannerLength bytes; the bytes are read as Latin-1.
QString ReadBannerLine(TSocketReader& reader, int socketHandle, int timeoutMs) {
    VL_METHOD();
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    QByteArray line;
    for (;;) {
        if (!reader.Buffered(1)) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0)
                throw ESocketError("No banner line within the time-out");
            pollfd wait{socketHandle, POLLIN, 0};
            // The remaining milliseconds are capped at INT_MAX because poll takes an int timeout.
            int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
            // A signal interrupting poll retries with the time left, keeping the same deadline.
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                throw ESocketError("No banner line within the time-out");
        }
        uint8_t byte = *reader.Take(1);
        if (byte == '\n')
            break;
        if (static_cast<size_t>(line.size()) >= kMaxBannerLength)
            throw ESocketError("Banner line too long");
        line.append(static_cast<char>(byte));
    }
    return QString::fromLatin1(line);
}

QStringList TcpBindAddresses(bool useAllInterfaces, const QStringList& interfaces,
                             const QStringList& localAddresses) {
    VL_METHOD();
    if (useAllInterfaces)
        return {QString::fromLatin1(kAllInterfaces)};
    QStringList result;
    for (const QString& address : interfaces) {
        const bool usable = address == QLatin1String("127.0.0.1") || localAddresses.contains(address);
        if (usable && !result.contains(address))
            result << address;
    }
    if (result.isEmpty())
        result << QStringLiteral("127.0.0.1");
    return result;
}

TTcpListener::TTcpListener(TPacketDispatcher& dispatcher) : TReceptionServer(dispatcher, true) {
    VL_METHOD();
}

// Stops every server before the object goes away, since their handlers capture this.
TTcpListener::~TTcpListener() {
    VL_METHOD();
    SetActive(false);
}

// Deactivation stops and drops every server. Activation binds all addresses first and starts
// handlers only afterwards, so a bind that throws leaves FServers and FActive as they were and
// starts nothing.
void TTcpListener::SetActive(bool active) {
    VL_METHOD();
    if (active == FActive)
        return;
    if (!active) {
        FActive = false;
        for (auto& server : FServers)
            server->Stop();
        FServers.clear();
        return;
    }
    const QStringList addresses = FAddresses.isEmpty() ? QStringList{QStringLiteral("127.0.0.1")} : FAddresses;
    std::vector<std::unique_ptr<platform::SocketServer>> servers;
    uint16_t port = FPort;
    for (const QString& address : addresses) {
        auto server = std::make_unique<platform::SocketServer>();
        server->Listener().ListenTcp(address.toStdString(), port);
        // Each later address listens on the port the previous listener actually got, so all
        // addresses share one port even when it is chosen at bind time.
        port = server->Listener().Port();
        servers.push_back(std::move(server));
    }
    for (auto& server : servers) {
        platform::SocketServer::THandlers handlers;
        // Connections are served by Serve on this listener; server errors are only written to the
        // self log.
        handlers.Serve = [this](platform::ServerConnection& connection) { Serve(connection); };
        handlers.Error = [](const std::exception& error) {
            SelfLog("TcpListener", skError, QStringLiteral("TCP listener: %1").arg(ErrorText(error)));
        };
        server->Start(std::move(handlers));
    }
    FServers = std::move(servers);
    FActive = true;
}

// Handles one client from handshake to disconnect. The string pool is set up first and shut down
// last, around all other work. The console sends its banner, then waits FBannerTimeoutMs for the
// client's line, whose trailing CR is dropped; only then is the client logged, counted and given a
// scheduler. Most endings, a normal disconnect included, arrive as an exception caught below,
// after which the cleanup block signals the dispatcher, destroys the scheduler and undoes the
// count.
void TTcpListener::Serve(platform::ServerConnection& connection) {
    VL_METHOD();
    inhouse::TOstrelStringPool::Initialize(262144);
    SelfLog("TcpListener", skMessage, QStringLiteral("Thread started: TCP Client"));
    const QString client = PeerText(connection.Connection().Handle());
    bool counted = false;
    std::unique_ptr<TPacketScheduler> scheduler;
    try {
        TSocketReader reader(connection.Connection().Handle());
        const std::string banner = std::string(kConsoleBanner) + "\r\n";
        connection.Connection().SendAll(banner.data(), banner.size());
        QString clientBanner = ReadBannerLine(reader, connection.Connection().Handle(), FBannerTimeoutMs.load());
        if (clientBanner.endsWith(QLatin1Char('\r')))
            clientBanner.chop(1);
        Log(QStringLiteral("Client connected: %1").arg(clientBanner), clConnect, client);
        IncrementClientCount();
        counted = true;
        scheduler = std::make_unique<TPacketScheduler>(FPacketDispatcher);
        for (;;) {
            std::unique_ptr<TPacket> packet;
            try {
                // The settings as they are when the packet comes.
                reader.WaitFor(kPacketHeaderSize);
                // A limit above INT32_MAX is capped, e.g. 3000000000 becomes 2147483647, so the
                // cast to int32_t cannot wrap to a negative value.
                const int32_t limit = static_cast<int32_t>(std::min<uint32_t>(FPacketSizeLimit.load(), INT32_MAX));
                packet = TPacketFactory::GetPacketFromSocket(reader, FEnablePacketSizeLimit.load(), limit);
            } catch (const EPacketSizeLimitError& error) {
                SelfLog("TcpListener", skWarning, ErrorText(error));
                Log(QStringLiteral("Discarded packet: %1").arg(ErrorText(error)), clWarning, client);
            } catch (const ESocketError&) {
                throw;
            } catch (const EPacketReadError& error) {
                SelfLog("TcpListener", skError, ErrorText(error));
                Log(QStringLiteral("Discarded packet: %1").arg(ErrorText(error)), clError, client);
                break;
            }
            if (packet)
                scheduler->Schedule(std::move(packet));
            // Every packet read, scheduled or discarded, is acknowledged with the two bytes OK.
            connection.Connection().SendAll("OK", 2);
        }
    } catch (const std::exception& error) {
        SelfLog("TcpListener", skMessage,
                QStringLiteral("TCP client ended: %1 (%2)").arg(ErrorText(error), client));
    }
    // Cleanup has its own try so that a failure here is logged and the string pool is still shut
    // down.
    try {
        FPacketDispatcher.Signal();
        scheduler.reset();
        // Only a client that was counted is uncounted: a failed handshake leaves no trace.
        if (counted)
            DecrementClientCount();
        Log(QStringLiteral("Client disconnected"), clDisconnect, client);
    } catch (const std::exception& error) {
        SelfLog("TcpListener", skError, ErrorText(error));
    }
    SelfLog("TcpListener", skMessage, QStringLiteral("Thread ended: TCP Client"));
    inhouse::TOstrelStringPool::Shutdown();
}

} // namespace console
