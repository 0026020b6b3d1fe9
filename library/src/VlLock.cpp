#include "varlo/VlLock.h"

namespace varlo {

namespace {
inline void CpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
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
        FState.wait(2, std::memory_order_relaxed);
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
    FState.notify_one();
}

} // namespace varlo
