#include "console/EntryArenaUnit.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("EntryArena");

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VARLO_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VARLO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VARLO_POISON(p, n) ((void)(p), (void)(n))
#define VARLO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace console {

namespace {

// A block's size and alignment: one huge page where the system has them, and the block
// of any object found by masking its address.
constexpr size_t kBlockSize = kLargeBlockSize;
constexpr size_t kHeaderSize = 64;
// The filling thread's hold on its block: far above any count of entries in it, so the
// count can't reach 0 before the thread lets go.
constexpr uint32_t kHold = 1u << 30;

struct TBlockHeader {
    // Entries alive in the block, plus kHold while a thread fills it.
    std::atomic<uint32_t> Live;
};

std::atomic<size_t> gLiveBlocks{0};

struct TThreadArena {
    int Scopes = 0;
    char* Block = nullptr;
    char* Next = nullptr; // the next object
    char* End = nullptr;
    uint32_t Made = 0; // objects put into the block
};

thread_local TThreadArena tArena;

TBlockHeader& HeaderOf(const void* p) {
    return *reinterpret_cast<TBlockHeader*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{kBlockSize} - 1));
}

void FreeBlock(TBlockHeader& header) {
    char* block = reinterpret_cast<char*>(&header);
    header.~TBlockHeader();
    // The next mapping at this address must not inherit the poison.
    VARLO_UNPOISON(block, kBlockSize);
    UnmapLargeBlock(block);
    gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

char* MapBlock() {
    char* block = static_cast<char*>(MapLargeBlock(true));
    gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

// The thread lets go of the block it fills; what lies behind its last object was never
// touched or is given back.
void Retire(TThreadArena& arena) {
    if (!arena.Block)
        return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t low = (reinterpret_cast<uintptr_t>(arena.Next) + page - 1) & ~(page - 1);
    const uintptr_t high = reinterpret_cast<uintptr_t>(arena.End);
    if (high > low && high - low >= (uintptr_t{64} << 10))
        madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED);
    TBlockHeader& header = HeaderOf(arena.Block);
    const uint32_t made = arena.Made;
    arena.Block = arena.Next = arena.End = nullptr;
    arena.Made = 0;
    if (header.Live.fetch_sub(kHold - made, std::memory_order_acq_rel) == kHold - made)
        FreeBlock(header);
}

void NewBlock(TThreadArena& arena) {
    Retire(arena);
    char* block = MapBlock();
    new (block) TBlockHeader{kHold};
    VARLO_POISON(block + kHeaderSize, kBlockSize - kHeaderSize);
    arena.Block = block;
    arena.Next = block + kHeaderSize;
    arena.End = block + kBlockSize;
    arena.Made = 0;
}

} // namespace

TEntryArenaScope::TEntryArenaScope() {
    VL_METHOD();
    ++tArena.Scopes;
}

TEntryArenaScope::~TEntryArenaScope() {
    VL_METHOD();
    if (--tArena.Scopes == 0)
        Retire(tArena);
}

bool TEntryArenaScope::Active() {
    return tArena.Scopes > 0;
}

namespace entry_arena {

void* Allocate(size_t bytes) {
    TThreadArena& arena = tArena;
    const size_t room = (bytes + 7) & ~size_t{7};
    if (arena.Scopes == 0 || room > kBlockSize - kHeaderSize)
        return nullptr;
    if (!arena.Block || static_cast<size_t>(arena.End - arena.Next) < room)
        NewBlock(arena);
    char* object = arena.Next;
    arena.Next += room;
    ++arena.Made;
    VARLO_UNPOISON(object, bytes);
    return object;
}

void Release(void* object, size_t bytes) {
    VARLO_POISON(object, bytes);
    TBlockHeader& header = HeaderOf(object);
    if (header.Live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeBlock(header);
}

size_t LiveBlocks() {
    return gLiveBlocks.load(std::memory_order_relaxed);
}

} // namespace entry_arena

void* MapLargeBlock(bool hugePages) {
    // Twice the size, then the aligned block cut out of it.
    void* raw =
        mmap(nullptr, 2 * kLargeBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kLargeBlockSize - 1) & ~(uintptr_t{kLargeBlockSize} - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t end = start + 2 * kLargeBlockSize;
    if (end > aligned + kLargeBlockSize)
        munmap(reinterpret_cast<void*>(aligned + kLargeBlockSize), end - (aligned + kLargeBlockSize));
    void* block = reinterpret_cast<void*>(aligned);
    if (hugePages)
        madvise(block, kLargeBlockSize, MADV_HUGEPAGE); // a hint: small pages work as well
    return block;
}

void UnmapLargeBlock(void* block) {
    munmap(block, kLargeBlockSize);
}

} // namespace console
