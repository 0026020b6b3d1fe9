// Linked into the test programs whose tests run Qt's threads (those on the shared widget
// application, the cloud reader's).
//
// Qt starts its threads detached: QThread::wait() returns once the thread's own work is
// done, before the thread has run its exit destructors, which free Qt's and OpenSSL's
// per-thread state. A test program that exits meanwhile (on a busy machine the thread may
// not run again for a while) ends with that state still held, and LeakSanitizer reports
// it. So once the tests have ended, the threads Qt ended for them are waited for until
// they are gone: the network managers' threads and those of Qt's global pool (painting
// uses it), which the application's destructor ends.
#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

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

namespace {

constexpr std::chrono::seconds kBound{20};

std::mutex poolLock;
std::set<pid_t> poolThreads;
bool poolThreadsKnown = true;

// Bounded, so that a thread which never ends fails the program instead of hanging it.
template <typename TDone> bool WaitUntil(TDone done) {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool ThreadLeft(pid_t id) {
    return std::filesystem::exists("/proc/self/task/" + std::to_string(id));
}

std::string ThreadName(const std::filesystem::path& task) {
    std::ifstream file(task / "comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// Ends the threads of the global pool, keeping their ids. As many tasks as the pool may
// have threads, each waiting for all, occupy every thread it has.
void EndGlobalPoolThreads() {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool == nullptr)
        return;
    const int count = pool->maxThreadCount();
    std::mutex lock;
    std::condition_variable all;
    std::set<pid_t> threads;
    for (int i = 0; i < count; ++i) {
        pool->start([&] {
            std::unique_lock guard(lock);
            threads.insert(static_cast<pid_t>(syscall(SYS_gettid)));
            all.notify_all();
            all.wait_for(guard, kBound, [&] { return static_cast<int>(threads.size()) == count; });
        });
    }
    pool->waitForDone();
    std::lock_guard guard(poolLock);
    poolThreadsKnown = poolThreadsKnown && static_cast<int>(threads.size()) == count;
    poolThreads.insert(threads.begin(), threads.end());
}

struct TQtThreadEnds : ::testing::Environment {
    // The application's destructor runs this before it ends the pool itself.
    void SetUp() override { qAddPostRoutine(EndGlobalPoolThreads); }
    // Registered first, torn down last: after the shared application is gone.
    void TearDown() override {
        EndGlobalPoolThreads(); // an application that is never destroyed
        {
            std::lock_guard guard(poolLock);
            EXPECT_TRUE(poolThreadsKnown) << "the threads of Qt's pool did not all take a task";
            EXPECT_TRUE(WaitUntil([] {
                for (pid_t id : poolThreads) {
                    if (ThreadLeft(id))
                        return false;
                }
                return true;
            })) << "a thread of Qt's pool did not end";
        }
        // The thread of a manager still alive never goes: a manager that outlives the tests
        // fails the program.
        EXPECT_TRUE(WaitUntil([] {
            std::error_code error;
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
                // Qt names it "QNetworkAccessManager thread"; the kernel keeps 15 characters.
                if (ThreadName(task.path()) == "QNetworkAccessM")
                    return false;
            }
            return true;
        })) << "a network manager outlived the tests";
    }
};

[[maybe_unused]] ::testing::Environment* const threadEnds =
    ::testing::AddGlobalTestEnvironment(new TQtThreadEnds); // owned by GoogleTest

} // namespace
