#include "inhouse/OstrelPipeServerUnit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ErrnoText.h"
#include "platform/LocalSocket.h"

namespace inhouse {

int64_t TOstrelPipeStream::Read(void* buffer, size_t count) {
    if (FCanceled.load())
        return -1;
    try {
        size_t got = FSocket.ReceiveSome(buffer, count);
        if (got == 0 || FCanceled.load())
            return -1;
        return static_cast<int64_t>(got);
    } catch (const std::exception&) {
        return -1;
    }
}

int64_t TOstrelPipeStream::Write(const void* buffer, size_t count) {
    if (FCanceled.load())
        return -1;
    try {
        FSocket.SendAll(buffer, count);
        return static_cast<int64_t>(count);
    } catch (const std::exception&) {
        return -1;
    }
}

void TOstrelPipeStream::Cancel() {
    FCanceled.store(true);
    FSocket.Interrupt();
}

namespace {

// Removes a socket file of ours that nobody answers on; fails for anything else.
void ClaimPath(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return;
        throw platform::LocalSocketError("Cannot examine " + path + ": " + platform::ErrnoText(errno));
    }
    if (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid())
        throw platform::LocalSocketError(path + " exists and is not a socket of this user");
    try {
        platform::Socket probe = platform::Socket::ConnectUnix(path, 1000);
    } catch (const platform::SocketError&) {
        // Nobody answers: stale.
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            throw platform::LocalSocketError("Cannot remove the stale socket " + path + ": " +
                                             platform::ErrnoText(errno));
        return;
    }
    throw platform::LocalSocketError("Another server already listens on " + path);
}

} // namespace

void TOstrelPipeServer::SetActive(bool active) {
    std::lock_guard guard(FLock);
    if (active == FActive)
        return;
    if (active) {
        platform::EnsureLocalSocketDirectory();
        std::string path = platform::LocalSocketPath(FPipeName);
        ClaimPath(path);
        FListener.ListenUnix(path);
        FPath = path;
        FStopping.store(false);
        FListenerThread = std::thread([this] { AcceptLoop(); });
        FActive = true;
        return;
    }
    FActive = false;
    FStopping.store(true);
    FListener.Interrupt();
    if (FListenerThread.joinable())
        FListenerThread.join();
    {
        std::lock_guard clients(FClientsLock);
        for (auto& client : FClients)
            client->Cancel();
    }
    Reap(true);
    FListener.Close();
}

void TOstrelPipeServer::Error(const std::exception& error) {
    if (FOnError)
        FOnError(error);
}

void TOstrelPipeServer::Reap(bool all) {
    std::list<std::unique_ptr<TOstrelPipeClient>> finished;
    {
        std::lock_guard guard(FClientsLock);
        for (auto it = FClients.begin(); it != FClients.end();) {
            if (all || (*it)->FDone.load()) {
                finished.push_back(std::move(*it));
                it = FClients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& client : finished)
        if (client->FThread.joinable())
            client->FThread.join();
}

void TOstrelPipeServer::AcceptLoop() {
    while (!FStopping.load()) {
        platform::Socket socket;
        try {
            socket = FListener.Accept(0);
        } catch (const platform::SocketError& error) {
            if (!FStopping.load() && error.Kind() != platform::SocketError::skInterrupted)
                Error(error); // the listener ends; connected clients go on
            return;
        }
        Reap(false);
        if (!socket.IsOpen())
            continue;
        if (!platform::IsTrustedPeer(socket.Handle())) {
            std::optional<uid_t> uid = platform::PeerUid(socket.Handle());
            socket.Close();
            if (FOnRefused)
                FOnRefused(uid ? static_cast<long long>(*uid) : -1);
            continue;
        }
        std::lock_guard guard(FClientsLock);
        if (FStopping.load())
            return;
        auto client = std::make_unique<TOstrelPipeClient>(std::move(socket));
        TOstrelPipeClient& added = *client;
        FClients.push_back(std::move(client));
        added.FThread = std::thread([this, &added] { RunClient(added); });
    }
}

void TOstrelPipeServer::RunClient(TOstrelPipeClient& client) {
    try {
        if (FOnConnect)
            FOnConnect(client);
        if (FOnExecute)
            FOnExecute(client);
    } catch (const std::exception& error) {
        Error(error);
    }
    try {
        if (FOnDisconnect)
            FOnDisconnect(client);
    } catch (const std::exception& error) {
        Error(error);
    }
    client.FSocket.Interrupt();
    client.FDone.store(true);
}

} // namespace inhouse
