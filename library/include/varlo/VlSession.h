// Sessions: the objects an application logs through, and TVarlo, the core whose
// sessions are TVlSession.
//
// Contract:
// - A log method never throws. It tests the gate first (core enabled, session active,
//   level at least the session's and the core's), so a call that is switched off costs
//   four comparisons and allocates nothing. A failure inside a method is logged as an
//   ltInternalError entry titled "<Method>: <message>" (gated at lvError).
// - A method with a format string and arguments formats through VlFormat with the
//   calling thread's locale; the form without arguments sends its title as it is, so a
//   "%" in it is never read as a directive.
// - The form of a method without a level uses the core's DefaultLevel.
// - A name, once given, never changes: a rename publishes a new one (the session keeps
//   every name it had until it is freed), so a log call reads it without a lock. The
//   session lock only orders renames. Level, Color and Active are plain atomic values.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/Varlo.Core.h"
#include "varlo/VlEnums.h"
#include "varlo/VlFormat.h"
#include "varlo/VlObjects.h"
#include "varlo/VlStreams.h"
#include "varlo/VlTypes.h"
#include "varlo/VlViewerContexts.h"

namespace varlo {

// Only declared here. The session holds it through an atomic pointer and through unique_ptr in
// FNames, so its definition is needed only where the destructor and the name methods are defined.
struct TVlCountedName;

// The base of every session. It keeps per-session gate state (level, colour, active flag), a name
// readable without a lock, counters and checkpoints. It turns each public call into a log entry,
// watch, process-flow entry or control command sent through the parent core. Nearly every overload
// without a level reads the parent's DefaultLevel at call time and forwards to the overload with a
// level.
class TVlSessionCore {
public:
    // Throws EVarloError "AParent argument is not assigned" without a parent.
    TVlSessionCore(TVarloCore* parent, std::string_view sessionName);
    // Virtual so a session owned as TVlSessionCore, as CreateSession returns it, is destroyed
    // through its derived type. It is declared out of line, which FNames' unique_ptr of an
    // incomplete type needs.
    virtual ~TVlSessionCore();
    // Copies are deleted. The mutex and atomics cannot be copied, and the names FName points to
    // are owned by this object's FNames.
    TVlSessionCore(const TVlSessionCore&) = delete;
    TVlSessionCore& operator=(const TVlSessionCore&) = delete;

    // Returns a copy of the current name, read through FName without taking FCriticalSection. The
    // object behind the pointer stays alive for the session's whole life because FNames keeps
    // every name.
    std::string Name() const;
    // Takes FCriticalSection only to order concurrent renames. The new name joins FNames and
    // becomes the one FName points to, so a reader still holding the old pointer reads a live
    // object.
    void SetName(std::string_view value);
    // Relaxed loads and stores: the level is read on every gated call with no ordering against
    // other data, so another thread may see a change slightly later.
    TVlLevel Level() const noexcept { return FLevel.load(std::memory_order_relaxed); }
    void SetLevel(TVlLevel value) noexcept { FLevel.store(value, std::memory_order_relaxed); }
    TVlColor Color() const noexcept { return FColor.load(std::memory_order_relaxed); }
    void SetColor(TVlColor value) noexcept { FColor.store(value, std::memory_order_relaxed); }
    // clDefaultColor is also FColor's initial value, so this returns the session to its starting
    // colour.
    void ResetColor() noexcept { SetColor(clDefaultColor); }
    bool Active() const noexcept { return FActive.load(std::memory_order_relaxed); }
    void SetActive(bool value) noexcept { FActive.store(value, std::memory_order_relaxed); }
    // Never null, because the constructor refuses a missing parent. Every forwarding overload
    // below dereferences it to read DefaultLevel.
    TVarloCore* Parent() const noexcept { return FParent; }
    // FIsStored is written by the session manager, a friend of this class. This is a sequentially
    // consistent load through the atomic's conversion.
    bool IsStored() const noexcept { return FIsStored; }

    // The level-free gate used by the Clear commands. Enabled is read first, so a disabled core
    // never reads the session's flag.
    bool IsOn() const noexcept { return FParent->Enabled() && Active(); }
    // All four tests must pass, and short-circuiting stops at the first failure. Because the level
    // is compared with both the session's and the core's threshold, the stricter of the two
    // decides. For example, with a session at lvWarning and a core at lvDebug the session's level
    // rules, and raising the core above lvWarning makes the core's rule.
    bool IsOn(TVlLevel level) const noexcept {
        return FParent->Enabled() && Active() && level >= Level() && level >= FParent->Level();
    }

    // DefaultLevel is read at each call, so a later change to the core's default affects later
    // calls of every forwarding overload.
    void LogSeparator() { LogSeparator(FParent->DefaultLevel()); }
    void LogSeparator(TVlLevel level);
    void ResetCallstack() { ResetCallstack(FParent->DefaultLevel()); }
    void ResetCallstack(TVlLevel level);

    // These title-only forms pass the text unformatted to LogLevel, which tests the gate before
    // building anything, so a "%" in the title stays literal.
    void LogDebug(std::string_view title) { LogLevel("LogDebug", lvDebug, ltDebug, title); }
    void LogVerbose(std::string_view title) { LogLevel("LogVerbose", lvVerbose, ltVerbose, title); }
    void LogMessage(std::string_view title) { LogLevel("LogMessage", lvMessage, ltMessage, title); }
    void LogWarning(std::string_view title) { LogLevel("LogWarning", lvWarning, ltWarning, title); }
    void LogError(std::string_view title) { LogLevel("LogError", lvError, ltError, title); }
    void LogFatal(std::string_view title) { LogLevel("LogFatal", lvFatal, ltFatal, title); }

    // The requires clause demands at least one argument. A call with only a title therefore binds
    // to the plain form above, and only a call with arguments treats the title as a format string.
    template <class... Args>
    requires(sizeof...(Args) > 0) void LogDebug(std::string_view titleFmt, const Args&... args) {
        LogLevelFmt("LogDebug", lvDebug, ltDebug, titleFmt, args...);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) void LogVerbose(std::string_view titleFmt, const Args&... args) {
        LogLevelFmt("LogVerbose", lvVerbose, ltVerbose, titleFmt, args...);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) void LogMessage(std::string_view titleFmt, const Args&... args) {
        LogLevelFmt("LogMessage", lvMessage, ltMessage, titleFmt, args...);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) void LogWarning(std::string_view titleFmt, const Args&... args) {
        LogLevelFmt("LogWarning", lvWarning, ltWarning, titleFmt, args...);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) void LogError(std::string_view titleFmt, const Args&... args) {
        LogLevelFmt("LogError", lvError, ltError, titleFmt, args...);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) void LogFatal(std::string_view titleFmt, const Args&... args) {
        LogLevelFmt("LogFatal", lvFatal, ltFatal, titleFmt, args...);
    }

    // The given colour replaces the session's Color for this one entry only; the session colour is
    // not changed.
    void LogColored(TVlColor color, std::string_view title) {
        LogColored(FParent->DefaultLevel(), color, title);
    }
    void LogColored(TVlLevel level, TVlColor color, std::string_view title);
    template <class... Args>
    requires(sizeof...(Args) > 0) void LogColored(TVlColor color, std::string_view titleFmt,
                                                  const Args&... args) {
        LogColored(FParent->DefaultLevel(), color, titleFmt, args...);
    }
    // The gate is tested before formatting. The entry goes out as ltMessage in the given colour,
    // with formatting failures reported under "LogColored".
    template <class... Args>
    requires(sizeof...(Args) > 0) void LogColored(TVlLevel level, TVlColor color, std::string_view titleFmt,
                                                  const Args&... args) {
        if (IsOn(level))
            SendFormatted("LogColored", level, color, ltMessage, titleFmt, args...);
    }

    // data may be null (no data); a stream is sent whole from its start and its
    // position is left where it was.
    void SendCustomLogEntry(std::string_view title, TVlLogEntryType logEntryType, TVlViewerId viewerId,
                            TVlStream* data) {
        SendCustomLogEntry(FParent->DefaultLevel(), title, logEntryType, viewerId, data);
    }
    void SendCustomLogEntry(TVlLevel level, std::string_view title, TVlLogEntryType logEntryType,
                            TVlViewerId viewerId, TVlStream* data);

    // Method flow, values, watches, control commands, errors.
    //
    // Instance forms take a pointer to any class object; its dynamic type's demangled
    // name and "." prefix the method name, a null one is an internal error.

    // Sends the leave of a TrackMethod when it is destroyed (or assigned over). An empty
    // tracker (the gate was closed, or the title failed) sends nothing. The session must
    // outlive it; the leave carries the id of the thread that destroys it.
    class TVlMethodTracker {
    public:
        // An empty tracker has a null FSession, so operator bool is false and destroying it sends
        // nothing.
        TVlMethodTracker() noexcept = default;
        // Moves are noexcept so a tracker can be returned from TrackMethod and held by value.
        // Copies are deleted because two copies would each send a leave when destroyed.
        TVlMethodTracker(TVlMethodTracker&& other) noexcept;
        TVlMethodTracker& operator=(TVlMethodTracker&& other) noexcept;
        TVlMethodTracker(const TVlMethodTracker&) = delete;
        TVlMethodTracker& operator=(const TVlMethodTracker&) = delete;
        ~TVlMethodTracker();

        // True only for a tracker built by NewTracker, that is, when the gate was open and the
        // title was formatted.
        explicit operator bool() const noexcept { return FSession != nullptr; }
        TVlLevel Level() const noexcept { return FLevel; }
        // An owned copy of the method text, so the tracker does not depend on the caller's
        // string_view outliving the TrackMethod call.
        const std::string& MethodName() const noexcept { return FMethodName; }

    private:
        // Only the session can build a non-empty tracker, since the filling constructor is
        // private.
        friend class TVlSessionCore;
        // The method string is moved in, so building the tracker allocates nothing beyond the
        // string NewTracker already made.
        TVlMethodTracker(TVlSessionCore* session, TVlLevel level, std::string methodName) noexcept
            : FLevel(level), FMethodName(std::move(methodName)), FSession(session) {}
        // Declared noexcept, so it can run from the destructor and from move assignment without
        // throwing.
        void Leave() noexcept;

        // The level the leave is sent at, the same as the level passed to TrackMethod.
        TVlLevel FLevel = lvDebug;
        std::string FMethodName;
        // Not owned; null marks the empty tracker. The session it points to must stay alive until
        // the tracker is destroyed or emptied.
        TVlSessionCore* FSession = nullptr;
    };

    // The plain forms send the method name as given, with no formatting, so a "%" in it stays
    // literal.
    void EnterMethod(std::string_view methodName) { EnterMethod(FParent->DefaultLevel(), methodName); }
    // The gate is tested here, before MethodFlowOf. A null type_info means no class prefix is
    // added to the name.
    void EnterMethod(TVlLevel level, std::string_view methodName) {
        if (IsOn(level))
            MethodFlowOf(fkEnter, level, nullptr, methodName);
    }
    // With arguments the name is a format string; FlowFmt tests the gate, formats, and reports a
    // bad format under "EnterMethod".
    template <class... Args>
    requires(sizeof...(Args) > 0) void EnterMethod(std::string_view methodNameFmt, const Args&... args) {
        FlowFmt(fkEnter, FParent->DefaultLevel(), methodNameFmt, args...);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) void EnterMethod(TVlLevel level, std::string_view methodNameFmt,
                                                   const Args&... args) {
        FlowFmt(fkEnter, level, methodNameFmt, args...);
    }
    // is_class_v keeps pointers to non-class types out of the instance overloads. Zero or more
    // format arguments may follow the method name.
    template <class T, class... Args>
    requires std::is_class_v<T>
    void EnterMethod(const T* instance, std::string_view methodName, const Args&... args) {
        InstanceFlow(fkEnter, FParent->DefaultLevel(), instance, methodName, args...);
    }
    template <class T, class... Args>
    requires std::is_class_v<T>
    void EnterMethod(TVlLevel level, const T* instance, std::string_view methodName, const Args&... args) {
        InstanceFlow(fkEnter, level, instance, methodName, args...);
    }

    // The leave forms mirror the enter forms, with fkLeave selecting the entry kind and the error
    // label "LeaveMethod".
    void LeaveMethod(std::string_view methodName) { LeaveMethod(FParent->DefaultLevel(), methodName); }
    void LeaveMethod(TVlLevel level, std::string_view methodName) {
        if (IsOn(level))
            MethodFlowOf(fkLeave, level, nullptr, methodName);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) void LeaveMethod(std::string_view methodNameFmt, const Args&... args) {
        FlowFmt(fkLeave, FParent->DefaultLevel(), methodNameFmt, args...);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) void LeaveMethod(TVlLevel level, std::string_view methodNameFmt,
                                                   const Args&... args) {
        FlowFmt(fkLeave, level, methodNameFmt, args...);
    }
    template <class T, class... Args>
    requires std::is_class_v<T>
    void LeaveMethod(const T* instance, std::string_view methodName, const Args&... args) {
        InstanceFlow(fkLeave, FParent->DefaultLevel(), instance, methodName, args...);
    }
    template <class T, class... Args>
    requires std::is_class_v<T>
    void LeaveMethod(TVlLevel level, const T* instance, std::string_view methodName, const Args&... args) {
        InstanceFlow(fkLeave, level, instance, methodName, args...);
    }

    // nodiscard matters here: a discarded tracker is destroyed at the end of the statement, so its
    // leave would follow the enter at once.
    [[nodiscard]] TVlMethodTracker TrackMethod(std::string_view methodName) {
        return TrackMethod(FParent->DefaultLevel(), methodName);
    }
    [[nodiscard]] TVlMethodTracker TrackMethod(TVlLevel level, std::string_view methodName) {
        // A closed gate returns the empty tracker, so nothing is sent now or at destruction.
        if (!IsOn(level))
            return {};
        return NewTracker(level, nullptr, methodName);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) [[nodiscard]] TVlMethodTracker
        TrackMethod(std::string_view methodNameFmt, const Args&... args) {
        return TrackMethod(FParent->DefaultLevel(), methodNameFmt, args...);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) [[nodiscard]] TVlMethodTracker
        TrackMethod(TVlLevel level, std::string_view methodNameFmt, const Args&... args) {
        std::string method;
        // The gate is tested before formatting, so a switched-off call never formats. If the
        // format fails, the error is logged under "TrackMethod" and the empty tracker is returned.
        if (!IsOn(level) || !FormatTitle("TrackMethod", method, methodNameFmt, args...))
            return {};
        return NewTracker(level, nullptr, method);
    }
    template <class T>
    requires std::is_class_v<T>
    [[nodiscard]] TVlMethodTracker TrackMethod(const T* instance, std::string_view methodName) {
        return TrackMethod(FParent->DefaultLevel(), instance, methodName);
    }
    template <class T>
    requires std::is_class_v<T>
    [[nodiscard]] TVlMethodTracker TrackMethod(TVlLevel level, const T* instance,
                                               std::string_view methodName) {
        // The null check must come before typeid(*instance): for a polymorphic class, typeid of a
        // dereferenced null pointer throws std::bad_typeid, and for any other class the
        // dereference is undefined.
        if (!IsOn(level) || !CheckInstance("TrackMethod", instance))
            return {};
        // typeid yields the most derived type when T is polymorphic and the static type T
        // otherwise. That type_info is what ClassNameOf turns into the class prefix.
        return NewTracker(level, &typeid(*instance), methodName);
    }
    template <class T, class... Args>
    requires(std::is_class_v<T> && sizeof...(Args) > 0) [[nodiscard]] TVlMethodTracker
        TrackMethod(const T* instance, std::string_view methodNameFmt, const Args&... args) {
        return TrackMethod(FParent->DefaultLevel(), instance, methodNameFmt, args...);
    }
    template <class T, class... Args>
    requires(std::is_class_v<T> && sizeof...(Args) > 0) [[nodiscard]] TVlMethodTracker
        TrackMethod(TVlLevel level, const T* instance, std::string_view methodNameFmt, const Args&... args) {
        std::string method;
        // The order is gate, then null instance, then format. A null instance is reported without
        // formatting, and only the method part is formatted.
        if (!IsOn(level) || !CheckInstance("TrackMethod", instance) ||
            !FormatTitle("TrackMethod", method, methodNameFmt, args...))
            return {};
        return NewTracker(level, &typeid(*instance), method);
    }

    void EnterThread(std::string_view threadName) { EnterThread(FParent->DefaultLevel(), threadName); }
    void EnterThread(TVlLevel level, std::string_view threadName);
    template <class... Args>
    requires(sizeof...(Args) > 0) void EnterThread(std::string_view threadNameFmt, const Args&... args) {
        EnterThread(FParent->DefaultLevel(), threadNameFmt, args...);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) void EnterThread(TVlLevel level, std::string_view threadNameFmt,
                                                   const Args&... args) {
        std::string name;
        // The gate is tested before formatting so a switched-off call costs no formatting. The
        // formatted name then goes through the plain overload with the same level.
        if (IsOn(level) && FormatTitle("EnterThread", name, threadNameFmt, args...))
            EnterThread(level, name);
    }
    void LeaveThread(std::string_view threadName) { LeaveThread(FParent->DefaultLevel(), threadName); }
    void LeaveThread(TVlLevel level, std::string_view threadName);
    template <class... Args>
    requires(sizeof...(Args) > 0) void LeaveThread(std::string_view threadNameFmt, const Args&... args) {
        LeaveThread(FParent->DefaultLevel(), threadNameFmt, args...);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) void LeaveThread(TVlLevel level, std::string_view threadNameFmt,
                                                   const Args&... args) {
        std::string name;
        // The same pattern as EnterThread, with failures reported under "LeaveThread".
        if (IsOn(level) && FormatTitle("LeaveThread", name, threadNameFmt, args...))
            LeaveThread(level, name);
    }

    // Without a name the process is the core's AppName; the main thread is "Main Thread".
    void EnterProcess() { EnterProcess(FParent->DefaultLevel()); }
    void EnterProcess(TVlLevel level);
    void EnterProcess(std::string_view processName) { EnterProcess(FParent->DefaultLevel(), processName); }
    void EnterProcess(TVlLevel level, std::string_view processName);
    template <class... Args>
    requires(sizeof...(Args) > 0) void EnterProcess(std::string_view processNameFmt, const Args&... args) {
        EnterProcess(FParent->DefaultLevel(), processNameFmt, args...);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) void EnterProcess(TVlLevel level, std::string_view processNameFmt,
                                                    const Args&... args) {
        std::string name;
        // Gate, then format under "EnterProcess", then the named overload, so the name is not read
        // as a format again.
        if (IsOn(level) && FormatTitle("EnterProcess", name, processNameFmt, args...))
            EnterProcess(level, name);
    }
    void LeaveProcess() { LeaveProcess(FParent->DefaultLevel()); }
    void LeaveProcess(TVlLevel level);
    void LeaveProcess(std::string_view processName) { LeaveProcess(FParent->DefaultLevel(), processName); }
    void LeaveProcess(TVlLevel level, std::string_view processName);
    template <class... Args>
    requires(sizeof...(Args) > 0) void LeaveProcess(std::string_view processNameFmt, const Args&... args) {
        LeaveProcess(FParent->DefaultLevel(), processNameFmt, args...);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) void LeaveProcess(TVlLevel level, std::string_view processNameFmt,
                                                    const Args&... args) {
        std::string name;
        // As EnterProcess, with failures reported under "LeaveProcess".
        if (IsOn(level) && FormatTitle("LeaveProcess", name, processNameFmt, args...))
            LeaveProcess(level, name);
    }
    void SendCustomProcessFlow(std::string_view title, TVlProcessFlowType processFlowType) {
        SendCustomProcessFlow(FParent->DefaultLevel(), title, processFlowType);
    }
    void SendCustomProcessFlow(TVlLevel level, std::string_view title, TVlProcessFlowType processFlowType);

    // Value entries (ltVariableValue, "name = value") and their watch twins. Integers
    // render in decimal, with includeHex also as " ($" and upper-case hex digits ")";
    // floats with up to 15 significant digits and date-times as short date and long
    // time, both in the calling thread's locale. A currency is a 64-bit integer scaled
    // by 10,000. Pointers show all 64 bits.
    struct TVlPoint {
        // A plain int32_t point. It meets LogPoint's requirement of X and Y members without any
        // cast narrowing.
        int32_t X = 0;
        int32_t Y = 0;
    };
    // A plain int32_t rectangle that meets LogRect's requirement of Left, Top, Right and Bottom
    // members.
    struct TVlRect {
        int32_t Left = 0;
        int32_t Top = 0;
        int32_t Right = 0;
        int32_t Bottom = 0;
    };

    void LogBoolean(std::string_view name, bool value) { LogBoolean(FParent->DefaultLevel(), name, value); }
    void LogBoolean(TVlLevel level, std::string_view name, bool value);
    void LogChar(std::string_view name, char32_t value) { LogChar(FParent->DefaultLevel(), name, value); }
    void LogChar(TVlLevel level, std::string_view name, char32_t value);
    void LogString(std::string_view name, std::string_view value) {
        LogString(FParent->DefaultLevel(), name, value);
    }
    void LogString(TVlLevel level, std::string_view name, std::string_view value);
    void LogWideString(std::string_view name, std::u16string_view value) {
        LogWideString(FParent->DefaultLevel(), name, value);
    }
    void LogWideString(TVlLevel level, std::string_view name, std::u16string_view value);
    // A null pointer logs an empty text.
    void LogPChar(std::string_view name, const char* value) {
        LogPChar(FParent->DefaultLevel(), name, value);
    }
    void LogPChar(TVlLevel level, std::string_view name, const char* value);
    void LogPWideChar(std::string_view name, const char16_t* value) {
        LogPWideChar(FParent->DefaultLevel(), name, value);
    }
    void LogPWideChar(TVlLevel level, std::string_view name, const char16_t* value);
    // includeHex defaults to false, so the plain call gives only the decimal form. The same holds
    // for every integer method below.
    void LogInteger(std::string_view name, int32_t value, bool includeHex = false) {
        LogInteger(FParent->DefaultLevel(), name, value, includeHex);
    }
    void LogInteger(TVlLevel level, std::string_view name, int32_t value, bool includeHex = false);
    void LogCardinal(std::string_view name, uint32_t value, bool includeHex = false) {
        LogCardinal(FParent->DefaultLevel(), name, value, includeHex);
    }
    void LogCardinal(TVlLevel level, std::string_view name, uint32_t value, bool includeHex = false);
    void LogShortint(std::string_view name, int8_t value, bool includeHex = false) {
        LogShortint(FParent->DefaultLevel(), name, value, includeHex);
    }
    void LogShortint(TVlLevel level, std::string_view name, int8_t value, bool includeHex = false);
    void LogSmallint(std::string_view name, int16_t value, bool includeHex = false) {
        LogSmallint(FParent->DefaultLevel(), name, value, includeHex);
    }
    void LogSmallint(TVlLevel level, std::string_view name, int16_t value, bool includeHex = false);
    void LogByte(std::string_view name, uint8_t value, bool includeHex = false) {
        LogByte(FParent->DefaultLevel(), name, value, includeHex);
    }
    void LogByte(TVlLevel level, std::string_view name, uint8_t value, bool includeHex = false);
    void LogWord(std::string_view name, uint16_t value, bool includeHex = false) {
        LogWord(FParent->DefaultLevel(), name, value, includeHex);
    }
    void LogWord(TVlLevel level, std::string_view name, uint16_t value, bool includeHex = false);
    void LogInt64(std::string_view name, int64_t value, bool includeHex = false) {
        LogInt64(FParent->DefaultLevel(), name, value, includeHex);
    }
    void LogInt64(TVlLevel level, std::string_view name, int64_t value, bool includeHex = false);
    void LogUInt64(std::string_view name, uint64_t value, bool includeHex = false) {
        LogUInt64(FParent->DefaultLevel(), name, value, includeHex);
    }
    void LogUInt64(TVlLevel level, std::string_view name, uint64_t value, bool includeHex = false);
    void LogSingle(std::string_view name, float value) { LogSingle(FParent->DefaultLevel(), name, value); }
    void LogSingle(TVlLevel level, std::string_view name, float value);
    void LogDouble(std::string_view name, double value) { LogDouble(FParent->DefaultLevel(), name, value); }
    void LogDouble(TVlLevel level, std::string_view name, double value);
    void LogExtended(std::string_view name, long double value) {
        LogExtended(FParent->DefaultLevel(), name, value);
    }
    void LogExtended(TVlLevel level, std::string_view name, long double value);
    // The 64-bit value is the amount times 10,000, so 12345 stands for 1.2345 and 50000 for 5.
    void LogCurrency(std::string_view name, int64_t currency) {
        LogCurrency(FParent->DefaultLevel(), name, currency);
    }
    void LogCurrency(TVlLevel level, std::string_view name, int64_t currency);
    void LogDateTime(std::string_view name, TVlDateTime value) {
        LogDateTime(FParent->DefaultLevel(), name, value);
    }
    void LogDateTime(TVlLevel level, std::string_view name, TVlDateTime value);
    // Only the address is logged, never the memory it points to. All 64 bits are shown, whatever
    // the value.
    void LogPointer(std::string_view name, const void* value) {
        LogPointer(FParent->DefaultLevel(), name, value);
    }
    void LogPointer(TVlLevel level, std::string_view name, const void* value);
    // By the value's type, as the matching method above without hex: integers by width
    // and signedness, bool, floats (as LogExtended), UTF-8 and UTF-16 text.
    template <class T> void LogValue(std::string_view name, const T& value) {
        LogValue(FParent->DefaultLevel(), name, value);
    }
    // The Log method is chosen at compile time from the value's type by DispatchValue<false>,
    // always without hex.
    template <class T> void LogValue(TVlLevel level, std::string_view name, const T& value) {
        DispatchValue<false>(level, name, value);
    }
    // Any type with int-like X, Y (or Left, Top, Right, Bottom) members.
    template <class P>
    requires requires(const P& p) {
        p.X;
        p.Y;
    }
    // The requires clause only checks that X and Y exist. The values are then cast to int32_t, so
    // a double X of 2.7 becomes 2 and an int64_t of 4294967301 becomes 5.
    void LogPoint(std::string_view title, const P& point) { LogPoint(FParent->DefaultLevel(), title, point); }
    template <class P>
    requires requires(const P& p) {
        p.X;
        p.Y;
    }
    void LogPoint(TVlLevel level, std::string_view title, const P& point) {
        // The gate is tested before the casts and PointOf, so a switched-off call touches nothing
        // but the gate state.
        if (IsOn(level))
            PointOf(level, title, static_cast<int32_t>(point.X), static_cast<int32_t>(point.Y));
    }
    template <class R>
    requires requires(const R& r) {
        r.Left;
        r.Top;
        r.Right;
        r.Bottom;
    }
    // As LogPoint, with four members each cast to int32_t; a floating member is truncated toward
    // zero.
    void LogRect(std::string_view title, const R& rect) { LogRect(FParent->DefaultLevel(), title, rect); }
    template <class R>
    requires requires(const R& r) {
        r.Left;
        r.Top;
        r.Right;
        r.Bottom;
    }
    void LogRect(TVlLevel level, std::string_view title, const R& rect) {
        // The gate is tested before building the rectangle entry.
        if (IsOn(level))
            RectOf(level, title, static_cast<int32_t>(rect.Left), static_cast<int32_t>(rect.Top),
                   static_cast<int32_t>(rect.Right), static_cast<int32_t>(rect.Bottom));
    }

    // The Watch forms take the same value types and renderings as the Log forms but send watches
    // instead of log entries.
    void WatchBoolean(std::string_view name, bool value) {
        WatchBoolean(FParent->DefaultLevel(), name, value);
    }
    void WatchBoolean(TVlLevel level, std::string_view name, bool value);
    void WatchChar(std::string_view name, char32_t value) { WatchChar(FParent->DefaultLevel(), name, value); }
    void WatchChar(TVlLevel level, std::string_view name, char32_t value);
    void WatchString(std::string_view name, std::string_view value) {
        WatchString(FParent->DefaultLevel(), name, value);
    }
    void WatchString(TVlLevel level, std::string_view name, std::string_view value);
    void WatchWideString(std::string_view name, std::u16string_view value) {
        WatchWideString(FParent->DefaultLevel(), name, value);
    }
    void WatchWideString(TVlLevel level, std::string_view name, std::u16string_view value);
    void WatchPChar(std::string_view name, const char* value) {
        WatchPChar(FParent->DefaultLevel(), name, value);
    }
    void WatchPChar(TVlLevel level, std::string_view name, const char* value);
    void WatchPWideChar(std::string_view name, const char16_t* value) {
        WatchPWideChar(FParent->DefaultLevel(), name, value);
    }
    void WatchPWideChar(TVlLevel level, std::string_view name, const char16_t* value);
    void WatchInteger(std::string_view name, int32_t value, bool includeHex = false) {
        WatchInteger(FParent->DefaultLevel(), name, value, includeHex);
    }
    void WatchInteger(TVlLevel level, std::string_view name, int32_t value, bool includeHex = false);
    void WatchCardinal(std::string_view name, uint32_t value, bool includeHex = false) {
        WatchCardinal(FParent->DefaultLevel(), name, value, includeHex);
    }
    void WatchCardinal(TVlLevel level, std::string_view name, uint32_t value, bool includeHex = false);
    void WatchShortint(std::string_view name, int8_t value, bool includeHex = false) {
        WatchShortint(FParent->DefaultLevel(), name, value, includeHex);
    }
    void WatchShortint(TVlLevel level, std::string_view name, int8_t value, bool includeHex = false);
    void WatchSmallint(std::string_view name, int16_t value, bool includeHex = false) {
        WatchSmallint(FParent->DefaultLevel(), name, value, includeHex);
    }
    void WatchSmallint(TVlLevel level, std::string_view name, int16_t value, bool includeHex = false);
    void WatchByte(std::string_view name, uint8_t value, bool includeHex = false) {
        WatchByte(FParent->DefaultLevel(), name, value, includeHex);
    }
    void WatchByte(TVlLevel level, std::string_view name, uint8_t value, bool includeHex = false);
    void WatchWord(std::string_view name, uint16_t value, bool includeHex = false) {
        WatchWord(FParent->DefaultLevel(), name, value, includeHex);
    }
    void WatchWord(TVlLevel level, std::string_view name, uint16_t value, bool includeHex = false);
    void WatchInt64(std::string_view name, int64_t value, bool includeHex = false) {
        WatchInt64(FParent->DefaultLevel(), name, value, includeHex);
    }
    void WatchInt64(TVlLevel level, std::string_view name, int64_t value, bool includeHex = false);
    void WatchUInt64(std::string_view name, uint64_t value, bool includeHex = false) {
        WatchUInt64(FParent->DefaultLevel(), name, value, includeHex);
    }
    void WatchUInt64(TVlLevel level, std::string_view name, uint64_t value, bool includeHex = false);
    void WatchSingle(std::string_view name, float value) {
        WatchSingle(FParent->DefaultLevel(), name, value);
    }
    void WatchSingle(TVlLevel level, std::string_view name, float value);
    void WatchDouble(std::string_view name, double value) {
        WatchDouble(FParent->DefaultLevel(), name, value);
    }
    void WatchDouble(TVlLevel level, std::string_view name, double value);
    void WatchExtended(std::string_view name, long double value) {
        WatchExtended(FParent->DefaultLevel(), name, value);
    }
    void WatchExtended(TVlLevel level, std::string_view name, long double value);
    void WatchCurrency(std::string_view name, int64_t currency) {
        WatchCurrency(FParent->DefaultLevel(), name, currency);
    }
    void WatchCurrency(TVlLevel level, std::string_view name, int64_t currency);
    void WatchDateTime(std::string_view name, TVlDateTime value) {
        WatchDateTime(FParent->DefaultLevel(), name, value);
    }
    void WatchDateTime(TVlLevel level, std::string_view name, TVlDateTime value);
    void WatchPointer(std::string_view name, const void* value) {
        WatchPointer(FParent->DefaultLevel(), name, value);
    }
    void WatchPointer(TVlLevel level, std::string_view name, const void* value);
    template <class T> void Watch(std::string_view name, const T& value) {
        Watch(FParent->DefaultLevel(), name, value);
    }
    // Routes through the same type dispatch as LogValue, but to the Watch methods
    // (DispatchValue<true>).
    template <class T> void Watch(TVlLevel level, std::string_view name, const T& value) {
        DispatchValue<true>(level, name, value);
    }
    void SendCustomWatch(std::string_view name, std::string_view value, TVlWatchType watchType) {
        SendCustomWatch(FParent->DefaultLevel(), name, value, watchType);
    }
    void SendCustomWatch(TVlLevel level, std::string_view name, std::string_view value,
                         TVlWatchType watchType);

    // Named counters (names ignore ASCII case), sent as wtInteger watches.
    void IncCounter(std::string_view name) { IncCounter(FParent->DefaultLevel(), name); }
    // CounterOf keeps the value in FCounter, keyed by name regardless of ASCII case, and sends the
    // new count as a watch.
    void IncCounter(TVlLevel level, std::string_view name);
    void DecCounter(std::string_view name) { DecCounter(FParent->DefaultLevel(), name); }
    void DecCounter(TVlLevel level, std::string_view name);
    // Takes no level; it works on FCounter under FCriticalSection.
    void ResetCounter(std::string_view name);

    // Control commands; the Clear ones pass when the core is enabled and the session
    // active, whatever the levels. They always travel at lvControl.
    void ClearLog() { ClearOf(ccClearLog); }
    // Each Clear form goes through ClearOf with its own command; only Enabled and Active are
    // tested.
    void ClearWatches() { ClearOf(ccClearWatches); }
    void ClearAutoViews() { ClearOf(ccClearAutoViews); }
    void ClearAll() { ClearOf(ccClearAll); }
    void ClearProcessFlow() { ClearOf(ccClearProcessFlow); }
    // The level serves the gate only. data may be null; a stream is sent whole and its
    // position is left where it was.
    void SendCustomControlCommand(TVlControlCommandType controlCommandType, TVlStream* data) {
        SendCustomControlCommand(FParent->DefaultLevel(), controlCommandType, data);
    }
    // The level decides only whether the command passes. The command itself goes out at lvControl
    // through SendControlCommandOf.
    void SendCustomControlCommand(TVlLevel level, TVlControlCommandType controlCommandType, TVlStream* data);

    // "Checkpoint #n"; named: "name #n (details)" or "name #n" (names ignore ASCII case).
    void AddCheckpoint() { AddCheckpoint(FParent->DefaultLevel()); }
    // Uses the atomic FCheckpointCounter, so unnamed checkpoints need no lock.
    void AddCheckpoint(TVlLevel level);
    void AddCheckpoint(std::string_view name, std::string_view details = {}) {
        AddCheckpoint(FParent->DefaultLevel(), name, details);
    }
    // Named checkpoints count in FCheckpoints, one number per name regardless of ASCII case.
    // Details only add the " (details)" suffix and do not affect the count.
    void AddCheckpoint(TVlLevel level, std::string_view name, std::string_view details = {});
    // Resets only the unnamed counter. It is a relaxed store, so concurrent AddCheckpoint calls
    // may number around the reset in either order.
    void ResetCheckpoint() noexcept { FCheckpointCounter.store(0, std::memory_order_relaxed); }
    void ResetCheckpoint(std::string_view name);

    void LogConditional(bool condition, std::string_view title) {
        LogConditional(FParent->DefaultLevel(), condition, title);
    }
    void LogConditional(TVlLevel level, bool condition, std::string_view title);
    template <class... Args>
    requires(sizeof...(Args) > 0) void LogConditional(bool condition, std::string_view titleFmt,
                                                      const Args&... args) {
        LogConditional(FParent->DefaultLevel(), condition, titleFmt, args...);
    }
    template <class... Args>
    requires(sizeof...(Args) > 0) void LogConditional(TVlLevel level, bool condition,
                                                      std::string_view titleFmt, const Args&... args) {
        std::string title;
        // The condition is tested first, so a false condition neither reads the gate nor formats.
        // The formatted title is then passed to the plain form with true.
        if (condition && IsOn(level) && FormatTitle("LogConditional", title, titleFmt, args...))
            LogConditional(level, true, title);
    }
    // Sends an ltAssert entry at lvError when the condition is false.
    void LogAssert(bool condition, std::string_view title);
    template <class... Args>
    requires(sizeof...(Args) > 0) void LogAssert(bool condition, std::string_view titleFmt,
                                                 const Args&... args) {
        std::string title;
        // Gated at lvError, the level the assert entry uses, and only when the condition is false.
        // The title is formatted before being handed to the plain form.
        if (!condition && IsOn(lvError) && FormatTitle("LogAssert", title, titleFmt, args...))
            LogAssert(false, title);
    }
    // "title: Assigned" or "title: Not assigned".
    void LogAssigned(std::string_view title, const void* reference) {
        LogAssigned(FParent->DefaultLevel(), title, reference);
    }
    void LogAssigned(TVlLevel level, std::string_view title, const void* reference);

    // The stack text of an exception for LogException; empty for none. Process-wide; by
    // default the calling thread's stack through glibc's backtrace.
    using TVlStackTraceProvider = std::function<std::string(const std::exception& exception)>;
    // Static, so one provider serves every session in the process. Setting it replaces the stack
    // text for all later LogException calls.
    static void SetStackTraceProvider(TVlStackTraceProvider provider);
    // The default provider. It ignores the exception object and reports the calling thread's stack
    // at the time of the call.
    static std::string BacktraceStackTrace(const std::exception& exception);

    // The exception being handled on this thread (std::current_exception), described
    // with its class, module, address and message.
    void LogException(std::string_view title = {});
    // A given exception: "Exception <class>: <message>", after "title: " when the title
    // isn't blank. With a stack text the entry carries it as a text payload (viData).
    void LogException(const std::exception_ptr& exception, std::string_view title = {});
    // As the exception_ptr form, for an exception object already in hand.
    void LogException(const std::exception& exception, std::string_view title = {});
    // For an application's unhandled-exception hook: the exception between an enter and
    // a leave of "ExceptionHandler" at lvError.
    void ExceptionHandler(const void* sender, const std::exception_ptr& exception);
    // errno of the calling thread, as LogWin32Error.
    void LogLastError(std::string_view title, bool ignoreSuccess = true);
    // "title: <system text> (Error Code: <code>, $<8 hex digits>)" as LogError, unless the
    // code is 0 and ignoreSuccess is set.
    void LogWin32Error(std::string_view title, int32_t errorCode, bool ignoreSuccess = true);

private:
    // One byte per flow direction. It selects the entry kind in MethodFlowOf and the error label
    // in FlowName.
    enum TFlowKind : uint8_t { fkEnter, fkLeave };
    // Static because it needs only the type_info. Its result, followed by ".", prefixes the method
    // name of the instance forms.
    static std::string ClassNameOf(const std::type_info& type);
    // noexcept. A null instance is reported as a missing "AInstance" argument under the calling
    // method's name, and false tells the caller to stop.
    template <class T> bool CheckInstance(std::string_view methodName, const T* instance) noexcept {
        if (instance)
            return true;
        MissingArgument(methodName, "AInstance");
        return false;
    }
    void MissingArgument(std::string_view methodName, std::string_view argumentName) noexcept;
    // The label the flow helpers use in their error reports, so a failure reads as coming from the
    // public method.
    static std::string_view FlowName(TFlowKind kind) noexcept {
        return kind == fkEnter ? "EnterMethod" : "LeaveMethod";
    }
    // The shared path of the formatted forms without an instance: gate, then format, then send
    // with a null type.
    template <class... Args>
    void FlowFmt(TFlowKind kind, TVlLevel level, std::string_view methodNameFmt, const Args&... args) {
        std::string method;
        if (IsOn(level) && FormatTitle(FlowName(kind), method, methodNameFmt, args...))
            MethodFlowOf(kind, level, nullptr, method);
    }
    // The class name is taken first; a format applies to the method part only.
    template <class T, class... Args>
    void InstanceFlow(TFlowKind kind, TVlLevel level, const T* instance, std::string_view methodName,
                      const Args&... args) {
        // The gate is tested before the null check, so a switched-off call with a null instance
        // reports nothing. Both come before typeid touches the pointer.
        if (!IsOn(level) || !CheckInstance(FlowName(kind), instance))
            return;
        // Without arguments the method name is sent as given, so a "%" stays literal, as in the
        // title-only forms.
        if constexpr (sizeof...(Args) == 0) {
            MethodFlowOf(kind, level, &typeid(*instance), methodName);
        } else {
            std::string method;
            if (FormatTitle(FlowName(kind), method, methodName, args...))
                MethodFlowOf(kind, level, &typeid(*instance), method);
        }
    }
    // The log entry, then the process-flow entry of a method; type names the instance.
    void MethodFlowOf(TFlowKind kind, TVlLevel level, const std::type_info* type,
                      std::string_view methodName) noexcept;
    // Builds the filled tracker that later sends the leave. It is noexcept, so a failure inside
    // yields an empty tracker rather than an exception.
    TVlMethodTracker NewTracker(TVlLevel level, const std::type_info* type,
                                std::string_view methodName) noexcept;
    // Sends a process-flow entry under the error rule, naming methodName in any report.
    void ProcessFlowChecked(std::string_view methodName, TVlLevel level, std::string_view title,
                            TVlProcessFlowType type) noexcept;
    // Receives the coordinates already cast to int32_t by LogPoint.
    void PointOf(TVlLevel level, std::string_view title, int32_t x, int32_t y) noexcept;
    void RectOf(TVlLevel level, std::string_view title, int32_t left, int32_t top, int32_t right,
                int32_t bottom) noexcept;
    // AsWatch picks Watch or Log methods. Each branch is chosen at compile time, so only the
    // selected call is compiled for T.
    template <bool AsWatch, class T>
    void DispatchValue(TVlLevel level, std::string_view name, const T& value) {
        using D = std::decay_t<T>;
        // bool is tested first because it is an unsigned integral type and would otherwise log as
        // a Byte.
        if constexpr (std::is_same_v<D, bool>) {
            AsWatch ? WatchBoolean(level, name, value) : LogBoolean(level, name, value);
        } else if constexpr (std::is_same_v<D, char>) {
            static_assert(!std::is_same_v<D, char>, "use LogChar or LogString for characters");
        } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
            // Width picks the method: 1 byte gives Shortint, 2 Smallint, 4 Integer, and every
            // other width Int64. For example, an 8-byte long logs through Int64.
            if constexpr (sizeof(D) == 1)
                AsWatch ? WatchShortint(level, name, value) : LogShortint(level, name, value);
            else if constexpr (sizeof(D) == 2)
                AsWatch ? WatchSmallint(level, name, value) : LogSmallint(level, name, value);
            else if constexpr (sizeof(D) == 4)
                AsWatch ? WatchInteger(level, name, value) : LogInteger(level, name, value);
            else
                AsWatch ? WatchInt64(level, name, value) : LogInt64(level, name, value);
        } else if constexpr (std::is_integral_v<D>) {
            // The unsigned widths map the same way: 1 Byte, 2 Word, 4 Cardinal, otherwise UInt64.
            // char16_t and char32_t are unsigned integral types, so they arrive here and log as
            // Word and Cardinal numbers.
            if constexpr (sizeof(D) == 1)
                AsWatch ? WatchByte(level, name, value) : LogByte(level, name, value);
            else if constexpr (sizeof(D) == 2)
                AsWatch ? WatchWord(level, name, value) : LogWord(level, name, value);
            else if constexpr (sizeof(D) == 4)
                AsWatch ? WatchCardinal(level, name, value) : LogCardinal(level, name, value);
            else
                AsWatch ? WatchUInt64(level, name, value) : LogUInt64(level, name, value);
        } else if constexpr (std::is_floating_point_v<D>) {
            // Every floating type is widened to long double and sent through the Extended form, so
            // a float and a double both go through LogExtended.
            AsWatch ? WatchExtended(level, name, value) : LogExtended(level, name, value);
        } else if constexpr (std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*>) {
            // Character pointers are tested before string views. A u"..." literal decays to const
            // char16_t*, so it takes the PWideChar path, where a null pointer is allowed.
            AsWatch ? WatchPWideChar(level, name, value) : LogPWideChar(level, name, value);
        } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
            // A "..." literal decays to const char*, so it goes through LogPChar rather than
            // LogString.
            AsWatch ? WatchPChar(level, name, value) : LogPChar(level, name, value);
        } else if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
            // std::u16string and u16string_view convert here and are sent as wide strings.
            AsWatch ? WatchWideString(level, name, value) : LogWideString(level, name, value);
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            // std::string and string_view, and any type convertible to string_view, are sent as
            // UTF-8 text.
            AsWatch ? WatchString(level, name, value) : LogString(level, name, value);
        } else {
            // This condition cannot hold here, because bool was handled above. Any other type,
            // enums included, therefore fails to compile with this message.
            static_assert(std::is_same_v<D, bool>, "unsupported value type");
        }
    }
    // A value entry "name = <render()>" / a watch of render(), under the error rule;
    // defined where they are used.
    template <class F>
    void ValueOf(std::string_view methodName, TVlLevel level, std::string_view name,
                 const F& render) noexcept;
    // The watch twin of ValueOf. render supplies the value text, watchType the kind of watch, and
    // methodName labels any error.
    template <class F>
    void WatchOf(std::string_view methodName, TVlLevel level, std::string_view name, TVlWatchType watchType,
                 const F& render) noexcept;
    // Shared by IncCounter and DecCounter, which differ only in the sign of delta.
    void CounterOf(TVlLevel level, std::string_view name, int32_t delta);
    // Tests only Enabled and Active, then sends the command at lvControl.
    void ClearOf(TVlControlCommandType controlCommandType);
    // Sends the described exception by the steps of LogException; a stack is asked for
    // only when exception is given.
    void ExceptionOf(std::string title, const std::exception* exception) noexcept;

    // Counter values by name. Both hashes are read and written only with FCriticalSection held.
    TVlIntegerHash FCounter;     // guarded by FCriticalSection
    // Per-name checkpoint numbers, separate from the unnamed FCheckpointCounter.
    TVlIntegerHash FCheckpoints; // guarded by FCriticalSection

public:
    // Data, objects, system information, data sets.
    //
    // Payloads come from the viewer contexts: a string through a text context, a file or
    // a stream through a binary context, so their bytes go out unchanged (a stream whole
    // from its start, its position restored). A file is opened only once the gate has
    // passed. Without a title the file name as given is the title.
    void LogCustomText(std::string_view title, std::string_view text, TVlLogEntryType logEntryType,
                       TVlViewerId viewerId) {
        LogCustomText(FParent->DefaultLevel(), title, text, logEntryType, viewerId);
    }
    void LogCustomText(TVlLevel level, std::string_view title, std::string_view text,
                       TVlLogEntryType logEntryType, TVlViewerId viewerId);
    // Without a separate title the file name, exactly as given, is the title, so
    // LogCustomFile("logs/a.txt", ...) is titled "logs/a.txt".
    void LogCustomFile(std::string_view fileName, TVlLogEntryType logEntryType, TVlViewerId viewerId) {
        LogCustomFile(FParent->DefaultLevel(), fileName, fileName, logEntryType, viewerId);
    }
    void LogCustomFile(TVlLevel level, std::string_view fileName, TVlLogEntryType logEntryType,
                       TVlViewerId viewerId) {
        LogCustomFile(level, fileName, fileName, logEntryType, viewerId);
    }
    void LogCustomFile(std::string_view title, std::string_view fileName, TVlLogEntryType logEntryType,
                       TVlViewerId viewerId) {
        LogCustomFile(FParent->DefaultLevel(), title, fileName, logEntryType, viewerId);
    }
    void LogCustomFile(TVlLevel level, std::string_view title, std::string_view fileName,
                       TVlLogEntryType logEntryType, TVlViewerId viewerId);
    void LogCustomStream(std::string_view title, TVlStream* stream, TVlLogEntryType logEntryType,
                         TVlViewerId viewerId) {
        LogCustomStream(FParent->DefaultLevel(), title, stream, logEntryType, viewerId);
    }
    void LogCustomStream(TVlLevel level, std::string_view title, TVlStream* stream,
                         TVlLogEntryType logEntryType, TVlViewerId viewerId);
    // Sends the context as it stands, with its viewer id; the context stays the caller's.
    void LogCustomContext(std::string_view title, TVlLogEntryType logEntryType, TVlViewerContext* context) {
        LogCustomContext(FParent->DefaultLevel(), title, logEntryType, context);
    }
    void LogCustomContext(TVlLevel level, std::string_view title, TVlLogEntryType logEntryType,
                          TVlViewerContext* context);

    void LogText(std::string_view title, std::string_view text) {
        LogText(FParent->DefaultLevel(), title, text);
    }
    void LogText(TVlLevel level, std::string_view title, std::string_view text) {
        // The gate is tested here before the text is handed to LogCustomText as an ltText entry
        // for the viData viewer.
        if (IsOn(level))
            LogCustomText(level, title, text, ltText, viData);
    }
    void LogTextFile(std::string_view fileName) { LogTextFile(FParent->DefaultLevel(), fileName, fileName); }
    void LogTextFile(TVlLevel level, std::string_view fileName) { LogTextFile(level, fileName, fileName); }
    void LogTextFile(std::string_view title, std::string_view fileName) {
        LogTextFile(FParent->DefaultLevel(), title, fileName);
    }
    // As LogText, but the bytes come from the file, which LogCustomFile opens.
    void LogTextFile(TVlLevel level, std::string_view title, std::string_view fileName) {
        if (IsOn(level))
            LogCustomFile(level, title, fileName, ltText, viData);
    }
    void LogTextStream(std::string_view title, TVlStream* stream) {
        LogTextStream(FParent->DefaultLevel(), title, stream);
    }
    void LogTextStream(TVlLevel level, std::string_view title, TVlStream* stream) {
        if (IsOn(level))
            LogCustomStream(level, title, stream, ltText, viData);
    }
    void LogHtml(std::string_view title, std::string_view html) {
        LogHtml(FParent->DefaultLevel(), title, html);
    }
    void LogHtml(TVlLevel level, std::string_view title, std::string_view html) {
        // HTML is sent as ltWebContent for the viWeb viewer.
        if (IsOn(level))
            LogCustomText(level, title, html, ltWebContent, viWeb);
    }
    void LogHtmlFile(std::string_view fileName) { LogHtmlFile(FParent->DefaultLevel(), fileName, fileName); }
    void LogHtmlFile(TVlLevel level, std::string_view fileName) { LogHtmlFile(level, fileName, fileName); }
    void LogHtmlFile(std::string_view title, std::string_view fileName) {
        LogHtmlFile(FParent->DefaultLevel(), title, fileName);
    }
    void LogHtmlFile(TVlLevel level, std::string_view title, std::string_view fileName) {
        if (IsOn(level))
            LogCustomFile(level, title, fileName, ltWebContent, viWeb);
    }
    void LogHtmlStream(std::string_view title, TVlStream* stream) {
        LogHtmlStream(FParent->DefaultLevel(), title, stream);
    }
    void LogHtmlStream(TVlLevel level, std::string_view title, TVlStream* stream) {
        if (IsOn(level))
            LogCustomStream(level, title, stream, ltWebContent, viWeb);
    }
    void LogBinaryFile(std::string_view fileName) {
        LogBinaryFile(FParent->DefaultLevel(), fileName, fileName);
    }
    void LogBinaryFile(TVlLevel level, std::string_view fileName) {
        LogBinaryFile(level, fileName, fileName);
    }
    void LogBinaryFile(std::string_view title, std::string_view fileName) {
        LogBinaryFile(FParent->DefaultLevel(), title, fileName);
    }
    void LogBinaryFile(TVlLevel level, std::string_view title, std::string_view fileName) {
        // A file's bytes are sent unchanged as ltBinary for the viBinary viewer.
        if (IsOn(level))
            LogCustomFile(level, title, fileName, ltBinary, viBinary);
    }
    void LogBinaryStream(std::string_view title, TVlStream* stream) {
        LogBinaryStream(FParent->DefaultLevel(), title, stream);
    }
    void LogBinaryStream(TVlLevel level, std::string_view title, TVlStream* stream) {
        if (IsOn(level))
            LogCustomStream(level, title, stream, ltBinary, viBinary);
    }
    // LogStream is LogBinaryStream under another name, with the same entry type and viewer.
    void LogStream(std::string_view title, TVlStream* stream) { LogBinaryStream(title, stream); }
    void LogStream(TVlLevel level, std::string_view title, TVlStream* stream) {
        LogBinaryStream(level, title, stream);
    }
    void LogSource(std::string_view title, std::string_view source, TVlSourceId id) {
        LogSource(FParent->DefaultLevel(), title, source, id);
    }
    void LogSource(TVlLevel level, std::string_view title, std::string_view source, TVlSourceId id);
    // LogSql is LogSource with the source id siSql.
    void LogSql(std::string_view title, std::string_view source) { LogSource(title, source, siSql); }
    void LogSql(TVlLevel level, std::string_view title, std::string_view source) {
        LogSource(level, title, source, siSql);
    }
    void LogSourceFile(std::string_view fileName, TVlSourceId id) {
        LogSourceFile(FParent->DefaultLevel(), fileName, fileName, id);
    }
    void LogSourceFile(TVlLevel level, std::string_view fileName, TVlSourceId id) {
        LogSourceFile(level, fileName, fileName, id);
    }
    void LogSourceFile(std::string_view title, std::string_view fileName, TVlSourceId id) {
        LogSourceFile(FParent->DefaultLevel(), title, fileName, id);
    }
    void LogSourceFile(TVlLevel level, std::string_view title, std::string_view fileName, TVlSourceId id);
    void LogSourceStream(std::string_view title, TVlStream* stream, TVlSourceId id) {
        LogSourceStream(FParent->DefaultLevel(), title, stream, id);
    }
    void LogSourceStream(TVlLevel level, std::string_view title, TVlStream* stream, TVlSourceId id);
    // The address and size are passed through; the size is a signed 64-bit count.
    void LogMemory(std::string_view title, const void* address, int64_t size) {
        LogMemory(FParent->DefaultLevel(), title, address, size);
    }
    void LogMemory(TVlLevel level, std::string_view title, const void* address, int64_t size);

    // Picture files and streams, sent as they are (ltGraphic).
    void LogBitmapFile(std::string_view fileName) {
        LogBitmapFile(FParent->DefaultLevel(), fileName, fileName);
    }
    void LogBitmapFile(TVlLevel level, std::string_view fileName) {
        LogBitmapFile(level, fileName, fileName);
    }
    void LogBitmapFile(std::string_view title, std::string_view fileName) {
        LogBitmapFile(FParent->DefaultLevel(), title, fileName);
    }
    void LogBitmapFile(TVlLevel level, std::string_view title, std::string_view fileName) {
        // These picture forms test no gate themselves and leave it to LogCustomFile. They all send
        // ltGraphic and differ only in the viewer id.
        LogCustomFile(level, title, fileName, ltGraphic, viBitmap);
    }
    void LogBitmapStream(std::string_view title, TVlStream* stream) {
        LogBitmapStream(FParent->DefaultLevel(), title, stream);
    }
    void LogBitmapStream(TVlLevel level, std::string_view title, TVlStream* stream) {
        // As the file forms: the gate is left to LogCustomStream, and the entry goes out as
        // ltGraphic for viBitmap.
        LogCustomStream(level, title, stream, ltGraphic, viBitmap);
    }
    void LogJpegFile(std::string_view fileName) { LogJpegFile(FParent->DefaultLevel(), fileName, fileName); }
    void LogJpegFile(TVlLevel level, std::string_view fileName) { LogJpegFile(level, fileName, fileName); }
    void LogJpegFile(std::string_view title, std::string_view fileName) {
        LogJpegFile(FParent->DefaultLevel(), title, fileName);
    }
    void LogJpegFile(TVlLevel level, std::string_view title, std::string_view fileName) {
        LogCustomFile(level, title, fileName, ltGraphic, viJpeg);
    }
    void LogJpegStream(std::string_view title, TVlStream* stream) {
        LogJpegStream(FParent->DefaultLevel(), title, stream);
    }
    void LogJpegStream(TVlLevel level, std::string_view title, TVlStream* stream) {
        LogCustomStream(level, title, stream, ltGraphic, viJpeg);
    }
    void LogIconFile(std::string_view fileName) { LogIconFile(FParent->DefaultLevel(), fileName, fileName); }
    void LogIconFile(TVlLevel level, std::string_view fileName) { LogIconFile(level, fileName, fileName); }
    void LogIconFile(std::string_view title, std::string_view fileName) {
        LogIconFile(FParent->DefaultLevel(), title, fileName);
    }
    void LogIconFile(TVlLevel level, std::string_view title, std::string_view fileName) {
        LogCustomFile(level, title, fileName, ltGraphic, viIcon);
    }
    void LogIconStream(std::string_view title, TVlStream* stream) {
        LogIconStream(FParent->DefaultLevel(), title, stream);
    }
    void LogIconStream(TVlLevel level, std::string_view title, TVlStream* stream) {
        LogCustomStream(level, title, stream, ltGraphic, viIcon);
    }
    void LogMetafileFile(std::string_view fileName) {
        LogMetafileFile(FParent->DefaultLevel(), fileName, fileName);
    }
    void LogMetafileFile(TVlLevel level, std::string_view fileName) {
        LogMetafileFile(level, fileName, fileName);
    }
    void LogMetafileFile(std::string_view title, std::string_view fileName) {
        LogMetafileFile(FParent->DefaultLevel(), title, fileName);
    }
    void LogMetafileFile(TVlLevel level, std::string_view title, std::string_view fileName) {
        LogCustomFile(level, title, fileName, ltGraphic, viMetafile);
    }
    void LogMetafileStream(std::string_view title, TVlStream* stream) {
        LogMetafileStream(FParent->DefaultLevel(), title, stream);
    }
    void LogMetafileStream(TVlLevel level, std::string_view title, TVlStream* stream) {
        LogCustomStream(level, title, stream, ltGraphic, viMetafile);
    }

    // The published properties and events of an object that implements IVlPublished
    // (VlObjects.h); any other class is refused.
    template <class T>
    requires std::is_class_v<T>
    void LogObject(std::string_view title, const T* instance) {
        LogObject(FParent->DefaultLevel(), title, instance);
    }
    template <class T>
    requires std::is_class_v<T>
    void LogObject(TVlLevel level, std::string_view title, const T* instance) {
        // The gate is tested first, so no cast runs when logging is off.
        if (!IsOn(level))
            return;
        // published stays null for a class that neither derives from IVlPublished nor is
        // polymorphic. Such an object is refused even when it is not null.
        const IVlPublished* published = nullptr;
        // A class derived from IVlPublished converts at compile time with no run-time check. A
        // null instance stays null.
        if constexpr (std::is_base_of_v<IVlPublished, T>)
            published = instance;
        else if constexpr (std::is_polymorphic_v<T>)
            published = dynamic_cast<const IVlPublished*>(instance);
        // The null test is passed separately, so ObjectOf can tell a null instance from one that
        // is not IVlPublished; both give a null published pointer.
        ObjectOf(level, title, instance != nullptr, published);
    }
    void LogStringList(std::string_view title, const TVlStringList* strings) {
        LogStringList(FParent->DefaultLevel(), title, strings);
    }
    void LogStringList(TVlLevel level, std::string_view title, const TVlStringList* strings);
    // The title defaults to "System information" when none is given.
    void LogSystem() { LogSystem(FParent->DefaultLevel(), "System information"); }
    void LogSystem(TVlLevel level) { LogSystem(level, "System information"); }
    void LogSystem(std::string_view title) { LogSystem(FParent->DefaultLevel(), title); }
    void LogSystem(TVlLevel level, std::string_view title);
    // The title defaults to "Memory statistic" when none is given.
    void LogMemoryStatistic() { LogMemoryStatistic(FParent->DefaultLevel(), "Memory statistic"); }
    void LogMemoryStatistic(TVlLevel level) { LogMemoryStatistic(level, "Memory statistic"); }
    void LogMemoryStatistic(std::string_view title) { LogMemoryStatistic(FParent->DefaultLevel(), title); }
    void LogMemoryStatistic(TVlLevel level, std::string_view title);
    // The rows of the data set; with restoreRecordPosition the cursor goes back to its
    // record after a complete walk, otherwise it is left at the end.
    void LogDataSet(std::string_view title, IVlDataSet* dataSet, bool restoreRecordPosition) {
        LogDataSet(FParent->DefaultLevel(), title, dataSet, restoreRecordPosition);
    }
    // The data set is non-const because walking its rows moves its cursor. The schema form below
    // takes a const one.
    void LogDataSet(TVlLevel level, std::string_view title, IVlDataSet* dataSet, bool restoreRecordPosition);
    void LogDataSetSchema(std::string_view title, const IVlDataSet* dataSet) {
        LogDataSetSchema(FParent->DefaultLevel(), title, dataSet);
    }
    void LogDataSetSchema(TVlLevel level, std::string_view title, const IVlDataSet* dataSet);

protected:
    // A log entry with the context's viewer id and bytes, in the session's colour.
    void SendContextOf(TVlLevel level, std::string_view title, TVlViewerContext& context,
                       TVlLogEntryType logEntryType);

private:
    // Receives the already-resolved interface, so the template above is the only place where types
    // are inspected.
    void ObjectOf(TVlLevel level, std::string_view title, bool assigned,
                  const IVlPublished* instance) noexcept;

public:
protected:
    // noexcept, so it can be called from catch handlers and noexcept helpers.
    void LogInternalError(std::string_view text) noexcept;
    template <class... Args>
    requires(sizeof...(Args) > 0) void LogInternalError(std::string_view fmt, const Args&... args) noexcept {
        // The gate is tested at lvError before formatting, so a switched-off report costs no
        // formatting.
        if (!IsOn(lvError))
            return;
        std::string text;
        // A format failure here is itself reported through InternalErrorOf, labelled
        // "LogInternalError".
        if (FormatTitle("LogInternalError", text, fmt, args...))
            LogInternalError(text);
    }
    // Reports a failure of a public method by the error rule.
    void InternalErrorOf(std::string_view methodName, const std::exception& error) noexcept;

    // The helpers the session's log methods build on. They do not test the gate.
    void SendLogEntryOf(TVlLevel level, std::string_view title, TVlStream* data, TVlColor color,
                        TVlViewerId viewerId, TVlLogEntryType logEntryType);
    // The short form: no data stream, and the session's current colour.
    void SendLogEntryOf(TVlLevel level, std::string_view title, TVlViewerId viewerId,
                        TVlLogEntryType logEntryType) {
        SendLogEntryOf(level, title, nullptr, Color(), viewerId, logEntryType);
    }
    void SendProcessFlowOf(TVlLevel level, std::string_view title, TVlProcessFlowType processFlowType);
    void SendWatchOf(TVlLevel level, std::string_view name, TVlWatchType watchType, std::string_view value);
    // Takes no level, because control commands always travel at lvControl.
    void SendControlCommandOf(TVlControlCommandType controlCommandType, TVlStream* data);

    // Formats into text; on failure logs "<method>: <message>" and returns false.
    template <class... Args>
    bool FormatTitle(std::string_view methodName, std::string& text, std::string_view fmt,
                     const Args&... args) noexcept {
        // Catches any std::exception from formatting, whether a bad format, a bad argument or an
        // allocation failure, so such failures do not leave this noexcept method. The error is
        // reported and the caller drops the text.
        try {
            // Clears first, so the result holds only this call's output, whatever the caller's
            // string held.
            text.clear();
            VlFormatTo(text, nullptr, fmt, args...);
            return true;
        } catch (const std::exception& e) {
            // InternalErrorOf is noexcept, so reporting from inside the handler cannot throw out
            // of it.
            InternalErrorOf(methodName, e);
            return false;
        }
    }

private:
    // The manager reaches the private state, such as FIsStored, which it sets.
    friend class TVlSessionManager;

    // methodName labels any failure under the error rule. The entry uses the viTitle viewer and
    // the session's current colour.
    void LogLevel(std::string_view methodName, TVlLevel level, TVlLogEntryType type, std::string_view title) {
        if (!IsOn(level))
            return;
        // SendChecked applies the error rule, so a send failure becomes an internal-error entry
        // instead of an exception.
        SendChecked(methodName, level, title, nullptr, Color(), viTitle, type);
    }
    template <class... Args>
    void LogLevelFmt(std::string_view methodName, TVlLevel level, TVlLogEntryType type, std::string_view fmt,
                     const Args&... args) {
        // The gate is tested before the arguments are wrapped or formatted.
        if (IsOn(level))
            SendFormatted(methodName, level, Color(), type, fmt, args...);
    }
    // Formats straight into the title of the entry it sends, under the error rule.
    template <class... Args>
    void SendFormatted(std::string_view methodName, TVlLevel level, TVlColor color, TVlLogEntryType type,
                       std::string_view fmt, const Args&... args) noexcept {
        // A zero-length array is ill-formed, so a call without arguments passes a null list and a
        // count of 0.
        if constexpr (sizeof...(Args) == 0) {
            SendFormattedArgs(methodName, level, color, type, fmt, nullptr, 0);
        } else {
            // Each argument is wrapped in a TVlFormatArg on the stack, and the array lives until
            // SendFormattedArgs returns. This lets one non-template function do the formatting for
            // every argument list.
            const TVlFormatArg list[] = {detail::MakeFormatArg(args)...};
            SendFormattedArgs(methodName, level, color, type, fmt, list, sizeof...(Args));
        }
    }
    // noexcept: formatting and sending failures are reported under methodName rather than thrown.
    void SendFormattedArgs(std::string_view methodName, TVlLevel level, TVlColor color, TVlLogEntryType type,
                           std::string_view fmt, const TVlFormatArg* args, size_t count) noexcept;
    // Completes the entry (time, level, colour, session name, data) and hands it to the core.
    void SendEntry(TVlLogEntry& entry, TVlLevel level, TVlStream* data, TVlColor color);
    // SendLogEntryOf under the error rule.
    void SendChecked(std::string_view methodName, TVlLevel level, std::string_view title, TVlStream* data,
                     TVlColor color, TVlViewerId viewerId, TVlLogEntryType type) noexcept;

    // Mutable so const members could lock it. It orders renames and guards FNames, FCounter and
    // FCheckpoints.
    mutable std::mutex FCriticalSection;
    // Loaded without the lock by Name and the send path. It only ever points into FNames.
    std::atomic<const TVlCountedName*> FName;                  // the current one of FNames
    // Grows by one on every rename and is freed only with the session, so no pointer once
    // published through FName can dangle while the session lives.
    std::vector<std::unique_ptr<const TVlCountedName>> FNames; // guarded by FCriticalSection
    std::atomic<TVlColor> FColor{clDefaultColor};
    // The unnamed checkpoint number, reset to 0 by ResetCheckpoint().
    std::atomic<int32_t> FCheckpointCounter{0};
    // Sessions start active, so a new session logs as soon as its levels allow.
    std::atomic<bool> FActive{true};
    std::atomic<bool> FIsStored{false}; // set by the session manager
    // Starts at lvDebug, so at first only the core's level and Enabled limit a new session.
    std::atomic<TVlLevel> FLevel{lvDebug};
    // Not owned by the session. The core must outlive every session it parents.
    TVarloCore* FParent;
};

// The session class applications get. Its picture methods, which take Qt objects, are
// functions of the Qt add-on (varlo/VlSessionPictures.h, target varlo_qt).
class TVlSession : public TVlSessionCore {
public:
    using TVlSessionCore::TVlSessionCore;

private:
    // The add-on's picture functions send through the session's helpers.
    friend class TVlSessionPictures;
};

// The core whose sessions are TVlSession.
class TVarlo : public TVarloCore {
public:
    using TVarloCore::AddSession;
    using TVarloCore::TVarloCore;

    // The static_cast holds because the session comes from CreateSession below, which always makes
    // a TVlSession. This overload replaces the base one with the same parameters for callers using
    // TVarlo.
    TVlSession* AddSession(std::string_view name, bool store = false) {
        return static_cast<TVlSession*>(TVarloCore::AddSession(name, store));
    }
    // dynamic_cast returns null both when the base finds no session and when the session found is
    // not a TVlSession.
    TVlSession* GetSession(std::string_view name) const override {
        return dynamic_cast<TVlSession*>(TVarloCore::GetSession(name));
    }

protected:
    // Every session this core creates is a TVlSession with this core as its parent, so the
    // constructor's parent check passes.
    std::unique_ptr<TVlSessionCore> CreateSession(std::string_view name) override {
        return std::make_unique<TVlSession>(this, name);
    }
};

} // namespace varlo
