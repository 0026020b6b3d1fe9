// Forwarding stored packets to another console over its TCP protocol, as the library's
// TCP client speaks it: read the console's banner line, send ours, then each packet and
// wait for its two-byte answer "OK" before the next one.
//
// A packet counts as forwarded only once it was answered. Any failure ends the forward
// with EForwardError, whose Forwarded() and message say how many packets reached the
// other console. Every wait (for the connection, which takes at most the time-out, for the
// banner, for a peer to take a packet, for each answer) lets the message loop run every
// 25 ms and stops at once on Cancel; all but the connection fail after the time-out
// without progress. Main thread.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/ConsoleError.h"
#include "platform/Socket.h"

namespace console {

class IProgress;
class TPacket;

class EForwardError : public EConsoleError {
public:
    EForwardError(const QString& message, int64_t forwarded)
        : EConsoleError(message), FForwarded(forwarded) {}
    int64_t Forwarded() const { return FForwarded; }

private:
    int64_t FForwarded;
};

class TLogForwarder {
public:
    static constexpr int kDefaultTimeout = 30000;
    static constexpr int kAnswerPollInterval = 25;
    static constexpr int64_t kProgressInterval = 100;

    explicit TLogForwarder(IProgress& progress) : FProgress(progress) {}

    // The number of packets forwarded (all of them unless cancelled).
    int64_t ForwardLog(const std::vector<TPacket*>& list, const QString& hostName, int port);
    bool Cancelled() const { return FCancelled; }

    void SetTimeout(int milliseconds) { FTimeout = milliseconds; }
    void SetTicks(std::function<int64_t()> ticks) { FTicks = std::move(ticks); }
    // How the connection is made (tests: a slow one); empty: platform::Socket::ConnectTcp.
    // Runs on a thread of its own.
    using TConnector = std::function<platform::Socket(const std::string& host, uint16_t port, int timeout)>;
    void SetConnector(TConnector connect) { FConnector = std::move(connect); }

private:
    IProgress& FProgress;
    int FTimeout = kDefaultTimeout;
    bool FCancelled = false;
    std::function<int64_t()> FTicks;
    TConnector FConnector;
};

} // namespace console
