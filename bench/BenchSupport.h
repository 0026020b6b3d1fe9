// What the benchmarks share: a counting global allocator (include this header from
// exactly one file of a benchmark program), the message the logging benchmarks write,
// and a logging object writing to a file in /tmp for the threads of one run.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "varlo/VlSession.h"

namespace bench {
inline std::atomic<size_t> gAllocations{0};
} // namespace bench

// The counting replacement allocates with malloc, so its deletes free; GCC can't see
// that pairing through the replaceable operators.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    bench::gAllocations.fetch_add(1, std::memory_order_relaxed);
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

namespace bench {

inline constexpr int64_t kMessages = 1000000;
inline constexpr const char* kMessage = "Processed request 12345 for user alice in 42 ms";

inline std::string BenchFile(const char* name) {
    return "/tmp/varlo-bench-" + std::to_string(::getpid()) + "-" + name;
}

struct TVarloFixture {
    explicit TVarloFixture(const std::string& connections) : Core("BenchApp") {
        Core.SetConnections(connections);
        Core.SetEnabled(true);
        Session = Core.AddSession("Main");
    }
    varlo::TVarlo Core;
    varlo::TVlSession* Session;
};

// Logs kMessage through a protocol writing fileName: thread 0 of the run sets up the
// logging object for all threads and removes the file afterwards.
inline void LogToFile(benchmark::State& state, const char* protocol, const char* fileName,
                      const char* options) {
    static TVarloFixture* shared = nullptr;
    static std::string file;
    if (state.thread_index() == 0) {
        file = BenchFile(fileName);
        shared = new TVarloFixture(std::string(protocol) + "(filename=\"" + file + "\"" + options + ")");
    }
    for (auto _ : state)
        shared->Session->LogMessage(kMessage);
    if (state.thread_index() == 0) {
        delete shared;
        shared = nullptr;
        ::unlink(file.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace bench
