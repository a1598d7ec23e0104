// Waiting for a started converter run without ever hanging the test: a run that has not ended
// by a generous deadline is killed, and the test fails instead of waiting for ever.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "deployment.h"

namespace tabulon::testing {

// True when the run ended by itself within aDeadline; otherwise it is killed and false is
// given. Either way TDeployment::Finish can then collect it.
inline bool EndedWithin(const TStartedRun& aRun, std::chrono::milliseconds aDeadline) {
  const auto end = std::chrono::steady_clock::now() + aDeadline;
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the ended process for Finish to collect.
    if (waitid(P_PID, static_cast<id_t>(aRun.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == aRun.pid)
      return true;
    if (std::chrono::steady_clock::now() >= end) {
      kill(aRun.pid, SIGKILL);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tabulon::testing
