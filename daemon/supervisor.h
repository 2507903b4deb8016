#pragma once

// Keeps one daemon process running for as long as the application runs: starts it with its
// output appended to vord.log, starts it again after it ends, and hands over to the application
// when the daemon asks for a restart of the whole application.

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
};

class DaemonSupervisor {
 public:
  // The exit status with which the daemon asks for a restart.
  static constexpr int kRestartStatus = 75;

  // `restart_app` ends this process and starts the application anew. Without `program` the
  // daemon is the executable "vord" beside the application's own executable.
  DaemonSupervisor(Vord& vord, std::function<void()> restart_app,
                   std::optional<std::filesystem::path> program = std::nullopt,
                   SupervisorTiming timing = {});

  // Thread body. Returns once the application is quitting, or after handing a restart request
  // to `restart_app`.
  void run();

 private:
  struct End {
    bool clean = false;  // exited normally rather than by a signal or a failed check
    int exit_status = 0;
  };

  std::filesystem::path program_path() const;
  // Waits for the daemon in `child` to end.
  End watch();

  Vord& vord_;
  std::function<void()> restart_app_;
  std::optional<std::filesystem::path> program_;
  SupervisorTiming timing_;
};

}  // namespace vantorel::daemon
