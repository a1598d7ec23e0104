// Work memory for zlib streams, kept per thread between streams. A deflate state takes the same
// blocks every time (its record, window, chains, hash heads and pending buffer, about 270 KiB at
// the default settings), and a package writes one stream per part: taken from fresh memory each
// time, those blocks cost a page fault per 4 KiB touched. Blocks given back are kept for the
// next stream of the thread; what a thread still keeps is freed when it ends.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <memory>

namespace tabulon::zip {

// A block of at least aBytes (aligned as malloc's), from the thread's kept blocks when one of
// that size is there. nullptr when no memory is to be had.
void* TakeZlibBlock(std::size_t aBytes);
// Gives back a block of TakeZlibBlock (nullptr is ignored), on any thread.
void GiveZlibBlock(void* aBlock);

// Makes zlib take the stream's memory through TakeZlibBlock/GiveZlibBlock. Call before the
// stream's init call.
void UseKeptZlibMemory(z_stream& aStream);

struct TZlibBlockGiver {
  void operator()(uint8_t* aBlock) const { GiveZlibBlock(aBlock); }
};
using TZlibBuffer = std::unique_ptr<uint8_t[], TZlibBlockGiver>;

// A buffer of aBytes (not zeroed) from the kept blocks; raises std::bad_alloc without memory.
TZlibBuffer TakeZlibBuffer(std::size_t aBytes);

}  // namespace tabulon::zip
