#pragma once

// Someone who cannot see the agent's hand still learns that an agent controls the computer: where
// the hand cannot be shown on this desktop, a desktop notification says so once per control
// session and offers to stop everything.

#include <functional>
#include <string>

#include "shell/shell.h"

namespace vantorel::app {

class ControlNotice {
 public:
  explicit ControlNotice(std::function<void(shell::App&)> stop_everything)
      : stop_everything_(std::move(stop_everything)) {}

  // Main thread, at set-up: whether the overlay can show the hand here.
  void set_hand_shown(bool shown) { hand_shown_ = shown; }
  // Main thread, with each state the tray shows, in order.
  void show_state(shell::App& app, const std::string& state);

 private:
  std::function<void(shell::App&)> stop_everything_;
  bool hand_shown_ = true;
  bool in_control_ = false;
};

}  // namespace vantorel::app
