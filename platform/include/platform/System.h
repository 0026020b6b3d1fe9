// Process, thread, user and host facts the programs ask the operating system for.
// Every function is safe to call from any thread and never throws; a value that
// can't be read comes back empty (or 0).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The whole host name (not cut to any fixed length).
std::string HostName();
// The login name of the effective user.
std::string UserName();
std::string CurrentDirectory();

uint32_t ProcessId();
// The kernel's id of the calling thread, as other tools (ps, gdb) show it.
uint32_t ThreadId();

// The running executable's file path.
std::string ExecutablePath();

} // namespace platform
