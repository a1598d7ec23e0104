// Memory for the small blocks of a JSON tree (values, members, tables, arrays).
//
// A tree of a million values is a few million small blocks that live and die together. They
// come from per-thread free lists carved out of 2 MB chunks (huge pages where the system
// offers them), which is faster than the general heap and wastes no header per block. Blocks
// above 256 bytes, and every block in sanitizer builds, use the general heap. A block may be
// freed on any thread; chunks are kept
// for the life of the process unless a TValueMemoryDrain gives them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tabulon::json {

// A block of at least `size` bytes, aligned to 8. Never null (raises std::bad_alloc).
void* AllocateValueMemory(size_t aSize);
// Returns a block; `size` is the size it was allocated with.
void FreeValueMemory(void* aBlock, size_t aSize) noexcept;
// While one lives, the blocks its thread frees in chunks that had no free block when it began
// are not kept for reuse: a chunk is given back to the system as soon as its last block is
// freed. Made for releasing a large tree while other memory grows (a block freed in a chunk that
// stays in use is not reused until the process ends). One per thread at a time; a second one
// on the same thread does nothing.
class TValueMemoryDrain {
 public:
  TValueMemoryDrain();
  ~TValueMemoryDrain();
  TValueMemoryDrain(const TValueMemoryDrain&) = delete;
  TValueMemoryDrain& operator=(const TValueMemoryDrain&) = delete;

  // Called for each block freed on the thread: true when the drain took it.
  bool Take(void* aBlock, size_t aSize);

 private:
  static constexpr size_t kReleased = ~size_t{0};
  // The slot of a chunk in an open-addressing table: (chunk, bytes still in use).
  std::pair<uintptr_t, size_t>& Slot(uintptr_t aChunk);
  std::vector<std::pair<uintptr_t, size_t>> fSlots;
  size_t fMask = 0;
};
// Bytes of chunk memory reserved so far by all threads (for measurements).
size_t ValueMemoryReserved();
// Pooled bytes allocated minus those freed by the calling thread (for measurements).
int64_t ValueMemoryInUseByThisThread();

}  // namespace tabulon::json
