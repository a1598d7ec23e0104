// Byte streams: one small interface (read, write, seek, size) with a file stream and a memory
// stream behind it. The ZIP writer, the compression streams and the part stream take a
// TStream&, so everything can run in memory in tests. A stream given to a writer is not owned
// by it unless the writer says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon::platform {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to `aCount` bytes; returns the number read (0 at the end).
  virtual int64_t Read(void* aBuffer, int64_t aCount) = 0;
  // Writes `aCount` bytes; returns the number written.
  virtual int64_t Write(const void* aBuffer, int64_t aCount) = 0;
  // Moves the position; returns the new position.
  virtual int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) = 0;
  virtual int64_t GetSize();
  // Cuts or extends the stream; the position is kept unless it lies past the new end.
  virtual void SetSize(int64_t aSize) = 0;

  int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t aPosition) { Seek(aPosition, TSeekOrigin::soBeginning); }

  // Reads or writes exactly `aCount` bytes; raises EReadError / EWriteError otherwise.
  void ReadBuffer(void* aBuffer, int64_t aCount);
  void WriteBuffer(const void* aBuffer, int64_t aCount);
  void WriteBuffer(std::string_view aBytes) {
    WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
  }

  // Copies `aCount` bytes (all remaining when count <= 0) from `aSource`'s position.
  int64_t CopyFrom(TStream& aSource, int64_t aCount);
};

// A file opened for one use; closed by the destructor.
class TFileStream : public TStream {
 public:
  // fmCreateNew creates a file that must not exist yet.
  enum class TMode { fmCreate, fmCreateNew, fmOpenRead, fmOpenReadWrite };
  // Raises EFCreateError (fmCreate, fmCreateNew) or EFOpenError.
  TFileStream(const std::string& aPath, TMode aMode);
  ~TFileStream() override;

  int64_t Read(void* aBuffer, int64_t aCount) override;
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
  void SetSize(int64_t aSize) override;

  // Flushes the file's data to the disk (fsync); raises EWriteError.
  void Flush();
  // Closes the file now; raises EWriteError when closing fails. Idempotent.
  void Close();
  const std::string& FileName() const { return fPath; }
  // The errno value of the last operation on the file that failed, 0 when none has: a writer
  // above may turn the file's failure into one of its own.
  int ErrorCode() const { return fErrorCode; }

 private:
  // Keeps the current errno value and raises E for the file.
  template <typename E>
  [[noreturn]] void Fail(const char* aCtion);

  std::string fPath;
  int fD = -1;
  int fErrorCode = 0;
  int64_t fPosition = 0;  // the file's offset as this object moved it; -1 when not known
};

// A growable in-memory stream.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  int64_t Read(void* aBuffer, int64_t aCount) override;
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
  int64_t GetSize() override { return static_cast<int64_t>(fData.size()); }
  void SetSize(int64_t aSize) override;

  void Clear();
  const uint8_t* Memory() const { return fData.data(); }
  std::string_view View() const {
    return {reinterpret_cast<const char*>(fData.data()), fData.size()};
  }
  std::string ToString() const { return std::string(View()); }
  std::vector<uint8_t>& Bytes() { return fData; }

 private:
  std::vector<uint8_t> fData;
  int64_t fPosition = 0;
};

// A stream that discards what is written and keeps only its position and size: measures a
// writer's output, or lets an output pass sizes no memory could hold.
class TCountingStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t aCount) override {
    fPosition += aCount;
    if (fPosition > fSize) fSize = fPosition;
    return aCount;
  }
  int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override {
    if (aOrigin == TSeekOrigin::soBeginning) fPosition = aOffset;
    if (aOrigin == TSeekOrigin::soCurrent) fPosition += aOffset;
    if (aOrigin == TSeekOrigin::soEnd) fPosition = fSize + aOffset;
    return fPosition;
  }
  int64_t GetSize() override { return fSize; }
  void SetSize(int64_t aSize) override { fSize = aSize; }

 private:
  int64_t fPosition = 0;
  int64_t fSize = 0;
};

}  // namespace tabulon::platform
