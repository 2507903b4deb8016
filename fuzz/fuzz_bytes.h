#pragma once

// Hands a fuzzer's input to code that reads a socket: the bytes wait in one end of a stream
// socket pair, already ended, and the other end is read as the daemon's answer would be.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "base/unique_fd.h"

namespace vantorel::fuzz {

// The input is cut at the socket buffer's size: larger ones would need a writer thread.
inline constexpr std::size_t kMaxInput = 100'000;

// The reading end, or an invalid descriptor when the pair cannot be made.
inline UniqueFd readable_bytes(const std::uint8_t* data, std::size_t size) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return {};
  UniqueFd reading(pair[0]), writing(pair[1]);
  const int buffer = 1 << 20;
  ::setsockopt(writing.get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  ::setsockopt(reading.get(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  if (size > kMaxInput) size = kMaxInput;
  while (size > 0) {
    const ssize_t sent = ::send(writing.get(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent <= 0) break;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return reading;
}

}  // namespace vantorel::fuzz
