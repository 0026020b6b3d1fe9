// Local sockets: where a named local endpoint lives and who may be on the other end.
//
// A local endpoint ("pipe") is a Unix-domain stream socket in a per-user directory:
// $XDG_RUNTIME_DIR/varlo/ when that variable holds an absolute path, else
// /tmp/varlo-<uid>/. The directory must be a real directory (not a symlink) owned by
// the effective user with no access for group or others; anything else is refused,
// because another user could otherwise plant a socket that receives our logs.
// A pipe name is the socket's file name and never a path: only [A-Za-z0-9._-],
// not "." or "..". Both client and server sides use these functions, so the rule
// exists once.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform {

class LocalSocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for a name made only of [A-Za-z0-9._-], not empty, not "." or "..".
bool IsValidPipeName(std::string_view name);

// The socket directory for a given runtime directory (null or non-absolute: none)
// and user id. Pure; it touches nothing.
std::string LocalSocketDirectoryFor(const char* runtimeDir, uid_t uid);

// Replaces $XDG_RUNTIME_DIR as the base for this process (tests point it at a
// temporary directory); std::nullopt restores the environment's. Thread-safe.
void SetLocalSocketRuntimeDirectory(std::optional<std::string> runtimeDir);

// The directory for the current user under the current base.
std::string LocalSocketDirectory();

// Creates the directory (mode 0700) when it's missing and checks it; returns it.
// Throws LocalSocketError when it's a symlink, not a directory, someone else's,
// or open to group or others.
std::string EnsureLocalSocketDirectory();

// Checks the existing directory without creating it; throws as above, and
// also when it doesn't exist.
void CheckLocalSocketDirectory(const std::string& directory);

// The socket path for a pipe name. Throws LocalSocketError for an invalid name or
// a path too long for a socket address. Creates and checks nothing.
std::string LocalSocketPath(std::string_view pipeName);

// The user id of the process on the other end of a connected Unix socket, or
// nothing when the kernel can't tell.
std::optional<uid_t> PeerUid(int socketHandle);

// True when the peer runs as the effective user of this process or as root.
bool IsTrustedPeer(int socketHandle);

} // namespace platform
