/*
 * Feeds each written chunk to a TParallelDeflate whose destination is an in-memory list of blocks,
 * and meanwhile sums the CRC-32 and length of the plain input. After Finish, Part hands out views
 * of those blocks together with the two sums. The held-bytes stream answers only position queries,
 * which is all the deflater's repositioning check asks of it.
 */
#include "xlsx/zip/deflated_part.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "xlsx/zip/zip_errors.h"
#include "xlsx/zip/zlib_streams.h"

namespace tabulon::zip {

// fBytes is declared before fDeflate, so it already exists when the deflater takes a reference to
// it. fDeflate is destroyed first, which stops its worker before the blocks go. Destination
// position 0 matches the held bytes' empty start, so the deflater never asks to reposition.
TDeflatedPartStream::TDeflatedPartStream()
    : fDeflate(std::make_unique<TParallelDeflate>(fBytes, 0,
                                                  ZLibLevel(TZCompressionLevel::zcDefault))) {}

TDeflatedPartStream::~TDeflatedPartStream() = default;

int64_t TDeflatedPartStream::Read(void*, int64_t) {
  return 0;
}

int64_t TDeflatedPartStream::Write(const void* aBuffer, int64_t aCount) {
  if (aCount <= 0) return 0;
  fDeflate->Write(aBuffer, aCount);
  // The CRC covers the plain bytes in call order; a chunk whose deflate raised is not counted.
  fCrc32 = UpdateCrc32(fCrc32, aBuffer, aCount);
  fPlainSize += aCount;
  return aCount;
}

namespace {

// A stream that only grows answers where it stands, and nothing else.
int64_t PositionAtEnd(int64_t aOffset, platform::TSeekOrigin aOrigin, int64_t aSize) {
  // Offset 0 from the current position or the end reads the position. An absolute seek to the
  // current end is a no-op: with size 500, soBeginning with 500 returns 500. Any other seek
  // raises.
  if (aOffset == 0 && aOrigin != platform::TSeekOrigin::soBeginning) return aSize;
  if (aOrigin == platform::TSeekOrigin::soBeginning && aOffset == aSize) return aSize;
  throw EZCompressionError(std::string(messages::kExtSeekNotAvailable));
}

// Below the size from which the C heap maps a block apart, so that blocks reuse freed heap room.
constexpr size_t kHeldBlockBytes = (size_t{1} << 20) - 64;

}  // namespace

int64_t TDeflatedPartStream::Seek(int64_t aOffset, platform::TSeekOrigin aOrigin) {
  return PositionAtEnd(aOffset, aOrigin, fPlainSize);
}

void TDeflatedPartStream::SetSize(int64_t) {
  throw EZCompressionError(std::string(messages::kExtSeekNotAvailable));
}

void TDeflatedPartStream::Finish() {
  fDeflate->Finish();
}

TDeflatedPart TDeflatedPartStream::Part() const {
  assert(fDeflate->IsFinished());
  return {fBytes.Pieces(), fCrc32, fPlainSize};
}

int64_t TDeflatedPartStream::THeldBytes::Write(const void* aBuffer, int64_t aCount) {
  const auto* bytes = static_cast<const char*>(aBuffer);
  for (auto left = static_cast<size_t>(std::max<int64_t>(aCount, 0)); left > 0;) {
    // A new block is added when there is none yet or the last one is full. Writing 1,500,000 bytes
    // into an empty stream fills one block of 1,048,512 bytes and puts 451,488 into a second.
    if (fBlocks.empty() || fLastUsed == kHeldBlockBytes) {
      // Block contents start uninitialised; Pieces exposes only the filled prefix of each block.
      fBlocks.push_back(std::make_unique_for_overwrite<char[]>(kHeldBlockBytes));
      fLastUsed = 0;
    }
    const size_t n = std::min(left, kHeldBlockBytes - fLastUsed);
    std::memcpy(fBlocks.back().get() + fLastUsed, bytes, n);
    fLastUsed += n;
    bytes += n;
    left -= n;
  }
  fSize += std::max<int64_t>(aCount, 0);
  return aCount;
}

int64_t TDeflatedPartStream::THeldBytes::Seek(int64_t aOffset, platform::TSeekOrigin aOrigin) {
  return PositionAtEnd(aOffset, aOrigin, fSize);
}

void TDeflatedPartStream::THeldBytes::SetSize(int64_t) {
  throw EZCompressionError(std::string(messages::kExtSeekNotAvailable));
}

std::vector<std::string_view> TDeflatedPartStream::THeldBytes::Pieces() const {
  std::vector<std::string_view> pieces;
  // Every block but the last is full, so only the last one is cut to fLastUsed.
  for (size_t i = 0; i < fBlocks.size(); ++i)
    pieces.emplace_back(fBlocks[i].get(), i + 1 < fBlocks.size() ? kHeldBlockBytes : fLastUsed);
  return pieces;
}

}  // namespace tabulon::zip
