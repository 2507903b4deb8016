#pragma once

// The panel behaves like a menu-bar popover: it opens under the tray icon, closes on a second
// click, and hides as soon as it loses focus.

#include <chrono>
#include <functional>
#include <optional>

#include "app/ui_state.h"
#include "base/result.h"
#include "shell/shell.h"

namespace vantorel::app {

// A click that comes this soon after a focus-loss hide is the same click that caused the hide.
inline constexpr std::chrono::milliseconds kRefocusGuard{250};

// Remembers where the tray icon was last seen, from its events.
class TrayPosition {
 public:
  void record(const shell::TrayEvent& event);
  std::optional<shell::Rect> icon() const { return icon_; }

 private:
  std::optional<shell::Rect> icon_;
};

// The panel's outer top-left corner: centred under the icon, top edge at the icon's top, then kept
// inside the work area so it never covers a panel bar or leaves the screen.
shell::Point tray_bottom_centre(const shell::Rect& icon, const shell::Size& panel,
                                const shell::Rect& work_area);

class Panel {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  Panel(Ui& ui, TrayPosition& tray_position, Clock clock = std::chrono::steady_clock::now)
      : ui_(ui), tray_position_(tray_position), clock_(std::move(clock)) {}

  // Opens the panel under the tray icon, or closes it. Main thread.
  void toggle(shell::App& app);
  // Hides the panel when it loses focus and remembers when. Main thread, once, during set-up.
  void attach_focus_loss(shell::App& app);
  // Reopen: shows the panel unless it is already visible.
  void reopen(shell::App& app);

 private:
  Result<void> move_under_tray(shell::App& app, shell::Window& panel);

  Ui& ui_;
  TrayPosition& tray_position_;
  Clock clock_;
};

}  // namespace vantorel::app
