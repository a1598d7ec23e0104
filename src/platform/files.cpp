/*
 * Wraps POSIX file calls for the platform layer, turning failures into its exceptions with the
 * errno value kept. Locked appends run OpenForAppend, then Lock, then writes, then a close that
 * releases the lock. AppendToFile and TExclusiveFileLock reuse that same Lock, so both follow one
 * waiting policy. The path helpers only work on strings, except ResolveCaseInsensitive, which
 * reads the folder.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <utility>

#include "platform/errors.h"
#include "platform/text.h"

namespace tabulon::platform {
namespace {

// Writes all bytes to a file descriptor; false on failure.
bool WriteAll(int aFd, std::string_view aBytes) {
  const char* p = aBytes.data();
  size_t left = aBytes.size();
  // write() may take only part of the bytes, so the loop goes on from where it stopped; an
  // interrupted call is simply repeated.
  while (left > 0) {
    ssize_t n = ::write(aFd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool FileExists(const std::string& aPath) {
  struct stat st;
  // stat follows symbolic links, so a link to a file counts as a file.
  return !aPath.empty() && ::stat(aPath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<uint64_t> ExistingFileSize(const std::string& aPath) {
  struct stat st;
  if (aPath.empty() || ::stat(aPath.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

bool IsNonRegularFile(const std::string& aPath) {
  struct stat st;
  return !aPath.empty() && ::stat(aPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& aPath) {
  struct stat st;
  return !aPath.empty() && ::stat(aPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceFolders(const std::string& aPath, int* aErrorCode) {
  // Cleared first, so a caller reading it after success finds 0.
  if (aErrorCode) *aErrorCode = 0;
  if (aPath.empty()) {
    if (aErrorCode) *aErrorCode = ENOENT;
    return false;
  }
  std::string p = aPath;
  // Trailing separators are dropped but a lone "/" is kept: "a/b/" becomes "a/b".
  while (p.size() > 1 && p.back() == '/')
    p.pop_back();
  if (FolderExists(p)) return true;
  const size_t slash = p.find_last_of('/');
  // Parents are created first by recursion: "a/b/c" makes "a", then "a/b", then "a/b/c". The slash
  // > 0 test stops at "/x" so that "" is never tried.
  if (slash != std::string::npos && slash > 0 && !ForceFolders(p.substr(0, slash), aErrorCode))
    return false;
  if (::mkdir(p.c_str(), 0777) == 0) return true;
  const int code = errno;
  // EEXIST is accepted only when a folder now stands there, for instance one made by another
  // process since the check; a file at the path still fails.
  if (code == EEXIST && FolderExists(p)) return true;
  if (aErrorCode) *aErrorCode = code;
  return false;
}

std::string ReadWholeFile(const std::string& aPath) {
  int fd = ::open(aPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseWithErrno<EFOpenError>("Cannot open file", aPath);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close(), which may overwrite it.
      const int code = errno;
      ::close(fd);
      throw EReadError("Cannot read file \"" + aPath + "\". " + std::strerror(code), code);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

void WriteWholeFile(const std::string& aPath, std::string_view aBytes) {
  int fd = ::open(aPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) RaiseWithErrno<EFCreateError>("Cannot create file", aPath);
  // The write's errno is taken before close(), and a failing close is reported only when the write
  // had succeeded.
  int code = WriteAll(fd, aBytes) ? 0 : errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0)
    throw EWriteError("Cannot write file \"" + aPath + "\". " + std::strerror(code), code);
}

namespace {

// Opens for appending; -1 when the file cannot be opened. Read access lets the holder look at
// the file's last bytes; a file it may only write is still appended to.
int OpenForAppend(const std::string& aPath) {
  constexpr int kFlags = O_CREAT | O_APPEND | O_CLOEXEC;
  int fd = ::open(aPath.c_str(), O_RDWR | kFlags, 0666);
  // A file the process may only write is opened write-only, so the append still goes ahead.
  if (fd < 0 && errno == EACCES) fd = ::open(aPath.c_str(), O_WRONLY | kFlags, 0666);
  return fd;
}

// Takes the exclusive lock, waiting at most aLockWait; false when it is still held by then. A
// file system without locks (ENOLCK, EINVAL) still takes the bytes: each write() on a file
// opened for appending lands at its end in one piece.
bool Lock(int aFd, TLockedAppendFile::TLockWait aLockWait) {
  using std::chrono::milliseconds;
  // Without a wait the lock is taken blocking, with retries on EINTR; any other error falls
  // through to true.
  if (!aLockWait) {
    while (::flock(aFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    return true;
  }
  // Polled: flock() has no timeout, and no thread or timer signal may outlive the call.
  const auto deadline = std::chrono::steady_clock::now() + *aLockWait;
  milliseconds pause(1);
  for (;;) {
    if (::flock(aFd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    // Any error other than a held lock, such as ENOLCK, counts as locked, so the bytes are written
    // without the lock.
    if (errno != EWOULDBLOCK) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, milliseconds(10));
  }
}

// The open and locked file; -1 when it cannot be opened. Raises ELockTimeout.
int OpenLocked(const std::string& aPath, TLockedAppendFile::TLockWait aLockWait) {
  const int fd = OpenForAppend(aPath);
  if (fd < 0) return -1;
  if (!Lock(fd, aLockWait)) {
    ::close(fd);
    // No system call failed here, so the message and code are built from EWOULDBLOCK.
    throw ELockTimeout("Cannot lock file \"" + aPath + "\". " + std::strerror(EWOULDBLOCK),
                       EWOULDBLOCK);
  }
  return fd;
}

}  // namespace

TLockedAppendFile::TLockedAppendFile(const std::string& aPath, TLockWait aLockWait) : fPath(aPath) {
  fFd = OpenLocked(aPath, aLockWait);
  // A -1 comes straight from open(), so errno still holds its cause.
  if (fFd < 0) RaiseWithErrno<EFOpenError>("Cannot open file", aPath);
}

std::optional<TLockedAppendFile> TLockedAppendFile::TryOpen(const std::string& aPath,
                                                            TLockWait aLockWait) {
  const int fd = OpenLocked(aPath, aLockWait);
  if (fd < 0) return std::nullopt;
  // The private default constructor lets TryOpen fill the fields without raising.
  TLockedAppendFile file;
  file.fPath = aPath;
  file.fFd = fd;
  return file;
}

TLockedAppendFile::~TLockedAppendFile() {
  if (fFd >= 0) ::close(fFd);
}

TLockedAppendFile::TLockedAppendFile(TLockedAppendFile&& aOther) noexcept
    : fPath(std::move(aOther.fPath)), fFd(std::exchange(aOther.fFd, -1)) {}

TLockedAppendFile& TLockedAppendFile::operator=(TLockedAppendFile&& aOther) noexcept {
  if (this != &aOther) {
    // Closing the current descriptor releases its lock before the other file is taken over.
    if (fFd >= 0) ::close(fFd);
    fPath = std::move(aOther.fPath);
    fFd = std::exchange(aOther.fFd, -1);
  }
  return *this;
}

bool TLockedAppendFile::EmptyOrEndsWith(std::string_view aEnd) const {
  assert(fFd >= 0);
  struct stat st;
  // A file that cannot be inspected, or an empty one, counts as a match.
  if (::fstat(fFd, &st) != 0 || st.st_size == 0) return true;
  if (static_cast<uint64_t>(st.st_size) < aEnd.size()) return false;
  std::string last(aEnd.size(), '\0');
  const off_t at = st.st_size - static_cast<off_t>(aEnd.size());
  ssize_t n;
  while ((n = ::pread(fFd, last.data(), last.size(), at)) < 0 && errno == EINTR) {
  }
  // A failed or short read also gives true, which is the case for a file opened write-only.
  if (n != static_cast<ssize_t>(last.size())) return true;
  return last == aEnd;
}

void TLockedAppendFile::Write(std::string_view aBytes) {
  assert(fFd >= 0);
  if (!WriteAll(fFd, aBytes)) RaiseWithErrno<EWriteError>("Cannot write file", fPath);
}

void TLockedAppendFile::Close() {
  // fFd becomes -1 before the result is checked, so the destructor never closes it a second time.
  if (::close(std::exchange(fFd, -1)) != 0) RaiseWithErrno<EWriteError>("Cannot write file", fPath);
}

void AppendToFile(const std::string& aPath, std::string_view aBytes) {
  TLockedAppendFile file(aPath);
  file.Write(aBytes);
  file.Close();
}

void AppendToFile(const std::string& aPath, std::initializer_list<std::string_view> aPieces) {
  // The total is summed first so that one allocation holds all pieces, and they reach the file in
  // a single write under the lock.
  size_t size = 0;
  for (const std::string_view piece : aPieces)
    size += piece.size();
  std::string bytes;
  bytes.reserve(size);
  for (const std::string_view piece : aPieces)
    bytes.append(piece);
  AppendToFile(aPath, bytes);
}

std::string ExtractFilePath(const std::string& aPath) {
  const size_t slash = aPath.find_last_of('/');
  return slash == std::string::npos ? std::string() : aPath.substr(0, slash + 1);
}

std::string ExtractFileDir(const std::string& aPath) {
  const size_t slash = aPath.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  // "/x" gives "/" rather than "", and "c.txt" gives "".
  return slash == 0 ? std::string("/") : aPath.substr(0, slash);
}

std::string ExtractFileName(const std::string& aPath) {
  const size_t slash = aPath.find_last_of('/');
  return slash == std::string::npos ? aPath : aPath.substr(slash + 1);
}

std::string BackslashesToSlashes(std::string_view aPath) {
  std::string out(aPath);
  for (auto& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string ResolveCaseInsensitive(const std::string& aFolder, const std::string& aName) {
  const std::string exact = aFolder + aName;
  struct stat st;
  // The exact name is tried first, so the folder is scanned only when it is missing.
  if (::stat(exact.c_str(), &st) == 0) return exact;
  // closedir runs on every return; an empty folder string means the current folder.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(aFolder.empty() ? "." : aFolder.c_str()),
                                          ::closedir);
  if (!dir) return exact;
  const std::string wanted = AsciiLower(aName);
  while (dirent* entry = ::readdir(dir.get())) {
    // Entries come in readdir order, so "first" means the first that readdir returns; only ASCII
    // letters are folded.
    if (AsciiLower(entry->d_name) == wanted) return aFolder + entry->d_name;
  }
  return exact;
}

bool FileModifiedTime(const std::string& aPath, TLocalDateTime& aModified) {
  struct stat st;
  if (stat(aPath.c_str(), &st) != 0) return false;
  // st_mtime holds whole seconds, so the milliseconds are 0.
  return LocalTimeOf(st.st_mtime, 0, aModified);
}

void RenameFile(const std::string& aFrom, const std::string& aTo) {
  // The message names the target path, not the source.
  if (::rename(aFrom.c_str(), aTo.c_str()) != 0)
    RaiseWithErrno<EFCreateError>("Cannot create file", aTo);
}

bool DeleteFile(const std::string& aPath, int* aErrorCode) {
  const bool removed = ::unlink(aPath.c_str()) == 0;
  if (aErrorCode) *aErrorCode = removed ? 0 : errno;
  return removed;
}

void SyncFolder(const std::string& aPath) {
  // An empty path stands for the current folder; the result of fsync is ignored.
  int fd = ::open(aPath.empty() ? "." : aPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

TExclusiveFileLock::TExclusiveFileLock(const std::string& aPath,
                                       std::chrono::milliseconds aLockWait) {
  // Never waits to open: a FIFO or device at the path is no file to agree on.
  const int fd = ::open(aPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // A zero wait tries the lock once: when it is held, the deadline has already passed and Lock
  // gives false.
  if (fd < 0) return;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !Lock(fd, aLockWait)) {
    ::close(fd);
    return;
  }
  // fFd is set only once the lock is held, so Held() reports exactly that.
  fFd = fd;
}

TExclusiveFileLock::~TExclusiveFileLock() {
  if (fFd >= 0) ::close(fFd);
}

TExclusiveFileLock::TExclusiveFileLock(TExclusiveFileLock&& aOther) noexcept
    : fFd(std::exchange(aOther.fFd, -1)) {}

}  // namespace tabulon::platform
