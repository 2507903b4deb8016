#pragma once

// Waiting in tests without depending on the machine's speed: poll for a condition with a generous
// deadline, never a fixed sleep in place of a check.

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace vantorel::testing {

template <class Predicate>
bool eventually(Predicate done, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Whether `fd` has something to read (or has ended) within `patience_ms`.
inline bool readable(int fd, int patience_ms) {
  pollfd entry{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, patience_ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace vantorel::testing
