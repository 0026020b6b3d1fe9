#include "varlo/VlLock.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace varlo {

namespace {
inline void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// The kernel's wait on the word itself: std::atomic's wait first spins and yields the
// CPU (a system call each) and keeps a count of waiters shared by all atomics.
void WaitWhile(std::atomic<int>& word, int value) noexcept {
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
#else
    word.wait(value, std::memory_order_relaxed);
#endif
}

void WakeOneOf(std::atomic<int>& word) noexcept {
#if defined(__linux__)
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#else
    word.notify_one();
#endif
}
} // namespace

void TVlLock::LockContended() noexcept {
    for (int i = 0; i < 100; ++i) {
        CpuRelax();
        int expected = 0;
        if (FState.load(std::memory_order_relaxed) == 0 &&
            FState.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // Marked 2, the holder's unlock wakes a sleeper; whoever takes the lock this way
    // keeps the mark, since another thread may still sleep.
    while (FState.exchange(2, std::memory_order_acquire) != 0)
        WaitWhile(FState, 2);
}

bool TVlLock::try_lock() noexcept {
    const std::thread::id self = std::this_thread::get_id();
    if (FOwner.load(std::memory_order_relaxed) == self) {
        ++FDepth;
        return true;
    }
    int expected = 0;
    if (!FState.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    FOwner.store(self, std::memory_order_relaxed);
    FDepth = 1;
    return true;
}

void TVlLock::WakeOne() noexcept {
    WakeOneOf(FState);
}

} // namespace varlo
