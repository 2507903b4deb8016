#pragma once

// CLOCK_MONOTONIC in nanoseconds: the clock the bench, its programs and the development daemon
// stamp events with, so that stamps taken in different processes can be compared.

#include <time.h>

#include <cstdint>

namespace vantorel {

inline std::int64_t monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace vantorel
