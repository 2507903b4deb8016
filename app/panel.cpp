#include "app/panel.h"

#include "app/panel_placement.h"
#include "config/config.h"

namespace vantorel::app {
namespace {

const std::string kPanel{config::kPanelLabel};

bool visible(shell::Window& window) {
  auto result = window.is_visible();
  return result.ok() && result.value();
}

}  // namespace

void TrayPosition::record(const shell::TrayEvent& event, std::optional<shell::Point> pointer) {
  if (event.kind == shell::TrayEvent::Kind::DoubleClick) return;
  icon_ = event.icon;
  pointer_ = pointer;
}

Result<void> Panel::move_next_to_tray(shell::App& app, shell::Window& panel) {
  auto size = panel.outer_size();
  if (!size) return Error{size.error()};
  auto placement = place_panel({
      .primary = app.primary_monitor(),
      .monitors = app.monitors(),
      .icon = tray_position_.icon(),
      .pointer = tray_position_.pointer(),
      .panel = size.value(),
  });
  if (!placement) return Error{"No monitor found for the window"};
  return panel.place(*placement);
}

void Panel::toggle(shell::App& app) {
  auto* panel = app.window(kPanel);
  if (!panel) return;
  if (visible(*panel)) {
    (void)panel->hide();
    return;
  }
  {
    std::lock_guard lock(ui_.hidden_at_mutex);
    if (ui_.hidden_at && clock_() - *ui_.hidden_at < kRefocusGuard) return;
  }
  (void)move_next_to_tray(app, *panel);
  (void)panel->show();
  (void)panel->set_focus();
}

void Panel::reopen(shell::App& app) {
  auto* panel = app.window(kPanel);
  if (panel && !visible(*panel)) toggle(app);
}

void Panel::hide_and_remember(shell::App& app) {
  if (auto* window = app.window(kPanel)) (void)window->hide();
  std::lock_guard lock(ui_.hidden_at_mutex);
  ui_.hidden_at = clock_();
}

void Panel::attach_hiding(shell::App& app) {
  auto* panel = app.window(kPanel);
  if (!panel) return;
  panel->on_focus_lost([this, &app] { hide_and_remember(app); });
  // Escape closes the panel as a click elsewhere does, so a tray click right after it is the same
  // person closing it, not opening it again.
  panel->on_escape([this, &app] { hide_and_remember(app); });
}

}  // namespace vantorel::app
