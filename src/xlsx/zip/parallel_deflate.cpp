/*
 * Write cuts the input into blocks. Submit queues each block with the last 32 KiB before it as its
 * dictionary. Drain, on the caller's thread, writes finished blocks from the front of the queue,
 * and compresses a waiting block itself when too many are queued. WorkerLoop takes waiting blocks
 * from the same queue under fLock; the block states and fStopping are the shared state, and
 * fChanged announces each change. A block's error is kept in the block and raised when it is
 * written; every failure passes through Fail.
 */
#include "xlsx/zip/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <string_view>
#include <system_error>

#include "xlsx/zip/zip_errors.h"
#include "xlsx/zip/zlib_streams.h"

namespace tabulon::zip {

namespace {

// zlib reports errors with negative codes; positive ones such as Z_STREAM_END are returned for the
// caller to test.
int CheckDeflate(int aCode) {
  if (aCode < 0) throw EZCompressionError(aCode, std::string(ZErrorMessage(aCode)));
  return aCode;
}

// Room added to the output buffer whenever deflate runs short of it.
constexpr size_t kOutputStep = 64 * 1024;

}  // namespace

// One zlib deflate stream, reset for every block it compresses.
class TParallelDeflate::TBlockCompressor {
 public:
  explicit TBlockCompressor(int aLevel) {
    CheckDeflate(deflateInit2_(&fZStream, aLevel, Z_DEFLATED, kRawDeflateWindowBits,
                               kDefaultMemLevel, Z_DEFAULT_STRATEGY, ZLIB_VERSION,
                               static_cast<int>(sizeof(z_stream))));
  }
  ~TBlockCompressor() { deflateEnd(&fZStream); }
  TBlockCompressor(const TBlockCompressor&) = delete;
  TBlockCompressor& operator=(const TBlockCompressor&) = delete;

  void Compress(TBlock& aBlock) {
    // The reset drops the previous block's history, so each block sees only its own dictionary.
    CheckDeflate(deflateReset(&fZStream));
    // The first block and DeflateOpen's text have no dictionary and start from an empty window.
    if (!aBlock.fDictionary.empty()) {
      CheckDeflate(deflateSetDictionary(&fZStream,
                                        reinterpret_cast<const Bytef*>(aBlock.fDictionary.data()),
                                        static_cast<uInt>(aBlock.fDictionary.size())));
    }
    fZStream.next_in = reinterpret_cast<Bytef*>(aBlock.fInput.data());
    fZStream.avail_in = static_cast<uInt>(aBlock.fInput.size());
    // Only the last block ends the stream; the others end with a sync flush, so the next block's
    // output can follow on a byte boundary.
    const int flush = aBlock.fLast ? Z_FINISH : Z_SYNC_FLUSH;
    std::vector<uint8_t>& out = aBlock.fOutput;
    // A reused block's vector keeps its capacity, so sizing to that capacity avoids a new
    // allocation. A fresh 262144-byte block starts at 65536 + 65536 = 131072 bytes.
    out.resize(std::max(out.capacity(), aBlock.fInput.size() / 4 + kOutputStep));
    size_t used = 0;
    for (;;) {
      // At least kOutputStep free bytes are kept before each deflate call.
      if (out.size() - used < kOutputStep) out.resize(out.size() + kOutputStep);
      fZStream.next_out = out.data() + used;
      fZStream.avail_out = static_cast<uInt>(out.size() - used);
      const int code = CheckDeflate(deflate(&fZStream, flush));
      used = out.size() - fZStream.avail_out;
      // A sync flush is complete when deflate leaves output space unused.
      if (aBlock.fLast ? code == Z_STREAM_END : fZStream.avail_out > 0) break;
    }
    // Trims to the bytes deflate produced; the capacity stays for the block's reuse.
    out.resize(used);
  }

 private:
  z_stream fZStream{};
};

TParallelDeflate::TParallelDeflate(platform::TStream& aDest, int64_t aDestPos, int aLevel)
    : fDest(aDest), fDestPos(aDestPos), fLevel(aLevel) {
  // A block to fill exists before any Write, so Write never finds fFilling empty.
  fFilling = NewBlock();
  try {
    // The thread uses this object through the captured pointer; StopWorker in the destructor joins
    // it before the members are destroyed.
    fWorker = std::thread([this] { WorkerLoop(); });
  } catch (const std::system_error&) {
    // No second thread: Drain compresses every block on the caller's thread.
  }
}

TParallelDeflate::~TParallelDeflate() {
  // Blocks still queued are freed with the object and never written.
  StopWorker();
}

std::unique_ptr<TParallelDeflate::TBlock> TParallelDeflate::NewBlock() {
  std::unique_ptr<TBlock> block;
  // A reused block keeps its buffer capacity. Every field is reset, so fError from an earlier use
  // is not raised again.
  if (fSpare.empty()) {
    block = std::make_unique<TBlock>();
    block->fInput.reserve(kBlockSize);
  } else {
    block = std::move(fSpare.back());
    fSpare.pop_back();
    block->fInput.clear();
    block->fDictionary.clear();
    block->fOutput.clear();
    block->fLast = false;
    block->fState = TBlockState::bsWaiting;
    block->fError = nullptr;
  }
  return block;
}

void TParallelDeflate::Write(const void* aBuffer, int64_t aCount) {
  // A stored failure is raised again by every later call.
  if (fFailure) std::rethrow_exception(fFailure);
  if (fFinished) throw EZCompressionError(std::string(messages::kInvalidZStreamOperation));
  try {
    const char* bytes = static_cast<const char*>(aBuffer);
    // Writing exactly 262144 bytes fills the block without submitting it. The next Write submits
    // it, or Finish submits it as the last block.
    while (aCount > 0) {
      // A full block is submitted only when more input follows, so the last one is never empty.
      if (fFilling->fInput.size() == kBlockSize) Submit(false);
      const size_t n =
          std::min<size_t>(static_cast<size_t>(aCount), kBlockSize - fFilling->fInput.size());
      fFilling->fInput.append(bytes, n);
      bytes += n;
      aCount -= static_cast<int64_t>(n);
      fTotalIn += static_cast<int64_t>(n);
    }
  } catch (...) {
    // Records the exception, stops the worker and raises it again.
    Fail();
  }
}

void TParallelDeflate::Finish() {
  if (fFailure) std::rethrow_exception(fFailure);
  if (fFinished) return;
  try {
    // Submit(true) already drains the queue to zero, so the following Drain finds nothing left to
    // do.
    Submit(true);
    Drain(0);
  } catch (...) {
    Fail();
  }
  // Reached only without failure, since Fail always raises.
  fFinished = true;
  StopWorker();
}

void TParallelDeflate::Submit(bool aLast) {
  std::unique_ptr<TBlock> block = std::move(fFilling);
  block->fLast = aLast;
  if (!aLast) {
    fFilling = NewBlock();
    const std::string_view input = block->fInput;
    // Every block submitted here is full, so the dictionary is the block's last 32768 bytes, its
    // bytes 229376 to 262143.
    fFilling->fDictionary.assign(
        input.substr(input.size() - std::min(input.size(), kDictionarySize)));
  }
  {
    // The queue is shared with the worker, so the push happens under fLock; notify_all then wakes
    // the worker for the new waiting block.
    std::lock_guard<std::mutex> lock(fLock);
    fQueue.push_back(std::move(block));
  }
  fChanged.notify_all();
  // For a non-last block the caller returns once at most six blocks are queued; the last block is
  // drained completely.
  Drain(aLast ? 0 : kMaxBlocksInFlight);
}

TParallelDeflate::TBlock* TParallelDeflate::NextWaiting(const std::unique_lock<std::mutex>& aHeld) {
  assert(aHeld.owns_lock() && aHeld.mutex() == &fLock);
  (void)aHeld;
  // Scanning from the front takes blocks in stream order.
  for (auto& block : fQueue)
    if (block->fState == TBlockState::bsWaiting) return block.get();
  return nullptr;
}

void TParallelDeflate::Drain(size_t aLimit) {
  std::unique_lock<std::mutex> lock(fLock);
  for (;;) {
    // Only the front block may be written, so output stays in stream order even when a later block
    // finishes first.
    if (!fQueue.empty() && fQueue.front()->fState == TBlockState::bsDone) {
      std::unique_ptr<TBlock> block = std::move(fQueue.front());
      fQueue.pop_front();
      // The lock is released while writing, so the worker can keep compressing; the block is
      // already out of the queue and owned here.
      lock.unlock();
      WriteOut(*block);
      fSpare.push_back(std::move(block));
      lock.lock();
      continue;
    }
    if (fQueue.size() <= aLimit) return;
    // With no worker, or the worker busy, the caller compresses the first waiting block itself
    // instead of waiting.
    if (TBlock* block = NextWaiting(lock)) {
      block->fState = TBlockState::bsCompressing;
      lock.unlock();
      CompressBlock(fOwnCompressor, *block);
      lock.lock();
      block->fState = TBlockState::bsDone;
      continue;
    }
    // No block is waiting, and the front one is being compressed by the worker; the worker's
    // notify_all after each block ends this wait.
    fChanged.wait(lock);
  }
}

void TParallelDeflate::WriteOut(TBlock& aBlock) {
  // A compression error surfaces here, in stream order, and reaches Fail through the caller of
  // Drain.
  if (aBlock.fError) std::rethrow_exception(aBlock.fError);
  // Other writers may have moved the shared destination since the last write.
  if (fDest.GetPosition() != fDestPos) fDest.SetPosition(fDestPos);
  fDest.WriteBuffer(aBlock.fOutput.data(), static_cast<int64_t>(aBlock.fOutput.size()));
  fDestPos += static_cast<int64_t>(aBlock.fOutput.size());
  fTotalOut += static_cast<int64_t>(aBlock.fOutput.size());
}

void TParallelDeflate::CompressBlock(std::unique_ptr<TBlockCompressor>& aCompressor,
                                     TBlock& aBlock) {
  try {
    // Each thread builds its compressor on first use, so a zlib init failure is kept in the block
    // like any other error.
    if (!aCompressor) aCompressor = std::make_unique<TBlockCompressor>(fLevel);
    aCompressor->Compress(aBlock);
  } catch (...) {
    aBlock.fError = std::current_exception();
  }
}

void TParallelDeflate::WorkerLoop() {
  std::unique_ptr<TBlockCompressor> compressor;
  std::unique_lock<std::mutex> lock(fLock);
  for (;;) {
    TBlock* block = nullptr;
    // The predicate stores the block it found, so no second scan is needed. A stop request wins
    // over waiting blocks.
    fChanged.wait(lock, [&] { return fStopping || (block = NextWaiting(lock)) != nullptr; });
    if (fStopping) return;
    block->fState = TBlockState::bsCompressing;
    lock.unlock();
    CompressBlock(compressor, *block);
    lock.lock();
    block->fState = TBlockState::bsDone;
    // Wakes a caller waiting in Drain for this block to be done.
    fChanged.notify_all();
  }
}

void TParallelDeflate::StopWorker() {
  {
    std::lock_guard<std::mutex> lock(fLock);
    // Setting the flag under fLock keeps the worker from missing it between its check and its
    // wait.
    fStopping = true;
  }
  fChanged.notify_all();
  // A second call, as from the destructor after Finish, finds the thread no longer joinable and
  // only sets the flag again.
  if (fWorker.joinable()) fWorker.join();
}

void TParallelDeflate::Fail() {
  // The worker is stopped before raising, so no thread touches the blocks while the exception
  // unwinds.
  fFailure = std::current_exception();
  StopWorker();
  std::rethrow_exception(fFailure);
}

std::string TParallelDeflate::DeflateOpen(std::string_view aText, int aLevel) {
  TBlock block;
  block.fInput.assign(aText);
  // One block, with no dictionary and fLast false: the output ends with a sync flush, not with the
  // stream's end.
  TBlockCompressor(aLevel).Compress(block);
  return std::string(block.fOutput.begin(), block.fOutput.end());
}

}  // namespace tabulon::zip
