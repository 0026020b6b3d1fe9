// Per-user lock files: the stand-in for named mutexes (the setup lock an installer
// checks). A lock is an flock on a file in the user's private folder; the kernel
// drops it when the process ends, so a crash never leaves a stale lock.
//
// Contract: a TLockFile either holds its lock or reports why not; it releases the
// lock when destroyed. The lock file itself is left in place (removing it would
// race with a second locker).
#pragma once

#include <string>

namespace platform {

class TLockFile {
public:
    TLockFile() = default;
    ~TLockFile();
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;
    TLockFile(TLockFile&& other) noexcept;
    TLockFile& operator=(TLockFile&& other) noexcept;

    // Takes an exclusive lock on path without waiting; false (with Error set) when
    // another holder has it or the file can't be opened. Created files get 0600.
    bool TryLock(const std::string& path);
    void Unlock();

    bool Locked() const { return FHandle >= 0; }
    const std::string& Error() const { return FError; }

private:
    int FHandle = -1;
    std::string FError;
};

// The path of the named per-user lock in the private folder.
std::string LockFilePath(const std::string& name);

} // namespace platform
