#include "overlay/overlay_window.h"

#include <cmath>

#include "base/error_line.h"
#include "config/config.h"

namespace vantorel::overlay {

namespace {

shell::Window* pointer_window(shell::App& app) { return app.window(config::kPointerLabel); }

}  // namespace

bool OverlayWindow::setup(shell::App& app) {
  shell::Window* window = pointer_window(app);
  if (window == nullptr) return false;
  window->hide_from_assistive_technology();

  // The frame is taken once: later changes of the monitors do not move or resize the overlay.
  if (const auto monitor = app.primary_monitor()) {
    const double scale = monitor->scale;
    if (scale > 0 && std::isfinite(scale)) {
      (void)window->set_logical_size(monitor->geometry.width / scale, monitor->geometry.height / scale);
    }
    (void)window->set_position(0, 0);
  }
  auto overlay = window->make_overlay();
  if (!overlay) write_error_line("the agent's pointer is not shown: " + overlay.error());
  return overlay.ok();
}

void OverlayWindow::set_shown(shell::App& app, bool shown) {
  // The app is captured by reference, so it must outlive the queued call.
  app.post([&app, shown] { apply_shown(app, shown); });
}

void OverlayWindow::apply_shown(shell::App& app, bool shown) {
  shell::Window* window = pointer_window(app);
  if (window == nullptr) return;
  if (shown) {
    (void)window->show();
  } else {
    (void)window->hide();
  }
}

}  // namespace vantorel::overlay
