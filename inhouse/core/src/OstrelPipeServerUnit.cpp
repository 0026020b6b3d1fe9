/*
 * Serves clients over a Unix-domain socket named after FPipeName. SetActive claims the socket
 * path, listens, and gives the socket server its callbacks: an admission check that refuses
 * untrusted peers, a factory that wraps each accepted socket in a TOstrelPipeClient, and a
 * per-client routine that runs the connect, execute and disconnect events. TOstrelPipeStream gives
 * that socket a read and write interface that returns -1 on any failure or after Cancel.
 */
#include "inhouse/OstrelPipeServerUnit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/ErrnoText.h"
#include "platform/LocalSocket.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("OstrelPipeServer");

namespace inhouse {

int64_t TOstrelPipeStream::Read(void* buffer, size_t count) {
    VL_METHOD();
    if (FCanceled.load())
        return -1;
    try {
        size_t got = FSocket.ReceiveSome(buffer, count);
        // Zero bytes means the peer closed; a Cancel that lands during the receive also turns
        // received data into -1.
        if (got == 0 || FCanceled.load())
            return -1;
        return static_cast<int64_t>(got);
    } catch (const std::exception&) {
        return -1;
    }
}

int64_t TOstrelPipeStream::Write(const void* buffer, size_t count) {
    VL_METHOD();
    if (FCanceled.load())
        return -1;
    try {
        // A write is all or nothing: the full count, or -1.
        FSocket.SendAll(buffer, count);
        return static_cast<int64_t>(count);
    } catch (const std::exception&) {
        return -1;
    }
}

void TOstrelPipeStream::Cancel() {
    VL_METHOD();
    // The flag is set before the interrupt, so the woken Read or Write sees it and returns -1.
    FCanceled.store(true);
    FSocket.Interrupt();
}

namespace {

// Removes a socket file of ours that nobody answers on; fails for anything else.
void ClaimPath(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link at the path fails the socket check below.
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return;
        throw platform::LocalSocketError("Cannot examine " + path + ": " + platform::ErrnoText(errno));
    }
    if (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid())
        throw platform::LocalSocketError(path + " exists and is not a socket of this user");
    try {
        // A successful connect means a live server; the probe closes as it leaves scope, and the
        // throw below follows.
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
    VL_METHOD();
    std::lock_guard guard(FLock);
    if (active == FActive)
        return;
    if (!active) {
        FActive = false;
        FServer.Stop();
        return;
    }
    // FActive is set only after Start returns, so a throw from any step below leaves the server
    // marked inactive.
    platform::EnsureLocalSocketDirectory();
    std::string path = platform::LocalSocketPath(FPipeName);
    ClaimPath(path);
    FServer.Listener().ListenUnix(path);
    FPath = path;
    // The handlers are copied into one shared, immutable set that the callbacks capture, so
    // changing them later has no effect until the server is reactivated.
    auto events = std::make_shared<const TEvents>(
        TEvents{FOnConnect, FOnExecute, FOnDisconnect, FOnError, FOnRefused});
    platform::SocketServer::THandlers handlers;
    handlers.Admit = [events](platform::Socket& socket) {
        if (platform::IsTrustedPeer(socket.Handle()))
            return true;
        // The refusal reports the peer's user id, or -1 when it cannot be read.
        std::optional<uid_t> uid = platform::PeerUid(socket.Handle());
        socket.Close();
        if (events->OnRefused)
            events->OnRefused(uid ? static_cast<long long>(*uid) : -1);
        return false;
    };
    handlers.MakeConnection = [](platform::Socket socket) -> std::unique_ptr<platform::ServerConnection> {
        return std::make_unique<TOstrelPipeClient>(std::move(socket));
    };
    handlers.Serve = [events](platform::ServerConnection& client) {
        // The cast holds because every connection comes from MakeConnection above.
        events->RunClient(static_cast<TOstrelPipeClient&>(client));
    };
    handlers.Error = [events](const std::exception& error) { events->Error(error); };
    FServer.Start(std::move(handlers));
    FActive = true;
}

void TOstrelPipeServer::TEvents::Error(const std::exception& error) const {
    VL_METHOD();
    if (OnError)
        OnError(error);
}

void TOstrelPipeServer::TEvents::RunClient(TOstrelPipeClient& client) const {
    VL_METHOD();
    try {
        // A throwing OnConnect skips OnExecute; OnDisconnect still runs, and each failure goes to
        // OnError.
        if (OnConnect)
            OnConnect(client);
        if (OnExecute)
            OnExecute(client);
    } catch (const std::exception& error) {
        Error(error);
    }
    try {
        if (OnDisconnect)
            OnDisconnect(client);
    } catch (const std::exception& error) {
        Error(error);
    }
}

} // namespace inhouse
