#pragma once

// A daemon left running by an earlier run of the application, which ended without stopping it,
// holds the socket and would keep every daemon of ours from listening.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace vantorel::daemon {

// When a daemon of this user answers on the socket and its executable is `program` (the daemon
// beside the application, perhaps replaced on disk since it started), asks it to terminate, waits
// up to `patience` for it to end and then kills it. Call it only while no daemon of ours runs.
// The process id of the daemon that was stopped; nothing when there was none to stop.
std::optional<pid_t> stop_stale_daemon(const std::filesystem::path& program,
                                       std::chrono::milliseconds patience = std::chrono::seconds(3));

}  // namespace vantorel::daemon
