#include "shell/linux/program_path.h"

#include <system_error>

#include <unistd.h>

namespace vantorel::shell::linux_os {

namespace fs = std::filesystem;

namespace {

bool executable_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const bool same = fs::equivalent(a, b, error);
  return !error && same;
}

}  // namespace

std::optional<ProgramPath> resolve_program_path(const fs::path& running) {
  std::error_code error;
  const fs::path real = fs::canonical(running, error);
  if (error || !executable_file(real)) return std::nullopt;
  ProgramPath path{real, real};
  // <prefix>/lib/<product>/<name> is reached from <prefix>/bin/<name>.
  const fs::path in_bin = real.parent_path().parent_path().parent_path() / "bin" / real.filename();
  if (in_bin != real && same_file(in_bin, real)) path.public_name = in_bin;
  return path;
}

std::optional<fs::path> program_to_restart(const ProgramPath& path) {
  for (const fs::path& candidate : {path.real, path.public_name}) {
    if (executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace vantorel::shell::linux_os
