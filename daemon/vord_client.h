#pragma once

// One request/response exchange with the daemon over its Unix-domain socket: a fixed subset of
// HTTP/1.1, one request per connection, JSON bodies framed by Content-Length.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/unique_fd.h"

namespace vantorel::daemon {

// $HOME/.vantorel, computed anew at every call; ".vantorel" when HOME is unset or not UTF-8.
std::filesystem::path data_dir();
// data_dir()/vord.sock
std::filesystem::path socket_path();

// The OS description of an error number followed by " (os error N)".
std::string os_error_text(int error_number);

class VordClient {
 public:
  // An answer announced as longer than this is refused at once; a shorter one is held in memory
  // only as far as its bytes have come.
  static constexpr std::uint64_t kMaxAnswerLength = 64ull << 20;
  // How long one whole exchange may take, from the connect to the body's last byte.
  static constexpr std::chrono::milliseconds kTimeLimit{std::chrono::seconds(30)};
  // The head of an answer: at most this many lines, each at most this long with its line end.
  static constexpr std::size_t kMaxHeadLines = 100;
  static constexpr std::size_t kMaxHeadLineLength = 16384;

  // A connected, close-on-exec stream socket to the daemon, or nothing (the reason is dropped).
  // A socket whose peer runs as another user counts as no daemon, and so does one that does not
  // take the connection within a second.
  static std::optional<UniqueFd> connect();

  // Blocking, for `time_limit` at most, however slowly the daemon answers; safe from several
  // threads at once. The result is the parsed body, or an error text (the daemon's own "error"
  // member, or one of the client's fixed texts). The method and path are sent as given: callers
  // that take them from a page check them first.
  static Result<nlohmann::json> request(std::string_view method, std::string_view path,
                                        const std::optional<nlohmann::json>& body = std::nullopt,
                                        std::chrono::milliseconds time_limit = kTimeLimit);

  // The answer read from `fd` after the request went out, until `deadline` at most: its head, the
  // body its Content-Length announces, and that body judged as `request` judges it.
  static Result<nlohmann::json> read_answer(int fd, std::chrono::steady_clock::time_point deadline);
};

}  // namespace vantorel::daemon
