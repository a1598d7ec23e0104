#include "platform/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace tabulon::platform {

int64_t TStream::GetSize() {
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int64_t n = Read(p, count);
    if (n <= 0) throw EReadError("Stream read error");
    p += n;
    count -= n;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  const bool all = count <= 0;
  int64_t copied = 0;
  std::vector<uint8_t> buf(65536);
  for (;;) {
    int64_t want = static_cast<int64_t>(buf.size());
    if (!all) want = std::min(want, count - copied);
    if (want <= 0) break;
    const int64_t n = source.Read(buf.data(), want);
    if (n <= 0) {
      if (!all) throw EReadError("Stream read error");
      break;
    }
    WriteBuffer(buf.data(), n);
    copied += n;
  }
  return copied;
}

template <typename E>
void TFileStream::Fail(const char* action) {
  error_code_ = errno;
  RaiseWithErrno<E>(action, path_);
}

TFileStream::TFileStream(const std::string& path, Mode mode) : path_(path) {
  switch (mode) {
    case Mode::fmCreate:
      fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd_ < 0) RaiseWithErrno<EFCreateError>("Cannot create file", path);
      break;
    case Mode::fmCreateNew:
      fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0) RaiseWithErrno<EFCreateError>("Cannot create file", path);
      break;
    case Mode::fmOpenRead:
      fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) RaiseWithErrno<EFOpenError>("Cannot open file", path);
      break;
    case Mode::fmOpenReadWrite:
      fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd_ < 0) RaiseWithErrno<EFOpenError>("Cannot open file", path);
      break;
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(count));
    if (n >= 0) return n;
    if (errno != EINTR) Fail<EReadError>("Cannot read file");
  }
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail<EWriteError>("Cannot write file");
    }
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const off_t r = ::lseek(fd_, offset, whence);
  if (r < 0) Fail<EStreamError>("Cannot seek in file");
  return r;
}

void TFileStream::SetSize(int64_t size) {
  const int64_t pos = GetPosition();
  if (::ftruncate(fd_, size) != 0) Fail<EWriteError>("Cannot resize file");
  if (pos > size) Seek(size, TSeekOrigin::soBeginning);
}

void TFileStream::Flush() {
  if (fd_ >= 0 && ::fsync(fd_) != 0) Fail<EWriteError>("Cannot flush file");
}

void TFileStream::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail<EWriteError>("Cannot close file");
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = GetSize();
  if (count <= 0 || position_ >= size) return 0;
  const int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = position_ + count;
  if (end > GetSize()) {
    if (static_cast<size_t>(end) > data_.capacity())
      data_.reserve(std::max<size_t>(static_cast<size_t>(end), data_.capacity() * 2));
    data_.resize(static_cast<size_t>(end));
  }
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? position_
                                                    : GetSize();
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  if (position_ > size) position_ = size;
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

}  // namespace tabulon::platform
