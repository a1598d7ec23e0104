#include "app/input_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/errors.h"

namespace tabulon::app {
namespace {

struct TFileCloser {
  int fFd;
  ~TFileCloser() {
    if (fFd > 2) ::close(fFd);
  }
};

}  // namespace

TInputBytes TInputBytes::Read(const std::string& aSource) {
  const bool from_stdin = aSource == "-";
  const std::string name = from_stdin ? std::string("stdin") : aSource;
  const int fd = from_stdin ? 0 : ::open(aSource.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) platform::RaiseWithErrno<platform::EFOpenError>("Cannot open file", aSource);
  const TFileCloser closer{fd};
  struct stat info {};
  // A regular file is read in one go into a buffer of its size (plus one byte, to see its end
  // without growing); anything else grows the buffer as it comes.
  size_t capacity = 65536;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const off_t at = from_stdin ? ::lseek(fd, 0, SEEK_CUR) : 0;
    if (at >= 0 && info.st_size >= at) capacity = static_cast<size_t>(info.st_size - at) + 1;
  }
  TInputBytes input;
  for (;;) {
    if (!input.fData || input.fSize == capacity) {
      if (input.fData) capacity *= 2;
      // realloc moves a large block by remapping its pages, without copying them.
      char* grown = static_cast<char*>(std::realloc(input.fData.get(), capacity));
      if (!grown) throw std::bad_alloc();
      (void)input.fData.release();
      input.fData.reset(grown);
    }
    const ssize_t n = ::read(fd, input.fData.get() + input.fSize, capacity - input.fSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      throw platform::EReadError("Cannot read file \"" + name + "\". " + std::strerror(code), code);
    }
    if (n == 0) return input;
    input.fSize += static_cast<size_t>(n);
  }
}

}  // namespace tabulon::app
