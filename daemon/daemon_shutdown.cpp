#include "daemon/daemon_shutdown.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

extern char** environ;

namespace vantorel::daemon {

namespace {

// The default terminate request, through the system command; failures are of no consequence.
void run_kill_command(pid_t pid) {
  std::string pid_text = std::to_string(pid);
  char command[] = "kill";
  char* const argv[] = {command, pid_text.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t kill_pid = -1;
  const int error = ::posix_spawnp(&kill_pid, "kill", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return;
  int status = 0;
  while (::waitpid(kill_pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Asks the daemon to end and waits for it until the deadline.
void stop_daemon(Vord& vord, std::chrono::milliseconds deadline, std::chrono::milliseconds poll) {
  if (!vord.child || vord.child->wait_status) return;
  ChildProcess& child = *vord.child;

  run_kill_command(child.pid);
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    auto ended = vord.keeper.collect(child.pid);
    if (ended && ended.value()) {
      child.wait_status = *ended.value();
      return;
    }
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace

void shutdown_daemon(Vord& vord, std::chrono::milliseconds deadline, std::chrono::milliseconds poll) {
  vord.quitting.exchange(true);
  std::lock_guard lock(vord.child_mutex);
  stop_daemon(vord, deadline, poll);
  // The keeper kills a daemon still there and whatever any daemon left behind; no other daemon
  // can start after this.
  vord.keeper.close();
}

}  // namespace vantorel::daemon
