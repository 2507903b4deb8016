#include "daemon/supervisor.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include "base/error_line.h"
#include "base/result.h"
#include "daemon/stale_daemon.h"
#include "daemon/vord_client.h"

namespace vantorel::daemon {

namespace {

// One line of the application's own at the end of the daemon's log, stamped in UTC, so that the
// file the person is told to look at says what went wrong. The log is only ever appended to.
void append_to_log(const std::filesystem::path& log, const std::string& line) {
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return;
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (::gmtime_r(&now, &utc) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  const std::string text = std::string(stamp) + " vantorel: " + line + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

std::string how_it_ended(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    const char* name = ::sigdescr_np(number);
    return "signal " + std::to_string(number) + (name ? " (" + std::string(name) + ")" : "");
  }
  return "wait status " + std::to_string(status);
}

}  // namespace

DaemonSupervisor::DaemonSupervisor(Vord& vord, std::function<void()> restart_app,
                                   std::optional<std::filesystem::path> program, SupervisorTiming timing)
    : vord_(vord), restart_app_(std::move(restart_app)), program_(std::move(program)), timing_(timing) {}

std::filesystem::path DaemonSupervisor::program_path() const {
  if (program_) return *program_;
  std::error_code error;
  std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return own.replace_filename("vord");
}

DaemonSupervisor::End DaemonSupervisor::watch(std::chrono::steady_clock::time_point started) {
  const End unclear{false, 0, "an end that could not be told"};
  bool settled = false;
  for (;;) {
    std::this_thread::sleep_for(timing_.watch_interval);
    if (!settled && std::chrono::steady_clock::now() - started >= timing_.quick_end) {
      settled = true;
      quick_ends_ = 0;
      vord_.start_problem.clear();
    }
    std::lock_guard lock(vord_.child_mutex);
    if (!vord_.child) return unclear;
    ChildProcess& child = *vord_.child;
    if (!child.wait_status) {
      if (!DaemonKeeper::has_ended(child.exit_watch)) continue;
      auto ended = vord_.keeper.collect(child.pid);
      if (!ended) return unclear;
      if (!ended.value()) continue;
      child.wait_status = *ended.value();
    }
    const int status = *child.wait_status;
    if (!WIFEXITED(status)) return End{false, 0, how_it_ended(status)};
    return End{true, WEXITSTATUS(status), how_it_ended(status)};
  }
}

bool DaemonSupervisor::report(StartProblem problem, const std::string& line, const std::filesystem::path& log) {
  if (vord_.start_problem.current() == problem) return false;
  append_to_log(log, line);
  vord_.start_problem.post(std::move(problem));
  return true;
}

void DaemonSupervisor::run() {
  for (;;) {
    if (vord_.quitting.load()) return;
    const std::filesystem::path program = program_path();
    const std::filesystem::path directory = data_dir();
    const std::filesystem::path log = directory / "vord.log";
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
      started = vord_.keeper.start(program, log);
      if (started) vord_.child = ChildProcess{started.value(), std::nullopt, vord_.keeper.exit_watch(started.value())};
    }
    if (!started) {
      const std::string line = "couldn't start vord (" + program.native() + "): " + started.error();
      write_error_line(line);
      quick_ends_ = 0;
      report(failed_start_problem(program, started.error(), log), line, log);
      std::this_thread::sleep_for(timing_.failed_start_pause);
      continue;
    }
    // A daemon runs again; one that keeps ending at once stays a problem until it lasts.
    if (quick_ends_ == 0) vord_.start_problem.clear();

    const auto started_at = std::chrono::steady_clock::now();
    const End end = watch(started_at);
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
    if (std::chrono::steady_clock::now() - started_at < timing_.quick_end) {
      ++quick_ends_;
    } else {
      quick_ends_ = 0;
    }
    if (quick_ends_ >= kQuickEndsToReport) {
      const std::string line = "vord (" + program.native() + ") ended " + std::to_string(quick_ends_) +
                               " times in a row right after its start, the last time with " + end.how;
      if (report(quick_end_problem(program, end.how, log), line, log)) write_error_line(line);
    }
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace vantorel::daemon
