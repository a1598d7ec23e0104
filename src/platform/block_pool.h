// The process's pool of small blocks, for the objects a run holds by the million: the JSON tree's
// values, members and tables (the tree arena), and the workbook's cells, rows and cell texts (the
// model arena). They live and die
// together, so blocks carry no header and a freed block waits on its thread's free list for the
// next block of its size. Blocks come from per-thread free lists and chunks
// (run_profile.h: sizes up to kPoolMaxBlockBytes in steps of kPoolGranuleBytes, chunks of
// kPoolChunkBytes mapped apart from the heap); larger blocks, and every block in sanitizer
// builds, come from the general heap. A block may be freed on any thread, also after its own
// ended. Chunks stay for the life of the process unless a TPoolDrain gives them back.
// Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tabulon::platform {

// The pool's two arenas: each has free lists and chunks of its own, so that the cells built
// while a parsed job is released do not scatter into the holes the job leaves (they are read
// back in the order they were made when the workbook is saved). A block goes back to the arena
// it came from.
enum class TPoolArena { paTree, paModel };

// A block of at least aSize bytes, aligned to 8. Never null (raises std::bad_alloc).
void* PoolAllocate(TPoolArena aArena, std::size_t aSize);
// Returns a block; aSize is the size it was allocated with.
void PoolFree(TPoolArena aArena, void* aBlock, std::size_t aSize) noexcept;

// While one lives, the blocks its thread frees in chunks that had no free block when it began
// are not kept for reuse: a chunk is given back to the system as soon as its last block is
// freed. Made for releasing a large tree while other memory grows (a block freed in a chunk that
// stays in use is not reused until the process ends). One per thread at a time; a second one
// on the same thread does nothing.
class TPoolDrain {
 public:
  TPoolDrain();
  ~TPoolDrain();
  TPoolDrain(const TPoolDrain&) = delete;
  TPoolDrain& operator=(const TPoolDrain&) = delete;

  // Called for each block freed on the thread: true when the drain took it.
  bool Take(void* aBlock, std::size_t aSize);

 private:
  static constexpr std::size_t kReleased = ~std::size_t{0};
  // The slot of a chunk in an open-addressing table: (chunk, bytes still in use).
  std::pair<std::uintptr_t, std::size_t>& Slot(std::uintptr_t aChunk);
  std::vector<std::pair<std::uintptr_t, std::size_t>> fSlots;
  std::size_t fMask = 0;
};

// For measurements: bytes of chunks the pool holds, bytes of blocks handed out and not yet freed
// by all threads, and bytes allocated minus freed by the calling thread.
std::size_t PoolReservedBytes();
std::size_t PoolInUseBytes();
std::int64_t PoolInUseByThisThread();

}  // namespace tabulon::platform
