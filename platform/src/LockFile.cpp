/*
 * Holds an exclusive, non-blocking flock for as long as a TLockFile owns the open descriptor.
 * Closing the descriptor releases the lock, and a move transfers it. TryLock reports failure in
 * FError instead of throwing.
 */
#include "platform/LockFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "platform/ErrnoText.h"
#include "platform/TempFiles.h"

namespace platform {

TLockFile::~TLockFile() {
    Unlock();
}

TLockFile::TLockFile(TLockFile&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)), FError(std::move(other.FError)) {}

TLockFile& TLockFile::operator=(TLockFile&& other) noexcept {
    if (this != &other) {
        Unlock();
        FHandle = std::exchange(other.FHandle, -1);
        FError = std::move(other.FError);
    }
    return *this;
}

bool TLockFile::TryLock(const std::string& path) {
    Unlock();
    FError.clear();
    // O_CREAT with mode 0600 makes the file on first use, and O_NOFOLLOW refuses a symlink at the
    // path.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        FError = path + ": " + ErrnoText(error);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // EWOULDBLOCK means another holder has the lock, which is reported without the system
        // text.
        FError = error == EWOULDBLOCK ? path + ": locked by another process" : path + ": " + ErrnoText(error);
        close(fd);
        return false;
    }
    FHandle = fd;
    return true;
}

void TLockFile::Unlock() {
    if (FHandle >= 0) {
        close(FHandle); // drops the flock
        FHandle = -1;
    }
}

std::string LockFilePath(const std::string& name) {
    return PrivateTempFolder() + name + ".lock";
}

} // namespace platform
