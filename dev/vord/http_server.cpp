#include "dev/vord/http_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

namespace vord {
namespace {

constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 1024 * 1024;
constexpr int kReadTimeoutSeconds = 30;

struct Failure {
  int status;
  std::string text;
};

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 413:
      return "Payload Too Large";
    case 500:
      return "Internal Server Error";
    default:
      return "Unknown";
  }
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Reads more bytes into `buffer`; 0 at end of stream, -1 on error or time-out.
ssize_t read_more(int fd, std::string& buffer) {
  char chunk[4096];
  for (;;) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) buffer.append(chunk, static_cast<std::size_t>(n));
    return n;
  }
}

std::optional<Failure> parse_request_line(std::string_view line, Request& request) {
  Failure bad{400, "malformed request line"};
  auto first = line.find(' ');
  if (first == std::string_view::npos) return bad;
  auto second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return bad;
  std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, second - first - 1);
  std::string_view version = line.substr(second + 1);
  if (method.empty() || target.empty() || target.front() != '/' || version.substr(0, 7) != "HTTP/1.") return bad;
  for (char c : method)
    if (c < 'A' || c > 'Z') return bad;
  for (char c : target)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return bad;
  request.method = method;
  request.target = target;
  auto question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string_view::npos) request.query = target.substr(question + 1);
  return std::nullopt;
}

// Content-Length as plain decimal digits, or a failure.
std::optional<Failure> parse_length(std::string_view value, std::size_t& length) {
  value = trim(value);
  // Eighteen digits stay below 10^18, which a 64-bit size_t holds, so the sum below can't wrap
  // around before it is compared with kMaxBody.
  if (value.empty() || value.size() > 18) return Failure{400, "invalid Content-Length"};
  std::size_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return Failure{400, "invalid Content-Length"};
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  if (number > kMaxBody) return Failure{413, "the request body is too large"};
  length = number;
  return std::nullopt;
}

// Reads one request. Nothing at all (a connection closed or silent before its first line) gives
// neither a request nor a failure: such a connection is closed without a reply.
std::optional<Failure> read_request(int fd, std::optional<Request>& out) {
  std::string buffer;
  std::size_t head_end = std::string::npos;
  std::size_t separator = 0;
  while (head_end == std::string::npos) {
    ssize_t n = read_more(fd, buffer);
    if (n <= 0) {
      if (buffer.empty()) return std::nullopt;
      return Failure{400, "the request ended before its head was complete"};
    }
    if ((head_end = buffer.find("\r\n\r\n")) != std::string::npos) {
      separator = 4;
    } else if ((head_end = buffer.find("\n\n")) != std::string::npos) {
      separator = 2;
    }
    if (head_end == std::string::npos && buffer.size() > kMaxHead) return Failure{400, "the request head is too large"};
  }

  Request request;
  std::string_view head(buffer.data(), head_end);
  std::size_t length = 0;
  bool first = true;
  while (!head.empty() || first) {
    auto newline = head.find('\n');
    std::string_view line = head.substr(0, newline);
    head = newline == std::string_view::npos ? std::string_view{} : head.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      if (auto failure = parse_request_line(line, request)) return failure;
      continue;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || line.front() == ' ' || line.front() == '\t')
      return Failure{400, "malformed header line"};
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    if (equal_ignoring_case(name, "content-length")) {
      if (auto failure = parse_length(value, length)) return failure;
    } else if (equal_ignoring_case(name, "transfer-encoding")) {
      return Failure{400, "only bodies framed by Content-Length are supported"};
    }
  }

  request.body = buffer.substr(head_end + separator);
  while (request.body.size() < length) {
    if (read_more(fd, request.body) <= 0) return Failure{400, "the request ended before its body was complete"};
  }
  request.body.resize(length);
  out = std::move(request);
  return std::nullopt;
}

void send_json(int fd, int status, const nlohmann::json& body) {
  std::string text = json_text(body);
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) +
                      "\r\nConnection: close\r\n\r\n" + text;
  send_all(fd, reply);
}

}  // namespace

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A send time-out set on the socket also ends here, as -1 with EAGAIN.
    if (n <= 0) return false;
    // send() may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

vantorel::Result<void> HttpServer::listen() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& path = socket_path_.native();
  if (path.size() >= sizeof address.sun_path) return vantorel::Error{"the socket path is too long: " + path};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  auto* generic = reinterpret_cast<sockaddr*>(&address);

  {
    vantorel::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.valid() && ::connect(probe.get(), generic, sizeof address) == 0)
      return vantorel::Error{"another vord is already listening on " + path};
  }
  ::unlink(path.c_str());

  listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_.valid()) return vantorel::Error{std::string("socket: ") + std::strerror(errno)};
  // Created owner-only from the start, so no other user can connect in between.
  mode_t old_mask = ::umask(0177);
  int bound = ::bind(listener_.get(), generic, sizeof address);
  int bind_error = errno;
  ::umask(old_mask);
  if (bound != 0) return vantorel::Error{"bind " + path + ": " + std::strerror(bind_error)};
  if (::listen(listener_.get(), 64) != 0) return vantorel::Error{std::string("listen: ") + std::strerror(errno)};
  return {};
}

void HttpServer::serve(int stop_fd) {
  for (;;) {
    // Once accepting has stopped, only the stop request is watched.
    const bool accepting = accepting_.load();
    pollfd watched[2] = {{stop_fd, POLLIN, 0}, {listener_.get(), POLLIN, 0}};
    if (::poll(watched, accepting ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents) return;
    if (!accepting || !accepting_.load() || !(watched[1].revents & POLLIN)) continue;
    vantorel::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) continue;
    try {
      std::thread([this, fd = std::move(connection)]() mutable { handle_connection(std::move(fd)); }).detach();
    } catch (const std::system_error& error) {
      std::fprintf(stderr, "vord: couldn't start a connection thread: %s\n", error.what());
    }
  }
}

void HttpServer::stop_accepting() {
  // Cleared before the connect below, because that connect wakes the loop, which must then find
  // the flag already false.
  accepting_ = false;
  // The smallest backlog holds one waiting connection: this one fills it (and wakes the loop
  // above, which then stops watching the listener).
  ::listen(listener_.get(), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.native().size() + 1);
  // Non-blocking, so this thread doesn't hang in connect() if clients have filled the backlog
  // already. The descriptor is kept in a member because closing it would give up the filler
  // connection.
  backlog_filler_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  (void)::connect(backlog_filler_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
}

void HttpServer::handle_connection(vantorel::UniqueFd connection) {
  int fd = connection.get();
  // The limits hold for each single recv() or send(), not for the request as a whole. A stream may
  // set its own, as PointerStreams::serve() does.
  timeval timeout{kReadTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

  std::optional<Request> request;
  if (auto failure = read_request(fd, request)) {
    send_json(fd, failure->status, {{"error", failure->text}});
    return;
  }
  if (!request) return;

  Response response;
  try {
    // An exception that left this detached thread would terminate the whole process, so it is
    // turned into a 500 reply.
    response = handler_(*request);
  } catch (const std::exception& error) {
    response = {500, {{"error", std::string("internal error: ") + error.what()}}, {}, {}};
  }
  if (response.stream) {
    // The connection stays open until the stream function returns. `after` isn't run on this path.
    response.stream(fd);
    return;
  }
  send_json(fd, response.status, response.body);
  ::shutdown(fd, SHUT_WR);
  // `after` may end the process, as it does for /dev/exit, so the reply is sent and the connection
  // closed before it runs.
  connection.reset();
  if (response.after) response.after();
}

}  // namespace vord
