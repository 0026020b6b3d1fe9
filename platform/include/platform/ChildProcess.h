// Starting other programs. The programs ignore SIGXFSZ (a write past the file-size limit
// fails, reported, instead of ending the process) and Qt's sockets ignore SIGPIPE; an
// ignored signal stays ignored across exec, so every child the programs start gets the
// default dispositions of both back here, or a tool like `yes | head` would run on.
//
// Contract: StartDetached never throws; on failure it returns false with the reason.
#pragma once

#include <spawn.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Sets the signals a child gets back to their defaults. Async-signal-safe: for a child
// between fork and exec.
void RestoreChildSignals() noexcept;
// The same for a posix_spawn: adds the signals to the attributes' defaults; the system's
// error number, or 0.
int RestoreChildSignals(posix_spawnattr_t& attributes) noexcept;

// Starts program (looked up on PATH when it has no '/') with arguments (without the program
// itself) in workingFolder (empty: ours) so that it outlives us: in a session of its own and
// no child of ours. pid gets its process id. False with error set when it could not be run
// (not found, not executable, the folder is missing).
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingFolder, int64_t* pid, std::string& error);

} // namespace platform
