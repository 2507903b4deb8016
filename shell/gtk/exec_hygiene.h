#pragma once

// Leaving nothing behind when this process image is replaced by a new one: the new image inherits
// every descriptor not marked close-on-exec and every child, which it would never close or reap.

#include <chrono>
#include <vector>

#include <sys/types.h>

namespace vantorel::shell::gtk {

// Marks every descriptor from `lowest` up close-on-exec; they stay usable until the exec.
void close_on_exec_from(int lowest);

// The children of this process, live or ended but not yet reaped.
std::vector<pid_t> child_processes();

// Asks every child to end (SIGTERM), waits up to `grace` for them, kills what is left and reaps
// all of them.
void end_children(std::chrono::milliseconds grace);

}  // namespace vantorel::shell::gtk
