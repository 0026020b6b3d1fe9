/*
 * Finds and checks the directory for this program's Unix-domain sockets, and reads who is on the
 * other end of a connection. The directory comes from the override set by
 * SetLocalSocketRuntimeDirectory, else XDG_RUNTIME_DIR, else a per-uid folder under /tmp.
 * EnsureLocalSocketDirectory creates that directory with mode 0700 and then checks it through a
 * handle that won't follow a symlink. LocalSocketPath joins a checked pipe name to that directory.
 */
#include "platform/LocalSocket.h"

#include "platform/ErrnoText.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex gBaseLock;
// Set by SetLocalSocketRuntimeDirectory; while present it replaces XDG_RUNTIME_DIR, and nullopt
// restores the environment lookup.
std::optional<std::string> gRuntimeDirOverride; // guarded by gBaseLock

// Checks an open directory handle: ours, and closed to everyone else.
void CheckDirectoryStat(const std::string& directory, const struct stat& st) {
    if (!S_ISDIR(st.st_mode))
        throw LocalSocketError("Socket directory \"" + directory + "\" is not a directory");
    if (st.st_uid != geteuid())
        throw LocalSocketError("Socket directory \"" + directory + "\" belongs to another user");
    // Any group or other permission bit fails: 0700 passes, while 0750 or 0711 throws.
    if ((st.st_mode & 077) != 0)
        throw LocalSocketError("Socket directory \"" + directory +
                               "\" is accessible to other users (mode must be 0700)");
}

} // namespace

// Only ASCII letters, digits, '.', '_' and '-' pass, so a name can't add a separator or climb with
// "..": "a.b" passes, "a/b" fails.
bool IsValidPipeName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string LocalSocketDirectoryFor(const char* runtimeDir, uid_t uid) {
    // Relative runtime directories are invalid by the XDG rules; ignore them.
    if (runtimeDir && runtimeDir[0] == '/') {
        std::string base = runtimeDir;
        // Trailing slashes are dropped, so "/run/user/1000/" gives "/run/user/1000/varlo"; the
        // size guard keeps a bare "/" from becoming empty.
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        return base == "/" ? "/varlo" : base + "/varlo";
    }
    // An unset or relative value falls back to a per-user name: uid 1000 gives "/tmp/varlo-1000".
    return "/tmp/varlo-" + std::to_string(uid);
}

void SetLocalSocketRuntimeDirectory(std::optional<std::string> runtimeDir) {
    std::lock_guard lock(gBaseLock);
    gRuntimeDirOverride = std::move(runtimeDir);
}

std::string LocalSocketDirectory() {
    std::unique_lock lock(gBaseLock);
    if (gRuntimeDirOverride)
        return LocalSocketDirectoryFor(gRuntimeDirOverride->c_str(), geteuid());
    // The lock is released before reading the environment, since only the override needs it.
    lock.unlock();
    return LocalSocketDirectoryFor(std::getenv("XDG_RUNTIME_DIR"), geteuid());
}

void CheckLocalSocketDirectory(const std::string& directory) {
    // O_NOFOLLOW: a symlink in place of the directory fails here instead of being followed.
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved before lstat can overwrite it.
        int error = errno;
        struct stat st {};
        if (lstat(directory.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            throw LocalSocketError("Socket directory \"" + directory + "\" is a symbolic link");
        throw LocalSocketError("Socket directory \"" + directory + "\": " + ErrnoText(error));
    }
    struct stat st {};
    int rc = fstat(fd, &st);
    int error = errno;
    close(fd);
    if (rc != 0)
        throw LocalSocketError("Socket directory \"" + directory + "\": " + ErrnoText(error));
    // The checks use the stat of the opened handle, so they describe the same object that the open
    // accepted.
    CheckDirectoryStat(directory, st);
}

std::string EnsureLocalSocketDirectory() {
    std::string directory = LocalSocketDirectory();
    // EEXIST is accepted because mkdir leaves an existing directory as it is; the check below then
    // rejects one with the wrong owner or mode.
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        int error = errno;
        throw LocalSocketError("Can't create socket directory \"" + directory + "\": " + ErrnoText(error));
    }
    CheckLocalSocketDirectory(directory);
    return directory;
}

std::string LocalSocketPath(std::string_view pipeName) {
    if (!IsValidPipeName(pipeName))
        throw LocalSocketError("Invalid pipe name \"" + std::string(pipeName) +
                               "\": only letters, digits, '.', '_' and '-' are allowed");
    std::string path = LocalSocketDirectory() + "/" + std::string(pipeName);
    // sun_path also needs room for the NUL, so a path of exactly sizeof(sun_path) characters is
    // refused.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        throw LocalSocketError("Socket path \"" + path + "\" is too long");
    return path;
}

std::optional<uid_t> PeerUid(int socketHandle) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(socketHandle, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return std::nullopt;
    // An unconnected socket reports the overflow id (-1): nobody.
    if (cred.uid == static_cast<uid_t>(-1))
        return std::nullopt;
    return cred.uid;
}

bool IsTrustedPeer(int socketHandle) {
    std::optional<uid_t> uid = PeerUid(socketHandle);
    // Accepts only a peer with this process's effective uid or root (uid 0); an unknown peer is
    // refused.
    return uid && (*uid == geteuid() || *uid == 0);
}

} // namespace platform
