// A process-wide pool of small fixed-size blocks for the objects a big sheet holds by the
// million (cells and rows): blocks carry no allocation header, and freed blocks are reused by
// later allocations of the same size. Memory taken from the system is kept for reuse for the
// life of the process. Thread-safe.
#pragma once

#include <cstddef>

namespace tabulon::workbook {

// Blocks of up to this many bytes come from the pool; larger ones from the global heap.
inline constexpr std::size_t kPoolMaxBlockSize = 256;

void* PoolAllocate(std::size_t aSize);
void PoolFree(void* aBlock, std::size_t aSize);

// Bytes the pool has taken from the system so far, and bytes of blocks handed out and not yet
// freed (for the benchmarks).
std::size_t PoolReservedBytes();
std::size_t PoolInUseBytes();

}  // namespace tabulon::workbook
