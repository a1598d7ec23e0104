// TExporterXLSX_MemoryStreamList: a read-only stream that presents an ordered list of
// in-memory pieces, plain or zlib-deflated, as one byte sequence, for a ZIP writer that reads
// it from its position to its end. A deflated piece is inflated only while it is being read.
// The package export does not route its parts through it: the worksheet and shared-string
// writers write straight into their archive entries, which saves a second deflate and an
// inflate of every large part; the entry deflates large parts on two threads.
//
// Ownership: the list owns its pieces; the progress callback must stay valid while reading.
// Sizes are 64-bit, so a part may exceed 2 GiB (the ZIP entry itself stays below 4 GiB).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/stream.h"
#include "xlsx/zip/zlib_streams.h"

namespace tabulon::xlsx {

// Whether the package writers keep their buffered chunks deflated in memory.
inline constexpr bool kXLSXUseCompressionInMemory = true;

inline constexpr const char* kMemoryStreamListSeekMessage =
    "TExporterXLSX_MemoryStreamList supports seeking only to 0.";

// A seek or resize the part stream does not support.
class EMemoryStreamListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One piece: plain bytes or deflated bytes with the inflater open while it is read.
struct TExporterXLSX_MemoryStreamList_Item {
  std::unique_ptr<platform::TMemoryStream> DataStream;
  std::unique_ptr<platform::TMemoryStream> CompressedStream;
  std::unique_ptr<zip::TZDecompressionStream> DecompressionStream;
  int64_t Size = 0;      // plain size
  int64_t Position = 0;  // start offset in the whole
};

class TExporterXLSX_MemoryStreamList : public platform::TStream {
 public:
  // Called with (position, total) in whole mebibytes each time reading crosses a mebibyte.
  using TProgress = std::function<void(int64_t aPositionMiB, int64_t aTotalMiB)>;

  explicit TExporterXLSX_MemoryStreamList(TProgress aOnProgress = {});
  ~TExporterXLSX_MemoryStreamList() override;

  // Takes the stream; it is rewound and its size becomes the piece's size. aIndex -1 appends.
  void AddStream(std::unique_ptr<platform::TMemoryStream> aStream, int aIndex = -1);
  // Takes a stream of zlib-format data; its plain size is found by inflating it once.
  void AddCompressedStream(std::unique_ptr<platform::TMemoryStream> aStream, int aIndex = -1);
  int Count() const { return static_cast<int>(FStreams.size()); }

  int64_t Read(void* aBuffer, int64_t aCount) override;
  // Writes nothing: returns 0.
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  // Supports seeking to 0 and position queries; anything else raises EMemoryStreamListError.
  int64_t Seek(int64_t aOffset, platform::TSeekOrigin aOrigin) override;
  int64_t GetSize() override;
  void SetSize(int64_t aSize) override;  // raises

 private:
  void PrepareToRead();
  void Rewind();
  void CloseItem(TExporterXLSX_MemoryStreamList_Item& aItem);

  std::vector<std::unique_ptr<TExporterXLSX_MemoryStreamList_Item>> FStreams;
  std::vector<int64_t> FListPositions;
  int64_t FSize = 0;
  int64_t FPosition = 0;
  int FCurrentStream = 0;
  bool FMustPrepareToRead = true;
  TProgress FOnProgress;
  int64_t FLastProgressPosition = 0;
};

}  // namespace tabulon::xlsx
