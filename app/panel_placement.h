#pragma once

// Where the panel opens: next to the bar that holds the tray icon, at the icon's place along it,
// fully inside the monitor and clear of every bar. Pure: physical pixels in, a placement out.

#include <optional>
#include <vector>

#include "shell/shell.h"

namespace vantorel::app {

// The thickness (logical pixels) assumed for a bar that the desktop's work area does not reveal.
inline constexpr int kAssumedBar = 40;

struct PanelSurroundings {
  std::optional<shell::Monitor> primary;
  std::vector<shell::Monitor> monitors;
  std::optional<shell::TrayAnchor> anchor;  // where the tray icon was at the last click, where known
  shell::Size panel;
};

// At the tray icon's anchor; without one at the top-right corner of the primary monitor, under its
// bar, and none without any monitor.
std::optional<shell::Placement> place_panel(const PanelSurroundings& surroundings);

}  // namespace vantorel::app
