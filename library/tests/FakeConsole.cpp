/*
 * Runs a fake console server. Start opens a loopback TCP or Unix listener and starts an accept
 * thread. Each accepted connection gets its own thread running Serve, which does the banner
 * handshake, reads packets framed by a 6-byte header, records them under FLock and, over TCP,
 * answers according to the current behaviour. Every recorded change notifies FChanged, and test
 * threads read copies or wait on it with a timeout. Stop interrupts the listener, joins the accept
 * thread and then drops the connections. Two free functions decode fields from recorded bodies.
 */
#include "FakeConsole.h"

#include <chrono>
#include <cstring>

#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "platform/LocalSocket.h"

namespace varlo_test {

namespace {

using platform::SocketError;

// Reads a little-endian value: bytes {0x2C, 0x01, 0, 0} give 300.
uint32_t LittleU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The lengths are compared first, so memcmp reads only the bytes that getsockname or getpeername
// filled in.
bool SameAddress(const sockaddr_storage& a, socklen_t aLength, const sockaddr_storage& b, socklen_t bLength) {
    return aLength == bLength && std::memcmp(&a, &b, aLength) == 0;
}

// The unread bytes in the receive queue of this process's socket whose own address
// is the given one (the client end of a loopback connection), or -1 if none is ours.
int UnreadAtLocalEnd(const sockaddr_storage& address, socklen_t length) {
    // Walks this process's open descriptors.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int result = -1;
    while (dirent* entry = readdir(dir)) {
        int fd = atoi(entry->d_name);
        // atoi returns 0 for "." and "..", so those entries are skipped together with stdio and
        // the directory's own descriptor.
        if (fd <= 2 || fd == dirfd(dir))
            continue;
        sockaddr_storage own{};
        socklen_t ownLength = sizeof own;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0)
            continue;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        // Requiring a peer excludes sockets that are not connected, such as listeners.
        if (!SameAddress(own, ownLength, address, length) ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        int unread = 0;
        // SIOCINQ gives the bytes waiting in the client end's receive queue; the first matching
        // socket decides the result.
        if (ioctl(fd, SIOCINQ, &unread) == 0) {
            result = unread;
            break;
        }
    }
    closedir(dir);
    return result;
}

// Waits (at most 5 s) until the client has read everything sent on fd, so that the
// next send reaches it as a piece of its own. Over a Unix socket the send queue holds
// what the peer hasn't read; over loopback TCP the client end is in this process
// (tests) or it isn't (then there is nothing to wait for).
void WaitUntilPeerHasRead(int fd) {
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return;
    // The deadline keeps a client that stops reading from hanging the test; when it passes, the
    // function returns without any error.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        int unread = 0;
        if (peer.ss_family == AF_UNIX) {
            if (ioctl(fd, SIOCOUTQ, &unread) != 0)
                return;
        } else {
            // For TCP it reads the client end's receive queue; -1 means the client is not in this
            // process, so there is nothing to wait for.
            unread = UnreadAtLocalEnd(peer, peerLength);
            if (unread < 0)
                return;
        }
        if (unread == 0)
            return;
        // Polls every millisecond.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

TFakeConsole::TFakeConsole(TTransport transport, std::string pipeName)
    : FTransport(transport), FPipeName(std::move(pipeName)) {}

TFakeConsole::~TFakeConsole() {
    // Joins every thread before the members are destroyed; destroying a joinable std::thread would
    // call std::terminate.
    Stop();
}

void TFakeConsole::Start() {
    std::lock_guard lock(FLock);
    // A second Start is a no-op.
    if (FRunning)
        return;
    if (FTransport == ftTcp) {
        // FPort is 0 before the first Start, which gives an ephemeral port. Later Starts pass the
        // stored port, so clients can reconnect to the same address.
        FListener.ListenTcpLoopback(FPort);
        FPort = FListener.Port();
    } else {
        platform::EnsureLocalSocketDirectory();
        FPath = platform::LocalSocketPath(FPipeName);
        FListener.ListenUnix(FPath);
    }
    FRunning = true;
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

void TFakeConsole::Stop() {
    {
        std::lock_guard lock(FLock);
        // Stop without Start, or a second Stop, does nothing.
        if (!FRunning)
            return;
        FRunning = false;
    }
    // The interrupt makes Accept throw, which ends AcceptLoop. Joining before DropConnections
    // means no connection can be added after the drop.
    FListener.Interrupt();
    FAcceptThread.join();
    FListener.Close();
    DropConnections();
}

bool TFakeConsole::Running() const {
    std::lock_guard lock(FLock);
    return FRunning;
}

void TFakeConsole::SetBehaviour(TBehaviour behaviour) {
    std::lock_guard lock(FLock);
    FBehaviour = behaviour;
}

void TFakeConsole::SetRecordBodies(bool record) {
    std::lock_guard lock(FLock);
    FRecordBodies = record;
}

void TFakeConsole::SetSilentHandshake(bool silent) {
    std::lock_guard lock(FLock);
    FSilentHandshake = silent;
}

void TFakeConsole::DropConnections() {
    // The list is swapped out under the lock but joined outside it, because Serve takes FLock as
    // it ends and joining while holding the lock would deadlock. Afterwards FConnections is empty,
    // so WaitForDisconnects no longer counts these connections.
    std::vector<std::unique_ptr<TConnection>> connections;
    {
        std::lock_guard lock(FLock);
        connections.swap(FConnections);
        for (auto& connection : connections)
            connection->Socket.Interrupt();
    }
    for (auto& connection : connections)
        connection->Thread.join();
}

void TFakeConsole::AcceptLoop() {
    for (;;) {
        platform::Socket socket;
        try {
            socket = FListener.Accept(0);
        } catch (const SocketError&) {
            return; // interrupted by Stop
        }
        // A socket that is not open is skipped, and the loop accepts again.
        if (!socket.IsOpen())
            continue;
        // The lock is held until push_back, so Serve's own locking waits until the connection is
        // listed. The unique_ptr keeps raw valid when the vector grows.
        std::lock_guard lock(FLock);
        auto connection = std::make_unique<TConnection>();
        connection->Socket = std::move(socket);
        // Numbers start at 1.
        size_t number = ++FConnectionCount;
        TConnection* raw = connection.get();
        // The flag is read once per accept, so SetSilentHandshake changes only later connections.
        bool silent = FSilentHandshake;
        raw->Thread = std::thread([this, raw, number, silent] { Serve(*raw, number, silent); });
        FConnections.push_back(std::move(connection));
        FChanged.notify_all();
    }
}

namespace {

// Reads through a buffer, so a packet usually costs one receive call, as in a real console.
class TReader {
public:
    explicit TReader(platform::Socket& socket) : FSocket(socket), FBuffer(64 * 1024) {}
    // The next count bytes, valid until the next call; throws when the peer closes first.
    const uint8_t* Take(size_t count) {
        // If fewer than count bytes are buffered, the unread bytes move to the front, the buffer
        // grows if needed, and receives continue until count bytes are there. Example: with FStart
        // 65530 and FEnd 65536, a Take(10) moves 6 bytes, sets FEnd to 6 and receives more. The
        // returned pointer is valid only until the next Take, because of memmove and resize.
        if (FEnd - FStart < count) {
            std::memmove(FBuffer.data(), FBuffer.data() + FStart, FEnd - FStart);
            FEnd -= FStart;
            FStart = 0;
            if (FBuffer.size() < count)
                FBuffer.resize(count);
            while (FEnd < count) {
                size_t n = FSocket.ReceiveSome(FBuffer.data() + FEnd, FBuffer.size() - FEnd);
                // Zero bytes means the peer closed; the throw ends Serve through its catch.
                if (n == 0)
                    throw SocketError(SocketError::skClosed, "closed");
                FEnd += n;
            }
        }
        const uint8_t* p = FBuffer.data() + FStart;
        FStart += count;
        return p;
    }

private:
    platform::Socket& FSocket;
    std::vector<uint8_t> FBuffer;
    // [FStart, FEnd) is the buffered range that has not been read.
    size_t FStart = 0, FEnd = 0;
};

} // namespace

void TFakeConsole::Serve(TConnection& connection, size_t number, bool silentHandshake) {
    platform::Socket& socket = connection.Socket;
    try {
        if (silentHandshake) {
            // Discards input without sending anything until the peer closes or an interrupt
            // throws.
            uint8_t sink[256];
            while (socket.ReceiveSome(sink, sizeof sink) > 0) {
            }
        } else {
            // The line ends in CRLF over TCP and in LF over the local socket.
            std::string banner = std::string(kBanner) + (FTransport == ftTcp ? "\r\n" : "\n");
            socket.SendAll(banner.data(), banner.size());
            TReader reader(socket);
            std::string line;
            // Reads at least one byte and stops after an LF or at kMaxLineLength bytes. "x\r\n" is
            // kept whole, CR included. Bytes after the LF stay buffered in reader for the packets.
            while (line.empty() || (line.back() != '\n' && line.size() < platform::Socket::kMaxLineLength))
                line.push_back(static_cast<char>(*reader.Take(1)));
            bool record;
            {
                std::lock_guard lock(FLock);
                FBanners.push_back(line);
                // Recording is decided once per connection, after the handshake.
                record = FRecordBodies;
            }
            for (;;) {
                // The header is a 2-byte little-endian type followed by a 4-byte little-endian
                // size.
                const uint8_t* header = reader.Take(6);
                auto size = static_cast<int32_t>(LittleU32(header + 2));
                // A size with its top bit set ends the connection without recording a packet.
                if (size < 0)
                    break;
                TFakePacket packet;
                packet.Connection = number;
                packet.Type = static_cast<uint16_t>(header[0] | header[1] << 8);
                // The body is consumed even when it is not kept, so the reader stays aligned with
                // the stream.
                const uint8_t* body = reader.Take(static_cast<size_t>(size));
                if (record)
                    packet.Body.assign(body, body + size);
                TBehaviour behaviour;
                {
                    std::lock_guard lock(FLock);
                    // The behaviour is read for each packet, so SetBehaviour affects open
                    // connections from their next packet. The packet is recorded before the
                    // answer, so a waiting test sees it before the client gets "OK".
                    behaviour = FBehaviour;
                    FPackets.push_back(std::move(packet));
                    FChanged.notify_all();
                }
                if (behaviour == fbClose)
                    break;
                // Local-socket connections never answer.
                if (FTransport == ftTcp)
                    Answer(socket, behaviour);
            }
        }
    } catch (const SocketError&) {
        // The client went away, or Stop/DropConnections interrupted us.
    }
    // Done is set under the lock and notified, so WaitForDisconnects wakes.
    socket.Close();
    std::lock_guard lock(FLock);
    connection.Done = true;
    FChanged.notify_all();
}

void TFakeConsole::Answer(platform::Socket& socket, TBehaviour behaviour) {
    switch (behaviour) {
    case fbNormal:
        socket.SendAll("OK", 2);
        break;
    case fbSplitAnswer:
        socket.SendAll("O", 1);
        // The wait makes "O" and "K" reach the client as separate reads.
        WaitUntilPeerHasRead(socket.Handle());
        socket.SendAll("K", 1);
        break;
    case fbClose:
    // Neither sends anything; fbClose has already ended the loop in Serve.
    case fbSilent:
        break;
    }
}

std::vector<std::string> TFakeConsole::ClientBanners() const {
    std::lock_guard lock(FLock);
    // Returns a copy, so callers read it without holding the lock.
    return FBanners;
}

std::vector<TFakePacket> TFakeConsole::Packets() const {
    std::lock_guard lock(FLock);
    return FPackets;
}

size_t TFakeConsole::PacketCount() const {
    std::lock_guard lock(FLock);
    return FPackets.size();
}

size_t TFakeConsole::ConnectionCount() const {
    std::lock_guard lock(FLock);
    return FConnectionCount;
}

bool TFakeConsole::WaitForPackets(size_t count, int timeoutMs) const {
    std::unique_lock lock(FLock);
    // wait_for with a predicate returns the predicate's last value, so a count reached exactly at
    // the timeout still gives true.
    return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return FPackets.size() >= count; });
}

bool TFakeConsole::WaitForPacketsThat(const std::function<bool(const std::vector<TFakePacket>&)>& condition,
                                      int timeoutMs) const {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return condition(FPackets); });
}

bool TFakeConsole::WaitForConnections(size_t count, int timeoutMs) const {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return FConnectionCount >= count; });
}

bool TFakeConsole::WaitForDisconnects(int timeoutMs) const {
    std::unique_lock lock(FLock);
    // With no connections the result is true at once.
    return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& connection : FConnections)
            if (!connection->Done)
                return false;
        return true;
    });
}

std::string LogHeaderContent(const TFakePacket& packet) {
    // The body is a 4-byte little-endian length followed by that many bytes. A length of 5 in an
    // 8-byte body gives 9 > 8, so the result is empty.
    if (packet.Body.size() < 4)
        return {};
    size_t length = LittleU32(packet.Body.data());
    if (4 + length > packet.Body.size())
        return {};
    return std::string(reinterpret_cast<const char*>(packet.Body.data()) + 4, length);
}

std::string LogEntryTitle(const TFakePacket& packet) {
    const std::vector<uint8_t>& b = packet.Body;
    if (b.size() < 48)
        return {};
    size_t app = LittleU32(&b[8]), session = LittleU32(&b[12]), title = LittleU32(&b[16]);
    // The strings follow a 48-byte fixed part; the lengths at offsets 8, 12 and 16 belong to the
    // app name, the session and the title. With lengths 3, 2 and 5, the title occupies bytes 53 to
    // 57.
    size_t start = 48 + app + session;
    if (start + title > b.size())
        return {};
    return std::string(reinterpret_cast<const char*>(b.data()) + start, title);
}

} // namespace varlo_test
