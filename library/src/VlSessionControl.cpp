// Control commands, checkpoints, conditional entries and error reports of TVlSessionCore.
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "platform/ErrnoText.h"
#include "varlo/VlSession.h"
#include "varlo/VlUtils.h"
#include "varlo/VlViewerContexts.h"

namespace varlo {

namespace {

// A process-wide stack trace hook shared by all sessions. It starts as BacktraceStackTrace and is
// read and replaced only under Lock.
struct TStackTraceState {
    std::mutex Lock;
    TVlSessionCore::TVlStackTraceProvider Provider = &TVlSessionCore::BacktraceStackTrace; // guarded by Lock
};

TStackTraceState& StackTraceState() {
    // As a function-local static, it is built on first use, and C++ makes that initialisation
    // thread-safe.
    static TStackTraceState state;
    return state;
}

std::string_view ClearName(TVlControlCommandType type) {
    switch (type) {
    case ccClearLog:
        return "ClearLog";
    case ccClearWatches:
        return "ClearWatches";
    case ccClearAutoViews:
        return "ClearAutoViews";
    case ccClearAll:
        return "ClearAll";
    case ccClearProcessFlow:
        return "ClearProcessFlow";
    }
    // Any other type falls back to the custom command's name, which is used only to label
    // internal-error reports.
    return "SendCustomControlCommand";
}

bool IsBlank(std::string_view text) {
    // Every byte up to and including space counts as blank, so control characters do too; an empty
    // text is blank.
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

// A title that isn't blank goes in front, as it was given.
std::string WithTitle(std::string_view title, std::string text) {
    if (IsBlank(title))
        return text;
    std::string result(title);
    result += ": ";
    result += text;
    return result;
}

std::string OneLine(std::string_view text) {
    // The report texts here break lines with CR LF; each such pair becomes a space so the result
    // fits a one-line title.
    return ReplaceAll(text, "\r\n", " ");
}

std::string DemangleFrame(const char* symbol) {
    // glibc writes "module(mangled+0x1f) [0xaddress]".
    std::string line(symbol);
    const size_t open = line.find('(');
    const size_t plus = line.find('+', open == std::string::npos ? 0 : open);
    // A frame without '(' or '+', or with nothing between them as in "module(+0x1f)", has no
    // symbol to demangle and is returned as is.
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1)
        return line;
    const std::string mangled = line.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
    if (status != 0 || !name)
        return line;
    // Only the symbol is swapped, so "app(_Z3foov+0x1f) [0x10]" becomes "app(foo()+0x1f) [0x10]".
    return line.substr(0, open + 1) + name.get() + line.substr(plus);
}

} // namespace

void TVlSessionCore::SetStackTraceProvider(TVlStackTraceProvider provider) {
    TStackTraceState& state = StackTraceState();
    std::lock_guard lock(state.Lock);
    // The change applies to every session. An empty provider turns traces off, since ExceptionOf
    // then sends title-only entries.
    state.Provider = std::move(provider);
}

// The exception is ignored: the trace is of the current thread at the time of this call, up to 64
// frames, not of the throw point.
std::string TVlSessionCore::BacktraceStackTrace(const std::exception&) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
    std::string text;
    // When symbols cannot be resolved, the empty text makes ExceptionOf fall back to a title-only
    // entry.
    if (!symbols)
        return text;
    // The first frame is this function.
    for (int i = 1; i < count; ++i) {
        text += DemangleFrame(symbols.get()[i]);
        text += "\r\n";
    }
    return text;
}

void TVlSessionCore::ClearOf(TVlControlCommandType controlCommandType) {
    // Clear commands are checked only against IsOn() with no level.
    if (!IsOn())
        return;
    try {
        SendControlCommandOf(controlCommandType, nullptr);
    } catch (const std::exception& e) {
        InternalErrorOf(ClearName(controlCommandType), e);
    }
}

void TVlSessionCore::SendCustomControlCommand(TVlLevel level, TVlControlCommandType controlCommandType,
                                              TVlStream* data) {
    if (!IsOn(level))
        return;
    try {
        // As in SendCustomLogEntry, the stream position is restored whether or not the send
        // throws.
        const int64_t position = data ? data->Position() : 0;
        try {
            SendControlCommandOf(controlCommandType, data);
        } catch (...) {
            if (data)
                data->SetPosition(position);
            throw;
        }
        if (data)
            data->SetPosition(position);
    } catch (const std::exception& e) {
        InternalErrorOf("SendCustomControlCommand", e);
    }
}

void TVlSessionCore::AddCheckpoint(TVlLevel level) {
    if (!IsOn(level))
        return;
    // The number is taken before sending and counts from 1. Concurrent callers each get a distinct
    // number, and a failed send still uses one up.
    const int32_t number = FCheckpointCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    try {
        SendLogEntryOf(level, VlFormat("Checkpoint #%d", number), viTitle, ltCheckpoint);
    } catch (const std::exception& e) {
        InternalErrorOf("AddCheckpoint", e);
    }
}

void TVlSessionCore::AddCheckpoint(TVlLevel level, std::string_view name, std::string_view details) {
    if (!IsOn(level))
        return;
    try {
        int32_t count = 0;
        {
            // Per-name counters share FCriticalSection with SetName; the title is formatted and
            // sent outside the lock.
            std::lock_guard lock(FCriticalSection);
            count = FCheckpoints.Inc(name);
        }
        const std::string title =
            details.empty() ? VlFormat("%s #%d", name, count) : VlFormat("%s #%d (%s)", name, count, details);
        SendLogEntryOf(level, title, viTitle, ltCheckpoint);
    } catch (const std::exception& e) {
        InternalErrorOf("AddCheckpoint", e);
    }
}

void TVlSessionCore::ResetCheckpoint(std::string_view name) {
    std::lock_guard lock(FCriticalSection);
    FCheckpoints.Remove(name);
}

void TVlSessionCore::LogConditional(TVlLevel level, bool condition, std::string_view title) {
    if (condition && IsOn(level))
        SendChecked("LogConditional", level, title, nullptr, Color(), viTitle, ltConditional);
}

void TVlSessionCore::LogAssert(bool condition, std::string_view title) {
    // The sense is the reverse of LogConditional: this sends only when condition is false, and
    // always at lvError.
    if (!condition && IsOn(lvError))
        SendChecked("LogAssert", lvError, title, nullptr, Color(), viTitle, ltAssert);
}

void TVlSessionCore::LogAssigned(TVlLevel level, std::string_view title, const void* reference) {
    if (!IsOn(level))
        return;
    try {
        std::string text(title);
        // Only whether reference is null is looked at; it is never dereferenced.
        text += reference ? ": Assigned" : ": Not assigned";
        SendLogEntryOf(level, text, viTitle, ltMessage);
    } catch (const std::exception& e) {
        InternalErrorOf("LogAssigned", e);
    }
}

void TVlSessionCore::ExceptionOf(std::string title, const std::exception* exception) noexcept {
    try {
        std::string stack;
        if (exception) {
            // The provider is copied under the lock and called outside it, so a slow provider does
            // not hold up SetStackTraceProvider on other threads.
            TVlStackTraceProvider provider;
            {
                TStackTraceState& state = StackTraceState();
                std::lock_guard lock(state.Lock);
                provider = state.Provider;
            }
            if (provider)
                stack = provider(*exception);
        }
        // No trace, whether from a non-std exception, a missing provider or an empty result, gives
        // a plain error entry with just the title.
        if (stack.empty()) {
            SendLogEntryOf(lvError, title, viTitle, ltError);
            return;
        }
        TVlTextContext context(viData);
        // The viewer data repeats the title, then a blank line, then the trace; the entry's own
        // title stays the short one.
        context.LoadFromText(title + "\r\n\r\n" + stack);
        SendLogEntryOf(lvError, title, &context.ViewerData(), Color(), viData, ltError);
    } catch (const std::exception& e) {
        InternalErrorOf("LogException", e);
    }
}

// Not inlined, so that the return address is the caller's code.
__attribute__((noinline)) void TVlSessionCore::LogException(std::string_view title) {
    if (!IsOn(lvError))
        return;
    // Taken first: the return address points into the caller, and dladdr later turns it into a
    // module file name.
    void* const address = __builtin_return_address(0);
    const std::exception_ptr current = std::current_exception();
    // This overload works only inside a catch handler; called elsewhere, it sends an internal
    // error instead.
    if (!current) {
        LogInternalError("LogException: There is no exception handled currently");
        return;
    }
    try {
        std::string className;
        std::string message;
        const std::exception* exception = nullptr; // lives as long as current
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            className = ClassNameOf(typeid(e));
            message = e.what();
            // Pointing into the rethrown object is valid because current keeps that object alive
            // until this method returns.
            exception = &e;
        } catch (...) {
            // For a non-std exception only its type name is known, and since exception stays null,
            // no trace is taken.
            const std::type_info* type = abi::__cxa_current_exception_type();
            className = type ? ClassNameOf(*type) : "unknown";
        }
        Dl_info info{};
        std::string module;
        if (dladdr(address, &info) != 0 && info.dli_fname)
            module = ExtractFileName(info.dli_fname);
        // A period is added only when the message is non-empty and does not already end with one.
        const char* stop = !message.empty() && message.back() != '.' ? "." : "";
        std::string text = VlFormat("Exception %s in module %s at %p.\r\n%s%s\r\n", className, module,
                                    static_cast<const void*>(address), message, stop);
        // The text is cut to 2048 bytes, stepping back over UTF-8 continuation bytes (10xxxxxx) so
        // no multibyte character is split: if text[2048] is the second byte of a two-byte
        // character, the cut lands at 2047.
        if (text.size() > 2048) {
            size_t cut = 2048;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                --cut;
            text.resize(cut);
        }
        // Trim drops the trailing CR LF and OneLine the inner one, so "Exception E in module app
        // at 0x10.\r\nboom.\r\n" becomes "Exception E in module app at 0x10. boom." before any
        // title is put in front.
        ExceptionOf(WithTitle(title, OneLine(Trim(text))), exception);
    } catch (const std::exception& e) {
        InternalErrorOf("LogException", e);
    }
}

void TVlSessionCore::LogException(const std::exception_ptr& exception, std::string_view title) {
    if (!IsOn(lvError))
        return;
    if (!exception) {
        // A null pointer is reported through MissingArgument rather than logged as an exception.
        MissingArgument("LogException", "AException");
        return;
    }
    try {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            // A std exception goes to the overload below, which also asks the provider for a
            // trace.
            LogException(e, title);
        } catch (...) {
            const std::type_info* type = abi::__cxa_current_exception_type();
            std::string text = "Exception ";
            text += type ? ClassNameOf(*type) : "unknown";
            text += ": ";
            // Other thrown types give only "Exception <type>: ", with no message and no trace.
            ExceptionOf(WithTitle(title, text), nullptr);
        }
    } catch (const std::exception& e) {
        InternalErrorOf("LogException", e);
    }
}

void TVlSessionCore::LogException(const std::exception& exception, std::string_view title) {
    if (!IsOn(lvError))
        return;
    try {
        std::string text = "Exception ";
        text += ClassNameOf(typeid(exception));
        text += ": ";
        text += OneLine(exception.what());
        ExceptionOf(WithTitle(title, std::move(text)), &exception);
    } catch (const std::exception& e) {
        InternalErrorOf("LogException", e);
    }
}

void TVlSessionCore::ExceptionHandler(const void*, const std::exception_ptr& exception) {
    // The tracker sends the leave also when the report fails.
    const TVlMethodTracker tracker = TrackMethod(lvError, "ExceptionHandler");
    LogException(exception, {});
}

void TVlSessionCore::LogLastError(std::string_view title, bool ignoreSuccess) {
    // errno is read first, before any later call can overwrite it.
    const int code = errno;
    LogWin32Error(title, code, ignoreSuccess);
}

void TVlSessionCore::LogWin32Error(std::string_view title, int32_t errorCode, bool ignoreSuccess) {
    // A zero code is skipped only when ignoreSuccess is set; otherwise it is logged like any other
    // code.
    if ((errorCode == 0 && ignoreSuccess) || !IsOn(lvError))
        return;
    try {
        // Gives, for code 2, "<title>: <text> (Error Code: 2, $00000002)", with the code in
        // decimal and as eight hex digits.
        SendLogEntryOf(lvError,
                       VlFormat("%s: %s (Error Code: %d, $%.08x)", title, platform::ErrnoText(errorCode),
                                errorCode, errorCode),
                       viTitle, ltError);
    } catch (const std::exception& e) {
        InternalErrorOf("LogWin32Error", e);
    }
}

} // namespace varlo
