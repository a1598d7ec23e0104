// Large memory backed by 2 MiB pages where the system grants them on request (transparent huge
// pages in "madvise" mode). A fresh 4 KiB page costs one page fault on its first touch, and a run
// that fills a few hundred megabytes pays tens of thousands of them; a huge page costs one.
#pragma once

#include <cstddef>

#include "platform/run_profile.h"

namespace tabulon::platform {

inline constexpr std::size_t kHugePageSize = profile::kHugePageBytes;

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

// The one rule for huge pages: a run turns to them once it is known to be large (its job store,
// or its block pool, past the sizes of run_profile.h), and from then on the bulk memory that
// asks HugePagesPreferred() is advised as it is taken (the block pool's chunks, which advise the
// heap grown meanwhile too, and the save's large index lists). Advises the heap grown so far.
void PreferHugePages();
bool HugePagesPreferred();

}  // namespace tabulon::platform
