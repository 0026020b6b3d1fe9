// Stack traces of the calling thread through glibc's unwinder (backtrace), for the error
// reports and the console's self-log.
//
// Tracking is one process-wide switch. Starting it runs the unwinder once: its first call
// loads the unwinding library and allocates, which must not be left to the moment a
// failure is being reported. While tracking is off no trace is taken. Raw mode gives each
// frame as the unwinder names it (module, offset, address); otherwise C++ function names
// are demangled where the symbol table holds them. Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace platform {

// False when the unwinder reads no frame; tracking then stays off.
bool StartStackTracking(bool raw);
// False when tracking was not on.
bool StopStackTracking();
bool StackTrackingActive();

// The calling thread's frames, innermost (the caller of this function) first, without the
// first skip of them; at most 64. Empty while tracking is off.
std::vector<std::string> CurrentStackTrace(int skip = 0);

} // namespace platform
