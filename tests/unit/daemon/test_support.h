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

using vantorel::testing::TempHome;

}  // namespace vantorel::daemon::testing
