// TDeflatedPartStream: a write-only stream that deflates what it is given into memory, on two
// threads for a long text (TParallelDeflate), and keeps the CRC-32 and size of the plain bytes:
// the larger part of an entry made before the entry can be written, because what comes first
// in it is known only at the end (TOZipExtCompressionStream::WriteJoined puts it after).
//
// Its first block is deflated without a dictionary, so that any deflated blocks may come before
// it; Finish ends the deflate stream. Use from one thread; the stream must outlive Part's view.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/stream.h"
#include "xlsx/zip/parallel_deflate.h"
#include "xlsx/zip/zip_archive.h"

namespace tabulon::zip {

class TDeflatedPartStream : public platform::TStream {
 public:
  TDeflatedPartStream();
  ~TDeflatedPartStream() override;

  int64_t Read(void* aBuffer, int64_t aCount) override;  // returns 0
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  // Answers position queries (the plain bytes taken) only; anything else raises.
  int64_t Seek(int64_t aOffset, platform::TSeekOrigin aOrigin) override;
  void SetSize(int64_t aSize) override;  // raises

  // Ends the deflate stream. Requires: before Part, once.
  void Finish();
  // The deflated bytes with the CRC-32 and size of what they hold. Requires: Finish.
  TDeflatedPart Part() const;

 private:
  // The deflated bytes, kept in blocks that never move: a part of tens of megabytes is neither
  // copied nor faulted in twice as a growing buffer would be.
  class THeldBytes : public platform::TStream {
   public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* aBuffer, int64_t aCount) override;
    int64_t Seek(int64_t aOffset, platform::TSeekOrigin aOrigin) override;
    void SetSize(int64_t aSize) override;  // raises
    std::vector<std::string_view> Pieces() const;

   private:
    std::vector<std::unique_ptr<char[]>> fBlocks;
    size_t fLastUsed = 0;  // bytes used of the last block
    int64_t fSize = 0;
  };

  THeldBytes fBytes;
  std::unique_ptr<TParallelDeflate> fDeflate;
  uint32_t fCrc32 = 0;
  int64_t fPlainSize = 0;
};

}  // namespace tabulon::zip
