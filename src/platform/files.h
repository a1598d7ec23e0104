// Files and folders. Paths are UTF-8 byte strings with '/' as separator.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tabulon::platform {

bool FileExists(const std::string& aPath);
// The size of the file at the path when it exists (as FileExists), in one look at the file.
std::optional<uint64_t> ExistingFileSize(const std::string& aPath);
bool FolderExists(const std::string& aPath);
// True when something other than a regular file (a folder, a FIFO, a device, a socket) is found
// at the path, symbolic links followed.
bool IsNonRegularFile(const std::string& aPath);

// The local date and time of the file's last modification; false when it cannot be read.
bool FileModifiedTime(const std::string& aPath, TLocalDateTime& aModified);

// Creates the folder with all missing parents; true when it exists afterwards. On failure
// `aErrorCode`, when given, receives the errno value of the step that failed.
bool ForceFolders(const std::string& aPath, int* aErrorCode = nullptr);

// The whole content of a file; raises EFOpenError / EReadError.
std::string ReadWholeFile(const std::string& aPath);

// Creates or truncates the file and writes `bytes`; raises EFCreateError / EWriteError.
void WriteWholeFile(const std::string& aPath, std::string_view aBytes);

// A file opened for appending (created when missing) and held under an exclusive flock() until
// it is closed: whatever one holder writes stands together in the file, since every append of
// this layer takes the same lock. Movable, not copyable; the destructor closes without raising.
class TLockedAppendFile {
 public:
  // How long opening waits for the lock while another holder keeps it; nullopt: as long as it
  // is held.
  using TLockWait = std::optional<std::chrono::milliseconds>;

  // Opens the file and waits for the lock; raises EFOpenError, or ELockTimeout when the lock is
  // still held once aLockWait has passed. On a file system that cannot lock, the file is
  // written without the lock.
  explicit TLockedAppendFile(const std::string& aPath, TLockWait aLockWait = std::nullopt);
  // As the constructor, but gives nullopt where it would raise EFOpenError.
  static std::optional<TLockedAppendFile> TryOpen(const std::string& aPath,
                                                  TLockWait aLockWait = std::nullopt);
  ~TLockedAppendFile();
  TLockedAppendFile(TLockedAppendFile&& aOther) noexcept;
  TLockedAppendFile& operator=(TLockedAppendFile&& aOther) noexcept;
  TLockedAppendFile(const TLockedAppendFile&) = delete;
  TLockedAppendFile& operator=(const TLockedAppendFile&) = delete;

  // True when the file is empty or its last bytes are aEnd, found with one read of them (as
  // they stand under the lock); also true when they cannot be read (a file that may only be
  // written). Only before Close().
  bool EmptyOrEndsWith(std::string_view aEnd) const;
  // Appends all bytes; raises EWriteError. Only before Close().
  void Write(std::string_view aBytes);
  // Closes the file, which releases the lock; raises EWriteError when closing fails.
  void Close();

 private:
  TLockedAppendFile() = default;

  std::string fPath;
  int fFd = -1;
};

// An exclusive flock() on an existing file, held for the object's life: a short section that
// processes agreeing on the file run one at a time. Holds nothing when no regular file can be
// opened at the path or the lock is still taken once aLockWait has passed (the section then runs
// unguarded).
// Movable, not copyable.
class TExclusiveFileLock {
 public:
  TExclusiveFileLock(const std::string& aPath, std::chrono::milliseconds aLockWait);
  ~TExclusiveFileLock();
  TExclusiveFileLock(TExclusiveFileLock&& aOther) noexcept;
  TExclusiveFileLock& operator=(TExclusiveFileLock&&) = delete;
  TExclusiveFileLock(const TExclusiveFileLock&) = delete;
  TExclusiveFileLock& operator=(const TExclusiveFileLock&) = delete;

  bool Held() const { return fFd >= 0; }

 private:
  int fFd = -1;
};

// Appends `bytes` to the file, creating it when missing; raises EFOpenError / EWriteError.
// One open (for appending), one write under the lock of TLockedAppendFile and one close per
// call, so that appends of several processes to one file never interleave.
void AppendToFile(const std::string& aPath, std::string_view aBytes);
// As above, with the bytes given in consecutive pieces, joined and written at once.
void AppendToFile(const std::string& aPath, std::initializer_list<std::string_view> aPieces);

// The folder part of a path with its trailing separator ("a/b/c.txt" gives "a/b/"), or "".
std::string ExtractFilePath(const std::string& aPath);

// The folder part without its trailing separator ("a/b/c.txt" gives "a/b").
std::string ExtractFileDir(const std::string& aPath);

// The name part of a path ("a/b/c.txt" gives "c.txt").
std::string ExtractFileName(const std::string& aPath);

// Every backslash becomes '/': job producers and settings files may write paths with backslashes.
std::string BackslashesToSlashes(std::string_view aPath);

// `aFolder` + `aName` when that file exists; otherwise the first entry of `aFolder` whose name
// equals `aName` ignoring ASCII case; otherwise `aFolder` + `aName` unchanged. `aFolder` ends
// with '/'.
std::string ResolveCaseInsensitive(const std::string& aFolder, const std::string& aName);

// Renames a file, replacing an existing file of the new name (atomic within one file system);
// raises EFCreateError.
void RenameFile(const std::string& aFrom, const std::string& aTo);

// Removes a file; false when it could not be removed (then `aErrorCode`, when given, receives
// the errno value).
bool DeleteFile(const std::string& aPath, int* aErrorCode = nullptr);

// Flushes a folder's entries to the disk (after a rename into it); failures are ignored.
void SyncFolder(const std::string& aPath);

}  // namespace tabulon::platform
