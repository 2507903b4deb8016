#include "daemon/keeper_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "base/proc_stat.h"
#include "daemon/daemon_process.h"
#include "daemon/keeper_protocol.h"

namespace vantorel::daemon {

namespace {

using keeper::Reply;
using keeper::Request;

constexpr int kChannel = 3;

// Started and not yet collected: only these ids are safe to signal, since each still holds it.
constexpr int kMaxDaemons = 16;
pid_t daemons[kMaxDaemons];
int daemon_count = 0;

char start_request[keeper::kMaxStartSize];
char* environment[keeper::kMaxEnvironment + 1];

// Children found by one look at /proc; more are found by the next look.
constexpr int kMaxFound = 4096;
pid_t found[kMaxFound];

bool is_daemon(pid_t pid) {
  for (int i = 0; i < daemon_count; ++i) {
    if (daemons[i] == pid) return true;
  }
  return false;
}

void forget_daemon(pid_t pid) {
  for (int i = 0; i < daemon_count; ++i) {
    if (daemons[i] == pid) {
      daemons[i] = daemons[--daemon_count];
      return;
    }
  }
}

bool read_exact(int fd, void* buffer, std::size_t size) {
  auto* at = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::read(fd, at, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_exact(int fd, const void* buffer, std::size_t size) {
  const auto* at = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t sent = ::send(fd, at, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// A decimal process id, or -1 when `text` is not one.
pid_t parse_pid(const char* text) {
  if (*text == '\0') return -1;
  long value = 0;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9' || value > 1'000'000'000) return -1;
    value = value * 10 + (*text - '0');
  }
  return static_cast<pid_t>(value);
}

// Fills `found` with this process's children, daemons left out when `spare_daemons`.
int find_children(bool spare_daemons) {
  const pid_t self = ::getpid();
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return 0;
  int count = 0;
  alignas(dirent64) char entries[8192];
  for (;;) {
    const ssize_t got = ::getdents64(proc, entries, sizeof entries);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const pid_t pid = parse_pid(entry->d_name);
      if (pid <= 0 || count == kMaxFound || (spare_daemons && is_daemon(pid))) continue;
      const auto stat = read_proc_stat(pid, proc);
      if (stat && stat->parent == self) found[count++] = pid;
    }
  }
  ::close(proc);
  return count;
}

// Kills every child (daemons spared when asked) with the group it leads, and collects it; the
// children of those become this process's own and go the same way, until none is left.
void end_children(bool spare_daemons) {
  for (;;) {
    const int count = find_children(spare_daemons);
    if (count == 0) return;
    for (int i = 0; i < count; ++i) {
      if (::getpgid(found[i]) == found[i]) ::kill(-found[i], SIGKILL);
      ::kill(found[i], SIGKILL);
    }
    for (int i = 0; i < count; ++i) {
      while (::waitpid(found[i], nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

// Collects the adopted processes that have ended; daemons wait for the application's request.
void collect_adopted() {
  const int count = find_children(true);
  for (int i = 0; i < count; ++i) ::waitpid(found[i], nullptr, WNOHANG);
}

[[noreturn]] void finish() {
  for (int i = 0; i < daemon_count; ++i) {
    ::kill(-daemons[i], SIGKILL);
    ::kill(daemons[i], SIGKILL);
  }
  end_children(false);
  ::_exit(0);
}

Reply start(std::uint32_t size) {
  if (size > sizeof start_request) {
    // Read and dropped, so the next request still starts where it should.
    char sink[4096];
    for (std::uint32_t left = size; left > 0;) {
      const std::uint32_t part = left < sizeof sink ? left : sizeof sink;
      if (!read_exact(kChannel, sink, part)) finish();
      left -= part;
    }
    return {E2BIG, 0, 0};
  }
  if (!read_exact(kChannel, start_request, size)) finish();
  if (daemon_count == kMaxDaemons) return {EAGAIN, 0, 0};

  // The program, the log, then the environment; every text ends with a NUL.
  const char* texts[2] = {};
  std::size_t variables = 0;
  int seen = 0;
  for (std::uint32_t at = 0; at < size;) {
    const char* text = start_request + at;
    const void* end = std::memchr(text, '\0', size - at);
    if (!end) return {EINVAL, 0, 0};
    if (seen < 2) {
      texts[seen++] = text;
    } else if (variables < keeper::kMaxEnvironment) {
      environment[variables++] = start_request + at;
    } else {
      return {E2BIG, 0, 0};
    }
    at = static_cast<std::uint32_t>(static_cast<const char*>(end) - start_request) + 1;
  }
  if (seen < 2) return {EINVAL, 0, 0};
  environment[variables] = nullptr;

  int error = 0;
  const pid_t pid = start_daemon_process(texts[0], texts[1], environment, error);
  if (pid < 0) return {error, 0, 0};
  daemons[daemon_count++] = pid;
  return {0, 1, pid};
}

Reply collect(pid_t pid) {
  if (!is_daemon(pid)) return {ECHILD, 0, 0};
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return {errno, 0, 0};
  if (info.si_pid == 0) return {0, 1, 0};
  // Signalled while the ended daemon still holds its id, so the signal reaches nobody else.
  ::kill(-pid, SIGKILL);
  end_children(true);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  forget_daemon(pid);
  if (waited != pid) return {errno, 0, 0};
  return {0, 0, status};
}

Reply answer(const Request& request) {
  switch (request.op) {
    case keeper::Op::Start:
      return start(request.size);
    case keeper::Op::Collect:
      return collect(request.pid);
  }
  return {EINVAL, 0, 0};
}

// Its own process group, so that a terminal's keys and a signal to the application's group leave
// it to do its work; only the application's end, or SIGTERM, ends it.
int prepare(int channel) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  ::prctl(PR_SET_NAME, "vantorel-keeper");

  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &action, nullptr);
  action.sa_handler = SIG_IGN;
  for (int signal : {SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2}) {
    ::sigaction(signal, &action, nullptr);
  }
  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGCHLD);
  sigaddset(&watched, SIGTERM);
  ::sigprocmask(SIG_SETMASK, &watched, nullptr);

  // Standard streams stay: a daemon whose log cannot be opened writes to them.
  if (channel != kChannel && ::dup3(channel, kChannel, O_CLOEXEC) < 0) ::_exit(1);
  ::close_range(kChannel + 1, ~0u, 0);
  const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0) ::_exit(1);
  return signals;
}

}  // namespace

void run_keeper(int channel) {
  const int signals = prepare(channel);
  pollfd watched[2] = {{kChannel, POLLIN, 0}, {signals, POLLIN, 0}};
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      finish();
    }
    if (watched[1].revents != 0) {
      signalfd_siginfo info;
      while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGTERM) finish();
      }
      collect_adopted();
    }
    if (watched[0].revents != 0) {
      Request request;
      if (!read_exact(kChannel, &request, sizeof request)) finish();
      const Reply reply = answer(request);
      if (!write_exact(kChannel, &reply, sizeof reply)) finish();
    }
  }
}

}  // namespace vantorel::daemon
