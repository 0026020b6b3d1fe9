// Method tracking, thread and process flow of TVlSessionCore.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "varlo/VlSession.h"

namespace varlo {

namespace {

// Thread name paired with every process entry and exit, so each process entry or exit also opens
// or closes one thread of this name.
constexpr std::string_view kMainThread = "Main Thread";

} // namespace

std::string TVlSessionCore::ClassNameOf(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer; the unique_ptr hands it to std::free on every
    // return path.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    // Any failure, either a nonzero status or a null buffer, falls back to the mangled name from
    // type.name().
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void TVlSessionCore::MissingArgument(std::string_view methodName, std::string_view argumentName) noexcept {
    // Builds "method: argument argument is not assigned", e.g. ("LogObject", "AInstance") gives
    // "LogObject: AInstance argument is not assigned". Exceptions of any type are swallowed, so
    // the noexcept promise holds even when logging the error fails.
    try {
        std::string text(methodName);
        text += ": ";
        text += argumentName;
        text += " argument is not assigned";
        LogInternalError(text);
    } catch (...) {
    }
}

void TVlSessionCore::MethodFlowOf(TFlowKind kind, TVlLevel level, const std::type_info* type,
                                  std::string_view methodName) noexcept {
    const bool enter = kind == fkEnter;
    try {
        std::string title;
        // Without a type the title is the bare method name; with one it is "Class.method", e.g.
        // "TFoo.Run".
        if (type) {
            title = ClassNameOf(*type);
            title += '.';
        }
        title += methodName;
        // One log entry, ltEnterMethod or ltLeaveMethod, is sent, followed by one process flow of
        // the matching kind, both under the same title.
        SendLogEntryOf(level, title, viTitle, enter ? ltEnterMethod : ltLeaveMethod);
        SendProcessFlowOf(level, title, enter ? pfEnterMethod : pfLeaveMethod);
    } catch (const std::exception& e) {
        InternalErrorOf(enter ? "EnterMethod" : "LeaveMethod", e);
    }
}

TVlSessionCore::TVlMethodTracker TVlSessionCore::NewTracker(TVlLevel level, const std::type_info* type,
                                                            std::string_view methodName) noexcept {
    try {
        std::string title;
        if (type) {
            title = ClassNameOf(*type);
            title += '.';
        }
        title += methodName;
        // The enter is sent with the full title and the tracker stores that same title, so the
        // later leave matches it exactly. On failure a value-initialized tracker is returned
        // instead.
        EnterMethod(level, title);
        return TVlMethodTracker(this, level, std::move(title));
    } catch (const std::exception& e) {
        InternalErrorOf("TrackMethod", e);
        return {};
    }
}

// Taking the session with exchange leaves the source with a null session, so only one of the two
// objects will send the leave.
TVlSessionCore::TVlMethodTracker::TVlMethodTracker(TVlMethodTracker&& other) noexcept
    : FLevel(other.FLevel), FMethodName(std::move(other.FMethodName)),
      FSession(std::exchange(other.FSession, nullptr)) {}

TVlSessionCore::TVlMethodTracker&
TVlSessionCore::TVlMethodTracker::operator=(TVlMethodTracker&& other) noexcept {
    if (this != &other) {
        // Closes the method this tracker was still tracking before it takes over the other
        // tracker's method.
        Leave();
        FLevel = other.FLevel;
        FMethodName = std::move(other.FMethodName);
        FSession = std::exchange(other.FSession, nullptr);
    }
    return *this;
}

TVlSessionCore::TVlMethodTracker::~TVlMethodTracker() {
    Leave();
}

void TVlSessionCore::TVlMethodTracker::Leave() noexcept {
    // Clearing FSession before the call makes Leave idempotent: an explicit Leave followed by the
    // destructor sends only one LeaveMethod.
    if (TVlSessionCore* session = std::exchange(FSession, nullptr))
        session->LeaveMethod(FLevel, FMethodName);
}

void TVlSessionCore::ProcessFlowChecked(std::string_view methodName, TVlLevel level, std::string_view title,
                                        TVlProcessFlowType type) noexcept {
    try {
        SendProcessFlowOf(level, title, type);
    } catch (const std::exception& e) {
        InternalErrorOf(methodName, e);
    }
}

void TVlSessionCore::EnterThread(TVlLevel level, std::string_view threadName) {
    if (IsOn(level))
        ProcessFlowChecked("EnterThread", level, threadName, pfEnterThread);
}

void TVlSessionCore::LeaveThread(TVlLevel level, std::string_view threadName) {
    if (IsOn(level))
        ProcessFlowChecked("LeaveThread", level, threadName, pfLeaveThread);
}

void TVlSessionCore::EnterProcess(TVlLevel level) {
    if (!IsOn(level))
        return;
    try {
        // AppName is read inside the try, so its exceptions are also reported under
        // "EnterProcess".
        EnterProcess(level, FParent->AppName());
    } catch (const std::exception& e) {
        InternalErrorOf("EnterProcess", e);
    }
}

void TVlSessionCore::EnterProcess(TVlLevel level, std::string_view processName) {
    if (!IsOn(level))
        return;
    // The process entry is sent before the main-thread entry, and LeaveProcess sends them in
    // reverse, so the thread's flow nests inside the process. Each send is guarded on its own, so
    // a failure of the first does not stop the second.
    ProcessFlowChecked("EnterProcess", level, processName, pfEnterProcess);
    ProcessFlowChecked("EnterProcess", level, kMainThread, pfEnterThread);
}

void TVlSessionCore::LeaveProcess(TVlLevel level) {
    if (!IsOn(level))
        return;
    try {
        LeaveProcess(level, FParent->AppName());
    } catch (const std::exception& e) {
        InternalErrorOf("LeaveProcess", e);
    }
}

void TVlSessionCore::LeaveProcess(TVlLevel level, std::string_view processName) {
    if (!IsOn(level))
        return;
    ProcessFlowChecked("LeaveProcess", level, kMainThread, pfLeaveThread);
    ProcessFlowChecked("LeaveProcess", level, processName, pfLeaveProcess);
}

void TVlSessionCore::SendCustomProcessFlow(TVlLevel level, std::string_view title,
                                           TVlProcessFlowType processFlowType) {
    if (IsOn(level))
        ProcessFlowChecked("SendCustomProcessFlow", level, title, processFlowType);
}

} // namespace varlo
