#include "shell/gtk/exec_hygiene.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/proc_stat.h"

namespace vantorel::shell::gtk {

namespace fs = std::filesystem;

namespace {

// Reaps `pid` if it has ended; true once it is gone, reaped here or elsewhere.
bool reaped(pid_t pid) {
  const pid_t waited = ::waitpid(pid, nullptr, WNOHANG);
  return waited == pid || (waited < 0 && errno == ECHILD);
}

void signal_children(int signal) {
  for (pid_t pid : child_processes()) ::kill(pid, signal);
}

}  // namespace

void close_on_exec_from(int lowest) {
  if (::close_range(static_cast<unsigned>(lowest), ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: one descriptor at a time.
  std::error_code error;
  std::vector<int> descriptors;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    if (fd >= lowest) descriptors.push_back(fd);
  }
  for (int fd : descriptors) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

std::vector<pid_t> child_processes() {
  const pid_t self = ::getpid();
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string_view name = entry->d_name;
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    const auto stat = read_proc_stat(pid, ::dirfd(proc));
    if (stat && stat->parent == self) children.push_back(pid);
  }
  ::closedir(proc);
  return children;
}

void end_children(std::chrono::milliseconds grace) {
  // Signals go only to processes listed as children just now, so a reaped child's reused id is
  // never hit.
  signal_children(SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    std::vector<pid_t> left = child_processes();
    std::erase_if(left, reaped);
    if (left.empty()) return;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  signal_children(SIGKILL);
  for (pid_t pid : child_processes()) ::waitpid(pid, nullptr, 0);
}

}  // namespace vantorel::shell::gtk
