// Large memory backed by 2 MiB pages where the system grants them on request (transparent huge
// pages in "madvise" mode). A fresh 4 KiB page costs one page fault on its first touch, and a run
// that fills a few hundred megabytes pays tens of thousands of them; a huge page costs one.
#pragma once

#include <cstddef>

namespace tabulon::platform {

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Asks for huge pages over [aStart, aStart + aBytes). Only 2 MiB-aligned stretches that lie
// wholly in the range and are still untouched change; touched pages keep their size. A system
// without the feature ignores the request.
void AdviseHugePages(void* aStart, std::size_t aBytes);

// A fresh region of aBytes (a multiple of kHugePageSize) aligned to kHugePageSize, mapped apart
// from the heap; nullptr when the system has no room. Release it with UnmapRegion.
void* MapAlignedRegion(std::size_t aBytes);
void UnmapRegion(void* aStart, std::size_t aBytes);

// Asks for huge pages over the part of the heap that has grown since the previous call (or since
// RecordHeapStart). Cheap when the heap has not grown. Thread-safe.
void AdviseGrownHeap();

// Notes where the heap ends now: AdviseGrownHeap leaves the heap below this point alone.
void RecordHeapStart();

// For a run known to fill tens of megabytes: the bulk memory that asks HugePagesPreferred() (the
// parsed values, the cell pool, which advises the heap as it takes chunks) is backed by huge
// pages from its first byte, not only once it has grown past a threshold. Advises the heap
// grown so far.
void PreferHugePages();
bool HugePagesPreferred();

}  // namespace tabulon::platform
