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

namespace vantorel::daemon {

namespace {

// Reports errno on `report` and ends the child.
[[noreturn]] void fail(int report) {
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// Everything the child does between fork and exec. Reports a failure's errno on `report`.
[[noreturn]] void become_daemon(const char* path, char* const argv[], char* const environment[], int log_out,
                                int log_err, pid_t parent, int report) {
  ::setpgid(0, 0);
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

  ::execve(path, argv, environment);
  fail(report);
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

pid_t start_daemon_process(const char* program, const char* log, char* const environment[], int& error) {
  // Both log descriptors are numbered 3 or higher, so that the child's dup2 calls never move one
  // onto the other or onto standard input.
  int log_out = -1, log_err = -1;
  const int opened = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (opened >= 0) {
    log_out = ::fcntl(opened, F_DUPFD_CLOEXEC, 3);
    log_err = ::fcntl(opened, F_DUPFD_CLOEXEC, 3);
    ::close(opened);
  }
  if (log_out < 0 || log_err < 0) {
    close_fd(log_out);
    close_fd(log_err);
  }

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = errno;
    close_fd(log_out);
    close_fd(log_err);
    return -1;
  }

  char run[] = "run";
  char app[] = "--app";
  char* const argv[] = {const_cast<char*>(program), run, app, nullptr};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) become_daemon(program, argv, environment, log_out, log_err, parent, report[1]);
  error = errno;
  close_fd(log_out);
  close_fd(log_err);
  close_fd(report[1]);
  if (pid < 0) {
    close_fd(report[0]);
    return -1;
  }
  // Also from this side, so the group exists before anyone signals it.
  ::setpgid(pid, pid);

  int failure = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close_fd(report[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    error = failure;
    return -1;
  }
  return pid;
}

}  // namespace vantorel::daemon
