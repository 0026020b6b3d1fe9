#include "console/ForwardUnit.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <QByteArray>
#include <QElapsedTimer>

#include "console/LogFileUnit.h"
#include "console/PacketUnit.h"
#include "console/TcpListenerUnit.h"
#include "platform/ErrnoText.h"
#include "platform/Socket.h"

namespace console {

namespace {

class TProgressScope {
public:
    explicit TProgressScope(IProgress& progress) : FProgress(progress) {
        FProgress.BeginProgress(QStringLiteral("Forwarding ..."), QStringLiteral("Preparing forward. Please wait ..."), 0);
    }
    ~TProgressScope() { FProgress.EndProgress(); }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

private:
    IProgress& FProgress;
};

QString ForwardedText(int64_t forwarded, int64_t total) {
    return QStringLiteral(" (%1 of %2 packets were forwarded)").arg(forwarded).arg(total);
}

} // namespace

int64_t TLogForwarder::ForwardLog(const std::vector<TPacket*>& list, const QString& hostName, int port) {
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
        socket = platform::Socket::ConnectTcp(hostName.toStdString(), static_cast<uint16_t>(port), FTimeout);
    } catch (const platform::SocketError& e) {
        throw EForwardError(QStringLiteral("Could not connect to host %1 at port %2: %3")
                                .arg(hostName)
                                .arg(port)
                                .arg(QString::fromLocal8Bit(e.what())),
                            0);
    }

    int64_t forwarded = 0;
    try {
        socket.SetTimeout(FTimeout);
        // The banner is not checked, but a peer that never sends one must not hold us.
        (void)socket.ReceiveLine();
        const std::string banner = std::string(kConsoleBanner) + "\r\n";
        socket.SendAll(banner.data(), banner.size());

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
            if (FProgress.CancelClicked()) {
                FCancelled = true;
                return forwarded;
            }
            bytes.resize(0); // keeps its buffer for the next packet
            packet->SaveToBytes(bytes);
            socket.SendAll(bytes.constData(), static_cast<size_t>(bytes.size()));

            // Wait for the answer with the message loop running, so Cancel works. The
            // two bytes may come apart; nothing else is buffered on this socket after the
            // banner line, so they are read straight from it.
            char answer[2];
            size_t got = 0;
            const int64_t waitStart = ticks();
            while (got < sizeof answer) {
                pollfd fd{socket.Handle(), POLLIN, 0};
                const int ready = ::poll(&fd, 1, kAnswerPollInterval);
                if (ready > 0) {
                    const ssize_t n = ::recv(socket.Handle(), answer + got, sizeof answer - got, MSG_DONTWAIT);
                    if (n > 0) {
                        got += static_cast<size_t>(n);
                        continue;
                    }
                    if (n == 0)
                        throw platform::SocketError(platform::SocketError::skClosed,
                                                    "The receiving Console closed the connection");
                    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                        throw platform::SocketError(platform::SocketError::skSystem, platform::ErrnoText(errno), errno);
                    continue;
                }
                if (ready < 0 && errno != EINTR)
                    throw platform::SocketError(platform::SocketError::skSystem, platform::ErrnoText(errno), errno);
                FProgress.ProcessMessages();
                if (FProgress.CancelClicked()) {
                    FCancelled = true;
                    return forwarded;
                }
                if (FTimeout > 0 && ticks() - waitStart > FTimeout)
                    throw platform::SocketError(platform::SocketError::skTimeout,
                                                "The receiving Console did not answer in time");
            }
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
