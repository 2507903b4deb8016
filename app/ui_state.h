#pragma once

// `Ui`: the tray items the status poller changes, the key of what the tray shows now, and when the
// panel last hid because it lost focus. Created once during set-up and kept for the whole run.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "shell/shell.h"

namespace vantorel::app {

struct Ui {
  shell::MenuItem* status_item = nullptr;
  shell::MenuItem* stop_item = nullptr;

  std::mutex last_applied_mutex;
  std::string last_applied;
  // Runs on the main loop with each state the tray shows, once the tray shows it.
  std::function<void(const std::string& state)> state_shown;

  std::mutex hidden_at_mutex;
  std::optional<std::chrono::steady_clock::time_point> hidden_at;
};

}  // namespace vantorel::app
