// The block pool behind cells, texts and rows: no block is ever handed out twice while in use,
// whichever thread allocates, frees or ends.
#include "workbook/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace tabulon::workbook {
namespace {

struct TBlock {
  unsigned char* fAddress;
  std::size_t fSize;
  unsigned char fMark;
};

TBlock Take(std::size_t aSize, unsigned char aMark) {
  auto* address = static_cast<unsigned char*>(PoolAllocate(aSize));
  std::memset(address, aMark, aSize);
  return {address, aSize, aMark};
}

// Every byte of every live block still holds its own mark: no two live blocks overlap.
void ExpectIntact(const std::vector<TBlock>& aBlocks) {
  for (const TBlock& b : aBlocks) {
    for (std::size_t i = 0; i < b.fSize; ++i)
      ASSERT_EQ(b.fAddress[i], b.fMark) << "block of " << b.fSize << " bytes, byte " << i;
  }
}

TEST(BlockPoolTest, LiveBlocksOfEverySizeNeverOverlap) {
  std::vector<TBlock> blocks;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t size = 1; size <= kPoolMaxBlockSize + 8; size += 7) {
      for (int k = 0; k < 200; ++k)
        blocks.push_back(Take(size, static_cast<unsigned char>(blocks.size() * 31 + 1)));
    }
    ExpectIntact(blocks);
    // Free every other block and take new ones: they come from the freed blocks.
    std::vector<TBlock> kept;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (i % 2 == 0) {
        PoolFree(blocks[i].fAddress, blocks[i].fSize);
      } else {
        kept.push_back(blocks[i]);
      }
    }
    blocks = kept;
  }
  ExpectIntact(blocks);
  for (const TBlock& b : blocks)
    PoolFree(b.fAddress, b.fSize);
}

// Blocks made on one thread are freed on another, threads end holding free blocks, and later
// threads take those blocks again: still never two owners of one block.
TEST(BlockPoolTest, BlocksCrossThreadsAndOutliveThem) {
  std::vector<TBlock> survivors;
  for (int round = 0; round < 20; ++round) {
    std::vector<TBlock> made;
    std::thread maker([&made, round] {
      for (int k = 0; k < 2000; ++k)
        made.push_back(Take(8 + (k % 9) * 8, static_cast<unsigned char>(round * 7 + k)));
    });
    maker.join();
    std::vector<TBlock> freed_later;
    std::thread freer([&made, &freed_later] {
      for (std::size_t i = 0; i < made.size(); ++i) {
        if (i % 3 == 0) {
          freed_later.push_back(made[i]);
        } else {
          PoolFree(made[i].fAddress, made[i].fSize);
        }
      }
      // This thread ends with its free lists full; its blocks go to the next takers.
    });
    freer.join();
    std::thread taker([&survivors, round] {
      for (int k = 0; k < 1500; ++k)
        survivors.push_back(Take(8 + (k % 9) * 8, static_cast<unsigned char>(round * 13 + k)));
    });
    taker.join();
    std::vector<TBlock> live = survivors;
    live.insert(live.end(), freed_later.begin(), freed_later.end());
    ExpectIntact(live);
    for (const TBlock& b : freed_later)
      PoolFree(b.fAddress, b.fSize);
  }
  ExpectIntact(survivors);
  for (const TBlock& b : survivors)
    PoolFree(b.fAddress, b.fSize);
}

}  // namespace
}  // namespace tabulon::workbook
