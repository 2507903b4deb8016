#include "overlay/pointer_stream.h"

#include <sys/socket.h>

#include "daemon/json_body.h"
#include "daemon/line_reader.h"

namespace vantorel::overlay {

namespace {

constexpr std::string_view kDataPrefix = "data: ";
// A daemon that took the connection but never answers would otherwise hold the feed for good.
constexpr int kAnswerTimeoutSeconds = 30;

void set_receive_timeout(int socket, int seconds) {
  const timeval timeout{seconds, 0};
  (void)::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

}  // namespace

std::optional<nlohmann::json> pointer_record(std::string_view line) {
  // The status line, headers, comments, other fields and empty lines all fall through here.
  if (!line.starts_with(kDataPrefix)) return std::nullopt;
  // The client's own reader: bounded nesting, so no record can take the stack with it, and
  // nothing but white space after the value.
  auto record = daemon::parse_json_body(line.substr(kDataPrefix.size()));
  if (!record) return std::nullopt;
  return std::move(record.value());
}

void read_pointer_records(int socket, const std::function<void(nlohmann::json)>& on_record) {
  set_receive_timeout(socket, kAnswerTimeoutSeconds);
  daemon::LineReader reader(socket);
  bool answered = false;
  for (;;) {
    auto line = reader.next_line();
    // A read error, a line that is not UTF-8 and the end of the stream all end this connection.
    if (!line.ok() || !line.value()) return;
    if (!answered) {
      answered = true;
      set_receive_timeout(socket, 0);
    }
    std::string_view text = *line.value();
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (auto record = pointer_record(text)) on_record(std::move(*record));
  }
}

}  // namespace vantorel::overlay
