/*
 * Implements the shared stream helpers, a file stream over a POSIX descriptor and a growable
 * memory stream. The base helpers (GetSize, ReadBuffer, WriteBuffer, CopyFrom) call only the
 * virtual Read, Write and Seek, so they work on any stream. TFileStream retries calls interrupted
 * by a signal (EINTR). It keeps its own copy of the offset, so asking for the position needs no
 * system call, and it marks that copy unknown (-1) after a failed call. Its errno is recorded
 * before it raises. TMemoryStream lets its position lie past the data, and a write there grows the
 * vector.
 */
#include "platform/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace tabulon::platform {

// Finds the size by seeking to the end and then back to the saved position. Streams that override
// GetSize, such as the memory and counting streams, skip the three seeks.
int64_t TStream::GetSize() {
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

// A short read is continued from where it stopped. A read that returns 0 or less before `aCount`
// bytes are in raises, so a truncated source never passes for complete data.
void TStream::ReadBuffer(void* aBuffer, int64_t aCount) {
  auto* p = static_cast<uint8_t*>(aBuffer);
  while (aCount > 0) {
    const int64_t n = Read(p, aCount);
    if (n <= 0) throw EReadError("Stream read error");
    p += n;
    aCount -= n;
  }
}

void TStream::WriteBuffer(const void* aBuffer, int64_t aCount) {
  // A single Write call must take every byte. A count of 0 or less writes nothing and never
  // raises.
  if (aCount > 0 && Write(aBuffer, aCount) != aCount) throw EWriteError("Stream write error");
}

// Copies in 64 KiB chunks. For example, with `aCount` 100000 it reads 65536 bytes and then 34464.
// If the source ends after 50000 bytes, EReadError is raised. With `aCount` <= 0, the source's end
// simply ends the copy, and the number of bytes copied so far is returned.
int64_t TStream::CopyFrom(TStream& aSource, int64_t aCount) {
  const bool all = aCount <= 0;
  int64_t copied = 0;
  std::vector<uint8_t> buf(65536);
  for (;;) {
    int64_t want = static_cast<int64_t>(buf.size());
    if (!all) want = std::min(want, aCount - copied);
    if (want <= 0) break;
    const int64_t n = aSource.Read(buf.data(), want);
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
void TFileStream::Fail(const char* aCtion) {
  // Saved before raising, so that ErrorCode still reports the failure after the exception has been
  // caught.
  fErrorCode = errno;
  RaiseWithErrno<E>(aCtion, fPath);
}

// Each mode maps to one set of open() flags, and O_CLOEXEC keeps the descriptor out of child
// processes. fmCreate truncates an existing file. fmCreateNew fails with EEXIST when the name is
// taken, and TTemporaryFile retries with a new name on exactly that error.
TFileStream::TFileStream(const std::string& aPath, TMode aMode) : fPath(aPath) {
  switch (aMode) {
    case TMode::fmCreate:
      fD = ::open(aPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fD < 0) RaiseWithErrno<EFCreateError>("Cannot create file", aPath);
      break;
    case TMode::fmCreateNew:
      fD = ::open(aPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fD < 0) RaiseWithErrno<EFCreateError>("Cannot create file", aPath);
      break;
    case TMode::fmOpenRead:
      fD = ::open(aPath.c_str(), O_RDONLY | O_CLOEXEC);
      if (fD < 0) RaiseWithErrno<EFOpenError>("Cannot open file", aPath);
      break;
    case TMode::fmOpenReadWrite:
      fD = ::open(aPath.c_str(), O_RDWR | O_CLOEXEC);
      if (fD < 0) RaiseWithErrno<EFOpenError>("Cannot open file", aPath);
      break;
  }
}

TFileStream::~TFileStream() {
  if (fD >= 0) ::close(fD);
}

int64_t TFileStream::Read(void* aBuffer, int64_t aCount) {
  for (;;) {
    // A read interrupted by a signal (EINTR) is retried. Any other failure leaves the offset
    // unknown.
    const ssize_t n = ::read(fD, aBuffer, static_cast<size_t>(aCount));
    if (n >= 0) {
      // The kept position advances only while it is known. A -1 stays -1 until a Seek that goes
      // through lseek.
      if (fPosition >= 0) fPosition += n;
      return n;
    }
    if (errno != EINTR) {
      fPosition = -1;
      Fail<EReadError>("Cannot read file");
    }
  }
}

// Loops because write() may accept fewer bytes than asked. An interrupted call goes on with the
// bytes still unwritten, so a normal return always equals `aCount`.
int64_t TFileStream::Write(const void* aBuffer, int64_t aCount) {
  const auto* p = static_cast<const uint8_t*>(aBuffer);
  int64_t done = 0;
  while (done < aCount) {
    const ssize_t n = ::write(fD, p + done, static_cast<size_t>(aCount - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fPosition = -1;
      Fail<EWriteError>("Cannot write file");
    }
    done += n;
  }
  if (fPosition >= 0) fPosition += done;
  return done;
}

int64_t TFileStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
  // The writers above ask for the position often; the kept one spares a system call each time.
  if (aOrigin == TSeekOrigin::soCurrent && aOffset == 0 && fPosition >= 0 && fD >= 0) {
    return fPosition;
  }
  const int whence = aOrigin == TSeekOrigin::soBeginning ? SEEK_SET
                     : aOrigin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                         : SEEK_END;
  // A successful lseek refreshes fPosition, which also makes an unknown (-1) position known again.
  const off_t r = ::lseek(fD, aOffset, whence);
  if (r < 0) {
    fPosition = -1;
    Fail<EStreamError>("Cannot seek in file");
  }
  fPosition = r;
  return r;
}

void TFileStream::SetSize(int64_t aSize) {
  // The position is read before truncating because ftruncate does not move the offset. A position
  // past the new end is then pulled back to it, as the base class promises.
  const int64_t pos = GetPosition();
  if (::ftruncate(fD, aSize) != 0) Fail<EWriteError>("Cannot resize file");
  if (pos > aSize) Seek(aSize, TSeekOrigin::soBeginning);
}

void TFileStream::Flush() {
  // Does nothing once the stream is closed.
  if (fD >= 0 && ::fsync(fD) != 0) Fail<EWriteError>("Cannot flush file");
}

void TFileStream::Close() {
  if (fD < 0) return;
  const int fd = fD;
  // Cleared before close(), so that neither the destructor nor a second Close touches the
  // descriptor again, even when this close fails.
  fD = -1;
  if (::close(fd) != 0) Fail<EWriteError>("Cannot close file");
}

int64_t TMemoryStream::Read(void* aBuffer, int64_t aCount) {
  const int64_t size = GetSize();
  // Returns 0 at or past the end. For example, with size 10, position 7 and a count of 5, it
  // copies 3 bytes and the position becomes 10.
  if (aCount <= 0 || fPosition >= size) return 0;
  const int64_t n = std::min(aCount, size - fPosition);
  std::memcpy(aBuffer, fData.data() + fPosition, static_cast<size_t>(n));
  fPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* aBuffer, int64_t aCount) {
  if (aCount <= 0) return 0;
  const int64_t end = fPosition + aCount;
  // A write that ends past the data grows the vector, and resize zero-fills any gap between the
  // old end and the position. The capacity at least doubles, so many small appends cost amortized
  // linear time.
  if (end > GetSize()) {
    if (static_cast<size_t>(end) > fData.capacity())
      fData.reserve(std::max<size_t>(static_cast<size_t>(end), fData.capacity() * 2));
    fData.resize(static_cast<size_t>(end));
  }
  std::memcpy(fData.data() + fPosition, aBuffer, static_cast<size_t>(aCount));
  fPosition = end;
  return aCount;
}

int64_t TMemoryStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
  int64_t base = aOrigin == TSeekOrigin::soBeginning ? 0
                 : aOrigin == TSeekOrigin::soCurrent ? fPosition
                                                     : GetSize();
  // A negative target is clamped to 0. A position past the end is allowed, and the next Write
  // fills the gap.
  fPosition = std::max<int64_t>(0, base + aOffset);
  return fPosition;
}

void TMemoryStream::SetSize(int64_t aSize) {
  // A negative size empties the stream. A position past the new end is pulled back to it.
  fData.resize(static_cast<size_t>(std::max<int64_t>(0, aSize)));
  if (fPosition > aSize) fPosition = aSize;
}

void TMemoryStream::Clear() {
  fData.clear();
  fPosition = 0;
}

}  // namespace tabulon::platform
