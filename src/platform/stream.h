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

  // Reads up to `count` bytes; returns the number read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes `count` bytes; returns the number written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; returns the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t GetSize();
  // Cuts or extends the stream; the position is kept unless it lies past the new end.
  virtual void SetSize(int64_t size) = 0;

  int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  // Reads or writes exactly `count` bytes; raises EReadError / EWriteError otherwise.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  void WriteBuffer(std::string_view bytes) {
    WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }

  // Copies `count` bytes (all remaining when count <= 0) from `source`'s position.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A file opened for one use; closed by the destructor.
class TFileStream : public TStream {
 public:
  // fmCreateNew creates a file that must not exist yet.
  enum class Mode { fmCreate, fmCreateNew, fmOpenRead, fmOpenReadWrite };
  // Raises EFCreateError (fmCreate, fmCreateNew) or EFOpenError.
  TFileStream(const std::string& path, Mode mode);
  ~TFileStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;

  // Flushes the file's data to the disk (fsync); raises EWriteError.
  void Flush();
  // Closes the file now; raises EWriteError when closing fails. Idempotent.
  void Close();
  const std::string& FileName() const { return path_; }
  // The errno value of the last operation on the file that failed, 0 when none has: a writer
  // above may turn the file's failure into one of its own.
  int ErrorCode() const { return error_code_; }

 private:
  // Keeps the current errno value and raises E for the file.
  template <typename E>
  [[noreturn]] void Fail(const char* action);

  std::string path_;
  int fd_ = -1;
  int error_code_ = 0;
};

// A growable in-memory stream.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t size) override;

  void Clear();
  const uint8_t* Memory() const { return data_.data(); }
  std::string_view View() const {
    return {reinterpret_cast<const char*>(data_.data()), data_.size()};
  }
  std::string ToString() const { return std::string(View()); }
  std::vector<uint8_t>& Bytes() { return data_; }

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

}  // namespace tabulon::platform
