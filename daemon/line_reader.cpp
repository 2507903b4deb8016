#include "daemon/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

Result<std::optional<std::string>> LineReader::next_line(std::size_t limit) {
  std::string line;
  for (;;) {
    const char* first = buffer_.data() + begin_;
    const char* last = buffer_.data() + end_;
    const char* lf = std::find(first, last, '\n');
    const std::size_t taken = static_cast<std::size_t>(lf - first) + (lf == last ? 0 : 1);
    if (line.size() + taken > limit) {
      return Error{"vord sent a line longer than " + std::to_string(limit) + " bytes"};
    }
    line.append(first, taken);
    begin_ += taken;
    if (lf != last) return checked(std::move(line));

    auto got = fill();
    if (!got) return Error{got.error()};
    // Whatever came after the last LF is not a line: the stream was cut inside it.
    if (got.value() == 0) return std::optional<std::string>();
  }
}

Result<std::size_t> LineReader::read_some(char* into, std::size_t size) {
  if (begin_ == end_) {
    auto got = fill();
    if (!got) return got;
  }
  const std::size_t taken = std::min(size, end_ - begin_);
  std::memcpy(into, buffer_.data() + begin_, taken);
  begin_ += taken;
  return taken;
}

Result<std::size_t> LineReader::fill() {
  begin_ = end_ = 0;
  for (;;) {
    if (auto ready = wait_readable(); !ready) return Error{ready.error()};
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error{os_error_text(errno)};
    end_ = static_cast<std::size_t>(got);
    return end_;
  }
}

Result<void> LineReader::wait_readable() {
  if (!deadline_) return {};
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now());
    if (left.count() <= 0) return Error{kTooSlow};
    pollfd watched{fd_, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (ready > 0) return {};
    if (ready < 0 && errno != EINTR) return Error{os_error_text(errno)};
  }
}

}  // namespace vantorel::daemon
