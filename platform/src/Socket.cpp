/*
 * Wraps TCP and Unix-domain stream sockets in blocking Socket and ListeningSocket objects, and
 * turns failures into SocketError values that carry a kind and an errno. The timeout of a Socket
 * works in two ways. SO_RCVTIMEO and SO_SNDTIMEO bound the first blocking send or recv of a call,
 * and later attempts poll against one deadline computed per call, so a whole SendAll, ReceiveExact
 * or ReceiveLine ends within about one timeout. Bytes read past a line end wait in FPending, and
 * every receive method serves them first. Interrupt wakes a blocked thread: Socket shuts its
 * handle down, and ListeningSocket writes to an eventfd that Accept polls.
 */
#include "platform/Socket.h"

#include "platform/ErrnoText.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <netdb.h>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// Uses the steady clock, so a change to the wall clock does not move a deadline.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// 0 means "no deadline".
long long DeadlineFor(int timeoutMs) {
    // With a timeout of 2500 ms at t = 10000, the deadline is 12500; a zero or negative timeout
    // means no limit.
    return timeoutMs > 0 ? NowMs() + timeoutMs : 0;
}

// The poll timeout left until a deadline: -1 without one, 0 when it has passed.
int Remaining(long long deadlineMs) {
    if (deadlineMs == 0)
        return -1;
    long long left = deadlineMs - NowMs();
    // Clamped to 0 so that poll returns at once after the deadline. The time left never exceeds
    // the int timeout it came from, so the cast fits.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Takes a view, so that no allocation can happen between the failing call and reading errno.
[[noreturn]] void ThrowSystem(std::string_view what, int error) {
    throw SocketError(SocketError::skSystem, std::string(what) + ": " + ErrnoText(error), error);
}

[[noreturn]] void ThrowTimeout(const char* what) {
    throw SocketError(SocketError::skTimeout, std::string(what) + " timed out", ETIMEDOUT);
}

// A zeroed timeval turns the kernel timeout off, so timeoutMs <= 0 means block forever; 2500 ms
// becomes 2 s and 500000 us.
void SetTimeouts(int fd, int timeoutMs) {
    timeval tv{};
    if (timeoutMs > 0) {
        tv.tv_sec = timeoutMs / 1000;
        tv.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;
    }
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
        ThrowSystem("Can't set socket timeout", errno);
}

void SetNoDelay(int fd) {
    int one = 1;
    // Turns off Nagle batching so that short lines go out at once; a failure here is ignored.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Waits for events on fd until the deadline; false on timeout.
bool WaitFor(int fd, short events, long long deadlineMs) {
    for (;;) {
        pollfd pfd{fd, events, 0};
        // After EINTR the time left is recomputed from the deadline, so signals don't lengthen the
        // wait.
        int rc = poll(&pfd, 1, Remaining(deadlineMs));
        if (rc > 0)
            return true;
        if (rc == 0)
            return false;
        if (errno != EINTR)
            ThrowSystem("poll", errno);
    }
}

// Owns a descriptor during setup, so that any throw or early return closes it; Release hands it on
// once setup has succeeded.
class Descriptor { // closes on scope exit unless released
public:
    explicit Descriptor(int fd) : FFd(fd) {}
    ~Descriptor() {
        if (FFd >= 0)
            close(FFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

sockaddr_un UnixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the NUL, which the memcpy copies as the (size() + 1)th byte.
    if (path.size() >= sizeof address.sun_path)
        throw SocketError(SocketError::skSystem, "Socket path \"" + path + "\" is too long", ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// One non-blocking connect attempt bounded by the deadline; returns the connected descriptor.
int ConnectAddress(const addrinfo& ai, long long deadlineMs, int& error) {
    // The socket is non-blocking so that poll can bound connect by the deadline instead of the
    // kernel's own connect timeout.
    Descriptor fd(socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol));
    if (fd.Get() < 0) {
        error = errno;
        return -1;
    }
    if (connect(fd.Get(), ai.ai_addr, ai.ai_addrlen) != 0) {
        // EINPROGRESS and EINTR mean the connect goes on in the background. Writability marks its
        // end, and SO_ERROR tells whether it succeeded.
        if (errno != EINPROGRESS && errno != EINTR) {
            error = errno;
            return -1;
        }
        if (!WaitFor(fd.Get(), POLLOUT, deadlineMs)) {
            error = ETIMEDOUT;
            return -1;
        }
        int soError = 0;
        socklen_t length = sizeof soError;
        if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &soError, &length) != 0)
            soError = errno;
        if (soError != 0) {
            error = soError;
            return -1;
        }
    }
    // Switches back to blocking mode, which the send and recv timeouts of the Socket depend on.
    int flags = fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = errno;
        return -1;
    }
    return fd.Release();
}

} // namespace

// A negative handle builds a closed Socket, which is what Accept returns on a timeout.
Socket::Socket(int handle, int timeoutMs) : FHandle(handle) {
    if (FHandle < 0)
        return;
    try {
        SetTimeout(timeoutMs);
    } catch (...) {
        Close(); // the handle is ours: no destructor runs for a constructor that throws
        throw;
    }
}

Socket::~Socket() {
    Close();
}

Socket::Socket(Socket&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)), FTimeoutMs(other.FTimeoutMs),
      FInterrupted(other.FInterrupted.load()), FPending(std::move(other.FPending)),
      FPendingPos(std::exchange(other.FPendingPos, 0)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        FHandle = std::exchange(other.FHandle, -1);
        FTimeoutMs = other.FTimeoutMs;
        FInterrupted.store(other.FInterrupted.load());
        FPending = std::move(other.FPending);
        FPendingPos = std::exchange(other.FPendingPos, 0);
    }
    return *this;
}

Socket Socket::ConnectTcp(const std::string& host, uint16_t port, int timeoutMs) {
    // One deadline is computed before name resolution and shared by every address tried, so the
    // connect attempts together stay within timeoutMs.
    long long deadline = DeadlineFor(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0)
        throw SocketError(SocketError::skResolve, "Can't resolve host \"" + host + "\": " + gai_strerror(rc));
    // Starts as ECONNREFUSED so that an empty address list still reports an error. Each failed
    // attempt overwrites it, so the error from the last address is the one reported.
    int error = ECONNREFUSED;
    int fd = -1;
    for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next)
        fd = ConnectAddress(*ai, deadline, error);
    freeaddrinfo(list);
    std::string where = host + ":" + service;
    if (fd < 0) {
        if (error == ETIMEDOUT)
            throw SocketError(SocketError::skTimeout, "Connecting to " + where + " timed out", error);
        ThrowSystem("Can't connect to " + where, error);
    }
    SetNoDelay(fd);
    return Socket(fd, timeoutMs);
}

Socket Socket::ConnectUnix(const std::string& path, int timeoutMs) {
    sockaddr_un address = UnixAddress(path);
    Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0)
        ThrowSystem("socket", errno);
    // A Unix connect waits for room in the listener's backlog, bounded by the send timeout.
    SetTimeouts(fd.Get(), timeoutMs);
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        // EAGAIN here means the send timeout set above ran out.
        if (error == EAGAIN)
            throw SocketError(SocketError::skTimeout, "Connecting to \"" + path + "\" timed out", error);
        ThrowSystem("Can't connect to \"" + path + "\"", error);
    }
    return Socket(fd.Release(), timeoutMs);
}

void Socket::SetTimeout(int timeoutMs) {
    if (FHandle < 0)
        throw SocketError(SocketError::skSystem, "Invalid socket handle", EBADF);
    SetTimeouts(FHandle, timeoutMs);
    // A negative timeout is stored as 0, the same "no limit" that DeadlineFor and SetTimeouts use.
    FTimeoutMs = timeoutMs > 0 ? timeoutMs : 0;
}

// Runs before each blocking step, so an Interrupt from another thread ends a loop instead of being
// retried.
void Socket::ThrowIfInterrupted() const {
    if (Interrupted())
        throw SocketError(SocketError::skInterrupted, "Socket operation interrupted", EINTR);
    if (FHandle < 0)
        throw SocketError(SocketError::skSystem, "Invalid socket handle", EBADF);
}

void Socket::SendAll(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    long long deadline = DeadlineFor(FTimeoutMs);
    bool first = true; // the first send blocks under SO_SNDTIMEO; later ones poll against the deadline
    while (size > 0) {
        ThrowIfInterrupted();
        if (!first && !WaitFor(FHandle, POLLOUT, deadline))
            ThrowTimeout("Sending");
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE. Later sends add
        // MSG_DONTWAIT because poll has already waited.
        ssize_t n = send(FHandle, p, size, MSG_NOSIGNAL | (first ? 0 : MSG_DONTWAIT));
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            ThrowIfInterrupted();
            ThrowSystem("Send failed", errno);
        } else if (n < 0 && first && errno != EINTR) {
            ThrowTimeout("Sending");
        }
        first = false;
    }
}

// Appends the newline to a copy so that the whole line goes out under one SendAll deadline.
void Socket::SendLine(const std::string& line) {
    std::string withEnd = line;
    withEnd.push_back('\n');
    SendAll(withEnd.data(), withEnd.size());
}

// The common step of every receive. With first set it does one recv bounded by SO_RCVTIMEO; later
// rounds poll until deadlineMs and then read without blocking. It returns 0 on an orderly close.
size_t Socket::ReceiveInto(void* buffer, size_t size, long long deadlineMs, bool first) {
    for (;;) {
        ThrowIfInterrupted();
        if (!first && !WaitFor(FHandle, POLLIN, deadlineMs))
            ThrowTimeout("Receiving");
        ssize_t n = recv(FHandle, buffer, size, first ? 0 : MSG_DONTWAIT);
        if (n >= 0) {
            ThrowIfInterrupted(); // a shutdown by Interrupt() reads as an orderly close
            return static_cast<size_t>(n);
        }
        int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (first) // SO_RCVTIMEO expired
                ThrowTimeout("Receiving");
        } else if (error != EINTR) {
            ThrowIfInterrupted();
            ThrowSystem("Receive failed", error);
        }
        first = false; // from here on the deadline bounds the wait
    }
}

// Bytes left by ReceiveLine come back first without touching the socket, even if there are fewer
// than size. A return of 0 means size was 0 or the peer closed.
size_t Socket::ReceiveSome(void* buffer, size_t size) {
    if (size == 0)
        return 0;
    if (FPendingPos < FPending.size()) {
        size_t n = std::min(size, FPending.size() - FPendingPos);
        std::memcpy(buffer, FPending.data() + FPendingPos, n);
        FPendingPos += n;
        return n;
    }
    return ReceiveInto(buffer, size, DeadlineFor(FTimeoutMs), true);
}

// Fills exactly size bytes, taking from FPending first. All reads share one deadline, so a peer
// that sends a byte at a time can't stretch the call.
void Socket::ReceiveExact(void* buffer, size_t size) {
    auto* p = static_cast<uint8_t*>(buffer);
    long long deadline = DeadlineFor(FTimeoutMs);
    bool first = true;
    while (size > 0) {
        size_t n;
        if (FPendingPos < FPending.size()) {
            n = std::min(size, FPending.size() - FPendingPos);
            std::memcpy(p, FPending.data() + FPendingPos, n);
            FPendingPos += n;
        } else {
            n = ReceiveInto(p, size, deadline, first);
            first = false;
            // A close in the middle of a message is an error here, whereas ReceiveSome returns 0.
            if (n == 0)
                throw SocketError(SocketError::skClosed, "Connection closed by peer");
        }
        p += n;
        size -= n;
    }
}

// Reads up to '\n' and drops it together with one '\r' before it, so "OK\r\n" returns "OK"; bytes
// after the newline stay for the next call.
std::string Socket::ReceiveLine(size_t maxLength) {
    std::string line;
    long long deadline = DeadlineFor(FTimeoutMs);
    bool first = true;
    for (;;) {
        while (FPendingPos < FPending.size()) {
            char c = static_cast<char>(FPending[FPendingPos++]);
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            }
            line.push_back(c);
            // With maxLength 4, a fourth byte that is not a newline already throws, so the longest
            // line accepted has 3 bytes.
            if (line.size() >= maxLength)
                throw SocketError(SocketError::skLineTooLong,
                                  "Line longer than " + std::to_string(maxLength) + " bytes");
        }
        // Reached only after every pending byte has been taken, so reusing the buffer as the read
        // area loses nothing.
        FPending.resize(512);
        FPendingPos = 0;
        size_t n = 0;
        try {
            n = ReceiveInto(FPending.data(), FPending.size(), deadline, first);
        } catch (...) {
            // Cleared so that the zero-filled 512 bytes are never served later as received data.
            FPending.clear();
            throw;
        }
        first = false;
        // Shrinks the buffer to the bytes actually read, so the scan above sees only those.
        FPending.resize(n);
        if (n == 0)
            throw SocketError(SocketError::skClosed, "Connection closed by peer");
    }
}

// The flag is set before the shutdown, so a thread woken by it sees Interrupted() and throws
// skInterrupted. The lock keeps Close from releasing the handle in between.
void Socket::Interrupt() {
    FInterrupted.store(true, std::memory_order_release);
    std::lock_guard lock(FHandleLock);
    if (FHandle >= 0)
        shutdown(FHandle, SHUT_RDWR); // wakes recv, send and poll on every thread
}

void Socket::Close() {
    std::lock_guard lock(FHandleLock);
    if (FHandle >= 0)
        close(FHandle);
    // Pending bytes are dropped together with the handle.
    FHandle = -1;
    FPending.clear();
    FPendingPos = 0;
}

ListeningSocket::~ListeningSocket() {
    Close();
}

// Returns the numeric IPv4 and IPv6 addresses of every interface, each one once, in getifaddrs
// order; other families are skipped.
std::vector<std::string> LocalAddresses() {
    std::vector<std::string> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        ThrowSystem("getifaddrs", errno);
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        else if (family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text, sizeof text);
        else
            continue;
        if (std::find(result.begin(), result.end(), text) == result.end())
            result.emplace_back(text);
    }
    freeifaddrs(list);
    return result;
}

void ListeningSocket::ListenTcpLoopback(uint16_t port) {
    ListenTcp("127.0.0.1", port);
}

void ListeningSocket::ListenTcp(const std::string& address, uint16_t port) {
    Close();
    sockaddr_storage storage{};
    socklen_t size = 0;
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    // Takes only numeric addresses, IPv4 first and then IPv6; a host name throws skResolve.
    if (inet_pton(AF_INET, address.c_str(), &in4->sin_addr) == 1) {
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        size = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) == 1) {
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        size = sizeof(sockaddr_in6);
    } else {
        throw SocketError(SocketError::skResolve, "Not a numeric address: " + address, EINVAL);
    }
    Descriptor fd(socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0)
        ThrowSystem("socket", errno);
    int one = 1;
    // Lets a restarted server bind a port that still has connections in TIME_WAIT; a failure is
    // ignored.
    setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (storage.ss_family == AF_INET6)
        setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&storage), size) != 0) {
        int error = errno;
        ThrowSystem("Can't bind " + address + ":" + std::to_string(port), error);
    }
    if (listen(fd.Get(), SOMAXCONN) != 0)
        ThrowSystem("listen", errno);
    // Reads the bound port back, which gives the chosen port when 0 asked the system to pick one.
    socklen_t length = size;
    if (getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        ThrowSystem("getsockname", errno);
    // If eventfd fails, the Descriptor closes the listening socket and the object stays closed.
    FWakeHandle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeHandle < 0)
        ThrowSystem("eventfd", errno);
    FPort = ntohs(storage.ss_family == AF_INET ? in4->sin_port : in6->sin6_port);
    FTcp = true;
    FHandle = fd.Release();
}

void ListeningSocket::ListenUnix(const std::string& path) {
    Close();
    sockaddr_un address = UnixAddress(path);
    Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0)
        ThrowSystem("socket", errno);
    // The bound file takes the socket inode's mode (less the umask): owner only from the start.
    fchmod(fd.Get(), 0600);
    if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        ThrowSystem("Can't bind \"" + path + "\"", error);
    }
    struct stat st {};
    // The file is chmod-ed again, and its device and inode are recorded, so that Close removes
    // only this socket file. On failure the bound file is unlinked.
    if (chmod(path.c_str(), 0600) != 0 || stat(path.c_str(), &st) != 0 || listen(fd.Get(), SOMAXCONN) != 0) {
        int error = errno;
        unlink(path.c_str());
        ThrowSystem("Can't listen on \"" + path + "\"", error);
    }
    FWakeHandle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeHandle < 0) {
        int error = errno;
        unlink(path.c_str());
        ThrowSystem("eventfd", error);
    }
    FPath = path;
    FDevice = st.st_dev;
    FInode = st.st_ino;
    FTcp = false;
    FHandle = fd.Release();
}

Socket ListeningSocket::Accept(int timeoutMs) {
    if (FHandle < 0)
        throw SocketError(SocketError::skSystem, "Invalid socket handle", EBADF);
    long long deadline = DeadlineFor(timeoutMs);
    for (;;) {
        // The listener and the wake eventfd are polled together; a write by Interrupt makes the
        // second one readable.
        pollfd pfds[2] = {{FHandle, POLLIN, 0}, {FWakeHandle, POLLIN, 0}};
        int rc = poll(pfds, 2, Remaining(deadline));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            ThrowSystem("poll", errno);
        // An interrupt wins over a waiting client. The eventfd is never read, so it stays readable
        // until Close.
        if (pfds[1].revents != 0)
            throw SocketError(SocketError::skInterrupted, "Accept interrupted", EINTR);
        // A timeout returns a closed Socket instead of throwing.
        if (rc == 0)
            return Socket();
        int client = accept4(FHandle, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            // These errors are treated as passing, so the loop polls again.
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED)
                continue;
            ThrowSystem("accept", errno);
        }
        if (FTcp)
            SetNoDelay(client);
        return Socket(client);
    }
}

// Only bumps the eventfd counter; the write result is ignored because any nonzero counter keeps
// Accept waking.
void ListeningSocket::Interrupt() {
    if (FWakeHandle >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(FWakeHandle, &one, sizeof one);
    }
}

void ListeningSocket::Close() {
    if (FHandle >= 0) {
        close(FHandle);
        // Remove our socket file, but not one that another server bound since.
        struct stat st {};
        if (!FPath.empty() && stat(FPath.c_str(), &st) == 0 && st.st_dev == FDevice && st.st_ino == FInode)
            unlink(FPath.c_str());
    }
    if (FWakeHandle >= 0)
        close(FWakeHandle);
    // Leaves the object closed, so Close and the destructor can run again without effect.
    FHandle = FWakeHandle = -1;
    FPath.clear();
    FPort = 0;
}

} // namespace platform
