// Multicast events: an ordered list of handlers, all called in the order they were added.
//
// Contract: a handler is a method bound to an object; two handlers are equal when both the
// method and the object are. The same handler may be added more than once and is then
// called once per addition; Remove takes out every copy. Invoke calls a snapshot of the
// list taken when it starts, so a handler that changes the list cannot break the walk.
// A handler that throws stops the invocation; the exception reaches the invoker. With
// thread safety on, Add, Remove, Clear and Invoke are serialised by one re-entrant lock,
// which Invoke holds while the handlers run.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace inhouse {

// Base of the argument objects; derived classes add the event's data.
class TEventArgs {
public:
    virtual ~TEventArgs() = default;
};

class TEventHandler {
public:
    using TCode = void (*)(void* object, void* sender, TEventArgs& args);

    TEventHandler() = default;
    TEventHandler(TCode code, void* object) : FCode(code), FObject(object) {}

    // TEventHandler::Of<&TForm::WatchChanged>(form)
    template <auto Method, class C> static TEventHandler Of(C* object) {
        return TEventHandler(&Thunk<Method, C>, object);
    }

    void operator()(void* sender, TEventArgs& args) const { FCode(FObject, sender, args); }
    bool operator==(const TEventHandler& other) const = default;
    explicit operator bool() const { return FCode != nullptr; }

private:
    template <auto Method, class C> static void Thunk(void* object, void* sender, TEventArgs& args) {
        (static_cast<C*>(object)->*Method)(sender, args);
    }

    TCode FCode = nullptr;
    void* FObject = nullptr;
};

class TEvent {
public:
    // The sender is passed to every handler and not owned.
    explicit TEvent(void* sender = nullptr, bool threadSafe = false);
    ~TEvent();
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void Add(const TEventHandler& handler);
    void Remove(const TEventHandler& handler);
    void Clear();
    void Invoke(TEventArgs& args);

    int Count() const;
    bool ThreadSafe() const { return FLock != nullptr; }

private:
    void* FSender;
    std::vector<TEventHandler> FHandlers; // guarded by FLock when thread-safe
    std::unique_ptr<std::recursive_mutex> FLock;
};

} // namespace inhouse
