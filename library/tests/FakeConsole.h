// A stand-in for the console's TCP listener and local-socket server, for tests and
// benchmarks of the live protocols.
//
// It speaks the console's side of the handshake byte for byte (its banner line, then
// one client banner line), reads packets by their 6-byte header and keeps each body
// as raw bytes, and over TCP answers every packet with the two bytes "OK". On demand
// it misbehaves: answers in two separate pieces, closes instead of answering, stays
// silent (also during the handshake), and it can be stopped and started again on the
// same port or socket path. Every wait it offers is bounded.
//
// The local-socket variant listens at platform::LocalSocketPath(pipeName), so the
// caller points platform::SetLocalSocketRuntimeDirectory at a temporary directory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"

namespace varlo_test {

struct TFakePacket {
    size_t Connection = 0; // 1-based number of the connection it came on
    uint16_t Type = 0;     // wire packet type
    std::vector<uint8_t> Body;
};

class TFakeConsole {
public:
    enum TTransport { ftTcp, ftPipe };
    enum TBehaviour {
        fbNormal,      // answer "OK" at once (TCP)
        fbSplitAnswer, // "O", then "K" once the client has read the "O"
        fbClose,       // close the connection instead of answering
        fbSilent,      // never answer; the connection stays open
    };

    static constexpr const char* kBanner = "Varlo Console v4.0.0.236";

    // Tcp listens on 127.0.0.1 (an ephemeral port on the first Start); Pipe listens at
    // the local socket path of pipeName.
    explicit TFakeConsole(TTransport transport, std::string pipeName = "varlo");
    ~TFakeConsole();
    TFakeConsole(const TFakeConsole&) = delete;
    TFakeConsole& operator=(const TFakeConsole&) = delete;

    // Listens (again on the same port or path after Stop) and accepts in the background.
    void Start();
    // Closes the listener and every connection and waits for their threads.
    void Stop();
    bool Running() const;

    uint16_t Port() const { return FPort; }
    const std::string& Path() const { return FPath; }

    // Applies to every packet read from now on.
    void SetBehaviour(TBehaviour behaviour);
    // Connections accepted from now on send no banner and read nothing.
    void SetSilentHandshake(bool silent);
    // Connections accepted from now on keep packet types but drop bodies (benchmarks:
    // memory stays bounded over millions of packets).
    void SetRecordBodies(bool record);
    // Closes every open connection (the listener goes on).
    void DropConnections();

    // Raw client banner lines, each with its LF (and CR, if the client sent one).
    std::vector<std::string> ClientBanners() const;
    std::vector<TFakePacket> Packets() const;
    size_t PacketCount() const;
    size_t ConnectionCount() const;
    // Bounded waits: true once the count is reached, false after timeoutMs.
    bool WaitForPackets(size_t count, int timeoutMs = 5000) const;
    bool WaitForConnections(size_t count, int timeoutMs = 5000) const;
    // True once the packets received so far satisfy the condition.
    bool WaitForPacketsThat(const std::function<bool(const std::vector<TFakePacket>&)>& condition,
                            int timeoutMs = 5000) const;
    // True once every connection the console accepted has ended.
    bool WaitForDisconnects(int timeoutMs = 5000) const;

private:
    struct TConnection {
        platform::Socket Socket;
        std::thread Thread;
        bool Done = false;
    };

    void AcceptLoop();
    void Serve(TConnection& connection, size_t number, bool silentHandshake);
    void Answer(platform::Socket& socket, TBehaviour behaviour);

    TTransport FTransport;
    std::string FPipeName;
    std::string FPath;
    uint16_t FPort = 0;
    platform::ListeningSocket FListener;
    std::thread FAcceptThread;

    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    bool FRunning = false;                                  // guarded by FLock
    TBehaviour FBehaviour = fbNormal;                       // guarded by FLock
    bool FSilentHandshake = false;                          // guarded by FLock
    bool FRecordBodies = true;                              // guarded by FLock
    std::vector<std::unique_ptr<TConnection>> FConnections; // guarded by FLock
    size_t FConnectionCount = 0;                            // guarded by FLock
    std::vector<std::string> FBanners;                      // guarded by FLock
    std::vector<TFakePacket> FPackets;                      // guarded by FLock
};

// Readers of recorded bodies, from the wire format (not from the library's classes).
// The content of a log header: "hostname=...\r\nappname=...\r\n".
std::string LogHeaderContent(const TFakePacket& packet);
// The title of a log entry.
std::string LogEntryTitle(const TFakePacket& packet);

} // namespace varlo_test
