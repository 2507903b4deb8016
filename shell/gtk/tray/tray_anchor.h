#pragma once

// Where the tray icon is, judged from what the tray reports of a click and the pointer then. Hosts
// report stand-ins as well as real places: a point on a border, or a click relative to their own
// icon, near the top-left corner. Pure: physical pixels in, an anchor out.

#include <optional>
#include <vector>

#include "shell/shell.h"

namespace vantorel::shell::gtk {

// How far from a screen edge (logical pixels) a tray icon can lie: no bar is thicker.
inline constexpr int kBarReach = 64;

struct ClickReport {
  Rect icon;                     // the icon's rectangle, or the click point (size 0) where the tray reports only that
  std::optional<Point> pointer;  // the pointer at the click, where it can be read
  std::optional<Monitor> primary;
  std::vector<Monitor> monitors;
};

// The pointer when credible, else the icon's centre when credible; none when neither is.
std::optional<TrayAnchor> judge_anchor(const ClickReport& report);

}  // namespace vantorel::shell::gtk
