#include "console/ForwardUnit.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include <QByteArray>
#include <QElapsedTimer>

#include "console/LogFileUnit.h"
#include "console/PacketUnit.h"
#include "console/TcpListenerUnit.h"
#include "platform/ErrnoText.h"
#include "platform/Socket.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Forward");

namespace console {

namespace {

class TProgressScope {
public:
    explicit TProgressScope(IProgress& progress) : FProgress(progress) {
        FProgress.BeginProgress(QStringLiteral("Forwarding ..."),
                                QStringLiteral("Preparing forward. Please wait ..."), 0);
    }
    ~TProgressScope() {
        FProgress.EndProgress();
    }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

private:
    IProgress& FProgress;
};

QString ForwardedText(int64_t forwarded, int64_t total) {
    return QStringLiteral(" (%1 of %2 packets were forwarded)").arg(forwarded).arg(total);
}

// The forward's socket, every wait of which polls and lets the message loop run between
// polls, so the window stays alive and Cancel stops at once. Receive and Send are false
// when Cancel was clicked; a socket that stays not ready for the time-out (0: none) raises.
class TPolledSocket {
public:
    TPolledSocket(int handle, IProgress& progress, int timeout, std::function<int64_t()> ticks)
        : FHandle(handle), FProgress(progress), FTimeout(timeout), FTicks(std::move(ticks)) {
    }

    bool Receive(char* into, size_t size, const char* lateText) {
        for (size_t got = 0; got < size;) {
            const ssize_t n = ::recv(FHandle, into + got, size - got, MSG_DONTWAIT);
            if (n > 0)
                got += static_cast<size_t>(n);
            else if (n == 0)
                throw platform::SocketError(platform::SocketError::skClosed,
                                            "The receiving Console closed the connection");
            else if (NotReady() && !Wait(POLLIN, lateText))
                return false;
        }
        return true;
    }

    bool Send(const char* data, size_t size) {
        for (size_t at = 0; at < size;) {
            const ssize_t n = ::send(FHandle, data + at, size - at, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n >= 0)
                at += static_cast<size_t>(n);
            else if (NotReady() && !Wait(POLLOUT, "The receiving Console did not take the packet in time"))
                return false;
        }
        return true;
    }

private:
    bool Wait(short events, const char* lateText) {
        const int64_t start = FTicks();
        for (;;) {
            pollfd fd{FHandle, events, 0};
            const int ready = ::poll(&fd, 1, TLogForwarder::kAnswerPollInterval);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                throw platform::SocketError(platform::SocketError::skSystem, platform::ErrnoText(errno),
                                            errno);
            FProgress.ProcessMessages();
            if (FProgress.CancelClicked())
                return false;
            if (FTimeout > 0 && FTicks() - start > FTimeout)
                throw platform::SocketError(platform::SocketError::skTimeout, lateText);
        }
    }

    // After a failed send or receive: true when the socket is not ready yet, false when a
    // signal interrupted the call (try again); any other error raises.
    static bool NotReady() {
        if (errno == EINTR)
            return false;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        throw platform::SocketError(platform::SocketError::skSystem, platform::ErrnoText(errno), errno);
    }

    int FHandle;
    IProgress& FProgress;
    int FTimeout;
    std::function<int64_t()> FTicks;
};

// Connecting to a host that doesn't answer takes the whole time-out, and resolving a name
// can take longer: it runs on a thread of its own while the message loop runs and Cancel is
// watched. A connect left behind by Cancel ends on its own and closes its socket.
std::optional<platform::Socket> ConnectPolled(const TLogForwarder::TConnector& connect,
                                              const std::string& host, uint16_t port, int timeout,
                                              IProgress& progress) {
    VL_METHOD();
    // The failure crosses as plain values: an exception object shared between the threads
    // would be freed by whichever lets go last, which the thread checker can't see.
    struct TOutcome {
        platform::Socket Socket;
        bool Failed = false;
        bool SocketFailure = false;
        platform::SocketError::TKind Kind = platform::SocketError::skSystem;
        std::string Message;
        int Error = 0;
    };
    std::promise<TOutcome> promise;
    std::future<TOutcome> result = promise.get_future();
    std::thread([connect, host, port, timeout, promise = std::move(promise)]() mutable {
        TOutcome outcome;
        try {
            outcome.Socket = connect(host, port, timeout);
        } catch (const platform::SocketError& e) {
            outcome = {{}, true, true, e.Kind(), e.what(), e.Error()};
        } catch (const std::exception& e) {
            outcome = {{}, true, false, platform::SocketError::skSystem, e.what(), 0};
        } catch (...) {
            outcome = {{}, true, false, platform::SocketError::skSystem, "unknown error", 0};
        }
        promise.set_value(std::move(outcome));
    }).detach();
    while (result.wait_for(std::chrono::milliseconds(TLogForwarder::kAnswerPollInterval)) !=
           std::future_status::ready) {
        progress.ProcessMessages();
        if (progress.CancelClicked())
            return std::nullopt;
    }
    TOutcome outcome = result.get();
    if (outcome.SocketFailure)
        throw platform::SocketError(outcome.Kind, outcome.Message, outcome.Error);
    if (outcome.Failed)
        throw std::runtime_error(outcome.Message);
    return std::move(outcome.Socket);
}

} // namespace

int64_t TLogForwarder::ForwardLog(const std::vector<TPacket*>& list, const QString& hostName, int port) {
    VL_METHOD();
    FCancelled = false;
    QElapsedTimer clock;
    clock.start();
    auto ticks = [&] { return FTicks ? FTicks() : clock.elapsed(); };
    TProgressScope progress(FProgress);
    const auto total = static_cast<int64_t>(list.size());

    platform::Socket socket;
    try {
        if (port < 1 || port > 65535)
            throw platform::SocketError(platform::SocketError::skSystem, "invalid port");
        auto connected =
            ConnectPolled(FConnector ? FConnector : TConnector(&platform::Socket::ConnectTcp),
                          hostName.toStdString(), static_cast<uint16_t>(port), FTimeout, FProgress);
        if (!connected) {
            FCancelled = true;
            return 0;
        }
        socket = std::move(*connected);
    } catch (const platform::SocketError& e) {
        throw EForwardError(QStringLiteral("Could not connect to host %1 at port %2: %3")
                                .arg(hostName)
                                .arg(port)
                                .arg(QString::fromLocal8Bit(e.what())),
                            0);
    }

    TPolledSocket peer(socket.Handle(), FProgress, FTimeout, ticks);
    auto cancelled = [&](int64_t count) {
        FCancelled = true;
        return count;
    };

    int64_t forwarded = 0;
    try {
        // The banner is not checked, but a peer that never sends one must not hold us. It is
        // read byte by byte: the answers that follow are read straight from the socket.
        for (size_t length = 0;; ++length) {
            char c = 0;
            if (!peer.Receive(&c, 1, "The receiving Console did not send its banner in time"))
                return cancelled(0);
            if (c == '\n')
                break;
            if (length >= platform::Socket::kMaxLineLength)
                throw platform::SocketError(platform::SocketError::skLineTooLong,
                                            "The receiving Console sent no banner line");
        }
        const std::string banner = std::string(kConsoleBanner) + "\r\n";
        if (!peer.Send(banner.data(), banner.size()))
            return cancelled(0);

        FProgress.UpdateMessage(QStringLiteral("Forwarding log file. Please wait ..."));
        FProgress.UpdateProgress(0, total);
        QByteArray bytes;
        int64_t lastTick = ticks();
        for (TPacket* packet : list) {
            const int64_t now = ticks();
            if (now - lastTick >= kProgressInterval) {
                lastTick = now;
                FProgress.UpdateSubMessage(QStringLiteral("%1 packets").arg(forwarded + 1));
                FProgress.UpdateProgress(forwarded + 1);
                FProgress.ProcessMessages();
            }
            if (FProgress.CancelClicked())
                return cancelled(forwarded);
            bytes.resize(0); // keeps its buffer for the next packet
            packet->SaveToBytes(bytes);
            if (!peer.Send(bytes.constData(), static_cast<size_t>(bytes.size())))
                return cancelled(forwarded);
            char answer[2];
            if (!peer.Receive(answer, sizeof answer, "The receiving Console did not answer in time"))
                return cancelled(forwarded);
            if (answer[0] != 'O' || answer[1] != 'K')
                throw EForwardError(QStringLiteral("Protocol Error: Invalid packet awnser") +
                                        ForwardedText(forwarded, total),
                                    forwarded);
            ++forwarded;
        }
        FProgress.UpdateSubMessage(QStringLiteral("%1 packets").arg(forwarded));
        FProgress.UpdateProgress(forwarded);
    } catch (const platform::SocketError& e) {
        throw EForwardError(QString::fromLocal8Bit(e.what()) + ForwardedText(forwarded, total), forwarded);
    }
    return forwarded;
}

} // namespace console
