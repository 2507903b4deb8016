#pragma once

// Where this program lives, found once at start. After a package upgrade the running image is a
// deleted file, so everything that must name or start the installed program uses these paths, not
// the running image.

#include <filesystem>
#include <optional>
#include <string>

namespace vantorel::shell::linux_os {

struct ProgramPath {
  // The executable with every link resolved: <prefix>/lib/vantorel/vantorel when installed.
  std::filesystem::path real;
  // The name people and launchers use: <prefix>/bin/<name> when that link leads to `real`,
  // otherwise `real` itself. It stays the same across upgrades that move the private directory.
  std::filesystem::path public_name;
};

// Resolves `running`, a link to the running executable such as /proc/self/exe. Nothing when the
// link cannot be read or the running image is already gone.
std::optional<ProgramPath> resolve_program_path(const std::filesystem::path& running = "/proc/self/exe");

// What to execute to start the program anew: the first of `path.real` and `path.public_name` that
// is an executable file now, or nothing.
std::optional<std::filesystem::path> program_to_restart(const ProgramPath& path);

}  // namespace vantorel::shell::linux_os
