#include "daemon/daemon_keeper.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/proc_stat.h"

#include "daemon/keeper_process.h"
#include "daemon/send_all.h"
#include "daemon/vord_client.h"

extern char** environ;

namespace vantorel::daemon {

namespace {

bool receive_all(int fd, void* buffer, std::size_t size) {
  auto* at = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::recv(fd, at, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Children of this process in a process group other than its own: none of them did this process
// start (its own children share its group, and the keeper has been collected by now), so they
// came from a keeper that was killed: its daemons and what they forked.
std::vector<pid_t> adopted_children() {
  const pid_t own_group = ::getpgrp();
  return own_children([own_group](const ProcStat& stat) { return stat.group != own_group; });
}

// Kills each adopted child with the group it leads and collects it; what those forked comes to
// this process in turn and goes the same way, until nothing is left.
void end_adopted_children() {
  for (std::vector<pid_t> adopted = adopted_children(); !adopted.empty(); adopted = adopted_children()) {
    for (pid_t pid : adopted) {
      if (::getpgid(pid) == pid) ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
    }
    for (pid_t pid : adopted) {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

}  // namespace

DaemonKeeper::DaemonKeeper() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::lock_guard lock(mutex_);
  launch();
}

DaemonKeeper::~DaemonKeeper() { close(); }

void DaemonKeeper::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  end();
}

void DaemonKeeper::launch() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The keeper must not hold the application's end, or it would never see it close.
    ::close(ends[0]);
    run_keeper(ends[1]);
  }
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    return;
  }
  channel_.reset(ends[0]);
  pid_ = pid;
}

void DaemonKeeper::end() {
  channel_.reset();
  if (pid_ > 0) {
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  // A keeper that ended as asked left nothing; one that was killed left its daemons to this process.
  end_adopted_children();
}

Result<DaemonKeeper::Answer> DaemonKeeper::exchange(keeper::Op op, pid_t pid, std::string_view payload) {
  std::lock_guard lock(mutex_);
  if (closed_) return Error{"the daemon's keeper process has been ended"};
  if (!channel_.valid()) {
    end();
    launch();
  }
  if (!channel_.valid()) return Error{os_error_text(errno)};
  keeper::Request request;
  request.op = op;
  request.pid = pid;
  request.size = static_cast<std::uint32_t>(payload.size());
  keeper::Reply reply;
  const bool answered =
      send_all(channel_.get(), std::string_view(reinterpret_cast<const char*>(&request), sizeof request)) &&
      send_all(channel_.get(), payload) && receive_all(channel_.get(), &reply, sizeof reply);
  if (!answered) {
    // The keeper is gone, and the daemons it started with it; the next request starts a new one.
    end();
    return Error{"the daemon's keeper process ended"};
  }
  return Answer{reply.error, reply.running != 0, reply.value};
}

Result<pid_t> DaemonKeeper::start(const std::filesystem::path& program, const std::filesystem::path& log) {
  std::string payload = program.native();
  payload += '\0';
  payload += log.native();
  payload += '\0';
  for (char** variable = environ; *variable; ++variable) {
    payload += *variable;
    payload += '\0';
  }
  if (payload.size() > keeper::kMaxStartSize) return Error{os_error_text(E2BIG)};
  auto answer = exchange(keeper::Op::Start, -1, payload);
  if (!answer) return Error{answer.error()};
  if (answer.value().error != 0) return Error{os_error_text(answer.value().error)};
  return static_cast<pid_t>(answer.value().value);
}

Result<std::optional<int>> DaemonKeeper::collect(pid_t pid) {
  {
    std::lock_guard lock(mutex_);
    if (collected_early_ && collected_early_->first == pid) {
      const int status = collected_early_->second;
      collected_early_.reset();
      return std::optional<int>(status);
    }
  }
  auto answer = exchange(keeper::Op::Collect, pid, {});
  if (!answer) return Error{answer.error()};
  if (answer.value().error != 0) return Error{os_error_text(answer.value().error)};
  if (answer.value().running) return std::optional<int>();
  return std::optional<int>(answer.value().value);
}

UniqueFd DaemonKeeper::exit_watch(pid_t pid) {
  // Through syscall(): this C library's header declares its wrapper without C linkage.
  UniqueFd watch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!watch.valid()) return {};
  // The keeper collects a daemon only when asked, so while it still counts `pid` as running, the
  // id has not been reused and the descriptor opened before this answer is the daemon's.
  auto answer = exchange(keeper::Op::Collect, pid, {});
  if (answer && answer.value().error == 0 && !answer.value().running) {
    std::lock_guard lock(mutex_);
    collected_early_ = std::pair(pid, answer.value().value);
  }
  if (!answer || answer.value().error != 0 || !answer.value().running) return {};
  return watch;
}

bool DaemonKeeper::has_ended(const UniqueFd& exit_watch) {
  if (!exit_watch.valid()) return true;
  pollfd watched{exit_watch.get(), POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&watched, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready != 0;
}

}  // namespace vantorel::daemon
