// Forwarding stored packets to another console over its TCP protocol, as the library's
// TCP client speaks it: read the console's banner line, send ours, then each packet and
// wait for its two-byte answer "OK" before the next one.
//
// A packet counts as forwarded only once it was answered. Any failure ends the forward
// with EForwardError, whose Forwarded() and message say how many packets reached the
// other console. Connecting waits at most the time-out. Every other wait (for the banner,
// for a peer to take a packet, for each answer) lets the message loop run every 25 ms,
// stops at once on Cancel and fails after the time-out without progress. Main thread.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "console/ConsoleError.h"

namespace console {

class IProgress;
class TPacket;

class EForwardError : public EConsoleError {
public:
    EForwardError(const QString& message, int64_t forwarded) : EConsoleError(message), FForwarded(forwarded) {}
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

private:
    IProgress& FProgress;
    int FTimeout = kDefaultTimeout;
    bool FCancelled = false;
    std::function<int64_t()> FTicks;
};

} // namespace console
