// TParallelDeflate turns a long byte sequence into one raw deflate stream on two threads.
//
// The input is cut into blocks of kBlockSize bytes. Each block is compressed by a deflate
// stream of its own, primed with the 32 KiB before the block as its dictionary, and ended with
// a sync flush (the last block with the stream's end): a sync flush leaves the output on a byte
// boundary without ending the stream, so the blocks' outputs, concatenated in order, are one
// valid raw deflate stream, and the dictionary keeps matches across block edges as a single
// stream would find them. The bytes differ from a single stream's; their inflated bytes do not.
//
// A worker thread compresses submitted blocks while the caller goes on writing. When
// kMaxBlocksInFlight blocks are waiting, the caller compresses one itself instead of waiting, so
// both cores deflate once the text is made faster than one core deflates it. Only the calling
// thread writes to the destination, in block order, so memory stays bounded by the blocks in
// flight (input plus compressed output) and never holds the whole text.
//
// Ownership: the destination is not owned and must outlive the object. The destructor stops and
// joins the worker; output not yet written is dropped. After a failure (a zlib error, a failing
// destination) the worker is stopped at once and every later Write or Finish raises the same
// error again. Requires for Write: Finish() not yet called. Use from one thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/stream.h"

namespace tabulon::zip {

class TParallelDeflate {
 public:
  static constexpr size_t kBlockSize = 256 * 1024;
  static constexpr size_t kMaxBlocksInFlight = 6;
  static constexpr size_t kDictionarySize = 32 * 1024;

  // Writes to aDest from aDestPos on, with zlib level aLevel, raw deflate, memory level 8 and
  // the default strategy. Starts the worker; when no thread can be started, the caller
  // compresses every block itself.
  TParallelDeflate(platform::TStream& aDest, int64_t aDestPos, int aLevel);
  ~TParallelDeflate();
  TParallelDeflate(const TParallelDeflate&) = delete;
  TParallelDeflate& operator=(const TParallelDeflate&) = delete;

  void Write(const void* aBuffer, int64_t aCount);
  // Compresses and writes what is left, ending the stream; the worker is joined. Idempotent.
  void Finish();

  // The raw deflate blocks of aText ended with a sync flush, not with the stream's end: blocks
  // made apart (a TParallelDeflate's, whose first block has no dictionary) may follow them.
  static std::string DeflateOpen(std::string_view aText, int aLevel);

  bool IsFinished() const { return fFinished; }
  int64_t TotalIn() const { return fTotalIn; }
  int64_t TotalOut() const { return fTotalOut; }

 private:
  enum class TBlockState { bsWaiting, bsCompressing, bsDone };
  struct TBlock {
    std::string fInput;
    std::string fDictionary;  // the input's last kDictionarySize bytes before this block
    std::vector<uint8_t> fOutput;
    bool fLast = false;
    TBlockState fState = TBlockState::bsWaiting;
    std::exception_ptr fError;
  };
  class TBlockCompressor;

  void Submit(bool aLast);
  // Writes the finished blocks at the front; then, while more than aLimit blocks are queued,
  // compresses a waiting one or waits for the worker.
  void Drain(size_t aLimit);
  void WriteOut(TBlock& aBlock);
  std::unique_ptr<TBlock> NewBlock();
  // The first waiting block, or nullptr. `aHeld` is the caller's lock on fLock.
  TBlock* NextWaiting(const std::unique_lock<std::mutex>& aHeld);
  // Compresses with the thread's own compressor (made on first use); an error stays in the
  // block and is raised when the block is written.
  void CompressBlock(std::unique_ptr<TBlockCompressor>& aCompressor, TBlock& aBlock);
  void WorkerLoop();
  void StopWorker();
  [[noreturn]] void Fail();

  platform::TStream& fDest;
  int64_t fDestPos;
  const int fLevel;
  int64_t fTotalIn = 0;
  int64_t fTotalOut = 0;
  bool fFinished = false;
  std::exception_ptr fFailure;

  std::unique_ptr<TBlock> fFilling;                  // caller only
  std::vector<std::unique_ptr<TBlock>> fSpare;       // caller only: written blocks for reuse
  std::unique_ptr<TBlockCompressor> fOwnCompressor;  // caller only

  std::mutex fLock;
  std::condition_variable fChanged;
  std::deque<std::unique_ptr<TBlock>> fQueue;  // submitted, in stream order; guarded by fLock
  bool fStopping = false;                      // guarded by fLock
  std::thread fWorker;
};

}  // namespace tabulon::zip
