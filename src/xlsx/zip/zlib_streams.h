// Streams over zlib: TZCompressionStream deflates everything written to it into a destination
// stream, TZDecompressionStream inflates a source stream as it is read. Both keep a reference
// to the other stream (never owned): it must outlive them. The ZIP entries use raw deflate
// (window bits -15); in-memory buffers of the package writer use the zlib format.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/stream.h"
#include "xlsx/zip/zlib_memory.h"

namespace tabulon::zip {

enum class TZCompressionLevel {
  zcNone,
  zcFastest,
  zcDefault,
  zcMax,
  zcLevel1,
  zcLevel2,
  zcLevel3,
  zcLevel4,
  zcLevel5,
  zcLevel6,
  zcLevel7,
  zcLevel8,
  zcLevel9
};

enum class TZStrategy { zsDefault, zsFiltered, zsHuffman, zsRLE, zsFixed };

// zlib's level for a TZCompressionLevel (zcDefault gives Z_DEFAULT_COMPRESSION).
int ZLibLevel(TZCompressionLevel aLevel);
// zlib's strategy for a TZStrategy.
int ZLibStrategy(TZStrategy aStrategy);

// The CRC-32 aCrc continued over aCount bytes (any count; zlib takes at most 4 GiB a call).
uint32_t UpdateCrc32(uint32_t aCrc, const void* aBytes, int64_t aCount);

// Raw deflate settings of the ZIP entries.
inline constexpr int kRawDeflateWindowBits = -15;
inline constexpr int kDefaultMemLevel = 8;

// Shared state of the zlib streams: the other stream, where in it this object works next, the
// zlib record and a 64 KiB work buffer. zlib's memory and the buffer are kept for the thread's
// next stream (zlib_memory.h).
class TCustomZStream : public platform::TStream {
 public:
  static constexpr int kBufferSize = 65536;

  // Called each time a full work buffer has been passed on.
  void SetOnProgress(std::function<void()> aOnProgress) { FOnProgress = std::move(aOnProgress); }

 protected:
  explicit TCustomZStream(platform::TStream& aStream);
  void Progress() {
    if (FOnProgress) FOnProgress();
  }

  platform::TStream& FStream;
  int64_t FStreamStartPos;
  int64_t FStreamPos;
  bool FStreamOpen = true;
  std::function<void()> FOnProgress;
  z_stream FZStream{};
  TZlibBuffer FBuffer;  // not zeroed: zlib and the reads fill it
};

// Write-only deflate stream. Close() (or the destructor) finishes the compressed data.
// Requires for every Write: Close() not yet called.
class TZCompressionStream : public TCustomZStream {
 public:
  // zlib format (2-byte header, Adler-32 trailer).
  TZCompressionStream(platform::TStream& aDest,
                      TZCompressionLevel aCompressionLevel = TZCompressionLevel::zcDefault);
  // deflateInit2 with the given window bits (-15 for raw deflate), memory level and strategy.
  TZCompressionStream(platform::TStream& aDest, TZCompressionLevel aCompressionLevel,
                      int aWindowBits, int aMemLevel, TZStrategy aStrategy);
  // Closes the stream when still open; a failure there is swallowed (call Close() to see it).
  ~TZCompressionStream() override;

  int64_t Read(void* aBuffer, int64_t aCount) override;  // raises
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  // Answers position queries only (offset 0 from current or end, or offset = TotalIn() from
  // the beginning) with TotalIn(); anything else raises.
  int64_t Seek(int64_t aOffset, platform::TSeekOrigin aOrigin) override;
  int64_t GetSize() override { return TotalIn(); }
  void SetSize(int64_t aSize) override;  // raises

  // Finishes the deflate data and writes it out; idempotent. deflateEnd runs in every case.
  void Close();
  bool IsOpen() const { return FStreamOpen; }
  // Bytes given to the stream.
  int64_t TotalIn() const { return static_cast<int64_t>(FZStream.total_in); }
  // Compressed bytes produced; raises EZLibError before Close().
  int64_t TotalOut() const;

 private:
  void WriteOutput(int64_t aCount);
};

// Read-only inflate stream over a source positioned at compressed data.
class TZDecompressionStream : public TCustomZStream {
 public:
  // zlib format. aUncompressedSize < 0: found on first GetSize() by decompressing.
  explicit TZDecompressionStream(platform::TStream& aSource, int64_t aUncompressedSize = -1);
  // inflateInit2 with the given window bits.
  TZDecompressionStream(platform::TStream& aSource, int aWindowBits, int64_t aUncompressedSize);
  ~TZDecompressionStream() override;

  // Inflates up to aCount bytes; at the end of the compressed data the source is left right
  // behind it. Raises EZDecompressionError on corrupt or truncated data.
  int64_t Read(void* aBuffer, int64_t aCount) override;
  int64_t Write(const void* aBuffer, int64_t aCount) override;  // raises
  // Seek(0, soBeginning) restarts; forward seeks decompress and discard; Seek(0, soEnd) goes to
  // the end. Backward seeks from the current position and non-zero seeks from the end raise.
  int64_t Seek(int64_t aOffset, platform::TSeekOrigin aOrigin) override;
  int64_t GetSize() override;
  void SetSize(int64_t aSize) override;  // raises

 private:
  void Restart();
  void SkipForward(int64_t aCount);

  int64_t fPosition = 0;
  int64_t fSize;
  bool fStreamEnded = false;
};

}  // namespace tabulon::zip
