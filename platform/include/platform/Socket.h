// POSIX stream sockets (TCP and Unix-domain) that are safe by default.
//
// Every socket is opened close-on-exec; every send uses MSG_NOSIGNAL (a peer that
// went away is an error, never SIGPIPE) and loops until all bytes are out; TCP
// sockets have Nagle's delay off. Connecting, sending and receiving are bounded by
// the socket's timeout: one call never waits longer than that in total (0 means
// no limit). A blocked call can be told to stop from another thread with
// Interrupt(). Failures throw SocketError; nothing here logs or exits.
// A Socket is used by one thread at a time, except Interrupt(), which any thread
// may call while the socket is open.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#if !defined(MSG_NOSIGNAL) || !defined(SOCK_CLOEXEC)
#error "MSG_NOSIGNAL and SOCK_CLOEXEC are required: without them a closed peer could kill the process"
#endif

namespace platform {

class SocketError : public std::runtime_error {
public:
    enum TKind { skSystem, skTimeout, skClosed, skInterrupted, skLineTooLong, skResolve };
    SocketError(TKind kind, const std::string& message, int error = 0)
        : std::runtime_error(message), FKind(kind), FError(error) {}
    TKind Kind() const { return FKind; }
    // errno of a system failure, else 0.
    int Error() const { return FError; }

private:
    TKind FKind;
    int FError;
};

class Socket {
public:
    // The longest line ReceiveLine accepts by default (banner lines are short).
    static constexpr size_t kMaxLineLength = 4096;

    Socket() = default;
    // Adopts an open, connected descriptor.
    explicit Socket(int handle, int timeoutMs = 0);
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Resolves host (numeric addresses need no resolver) and connects within timeoutMs.
    static Socket ConnectTcp(const std::string& host, uint16_t port, int timeoutMs);
    static Socket ConnectUnix(const std::string& path, int timeoutMs);

    bool IsOpen() const { return FHandle >= 0; }
    int Handle() const { return FHandle; }

    // Bounds each later send and receive call (milliseconds, 0: no limit).
    void SetTimeout(int timeoutMs);
    int Timeout() const { return FTimeoutMs; }

    // Sends every byte or throws.
    void SendAll(const void* data, size_t size);
    void SendLine(const std::string& line); // appends one LF
    // Waits for at least one byte and returns how many arrived (up to size);
    // 0 means the peer closed the connection.
    size_t ReceiveSome(void* buffer, size_t size);
    // Reads exactly size bytes; throws skClosed when the peer closes first.
    void ReceiveExact(void* buffer, size_t size);
    // Reads up to an LF and returns the line without CR and LF; throws
    // skLineTooLong when no LF comes within maxLength bytes. Bytes after the LF
    // stay for the next read.
    std::string ReceiveLine(size_t maxLength = kMaxLineLength);

    // Wakes a blocked send or receive, which then throws skInterrupted, as does
    // every later call. Thread-safe.
    void Interrupt();
    bool Interrupted() const { return FInterrupted.load(std::memory_order_acquire); }
    void Close();

private:
    size_t ReceiveInto(void* buffer, size_t size, long long deadlineMs, bool first);
    void ThrowIfInterrupted() const;

    int FHandle = -1;
    int FTimeoutMs = 0;
    std::atomic<bool> FInterrupted{false};
    std::mutex FHandleLock;        // Interrupt() against Close()
    std::vector<uint8_t> FPending; // read past a line, served first
    size_t FPendingPos = 0;
};

// The machine's numeric IPv4 and IPv6 addresses as the network stack lists them now.
std::vector<std::string> LocalAddresses();

// A listening socket for servers and test doubles. Accept can be interrupted.
class ListeningSocket {
public:
    ListeningSocket() = default;
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    // Binds 127.0.0.1:port (0: an ephemeral port) with SO_REUSEADDR.
    void ListenTcpLoopback(uint16_t port);
    // Binds a numeric IPv4 or IPv6 address ("0.0.0.0": every IPv4 interface) at
    // port (0: an ephemeral port) with SO_REUSEADDR. Throws for a malformed address.
    void ListenTcp(const std::string& address, uint16_t port);
    // Binds a Unix socket at path with mode 0600; the path must not exist.
    // Close() removes the file again unless another socket has taken its place.
    void ListenUnix(const std::string& path);

    uint16_t Port() const { return FPort; }
    bool IsOpen() const { return FHandle >= 0; }
    // Waits up to timeoutMs (0: no limit) for a client; an empty Socket on timeout.
    // Throws skInterrupted after Interrupt(), which any thread may call; Close()
    // only once no thread waits in Accept().
    Socket Accept(int timeoutMs);
    void Interrupt();
    void Close();

private:
    int FHandle = -1;
    int FWakeHandle = -1; // eventfd that Interrupt() signals
    uint16_t FPort = 0;
    bool FTcp = false;
    std::string FPath; // the Unix socket file we bound, removed on Close
    dev_t FDevice = 0;
    ino_t FInode = 0;
};

} // namespace platform
