// Preloaded into a test program (after the sanitizer's runtime) by the tests that check
// that a program waits for the threads it ended: every thread but the main one is held
// back for a second before its exit destructors run, as a busy machine may hold it. A
// thread still held back when the program begins to exit was not waited for: the program
// fails. Threads that begin to end during the exit (Qt's own statics end some) are not held.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

using TDestructor = void (*)(void*);
constexpr int kSlots = 64;
std::array<std::atomic<TDestructor>, kSlots> originals{};
std::atomic<int> used{0};
std::atomic<int> heldNow{0};
std::atomic<bool> exiting{false};
thread_local bool seen = false;

// Registered at every hold, so the latest registration runs first when the program exits.
void ExitBegins() {
    if (exiting.exchange(true))
        return;
    if (heldNow.load() > 0) {
        std::fprintf(stderr, "%d thread(s) were still ending when the program began to exit\n",
                     heldNow.load());
        std::fflush(stderr);
        _exit(3);
    }
}

template <int N> void Held(void* value) {
    if (!seen && syscall(SYS_gettid) != getpid()) {
        seen = true;
        if (!exiting.load()) {
            ++heldNow;
            std::atexit(ExitBegins);
            usleep(1000 * 1000);
            --heldNow;
        }
    }
    originals[N].load()(value);
}

template <int... N> constexpr std::array<TDestructor, kSlots> Make(std::integer_sequence<int, N...>) {
    return {&Held<N>...};
}
constexpr auto heldDestructors = Make(std::make_integer_sequence<int, kSlots>{});

} // namespace

extern "C" int pthread_key_create(pthread_key_t* key, TDestructor destructor) {
    using TReal = int (*)(pthread_key_t*, TDestructor);
    static const TReal real = reinterpret_cast<TReal>(dlsym(RTLD_NEXT, "pthread_key_create"));
    const int slot = destructor == nullptr ? kSlots : used.fetch_add(1);
    if (slot >= kSlots)
        return real(key, destructor);
    originals[slot].store(destructor);
    return real(key, heldDestructors[slot]);
}
