#pragma once

// Reads LF-terminated lines from a socket through one fixed 8192-byte buffer, checking that each
// line is valid UTF-8. Shared by the daemon client (response head and body) and the pointer feed
// (stream).

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "base/result.h"

namespace vantorel::daemon {

class LineReader {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t kBufferSize = 8192;
  // A line that grows past this without an LF is refused rather than held in memory.
  static constexpr std::size_t kMaxLineLength = 1 << 20;
  // What a read reports once the deadline has passed.
  static constexpr const char* kTooSlow = "vord took too long to answer";

  // Reads wait as long as the socket's own time-out lets them; with a `deadline`, no read waits
  // past it, however the bytes trickle in.
  explicit LineReader(int fd, std::optional<Clock::time_point> deadline = std::nullopt)
      : fd_(fd), deadline_(deadline) {}

  // The next line with its LF (and nothing else) included; nothing at end of stream, also when
  // the stream ends inside a line: a line ends only at its LF. An error text on a read error
  // ("<text> (os error N)"), at the deadline (kTooSlow), or on a line that is not valid UTF-8
  // ("stream did not contain valid UTF-8") or longer than `limit`. A read interrupted by a signal
  // is repeated.
  Result<std::optional<std::string>> next_line(std::size_t limit = kMaxLineLength);

  // Up to `size` bytes into `into`: what is buffered first, else one read from the socket. 0 at
  // end of stream; errors as next_line's.
  Result<std::size_t> read_some(char* into, std::size_t size);

 private:
  // One read into the empty buffer; its byte count, 0 at end of stream.
  Result<std::size_t> fill();
  // Waits until the socket can be read or the deadline has passed.
  Result<void> wait_readable();

  int fd_;
  std::optional<Clock::time_point> deadline_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace vantorel::daemon
