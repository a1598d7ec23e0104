#include "xlsx/zip/zlib_memory.h"

#include <array>
#include <cstdlib>
#include <new>

namespace tabulon::zip {
namespace {

// Each block starts with a header holding its size, so that a block given back finds its place
// without zlib telling the size; 16 bytes keep the data aligned as malloc's.
constexpr std::size_t kHeaderBytes = 16;
// A deflate stream holds five blocks and its stream object one buffer; twice that covers a
// compressing and a decompressing stream open at once.
constexpr std::size_t kKeptBlocks = 12;

// A stack: zlib frees a state's blocks in the reverse order of taking them, so the next state
// takes each block back in the role it had (the hash heads, cleared whole, stay the same pages).
struct TKeptBlocks {
  std::array<void*, kKeptBlocks> fBlocks{};  // headers, the last given on top
  std::size_t fCount = 0;
  ~TKeptBlocks() {
    for (std::size_t i = 0; i < fCount; ++i)
      std::free(fBlocks[i]);
  }
};

std::size_t& SizeOf(void* aHeader) {
  return *static_cast<std::size_t*>(aHeader);
}

// The thread's kept blocks. The pointer outlives the object: a stream freed by another thread
// local's destructor, after this one's, frees its blocks directly.
thread_local TKeptBlocks* t_kept = nullptr;
thread_local bool t_kept_gone = false;

TKeptBlocks* Kept() {
  if (t_kept == nullptr && !t_kept_gone) {
    static thread_local struct TOwner {
      TKeptBlocks fBlocks;
      TOwner() { t_kept = &fBlocks; }
      ~TOwner() {
        t_kept = nullptr;
        t_kept_gone = true;
      }
    } owner;
  }
  return t_kept;
}

voidpf ZlibAlloc(voidpf, uInt aItems, uInt aSize) {
  return TakeZlibBlock(static_cast<std::size_t>(aItems) * aSize);
}

void ZlibFree(voidpf, voidpf aAddress) {
  GiveZlibBlock(aAddress);
}

}  // namespace

void* TakeZlibBlock(std::size_t aBytes) {
  if (TKeptBlocks* kept = Kept()) {
    for (std::size_t i = kept->fCount; i-- > 0;) {
      void* header = kept->fBlocks[i];
      if (SizeOf(header) != aBytes) continue;
      for (std::size_t j = i + 1; j < kept->fCount; ++j)
        kept->fBlocks[j - 1] = kept->fBlocks[j];
      --kept->fCount;
      return static_cast<char*>(header) + kHeaderBytes;
    }
  }
  void* header = std::malloc(kHeaderBytes + aBytes);
  if (header == nullptr) return nullptr;
  SizeOf(header) = aBytes;
  return static_cast<char*>(header) + kHeaderBytes;
}

void GiveZlibBlock(void* aBlock) {
  if (aBlock == nullptr) return;
  void* header = static_cast<char*>(aBlock) - kHeaderBytes;
  TKeptBlocks* kept = Kept();
  if (kept == nullptr || kept->fCount == kKeptBlocks) {
    std::free(header);
    return;
  }
  kept->fBlocks[kept->fCount++] = header;
}

void UseKeptZlibMemory(z_stream& aStream) {
  aStream.zalloc = ZlibAlloc;
  aStream.zfree = ZlibFree;
  aStream.opaque = nullptr;
}

TZlibBuffer TakeZlibBuffer(std::size_t aBytes) {
  void* block = TakeZlibBlock(aBytes);
  if (block == nullptr) throw std::bad_alloc();
  return TZlibBuffer(static_cast<uint8_t*>(block));
}

}  // namespace tabulon::zip
