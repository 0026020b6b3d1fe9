// Helpers of the reception tests: one QCoreApplication for the test binary, a pump
// of its event loop until a condition holds (bounded), a wait that does not pump, a
// driven clock and sleeper,
// and packets made in memory.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "console/LogEntryUnit.h"
#include "console/PacketSchedulerUnit.h"
#include "console/ProcessFlowUnit.h"
#include "console/WatchesUnit.h"

namespace reception_test {

inline void EnsureApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "console_core_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// Runs the event loop until condition() or timeoutMs; returns condition().
inline bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    EnsureApplication();
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;
    tick.start(5); // wakes the wait below
    while (!condition() && elapsed.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return condition();
}

// Waits until condition() or timeoutMs without running the event loop (the main
// thread stays busy, as in a long action); returns condition().
inline bool WaitWithoutPumping(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < timeoutMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// A clock the test moves; Sleep only records and moves it. The event wait never
// blocks: it reports whether the event was set, else lets WaitAdvance pass.
class TFakeTiming final : public console::TDispatchTiming {
public:
    uint32_t TickCount() override { return FNow.load(); }
    void Sleep(uint32_t ms) override {
        FSleeps.fetch_add(1);
        FNow.fetch_add(ms);
    }
    bool WaitEvent(std::unique_lock<std::mutex>& lock, std::condition_variable&, bool& signalled,
                   uint32_t ms) override {
        if (OnWait) { // a real wait releases the lock too
            lock.unlock();
            OnWait();
            lock.lock();
        }
        bool set = signalled;
        signalled = false;
        if (!set)
            FNow.fetch_add(ms);
        return set;
    }
    void Advance(uint32_t ms) { FNow.fetch_add(ms); }
    int Sleeps() const { return FSleeps.load(); }
    // Runs inside every event wait (packets that arrive meanwhile).
    std::function<void()> OnWait;

private:
    std::atomic<uint32_t> FNow{1000000};
    std::atomic<int> FSleeps{0};
};

inline std::unique_ptr<console::TLogEntry> MakeEntry(const QString& title, const QString& session = "Main",
                                                     uint32_t processId = 1, uint32_t threadId = 1,
                                                     double time = 45000.0, const QString& host = "host") {
    auto entry = std::make_unique<console::TLogEntry>();
    entry->SetTitle(title);
    entry->SetSession(session);
    entry->SetAppName("app");
    entry->SetHostname(host);
    entry->SetProcessId(processId);
    entry->SetThreadId(threadId);
    entry->SetTime(time);
    entry->SetLogEntryTypeValue(console::ltMessage);
    return entry;
}

inline std::unique_ptr<console::TWatch> MakeWatch(const QString& name, const QString& value) {
    auto watch = std::make_unique<console::TWatch>();
    watch->SetName(name);
    watch->SetValue(value);
    return watch;
}

inline std::unique_ptr<console::TProcessFlowEntry> MakeFlow(console::TProcessFlowType type,
                                                            const QString& title, double time,
                                                            uint32_t processId = 1, uint32_t threadId = 1,
                                                            const QString& host = "host") {
    auto entry = std::make_unique<console::TProcessFlowEntry>();
    entry->SetProcessFlowType(type);
    entry->SetTitle(title);
    entry->SetTime(time);
    entry->SetProcessId(processId);
    entry->SetThreadId(threadId);
    entry->SetHostName(host);
    return entry;
}

} // namespace reception_test
