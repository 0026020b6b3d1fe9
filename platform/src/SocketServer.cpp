#include "platform/SocketServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>

namespace platform {

namespace {

// How long Accept waits before the loop reaps finished connections anyway.
constexpr int kReapIntervalMs = 1000;

// True when the peer closed (or reset) its end without leaving a byte to read.
bool PeerHasLeft(int handle) {
    char byte;
    ssize_t n;
    do {
        n = recv(handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

} // namespace

void SocketServer::Start(THandlers handlers) {
    if (FAcceptThread.joinable())
        return;
    FHandlers = std::move(handlers);
    FStopping.store(false);
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

void SocketServer::Stop() {
    {
        std::lock_guard guard(FPauseLock);
        FStopping.store(true);
    }
    FPauseChanged.notify_all();
    FListener.Interrupt();
    if (FAcceptThread.joinable())
        FAcceptThread.join();
    {
        std::lock_guard guard(FConnectionsLock);
        for (auto& connection : FConnections)
            connection->Cancel();
    }
    Reap(true);
    FListener.Close();
}

size_t SocketServer::ConnectionCount() {
    std::lock_guard guard(FConnectionsLock);
    return FConnections.size();
}

void SocketServer::Report(const std::exception& error) {
    if (!FHandlers.Error)
        return;
    try {
        FHandlers.Error(error);
    } catch (const std::exception&) {
        // A failing report must not end the loop.
    }
}

bool SocketServer::Pause(int ms) {
    std::unique_lock lock(FPauseLock);
    return !FPauseChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FStopping.load(); });
}

void SocketServer::Reap(bool all) {
    std::list<std::unique_ptr<ServerConnection>> finished;
    {
        std::lock_guard guard(FConnectionsLock);
        for (auto it = FConnections.begin(); it != FConnections.end();) {
            if (all || (*it)->FDone.load()) {
                finished.push_back(std::move(*it));
                it = FConnections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : finished)
        if (connection->FThread.joinable())
            connection->FThread.join();
}

void SocketServer::AcceptLoop() {
    int backoff = 0; // the pause after the last failure, 0 while accepting works
    while (!FStopping.load()) {
        Socket socket;
        try {
            socket = FListener.Accept(kReapIntervalMs);
            backoff = 0;
        } catch (const SocketError& error) {
            if (FStopping.load() || error.Kind() == SocketError::skInterrupted)
                return;
            // Out of descriptors or memory, most likely: the client stays queued
            // and is taken once the pause is over.
            if (backoff == 0)
                Report(error);
            backoff = std::min(backoff == 0 ? kFirstBackoffMs : backoff * 2, kLastBackoffMs);
            Reap(false); // finished connections give their descriptors back
            if (!Pause(backoff))
                return;
            continue;
        }
        Reap(false);
        if (!socket.IsOpen())
            continue;
        try {
            StartConnection(std::move(socket));
        } catch (const std::exception& error) {
            Report(error);
        }
    }
}

void SocketServer::StartConnection(Socket socket) {
    if (FHandlers.Admit && !FHandlers.Admit(socket))
        return;
    // Came and went (a probe, a client that gave up): nothing to serve.
    if (PeerHasLeft(socket.Handle()))
        return;
    std::unique_ptr<ServerConnection> made = FHandlers.MakeConnection
                                                 ? FHandlers.MakeConnection(std::move(socket))
                                                 : std::make_unique<ServerConnection>(std::move(socket));
    std::unique_ptr<ServerConnection> failed;
    std::string reason;
    {
        std::lock_guard guard(FConnectionsLock);
        if (FStopping.load())
            return;
        ServerConnection& connection = *made;
        auto position = FConnections.insert(FConnections.end(), std::move(made));
        try {
            connection.FThread = std::thread([this, &connection] {
                try {
                    if (FHandlers.Serve)
                        FHandlers.Serve(connection);
                } catch (const std::exception& error) {
                    Report(error);
                }
                // The peer sees the end now, not only when the accept thread closes it.
                connection.FSocket.Interrupt();
                connection.FDone.store(true);
            });
            return;
        } catch (const std::system_error& error) {
            failed = std::move(*position);
            FConnections.erase(position);
            reason = error.what();
        }
    }
    failed.reset(); // closes the connection
    Report(std::runtime_error("Cannot start a thread for a client: " + reason));
}

} // namespace platform
