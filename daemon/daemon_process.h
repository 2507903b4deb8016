#pragma once

// Starting the daemon's process. Called in the keeper (keeper_process.h): system calls only.

#include <sys/types.h>

namespace vantorel::daemon {

// Starts `program` with "run" and "--app" and the environment `environment` (ended by a null):
// standard input from the null device, standard output and error appended to `log` (the
// caller's own when the log cannot be opened), no other descriptor, default signal handling and
// an empty signal mask. The daemon leads a process group of its own, so that whatever it forks
// can be ended with it, and is killed by the system when its parent ends. Returns its process
// id, or -1 with the errno of the failed start in `error`.
pid_t start_daemon_process(const char* program, const char* log, char* const environment[], int& error);

}  // namespace vantorel::daemon
