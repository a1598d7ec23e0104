/*
 * Implements the deflate and inflate streams, the level and strategy mapping and the CRC helper.
 * Both streams share TCustomZStream's 64 KiB work buffer and keep FStreamPos, their own place in
 * the other stream, and go back to it before each transfer, so other code may move that stream in
 * between. Compression deflates into the buffer, writes it out each time it fills and finishes in
 * Close(). Decompression refills the buffer from the source, inflates straight into the caller's
 * memory and counts fPosition for seeks. Negative zlib results become exceptions through Check.
 */
#include "xlsx/zip/zlib_streams.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "xlsx/zip/zip_errors.h"

namespace tabulon::zip {

using platform::TSeekOrigin;
using platform::TStream;

namespace {

// Raises the error of a negative zlib result; passes the others through.
template <class TError>
int Check(int aCode) {
  // Only negative codes raise; positive results such as Z_STREAM_END or Z_NEED_DICT come back for
  // the caller to handle.
  if (aCode < 0) throw TError(aCode, std::string(ZErrorMessage(aCode)));
  return aCode;
}

// The stream version string passed to the init calls: the one of the zlib headers in use.
const char* const kZLibVersion = ZLIB_VERSION;

}  // namespace

uint32_t UpdateCrc32(uint32_t aCrc, const void* aBytes, int64_t aCount) {
  const auto* bytes = static_cast<const Bytef*>(aBytes);
  uLong crc = aCrc;
  for (int64_t done = 0; done < aCount;) {
    // crc32 takes a uInt length, so the bytes go in slices of at most 2^30; 3 GiB takes three
    // calls. A count of zero or less returns aCrc unchanged.
    const uInt n = static_cast<uInt>(std::min<int64_t>(aCount - done, 1 << 30));
    crc = crc32(crc, bytes + done, n);
    done += n;
  }
  return static_cast<uint32_t>(crc);
}

int ZLibLevel(TZCompressionLevel aLevel) {
  switch (aLevel) {
    case TZCompressionLevel::zcNone:
      return 0;
    case TZCompressionLevel::zcFastest:
      return 1;
    case TZCompressionLevel::zcDefault:
      return Z_DEFAULT_COMPRESSION;
    case TZCompressionLevel::zcMax:
      return 9;
    default:
      // The numbered levels follow zcMax in the enum: zcLevel6 is index 9, and 9 - 4 + 1 gives
      // zlib level 6.
      return static_cast<int>(aLevel) - static_cast<int>(TZCompressionLevel::zcLevel1) + 1;
  }
}

int ZLibStrategy(TZStrategy aStrategy) {
  // The enumerators are in zlib's order: 0 Z_DEFAULT_STRATEGY, 1 Z_FILTERED, 2 Z_HUFFMAN_ONLY, 3
  // Z_RLE, 4 Z_FIXED.
  return static_cast<int>(aStrategy);
}

TCustomZStream::TCustomZStream(TStream& aStream)
    : FStream(aStream),
      FStreamStartPos(aStream.GetPosition()),
      FStreamPos(FStreamStartPos),
      FBuffer(TakeZlibBuffer(kBufferSize)) {
  // This runs before the derived constructors' init calls, as it must, so that zlib's state comes
  // from the thread's kept blocks.
  UseKeptZlibMemory(FZStream);
}

// ---- TZCompressionStream ----

TZCompressionStream::TZCompressionStream(TStream& aDest, TZCompressionLevel aCompressionLevel)
    : TCustomZStream(aDest) {
  // The output window starts as the whole buffer; Write and Close reset it after each flush.
  FZStream.next_out = FBuffer.get();
  FZStream.avail_out = kBufferSize;
  Check<EZCompressionError>(deflateInit_(&FZStream, ZLibLevel(aCompressionLevel), kZLibVersion,
                                         static_cast<int>(sizeof(z_stream))));
}

TZCompressionStream::TZCompressionStream(TStream& aDest, TZCompressionLevel aCompressionLevel,
                                         int aWindowBits, int aMemLevel, TZStrategy aStrategy)
    : TCustomZStream(aDest) {
  FZStream.next_out = FBuffer.get();
  FZStream.avail_out = kBufferSize;
  Check<EZCompressionError>(deflateInit2_(&FZStream, ZLibLevel(aCompressionLevel), Z_DEFLATED,
                                          aWindowBits, aMemLevel, ZLibStrategy(aStrategy),
                                          kZLibVersion, static_cast<int>(sizeof(z_stream))));
}

TZCompressionStream::~TZCompressionStream() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; Close() was the place to see the failure.
  }
}

void TZCompressionStream::WriteOutput(int64_t aCount) {
  if (aCount <= 0) return;
  // Other writers may have moved the shared destination since the last write.
  if (FStream.GetPosition() != FStreamPos) FStream.SetPosition(FStreamPos);
  FStream.WriteBuffer(FBuffer.get(), aCount);
  FStreamPos += aCount;
}

int64_t TZCompressionStream::Read(void*, int64_t) {
  throw EZCompressionError(std::string(messages::kInvalidZStreamOperation));
}

int64_t TZCompressionStream::Write(const void* aBuffer, int64_t aCount) {
  // A zero or negative count returns 0 before the open check, so it is accepted even after
  // Close().
  if (aCount <= 0) return 0;
  if (!FStreamOpen) throw EZCompressionError(std::string(messages::kInvalidZStreamOperation));
  const auto* input = static_cast<const Bytef*>(aBuffer);
  int64_t remaining = aCount;
  while (remaining > 0) {
    // zlib counts input in 32 bits per call.
    const uInt chunk = static_cast<uInt>(std::min<int64_t>(remaining, 1 << 30));
    FZStream.next_in = const_cast<Bytef*>(input);
    FZStream.avail_in = chunk;
    while (FZStream.avail_in > 0) {
      // With Z_NO_FLUSH deflate may take input without giving output; only a full buffer is
      // written here, and the rest waits for Close().
      Check<EZCompressionError>(deflate(&FZStream, Z_NO_FLUSH));
      if (FZStream.avail_out == 0) {
        WriteOutput(kBufferSize);
        FZStream.next_out = FBuffer.get();
        FZStream.avail_out = kBufferSize;
        Progress();
      }
    }
    input += chunk;
    remaining -= chunk;
  }
  // The stream keeps no pointer to the caller's buffer once Write returns.
  FZStream.next_in = nullptr;
  return aCount;
}

int64_t TZCompressionStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
  // Seek(0, soCurrent) and Seek(0, soEnd) report the bytes written so far, since the uncompressed
  // size is the input count.
  if (aOffset == 0 && aOrigin != TSeekOrigin::soBeginning) return TotalIn();
  if (aOrigin == TSeekOrigin::soBeginning && aOffset == TotalIn()) return TotalIn();
  throw EZCompressionError(std::string(messages::kInvalidZStreamOperation));
}

void TZCompressionStream::SetSize(int64_t) {
  throw EZCompressionError(std::string(messages::kInvalidZStreamOperation));
}

void TZCompressionStream::Close() {
  if (!FStreamOpen) return;
  // Marked closed before finishing, so that a failure below is not retried by a later Close() or
  // the destructor.
  FStreamOpen = false;
  try {
    FZStream.next_in = nullptr;
    FZStream.avail_in = 0;
    // Each pass that does not reach Z_STREAM_END writes out what deflate put into the buffer and
    // hands it the whole buffer again.
    while (Check<EZCompressionError>(deflate(&FZStream, Z_FINISH)) != Z_STREAM_END) {
      WriteOutput(kBufferSize - FZStream.avail_out);
      FZStream.next_out = FBuffer.get();
      FZStream.avail_out = kBufferSize;
    }
    // The last, usually partial, buffer: kBufferSize - avail_out bytes.
    WriteOutput(kBufferSize - FZStream.avail_out);
  } catch (...) {
    deflateEnd(&FZStream);
    throw;
  }
  deflateEnd(&FZStream);
}

int64_t TZCompressionStream::TotalOut() const {
  // total_out counts all the compressed data only after Z_FINISH has run.
  if (FStreamOpen) throw EZLibError(std::string(messages::kCloseStreamFirst));
  return static_cast<int64_t>(FZStream.total_out);
}

// ---- TZDecompressionStream ----

TZDecompressionStream::TZDecompressionStream(TStream& aSource, int64_t aUncompressedSize)
    : TCustomZStream(aSource), fSize(aUncompressedSize) {
  Check<EZDecompressionError>(
      inflateInit_(&FZStream, kZLibVersion, static_cast<int>(sizeof(z_stream))));
}

TZDecompressionStream::TZDecompressionStream(TStream& aSource, int aWindowBits,
                                             int64_t aUncompressedSize)
    : TCustomZStream(aSource), fSize(aUncompressedSize) {
  Check<EZDecompressionError>(
      inflateInit2_(&FZStream, aWindowBits, kZLibVersion, static_cast<int>(sizeof(z_stream))));
}

TZDecompressionStream::~TZDecompressionStream() {
  inflateEnd(&FZStream);
}

int64_t TZDecompressionStream::Read(void* aBuffer, int64_t aCount) {
  // After the end marker every further Read returns 0 until a restart.
  if (aCount <= 0 || fStreamEnded) return 0;
  auto* output = static_cast<Bytef*>(aBuffer);
  int64_t done = 0;
  while (done < aCount && !fStreamEnded) {
    bool source_empty = false;
    if (FZStream.avail_in == 0) {
      if (FStream.GetPosition() != FStreamPos) FStream.SetPosition(FStreamPos);
      const int64_t got = FStream.Read(FBuffer.get(), kBufferSize);
      // Only a read that brought nothing may turn Z_BUF_ERROR into a truncation error below.
      source_empty = got <= 0;
      if (got > 0) {
        FStreamPos += got;
        FZStream.next_in = FBuffer.get();
        FZStream.avail_in = static_cast<uInt>(got);
      }
    }
    // avail_out is 32 bits, so one inflate call fills at most 2^30 bytes of the request.
    const uInt want = static_cast<uInt>(std::min<int64_t>(aCount - done, 1 << 30));
    FZStream.next_out = output + done;
    FZStream.avail_out = want;
    int code = inflate(&FZStream, Z_NO_FLUSH);
    // No dictionary is ever supplied, so a stream asking for one is treated as corrupt.
    if (code == Z_NEED_DICT) code = Z_DATA_ERROR;
    // No progress without input: the compressed data ends before its end marker.
    if (code == Z_BUF_ERROR && !source_empty) code = Z_OK;
    Check<EZDecompressionError>(code);
    // Bytes produced are what inflate took off the output window.
    done += want - FZStream.avail_out;
    if (code == Z_STREAM_END) {
      fStreamEnded = true;
      // Leave the source right behind the compressed data.
      FStreamPos -= FZStream.avail_in;
      FStream.SetPosition(FStreamPos);
      // Input after the end marker is not part of this stream and is dropped.
      FZStream.avail_in = 0;
    }
  }
  fPosition += done;
  return done;
}

int64_t TZDecompressionStream::Write(const void*, int64_t) {
  throw EZDecompressionError(std::string(messages::kInvalidZStreamOperation));
}

void TZDecompressionStream::SetSize(int64_t) {
  throw EZDecompressionError(std::string(messages::kInvalidZStreamOperation));
}

void TZDecompressionStream::Restart() {
  // inflateReset keeps the allocated state, so a restart takes no new memory.
  Check<EZDecompressionError>(inflateReset(&FZStream));
  // Buffered input is discarded, so the next Read refills from the start position.
  FZStream.avail_in = 0;
  FStreamPos = FStreamStartPos;
  FStream.SetPosition(FStreamPos);
  fPosition = 0;
  fStreamEnded = false;
}

void TZDecompressionStream::SkipForward(int64_t aCount) {
  char scratch[8192];
  while (aCount > 0) {
    const int64_t got = Read(scratch, std::min<int64_t>(aCount, sizeof scratch));
    // A return of 0 means the end of the data: seeking past the end stops there, and Seek reports
    // the smaller fPosition.
    if (got == 0) break;
    aCount -= got;
  }
}

int64_t TZDecompressionStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
  switch (aOrigin) {
    case TSeekOrigin::soBeginning:
      if (aOffset == 0) {
        Restart();
      } else {
        // A backward seek restarts and decompresses up to the target again.
        if (aOffset < fPosition) Restart();
        SkipForward(aOffset - fPosition);
      }
      break;
    case TSeekOrigin::soCurrent:
      // The data cannot be decompressed backwards from the current position.
      if (aOffset < 0) throw EZDecompressionError(std::string(messages::kInvalidZStreamOperation));
      SkipForward(aOffset);
      break;
    case TSeekOrigin::soEnd:
      if (aOffset != 0) throw EZDecompressionError(std::string(messages::kInvalidZStreamOperation));
      // SkipForward stops at the end marker; this loop goes on in 1 MiB steps until it is reached.
      while (!fStreamEnded)
        SkipForward(1 << 20);
      break;
  }
  return fPosition;
}

int64_t TZDecompressionStream::GetSize() {
  // An unknown size is found by inflating to the end and seeking back; for a reader at 100 bytes,
  // that means inflating all of it, restarting and inflating 100 bytes again.
  if (fSize < 0) {
    const int64_t at = fPosition;
    fSize = Seek(0, TSeekOrigin::soEnd);
    Seek(at, TSeekOrigin::soBeginning);
  }
  return fSize;
}

}  // namespace tabulon::zip
