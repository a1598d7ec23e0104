#include "platform/process.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/huge_pages.h"
#include "platform/run_profile.h"
#include "platform/text.h"

extern char** environ;

namespace tabulon::platform {

void InitLocale() {
  // Only the categories the program reads: the charset, the decimal and time separators and the
  // system's error texts. Loading all of them costs a few dozen file opens on every start. As
  // with LC_ALL, a locale that cannot be set leaves every category at "C".
  constexpr int kUsed[] = {LC_CTYPE, LC_NUMERIC, LC_TIME, LC_MESSAGES};
  for (const int category : kUsed) {
    if (std::setlocale(category, "") == nullptr) {
      for (const int reset : kUsed)
        std::setlocale(reset, "C");
      return;
    }
  }
}

void TuneHeapForOneRun() {
  mallopt(M_MMAP_THRESHOLD, profile::kMmapThresholdBytes);
  // A thread of its own heap would start that heap from nothing and give its free top back to
  // the system again and again while the run's memory grows: thousands of page faults more in a
  // large job. The run's threads hand work over in large pieces, so they seldom meet at the lock.
  mallopt(M_ARENA_MAX, 1);
  RecordHeapStart();
}

void TuneHeapForJob(uint64_t aStoredBytes) {
  mallopt(M_TOP_PAD, static_cast<int>(std::clamp(aStoredBytes, profile::kHeapTopPadMinBytes,
                                                 profile::kHeapTopPadMaxBytes)));
}

std::string ExecutableFolder() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return "./";
    if (static_cast<size_t>(n) < buf.size())
      return ExtractFilePath(std::string(buf.data(), static_cast<size_t>(n)));
    buf.resize(buf.size() * 2);
  }
}

void ShowMessageBox(std::u16string_view aText) {
  WriteStderrLine(Utf16ToUtf8(aText));
}

void WriteStderrLine(std::string_view aText) {
  std::string line(aText);
  for (auto& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  line.push_back('\n');
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

void IgnoreFileSizeSignal() {
  ::signal(SIGXFSZ, SIG_IGN);
}

void EndProcess(int aExitCode) {
  std::fflush(stdout);
  ::_exit(aExitCode);
}

void OpenWithDesktop(const std::string& aPath) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) return;
  // Double fork so the opener is not our child and never becomes a zombie we must reap.
  pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    ::setsid();
    // The opener starts with the signals as a fresh process has them, not as the run set them.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    const std::string folder = ExtractFileDir(aPath);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(0);
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      ::dup2(null_fd, STDIN_FILENO);
      ::dup2(null_fd, STDOUT_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
    }
    pid_t grandchild;
    const char* argv[] = {"xdg-open", aPath.c_str(), nullptr};
    ::posix_spawnp(&grandchild, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv),
                   environ);
    ::_exit(0);
  }
  int status;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace tabulon::platform
