#pragma once

// Starting the daemon's process and ending what is left of it.

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "base/result.h"

namespace vantorel::daemon {

// Starts `program` with "run" and "--app": standard input from the null device, standard output
// and error appended to `log` (this process's own when the log cannot be opened), no other
// descriptor, default signal handling and an empty signal mask. The daemon leads a process group
// of its own, so that whatever it forks can be ended with it, and is killed by the system when
// the thread that started it ends, so that it never outlives the application however it ends.
// The error is the OS text of the failed start.
Result<pid_t> spawn_daemon(const std::filesystem::path& program, const std::filesystem::path& log);

// Checks without blocking whether the daemon `pid` has ended. Once it has, kills what is left of
// its process group (the daemon may have forked) and collects it. The result is its raw wait
// status, nothing while it still runs, or an error when it cannot be checked. The group is
// signalled while the ended daemon still holds its id, so the signal reaches nobody else.
Result<std::optional<int>> collect_daemon(pid_t pid);

// Kills the daemon `pid` and its whole process group. Only for a daemon not yet collected.
void kill_daemon_and_group(pid_t pid);

}  // namespace vantorel::daemon
