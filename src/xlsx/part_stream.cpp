/*
 * Implements the read-only stream that joins its pieces end to end. Pieces are appended or
 * inserted with their plain sizes. PrepareToRead turns those sizes into start offsets on the first
 * Read, Seek or GetSize after a change. Read walks the pieces in order from FCurrentStream,
 * inflating a deflated piece on demand and closing each piece once it is used up. Seek can only
 * rewind to the start or report positions, so a reader goes from front to back, possibly several
 * times.
 */
#include "xlsx/part_stream.h"

#include <algorithm>
#include <string>

namespace tabulon::xlsx {

using platform::TSeekOrigin;

namespace {
constexpr int64_t kMebibyte = 1 << 20;
}

TExporterXLSX_MemoryStreamList::TExporterXLSX_MemoryStreamList(TProgress aOnProgress)
    : FOnProgress(std::move(aOnProgress)) {}

TExporterXLSX_MemoryStreamList::~TExporterXLSX_MemoryStreamList() = default;

void TExporterXLSX_MemoryStreamList::AddStream(std::unique_ptr<platform::TMemoryStream> aStream,
                                               int aIndex) {
  auto item = std::make_unique<TExporterXLSX_MemoryStreamList_Item>();
  aStream->SetPosition(0);
  item->Size = aStream->GetSize();
  item->DataStream = std::move(aStream);
  // A negative or too large aIndex appends. With three pieces, aIndex 1 puts the new piece second
  // and aIndex 3 puts it last.
  const auto at = aIndex < 0 || aIndex >= Count() ? FStreams.end() : FStreams.begin() + aIndex;
  FStreams.insert(at, std::move(item));
  FMustPrepareToRead = true;
}

void TExporterXLSX_MemoryStreamList::AddCompressedStream(
    std::unique_ptr<platform::TMemoryStream> aStream, int aIndex) {
  auto item = std::make_unique<TExporterXLSX_MemoryStreamList_Item>();
  aStream->SetPosition(0);
  {
    // The inflater is scoped so that it is gone before the stream is rewound again and handed to
    // the item.
    zip::TZDecompressionStream measure(*aStream);
    item->Size = measure.GetSize();
  }
  aStream->SetPosition(0);
  item->CompressedStream = std::move(aStream);
  const auto at = aIndex < 0 || aIndex >= Count() ? FStreams.end() : FStreams.begin() + aIndex;
  FStreams.insert(at, std::move(item));
  FMustPrepareToRead = true;
}

void TExporterXLSX_MemoryStreamList::PrepareToRead() {
  FListPositions.clear();
  int64_t position = 0;
  // Offsets are running sums: pieces of 10, 0 and 5 bytes start at 0, 10 and 10, and FSize becomes
  // 15.
  for (auto& item : FStreams) {
    item->Position = position;
    FListPositions.push_back(position);
    position += item->Size;
  }
  FSize = position;
  FMustPrepareToRead = false;
}

void TExporterXLSX_MemoryStreamList::CloseItem(TExporterXLSX_MemoryStreamList_Item& aItem) {
  aItem.DecompressionStream.reset();
  // Rewinding the source streams lets a later pass, after a Seek to 0, read each piece from its
  // first byte again.
  if (aItem.DataStream) aItem.DataStream->SetPosition(0);
  if (aItem.CompressedStream) aItem.CompressedStream->SetPosition(0);
}

void TExporterXLSX_MemoryStreamList::Rewind() {
  for (auto& item : FStreams)
    CloseItem(*item);
  FCurrentStream = 0;
  FPosition = 0;
  FLastProgressPosition = 0;
}

int64_t TExporterXLSX_MemoryStreamList::Read(void* aBuffer, int64_t aCount) {
  if (FMustPrepareToRead) PrepareToRead();
  if (FPosition < 0 || aCount < 0 || FPosition >= FSize) return 0;
  auto* out = static_cast<char*>(aBuffer);
  const int64_t wanted = std::min(aCount, FSize - FPosition);
  int64_t done = 0;
  while (done < wanted && FCurrentStream < Count()) {
    TExporterXLSX_MemoryStreamList_Item& item = *FStreams[FCurrentStream];
    const int64_t item_left = item.Position + item.Size - FPosition;
    // An item that has already been passed, or that has size 0, is closed and skipped without
    // reading.
    if (item_left <= 0) {
      CloseItem(item);
      ++FCurrentStream;
      continue;
    }
    platform::TStream* source = item.DataStream.get();
    if (item.CompressedStream) {
      if (!item.DecompressionStream) {
        // The inflater is created only when reading first reaches this piece, is given the piece's
        // plain size, and lives until CloseItem.
        item.DecompressionStream =
            std::make_unique<zip::TZDecompressionStream>(*item.CompressedStream, item.Size);
      }
      source = item.DecompressionStream.get();
    }
    const int64_t n = std::min(wanted - done, item_left);
    source->ReadBuffer(out + done, n);
    done += n;
    FPosition += n;
    if (n == item_left) {
      CloseItem(item);
      ++FCurrentStream;
    }
  }
  // The callback fires only when the mebibyte count grows. From 1000000 to 1100000 bytes the count
  // goes from 0 to 1, so the callback is called with (1, FSize / 1048576).
  if (FOnProgress && FPosition / kMebibyte > FLastProgressPosition / kMebibyte) {
    FOnProgress(FPosition / kMebibyte, FSize / kMebibyte);
  }
  FLastProgressPosition = FPosition;
  return done;
}

int64_t TExporterXLSX_MemoryStreamList::Write(const void*, int64_t) {
  return 0;
}

int64_t TExporterXLSX_MemoryStreamList::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
  if (FMustPrepareToRead) PrepareToRead();
  if (aOffset == 0) {
    switch (aOrigin) {
      case TSeekOrigin::soBeginning:
        Rewind();
        return 0;
      case TSeekOrigin::soEnd:
        return FSize;
      case TSeekOrigin::soCurrent:
        return FPosition;
    }
  }
  if (aOrigin == TSeekOrigin::soBeginning || aOffset == FPosition) return FPosition;
  // Any request not answered above raises.
  throw EMemoryStreamListError(kMemoryStreamListSeekMessage);
}

int64_t TExporterXLSX_MemoryStreamList::GetSize() {
  if (FMustPrepareToRead) PrepareToRead();
  return FSize;
}

void TExporterXLSX_MemoryStreamList::SetSize(int64_t) {
  throw EMemoryStreamListError(kMemoryStreamListSeekMessage);
}

}  // namespace tabulon::xlsx
