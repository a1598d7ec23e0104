#include "xlsx/zip/deflated_part.h"

#include <cassert>
#include <string>

#include "xlsx/zip/zip_errors.h"
#include "xlsx/zip/zlib_streams.h"

namespace tabulon::zip {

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
  fCrc32 = UpdateCrc32(fCrc32, aBuffer, aCount);
  fPlainSize += aCount;
  return aCount;
}

int64_t TDeflatedPartStream::Seek(int64_t aOffset, platform::TSeekOrigin aOrigin) {
  if (aOffset == 0 && aOrigin != platform::TSeekOrigin::soBeginning) return fPlainSize;
  if (aOrigin == platform::TSeekOrigin::soBeginning && aOffset == fPlainSize) return fPlainSize;
  throw EZCompressionError(std::string(messages::kExtSeekNotAvailable));
}

void TDeflatedPartStream::SetSize(int64_t) {
  throw EZCompressionError(std::string(messages::kExtSeekNotAvailable));
}

void TDeflatedPartStream::Finish() {
  fDeflate->Finish();
}

TDeflatedPart TDeflatedPartStream::Part() const {
  assert(fDeflate->IsFinished());
  return {fBytes.View(), fCrc32, fPlainSize};
}

}  // namespace tabulon::zip
