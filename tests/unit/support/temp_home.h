#pragma once

// A temporary HOME for one test: the data directory and the autostart entry go under it.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace vantorel::testing {

// Points HOME at a new temporary directory for the life of the object; the previous value is put
// back and the directory removed at the end.
class TempHome {
 public:
  TempHome() {
    if (const char* home = std::getenv("HOME")) previous_ = home;
    char pattern[] = "/tmp/vantorel-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    ::setenv("HOME", path_.c_str(), 1);
  }
  ~TempHome() {
    if (previous_)
      ::setenv("HOME", previous_->c_str(), 1);
    else
      ::unsetenv("HOME");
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

}  // namespace vantorel::testing
