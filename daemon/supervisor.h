#pragma once

// Keeps one daemon process running for as long as the application runs: starts it with its
// output appended to vord.log, starts it again after it ends, and hands over to the application
// when the daemon asks for a restart of the whole application. While no daemon can be kept
// running (it cannot be started, or it keeps ending at once) it says why on the problem board of
// `Vord` and, once for each new reason, in vord.log.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "daemon/vord_state.h"

namespace vantorel::daemon {

struct SupervisorTiming {
  std::chrono::milliseconds failed_start_pause{5000};
  std::chrono::milliseconds restart_pause{3000};
  std::chrono::milliseconds quick_restart_pause{500};  // after exit status 75 without the marker
  std::chrono::milliseconds watch_interval{500};
  // A daemon that ends sooner than this after its start has ended at once.
  std::chrono::milliseconds quick_end{2000};
};

class DaemonSupervisor {
 public:
  // The exit status with which the daemon asks for a restart.
  static constexpr int kRestartStatus = 75;
  // This many ends in a row, each at once after its start, make a problem to show.
  static constexpr int kQuickEndsToReport = 3;

  // `restart_app` ends this process and starts the application anew. Without `program` the
  // daemon is the executable "vord" beside the application's own executable.
  DaemonSupervisor(Vord& vord, std::function<void()> restart_app,
                   std::optional<std::filesystem::path> program = std::nullopt, SupervisorTiming timing = {});

  // Thread body. Returns once the application is quitting, or after handing a restart request
  // to `restart_app`.
  void run();

 private:
  struct End {
    bool clean = false;  // exited normally rather than by a signal or a failed check
    int exit_status = 0;
    std::string how;  // "exit status 1", "signal 9"
  };

  std::filesystem::path program_path() const;
  // Waits for the daemon in `child` to end. Once it has run for `quick_end`, a problem it ended
  // with before is over.
  End watch(std::chrono::steady_clock::time_point started);
  // Shows `problem` and, when it is a new one, logs `line`; true then.
  bool report(StartProblem problem, const std::string& line, const std::filesystem::path& log);

  Vord& vord_;
  std::function<void()> restart_app_;
  std::optional<std::filesystem::path> program_;
  SupervisorTiming timing_;
  int quick_ends_ = 0;  // ends in a row, each at once after its start
};

}  // namespace vantorel::daemon
