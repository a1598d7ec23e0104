// Memory for the small blocks of a JSON tree (values, members, tables, arrays).
//
// A tree of a million values is a few million small blocks that live and die together. They
// come from per-thread free lists carved out of 2 MB chunks (huge pages where the system
// offers them), which is faster than the general heap and wastes no header per block. Blocks
// above 256 bytes, and every block in sanitizer builds, use the general heap. A block may be
// freed on any thread; chunks are kept until ReleaseFreeValueChunks finds them unused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tabulon::json {

// A block of at least `size` bytes, aligned to 8. Never null (raises std::bad_alloc).
void* AllocateValueMemory(size_t size);
// Returns a block; `size` is the size it was allocated with.
void FreeValueMemory(void* block, size_t size) noexcept;
// Gives the chunks none of whose blocks are in use back to the system, looking at the calling
// thread's free blocks (a tree built and released on one thread frees whole chunks). Call it
// while no other thread allocates value memory.
void ReleaseFreeValueChunks();
// Bytes of chunk memory reserved so far by all threads (for measurements).
size_t ValueMemoryReserved();
// Pooled bytes allocated minus those freed by the calling thread (for measurements).
int64_t ValueMemoryInUseByThisThread();

}  // namespace tabulon::json
