#include "daemon/daemon_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/unique_fd.h"
#include "daemon/vord_client.h"

extern char** environ;

namespace vantorel::daemon {

namespace {

// Reports errno on `report` and ends the child.
[[noreturn]] void fail(int report) {
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// Everything the child does between fork and exec, using only calls that are safe there: every
// allocation and every text was made before the fork. Reports a failure's errno on `report`.
[[noreturn]] void become_daemon(const char* path, char* const argv[], int log_out, int log_err,
                                pid_t parent, int report) {
  ::setpgid(0, 0);
  // The death signal is tied to the starting thread; the supervisor's lives as long as its daemon.
  // A parent that ended before the signal was armed has already handed the child to another.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(report);
  if (::getppid() != parent) ::_exit(127);

  const int null = ::open("/dev/null", O_RDONLY);
  if (null < 0 || ::dup2(null, STDIN_FILENO) < 0) fail(report);
  if (log_out >= 0 && (::dup2(log_out, STDOUT_FILENO) < 0 || ::dup2(log_err, STDERR_FILENO) < 0)) fail(report);
  // Everything from 3 up, the report pipe included, goes with the exec.
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 65536; ++fd) {
      if (fd != report) ::close(fd);
    }
  }

  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  ::execve(path, argv, environ);
  fail(report);
}

}  // namespace

Result<pid_t> spawn_daemon(const std::filesystem::path& program, const std::filesystem::path& log) {
  // Both log descriptors are numbered 3 or higher, so that the child's dup2 calls never move one
  // onto the other or onto standard input.
  UniqueFd log_out, log_err;
  UniqueFd opened(::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (opened.valid()) {
    log_out.reset(::fcntl(opened.get(), F_DUPFD_CLOEXEC, 3));
    log_err.reset(::fcntl(opened.get(), F_DUPFD_CLOEXEC, 3));
  }
  const bool logging = log_out.valid() && log_err.valid();

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Error{os_error_text(errno)};
  UniqueFd report_read(report[0]), report_write(report[1]);

  const std::string path = program.native();
  char run[] = "run";
  char app[] = "--app";
  char* const argv[] = {const_cast<char*>(path.c_str()), run, app, nullptr};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return Error{os_error_text(errno)};
  if (pid == 0) {
    become_daemon(path.c_str(), argv, logging ? log_out.get() : -1, logging ? log_err.get() : -1,
                  parent, report_write.get());
  }
  // Also from this side, so the group exists before anyone signals it.
  ::setpgid(pid, pid);
  report_write.reset();

  int error = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof error)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return Error{os_error_text(error)};
  }
  return pid;
}

Result<std::optional<int>> collect_daemon(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return Error{os_error_text(errno)};
  }
  if (info.si_pid == 0) return std::optional<int>();
  ::kill(-pid, SIGKILL);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) return Error{os_error_text(errno)};
  return std::optional<int>(status);
}

void kill_daemon_and_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

}  // namespace vantorel::daemon
