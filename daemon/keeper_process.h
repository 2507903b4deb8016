#pragma once

// The keeper: a small process of the application's own, the parent of every daemon it starts.
// It is a child subreaper, so whatever a daemon forks and leaves behind becomes its child rather
// than init's. When the application's end of its socket closes, which happens however the
// application ends, it kills each daemon with its process group and every process it adopted,
// collects them and exits. SIGTERM ends it the same way.
//
// It runs in a copy of the application made by fork, possibly while other threads hold locks, so
// it uses system calls and fixed buffers only: no allocation, no lock, no standard stream.

namespace vantorel::daemon {

// Keeper's body in the forked child; `channel` is its end of the socket to the application.
[[noreturn]] void run_keeper(int channel);

}  // namespace vantorel::daemon
