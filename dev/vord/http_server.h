#pragma once

// A small HTTP/1.1 server on a Unix-domain socket: one request per connection, bodies framed by
// Content-Length, JSON replies with Connection: close. Each connection gets its own thread, so a
// slow or held request never holds up another.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/unique_fd.h"

namespace vord {

struct Request {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // the target before any '?'
  std::string query;   // the target after the first '?'
  std::string body;
};

struct Response {
  int status = 200;
  nlohmann::json body;
  // Set for an event stream: runs on the connection's thread instead of a JSON reply and owns
  // everything written, the head included.
  std::function<void(int fd)> stream;
  // Runs after the reply has been sent and the connection closed.
  std::function<void()> after;
};

using Handler = std::function<Response(const Request&)>;

// JSON text that never throws: invalid UTF-8 in strings becomes U+FFFD.
std::string json_text(const nlohmann::json& value);

// Writes every byte (no SIGPIPE); false when the peer is gone or a send timed out.
bool send_all(int fd, std::string_view bytes);

class HttpServer {
 public:
  HttpServer(std::filesystem::path socket_path, Handler handler)
      : socket_path_(std::move(socket_path)), handler_(std::move(handler)) {}

  // Binds and listens, owner-only. A socket file nobody answers on is removed first; one a live
  // daemon answers on is left alone and reported.
  vantorel::Result<void> listen();

  // Accepts connections until `stop_fd` becomes readable.
  void serve(int stop_fd);

  // From now on accepts nothing and keeps the listen backlog full, so that a client's connect
  // waits: a daemon that is alive but never answers. Connections already taken go on.
  void stop_accepting();

 private:
  void handle_connection(vantorel::UniqueFd connection);

  std::filesystem::path socket_path_;
  Handler handler_;
  vantorel::UniqueFd listener_;
  std::atomic<bool> accepting_{true};
  vantorel::UniqueFd backlog_filler_;
};

}  // namespace vord
