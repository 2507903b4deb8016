#pragma once

// Where the panel opens: next to the bar that holds the tray icon, at the icon's place along it,
// fully inside the monitor and clear of every bar. Pure: physical pixels in, a placement out.

#include <optional>
#include <vector>

#include "shell/shell.h"

namespace vantorel::app {

// How far from a screen edge (logical pixels) a tray icon can lie: no bar is thicker.
inline constexpr int kBarReach = 64;
// The thickness (logical pixels) assumed for a bar that the desktop's work area does not reveal.
inline constexpr int kAssumedBar = 40;

struct PanelSurroundings {
  std::optional<shell::Monitor> primary;
  std::vector<shell::Monitor> monitors;
  std::optional<shell::Rect> icon;      // the tray icon's rectangle, or its click point (size 0)
  std::optional<shell::Point> pointer;  // the pointer when the icon was clicked, where it can be read
  shell::Size panel;
};

// The bar's edge of the monitor `point` lies on, when the point can be a tray icon's: in or near a
// bar the work area reveals or, without one, within reach of an edge. A point exactly on a border
// where no bar is known, near another edge too, is a host's stand-in, not a click; so is, without
// any bar known, a point in the top-left corner.
std::optional<shell::Placement::Edge> bar_edge_of(shell::Point point, const shell::Monitor& monitor);

// The pointer when credible, else the icon when credible, else the top-right corner of the primary
// monitor under its bar. None without any monitor.
std::optional<shell::Placement> place_panel(const PanelSurroundings& surroundings);

}  // namespace vantorel::app
