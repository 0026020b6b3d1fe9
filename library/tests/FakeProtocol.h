// A protocol for the tests of the framework, the core and the sessions: it records
// what reaches its hooks, and can be held (a write waits until released) or made to
// fail. Registered as "fake"; each instance reports to the state of the latest
// RegisterFakeProtocol call.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/System.h"
#include "varlo/VlPackets.h"
#include "varlo/VlProtocols.h"

namespace varlo::test {

struct TFakeState {
    std::mutex Lock;
    std::condition_variable Changed;
    // One line per write: the title of a log entry, "header:<app>" for a log header,
    // "control" for a control command, "other" otherwise.
    std::vector<std::string> Written;
    int ConnectAttempts = 0;
    int Connects = 0;
    int Disconnects = 0;
    int Dispatches = 0;
    bool FailConnect = false;
    bool FailDisconnect = false;
    bool FailDispatch = false;
    // Writes of a log entry whose title starts with this fail ("" fails nothing;
    // "*" fails every write).
    std::string FailWritePrefix;
    bool Hold = false;     // writes wait while set
    int WritesWaiting = 0; // writes currently held
    // The thread of the latest write (an asynchronous protocol's scheduler).
    std::atomic<uint32_t> WriteThread{0};

    std::vector<std::string> WrittenCopy() {
        std::lock_guard lock(Lock);
        return Written;
    }
    void SetHold(bool value) {
        {
            std::lock_guard lock(Lock);
            Hold = value;
        }
        Changed.notify_all();
    }
    // Waits until a write is held (the scheduler is busy in it).
    void WaitForHeldWrite() {
        std::unique_lock lock(Lock);
        Changed.wait(lock, [&] { return WritesWaiting > 0; });
    }
    void WaitForWritten(size_t count) {
        std::unique_lock lock(Lock);
        Changed.wait(lock, [&] { return Written.size() >= count; });
    }
};

class TFakeProtocol : public TVlProtocol {
public:
    explicit TFakeProtocol(std::shared_ptr<TFakeState> state) : FState(std::move(state)) {}
    ~TFakeProtocol() override { Shutdown(); }

    // Options of the framework only, plus "extra" to show that subclasses add keys.
    using TVlProtocol::OptionText;

protected:
    std::string GetName() const override { return "fake"; }
    bool IsValidOption(std::string_view key) const override {
        return key == "extra" || TVlProtocol::IsValidOption(key);
    }
    void InternalConnect() override {
        {
            std::lock_guard lock(FState->Lock);
            ++FState->ConnectAttempts;
            if (FState->FailConnect)
                throw EVarloError("connect refused");
            ++FState->Connects;
        }
        WriteLogHeader();
    }
    void InternalDisconnect() override {
        std::lock_guard lock(FState->Lock);
        ++FState->Disconnects;
        if (FState->FailDisconnect)
            throw EVarloError("disconnect failed");
    }
    void InternalWritePacket(TVlPacket& packet) override {
        FState->WriteThread = platform::ThreadId();
        std::unique_lock lock(FState->Lock);
        ++FState->WritesWaiting;
        FState->Changed.notify_all();
        FState->Changed.wait(lock, [&] { return !FState->Hold; });
        --FState->WritesWaiting;
        std::string line = "other";
        if (auto* entry = dynamic_cast<TVlLogEntry*>(&packet)) {
            const std::string& prefix = FState->FailWritePrefix;
            if (prefix == "*" || (!prefix.empty() && entry->Title().rfind(prefix, 0) == 0))
                throw EVarloError("write failed");
            line = entry->Title();
        } else if (auto* header = dynamic_cast<TVlLogHeader*>(&packet)) {
            line = "header:" + header->AppName();
        } else if (dynamic_cast<TVlControlCommand*>(&packet)) {
            line = "control";
        }
        FState->Written.push_back(line);
        FState->Changed.notify_all();
    }
    void InternalDispatch(TVlProtocolCommand&) override {
        std::lock_guard lock(FState->Lock);
        ++FState->Dispatches;
        if (FState->FailDispatch)
            throw EVarloError("dispatch failed");
    }

private:
    std::shared_ptr<TFakeState> FState;
};

// A second name gives protocols of their own state (one held while another fails).
inline std::shared_ptr<TFakeState> RegisterFakeProtocol(std::string_view name = "fake") {
    auto state = std::make_shared<TFakeState>();
    TVlProtocolFactory::RegisterProtocol(name, [state] { return std::make_unique<TFakeProtocol>(state); });
    return state;
}

// Runs the action on a thread of its own. A deadlock ends the test program with a
// message after a minute instead of hanging it (its threads can't be joined).
inline void ExpectNoDeadlock(const std::function<void()>& action) {
    std::packaged_task<void()> task(action);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        std::fprintf(stderr, "Deadlock: the action did not return\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    thread.join();
    done.get();
}

// The scheduler state of a thread of this process ('R' running, 'S' sleeping, ...).
inline char ThreadState(uint32_t threadId) {
    std::ifstream stat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')'); // the name in parentheses may hold blanks
    return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
}

// Waits (up to a minute) until the thread sleeps; false if it never did.
inline bool WaitUntilAsleep(uint32_t threadId) {
    for (int i = 0; i < 60000; ++i) {
        if (ThreadState(threadId) == 'S')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A log entry of a level and title, for writing to a protocol directly.
inline TVlPacketRef<TVlLogEntry> MakeEntry(TVlLevel level, std::string_view title) {
    auto entry = MakePacket<TVlLogEntry>(ltMessage, viTitle);
    entry->SetLevel(level);
    entry->SetTitle(title);
    return entry;
}

} // namespace varlo::test
