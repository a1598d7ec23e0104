// The temporary file a save writes beside its target and renames into place when complete, and
// the removal of those that ended processes left behind.
#pragma once

#include <optional>
#include <string>

#include "platform/stream.h"

namespace tabulon::platform {

// A new file ".tabulon-<digits>.tmp" in a folder, open for writing, held under an exclusive
// flock() for its whole life (on a descriptor of its own, so that closing the stream keeps the
// lock) and registered for RemoveRegisteredTemporaryFiles. Destroyed without Keep, it is closed
// and removed. Another process's SweepLeftoverTemporaryFiles never removes it.
class TTemporaryFile {
 public:
  // Creates the file in `aFolder` (with its trailing '/', or "" for the current folder) under a
  // name no file holds yet; raises EFCreateError.
  explicit TTemporaryFile(const std::string& aFolder);
  ~TTemporaryFile();
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  TFileStream& Stream() { return *fStream; }
  const std::string& Path() const { return fPath; }
  // Flushes the file to the disk, closes it and renames it to `aTarget`, replacing a file of
  // that name; raises EWriteError or EFCreateError (the file stays temporary then).
  void Keep(const std::string& aTarget);

 private:
  std::string fPath;
  std::optional<TFileStream> fStream;
  int fLock = -1;  // the descriptor that holds the flock, -1 without one
  int fSlot = -1;  // the registry slot, -1 when not registered
  bool fKept = false;
};

// Removes the files ".tabulon-<digits>.tmp" of `aFolder` (with its trailing '/') that no live
// process holds: each that can be locked without waiting and that was last changed more than
// kLeftoverAgeSeconds ago (so that a file whose creator has not yet taken its lock is spared).
// A folder of about a hundred entries is swept on every call; a larger one on a random share of
// the calls, inversely proportional to its size. Failures are ignored.
void SweepLeftoverTemporaryFiles(const std::string& aFolder);
inline constexpr int kLeftoverAgeSeconds = 10;

// Whether a file name has the exact form ".tabulon-<digits>.tmp".
bool IsTemporaryFileName(const std::string& aName);

// Removes every temporary file this process has registered and not yet kept or removed. Only
// async-signal-safe calls: a signal handler may call it.
void RemoveRegisteredTemporaryFiles() noexcept;
// As RemoveRegisteredTemporaryFiles, for an end of the process that does not come at once: waits
// for a file being created, and from then on no temporary file can be created (its creation
// waits for good). Not for signal handlers.
void RemoveTemporaryFilesForGood() noexcept;

}  // namespace tabulon::platform
