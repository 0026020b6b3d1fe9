/*
 * Sends mail by running an external program, passing the subject, body and an optional attachment
 * as command-line options, and waits for the program to exit. FindProgram resolves the program
 * name against PATH much as a shell does. SendMail starts it with posix_spawn and signal settings
 * from RestoreChildSignals, and turns any failure into a message in error.
 */
#include "platform/Mail.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/ErrnoText.h"

extern char** environ;

namespace platform {

std::string FindProgram(const std::string& program) {
    if (program.empty())
        return {};
    // A name that contains a slash is used as given and is only checked for execute permission.
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    // An unset or empty PATH falls back to a fixed list of system folders.
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The loop runs while start <= size, so a trailing ':' still yields an entry. Empty entries
    // are skipped, so "/a::/b" tries "/a" and then "/b".
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (!folder.empty()) {
            std::string candidate = folder + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool SendMail(const TMailRequest& request, std::string& error, const std::string& mailProgram) {
    const std::string program = FindProgram(mailProgram);
    if (program.empty()) {
        error = "No mail program was found (" + mailProgram + " is not installed).";
        return false;
    }
    std::vector<std::string> args = {program, "--subject", request.Subject, "--body", request.Body};
    if (!request.Attachment.empty()) {
        args.push_back("--attach");
        args.push_back(request.Attachment);
    }
    std::vector<char*> argv;
    // argv points into the strings in args, which must stay unchanged until posix_spawn returns.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawnattr_t attributes;
    int failed = ::posix_spawnattr_init(&attributes);
    if (failed == 0) {
        failed = RestoreChildSignals(attributes);
        if (failed == 0)
            failed = ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
        ::posix_spawnattr_destroy(&attributes);
    }
    if (failed != 0) {
        error = "Cannot start " + program + ": " + ErrnoText(failed);
        return false;
    }
    // xdg-email hands the message to the mail program and returns.
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "Cannot wait for " + program + ": " + ErrnoText(errno);
            return false;
        }
    }
    // Death by a signal or a non-zero exit counts as failure; only an exit adds its code to the
    // message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = program + " failed" + (WIFEXITED(status) ? " with exit code " + std::to_string(WEXITSTATUS(status)) : "");
        return false;
    }
    return true;
}

} // namespace platform
