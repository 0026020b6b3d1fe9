// A recursive lock that spins briefly before it sleeps: the core's lock and a protocol's
// are held for the hand-over of one packet, and a sleep costs two system calls.
// Spinners read the lock word and try to take it only when it looks free, so they
// don't pull its cache line away from the holder. While the process has a single thread
// (as glibc's own locks tell), taking and releasing it need no atomic instruction.
#pragma once

#include <atomic>
#include <thread>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define VARLO_SINGLE_THREADED() (__libc_single_threaded != 0)
#else
#define VARLO_SINGLE_THREADED() false
#endif

namespace varlo {

class TVlLock {
public:
    void lock() noexcept {
        const std::thread::id self = std::this_thread::get_id();
        if (FOwner.load(std::memory_order_relaxed) == self) {
            ++FDepth;
            return;
        }
        // Alone in the process nobody else can hold or want it: the word is only written,
        // and a thread started later sees it.
        if (VARLO_SINGLE_THREADED()) {
            FState.store(1, std::memory_order_relaxed);
        } else {
            int expected = 0;
            if (!FState.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                                std::memory_order_relaxed))
                LockContended();
        }
        FOwner.store(self, std::memory_order_relaxed);
        FDepth = 1;
    }
    bool try_lock() noexcept;
    void unlock() noexcept {
        if (--FDepth != 0)
            return;
        FOwner.store(std::thread::id(), std::memory_order_relaxed);
        if (VARLO_SINGLE_THREADED())
            FState.store(0, std::memory_order_relaxed); // nobody can be waiting
        else if (FState.exchange(0, std::memory_order_release) == 2)
            WakeOne();
    }

private:
    void LockContended() noexcept;
    void WakeOne() noexcept;

    // 0 free, 1 held, 2 held while another thread may sleep on it.
    std::atomic<int> FState{0};
    std::atomic<std::thread::id> FOwner{};
    int FDepth = 0; // touched only by the owner
};

} // namespace varlo
