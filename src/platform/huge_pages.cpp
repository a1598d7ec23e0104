#include "platform/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tabulon::platform {
namespace {

std::atomic<uintptr_t> g_advised_end{0};  // the heap below this point has been advised
std::mutex g_advise_lock;
std::atomic<bool> g_preferred{false};

uintptr_t HeapEnd() {
  return reinterpret_cast<uintptr_t>(::sbrk(0));
}

uintptr_t PageDown(uintptr_t aAddress) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  return aAddress & ~(page - 1);
}

}  // namespace

void AdviseHugePages(void* aStart, std::size_t aBytes) {
  const auto start = reinterpret_cast<uintptr_t>(aStart);
  const uintptr_t first = (start + kHugePageSize - 1) & ~(uintptr_t{kHugePageSize} - 1);
  const uintptr_t last = (start + aBytes) & ~(uintptr_t{kHugePageSize} - 1);
  if (first >= last) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void* MapAlignedRegion(std::size_t aBytes) {
  // Twice the room, then the parts before and after the aligned stretch go back.
  const std::size_t span = aBytes + kHugePageSize;
  void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePageSize - 1) & ~(uintptr_t{kHugePageSize} - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const uintptr_t tail = start + span - (aligned + aBytes);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + aBytes), tail);
  return reinterpret_cast<void*>(aligned);
}

void UnmapRegion(void* aStart, std::size_t aBytes) {
  ::munmap(aStart, aBytes);
}

void RecordHeapStart() {
  g_advised_end.store(PageDown(HeapEnd()), std::memory_order_relaxed);
}

void AdviseGrownHeap() {
  const uintptr_t end = PageDown(HeapEnd());
  if (end == g_advised_end.load(std::memory_order_relaxed)) return;
  const std::lock_guard<std::mutex> lock(g_advise_lock);
  const uintptr_t from = g_advised_end.load(std::memory_order_relaxed);
  // The break moves by whole pages, so [from, end) is mapped heap. With no start recorded (0),
  // the heap's current end is the start. A heap trimmed below `from` comes back unadvised when
  // it grows again, so the mark follows it down.
  if (from != 0 && end > from) ::madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
  g_advised_end.store(end, std::memory_order_relaxed);
}

void PreferHugePages() {
  g_preferred.store(true, std::memory_order_relaxed);
  AdviseGrownHeap();
}

bool HugePagesPreferred() {
  return g_preferred.load(std::memory_order_relaxed);
}

}  // namespace tabulon::platform
