#pragma once

// A stand-in for the daemon's end of the socket: a temporary HOME whose data directory holds a
// real listening socket, and connections the test writes scripted bytes to.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "tests/unit/support/temp_home.h"

namespace vantorel::overlay::testing {

class DaemonConnection {
 public:
  explicit DaemonConnection(UniqueFd fd) : fd_(std::move(fd)) {}

  // The bytes the client wrote up to and including the blank line that ends a request head.
  std::string read_request();
  void send(std::string_view bytes);
  // Whether the client closed its end within a generous time; what it sent meanwhile is dropped.
  bool closed_by_client();

 private:
  UniqueFd fd_;
};

class ScriptedDaemon {
 public:
  // Points HOME at a new temporary directory holding an empty data directory.
  ScriptedDaemon();
  // Closes every socket; the directory goes with `home_`.
  ~ScriptedDaemon();

  void listen();
  // The next client connection, or nothing when none comes within a generous time.
  std::optional<DaemonConnection> accept();
  // Stops listening; clients still waiting in the backlog see their stream end.
  void close();

 private:
  vantorel::testing::TempHome home_;
  UniqueFd listener_;
};

}  // namespace vantorel::overlay::testing
