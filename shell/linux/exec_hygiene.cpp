#include "shell/linux/exec_hygiene.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/proc_stat.h"

namespace vantorel::shell::linux_os {

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t quit_flag = 0;
// The thread that restarts. A quit signal another thread took is sent on to it, where, once it
// holds the quit signals, it stays pending across the exec.
volatile pid_t restarting_thread = 0;

void note_quit(int signal) {
  const int saved = errno;
  quit_flag = 1;
  if (restarting_thread != 0 && ::gettid() != restarting_thread) {
    ::tgkill(::getpid(), restarting_thread, signal);
  }
  errno = saved;
}

sigset_t quit_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kQuitSignals) sigaddset(&set, signal);
  return set;
}

// Reaps `pid` if it has ended; true once it is gone, reaped here or elsewhere.
bool reaped(pid_t pid) {
  const pid_t waited = ::waitpid(pid, nullptr, WNOHANG);
  return waited == pid || (waited < 0 && errno == ECHILD);
}

void signal_children(int signal) {
  for (pid_t pid : own_children()) ::kill(pid, signal);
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

void end_children(std::chrono::milliseconds grace) {
  // Signals go only to processes listed as children just now, so a reaped child's reused id is
  // never hit.
  signal_children(SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    std::vector<pid_t> left = own_children();
    std::erase_if(left, reaped);
    if (left.empty()) return;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  signal_children(SIGKILL);
  for (pid_t pid : own_children()) ::waitpid(pid, nullptr, 0);
}

void catch_quit_signals() {
  restarting_thread = ::gettid();
  struct sigaction action {};
  action.sa_handler = note_quit;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kQuitSignals) ::sigaction(signal, &action, nullptr);
}

bool quit_caught() { return quit_flag != 0; }

void hold_quit_signals() {
  const sigset_t set = quit_signals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool quit_signal_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return false;
  for (int signal : kQuitSignals) {
    if (sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

void release_quit_signals() {
  const sigset_t set = quit_signals();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

std::vector<std::string> environment_with(char* const* environment, std::string_view name, std::string_view value) {
  std::vector<std::string> variables;
  for (char* const* variable = environment; variable != nullptr && *variable != nullptr; ++variable) {
    const std::string_view text = *variable;
    if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=') continue;
    variables.emplace_back(text);
  }
  std::string entry(name);
  entry += '=';
  entry += value;
  variables.push_back(std::move(entry));
  return variables;
}

std::string own_argv0() {
  const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    if (text.find('\0') != std::string::npos) break;
  }
  ::close(fd);
  return text.substr(0, text.find('\0'));
}

}  // namespace vantorel::shell::linux_os
