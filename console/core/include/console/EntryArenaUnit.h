// Per-thread blocks for the log entries of a log-file load: the entries of a 2 MiB block
// (each with its title behind it) are laid out one after the other, with no heap block and
// no heap header per entry, and the kernel hands out one block at a time instead of the heap
// growing a page at a time under millions of small allocations.
//
// A block goes back to the system when the last entry in it is destroyed (on any thread),
// so entries keep their usual owners (the packet store, a batch) and a deleted entry frees
// nothing until its block's other entries are gone too. While a scope lives on a thread the
// entries read there come from that thread's block; the scope's end gives up the block it
// was filling and the untouched pages between its two ends.
#pragma once

#include <cstddef>

namespace console {

class TEntryArenaScope {
public:
    TEntryArenaScope();
    ~TEntryArenaScope();
    TEntryArenaScope(const TEntryArenaScope&) = delete;
    TEntryArenaScope& operator=(const TEntryArenaScope&) = delete;

    static bool Active();
};

namespace entry_arena {

// bytes (8-aligned) from this thread's block; null without a scope or when they would not
// fit a block.
void* Allocate(size_t bytes);
// Gives back what Allocate gave (bytes: at most what it was given); the object is already
// destroyed.
void Release(void* object, size_t bytes);

// Blocks that are still mapped, for tests.
size_t LiveBlocks();

} // namespace entry_arena

// A block of kLargeBlockSize bytes aligned to its size, straight from the system; with
// hugePages the kernel is asked to back it with huge pages (its first touch then makes the
// whole block resident, in one fault instead of 512).
inline constexpr size_t kLargeBlockSize = size_t{2} << 20;
void* MapLargeBlock(bool hugePages);
void UnmapLargeBlock(void* block);

} // namespace console
