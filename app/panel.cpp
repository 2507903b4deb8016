#include "app/panel.h"

#include <algorithm>

#include "config/config.h"

namespace vantorel::app {
namespace {

const std::string kPanel{config::kPanelLabel};

bool visible(shell::Window& window) {
  auto result = window.is_visible();
  return result.ok() && result.value();
}

}  // namespace

void TrayPosition::record(const shell::TrayEvent& event) {
  if (event.kind == shell::TrayEvent::Kind::DoubleClick) return;
  icon_ = event.icon;
}

shell::Point tray_bottom_centre(const shell::Rect& icon, const shell::Size& panel,
                                const shell::Rect& work_area) {
  int x = icon.x + icon.width / 2 - panel.width / 2;
  int y = icon.y;
  // Clamp so the panel stays inside the work area; a panel larger than it keeps its top-left.
  x = std::max(work_area.x, std::min(x, work_area.x + work_area.width - panel.width));
  y = std::max(work_area.y, std::min(y, work_area.y + work_area.height - panel.height));
  return {static_cast<double>(x), static_cast<double>(y)};
}

Result<void> Panel::move_under_tray(shell::App& app, shell::Window& panel) {
  auto icon = tray_position_.icon();
  if (!icon) return Error{"Tray position not set"};
  auto monitor = app.monitor_at({static_cast<double>(icon->x), static_cast<double>(icon->y)});
  if (!monitor) return Error{"No monitor found for the window"};
  auto size = panel.outer_size();
  if (!size) return Error{size.error()};
  auto corner = tray_bottom_centre(*icon, size.value(), monitor->work_area);
  return panel.set_position(static_cast<int>(corner.x), static_cast<int>(corner.y));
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
  (void)move_under_tray(app, *panel);
  (void)panel->show();
  (void)panel->set_focus();
}

void Panel::reopen(shell::App& app) {
  auto* panel = app.window(kPanel);
  if (panel && !visible(*panel)) toggle(app);
}

void Panel::attach_focus_loss(shell::App& app) {
  auto* panel = app.window(kPanel);
  if (!panel) return;
  panel->on_focus_lost([this, &app] {
    if (auto* window = app.window(kPanel)) (void)window->hide();
    std::lock_guard lock(ui_.hidden_at_mutex);
    ui_.hidden_at = clock_();
  });
}

}  // namespace vantorel::app
