#pragma once

// Shared by the daemon link tests: a temporary HOME, files, and a look at this process's open
// descriptors.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/support/temp_home.h"
#include "tests/unit/support/waiting.h"

namespace vantorel::daemon::testing {

using vantorel::testing::eventually;

inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline int open_descriptor_count() {
  DIR* directory = ::opendir("/proc/self/fd");
  int count = 0;
  while (dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(directory);
  return count - 1;  // the directory's own descriptor
}

// Gone, or ended and not yet collected by its parent.
inline bool process_ended(pid_t pid) {
  const auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  return !stat || stat->substr(stat->rfind(')') + 2, 1) == "Z";
}

// The process ids listed one a line in `file`.
inline std::vector<pid_t> pids_in(const std::filesystem::path& file) {
  std::istringstream text(read_file(file).value_or(""));
  std::vector<pid_t> pids;
  for (pid_t pid; text >> pid;) pids.push_back(pid);
  return pids;
}

using vantorel::testing::TempHome;

}  // namespace vantorel::daemon::testing
