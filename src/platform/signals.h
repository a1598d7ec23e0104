// The signals of a one-shot run: stop signals (SIGTERM, SIGINT, SIGHUP) end it with a line on
// stderr and exit code 0, other fatal signals end it by the signal after a line on stderr, and
// either way the temporary files it registered are removed. The end of the process is claimed
// once: by the run's own end or by a stop signal, whichever comes first.
#pragma once

#include <signal.h>

#include <functional>
#include <string>

namespace tabulon::platform {

// Installs the handlers for the whole process, before any thread starts. `aProgram` begins the
// stderr lines ("<program>: stopped by SIGTERM"); `aStopExitCode` is the exit code of a stop.
// A stop signal removes the registered temporary files, writes its line and ends the process,
// unless the run has already claimed its end (then the signal is ignored). Any other signal
// that would end the process (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGUSR1, ...)
// removes them, writes "<program>: ended by SIGSEGV" and ends the process by that signal; its
// handler runs on an alternate stack of the installing thread, so that a stack overflow there is
// handled too. SIGPIPE is ignored: a closed output fails its write instead.
void InstallSignalHandlers(const char* aProgram, int aStopExitCode);

// From now on a stop signal ends the process through `aOnStop`: the end is claimed, the
// registered temporary files are removed, `aOnStop` is called with the reason ("stopped by
// SIGTERM"), which must give the reason and store what the run leaves, and the process ends with
// exit code 0. With `aWatcher`, a watcher thread does this as soon as the signal comes; `aOnStop`
// then runs while the run goes on: it may read only what no longer changes, and must not call
// ClaimEndForRun. Without it (or when no thread can be started) the signal waits for the run's
// next EndIfStopped or ClaimEndForRun, which do it on the run's own thread: that costs nothing
// until a signal comes, and suits a run that ends soon. The calling thread and every thread it
// starts later leave the stop signals to this; call it while no other thread is running, or
// only threads that block them (TStopSignalsBlocked).
void WatchStopSignals(std::function<void(const std::string& aReason)> aOnStop, bool aWatcher);

// While one lives, the stop signals are blocked on the calling thread, and so on every thread
// it starts meanwhile: for a thread started before WatchStopSignals that runs on after it, so
// that a stop signal is never delivered to it.
class TStopSignalsBlocked {
 public:
  TStopSignalsBlocked();
  ~TStopSignalsBlocked();
  TStopSignalsBlocked(const TStopSignalsBlocked&) = delete;
  TStopSignalsBlocked& operator=(const TStopSignalsBlocked&) = delete;

 private:
  sigset_t fBefore;
};
// Ends the process as above when a stop signal is waiting; returns at once otherwise, and always
// when stops have a watcher or are not watched yet.
void EndIfStopped() noexcept;

// Claims the end of the process for the run itself, before the run stores its outcome. Returns
// at once when the run has the end (also on a second call); when a stop signal has claimed it or
// is waiting (see EndIfStopped), never returns: the stop ends the process.
void ClaimEndForRun() noexcept;

// For tests: with `aHow` "stack-overflow", overflows the calling thread's stack, so that a test
// can see a crash reported; anything else does nothing.
void CrashForTest(const char* aHow);

// "SIGTERM" for SIGTERM and so on; "signal N" for a signal without a name here.
std::string SignalName(int aSignal);

}  // namespace tabulon::platform
