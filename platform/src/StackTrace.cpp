/*
 * Captures the calling thread's stack as a list of text lines through backtrace and
 * backtrace_symbols, gated by a process-wide switch. StartStackTracking makes one trial capture
 * and, if it yields frames, records whether lines stay raw or are rewritten with demangled C++
 * names. CurrentStackTrace returns an empty list until tracking is started, and again once
 * StopStackTracking clears the switch. Demangled rewrites one frame line, moving the module name
 * behind the demangled function.
 */
#include "platform/StackTrace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

// At most this many frames are returned; the capture buffer holds one more for CurrentStackTrace's
// own frame, which is dropped.
constexpr int kMaxFrames = 64;

// Raised only by a successful StartStackTracking and lowered by StopStackTracking; atomic, so any
// thread may read it.
std::atomic<bool> gActive{false};
std::atomic<bool> gRaw{true};

// Deleter for the malloc'd buffers from __cxa_demangle and backtrace_symbols.
struct TFree {
    void operator()(void* p) const noexcept { std::free(p); }
};

// "module(mangled+0x1f) [0x...]" becomes "demangled+0x1f (module) [0x...]".
std::string Demangled(const std::string& frame) {
    // Example: "lib.so(_Z3foov+0x1f) [0x4005]" gives open 6, plus 14, close 19, mangled "_Z3foov"
    // and the result "foo()+0x1f (lib.so) [0x4005]".
    const size_t open = frame.find('(');
    const size_t plus = frame.find('+', open);
    const size_t close = frame.find(')', open);
    // Frames with no parentheses, no offset inside them, or an empty symbol as in "(+0x1f)" come
    // back unchanged.
    if (open == std::string::npos || plus == std::string::npos || close == std::string::npos || plus > close ||
        plus == open + 1)
        return frame;
    const std::string mangled = frame.substr(open + 1, plus - open - 1);
    int status = -1;
    std::unique_ptr<char, TFree> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status));
    // A failed demangle, such as for a plain C name, keeps the text as it was.
    const std::string function = status == 0 && name ? std::string(name.get()) : mangled;
    return function + frame.substr(plus, close - plus) + " (" + frame.substr(0, open) + ")" + frame.substr(close + 1);
}

} // namespace

bool StartStackTracking(bool raw) {
    void* frames[4];
    // Tracking is switched on only if a trial capture returns at least one frame.
    if (backtrace(frames, 4) <= 0)
        return false;
    // Stored before the flag is raised; with both atomics sequentially consistent, a reader that
    // sees tracking active also sees this choice.
    gRaw.store(raw);
    gActive.store(true);
    return true;
}

// Returns whether tracking was on, so a second stop returns false.
bool StopStackTracking() { return gActive.exchange(false); }

bool StackTrackingActive() { return gActive.load(); }

std::vector<std::string> CurrentStackTrace(int skip) {
    std::vector<std::string> lines;
    if (!gActive.load())
        return lines;
    void* frames[kMaxFrames + 1];
    const int count = backtrace(frames, kMaxFrames + 1);
    // Frame 0 is this function.
    const int first = 1 + (skip > 0 ? skip : 0);
    // Negative skip counts as 0. With skip 2, first is 3, so a stack of three frames or fewer
    // gives an empty list.
    if (count <= first)
        return lines;
    // One malloc'd block holds both the pointer array and the strings, so a single free releases
    // everything; a null result gives an empty list.
    std::unique_ptr<char*, TFree> symbols(backtrace_symbols(frames + first, count - first));
    if (!symbols)
        return lines;
    const bool raw = gRaw.load();
    lines.reserve(static_cast<size_t>(count - first));
    for (int i = 0; i < count - first; ++i) {
        // A null entry becomes an empty line, so there is still one line per frame.
        const std::string frame = symbols.get()[i] ? symbols.get()[i] : "";
        lines.push_back(raw ? frame : Demangled(frame));
    }
    return lines;
}

} // namespace platform
