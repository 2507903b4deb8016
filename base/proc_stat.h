#pragma once

// The first fields of /proc/<pid>/stat, read with plain system calls into a fixed buffer: no
// allocation, no lock and no exception, so that it is safe in a forked child and when the process
// ends, or is collected, between the open and the read.

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace vantorel {

struct ProcStat {
  char state = 0;  // 'R', 'S', 'Z' …
  pid_t parent = -1;
  pid_t group = -1;
};

namespace proc_stat_detail {

// A decimal number starting at `at`, which moves past it; -1 when there is none.
inline long number(const char*& at) {
  if (*at < '0' || *at > '9') return -1;
  long value = 0;
  for (; *at >= '0' && *at <= '9'; ++at) {
    if (value > 1'000'000'000) return -1;
    value = value * 10 + (*at - '0');
  }
  return value;
}

}  // namespace proc_stat_detail

// The fields from an open stat file; nothing when it cannot be read or is not in its form.
inline std::optional<ProcStat> proc_stat_from(int stat_file) {
  char text[1024];
  ssize_t got;
  do {
    got = ::read(stat_file, text, sizeof text - 1);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return std::nullopt;
  text[got] = '\0';
  // The command name comes first, in parentheses, and may itself hold spaces and parentheses.
  const char* at = std::strrchr(text, ')');
  if (at == nullptr || at[1] != ' ' || at[2] == '\0' || at[3] != ' ') return std::nullopt;
  ProcStat stat;
  stat.state = at[2];
  at += 4;
  const long parent = proc_stat_detail::number(at);
  if (parent < 0 || *at++ != ' ') return std::nullopt;
  const long group = proc_stat_detail::number(at);
  if (group < 0) return std::nullopt;
  stat.parent = static_cast<pid_t>(parent);
  stat.group = static_cast<pid_t>(group);
  return stat;
}

// The fields of process `pid`, opened relative to `proc` (a descriptor of /proc, or AT_FDCWD
// for the absolute path); nothing when the process is gone.
inline std::optional<ProcStat> read_proc_stat(pid_t pid, int proc = AT_FDCWD) {
  if (pid <= 0) return std::nullopt;
  char path[32] = "/proc/";
  std::size_t length = proc == AT_FDCWD ? 6 : 0;
  char digits[16];
  std::size_t count = 0;
  for (pid_t left = pid; left > 0; left /= 10) digits[count++] = static_cast<char>('0' + left % 10);
  while (count > 0) path[length++] = digits[--count];
  std::memcpy(path + length, "/stat", 6);
  const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const auto stat = proc_stat_from(fd);
  ::close(fd);
  return stat;
}

// This process's children, live or ended but not yet reaped, those whose stat `keep` accepts.
// It allocates, so it is not for a forked child (the keeper has an allocation-free scan of its own).
template <typename Keep>
std::vector<pid_t> own_children(Keep keep) {
  const pid_t self = ::getpid();
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    const auto stat = read_proc_stat(pid, ::dirfd(proc));
    if (stat && stat->parent == self && keep(*stat)) children.push_back(pid);
  }
  ::closedir(proc);
  return children;
}

inline std::vector<pid_t> own_children() {
  return own_children([](const ProcStat&) { return true; });
}

}  // namespace vantorel
