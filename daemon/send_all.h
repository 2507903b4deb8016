#pragma once

// Writing a whole request to the daemon's socket.

#include <string_view>

#include "base/result.h"

namespace vantorel::daemon {

// Writes all of `bytes`, going on after interruptions; never raises SIGPIPE. The error is the OS
// text ("<system text> (os error N)").
Result<void> send_all(int fd, std::string_view bytes);

}  // namespace vantorel::daemon
