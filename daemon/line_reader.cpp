/*
 * Cuts the bytes of a descriptor into lines: unread bytes lie between begin_ and end_, and the
 * descriptor is read again only once they are used up.
 */
#include "daemon/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "daemon/utf8.h"
#include "daemon/vord_client.h"

namespace vantorel::daemon {

namespace {

// Checks whole lines, since one read may end inside a multi-byte character.
Result<std::optional<std::string>> checked(std::string line) {
  if (!is_valid_utf8(line)) return Error{"stream did not contain valid UTF-8"};
  return std::optional<std::string>(std::move(line));
}

}  // namespace

Result<std::optional<std::string>> LineReader::next_line() {
  std::string line;
  for (;;) {
    const char* first = buffer_.data() + begin_;
    const char* last = buffer_.data() + end_;
    const char* lf = std::find(first, last, '\n');
    // The LF counts and stays in the line: "ab\ncd" takes 3 bytes, "ab" takes 2 and reads on.
    const std::size_t taken = static_cast<std::size_t>(lf - first) + (lf == last ? 0 : 1);
    if (line.size() + taken > kMaxLineLength) {
      return Error{"vord sent a line longer than " + std::to_string(kMaxLineLength) + " bytes"};
    }
    line.append(first, taken);
    begin_ += taken;
    if (lf != last) return checked(std::move(line));

    begin_ = end_ = 0;
    ssize_t got;
    do {
      got = ::read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) return Error{os_error_text(errno)};
    if (got == 0) {
      // An empty optional means end of input; a blank line still holds its LF.
      if (line.empty()) return std::optional<std::string>();
      return checked(std::move(line));
    }
    end_ = static_cast<std::size_t>(got);
  }
}

// Empties the buffer, so next_line cannot return these bytes again.
std::string LineReader::take_buffered() {
  std::string rest(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_ = 0;
  return rest;
}

}  // namespace vantorel::daemon
