// A server for a named local endpoint ("pipe"): a Unix-domain socket at the path
// platform::LocalSocketPath gives the pipe name, in the user's private directory.
// One listening thread hands every client to a thread of its own, which runs the
// owner's connect, execute and disconnect handlers.
//
// Contract: SetActive(true) fails (throws, Active stays false) when another server
// answers on the name or the path is not a socket file of ours; a socket file of
// ours that nobody answers on is stale and replaced. Every accepted peer must run as
// this user (or root), else it is refused and reported through OnRefused; a peer
// that has left before sending anything gets no client thread (nor any event). The
// listener never gives up: accept failures go to OnError and are retried after a
// pause, as is a client whose thread cannot start (it is closed). Handlers
// run on the client's thread and must be thread-safe; an exception from connect or
// execute goes to OnError, and OnDisconnect always runs last. SetActive(false)
// cancels every client stream (reads and writes then give -1) and waits for every
// client thread, so it returns once each execute handler has noticed.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Socket.h"
#include "platform/SocketServer.h"

namespace inhouse {

// A stream over a client's socket; not seekable. Never throws: failures give -1.
class TOstrelPipeStream {
public:
    explicit TOstrelPipeStream(platform::Socket& socket) : FSocket(socket) {}
    // Up to count bytes (at least one), or -1 (closed, failed or cancelled).
    int64_t Read(void* buffer, size_t count);
    // All count bytes, or -1.
    int64_t Write(const void* buffer, size_t count);
    int64_t Seek(int64_t, int) { return -1; }
    void Cancel();
    bool Canceled() const { return FCanceled.load(); }
    int Handle() const { return FSocket.Handle(); }

private:
    platform::Socket& FSocket;
    std::atomic<bool> FCanceled{false};
};

class TOstrelPipeClient final : public platform::ServerConnection {
public:
    explicit TOstrelPipeClient(platform::Socket socket)
        : platform::ServerConnection(std::move(socket)), FStream(Connection()) {}
    TOstrelPipeStream& IOHandler() { return FStream; }
    void Cancel() override { FStream.Cancel(); }

private:
    TOstrelPipeStream FStream;
};

using TOstrelPipeClientEvent = std::function<void(TOstrelPipeClient& client)>;
using TOstrelPipeErrorEvent = std::function<void(const std::exception& error)>;

class TOstrelPipeServer {
public:
    explicit TOstrelPipeServer(std::string pipeName) : FPipeName(std::move(pipeName)) {}
    ~TOstrelPipeServer() { SetActive(false); }
    TOstrelPipeServer(const TOstrelPipeServer&) = delete;
    TOstrelPipeServer& operator=(const TOstrelPipeServer&) = delete;

    // Throws platform::LocalSocketError or platform::SocketError when it cannot listen.
    void SetActive(bool active);
    bool Active() const { return FActive; }
    const std::string& PipeName() const { return FPipeName; }
    // The socket path while active.
    const std::string& Path() const { return FPath; }

    // Read when the server starts: changing them while it runs changes nothing.
    void SetOnConnect(TOstrelPipeClientEvent handler) { FOnConnect = std::move(handler); }
    void SetOnExecute(TOstrelPipeClientEvent handler) { FOnExecute = std::move(handler); }
    void SetOnDisconnect(TOstrelPipeClientEvent handler) { FOnDisconnect = std::move(handler); }
    void SetOnError(TOstrelPipeErrorEvent handler) { FOnError = std::move(handler); }
    // A peer of another user was turned away (its uid, or -1 when unknown).
    void SetOnRefused(std::function<void(long long uid)> handler) { FOnRefused = std::move(handler); }

private:
    // The handlers as they were when the server started.
    struct TEvents {
        TOstrelPipeClientEvent OnConnect, OnExecute, OnDisconnect;
        TOstrelPipeErrorEvent OnError;
        std::function<void(long long)> OnRefused;
        void Error(const std::exception& error) const;
        void RunClient(TOstrelPipeClient& client) const;
    };

    std::string FPipeName;
    std::string FPath;
    std::mutex FLock; // owner side: start and stop
    bool FActive = false;
    TOstrelPipeClientEvent FOnConnect, FOnExecute, FOnDisconnect;
    TOstrelPipeErrorEvent FOnError;
    std::function<void(long long)> FOnRefused;

    platform::SocketServer FServer;
};

} // namespace inhouse
