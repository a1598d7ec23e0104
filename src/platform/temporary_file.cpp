#include "platform/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include "platform/clock.h"
#include "platform/errors.h"

namespace tabulon::platform {
namespace {

// The registry of live temporary files, readable from a signal handler: fixed slots, each a
// path buffer and an atomic state. A save registers one file; the slots leave room for tests
// that save in several threads at once.
enum : int { kSlotFree, kSlotFilling, kSlotHeld };
constexpr int kSlots = 8;
constexpr size_t kPathRoom = 4096;

struct TSlot {
  std::atomic<int> fState{kSlotFree};
  char fPath[kPathRoom];
};
TSlot gSlots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slot states");

// The slot now holding the path, or -1 when none is free or the path is too long (then only a
// later sweep removes the file should the process die).
int Register(const std::string& aPath) {
  if (aPath.size() >= kPathRoom) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kSlotFree;
    if (!gSlots[i].fState.compare_exchange_strong(expected, kSlotFilling)) continue;
    std::memcpy(gSlots[i].fPath, aPath.c_str(), aPath.size() + 1);
    gSlots[i].fState.store(kSlotHeld);
    return i;
  }
  return -1;
}

void Unregister(int aSlot) {
  if (aSlot >= 0) gSlots[aSlot].fState.store(kSlotFree);
}

// The size of a folder (st_size) up to which every save sweeps it: one block, about a hundred
// entries.
constexpr off_t kSweepAlways = 4 << 10;

// Held while a temporary file is created, and for good once a stop has removed them.
std::mutex gCreation;

}  // namespace

TTemporaryFile::TTemporaryFile(const std::string& aFolder) {
  // The path is registered before the file exists, so that a signal handler on any thread finds
  // every file there is; a stop that has removed the files keeps this lock, and no file follows.
  const std::lock_guard<std::mutex> creating(gCreation);
  TRandomGenerator random;
  for (int attempt = 0; !fStream; ++attempt) {
    fPath = aFolder + ".tabulon-" + std::to_string(random.Next(1 << 30)) + ".tmp";
    fSlot = Register(fPath);
    try {
      fStream.emplace(fPath, TFileStream::TMode::fmCreateNew);
    } catch (const EStreamError& e) {
      Unregister(std::exchange(fSlot, -1));
      if (e.ErrorCode() != EEXIST || attempt == 100) throw;
    }
  }
  // The lock lives on a descriptor of its own, so that the file stays locked from here until it
  // is renamed or removed, after its stream is closed. Where the file system cannot lock, the
  // file goes unlocked; a sweep then never removes it, since it cannot lock it either.
  fLock = ::open(fPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fLock >= 0 && ::flock(fLock, LOCK_EX | LOCK_NB) != 0) {
    ::close(fLock);
    fLock = -1;
  }
}

TTemporaryFile::~TTemporaryFile() {
  fStream.reset();
  if (!fKept) ::unlink(fPath.c_str());
  Unregister(fSlot);
  if (fLock >= 0) ::close(fLock);
}

void TTemporaryFile::Keep(const std::string& aTarget) {
  fStream->Flush();
  fStream->Close();
  if (::rename(fPath.c_str(), aTarget.c_str()) != 0)
    RaiseWithErrno<EFCreateError>("Cannot create file", aTarget);
  fKept = true;
}

bool IsTemporaryFileName(const std::string& aName) {
  constexpr std::string_view kHead = ".tabulon-";
  constexpr std::string_view kTail = ".tmp";
  if (aName.size() <= kHead.size() + kTail.size()) return false;
  if (aName.compare(0, kHead.size(), kHead) != 0) return false;
  if (aName.compare(aName.size() - kTail.size(), kTail.size(), kTail) != 0) return false;
  for (size_t i = kHead.size(); i < aName.size() - kTail.size(); ++i) {
    if (aName[i] < '0' || aName[i] > '9') return false;
  }
  return true;
}

void SweepLeftoverTemporaryFiles(const std::string& aFolder) {
  DIR* dir = ::opendir(aFolder.empty() ? "." : aFolder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  // Listing a folder costs about 0.2 us an entry, milliseconds for a day's folder of generated
  // names. A folder larger than kSweepAlways (its size grows with its entries) is swept by one
  // save in so many that the listing costs a save no more on average than in a small folder.
  struct stat folder;
  if (::fstat(dir_fd, &folder) == 0 && folder.st_size > kSweepAlways &&
      TRandomGenerator().Next(static_cast<int32_t>(std::min<off_t>(folder.st_size, 1 << 30))) >=
          kSweepAlways) {
    ::closedir(dir);
    return;
  }
  const time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryFileName(entry->d_name)) continue;
    const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held;
    struct stat named;
    // A fresh file may belong to a run that has created it and not yet locked it; a file that
    // can be locked and is old belongs to no live run. The name must still be that file.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        held.st_mtime + kLeftoverAgeSeconds < now && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

void RemoveTemporaryFilesForGood() noexcept {
  gCreation.lock();  // never unlocked: the process ends
  RemoveRegisteredTemporaryFiles();
}

void RemoveRegisteredTemporaryFiles() noexcept {
  for (TSlot& slot : gSlots) {
    if (slot.fState.load() == kSlotHeld) ::unlink(slot.fPath);
  }
}

}  // namespace tabulon::platform
