#include "daemon/vord_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "daemon/json_body.h"
#include "daemon/line_reader.h"
#include "daemon/peer_credentials.h"
#include "daemon/send_all.h"
#include "daemon/utf8.h"

namespace vantorel::daemon {

namespace {

constexpr std::size_t kSocketPathLimit = 104;
// Bodies grow by at least this much at a time as their bytes come in.
constexpr std::size_t kBodyStep = 64 << 10;
// A daemon that listens but never accepts fills its backlog; a connect then waits this long at most.
constexpr int kConnectTimeoutSeconds = 1;

void set_send_timeout(int fd, std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit - seconds);
  const timeval timeout{static_cast<time_t>(seconds.count()), static_cast<suseconds_t>(micros.count())};
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim(std::string_view text) {
  text = trim_end(text);
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

// Header names are case-insensitive in HTTP; only ASCII letters are folded, so the locale plays no
// part.
bool is_content_length_name(std::string_view name) {
  constexpr std::string_view kName = "content-length";
  if (name.size() != kName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kName[i]) return false;
  }
  return true;
}

// An optional '+', then one or more digits, fitting 64 bits; anything else counts as 0.
std::uint64_t content_length_value(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication so the sum can't wrap: with digit 5 the value may be up to
    // 1844674407370955161, which gives exactly UINT64_MAX, but with digit 6 only up to
    // 1844674407370955160.
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

// The announced length of the body, from the head that `reader` is positioned at.
Result<std::uint64_t> read_head(LineReader& reader) {
  std::uint64_t content_length = 0;
  for (std::size_t lines = 0;; ++lines) {
    if (lines == VordClient::kMaxHeadLines) {
      return Error{"vord's answer head has more than " + std::to_string(VordClient::kMaxHeadLines) + " lines"};
    }
    auto next = reader.next_line(VordClient::kMaxHeadLineLength);
    if (!next) return Error{next.error()};
    if (!next.value()) return Error{"vord's answer was cut short"};
    const std::string_view line = trim_end(*next.value());
    if (line.empty()) return content_length;
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && is_content_length_name(line.substr(0, colon))) {
      content_length = content_length_value(line.substr(colon + 1));
    }
  }
}

Result<std::string> read_body(LineReader& reader, std::uint64_t length) {
  if (length > VordClient::kMaxAnswerLength) {
    return Error{"vord announced an answer of " + std::to_string(length) + " bytes, more than the " +
                 std::to_string(VordClient::kMaxAnswerLength) + " allowed"};
  }
  const std::size_t wanted = static_cast<std::size_t>(length);
  std::string body;
  std::size_t filled = 0;
  while (filled < wanted) {
    // Room for what may come next, never much more than what has come: an announced length costs
    // nothing until its bytes arrive.
    if (filled == body.size()) body.resize(std::min(wanted, std::max(kBodyStep, 2 * filled)));
    auto got = reader.read_some(body.data() + filled, body.size() - filled);
    if (!got) return Error{got.error()};
    if (got.value() == 0) return Error{"failed to fill whole buffer"};
    filled += got.value();
  }
  body.resize(wanted);
  return body;
}

}  // namespace

std::filesystem::path data_dir() {
  const char* home = std::getenv("HOME");
  std::string base = home != nullptr && is_valid_utf8(home) ? home : "";
  return std::filesystem::path(base) / ".vantorel";
}

std::filesystem::path socket_path() { return data_dir() / "vord.sock"; }

std::string os_error_text(int error_number) {
  char buffer[256];
  // This form of strerror_r returns the text, which need not lie in `buffer`, so the returned
  // pointer is the one to use.
  const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::optional<UniqueFd> VordClient::connect() {
  const std::string path = socket_path().native();
  if (path.size() >= kSocketPathLimit || path.find('\0') != std::string::npos) return std::nullopt;

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::nullopt;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  // A Unix-domain connect waits for room in the listener's backlog for as long as the send
  // time-out allows, and fails with EAGAIN after it.
  set_send_timeout(fd.get(), std::chrono::seconds(kConnectTimeoutSeconds));
  int connected;
  do {
    connected = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  if (connected != 0) return std::nullopt;
  set_send_timeout(fd.get(), std::chrono::milliseconds(0));
  if (!peer_is_own_user(peer_uid(fd.get()), ::geteuid())) return std::nullopt;
  return fd;
}

Result<nlohmann::json> VordClient::request(std::string_view method, std::string_view path,
                                           const std::optional<nlohmann::json>& body,
                                           std::chrono::milliseconds time_limit) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  std::string body_text;
  if (body) {
    try {
      body_text = body->dump();
    } catch (const nlohmann::json::exception&) {
      return Error{"the request body holds text that is not valid UTF-8"};
    }
  }

  std::optional<UniqueFd> fd = connect();
  if (!fd) return Error{"vord isn't running yet"};

  std::string message;
  message.reserve(128 + body_text.size());
  message.append(method).append(" ").append(path).append(" HTTP/1.1\r\n");
  message.append("Host: vord\r\n");
  message.append("Connection: close\r\n");
  message.append("Content-Type: application/json\r\n");
  message.append("Content-Length: ").append(std::to_string(body_text.size())).append("\r\n");
  message.append("\r\n");
  message.append(body_text);
  // A daemon that does not read its socket holds a large request up to the same deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return Error{LineReader::kTooSlow};
  set_send_timeout(fd->get(), left);
  if (auto sent = send_all(fd->get(), message); !sent) return Error{sent.error()};

  return read_answer(fd->get(), deadline);
}

Result<nlohmann::json> VordClient::read_answer(int fd, std::chrono::steady_clock::time_point deadline) {
  LineReader reader(fd, deadline);
  auto value = read_head(reader)
                   .and_then([&reader](std::uint64_t length) { return read_body(reader, length); })
                   .and_then([](const std::string& body) { return parse_json_body(body); });
  if (!value) return value;

  const nlohmann::json& parsed = value.value();
  if (parsed.is_object()) {
    const auto error = parsed.find("error");
    if (error != parsed.end() && error->is_string()) return Error{error->get<std::string>()};
  }
  return value;
}

}  // namespace vantorel::daemon
