#include "daemon/stale_daemon.h"

#include <signal.h>

#include <cerrno>
#include <string>
#include <thread>

#include "base/proc_stat.h"
#include "daemon/peer_credentials.h"
#include "daemon/vord_client.h"

namespace vantorel::daemon {

namespace {

// Gone, or ended and waiting for its parent to collect it.
bool has_ended(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  const auto stat = read_proc_stat(pid);
  return !stat || stat->state == 'Z';
}

bool runs_program(pid_t pid, const std::filesystem::path& program) {
  if (program.empty()) return false;
  std::error_code error;
  std::string executable = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).native();
  if (error) return false;
  // How the system names an executable whose file has since been replaced, as by a new build.
  constexpr std::string_view kReplaced = " (deleted)";
  if (executable.ends_with(kReplaced)) executable.resize(executable.size() - kReplaced.size());
  return executable == program.native();
}

}  // namespace

std::optional<pid_t> stop_stale_daemon(const std::filesystem::path& program, std::chrono::milliseconds patience) {
  std::optional<pid_t> pid;
  if (auto socket = VordClient::connect()) pid = peer_pid(socket->get());
  if (!pid || *pid == ::getpid() || !runs_program(*pid, program)) return std::nullopt;

  ::kill(*pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + patience;
  while (!has_ended(*pid)) {
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(*pid, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pid;
}

}  // namespace vantorel::daemon
