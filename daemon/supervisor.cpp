#include "daemon/supervisor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "base/result.h"
#include "base/unique_fd.h"
#include "daemon/vord_client.h"

extern char** environ;

namespace vantorel::daemon {

namespace {

// posix_spawn keeps the gap between fork and exec free of anything but the listed file actions,
// and closing everything from 3 up keeps this process's descriptors out of the daemon.
Result<pid_t> spawn_daemon(const std::filesystem::path& program, const std::filesystem::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both descriptors are numbered 3 or higher, so that the file actions below never move one
  // onto the other or onto standard input.
  UniqueFd log_out, log_err;
  UniqueFd opened(::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (opened.valid()) {
    log_out.reset(::fcntl(opened.get(), F_DUPFD_CLOEXEC, 3));
    log_err.reset(::fcntl(opened.get(), F_DUPFD_CLOEXEC, 3));
  }
  if (log_out.valid() && log_err.valid()) {
    posix_spawn_file_actions_adddup2(&actions, log_out.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, log_err.get(), STDERR_FILENO);
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // Signal dispositions this process ignores and the calling thread's mask would otherwise
  // pass on to the daemon.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string path = program.native();
  char run[] = "run";
  char app[] = "--app";
  char* const argv[] = {const_cast<char*>(path.c_str()), run, app, nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return Error{os_error_text(error)};
  return pid;
}

}  // namespace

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
      int status = 0;
      const pid_t waited = ::waitpid(child.pid, &status, WNOHANG);
      if (waited == 0) continue;
      if (waited < 0) return {};
      child.wait_status = status;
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

    // The start and its record happen under the lock, after a last look at `quitting`: the
    // shutdown at exit sets the flag before it takes the lock, so either it finds this daemon in
    // `child` and stops it, or no daemon is started. A daemon started in between would outlive
    // the application.
    Result<pid_t> started = Error{};
    {
      std::lock_guard lock(vord_.child_mutex);
      if (vord_.quitting.load()) return;
      started = spawn_daemon(program, directory / "vord.log");
      if (started) vord_.child = ChildProcess{started.value(), std::nullopt};
    }
    if (!started) {
      const std::string line =
          "couldn't start vord (" + program.native() + "): " + started.error() + "\n";
      (void)!::write(STDERR_FILENO, line.data(), line.size());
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
