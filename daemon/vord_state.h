#pragma once

// The application's hold on the daemon process, shared by the supervisor thread and the shutdown
// that runs at exit.

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "daemon/daemon_keeper.h"
#include "daemon/start_problem.h"

namespace vantorel::daemon {

struct ChildProcess {
  pid_t pid = -1;
  // The raw waitpid status, once the process has been collected. A collected process id may
  // already belong to someone else: it is never waited for or signalled again.
  std::optional<int> wait_status;
  // Readable once the process has ended (DaemonKeeper::exit_watch); while it is not, the keeper
  // need not be asked. Invalid when there is none: the keeper is then asked every time.
  UniqueFd exit_watch;
};

struct Vord {
  // Started with the state, before the application has other threads.
  DaemonKeeper keeper;
  std::mutex child_mutex;
  std::optional<ChildProcess> child;  // guarded by child_mutex
  std::atomic<bool> quitting{false};  // false until exit, then true for good
  // Why the supervisor cannot keep a daemon running, while that lasts.
  StartProblemBoard start_problem;
};

}  // namespace vantorel::daemon
