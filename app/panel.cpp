#include "app/panel.h"

#include "app/panel_placement.h"
#include "config/config.h"

namespace vantorel::app {
namespace {

const std::string kPanel{config::kPanelLabel};
constexpr char kNoMonitor[] = "No monitor found for the window";

bool visible(shell::Window& window) {
  auto result = window.is_visible();
  // A failed query counts as hidden, so toggle goes on to show the panel.
  return result.ok() && result.value();
}

// The work area of the monitor with this geometry; its whole geometry if none is known.
shell::Rect work_area_of(const PanelSurroundings& surroundings, const shell::Rect& geometry) {
  for (const auto& monitor : surroundings.monitors) {
    if (monitor.geometry == geometry && monitor.work_area.width > 0) return monitor.work_area;
  }
  if (surroundings.primary && surroundings.primary->geometry == geometry && surroundings.primary->work_area.width > 0) {
    return surroundings.primary->work_area;
  }
  return geometry;
}

}  // namespace

Result<void> Panel::move_next_to_tray(shell::App& app, shell::Window& panel) {
  return panel.outer_size().and_then([&](shell::Size size) -> Result<void> {
    PanelSurroundings surroundings{
        .primary = app.primary_monitor(),
        .monitors = app.monitors(),
        .anchor = tray_position_.anchor(),
        .panel = size,
    };
    // Sized for the desktop's text on the monitor it opens on, then placed at its new size.
    auto placement = place_panel(surroundings);
    if (!placement) return Error{kNoMonitor};
    if (panel.scale_with_text(work_area_of(surroundings, placement->monitor)).ok()) {
      if (auto resized = panel.outer_size()) surroundings.panel = resized.value();
      placement = place_panel(surroundings);
      if (!placement) return Error{kNoMonitor};
    }
    return panel.place(*placement);
  });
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
    // Hidden at 1000 ms, a click at 1180 ms is ignored (180 < 250); one at 1250 ms opens the
    // panel.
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
