// A replacement of the global operator new that counts the heap allocations of the
// process and of each thread. Include it from exactly one file of a program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace varlo_test {
inline std::atomic<size_t> gAllocations{0};
inline thread_local size_t tAllocations = 0;
} // namespace varlo_test

// The counting replacement allocates with malloc, so its deletes free; GCC can't see
// that pairing through the replaceable operators.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    varlo_test::gAllocations.fetch_add(1, std::memory_order_relaxed);
    ++varlo_test::tAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
