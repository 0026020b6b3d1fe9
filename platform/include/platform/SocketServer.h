// The accept loop of a server with one thread per connection, shared by the
// console's TCP listener and the local-socket server.
//
// One thread accepts clients on the server's listening socket and starts a thread
// for each, which runs the Serve handler; finished connections are joined and
// closed by the accept thread (at the latest a second after they end). The loop
// never ends on its own: an accept failure (out of descriptors, out of memory, ...)
// is reported through Error once per streak and retried after a growing pause (at
// most a second); a connection whose thread cannot be started is closed and
// reported. A peer that has already left without sending a byte gets no thread.
// Stop() cancels every connection (its blocked calls fail) and waits for its thread.
// Handlers are given to Start and must be thread-safe: Admit, MakeConnection and
// Error run on the accept thread, Serve (and Error for what escapes it) on the
// connection's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Socket.h"

namespace platform {

class ServerConnection {
public:
    explicit ServerConnection(Socket socket) : FSocket(std::move(socket)) {}
    virtual ~ServerConnection() = default;
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    Socket& Connection() { return FSocket; }
    // Makes the connection's blocked and later calls fail; any thread may call it.
    virtual void Cancel() { FSocket.Interrupt(); }

private:
    friend class SocketServer;
    Socket FSocket;
    std::thread FThread;
    std::atomic<bool> FDone{false};
};

class SocketServer {
public:
    struct THandlers {
        // Whether to serve the accepted socket (a peer check); a refused socket is
        // closed. None: every peer is served.
        std::function<bool(Socket& socket)> Admit;
        // The object that carries one connection. None: a plain ServerConnection.
        std::function<std::unique_ptr<ServerConnection>(Socket socket)> MakeConnection;
        std::function<void(ServerConnection& connection)> Serve;
        std::function<void(const std::exception& error)> Error;
    };

    static constexpr int kFirstBackoffMs = 10;
    static constexpr int kLastBackoffMs = 1000;

    SocketServer() = default;
    ~SocketServer() { Stop(); }
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Bind it before Start; Stop closes it.
    ListeningSocket& Listener() { return FListener; }
    const ListeningSocket& Listener() const { return FListener; }
    // Starts the accept thread on the bound listener.
    void Start(THandlers handlers);
    // Stops accepting, cancels and waits for every connection, closes the listener.
    void Stop();
    bool Running() const { return FAcceptThread.joinable(); }
    // Connections whose thread has not been joined yet.
    size_t ConnectionCount();

private:
    void AcceptLoop();
    void StartConnection(Socket socket);
    void Reap(bool all);
    void Report(const std::exception& error);
    // Waits ms or until Stop; false when stopping.
    bool Pause(int ms);

    THandlers FHandlers;
    ListeningSocket FListener;
    std::thread FAcceptThread;
    std::atomic<bool> FStopping{false};
    std::mutex FPauseLock;
    std::condition_variable FPauseChanged;
    std::mutex FConnectionsLock;
    std::list<std::unique_ptr<ServerConnection>> FConnections; // guarded by FConnectionsLock
};

} // namespace platform
