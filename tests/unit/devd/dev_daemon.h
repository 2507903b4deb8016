#pragma once

// The built development daemon run as a child process in a temporary HOME, and the ways a test
// speaks to it: requests through VordClient, raw bytes, and the /pointer stream.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/unique_fd.h"
#include "tests/unit/support/temp_home.h"
#include "tests/unit/support/waiting.h"

namespace vord::testing {

using vantorel::testing::eventually;

struct RawReply {
  int status = 0;
  std::string head;
  nlohmann::json body;  // discarded when the body is not JSON
};

class DevDaemon {
 public:
  // Points HOME (of this process too, for VordClient) at a new temporary directory.
  DevDaemon();
  // Kills a daemon still running and removes the directory.
  ~DevDaemon();

  // Starts `vord run --app` with simulation off unless `env` says otherwise, and waits until it
  // answers. False when it never does.
  bool start(const std::map<std::string, std::string>& env = {});
  // SIGTERM, then the exit status as waitpid reports it.
  std::optional<int> terminate();
  // The wait status once the process has ended on its own; nothing when it has not in time.
  std::optional<int> wait_for_exit();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  vantorel::Result<nlohmann::json> request(std::string_view method, std::string_view path,
                                           const std::optional<nlohmann::json>& body = std::nullopt);
  // A request that must succeed; fails the test otherwise and gives null.
  nlohmann::json call(std::string_view method, std::string_view path,
                      const std::optional<nlohmann::json>& body = std::nullopt);
  // Writes `bytes` as they are and reads the whole reply.
  RawReply raw(std::string_view bytes);

  std::vector<nlohmann::json> request_log() const;

  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path data_dir() const { return home_.data(); }
  std::filesystem::path socket_path() const { return data_dir() / "vord.sock"; }

 private:
  vantorel::testing::TempHome home_;
  pid_t pid_ = -1;
};

// One open GET /pointer stream, read line by line.
class PointerStream {
 public:
  explicit PointerStream(const std::filesystem::path& socket_path);

  bool connected() const { return fd_.valid(); }
  // The response head up to its blank line.
  std::string head();
  // The next "data: " line's JSON, skipping comments and blank lines; nothing when none comes in
  // time or the stream ends.
  std::optional<nlohmann::json> next_record();
  // The next line of any kind, without its LF.
  std::optional<std::string> next_line();

 private:
  vantorel::UniqueFd fd_;
  std::string buffer_;
};

}  // namespace vord::testing
