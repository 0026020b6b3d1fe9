// Qt starts its threads detached: QThread::wait() returns once the thread's own work is
// done, before the thread has run its exit destructors, which free Qt's and OpenSSL's
// per-thread state. A test program that exits meanwhile (on a busy machine the thread may
// not run again for a while) ends with that state still held, and LeakSanitizer reports
// it. So the threads Qt ended for a test are waited for until they are gone.
#pragma once

#include <QThreadPool>

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace varlo_test {

constexpr std::chrono::seconds kThreadEndBound{20};

inline std::string ThreadName(const std::filesystem::path& task) {
    std::ifstream file(task / "comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// Bounded, so that a thread which never ends fails the program instead of hanging it.
template <typename TGone> bool WaitUntil(TGone gone) {
    const auto until = std::chrono::steady_clock::now() + kThreadEndBound;
    while (!gone()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Until none of these threads of the process is left.
inline bool WaitForThreadsToEnd(const std::set<pid_t>& threads) {
    return WaitUntil([&] {
        for (pid_t id : threads) {
            if (std::filesystem::exists("/proc/self/task/" + std::to_string(id)))
                return false;
        }
        return true;
    });
}

// Until the thread of every deleted network manager is gone; the thread of a manager still
// alive never goes, so a manager that outlives the tests fails the program.
inline bool WaitForNetworkManagerThreadsToEnd() {
    return WaitUntil([] {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            // Qt names it "QNetworkAccessManager thread"; the kernel keeps 15 characters.
            if (ThreadName(task.path()) == "QNetworkAccessM")
                return false;
        }
        return true;
    });
}

// Ends the threads of Qt's global pool (painting uses it) and waits until they are gone.
// As many tasks as the pool may have threads, each waiting for all, occupy every thread
// it has, so every one of them tells its id.
inline bool EndGlobalPoolThreads() {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int count = pool->maxThreadCount();
    std::mutex lock;
    std::condition_variable all;
    std::set<pid_t> threads;
    for (int i = 0; i < count; ++i) {
        pool->start([&] {
            std::unique_lock guard(lock);
            threads.insert(static_cast<pid_t>(syscall(SYS_gettid)));
            all.notify_all();
            all.wait_for(guard, kThreadEndBound, [&] { return static_cast<int>(threads.size()) == count; });
        });
    }
    pool->waitForDone();
    std::lock_guard guard(lock);
    return static_cast<int>(threads.size()) == count && WaitForThreadsToEnd(threads);
}

} // namespace varlo_test
