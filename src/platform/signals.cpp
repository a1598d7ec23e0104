#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/temporary_file.h"

namespace tabulon::platform {
namespace {

enum : int { kEndOpen, kEndRun, kEndStop };
std::atomic<int> gEnd{kEndOpen};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers claim the end");

enum class TKind { skStop, skFatal };

// A handled signal and the stderr line its handler writes, made before any handler can run:
// a handler may only write(2) it.
struct THandled {
  int fSignal;
  const char* fName;
  TKind fKind;
  char fLine[96];
  size_t fLineSize;
};

THandled gHandled[] = {
    {SIGTERM, "SIGTERM", TKind::skStop, {}, 0},
    {SIGINT, "SIGINT", TKind::skStop, {}, 0},
    {SIGHUP, "SIGHUP", TKind::skStop, {}, 0},
    {SIGSEGV, "SIGSEGV", TKind::skFatal, {}, 0},
    {SIGBUS, "SIGBUS", TKind::skFatal, {}, 0},
    {SIGFPE, "SIGFPE", TKind::skFatal, {}, 0},
    {SIGILL, "SIGILL", TKind::skFatal, {}, 0},
    {SIGABRT, "SIGABRT", TKind::skFatal, {}, 0},
    {SIGTRAP, "SIGTRAP", TKind::skFatal, {}, 0},
    {SIGSYS, "SIGSYS", TKind::skFatal, {}, 0},
    {SIGQUIT, "SIGQUIT", TKind::skFatal, {}, 0},
    {SIGUSR1, "SIGUSR1", TKind::skFatal, {}, 0},
    {SIGUSR2, "SIGUSR2", TKind::skFatal, {}, 0},
    {SIGALRM, "SIGALRM", TKind::skFatal, {}, 0},
    {SIGVTALRM, "SIGVTALRM", TKind::skFatal, {}, 0},
    {SIGPROF, "SIGPROF", TKind::skFatal, {}, 0},
    {SIGXCPU, "SIGXCPU", TKind::skFatal, {}, 0},
    {SIGSTKFLT, "SIGSTKFLT", TKind::skFatal, {}, 0},
    {SIGPWR, "SIGPWR", TKind::skFatal, {}, 0},
    {SIGIO, "SIGIO", TKind::skFatal, {}, 0},
};

int gStopExitCode = 0;
bool gDeferred = false;  // stop signals wait for the run's EndIfStopped (no watcher)
std::function<void(const std::string&)> gOnStop;
// Room for the fatal handler when the thread's own stack is exhausted.
alignas(16) char gAlternateStack[64 * 1024];

const THandled* Find(int aSignal) {
  for (const THandled& handled : gHandled) {
    if (handled.fSignal == aSignal) return &handled;
  }
  return nullptr;
}

void WriteLine(int aSignal) {
  if (const THandled* handled = Find(aSignal)) {
    ssize_t ignored = ::write(STDERR_FILENO, handled->fLine, handled->fLineSize);
    (void)ignored;
  }
}

bool ClaimEndForStop() {
  int expected = kEndOpen;
  return gEnd.compare_exchange_strong(expected, kEndStop);
}

void OnStopSignal(int aSignal) {
  if (!ClaimEndForStop()) return;  // the run is ending by itself
  RemoveRegisteredTemporaryFiles();
  WriteLine(aSignal);
  ::_exit(gStopExitCode);
}

void OnFatalSignal(int aSignal) {
  WriteLine(aSignal);
  RemoveRegisteredTemporaryFiles();
  // With the default action back, the signal ends the process once this handler returns: the
  // raised one is delivered then, and a fault recurs at its instruction.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(aSignal, &action, nullptr);
  ::raise(aSignal);
}

sigset_t StopSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const THandled& handled : gHandled) {
    if (handled.fKind == TKind::skStop) ::sigaddset(&set, handled.fSignal);
  }
  return set;
}

// The end by a stop signal, once claimed for it.
[[noreturn]] void Stop(int aSignal) {
  RemoveTemporaryFilesForGood();
  try {
    gOnStop("stopped by " + SignalName(aSignal));
  } catch (...) {
    WriteLine(aSignal);
  }
  ::_exit(gStopExitCode);
}

void* WatchMain(void*) {
  const sigset_t set = StopSignals();
  for (;;) {
    int signal = 0;
    if (::sigwait(&set, &signal) != 0) continue;
    if (!ClaimEndForStop()) return nullptr;  // the run is ending by itself
    Stop(signal);
  }
}

}  // namespace

void InstallSignalHandlers(const char* aProgram, int aStopExitCode) {
  gStopExitCode = aStopExitCode;
  for (THandled& handled : gHandled) {
    const char* what = handled.fKind == TKind::skStop ? "stopped by" : "ended by";
    const int size = std::snprintf(handled.fLine, sizeof handled.fLine, "%s: %s %s\n", aProgram,
                                   what, handled.fName);
    handled.fLineSize =
        size > 0 ? std::min(static_cast<size_t>(size), sizeof handled.fLine - 1) : 0;
  }
  stack_t stack{};
  stack.ss_sp = gAlternateStack;
  stack.ss_size = sizeof gAlternateStack;
  const bool alternate = ::sigaltstack(&stack, nullptr) == 0;
  for (const THandled& handled : gHandled) {
    struct sigaction action {};
    ::sigemptyset(&action.sa_mask);
    if (handled.fKind == TKind::skStop) {
      action.sa_handler = OnStopSignal;
      // One stop at a time: a second stop signal waits while the first one's handler runs.
      action.sa_mask = StopSignals();
    } else {
      action.sa_handler = OnFatalSignal;
      action.sa_flags = alternate ? SA_ONSTACK : 0;
    }
    ::sigaction(handled.fSignal, &action, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
}

void WatchStopSignals(std::function<void(const std::string& aReason)> aOnStop, bool aWatcher) {
  gOnStop = std::move(aOnStop);
  const sigset_t set = StopSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (aWatcher) {
    // The watcher only waits and, once, stores a record: a small stack keeps the address space
    // of the run small.
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, 256 * 1024);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t watcher;
    const int started = ::pthread_create(&watcher, &attributes, WatchMain, nullptr);
    ::pthread_attr_destroy(&attributes);
    if (started == 0) return;
  }
  gDeferred = true;
}

TStopSignalsBlocked::TStopSignalsBlocked() {
  const sigset_t set = StopSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, &fBefore);
}

TStopSignalsBlocked::~TStopSignalsBlocked() {
  ::pthread_sigmask(SIG_SETMASK, &fBefore, nullptr);
}

void EndIfStopped() noexcept {
  if (!gDeferred) return;
  const sigset_t set = StopSignals();
  const timespec no_wait{0, 0};
  const int signal = ::sigtimedwait(&set, nullptr, &no_wait);
  if (signal > 0 && ClaimEndForStop()) Stop(signal);
}

void ClaimEndForRun() noexcept {
  if (gEnd.load() == kEndRun) return;
  EndIfStopped();
  int expected = kEndOpen;
  if (gEnd.compare_exchange_strong(expected, kEndRun) || expected == kEndRun) return;
  for (;;)
    ::pause();
}

namespace {

// Goes `aDepth` frames deep, each holding a page; volatile, so that no frame is left out.
[[gnu::noinline]] int Descend(volatile char* aAbove, long aDepth) {
  volatile char frame[4096];
  frame[0] = *aAbove;
  if (aDepth == 0) return frame[0];
  return Descend(frame, aDepth - 1) + frame[1];
}

}  // namespace

void CrashForTest(const char* aHow) {
  if (std::strcmp(aHow, "stack-overflow") != 0) return;
  volatile char top = 0;
  Descend(&top, 1L << 40);
}

std::string SignalName(int aSignal) {
  if (const THandled* handled = Find(aSignal)) return handled->fName;
  return "signal " + std::to_string(aSignal);
}

}  // namespace tabulon::platform
