#pragma once

// Asks the daemon for its status once a second and hands each record on.

#include <chrono>
#include <functional>

#include <nlohmann/json.hpp>

namespace vantorel::daemon {

// What the tray and the pages show while the daemon cannot be asked.
nlohmann::json substitute_status();

// One poll: the daemon's status record, or the substitute when the request fails.
nlohmann::json poll_status();

class StatusPoller {
 public:
  using Apply = std::function<void(const nlohmann::json& record)>;

  explicit StatusPoller(Apply apply, std::chrono::milliseconds period = std::chrono::seconds(1))
      : apply_(std::move(apply)), period_(period) {}

  // Thread body: polls at once, then again `period` after each poll finished. Never returns.
  [[noreturn]] void run();

 private:
  Apply apply_;
  std::chrono::milliseconds period_;
};

}  // namespace vantorel::daemon
