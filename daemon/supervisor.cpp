#include "daemon/supervisor.h"

#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "base/error_line.h"
#include "base/result.h"
#include "daemon/stale_daemon.h"
#include "daemon/vord_client.h"

namespace vantorel::daemon {

DaemonSupervisor::DaemonSupervisor(Vord& vord, std::function<void()> restart_app,
                                   std::optional<std::filesystem::path> program,
                                   SupervisorTiming timing)
    : vord_(vord),
      restart_app_(std::move(restart_app)),
      program_(std::move(program)),
      timing_(timing) {}

std::filesystem::path DaemonSupervisor::program_path() const {
  if (program_) return *program_;
  std::error_code error;
  std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return own.replace_filename("vord");
}

DaemonSupervisor::End DaemonSupervisor::watch() {
  for (;;) {
    std::this_thread::sleep_for(timing_.watch_interval);
    std::lock_guard lock(vord_.child_mutex);
    if (!vord_.child) return {};
    ChildProcess& child = *vord_.child;
    if (!child.wait_status) {
      if (!DaemonKeeper::has_ended(child.exit_watch)) continue;
      auto ended = vord_.keeper.collect(child.pid);
      if (!ended) return {};
      if (!ended.value()) continue;
      child.wait_status = *ended.value();
    }
    const int status = *child.wait_status;
    if (!WIFEXITED(status)) return {};
    return End{true, WEXITSTATUS(status)};
  }
}

void DaemonSupervisor::run() {
  for (;;) {
    if (vord_.quitting.load()) return;
    const std::filesystem::path program = program_path();
    const std::filesystem::path directory = data_dir();
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    // Ours is the only daemon: none runs now, so one that answers is left from an earlier run.
    if (const auto stale = stop_stale_daemon(program)) {
      write_error_line("stopped vord (pid " + std::to_string(*stale) + ") left running by an earlier run");
    }

    // The start and its record happen under the lock, after a last look at `quitting`: the
    // shutdown at exit sets the flag before it takes the lock, so either it finds this daemon in
    // `child` and stops it, or no daemon is started. A daemon started in between would outlive
    // the application.
    Result<pid_t> started = Error{};
    {
      std::lock_guard lock(vord_.child_mutex);
      if (vord_.quitting.load()) return;
      started = vord_.keeper.start(program, directory / "vord.log");
      if (started) vord_.child = ChildProcess{started.value(), std::nullopt, vord_.keeper.exit_watch(started.value())};
    }
    if (!started) {
      write_error_line("couldn't start vord (" + program.native() + "): " + started.error());
      std::this_thread::sleep_for(timing_.failed_start_pause);
      continue;
    }

    const End end = watch();
    {
      std::lock_guard lock(vord_.child_mutex);
      vord_.child.reset();
    }
    if (vord_.quitting.load()) return;

    std::chrono::milliseconds pause = timing_.restart_pause;
    if (end.clean && end.exit_status == kRestartStatus) {
      const std::filesystem::path marker = directory / "restart-app";
      if (std::filesystem::exists(marker, ignored)) {
        std::filesystem::remove(marker, ignored);
        restart_app_();
        return;
      }
      pause = timing_.quick_restart_pause;
    }
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace vantorel::daemon
