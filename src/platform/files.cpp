#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/errors.h"
#include "platform/text.h"

namespace tabulon::platform {
namespace {

// Writes all bytes to a file descriptor; false on failure.
bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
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

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceFolders(const std::string& path, int* error_code) {
  if (error_code) *error_code = 0;
  if (path.empty()) {
    if (error_code) *error_code = ENOENT;
    return false;
  }
  std::string p = path;
  while (p.size() > 1 && p.back() == '/')
    p.pop_back();
  if (FolderExists(p)) return true;
  const size_t slash = p.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !ForceFolders(p.substr(0, slash), error_code))
    return false;
  if (::mkdir(p.c_str(), 0777) == 0) return true;
  const int code = errno;
  if (code == EEXIST && FolderExists(p)) return true;
  if (error_code) *error_code = code;
  return false;
}

std::string ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseWithErrno<EFOpenError>("Cannot open file", path);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      throw EReadError("Cannot read file \"" + path + "\". " + std::strerror(code), code);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) RaiseWithErrno<EFCreateError>("Cannot create file", path);
  int code = WriteAll(fd, bytes) ? 0 : errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0)
    throw EWriteError("Cannot write file \"" + path + "\". " + std::strerror(code), code);
}

void AppendToFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) RaiseWithErrno<EFOpenError>("Cannot open file", path);
  // One write() on a file opened for appending puts the bytes at the end in one piece, so the
  // appends of processes sharing the file never interleave.
  int code = WriteAll(fd, bytes) ? 0 : errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0)
    throw EWriteError("Cannot write file \"" + path + "\". " + std::strerror(code), code);
}

void AppendToFile(const std::string& path, std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (const std::string_view piece : pieces)
    size += piece.size();
  std::string bytes;
  bytes.reserve(size);
  for (const std::string_view piece : pieces)
    bytes.append(piece);
  AppendToFile(path, bytes);
}

std::string ExtractFilePath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileDir(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string ExtractFileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string BackslashesToSlashes(std::string_view path) {
  std::string out(path);
  for (auto& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string ResolveCaseInsensitive(const std::string& folder, const std::string& name) {
  const std::string exact = folder + name;
  struct stat st;
  if (::stat(exact.c_str(), &st) == 0) return exact;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                          ::closedir);
  if (!dir) return exact;
  const std::string wanted = AsciiLower(name);
  while (dirent* entry = ::readdir(dir.get())) {
    if (AsciiLower(entry->d_name) == wanted) return folder + entry->d_name;
  }
  return exact;
}

bool FileModifiedTime(const std::string& path, LocalDateTime& modified) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  return LocalTimeOf(st.st_mtime, 0, modified);
}

void RenameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    RaiseWithErrno<EFCreateError>("Cannot create file", to);
}

bool DeleteFile(const std::string& path, int* error_code) {
  const bool removed = ::unlink(path.c_str()) == 0;
  if (error_code) *error_code = removed ? 0 : errno;
  return removed;
}

void SyncFolder(const std::string& path) {
  int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace tabulon::platform
