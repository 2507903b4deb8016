#pragma once

// The panel behaves like a menu-bar popover: it opens next to the bar at the tray icon, closes on a
// second click, and hides as soon as it loses focus.

#include <chrono>
#include <functional>
#include <optional>

#include "app/ui_state.h"
#include "base/result.h"
#include "shell/shell.h"

namespace vantorel::app {

// A click that comes this soon after a focus-loss hide is the same click that caused the hide.
inline constexpr std::chrono::milliseconds kRefocusGuard{250};

// Remembers where the tray icon was at the last click on it.
class TrayPosition {
 public:
  void record(const shell::TrayClick& click) { anchor_ = click.anchor; }
  const std::optional<shell::TrayAnchor>& anchor() const { return anchor_; }

 private:
  std::optional<shell::TrayAnchor> anchor_;
};

class Panel {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  Panel(Ui& ui, TrayPosition& tray_position, Clock clock = std::chrono::steady_clock::now)
      : ui_(ui), tray_position_(tray_position), clock_(std::move(clock)) {}

  // Opens the panel next to the tray icon, or closes it. Main thread.
  void toggle(shell::App& app);
  // Hides the panel when it loses focus or Escape is pressed in it, and remembers when. Main
  // thread, once, during set-up.
  void attach_hiding(shell::App& app);
  // Reopen: shows the panel unless it is already visible.
  void reopen(shell::App& app);

 private:
  Result<void> move_next_to_tray(shell::App& app, shell::Window& panel);
  void hide_and_remember(shell::App& app);

  Ui& ui_;
  TrayPosition& tray_position_;
  Clock clock_;
};

}  // namespace vantorel::app
