#pragma once

// The application's side of its keeper process (keeper_process.h), which starts the daemon as its
// own child and ends it, and whatever it forked, when the application ends however it ends.

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "base/unique_fd.h"
#include "daemon/keeper_protocol.h"

namespace vantorel::daemon {

class DaemonKeeper {
 public:
  // Starts the keeper. Best done before any other thread exists: the keeper is a copy of this
  // process, and then holds nothing but what it needs. Makes this process a child subreaper, so
  // that when the keeper itself is killed, its daemons and whatever they forked come to this
  // process rather than to init; they are ended as soon as the keeper is found gone.
  DaemonKeeper();
  // Ends the keeper as close() does.
  ~DaemonKeeper();
  DaemonKeeper(const DaemonKeeper&) = delete;
  DaemonKeeper& operator=(const DaemonKeeper&) = delete;

  // Starts `program` with "run" and "--app" and this process's environment: standard input from
  // the null device, standard output and error appended to `log` (this process's own when the log
  // cannot be opened), no other descriptor, default signal handling and an empty signal mask. The
  // daemon leads a process group of its own, so that whatever it forks can be ended with it. The
  // error is the OS text of the failed start. A keeper that has gone away is started again.
  Result<pid_t> start(const std::filesystem::path& program, const std::filesystem::path& log);

  // Checks without blocking whether the daemon `pid` has ended. Once it has, kills what is left of
  // its process group and whatever else it forked, and collects it. The result is its raw wait
  // status, nothing while it still runs, or an error when it cannot be checked.
  Result<std::optional<int>> collect(pid_t pid);

  // A descriptor that becomes readable once the daemon `pid` has ended, so that whoever waits for
  // that needs to ask the keeper only then. Invalid when the system has none to give, or when `pid`
  // is no longer a running daemon of the keeper: the id could then belong to another process.
  UniqueFd exit_watch(pid_t pid);

  // Whether the process watched by `exit_watch` has ended; true as well when that cannot be told.
  static bool has_ended(const UniqueFd& exit_watch);

  // Ends the keeper, which takes every daemon it started and all they left with it, and collects
  // it, so that nothing is left to whoever adopts what outlives the application. Every request
  // after this fails.
  void close();

 private:
  struct Answer {
    int error = 0;
    bool running = false;
    int value = 0;
  };
  Result<Answer> exchange(keeper::Op op, pid_t pid, std::string_view payload);
  void launch();
  void end();

  std::mutex mutex_;
  UniqueFd channel_;     // guarded by mutex_
  pid_t pid_ = -1;       // guarded by mutex_
  bool closed_ = false;  // guarded by mutex_
  // A daemon that had ended already when its exit watch was asked for: the keeper collected it
  // then, and its status waits here for collect().
  std::optional<std::pair<pid_t, int>> collected_early_;  // guarded by mutex_
};

}  // namespace vantorel::daemon
