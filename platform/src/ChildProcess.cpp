#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <type_traits>

#include "platform/ErrnoText.h"
#include "platform/Mail.h"

extern char** environ;

namespace platform {

namespace {

constexpr int kChildSignals[] = {SIGPIPE, SIGXFSZ};

// Moves all of size bytes through read or write, or gives up; for the children, so no allocation.
template <class TBytes, class TMove>
bool MoveAll(TMove move, int handle, TBytes* data, size_t size) noexcept {
    auto* at = reinterpret_cast<std::conditional_t<std::is_const_v<TBytes>, const char*, char*>>(data);
    while (size > 0) {
        const ssize_t n = move(handle, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteAll(int handle, const void* data, size_t size) noexcept {
    return MoveAll(::write, handle, data, size);
}

bool ReadAll(int handle, void* data, size_t size) noexcept {
    return MoveAll(::read, handle, data, size);
}

// What the middle child sends: the started program's pid, or the step and errno that failed.
struct TStartReport {
    int64_t Pid = -1;
    int Step = 0; // 0: started; else which of kSteps failed
    int Error = 0;
};

constexpr const char* kSteps[] = {"", "Cannot start", "Cannot change to the folder", "Cannot run"};

} // namespace

void RestoreChildSignals() noexcept {
    for (int signal : kChildSignals) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

int RestoreChildSignals(posix_spawnattr_t& attributes) noexcept {
    sigset_t defaults;
    if (int failed = ::posix_spawnattr_getsigdefault(&attributes, &defaults))
        return failed;
    for (int signal : kChildSignals)
        ::sigaddset(&defaults, signal);
    short flags = 0;
    if (int failed = ::posix_spawnattr_getflags(&attributes, &flags))
        return failed;
    if (int failed = ::posix_spawnattr_setsigdefault(&attributes, &defaults))
        return failed;
    return ::posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_SETSIGDEF));
}

// Two forks, as a detached start takes: the middle child starts the program and ends at
// once, so the program is nobody's child here and leaves no zombie. Everything the children
// need is made before the first fork: they only call what is safe between fork and exec.
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingFolder, int64_t* pid, std::string& error) {
    // A path is run as it is, so that exec says what is wrong with it.
    const std::string path = program.find('/') != std::string::npos ? program : FindProgram(program);
    if (path.empty()) {
        error = "Cannot run " + program + ": " + ErrnoText(ENOENT);
        return false;
    }
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = "Cannot start " + program + ": " + ErrnoText(errno);
        return false;
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int failed = errno;
        ::close(report[0]);
        ::close(report[1]);
        error = "Cannot start " + program + ": " + ErrnoText(failed);
        return false;
    }
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        // The program's own end of the pipe tells whether exec failed: on success exec
        // closes it (close-on-exec) and the middle child reads nothing.
        int started[2];
        TStartReport sent;
        if (::pipe2(started, O_CLOEXEC) != 0) {
            sent = {-1, 1, errno};
            WriteAll(report[1], &sent, sizeof sent);
            ::_exit(1);
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(started[0]);
            RestoreChildSignals();
            int step = 0;
            if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0)
                step = 2;
            else {
                ::execve(path.c_str(), argv.data(), environ);
                step = 3;
            }
            const int failed[2] = {step, errno};
            WriteAll(started[1], failed, sizeof failed);
            ::_exit(127);
        }
        ::close(started[1]);
        if (child < 0) {
            sent = {-1, 1, errno};
        } else {
            int failed[2] = {0, 0};
            sent = ReadAll(started[0], failed, sizeof failed) ? TStartReport{-1, failed[0], failed[1]}
                                                              : TStartReport{child, 0, 0};
            if (sent.Step != 0)
                ::waitpid(child, nullptr, 0);
        }
        WriteAll(report[1], &sent, sizeof sent);
        ::_exit(0);
    }
    ::close(report[1]);
    TStartReport received;
    const bool got = ReadAll(report[0], &received, sizeof received);
    ::close(report[0]);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!got) {
        error = "Cannot start " + program;
        return false;
    }
    if (received.Step != 0) {
        const int step = received.Step >= 1 && received.Step <= 3 ? received.Step : 1;
        error = std::string(kSteps[step]) + " " + (step == 2 ? workingFolder : program) + ": " +
                ErrnoText(received.Error);
        return false;
    }
    if (pid)
        *pid = received.Pid;
    return true;
}

} // namespace platform
