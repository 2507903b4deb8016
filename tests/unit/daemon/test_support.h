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

// Points HOME at a new temporary directory for the life of the object; the previous value and
// the directory's contents are restored and removed at the end.
class TempHome {
 public:
  TempHome() {
    if (const char* home = std::getenv("HOME")) previous_ = home;
    char pattern[] = "/tmp/vantorel-daemon-XXXXXX";
    path_ = ::mkdtemp(pattern);
    ::setenv("HOME", path_.c_str(), 1);
  }
  ~TempHome() {
    if (previous_) ::setenv("HOME", previous_->c_str(), 1);
    else ::unsetenv("HOME");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path data() const { return path_ / ".vantorel"; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

}  // namespace vantorel::daemon::testing
