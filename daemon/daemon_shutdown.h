#pragma once

// Stops the daemon when the application exits.

#include <chrono>

#include "daemon/vord_state.h"

namespace vantorel::daemon {

// Marks the application as quitting (so no new daemon is started), asks the daemon to terminate
// through the system `kill` command, waits up to `deadline` for it to end, checking every `poll`,
// and then ends the keeper, which kills the daemon if it is still there and whatever any daemon
// forked and left behind. Holds the child lock throughout; the handle is left in place.
void shutdown_daemon(Vord& vord, std::chrono::milliseconds deadline = std::chrono::seconds(3),
                     std::chrono::milliseconds poll = std::chrono::milliseconds(100));

}  // namespace vantorel::daemon
