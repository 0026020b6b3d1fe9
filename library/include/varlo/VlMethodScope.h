// Method enter and leave through a unit's session of the automatic instance:
//
//     VL_UNIT_SESSION("Project");      // once per source file, after the includes
//
//     void TProject::Clear() {
//         VL_METHOD();                 // enters "TProject.Clear", leaves when the scope ends
//
// Contract:
// - The name is cut from the compiler's name of the function at compile time: the
//   innermost enclosing scope that begins with a capital letter is the class (namespaces
//   here are lower case), so "void console::TProject::Add(int) const" reads
//   "TProject.Add"; a constructor reads "TClass.Create", a destructor "TClass.Destroy", a
//   free function its bare name.
// - With the session off (the instance disabled, the usual case) a scope tests the gate
//   and does nothing else: no allocation, no string. On, it sends EnterMethod at the
//   core's default level, and LeaveMethod at the same level when the scope ends, also
//   when an exception leaves it. A scope never throws.
// - Until the automatic instance exists and is enabled a scope tests only that; the
//   unit's session is found or added (stored, by name) in the instance by the first scope
//   of the file that runs while it is on; it lives as long as the instance, so a scope is safe
//   during the destruction of static objects.
// - Never open a scope in code that runs inside a call of the automatic instance (its
//   filter or handlers), in a signal handler, or in a constexpr function.
#pragma once

#include <cstddef>
#include <string_view>

#include "varlo/VlAuto.h"

namespace varlo {

namespace detail {

// A method's name, stored in the function that uses it.
template <std::size_t N> struct TVlMethodName {
    char Text[N + 1]{};
    std::size_t Length = 0;
    constexpr std::string_view View() const noexcept { return {Text, Length}; }
};

constexpr bool IsNameChar(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr bool EndsWith(std::string_view text, std::string_view tail) noexcept {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The start of the scope component that ends right before end (template arguments
// included), or npos when there is none to read.
constexpr std::size_t ScopeStart(std::string_view s, std::size_t end) noexcept {
    std::size_t i = end;
    if (i > 0 && s[i - 1] == '>') {
        int depth = 0;
        while (i > 0) {
            --i;
            if (s[i] == '>')
                ++depth;
            else if (s[i] == '<' && --depth == 0)
                break;
        }
        if (depth != 0)
            return std::string_view::npos;
    }
    while (i > 0 && IsNameChar(s[i - 1]))
        --i;
    return i;
}

// "Class.Method" (or "Function") of a compiler's function name, as pieces.
struct TVlNamePieces {
    std::string_view Class;
    std::string_view Method;
};

constexpr TVlNamePieces SplitFunctionName(std::string_view s) noexcept {
    // Template arguments listed after the signature.
    if (const std::size_t with = s.find(" ["); with != std::string_view::npos)
        s = s.substr(0, with);
    // The parameter list: the last parenthesis and its partner.
    const std::size_t close = s.rfind(')');
    if (close == std::string_view::npos)
        return {{}, s};
    std::size_t open = close;
    for (int depth = 0;; --open) {
        if (s[open] == ')')
            ++depth;
        else if (s[open] == '(' && --depth == 0)
            break;
        if (open == 0)
            return {{}, s};
    }
    std::string_view head = s.substr(0, open);
    std::size_t methodStart;
    if (const std::size_t op = head.rfind("operator"); op != std::string_view::npos &&
                                                       (op == 0 || !IsNameChar(head[op - 1])) &&
                                                       head.find("::", op) == std::string_view::npos) {
        methodStart = op;
    } else {
        methodStart = open;
        while (methodStart > 0 && IsNameChar(head[methodStart - 1]))
            --methodStart;
        if (methodStart > 0 && head[methodStart - 1] == '~')
            --methodStart;
    }
    const std::string_view method = head.substr(methodStart);
    // Scopes outward until one that begins with a capital letter.
    std::size_t end = methodStart;
    while (end >= 2 && head[end - 1] == ':' && head[end - 2] == ':') {
        end -= 2;
        std::string_view scope;
        std::size_t start = end;
        if (EndsWith(head.substr(0, end), "{anonymous}")) {
            start = end - 11;
        } else if (EndsWith(head.substr(0, end), "(anonymous namespace)")) {
            start = end - 21;
        } else {
            start = ScopeStart(head, end);
            if (start == std::string_view::npos)
                break;
            scope = head.substr(start, end - start);
        }
        if (!scope.empty() && scope[0] >= 'A' && scope[0] <= 'Z') {
            const std::size_t args = scope.find('<');
            return {scope.substr(0, args), method};
        }
        end = start;
    }
    return {{}, method};
}

// The name written into a buffer of n characters (none when n is 0); returns its length.
constexpr std::size_t WriteMethodName(std::string_view function, char* out, std::size_t n) noexcept {
    const TVlNamePieces pieces = SplitFunctionName(function);
    std::string_view method = pieces.Method;
    if (!pieces.Class.empty()) {
        if (method == pieces.Class)
            method = "Create";
        else if (method.size() == pieces.Class.size() + 1 && method[0] == '~' &&
                 method.substr(1) == pieces.Class)
            method = "Destroy";
    }
    std::size_t length = 0;
    auto put = [&](char c) {
        if (length < n)
            out[length] = c;
        ++length;
    };
    for (char c : pieces.Class)
        put(c);
    if (!pieces.Class.empty())
        put('.');
    for (char c : method)
        put(c);
    return length;
}

template <std::size_t N> consteval std::size_t MethodNameLength(const char (&function)[N]) {
    return WriteMethodName(std::string_view(function, N - 1), nullptr, 0);
}

template <std::size_t L, std::size_t N> consteval TVlMethodName<L> MethodName(const char (&function)[N]) {
    TVlMethodName<L> name;
    name.Length = WriteMethodName(std::string_view(function, N - 1), name.Text, L);
    return name;
}

} // namespace detail

// Enters the method at construction when the session is on, and leaves it at
// destruction. The name must outlive the scope.
class TVlMethodScope {
public:
    TVlMethodScope(TVlSessionCore& session, std::string_view method) noexcept {
        if (session.IsOn()) [[unlikely]]
            Enter(session, method);
    }
    // The unit's session of the automatic instance, looked up only while the instance is on.
    TVlMethodScope(TVlSession& (*unitSession)(), std::string_view method) noexcept {
        if (VlInstanceOn()) [[unlikely]]
            Enter(unitSession(), method);
    }
    ~TVlMethodScope() {
        if (FSession) [[unlikely]]
            Leave();
    }
    TVlMethodScope(const TVlMethodScope&) = delete;
    TVlMethodScope& operator=(const TVlMethodScope&) = delete;

private:
    // Out of line and cold, so a scope costs its function only the gate while logging is off.
    [[gnu::noinline, gnu::cold]] void Enter(TVlSessionCore& session, std::string_view method) noexcept {
        FLevel = session.Parent()->DefaultLevel();
        if (!session.IsOn(FLevel))
            return;
        FSession = &session;
        FMethod = method;
        session.EnterMethod(FLevel, method);
    }
    [[gnu::noinline, gnu::cold]] void Leave() noexcept { FSession->LeaveMethod(FLevel, FMethod); }

    TVlSessionCore* FSession = nullptr;
    std::string_view FMethod;
    TVlLevel FLevel = lvDebug;
};

} // namespace varlo

// The file's session: a function local to the file, found or added once.
#define VL_UNIT_SESSION(name)                                                                                \
    namespace {                                                                                              \
    [[maybe_unused]] ::varlo::TVlSession& VlThisUnitSession() {                                              \
        static ::varlo::TVlSession& session = ::varlo::VlUnitSession(name);                                  \
        return session;                                                                                      \
    }                                                                                                        \
    }                                                                                                        \
    static_assert(true)

// The enclosing function's scope in the file's session.
#define VL_METHOD()                                                                                          \
    static constexpr auto vlMethodName =                                                                     \
        ::varlo::detail::MethodName<::varlo::detail::MethodNameLength(__PRETTY_FUNCTION__)>(                 \
            __PRETTY_FUNCTION__);                                                                            \
    const ::varlo::TVlMethodScope vlMethodScope(&::VlThisUnitSession, vlMethodName.View())
