#pragma once

// Reads LF-terminated lines from a socket through one fixed 8192-byte buffer, checking that each
// line is valid UTF-8. Shared by the daemon client (response head) and the pointer feed (stream).

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "base/result.h"

namespace vantorel::daemon {

class LineReader {
 public:
  static constexpr std::size_t kBufferSize = 8192;
  // A line that grows past this without an LF is refused rather than held in memory.
  static constexpr std::size_t kMaxLineLength = 1 << 20;

  explicit LineReader(int fd) : fd_(fd) {}

  // The next line with its LF (and nothing else) included; nothing at end of stream before any
  // byte of a line; an error text on a read error ("<text> (os error N)") or on a line that is
  // not valid UTF-8 ("stream did not contain valid UTF-8") or longer than kMaxLineLength. A
  // partial last line without LF is returned as it stands. A read interrupted by a signal is
  // repeated.
  Result<std::optional<std::string>> next_line();

  // Bytes read from the socket but not yet returned as a line; the body of a response starts here.
  std::string take_buffered();

 private:
  int fd_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace vantorel::daemon
