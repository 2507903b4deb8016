#pragma once

// Entry of the Linux backend: GtkApplication, WebKitGTK views, the application scheme and the bridge.

#include "shell/shell.h"

namespace vantorel::shell::gtk {

// Builds the application from `config` (both windows created hidden, their pages loading) and runs
// the event loop until the application exits. A second launch hands over to the running instance,
// which receives RunEvent::Reopen, and returns 0. Returns the exit code, or an error text when the
// application cannot be built.
Result<int> run(const AppConfig& config, Hooks hooks);

// Runs the application as `run` does and ends the process with its exit code, or with 1 and the
// fatal message when it cannot be built. Detached threads use the application's state until the
// process ends, so the process ends without running destructors under them.
[[noreturn]] void run_to_exit(const AppConfig& config, Hooks hooks);

}  // namespace vantorel::shell::gtk
