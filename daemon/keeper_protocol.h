#pragma once

// What the application and its keeper process say to each other over their socket: a request,
// followed for a start by the daemon's path, its log's path and its environment, each text ended
// by a NUL; then one reply.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace vantorel::daemon::keeper {

enum class Op : std::uint32_t {
  Start = 1,    // start a daemon; the reply's value is its process id
  Collect = 2,  // whether daemon `pid` has ended; once it has, its raw wait status
};

struct Request {
  Op op = Op::Start;
  pid_t pid = -1;
  std::uint32_t size = 0;  // bytes that follow
};

struct Reply {
  std::int32_t error = 0;  // an errno value; 0 when the request was carried out
  std::int32_t running = 0;
  std::int32_t value = 0;
};

// Bounds of a start request, within those of the system's own exec.
constexpr std::uint32_t kMaxStartSize = 1u << 20;
constexpr std::size_t kMaxEnvironment = 16384;

}  // namespace vantorel::daemon::keeper
