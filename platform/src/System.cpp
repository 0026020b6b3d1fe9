/*
 * Reads the host name, the effective user's name, the working directory, the process and thread
 * ids, and the executable path from POSIX and Linux calls, returning an empty string whenever a
 * call fails. The process id is cached in an atomic that a pthread_atfork handler clears in forked
 * children. The thread id is cached once per thread.
 */
#include "platform/System.h"

#include <limits.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace platform {

std::string HostName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    // The buffer is zeroed and one byte is held back, so the text stays terminated even if
    // gethostname truncates it without a terminator.
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return buffer;
}

std::string UserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    // A zero return with a null result means no passwd entry exists for this uid.
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result) != 0 || !result)
        return {};
    return result->pw_name ? result->pw_name : "";
}

std::string CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX);
    if (!getcwd(buffer.data(), buffer.size()))
        return {};
    return buffer.data();
}

namespace {
// getpid is a system call on every use; the id only changes in a forked child.
std::atomic<uint32_t> gProcessId{0};
// Runs in the child after fork, so the child's next ProcessId call fetches its own pid instead of
// the parent's.
void ForgetProcessId() { gProcessId.store(0, std::memory_order_relaxed); }
} // namespace

uint32_t ProcessId() {
    uint32_t id = gProcessId.load(std::memory_order_relaxed);
    if (id == 0) {
        // As a function-local static, the handler is registered only once, on the first call that
        // finds no cached id.
        static const int registered = pthread_atfork(nullptr, nullptr, ForgetProcessId);
        (void)registered;
        id = static_cast<uint32_t>(getpid());
        gProcessId.store(id, std::memory_order_relaxed);
    }
    return id;
}

uint32_t ThreadId() {
    // thread_local, so the gettid system call runs once per thread.
    thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

std::string ExecutablePath() {
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink writes no terminator; the returned length n bounds the string instead.
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    return std::string(buffer.data(), static_cast<size_t>(n));
}

} // namespace platform
