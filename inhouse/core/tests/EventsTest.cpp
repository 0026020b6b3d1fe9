/*
 * Exercises TEvent. Handlers built by TEventHandler::Of from a member function and an object are
 * called in order of addition, with the event's sender and one shared args object. TNamedArgs
 * turns that object into a log of letters, so call order shows as text. Remove takes every copy
 * whose method and object both match. With the thread-safe flag set, a throwing handler ends the
 * call but releases the lock, and handlers may change the list while the snapshot taken at the
 * start is still called.
 */
#include "inhouse/OstrelEventsUnit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

using namespace inhouse;

namespace {

struct TNamedArgs : TEventArgs {
    std::string Log;
};

struct TListener {
    char Name;
    // Appends its letter, plus '*' when the event has a non-null sender, so the log shows both the
    // call order and the sender.
    void Handle(void* sender, TEventArgs& args) {
        auto& named = static_cast<TNamedArgs&>(args);
        named.Log += Name;
        if (sender)
            named.Log += '*';
    }
    // A second method on the same object, logging '#', so the tests can tell two handlers on one
    // object apart.
    void Other(void*, TEventArgs& args) { static_cast<TNamedArgs&>(args).Log += '#'; }
    void Throw(void*, TEventArgs&) { throw std::runtime_error("handler failed"); }
};

} // namespace

TEST(TEvent, CallsInOrderOfAdditionAndRemoveTakesEveryCopy) {
    TListener a{'A'};
    TListener b{'B'};
    TEvent event;
    event.Add(TEventHandler::Of<&TListener::Handle>(&a));
    event.Add(TEventHandler::Of<&TListener::Handle>(&b));
    // The same handler added twice is called twice, giving the second A.
    event.Add(TEventHandler::Of<&TListener::Handle>(&a));
    TNamedArgs args;
    event.Invoke(args);
    EXPECT_EQ(args.Log, "ABA");

    event.Remove(TEventHandler::Of<&TListener::Handle>(&a));
    args.Log.clear();
    event.Invoke(args);
    EXPECT_EQ(args.Log, "B");
    EXPECT_EQ(event.Count(), 1);
}

TEST(TEvent, HandlerIdentityIsMethodAndObject) {
    TListener a{'A'};
    TListener b{'B'};
    TEvent event;
    event.Add(TEventHandler::Of<&TListener::Handle>(&a));
    event.Add(TEventHandler::Of<&TListener::Other>(&a));
    event.Remove(TEventHandler::Of<&TListener::Handle>(&b));
    event.Remove(TEventHandler::Of<&TListener::Other>(&b));
    TNamedArgs args;
    event.Invoke(args);
    EXPECT_EQ(args.Log, "A#") << "same code on another object, or another method, is another handler";
    event.Remove(TEventHandler::Of<&TListener::Other>(&a));
    args.Log.clear();
    event.Invoke(args);
    EXPECT_EQ(args.Log, "A");
}

TEST(TEvent, PassesTheSenderAndDoesNothingWithoutHandlers) {
    int owner = 0;
    TEvent event(&owner);
    TNamedArgs args;
    event.Invoke(args);
    EXPECT_EQ(args.Log, "");
    TListener a{'A'};
    event.Add(TEventHandler::Of<&TListener::Handle>(&a));
    event.Invoke(args);
    EXPECT_EQ(args.Log, "A*");
    event.Clear();
    EXPECT_EQ(event.Count(), 0);
}

TEST(TEvent, ThrowingHandlerStopsTheInvocationAndReleasesTheLock) {
    TListener a{'A'};
    TListener b{'B'};
    TEvent event(nullptr, true);
    event.Add(TEventHandler::Of<&TListener::Handle>(&a));
    event.Add(TEventHandler::Of<&TListener::Throw>(&a));
    event.Add(TEventHandler::Of<&TListener::Handle>(&b));
    TNamedArgs args;
    EXPECT_THROW(event.Invoke(args), std::runtime_error);
    // Handlers after the throwing one never run, so b's letter is missing.
    EXPECT_EQ(args.Log, "A");
    // A lock left held would block this thread for good.
    std::thread other([&] { event.Remove(TEventHandler::Of<&TListener::Throw>(&a)); });
    other.join();
    args.Log.clear();
    event.Invoke(args);
    EXPECT_EQ(args.Log, "AB");
}

TEST(TEvent, HandlerMayChangeTheListOfAThreadSafeEvent) {
    struct TSelfRemoving {
        TEvent* Event;
        int Calls = 0;
        void Handle(void*, TEventArgs&) {
            ++Calls;
            // The first call removes both copies and adds one back. The second call, from the
            // snapshot, removes that one and adds it again, which leaves exactly one.
            Event->Remove(TEventHandler::Of<&TSelfRemoving::Handle>(this));
            Event->Add(TEventHandler::Of<&TSelfRemoving::Handle>(this));
        }
    };
    TEvent event(nullptr, true);
    TSelfRemoving self{&event};
    event.Add(TEventHandler::Of<&TSelfRemoving::Handle>(&self));
    event.Add(TEventHandler::Of<&TSelfRemoving::Handle>(&self));
    TNamedArgs args;
    event.Invoke(args);
    EXPECT_EQ(self.Calls, 2) << "the snapshot taken at the start is called";
    EXPECT_EQ(event.Count(), 1);
}
